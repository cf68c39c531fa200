// Which first-generation line sensor a camera is: its kind and family flags from the model text and
// firmware version, as camera discovery asks before the view exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/flags.h"
#include "base/model_tables.h"

namespace zyra {

// The camera kinds of this family; any model not in the table is `unlisted`.
enum class line_kind : int32_t {
  unknown = 0,
  unlisted = 287,
  z6149 = 288,
  z6129 = 289,
  z50103 = 290,
  z50108 = 291,
  z50108_paced_501 = 292,
  z50108_paced_502 = 293,
  z50109 = 294,  // two sensor units
  z50108_taps = 295,
  z50123 = 296,
  z50123_taps = 297,
  z50128 = 298,
};

inline constexpr int32_t k_lineKindFirst = static_cast<int32_t>(line_kind::unlisted);
inline constexpr int32_t k_lineKindLast = static_cast<int32_t>(line_kind::z50128);

// The kinds that the view reports as TDI sensors; the others are line sensors.
bool is_tdi_kind(line_kind kind);

// What the view's initialisation asks of the camera.
enum class line_family_flag : uint32_t {
  no_info_letters = 0x1,         // the camera has no "?CAI" letters
  binning_letter = 0x2,          // ask "?CAI B" after "T", "I", "V" and "H"
  extended_report = 0x10000000,  // read the second "MR" object
  tap_values = 0x20000000,       // read "PS", "PL", "PY" and "PO" tap by tap
};
ZYRA_FLAG_ENUM(line_family_flag);

struct line_model {
  line_kind kind = line_kind::unlisted;
  flags<line_family_flag> family;
};

// The row for the model and firmware; an unlisted model is kind 287 without "?CAI" letters.
line_model viewxline_lookup_model(std::string_view model, const char* version);

// The same as the type lookup that the identification takes; it always answers.
std::optional<camera_type> line_sensor_type(std::string_view model, const char* version);

}  // namespace zyra
