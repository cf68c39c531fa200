#include "vexa/commands/flag_map_command.h"

#include <algorithm>

namespace zyra {

namespace {

constexpr int k_group = 4;
constexpr int k_chunk_groups = 16;
constexpr int64_t k_long_run_threshold = 32;
constexpr int64_t k_max_chunks = 8;
constexpr int k_long_clear = 31;  // 'V'
constexpr int k_long_set = 47;    // 'l'
constexpr int k_chunk_clear_base = 44;
constexpr int k_short_clear_base = 14;
constexpr int k_short_set_base = 30;
constexpr int k_rest_clear = 62;  // '.'
constexpr int k_rest_set = 63;    // '_'
// The count letter of a long run stays clear of "." and "_", which end a map.
constexpr int64_t k_max_long_chunks = 61;

char letter(int value) { return cmd_DXS::k_alphabet[static_cast<size_t>(value)]; }

int value_of(char c) {
  size_t at = cmd_DXS::k_alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

void encode_base62_digit(std::string& text, bool set, int64_t n, bool long_runs) {
  // The long form counts chunks of 16 groups in its second letter; the decoder reads it the same way.
  while (long_runs && n >= k_long_run_threshold) {
    int64_t chunks = std::min<int64_t>(n / k_chunk_groups - 2, k_max_long_chunks);
    text += letter(set ? k_long_set : k_long_clear);
    text += letter(static_cast<int>(chunks));
    n -= (chunks + 2) * k_chunk_groups;
  }
  while (n >= k_long_run_threshold) {
    int64_t c = std::min(n / k_chunk_groups, k_max_chunks);
    text += letter(static_cast<int>(k_chunk_clear_base + 2 * c + (set ? 1 : 0)));
    n -= k_chunk_groups * c;
  }
  while (n > 1) {
    int64_t m = std::min<int64_t>(n, k_chunk_groups);
    text += letter(static_cast<int>((set ? k_short_set_base : k_short_clear_base) + m));
    n -= m;
  }
  if (n == 1) text += set ? 'F' : '0';
}

cmd_DXS::cmd_DXS() : command("DXS", {}, command_kind::flag_map, prop_group::corrections) {}

void cmd_DXS::set_mapsize(int32_t bytes) {
  m_mapBytes = std::max(bytes, 0);
  m_elementBytes = k_element_bytes;
  m_rows = k_rows;
  m_flags.assign(static_cast<size_t>(m_mapBytes / m_elementBytes), 0);
  set_supported();
}

bool cmd_DXS::element_set(std::span<const uint8_t> image, size_t element) const {
  for (int32_t row = 0; row < m_rows; ++row) {
    size_t at =
        static_cast<size_t>(row) * static_cast<size_t>(m_mapBytes) + element * static_cast<size_t>(m_elementBytes);
    for (int32_t b = 0; b < m_elementBytes; ++b) {
      if (image[at + static_cast<size_t>(b)] != 0) return true;
    }
  }
  return false;
}

std::optional<std::string> cmd_DXS::encode_map(std::span<const uint8_t> image) const {
  if (image.size() < static_cast<size_t>(m_rows) * static_cast<size_t>(m_mapBytes)) return std::nullopt;
  std::string text;
  bool run_set = false;
  int64_t run = 0;
  auto flush = [&] {
    if (run > 0) encode_base62_digit(text, run_set, run, m_longRunMode);
    run = 0;
  };
  for (size_t first = 0; first < m_flags.size(); first += k_group) {
    int bits = 0;
    int changed = 0;
    for (size_t i = first; i < first + k_group; ++i) {
      bool change = i < m_flags.size() && element_set(image, i) != (m_flags[i] != 0);
      bits = bits * 2 + (change ? 1 : 0);
      changed += change ? 1 : 0;
    }
    if (changed != 0 && changed != k_group) {
      flush();
      text += letter(bits);
      continue;
    }
    bool set = changed == k_group;
    if (run > 0 && run_set != set) flush();
    run_set = set;
    ++run;
  }
  if (run > 0) text += letter(run_set ? k_rest_set : k_rest_clear);
  return text;
}

std::optional<std::string> cmd_DXS::format_map(std::span<const uint8_t> image) const {
  std::optional<std::string> code = encode_map(image);
  if (!code) return std::nullopt;
  return std::string(name()) + ' ' + *code;
}

result cmd_DXS::decode_map(std::string_view reply) {
  ZYRA_TRY(check_replyhead(reply));
  reply_cursor cursor = value_cursor(reply);
  if (!cursor.skip_one()) return ZYRA_OK;
  std::string_view code = cursor.rest();
  size_t p = 0;
  const size_t size = m_flags.size();
  auto toggle = [&](size_t count) {
    for (size_t i = 0; i < count && p + i < size; ++i) m_flags[p + i] ^= 1;
  };
  for (size_t at = 0; at < code.size() && p < size; ++at) {
    int value = value_of(code[at]);
    if (value < 0) break;
    if (value < 16) {
      for (int bit = 0; bit < k_group; ++bit) {
        if ((value & (8 >> bit)) && p + static_cast<size_t>(bit) < size) m_flags[p + static_cast<size_t>(bit)] ^= 1;
      }
      p += k_group;
    } else if (value == k_long_clear || value == k_long_set) {
      if (++at >= code.size()) break;
      int chunks = value_of(code[at]);
      if (chunks < 0) break;
      size_t count = static_cast<size_t>(chunks + 2) * k_chunk_groups * k_group;
      if (value == k_long_set) toggle(count);
      p += count;
    } else if (value < 48) {
      size_t count = static_cast<size_t>((value % 16) + 2) * k_group;
      if (value >= 32) toggle(count);
      p += count;
    } else if (value < k_rest_clear) {
      size_t count = static_cast<size_t>(((value / 2) % 8) + 2) * k_chunk_groups * k_group;
      if (value % 2 == 1) toggle(count);
      p += count;
    } else {
      if (value == k_rest_set) toggle(size - p);
      break;
    }
  }
  return ZYRA_OK;
}

bool cmd_DXS::text_matches(std::string_view text) const {
  return text.size() == name().size() + 2 && starts_with_nocase(text, name()) && text.substr(name().size()) == " .";
}

}  // namespace zyra
