/*
 * Maps two host properties onto two camera features, the pattern and its inverter, through a pair
 * of tables. Writing goes from a kind code through row_of_kind to write_pattern, which sends the
 * features; reading goes from the camera's pattern text through row_of_pattern to a code, with the
 * inverter picking the plain or the inverted one. No state is kept here: the camera is asked anew,
 * and the caller supplies the current kind when a pattern is switched on.
 */
#include "simpleviews/genicam/test_pattern.h"

#include <algorithm>
#include <string_view>

#include "simpleviews/genicam/feature_access.h"

namespace zyra {
namespace {

constexpr const char* k_pattern = "TestPattern";
constexpr const char* k_inverter = "TestPatternInverter";
constexpr const char* k_patternOff = "Off";
constexpr std::string_view k_invert = "Invert";

// TEST PATTERN KIND codes.
namespace kind {
constexpr int32_t flat = 2;
constexpr int32_t iflat = 3;
// Has no row in k_kinds: row_of_kind reaches it through k_defaultKind, so that row must keep the
// plain ramp.
constexpr int32_t horizontal = 4;
constexpr int32_t ihorizontal = 5;
constexpr int32_t vertical = 6;
constexpr int32_t ivertical = 7;
constexpr int32_t diagonal = 10;
constexpr int32_t idiagonal = 11;
}  // namespace kind

struct pattern_row {
  int32_t code;
  const char* pattern;
  const char* inverter;
};

// Every kind the camera draws; a code without a row draws the plain horizontal ramp.
constexpr pattern_row k_kinds[] = {
    {.code = kind::flat, .pattern = "GreyFlat", .inverter = "Normal"},
    {.code = kind::iflat, .pattern = "GreyFlat", .inverter = "Invert"},
    {.code = kind::ihorizontal, .pattern = "GreyHorizontalRamp", .inverter = "Invert"},
    {.code = kind::vertical, .pattern = "GreyVerticalRampMoving", .inverter = "Normal"},
    {.code = kind::ivertical, .pattern = "GreyVerticalRampMoving", .inverter = "Invert"},
    {.code = kind::diagonal, .pattern = "GreyDiagonalMoving", .inverter = "Normal"},
    {.code = kind::idiagonal, .pattern = "GreyDiagonalMoving", .inverter = "Invert"},
};
constexpr pattern_row k_defaultKind = {.code = kind::horizontal, .pattern = "GreyHorizontalRamp", .inverter = "Normal"};

// A pattern as the camera reports it, with its kind before inversion and the inverted kind.
struct read_row {
  std::string_view pattern;
  int32_t plain;
  int32_t inverted;
};
constexpr read_row k_readKinds[] = {
    {.pattern = "GreyDiagonalMoving", .plain = kind::diagonal, .inverted = kind::idiagonal},
    {.pattern = "GreyFlat", .plain = kind::flat, .inverted = kind::iflat},
    {.pattern = "GreyVerticalRampMoving", .plain = kind::vertical, .inverted = kind::ivertical},
    {.pattern = "GreyHorizontalRamp", .plain = kind::horizontal, .inverted = kind::ihorizontal},
    // A camera showing no pattern reports the kind a switch-on would draw.
    {.pattern = "Off", .plain = kind::horizontal, .inverted = kind::ihorizontal},
};

// Never fails: a code that no row holds, horizontal included, gives the default row. The reference
// points to a constant table, so it stays valid after the call.
const pattern_row& row_of_kind(int32_t code) {
  auto found =
      std::find_if(std::begin(k_kinds), std::end(k_kinds), [code](const pattern_row& row) { return row.code == code; });
  return found == std::end(k_kinds) ? k_defaultKind : *found;
}

const read_row* row_of_pattern(std::string_view pattern) {
  auto found = std::find_if(std::begin(k_readKinds), std::end(k_readKinds),
                            [pattern](const read_row& row) { return row.pattern == pattern; });
  return found == std::end(k_readKinds) ? nullptr : found;
}

// The pattern, then the inverter where the camera takes one; the old pattern back when the
// inverter is refused, so that pattern and inverter never disagree.
bool write_pattern(grabbase3& grabber, const char* pattern, const char* inverter) {
  feature_text previous{};
  // What was there is only needed for the way back; an unread pattern stays empty.
  genicam_get_enum(grabber, k_pattern, previous);
  // The pattern goes first, so a refusal here ends the call before the inverter is touched, with
  // nothing to write back.
  if (!genicam_set_enum(grabber, k_pattern, pattern)) return false;
  if (inverter == nullptr || !genicam_has_testpattern_inverter(grabber)) return true;
  if (genicam_set_enum(grabber, k_inverter, inverter)) return true;
  genicam_set_enum(grabber, k_pattern, previous.data());
  return false;
}

}  // namespace

bool genicam_has_testpattern_inverter(grabbase3& grabber) {
  feature_description description;
  // A read-write inverter is as writable as a write-only one: the inverted kinds are offered for
  // both, so both must be sent.
  return genicam_feature_info(grabber, k_inverter, feature_type::command, description) &&
         (description.access == feature_mode::write_only || description.access == feature_mode::read_write);
}

bool genicam_set_testpattern_kind(grabbase3& grabber, pattern_kind_state kind, int32_t code) {
  if (!kind.has_value()) return true;
  const pattern_row& row = row_of_kind(code);
  return write_pattern(grabber, row.pattern, row.inverter);
}

bool genicam_get_testpattern_kind(grabbase3& grabber, int32_t& code) {
  feature_text pattern{};
  if (!genicam_get_enum(grabber, k_pattern, pattern)) return false;
  const read_row* row = row_of_pattern(text_of(pattern));
  if (row == nullptr) return false;
  feature_text inverter{};
  // An inverter that cannot be read counts as not inverted, so a camera without one still reports
  // a kind. "GreyFlat" gives 2, and 3 when the inverter reads "Invert".
  const bool inverted = genicam_get_enum(grabber, k_inverter, inverter) && text_of(inverter) == k_invert;
  code = inverted ? row->inverted : row->plain;
  return true;
}

bool genicam_testpattern_kind_values(grabbase3& grabber, intset& values) {
  feature_description patterns;
  if (!genicam_feature_info(grabber, k_pattern, feature_type::enumeration, patterns)) return false;
  // The four rows that draw something; the fifth, "Off", is left out because it repeats the
  // horizontal codes and is no pattern to choose. The indices rest on the order of k_readKinds, so
  // a row inserted there has to be followed up here.
  constexpr read_row k_offered[] = {k_readKinds[3], k_readKinds[2], k_readKinds[1], k_readKinds[0]};
  for (const read_row& row : k_offered) {
    if (patterns.has_entry(row.pattern)) values.insert(row.plain);
  }
  feature_description inverter;
  // Without a usable inverter the plain kinds alone are a full answer, hence true. A camera with
  // "GreyFlat" and "GreyHorizontalRamp" offers 2 and 4, and with an "Invert" entry also 3 and 5.
  if (!genicam_feature_info(grabber, k_inverter, feature_type::enumeration, inverter) || inverter.answer == 0 ||
      !inverter.has_entry(k_invert)) {
    return true;
  }
  for (const read_row& row : k_offered) {
    if (patterns.has_entry(row.pattern)) values.insert(row.inverted);
  }
  return true;
}

bool genicam_set_testpattern(grabbase3& grabber, int32_t current_kind, int32_t code) {
  // "Off" goes out with no inverter, so the camera's inverter setting is not written and
  // write_pattern is done after one feature.
  if (code == output_intensity::normal) return write_pattern(grabber, k_patternOff, nullptr);
  const pattern_row& row = row_of_kind(current_kind);
  return write_pattern(grabber, row.pattern, row.inverter);
}

bool genicam_get_testpattern(grabbase3& grabber, int32_t& code) {
  feature_text pattern{};
  if (!genicam_get_enum(grabber, k_pattern, pattern)) return false;
  const std::string_view text = text_of(pattern);
  // Tested before the table, since k_readKinds also has an "Off" row and would report a pattern
  // where there is none.
  if (text == k_patternOff) {
    code = output_intensity::normal;
    return true;
  }
  const read_row* row = row_of_pattern(text);
  if (row == nullptr) return false;
  code = output_intensity::testpattern;
  return true;
}

bool genicam_testpattern_values(grabbase3& grabber, intset& values) {
  feature_description patterns;
  if (!genicam_feature_info(grabber, k_pattern, feature_type::enumeration, patterns)) return false;
  // The pattern code is offered as soon as the feature exists; normal needs an "Off" entry, since
  // that is what it writes.
  values.insert(output_intensity::testpattern);
  if (patterns.has_entry(k_patternOff)) values.insert(output_intensity::normal);
  return true;
}

}  // namespace zyra
