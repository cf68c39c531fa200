// Reading and writing a GenICam camera's features by name through the grab object. The camera's
// node map lives in the bridge: the view names a feature, hands the bridge a value or description
// record and judges only the sign of its answer. Every text that comes back is treated as possibly
// unterminated and cut to the buffer it lands in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewcore/grab_data_blocks.h"

namespace zyra {

class grabbase3;

// The texts handed to callers: 63 characters and the terminator.
using feature_text = std::array<char, feature_record::short_text_bytes>;

inline std::string_view text_of(const feature_text& text) {
  return {text.data(), std::char_traits<char>::length(text.data())};
}
// The text cut to 63 characters and terminated; the rest of the buffer zeroed.
void set_text(feature_text& to, std::string_view from);

// Access codes of a description, in the order the camera reports them.
enum class feature_mode : int32_t {
  absent = 0,
  not_available = 1,
  write_only = 2,
  read_only = 3,
  read_write = 4,
};

// One entry of an enumeration, copied while the bridge's list is valid.
struct enum_entry {
  std::string name;     // the entry symbol, such as "Line0"
  std::string display;  // the text a person reads, such as "BNC 1"
};

// What a description request tells of a feature. Integer and float limits come in the field of
// their type; the other one stays 0.
struct feature_description {
  feature_type type = feature_type::unknown;  // the feature's real type, as the bridge wrote it back
  feature_mode access = feature_mode::absent;
  int32_t bridgeWord = 0;  // carried along, not interpreted
  int64_t intMin = 0, intMax = 0, intIncrement = 0;
  double floatMin = 0, floatMax = 0, floatIncrement = 0;
  feature_text unit{};
  std::vector<enum_entry> entries;
  int32_t answer = 0;  // the bridge's own answer, which some callers test for 0

  bool has_entry(std::string_view name) const;
};

bool genicam_get_int(grabbase3& grabber, const char* name, int64_t& value);
bool genicam_set_int(grabbase3& grabber, const char* name, int64_t value);
// Floats cross this interface in single precision; only the record carries a double.
bool genicam_get_float(grabbase3& grabber, const char* name, float& value);
bool genicam_set_float(grabbase3& grabber, const char* name, float value);
bool genicam_get_bool(grabbase3& grabber, const char* name, bool& value);
bool genicam_set_bool(grabbase3& grabber, const char* name, bool value);
bool genicam_get_string(grabbase3& grabber, const char* name, feature_text& text);
// The integer and the entry text; each is written only when the bridge's answer carries it.
bool genicam_get_enum(grabbase3& grabber, const char* name, int64_t& value, feature_text& text);
bool genicam_get_enum(grabbase3& grabber, const char* name, feature_text& text);
bool genicam_set_enum(grabbase3& grabber, const char* name, const char* entry);
bool genicam_execute(grabbase3& grabber, const char* name);
// False when the request fails or the feature is absent. `type` chooses the record; 0 asks the
// bridge for the type, which comes back in `description.type`.
bool genicam_feature_info(grabbase3& grabber, const char* name, feature_type type, feature_description& description);
// Whether the enumeration has an entry of exactly that name.
bool genicam_has_enum_entry(grabbase3& grabber, const char* feature, const char* entry);

}  // namespace zyra
