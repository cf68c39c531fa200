// The commands whose answers carry values: the status, the gain list, the camera information and
// the per-tap values, with the test pattern and the operating mode beside them.
#include <algorithm>

#include "base/text_parse.h"
#include "base/whole_number.h"
#include "linesensor/gen1/commands/line_commands.h"
#include "linesensor/gen1/commands/wire_numbers.h"

namespace zyra {

// Usable from construction, while the commands below become available once their ranges, list,
// count or letters are set.
cmd_xSR::cmd_xSR() : xcommand("SR", xcmd_class::status, xcmd_mode::queried) { make_available(); }

// The value is stored after both checks pass, so an answer without a leading number, or with one
// off the grid, leaves the last status in place.
result cmd_xSR::parse_reply(std::string_view reply) {
  int32_t status = 0;
  if (!read_leading_int(reply, status) || !on_grid(m_range, status)) return ZYRAERR_INVALIDPARAM;
  set_value(status);
  return ZYRA_OK;
}

// The position of a code in k_selectorCodes is also its slot in m_value and m_valueRange, so the
// order of the three must agree.
std::optional<size_t> cmd_xTP::selector_index(int32_t selector) {
  const auto* found = std::find(k_selectorCodes.begin(), k_selectorCodes.end(), selector);
  if (found == k_selectorCodes.end()) return std::nullopt;
  return static_cast<size_t>(found - k_selectorCodes.begin());
}

std::string cmd_xTP::format_current() const {
  return format_set(m_switch1, m_switch2, m_selector, selector_value(m_selector));
}

std::string cmd_xTP::format_set(int32_t switch1, int32_t switch2, int32_t selector, int32_t value) const {
  return wire_ints(std::array{switch1, switch2, selector, value});
}

// A selector has to pass two tests: it must stand in m_selectorList, and it must have a slot in
// k_selectorCodes, since without one there is no range to check the value against.
bool cmd_xTP::is_valid(int32_t switch1, int32_t switch2, int32_t selector, int32_t value) const {
  if (!on_grid(m_switch1Range, switch1) || !on_grid(m_switch2Range, switch2)) return false;
  if (std::find(m_selectorList.begin(), m_selectorList.end(), selector) == m_selectorList.end()) return false;
  const std::optional<int_limits> range = selector_range(selector);
  return range.has_value() && on_grid(*range, value);
}

int32_t cmd_xTP::selector_value(int32_t selector) const { return m_value[selector_index(selector).value_or(0)]; }

// Values are kept per selector: storing under one selector leaves the values of the others, and
// format_current sends the one that belongs to m_selector. A code without a slot changes no value.
void cmd_xTP::store(int32_t switch1, int32_t switch2, int32_t selector, int32_t value) {
  m_switch1 = switch1;
  m_switch2 = switch2;
  m_selector = selector;
  if (const std::optional<size_t> slot = selector_index(selector)) m_value[*slot] = value;
}

// Both switches run from 0 to their maximum in steps of 1. This call makes the command available;
// the selector list and the value ranges are set apart from it.
void cmd_xTP::set_switch_ranges(int32_t max1, int32_t max2) {
  m_switch1Range = {0, max1, 1};
  m_switch2Range = {0, max2, 1};
  make_available();
}

void cmd_xTP::set_selector_list(const std::array<int32_t, k_selectors>& selectors) { m_selectorList = selectors; }

void cmd_xTP::set_selector_range(int32_t selector, int32_t max) {
  if (const std::optional<size_t> slot = selector_index(selector)) m_valueRange[*slot] = {0, max, 1};
}

std::optional<int_limits> cmd_xTP::selector_range(int32_t selector) const {
  const std::optional<size_t> slot = selector_index(selector);
  if (!slot.has_value()) return std::nullopt;
  return m_valueRange[*slot];
}

std::string cmd_xGM::format_set(int32_t value) const { return wire_ints(std::array{value}); }

bool cmd_xGM::contains(int32_t value) const { return is_listed(m_list, value); }

// The new list replaces the old one. An empty span leaves nothing for contains to accept, yet the
// command still becomes available.
void cmd_xGM::set_valuelist(std::span<const int32_t> values) {
  m_list.clear();
  for (int32_t value : values) m_list.insert(value);
  make_available();
}

std::optional<std::string> cmd_xGL::format_query() const {
  if (m_count <= 0) return std::nullopt;
  return wire_ints(std::array{m_count});
}

// A count below 1 changes nothing. Otherwise the old values are dropped for zeros, with the second
// values of pairs stored behind all the first ones: 4 pairs take 8 slots, first values in 0 to 3
// and second values in 4 to 7.
void cmd_xGL::set_count(int32_t n, bool pairs) {
  if (n < 1) return;
  m_count = n;
  m_pairs = pairs;
  m_values.assign(static_cast<size_t>(n) * (pairs ? 2 : 1), 0);
  make_available();
}

// Returns -1 for an index outside the count, and for a second value when the list holds none.
int32_t cmd_xGL::value(int32_t i, bool second) const {
  if (i < 0 || i >= m_count || (second && !m_pairs)) return -1;
  return m_values[static_cast<size_t>(i) + (second ? static_cast<size_t>(m_count) : 0)];
}

result cmd_xGL::parse_reply(std::string_view reply) {
  if (begins_with_nak(reply)) return ZYRAERR_WRONGHANDSHAKE;
  std::string_view rest = reply;
  // Filled from the last slot backwards. When the commas run out, the number that is left fills
  // slots 0 to i: with 4 slots, "5" sets all of them to 5, and "5,7" sets the last to 7 and the
  // first three to 5. Numbers in excess of the slots are dropped at the front.
  for (size_t i = m_values.size(); i-- > 0;) {
    const size_t comma = rest.rfind(',');
    if (comma == std::string_view::npos) {
      const int32_t value = parse_leading_int(rest);
      std::fill_n(m_values.begin(), i + 1, value);
      break;
    }
    m_values[i] = parse_leading_int(rest.substr(comma + 1));
    rest = rest.substr(0, comma);
  }
  return ZYRA_OK;
}

namespace {

constexpr std::string_view k_infoHead = "CAI ";

// The sum of the comma-separated numbers: the binnings that the camera offers, as one mask.
int32_t sum_of_numbers(std::string_view text) {
  // Added in 64 bits and clamped at the end, so a long list cannot overflow. "1,2,4" gives 7; the
  // sum works as a mask as long as the numbers are distinct powers of two.
  int64_t sum = 0;
  while (true) {
    sum += parse_leading_int(text);
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return saturated_int(sum);
}

// The first word after the blanks; the camera separates its answer with blanks.
std::string_view first_word(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  return text.substr(0, text.find_first_of(" \t"));
}

int32_t word_value(std::string_view word) { return parse_leading_int(word); }

}  // namespace

std::string cmd_xCAI::format_set(char letter) const {
  std::string parameters(1, ' ');
  parameters += letter;
  return wire_text(parameters);
}

void cmd_xCAI::set_letters(std::string_view letters) {
  m_letters.assign(letters);
  // Sorted first because std::unique drops neighbouring repeats alone: "HBH" becomes "BHH" and
  // then "BH".
  std::sort(m_letters.begin(), m_letters.end());
  m_letters.erase(std::unique(m_letters.begin(), m_letters.end()), m_letters.end());
  make_available();
}

bool cmd_xCAI::has_letter(char letter) const { return m_letters.find(letter) != std::string::npos; }

void cmd_xCAI::recompute_binning_mask() { m_binningMask = sum_of_numbers(m_binningText); }

// The start of the answer is kept whatever the outcome. An answer counts when it opens with the
// head and the letter asked for; the size test comes first so that the letter can be indexed. A
// NAK returns ZYRA_OK with nothing stored, and other text is a wrong handshake.
result cmd_xCAI::parse_reply(std::string_view reply) {
  m_answer = reply.substr(0, k_answerChars);
  const bool for_letter = reply.size() > k_infoHead.size() && reply.substr(0, k_infoHead.size()) == k_infoHead &&
                          reply[k_infoHead.size()] == m_letter;
  if (!for_letter) return begins_with_nak(reply) ? result(ZYRA_OK) : result(ZYRAERR_WRONGHANDSHAKE);
  // Skips the head and the letter: "CAI B 1,2,4" leaves the word "1,2,4".
  store_word(first_word(reply.substr(k_infoHead.size() + 1)));
  return ZYRA_OK;
}

void cmd_xCAI::store_word(std::string_view word) {
  // An answer with no word after the letter keeps the earlier value.
  if (word.empty()) return;
  switch (m_letter) {
    case 'B':
      m_binningText = word.substr(0, k_wordChars);
      recompute_binning_mask();
      break;
    case 'H':
      m_width = word_value(word);
      break;
    case 'I':
      m_bitDepth = word_value(word);
      break;
    case 'T':
      m_typeText = word.substr(0, k_wordChars);
      break;
    case 'V':
      m_lines = word_value(word);
      break;
    default:
      break;
  }
}

std::string cmd_xZigzag::format_set(int32_t value) const { return wire_ints(std::array{value}); }

// An answer that does not start with a digit, a minus sign included, is still ZYRA_OK but leaves
// the tap as it was. A number is filed under m_tap, which must therefore be set before the answer
// arrives.
result cmd_xZigzag::parse_reply(std::string_view reply) {
  m_answer = reply.substr(0, k_answerChars);
  const bool is_number = !reply.empty() && reply.front() >= '0' && reply.front() <= '9';
  if (!is_number || m_tap < 0 || m_tap >= k_tapsMax) return ZYRA_OK;
  m_value[static_cast<size_t>(m_tap)] = parse_leading_int(reply);
  m_valid[static_cast<size_t>(m_tap)] = true;
  return ZYRA_OK;
}

int32_t cmd_xZigzag::tap_value(int32_t tap) const { return is_read(tap) ? m_value[static_cast<size_t>(tap)] : -1; }

// The bounds are tested before the flag is indexed, so tap_value can pass on whatever tap it is
// given and return -1 for one outside the range or not yet read.
bool cmd_xZigzag::is_read(int32_t tap) const {
  return tap >= 0 && tap < k_tapsMax && m_valid[static_cast<size_t>(tap)];
}

void cmd_xZigzag::set_index_range(int32_t max) {
  m_indexRange = {0, max, 1};
  make_available();
}

}  // namespace zyra
