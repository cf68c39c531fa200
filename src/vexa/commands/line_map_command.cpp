#include "vexa/commands/line_map_command.h"

#include <vector>

namespace zyra {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string part_head(std::string_view name, int32_t offset) {
  std::string head(name);
  head += ' ';
  append_int(head, offset);
  head += ',';
  return head;
}

// The longest piece of `text` up to `limit` characters that ends after a whole run.
size_t whole_runs(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t end = limit;
  while (end > 0 && is_digit(text[end - 1])) --end;
  return end > 0 ? end : limit;
}

}  // namespace

cmd_MBS::cmd_MBS()
    : command("MBS", {}, command_kind::run_length,
              prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format) {}

std::optional<std::string> cmd_MBS::format_setdefault() const {
  std::string text(name());
  text += " 0,";
  append_int(text, cellcount());
  text += k_free;
  return text + m_suffix;
}

void cmd_MBS::set_cellcount(int32_t count) {
  set_supported();
  size_t cells = count > 0 ? static_cast<size_t>(count) : 0;
  m_working.assign(cells, k_free);
  m_committed.assign(cells, k_free);
}

bool cmd_MBS::mark_span(int32_t start, int32_t count) {
  if (start < 0 || count <= 0 || int64_t{start} + count > cellcount()) return false;
  std::string_view span = std::string_view(m_working).substr(static_cast<size_t>(start), static_cast<size_t>(count));
  if (span.find_first_not_of(k_free) != std::string_view::npos) return false;
  for (int32_t i = 0; i < count - 1; ++i) m_working[static_cast<size_t>(start + i)] = k_span;
  m_working[static_cast<size_t>(start + count - 1)] = k_span_end;
  return true;
}

std::string cmd_MBS::run_length_text() const {
  std::string text;
  for (size_t i = 0; i < m_working.size();) {
    size_t run = 1;
    while (i + run < m_working.size() && m_working[i + run] == m_working[i]) ++run;
    append_int(text, static_cast<int64_t>(run));
    text += m_working[i];
    i += run;
  }
  return text;
}

std::optional<std::string> cmd_MBS::encode_cells(size_t limit) const {
  std::string text = run_length_text();
  if (text.size() > limit) return std::nullopt;
  return text;
}

int32_t cmd_MBS::count_cells(std::string_view text) {
  int64_t cells = 0;
  int64_t run = 0;
  for (char c : text) {
    if (is_digit(c)) {
      if (run < INT32_MAX) run = run * 10 + (c - '0');
      continue;
    }
    cells += run > 0 ? run : 1;
    run = 0;
  }
  return static_cast<int32_t>(std::min<int64_t>(cells, INT32_MAX));
}

// A cut never falls inside a run: "12D" split as "1" and "2D" would map the wrong lines.
int32_t cmd_MBS::format_part(int32_t n, std::string& text) const {
  std::string runs = run_length_text();
  if (runs.size() > 2 * m_working.size()) return 0;
  std::vector<std::string> parts;
  std::string_view rest = runs;
  int32_t offset = 0;
  for (;;) {
    std::string head = part_head(name(), offset);
    if (head.size() + rest.size() <= k_part_limit) {
      parts.push_back(head + std::string(rest));
      break;
    }
    size_t room = k_part_limit - head.size() - head.size() % 2;
    std::string_view piece = rest.substr(0, whole_runs(rest, room));
    parts.push_back(head + std::string(piece));
    offset += count_cells(piece);
    rest.remove_prefix(piece.size());
  }
  if (n < 0 || static_cast<size_t>(n) >= parts.size()) return 0;
  text = parts[static_cast<size_t>(n)] + m_suffix;
  return static_cast<int32_t>(parts.size());
}

}  // namespace zyra
