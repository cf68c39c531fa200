#include "flatpanel/described/description_parser.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/model_match.h"
#include "base/registry.h"
#include "platform/text.h"

namespace zyra {

namespace {

constexpr std::size_t k_keyword_max = 31;
constexpr std::size_t k_exposure_numbers = 4;
constexpr std::size_t k_version_parts = 4;
constexpr std::size_t k_shortest_registry_name = 5;
constexpr std::size_t k_registry_text_size = 256;  // 255 characters and the terminator
constexpr char k_term_end = ':';
constexpr const char* k_registry_subkey = "device";

bool is_keyword_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number of an "EXP" list: digits, then optionally "." and fraction digits; none when the text
// at the cursor holds neither.
std::optional<double> read_number(std::string_view& cursor) {
  std::size_t used = 0;
  double value = 0;
  while (used < cursor.size() && is_digit(cursor[used])) value = value * 10 + (cursor[used++] - '0');
  if (used < cursor.size() && cursor[used] == '.') {
    ++used;
    double scale = 0.1;
    while (used < cursor.size() && is_digit(cursor[used])) {
      value += scale * (cursor[used++] - '0');
      scale *= 0.1;
    }
  }
  if (used == 0) return std::nullopt;
  cursor.remove_prefix(used);
  return value;
}

// The list after "EXP(": at most four numbers separated by a blank or a comma.
void read_exposure_list(exposure_term& term, std::string_view& cursor) {
  std::array<double, k_exposure_numbers> numbers{};
  std::size_t count = 0;
  while (count < k_exposure_numbers) {
    std::optional<double> number = read_number(cursor);
    if (!number) break;
    numbers[count++] = *number;
    if (cursor.empty() || (cursor.front() != ' ' && cursor.front() != ',')) break;
    cursor.remove_prefix(1);
  }
  constexpr std::size_t k_least = 2;
  if (count < k_least) return;
  term.min = numbers[0];
  term.max = numbers[1];
  if (count > k_least) term.step = numbers[2];
  if (count > k_least + 1) term.initial = numbers[3];
}

void apply_keyword(device_description& description, std::string_view keyword, std::string_view& cursor) {
  using platform::equal_nocase;
  if (equal_nocase(keyword, "FPS")) {
    description.kind = description_kind::fps;
  } else if (equal_nocase(keyword, "XLINE")) {
    description.kind = description_kind::xline;
  } else if (equal_nocase(keyword, "BASE")) {
    description.kind = description_kind::base;
  } else if (equal_nocase(keyword, "MOSAIC")) {
    description.mosaic = true;
  } else if (equal_nocase(keyword, "EXP") && !cursor.empty() && cursor.front() == '(') {
    cursor.remove_prefix(1);
    read_exposure_list(description.exposure, cursor);
  }
}

// The leading digits of a version part, held to the int32 range; 0 without any.
int64_t part_number(std::string_view part) {
  int64_t value = 0;
  for (char c : part) {
    if (!is_digit(c)) break;
    value = std::min<int64_t>(value * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
  }
  return value;
}

std::array<int64_t, k_version_parts> version_parts(std::string_view version) {
  std::array<int64_t, k_version_parts> parts{};
  for (std::size_t i = 0; i < k_version_parts && !version.empty(); ++i) {
    std::size_t dot = version.find('.');
    parts[i] = part_number(version.substr(0, dot));
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return parts;
}

// The built-in rows by model; the first that matches applies.
struct builtin_row {
  std::string_view pattern;
  builtin_description description;
};
constexpr builtin_row k_builtin_rows[] = {
    {.pattern = "Z6119-10*",
     .description = {.text = {},
                     .rules = described_rule::exposure_limits_fixed | described_rule::fixed_binning |
                              described_rule::no_windowing}},
    {.pattern = "Z6127*", .description = {.text = "FPS:EXP(0.25,2)"}},
    {.pattern = "Z6128DK-21", .description = {.text = "FPS:EXP(0.4,2)"}},
    {.pattern = "Z6128*", .description = {.text = "FPS:EXP(1,2)"}},
    {.pattern = "Z6126*", .description = {.text = "FPS:EXP(0.319,10)"}},
};
// The families whose bridge reports the limits from camera version 2.02 on.
constexpr std::string_view k_reporting_families[] = {"Z6120*", "Z50112*", "Z50114*"};
constexpr std::string_view k_plain_text = "BASE:EXP(1,20)";
constexpr std::string_view k_older_reporting_text = "BASE:EXP(0.005,20,0.001,0.05)";

struct family_rule {
  std::string_view pattern;
  flags<described_rule> rules;
};
constexpr family_rule k_family_rules[] = {
    {.pattern = "Z50112-501*", .rules = described_rule::no_windowing | described_rule::round_up_partial_bin},
    {.pattern = "Z50112-502*", .rules = described_rule::no_windowing},
    {.pattern = "Z50112-503*",
     .rules = described_rule::exposure_limits_fixed | described_rule::exposure_min_from_bridge |
              described_rule::single_window},
};

constexpr std::string_view k_line_models[] = {"Z6120-93#*", "Z50114-100#C*", "Z50114-1107E*", "Z50112-6*"};

}  // namespace

void parse_device_description(device_description& description, std::string_view text) {
  // Texts may carry a terminator before their end; they stop there.
  text = text.substr(0, text.find('\0'));
  std::string_view cursor = text;
  while (!cursor.empty()) {
    std::size_t length = 0;
    while (length < cursor.size() && length < k_keyword_max && is_keyword_char(cursor[length])) ++length;
    if (length == k_keyword_max && length < cursor.size() && is_keyword_char(cursor[length])) return;
    std::string_view keyword = cursor.substr(0, length);
    cursor.remove_prefix(length);
    apply_keyword(description, keyword, cursor);
    std::size_t end = cursor.find(k_term_end);
    if (end == std::string_view::npos) return;
    cursor.remove_prefix(end + 1);
  }
}

int compare_camera_version(std::string_view version, std::string_view reference) {
  std::array<int64_t, k_version_parts> a = version_parts(version);
  std::array<int64_t, k_version_parts> b = version_parts(reference);
  for (std::size_t i = 0; i < k_version_parts; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

builtin_description find_builtin_description(std::string_view model, std::string_view version) {
  for (const builtin_row& row : k_builtin_rows) {
    if (match_model_pattern(model, row.pattern)) return row.description;
  }
  if (!match_any_model_pattern(model, k_reporting_families)) return {.text = k_plain_text};
  builtin_description description;
  if (compare_camera_version(version, k_bridge_limits_version) < 0) {
    description.text = k_older_reporting_text;
  } else {
    description.rules = described_rule::exposure_limits_fixed;
  }
  for (const family_rule& family : k_family_rules) {
    if (match_model_pattern(model, family.pattern)) {
      description.rules |= family.rules;
      break;
    }
  }
  return description;
}

std::optional<std::string> find_registry_description(qRegistry& key, std::string_view model) {
  std::string name(model);
  while (name.size() >= k_shortest_registry_name) {
    std::array<char, k_registry_text_size> text{};
    int32_t length = key.get_string_default(k_registry_subkey, name.c_str(), text, nullptr);
    if (length > 0 && text[0] != '\0') {
      text.back() = '\0';
      return std::string(text.data());
    }
    name.pop_back();
  }
  return std::nullopt;
}

bool registry_may_set_limits(std::string_view model, std::string_view version) {
  return match_any_model_pattern(model, k_line_models) && compare_camera_version(version, k_bridge_limits_version) >= 0;
}

void update_exposure_limits(const device_description& description, const description_settings& settings,
                            exposure_limits& limits, uint32_t& trigger_caps, uint32_t& binning_caps) {
  if (description.kind == description_kind::fps) {
    trigger_caps |= k_trigger_cap_sync_readout;
    if (!settings.unlimitedBinning) binning_caps = 0;
  }
  if (settings.limitsFixed) return;
  const exposure_term& term = description.exposure;
  limits.min = std::max(limits.min, term.min);
  // No "EXP" term leaves a maximum of 0, which must not lower the view's.
  if (term.max > 0) limits.max = std::min(limits.max, term.max);
  if (term.step > 0 && settings.exposureCaps == 0) limits.step = term.step;
  if (term.initial > 0) limits.initial = term.initial;
  // A raised minimum must not leave the default, which the open sends, below it.
  limits.initial = std::clamp(limits.initial, limits.min, std::max(limits.min, limits.max));
}

}  // namespace zyra
