/*
 * Builds three vertical-tap sensors by handing a description to build_sensor. One constant
 * description is the shared base: one factory passes it on as it is, the other two copy it,
 * overwrite what differs and then apply the changes of the given type. An edit to the base
 * therefore reaches every field that a factory does not overwrite.
 */
#include "flatpanel/models/vertical_tap_factories.h"

#include "flatpanel/models/sensor_factories.h"
#include "flatpanel/models/vertical_tap_models.h"

namespace zyra {

namespace {

constexpr int32_t k_by2 = 2;
constexpr int32_t k_by4 = 4;
constexpr record_row k_area_3072{.tapsV = 2, .width = 3072, .height = 3072, .fps = {5, 15}, .bits = 16};

// Frame rates of the plain vertical-tap sensors; the timing coefficients stay 0.
constexpr sensor_description k_252{
    .kind = panel_model_class::vertical_tap,
    .records = {k_area_3072},
    .rates = {rate_offer{.code = 1, .fps = {5, 15}}, rate_offer{.code = k_by2, .fps = {10, 60}},
              rate_offer{.code = k_by4, .fps = {10, 120}}},
    .lastSwitch = 1,
    .modeFlags = mode_bit::area,
    .binningModes = mode_bit::area,
    .modelFlags = panel_sensor_flag::restore_fullframe,
    .amd = "EI",
    .esc = "ID",
    .spx = {1, k_by2, k_by4},
    .ceg = range_offer{.min = 0, .max = 2, .step = 1, .initial = 0},
};

}  // namespace

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_252() { return build_sensor(k_252); }

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_203(int32_t type) {
  constexpr int32_t k_type_wide_gain = 248;
  sensor_description d = k_252;
  d.records[0] = {.tapsV = 2, .width = 2112, .height = 1578, .fps = {10, 20}, .bits = 16};
  // Replaces the whole list, so the base's offer for factor 4 goes, matching the SPX values set
  // below.
  d.rates = {rate_offer{.code = 1, .fps = {10, 20}}, rate_offer{.code = k_by2, .fps = {10, 45}}};
  d.spx = {1, k_by2};
  // Relies on the base having a ceg range to dereference; this type gets 0 to 3, the others keep 0
  // to 2.
  if (type == k_type_wide_gain) d.ceg->max = 3;
  return build_sensor(d);
}

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_253(int32_t type) {
  constexpr int32_t k_type_low_light = 254;
  constexpr int32_t k_type_slow = 286;
  constexpr double k_slow_min_fps = 0.1;
  sensor_description d = k_252;
  d.kind = panel_model_class::vertical_tap_mode;
  d.readoutSwitches = false;
  d.lastSwitch = 0;
  d.binningModes.reset();
  d.subarrayModes = mode_bit::area;
  d.smd = "NSW";
  // One tap reads half of the 3072 lines.
  d.fdh =
      window_offer{.offsets = {.min = 0, .max = 3071, .initial = 0}, .sizes = {.min = 1, .max = 3072, .initial = 3072}};
  d.fdv =
      window_offer{.offsets = {.min = 0, .max = 1535, .initial = 0}, .sizes = {.min = 1, .max = 1536, .initial = 1536}};
  d.variant = fpssensorinfo_verttap_Z50166DK_81::k_variant_standard;
  if (type == k_type_low_light) {
    // Positions follow the base list: 1 is the factor 2 offer (60 becomes 45), 2 the factor 4
    // offer (120 becomes 90).
    d.rates[1].fps.max = 45;
    d.rates[2].fps.max = 90;
    d.variant = fpssensorinfo_verttap_Z50166DK_81::k_variant_low_light;
  }
  if (type == k_type_slow) {
    // The minimum goes into the record and into the offers, because a lower limit can be taken
    // from either place.
    d.records[0].fps.min = k_slow_min_fps;
    for (rate_offer& rate : d.rates) {
      if (rate.code != 0) rate.fps.min = k_slow_min_fps;  // offers past the listed ones stay empty
    }
  }
  return build_sensor(d);
}

}  // namespace zyra
