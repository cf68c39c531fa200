/*
 * Turns a text list of defect pixels into a map that holds the defects row by row, sorted by
 * column, each with a mask of the neighbours that can replace it. Parsed points and regions cut
 * from an existing map both pass through defectmap_from_points, which filters, sorts and indexes
 * them before the masks are computed. The masks depend on that order, because they look up
 * neighbours in the finished index. Failure and an empty result look the same to a caller: no map.
 */
#include "imageops/defect_map.h"

#include <algorithm>
#include <charconv>

#include "platform/files.h"

namespace zyra {
namespace {

// Lines of a defect list are read through a buffer of 255 characters; a longer line goes on as a
// line of its own.
constexpr size_t max_line = 255;
// Must stay in lower case, since only the character from the file is folded before the comparison.
constexpr std::string_view list_mark = "defect,";

bool starts_with_mark(std::string_view line) {
  if (line.size() < list_mark.size()) return false;
  return std::equal(list_mark.begin(), list_mark.end(), line.begin(), [](char mark, char c) {
    return mark == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  });
}

void skip_blanks(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// An optional minus sign and decimal digits. Long runs of digits saturate instead of overflowing;
// any value that large is refused by the caller.
std::optional<int32_t> take_integer(std::string_view& text) {
  skip_blanks(text);
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  const size_t digits_from = i;
  int64_t value = 0;
  // The ceiling keeps the next step, ten times the value plus a digit, far inside 64 bits, and the
  // result fits int32_t with either sign.
  constexpr int64_t ceiling = 1'000'000'000;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(value * 10 + (text[i] - '0'), ceiling);
  if (i == digits_from) return std::nullopt;
  text.remove_prefix(i);
  return static_cast<int32_t>(negative ? -value : value);
}

// Two integers with blanks around them and an optional comma between.
std::optional<defect_point> take_pair(std::string_view text) {
  const std::optional<int32_t> first = take_integer(text);
  if (!first) return std::nullopt;
  skip_blanks(text);
  if (!text.empty() && text.front() == ',') text.remove_prefix(1);
  const std::optional<int32_t> second = take_integer(text);
  if (!second) return std::nullopt;
  return defect_point{*first, *second};
}

// Calls take(line) for each line, long lines in pieces of max_line characters.
template <class F>
void for_each_line(std::string_view text, F&& take) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.size() > max_line) {
      // Dropping end + 1 characters below then removes exactly the 255 taken. It also replaces
      // npos, so a last line of 300 characters without a line break still yields its remaining 45.
      end = max_line - 1;
      line = line.substr(0, max_line);
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    take(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// Only the upper limit is tested here; negative coordinates are dropped later, by the filter in
// defectmap_from_points.
bool is_listed_coordinate(defect_point p) {
  return p.x <= defectmap::max_coordinate && p.y <= defectmap::max_coordinate;
}

}  // namespace

std::span<const row_defect> defectmap::row(int32_t y) const {
  if (y < 0 || y >= rows()) return {};
  return std::span<const row_defect>(m_entries).subspan(m_rowStart[y], m_rowStart[y + 1] - m_rowStart[y]);
}

bool defectmap::is_defect(int32_t x, int32_t y) const {
  const std::span<const row_defect> entries = row(y);
  // The search relies on the entries of a row being sorted by column.
  return std::binary_search(entries.begin(), entries.end(), row_defect{static_cast<int16_t>(x), {}},
                            [](const row_defect& a, const row_defect& b) { return a.column < b.column; });
}

std::optional<defectmap> defectmap_from_points(std::span<const defect_point> points, int32_t w, int32_t h) {
  if (w > defectmap::max_size || h > defectmap::max_size) return std::nullopt;
  std::vector<defect_point> kept;
  for (const defect_point& p : points) {
    if (!is_listed_coordinate(p)) continue;
    if (p.y >= h) h = p.y + 1;  // a list may name rows below the height it states
    kept.push_back(p);
  }
  // Tested only after the loop, because a stated height of 0 becomes 6 when a point names row 5.
  // The width never grows; points beyond it are dropped.
  if (w < 1 || h < 1) return std::nullopt;
  std::erase_if(kept, [&](const defect_point& p) { return p.x < 0 || p.x >= w || p.y < 0 || p.y >= h; });
  if (kept.empty()) return std::nullopt;
  std::sort(kept.begin(), kept.end(),
            [](const defect_point& a, const defect_point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  kept.erase(std::unique(kept.begin(), kept.end(),
                         [](const defect_point& a, const defect_point& b) { return a.x == b.x && a.y == b.y; }),
             kept.end());

  defectmap map;
  map.m_width = w;
  map.m_height = h;
  // Counts are stored one place late, so the running sum turns them into start indexes. Defects in
  // rows 0, 0 and 2 give counts 0, 2, 0, 1 and starts 0, 2, 2, 3: row 1 is empty and row 2 holds
  // entry 2.
  map.m_rowStart.assign(static_cast<size_t>(kept.back().y) + 2, 0);
  for (const defect_point& p : kept) {
    map.m_entries.push_back({static_cast<int16_t>(p.x), {}});
    ++map.m_rowStart[p.y + 1];
  }
  for (size_t y = 1; y < map.m_rowStart.size(); ++y) map.m_rowStart[y] += map.m_rowStart[y - 1];
  map.compute_masks();
  return map;
}

void defectmap::compute_masks() {
  const auto usable = [&](int32_t x, int32_t y) {
    return x >= 0 && x < m_width && y >= 0 && y < m_height && !is_defect(x, y);
  };
  for (int32_t y = 0; y < rows(); ++y) {
    for (uint32_t i = m_rowStart[y]; i < m_rowStart[y + 1]; ++i) {
      const int32_t x = m_entries[i].column;
      flags<neighbour_side> n;
      n.set(neighbour_side::above, usable(x, y - 1));
      n.set(neighbour_side::left, usable(x - 1, y));
      n.set(neighbour_side::right, usable(x + 1, y));
      n.set(neighbour_side::below, usable(x, y + 1));
      // Diagonals are looked at only when no direct neighbour is usable. If they fail too, the
      // mask stays empty and the correction leaves the pixel as copied.
      if (n.none()) {
        n.set(neighbour_side::upper_left, usable(x - 1, y - 1));
        n.set(neighbour_side::upper_right, usable(x + 1, y - 1));
        n.set(neighbour_side::lower_left, usable(x - 1, y + 1));
        n.set(neighbour_side::lower_right, usable(x + 1, y + 1));
      }
      m_entries[i].neighbours = n;
    }
  }
}

std::optional<defectmap> defectmap_extract_region(const defectmap& map, int32_t w, int32_t h, int32_t x_offset,
                                                  int32_t y_offset) {
  if (map.rows() <= 0 || w <= 0 || h <= 0 || y_offset >= map.rows()) return std::nullopt;
  std::vector<defect_point> inside;
  const int32_t last_row = std::min(map.rows(), y_offset + h);
  for (int32_t y = std::max(y_offset, 0); y < last_row; ++y) {
    for (const row_defect& e : map.row(y)) {
      if (e.column >= x_offset && e.column - x_offset < w) inside.push_back({e.column - x_offset, y - y_offset});
    }
  }
  // Building a new map recomputes the masks, so pixels outside the region no longer count as
  // neighbours. With x_offset 100 and w 50, column 120 becomes 20 and column 150 is left out.
  return defectmap_from_points(inside, w, h);
}

std::optional<defectmap> parse_defect_list(std::string_view text) {
  bool first_line = true;
  bool header_ok = false;
  defect_point size;
  std::vector<defect_point> points;
  for_each_line(text, [&](std::string_view line) {
    if (first_line) {
      first_line = false;
      // A bad first line leaves header_ok false, so all later lines are ignored and no map
      // results. After a good header, a line that doesn't start with two integers is merely
      // skipped.
      if (!starts_with_mark(line)) return;
      const std::optional<defect_point> header = take_pair(line.substr(list_mark.size()));
      if (!header) return;
      header_ok = true;
      size = *header;
      return;
    }
    if (!header_ok) return;
    if (const std::optional<defect_point> p = take_pair(line)) points.push_back(*p);
  });
  if (!header_ok) return std::nullopt;
  return defectmap_from_points(points, size.x, size.y);
}

std::optional<defectmap> read_defect_list(const std::string& path) {
  const std::optional<std::vector<char>> text = platform::read_whole_file(path.c_str());
  if (!text) return std::nullopt;
  return parse_defect_list(std::string_view(text->data(), text->size()));
}

}  // namespace zyra
