#include "simpleviews/genicam/feature_tables.h"

#include <algorithm>
#include <cmath>

#include "viewcore/property.h"

namespace zyra {
namespace {

constexpr auto k_binningOffered = prop_attr::needs_device | prop_attr::readable;
constexpr auto k_binningChosen = k_binningOffered | prop_attr::writable;
constexpr int32_t k_binningFactors[] = {1, 2, 4};

const enum_code* code_of_entry(const enum_feature& feature, std::string_view entry) {
  auto found = std::find_if(feature.codes.begin(), feature.codes.end(),
                            [entry](const enum_code& row) { return row.entry == entry; });
  return found == feature.codes.end() ? nullptr : &*found;
}

const enum_code* entry_of_code(const enum_feature& feature, int32_t code) {
  auto found = std::find_if(feature.codes.begin(), feature.codes.end(),
                            [code](const enum_code& row) { return row.code == code; });
  return found == feature.codes.end() ? nullptr : &*found;
}

// A double that a 64-bit integer holds once truncated; NaN and the infinities do not.
bool fits_int64(double value) { return value > -9.2e18 && value < 9.2e18; }

bool read_int32(grabbase3& grabber, const int_feature& feature, int32_t& value) {
  int64_t read = 0;
  if (!genicam_get_int(grabber, feature.name, read)) return false;
  value = static_cast<int32_t>(read);
  return true;
}

// The factors 1, 2 and 4 that lie on min, min + increment, ... max; an increment below 1 reaches
// the minimum alone.
flags<binning_factor> reachable_factors(const feature_description& description) {
  flags<binning_factor> reached;
  for (int32_t factor : k_binningFactors) {
    if (factor < description.intMin || factor > description.intMax) continue;
    const bool on_grid = description.intIncrement < 1 ? factor == description.intMin
                                                      : (factor - description.intMin) % description.intIncrement == 0;
    if (on_grid) reached |= static_cast<binning_factor>(factor);
  }
  return reached;
}

}  // namespace

bool set_enum_code(grabbase3& grabber, const enum_feature& feature, int32_t code) {
  const enum_code* row = entry_of_code(feature, code);
  if (row == nullptr) return false;
  const std::string entry(row->entry);
  return genicam_set_enum(grabber, feature.name, entry.c_str());
}

bool get_enum_code(grabbase3& grabber, const enum_feature& feature, int32_t& code) {
  feature_text text{};
  if (!genicam_get_enum(grabber, feature.name, text)) return false;
  const enum_code* row = code_of_entry(feature, text_of(text));
  if (row == nullptr) return false;
  code = row->code;
  return true;
}

bool add_enum_codes(grabbase3& grabber, const enum_feature& feature, intset& values) {
  feature_description description;
  if (!genicam_feature_info(grabber, feature.name, feature_type::enumeration, description)) return false;
  for (const enum_entry& entry : description.entries) {
    if (const enum_code* row = code_of_entry(feature, entry.name); row != nullptr) values.insert(row->code);
  }
  return true;
}

bool set_int_value(grabbase3& grabber, const int_feature& feature, double value) {
  if (!fits_int64(value)) return false;
  return genicam_set_int(grabber, feature.name, static_cast<int64_t>(value));
}

bool get_int_value(grabbase3& grabber, const int_feature& feature, double& value) {
  int64_t read = 0;
  if (!genicam_get_int(grabber, feature.name, read)) return false;
  value = static_cast<double>(read);
  return true;
}

bool get_int_range(grabbase3& grabber, const int_feature& feature, double& min, double& max, double& step) {
  feature_description description;
  if (!genicam_feature_info(grabber, feature.name, feature_type::integer, description)) return false;
  min = static_cast<double>(description.intMin);
  max = static_cast<double>(description.intMax);
  step = static_cast<double>(description.intIncrement);
  return true;
}

bool read_scale(grabbase3& grabber, const char* mult, const char* div, feature_scale& scale, zero_mult zero) {
  int64_t multiplier = 0;
  int64_t divisor = 0;
  if (!genicam_get_int(grabber, mult, multiplier) || !genicam_get_int(grabber, div, divisor)) return false;
  // A scale below 1 would divide by zero or turn the grid round; it counts as a failed read.
  const int64_t least_mult = zero == zero_mult::allowed ? 0 : 1;
  if (multiplier < least_mult || divisor < 1) return false;
  scale = {.mult = multiplier, .div = divisor, .step = static_cast<double>(multiplier) / static_cast<double>(divisor)};
  return true;
}

bool get_scaled_value(grabbase3& grabber, const scaled_feature& feature, double& value) {
  float read = 0;
  feature_scale scale;
  if (!genicam_get_float(grabber, feature.name, read) || !read_scale(grabber, feature.mult, feature.div, scale)) {
    return false;
  }
  value = std::round(static_cast<double>(read) / scale.step) * scale.step;
  return true;
}

bool get_scaled_range(grabbase3& grabber, const scaled_feature& feature, double& min, double& max, double& step) {
  feature_description description;
  feature_scale scale;
  if (!genicam_feature_info(grabber, feature.name, feature_type::floating, description) ||
      !read_scale(grabber, feature.mult, feature.div, scale)) {
    return false;
  }
  min = description.floatMin;
  max = description.floatMax;
  step = scale.step;
  return true;
}

bool set_scaled_value(grabbase3& grabber, const scaled_feature& feature, double value) {
  return genicam_set_float(grabber, feature.name, static_cast<float>(value));
}

namespace {
constexpr const char* k_reverseX = "ReverseX";
constexpr int32_t k_orientationNormal = 1;
constexpr int32_t k_orientationMirror = 2;
}  // namespace

bool set_reverse_x(grabbase3& grabber, int32_t code) {
  if (code != k_orientationNormal && code != k_orientationMirror) return false;
  return genicam_set_bool(grabber, k_reverseX, code == k_orientationMirror);
}

bool get_reverse_x(grabbase3& grabber, int32_t& code) {
  bool mirrored = false;
  if (!genicam_get_bool(grabber, k_reverseX, mirrored)) return false;
  code = mirrored ? k_orientationMirror : k_orientationNormal;
  return true;
}

bool add_reverse_x_codes(grabbase3& grabber, intset& values) {
  feature_description description;
  if (!genicam_feature_info(grabber, k_reverseX, feature_type::boolean, description)) return false;
  values.insert(k_orientationNormal);
  values.insert(k_orientationMirror);
  return true;
}

bool genicam_is_continuous_mode(grabbase3& grabber) {
  constexpr const char* k_mode = "AcquisitionMode";
  feature_description description;
  feature_text text{};
  // The request alone decides here; the access code is not looked at.
  if (!genicam_feature_info(grabber, k_mode, feature_type::unknown, description)) return false;
  if (description.type == feature_type::string) {
    if (!genicam_get_string(grabber, k_mode, text)) return false;
  } else if (description.type == feature_type::enumeration) {
    if (!genicam_get_enum(grabber, k_mode, text)) return false;
  } else {
    return false;
  }
  return text_of(text) == "Continuous";
}

bool genicam_get_region(grabbase3& grabber, genicam_region& region) {
  genicam_region read;
  if (!read_int32(grabber, genicam::offset_x, read.x) || !read_int32(grabber, genicam::width, read.width) ||
      !read_int32(grabber, genicam::offset_y, read.y) || !read_int32(grabber, genicam::height, read.height)) {
    return false;
  }
  region = read;
  return true;
}

bool genicam_get_sensor_size(grabbase3& grabber, double& width, double& height) {
  double w = 0;
  double h = 0;
  if (!get_int_value(grabber, {"SensorWidth"}, w) || !get_int_value(grabber, {"SensorHeight"}, h)) return false;
  width = w;
  height = h;
  return true;
}

bool genicam_get_pixel_pitch(grabbase3& grabber, double& width, double& height) {
  float w = 0;
  float h = 0;
  if (!genicam_get_float(grabber, "SensorPixelWidth", w) || !genicam_get_float(grabber, "SensorPixelHeight", h)) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

bool genicam_fit_width_to_subarray(grabbase3& grabber, bool genicam_bridge, bool line_sensor, int32_t subarray_width,
                                   int32_t binning) {
  if (!genicam_bridge) return true;
  genicam_region region;
  if (!genicam_get_region(grabber, region) || !line_sensor || binning < 1) return false;
  const int32_t wanted = subarray_width / binning;
  if (region.width == wanted) return true;
  return genicam_set_int(grabber, genicam::width.name, wanted);
}

bool genicam_binning_support(grabbase3& grabber, binning_support& support) {
  feature_description horizontal;
  feature_description vertical;
  if (!genicam_feature_info(grabber, "BinningHorizontal", feature_type::integer, horizontal) ||
      !genicam_feature_info(grabber, "BinningVertical", feature_type::integer, vertical)) {
    return false;
  }
  support = {.horizontal = reachable_factors(horizontal), .vertical = reachable_factors(vertical)};
  return true;
}

result genicam_binning_values(grabbase3& grabber, binning_values& binning) {
  binning = {};
  binning_support support;
  if (!genicam_binning_support(grabber, support)) return ZYRAERR_NOTSUPPORT;
  if (support.horizontal != support.vertical) return ZYRA_OK;
  for (int32_t factor : k_binningFactors) {
    const auto bit = static_cast<binning_factor>(factor);
    if (!support.horizontal.has(bit)) continue;
    binning.values.insert(factor);
    if (bit != binning_factor::x1) binning.caps |= bit;
  }
  return ZYRA_OK;
}

void publish_binning_values(zyra_property& binning, const intset& values, bool attributes) {
  if (attributes && values.count() == 1) {
    binning.set_attribute(k_binningOffered);
  } else if (attributes) {
    binning.set_attribute(k_binningChosen);
    binning.clear_accessflags();
  }
  binning.set_valuelist(values.values());
  binning.set_effective(true);
}

bool genicam_get_binning(grabbase3& grabber, int32_t& horizontal, int32_t& vertical) {
  int32_t h = 0;
  int32_t v = 0;
  if (!read_int32(grabber, {"BinningHorizontal"}, h) || !read_int32(grabber, {"BinningVertical"}, v)) return false;
  horizontal = h;
  vertical = v;
  return true;
}

bool genicam_set_binning(grabbase3& grabber, int32_t horizontal, int32_t vertical) {
  constexpr const char* k_horizontal = "BinningHorizontal";
  constexpr const char* k_vertical = "BinningVertical";
  int32_t old_h = 0;
  int32_t old_v = 0;
  // Without the current factors nothing can be compared or put back: nothing is written.
  if (!genicam_get_binning(grabber, old_h, old_v)) return false;
  if (old_h == horizontal && old_v == vertical) return true;
  const bool h_ok = old_h == horizontal || genicam_set_int(grabber, k_horizontal, horizontal);
  const bool v_ok = old_v == vertical || genicam_set_int(grabber, k_vertical, vertical);
  if (h_ok && v_ok) return true;
  if (h_ok && old_h != horizontal) genicam_set_int(grabber, k_horizontal, old_h);
  if (v_ok && old_v != vertical) genicam_set_int(grabber, k_vertical, old_v);
  return false;
}

}  // namespace zyra
