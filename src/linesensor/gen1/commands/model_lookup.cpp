/*
 * Turns a camera's model text and firmware version into a line kind and a set of family flags by
 * searching one constant table. The version is first normalised, then the table search picks a
 * row, whose plain integers are turned back into the enum and the flags. A model without a row
 * still gets an answer, the unlisted kind. The identification lookup wraps the same result in
 * another type, and a compile-time check ties its signature to the type that the identification
 * expects.
 */
#include "linesensor/gen1/commands/model_lookup.h"

#include <array>
#include <span>
#include <string>
#include <type_traits>

#include "base/model_match.h"
#include "bridge/line_sensor_identify.h"
#include "bridge/model_classes.h"

namespace zyra {

namespace {

// Table rows hold flags as plain words, so the enumerators are converted here and `from_word`
// turns them back after the search.
constexpr uint32_t k_noLetters = static_cast<uint32_t>(line_family_flag::no_info_letters);
constexpr uint32_t k_binningLetter = static_cast<uint32_t>(line_family_flag::binning_letter);
constexpr uint32_t k_extendedReport = static_cast<uint32_t>(line_family_flag::extended_report);
constexpr uint32_t k_tapValues = static_cast<uint32_t>(line_family_flag::tap_values);

constexpr int32_t kind(line_kind k) { return static_cast<int32_t>(k); }

// Newer firmware answers the "?CAI" letters; a tapped sensor reads its taps from 3.04 on.
constexpr version_condition k_from302{"3.02", version_rule::at_least};
constexpr version_condition k_from304{"3.04", version_rule::at_least};

// Specific patterns stand before the general ones of their family.
constexpr std::array k_lineModels = std::to_array<cameratype_entry>({
    {.pattern = "Z6149-*", .type = kind(line_kind::z6149), .flags = k_noLetters},
    {.pattern = "Z6129-*", .version = k_from302, .type = kind(line_kind::z6129)},
    {.pattern = "Z6129-*", .type = kind(line_kind::z6129), .flags = k_noLetters},
    {.pattern = "Z50103-*", .version = k_from302, .type = kind(line_kind::z50103)},
    {.pattern = "Z50103-*", .type = kind(line_kind::z50103), .flags = k_noLetters},
    {.pattern = "Z50108-501", .type = kind(line_kind::z50108_paced_501), .flags = k_binningLetter},
    {.pattern = "Z50108-502", .type = kind(line_kind::z50108_paced_502), .flags = k_binningLetter},
    {.pattern = "Z50108-511", .type = kind(line_kind::z50108_taps), .flags = k_tapValues | k_binningLetter},
    {.pattern = "Z50108-#61S",
     .version = k_from304,
     .type = kind(line_kind::z50108_taps),
     .flags = k_tapValues | k_binningLetter},
    {.pattern = "Z50108-#61",
     .version = k_from304,
     .type = kind(line_kind::z50108_taps),
     .flags = k_tapValues | k_binningLetter},
    {.pattern = "Z50108-#61", .type = kind(line_kind::z50108_taps)},
    {.pattern = "Z50108-*", .type = kind(line_kind::z50108), .flags = k_binningLetter},
    {.pattern = "Z50109-*", .type = kind(line_kind::z50109), .flags = k_extendedReport},
    {.pattern = "Z50123-501", .type = kind(line_kind::z50123), .flags = k_binningLetter},
    {.pattern = "Z50123-505", .type = kind(line_kind::z50123_taps), .flags = k_tapValues | k_binningLetter},
    {.pattern = "Z50123-505?", .type = kind(line_kind::z50123_taps), .flags = k_tapValues | k_binningLetter},
    {.pattern = "Z50123-#61S", .type = kind(line_kind::z50123_taps), .flags = k_tapValues | k_binningLetter},
    {.pattern = "Z50123-#61", .type = kind(line_kind::z50123_taps), .flags = k_tapValues | k_binningLetter},
    {.pattern = "Z50123-*", .type = kind(line_kind::z50123), .flags = k_binningLetter},
    {.pattern = "Z50128-*", .type = kind(line_kind::z50128), .flags = k_binningLetter},
});

}  // namespace

// A new TDI kind has to be added here and to `class_of` in model_setups.cpp, as each keeps its own
// list. The paced kinds count as TDI here, although `class_of` gives them the separate class
// `tdi_paced`.
bool is_tdi_kind(line_kind kind) {
  switch (kind) {
    case line_kind::z50108:
    case line_kind::z50108_paced_501:
    case line_kind::z50108_paced_502:
    case line_kind::z50108_taps:
    case line_kind::z50123:
    case line_kind::z50123_taps:
      return true;
    default:
      return false;
  }
}

// A kind can have two rows that differ by firmware. A Z6129 at 3.02.00 meets `k_from302` and gets
// no flags; at 3.01.00 it falls to the next row, which carries `no_info_letters`.
line_model viewxline_lookup_model(std::string_view model, const char* version) {
  // Versions compare as "%d.%02d.%02d" texts, so 3.4.0 is 3.04.00 and not below 3.1.
  const std::string written = normalised_version(version != nullptr ? version : "");
  // `written` is a named local so that the pointer from `c_str()` stays valid throughout the
  // search.
  const cameratype_entry* row = find_model_row(std::span<const cameratype_entry>(k_lineModels), model, written.c_str());
  // `unlisted` is the first kind that `setup_model` accepts, so a camera without a row is set up
  // as a default line sensor and not refused.
  if (row == nullptr) return {line_kind::unlisted, line_family_flag::no_info_letters};
  return {static_cast<line_kind>(row->type), flags<line_family_flag>::from_word(row->flags)};
}

// The optional is filled on each path; it is there because `line_model_lookup` has that return
// type.
std::optional<camera_type> line_sensor_type(std::string_view model, const char* version) {
  const line_model found = viewxline_lookup_model(model, version);
  return camera_type{static_cast<int32_t>(found.kind), found.family.value()};
}

// The identification on a channel takes it as its type lookup.
static_assert(std::is_same_v<decltype(&line_sensor_type), line_model_lookup>);

}  // namespace zyra
