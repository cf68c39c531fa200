/*
 * Publishes figures about the camera's detector, conversion factor and view count as properties,
 * and refreshes those that can change. The offer functions set attributes and ranges; the read
 * functions then fill in values from the register map. The conversion factor and view count
 * readers return early while their properties are unreadable, so an offer that was skipped also
 * keeps its reader quiet. The alive state takes another path and comes from the grabber.
 */
#include "iidc2/common/system_group.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "iidc2/common/attribute_words.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_aliveWord = flags<prop_attr>::from_word(0x94000);
constexpr double k_coefficientTop = 255.99;
constexpr double k_coefficientStep = 0.01;

}  // namespace

void offer_detector_figures(viewbase& view, iidc2regmap& regmap, int32_t width, int32_t height) {
  property_table& properties = view.m_properties;
  zyra_property& alive = *properties.device(prop_index::system_alive);
  alive.set_attribute(k_aliveWord);
  const int32_t states[] = {propvalue::system_alive::offline, propvalue::system_alive::online};
  alive.set_valuelist(states);
  alive.set_default(propvalue::system_alive::online);
  // Both counts must be known or neither is published. Each becomes a range of one value with step
  // 0, so minimum, maximum and value agree.
  if (width > 0 && height > 0) {
    for (const auto& [index, pixels] : {std::pair{prop_index::image_detector_pixel_num_horz, width},
                                        std::pair{prop_index::image_detector_pixel_num_vert, height}}) {
      zyra_property& count = *properties.device(index);
      count.set_attribute(iidc2_attr::figure);
      count.set_longrange(pixels, pixels, 0);
      count.set_value(pixels, 0, true);
    }
  }
  // The pitch is optional: without an answer the two pixel size properties keep their state.
  // Element 0 goes to the width and element 1 to the height.
  if (std::optional<std::array<double, 2>> pitch = regmap.get_image_detector_size()) {
    for (const auto& [index, size] : {std::pair{prop_index::image_detector_pixel_width, (*pitch)[0]},
                                      std::pair{prop_index::image_detector_pixel_height, (*pitch)[1]}}) {
      zyra_property& p = *properties.device(index);
      p.set_attribute(iidc2_attr::figure);
      p.set_range(size, size, 0);
      p.set_value(size, 0, true);
    }
  }
}

void offer_conversion_ranges(viewbase& view, iidc2regmap& regmap, bool secondFactor, uint32_t sampleBits) {
  property_table& properties = view.m_properties;
  // With neither factor present both properties are left untouched.
  if (!regmap.has_conversion_factor() && !secondFactor) return;
  zyra_property& coeff = *properties.device(prop_index::conversion_factor_coeff);
  coeff.set_attribute(iidc2_attr::figure);
  coeff.set_range(0, k_coefficientTop, k_coefficientStep);
  const uint32_t bits = sampleBits;
  // The largest sample value: 16 bits give 65535. A bit count of 0, or of 32 and more, gives 0,
  // which reduces the offset range to 0 alone.
  const double top = bits >= 1 && bits < 32 ? std::ldexp(1.0, static_cast<int>(bits)) - 1 : 0;
  zyra_property& offset = *properties.device(prop_index::conversion_factor_offset);
  offset.set_attribute(iidc2_attr::figure);
  // For 16 bits the range is 0 to 65535, or -65535 to 65535 with the second factor, whose offset
  // has a quotient subtracted from it in read_conversion_factors.
  offset.set_range(secondFactor ? -top : 0, top, 1);
}

void offer_view_count(viewbase& view, iidc2regmap& regmap) {
  property_table& properties = view.m_properties;
  const zyra_property& mode = *properties.device(prop_index::sensor_mode);
  // The test looks at the sensor mode's valid values, so that property has to be published before
  // this call.
  if (!mode.is_validvalue(propvalue::sensor_mode::split_view) &&
      !mode.is_validvalue(propvalue::sensor_mode::dual_light_sheet)) {
    return;
  }
  iidc2feature* areas = regmap.feature(feature_id::number_of_image_areas);
  if (areas == nullptr) return;
  // The feature is loaded before its presence and kind are tested and its range is asked for.
  regmap.load_numeric_feature(*areas, false);
  if (!areas->present() || areas->kind != IIDC2KIND_NUMERIC) return;
  std::optional<iidc2rangeinfo> range = regmap.get_numeric_range(*areas);
  if (!range) return;
  zyra_property& views = *properties.device(prop_index::number_of_view);
  views.set_attribute(iidc2_attr::figure);
  views.set_longrange(truncated_int(range->minimum), truncated_int(range->maximum), truncated_int(range->step));
  // The camera's current value becomes the default, pulled into the range if it lies outside.
  views.set_default(std::clamp(range->value, range->minimum, range->maximum));
}

void read_conversion_factors(viewbase& view, iidc2regmap& regmap) {
  property_table& properties = view.m_properties;
  zyra_property& coeff = *properties.device(prop_index::conversion_factor_coeff);
  zyra_property& offset = *properties.device(prop_index::conversion_factor_offset);
  if (!coeff.is_readable() || !offset.is_readable()) return;
  double c = 0;
  double o = 0;
  const zyra_property& lut = *properties.device(prop_index::intensity_lut_mode);
  // The second factor needs both an active LUT and a camera that has it; in every other case the
  // first pair is read.
  if (lut.is_readable() && lut.get_int() != propvalue::intensity_lut_mode::through && regmap.has_conversion_factor2()) {
    regmap.reload(feature_id::conversion_coeff2, true);
    regmap.reload(feature_id::conversion_base_electron, true);
    std::optional<double> c2 = regmap.get_conversion_coeff2();
    std::optional<double> o2 = regmap.get_conversion_offset2();
    std::optional<double> e = regmap.get_conversion_base_electron();
    // The test for a positive coefficient also guards the division. With a coefficient of 0.5, an
    // offset of 100 and a base of 10, the offset shown is 100 - 10 / 0.5 = 80. If one of the three
    // is absent, both figures stay 0; the first pair is not tried instead.
    if (c2 && o2 && e && *c2 > 0) {
      c = *c2;
      o = *o2 - *e / *c2;
    }
  } else {
    std::optional<double> c1 = regmap.get_conversion_coeff();
    std::optional<double> o1 = regmap.get_conversion_offset();
    if (c1 && o1) {
      c = *c1;
      o = *o1;
    }
  }
  // Written on every path that gets this far, so that coefficient and offset come from the same
  // read and no old figure stays beside a new one.
  coeff.set_value(c, 0, true);
  offset.set_value(o, 0, true);
}

void read_view_count(viewbase& view, iidc2regmap& regmap) {
  zyra_property& views = *view.m_properties.device(prop_index::number_of_view);
  if (!views.is_readable()) return;
  // A count that cannot be read leaves the last value standing, unlike the conversion factor,
  // which falls to 0.
  if (std::optional<double> count = regmap.get_image_area_count()) views.set_value(*count, 0, true);
}

result read_system_alive(grabbase3& grabber, zyra_property& alive, zyra_property* asked) {
  if (asked != &alive) return ZYRAERR_NOTIMPLEMENT;
  int32_t state = 0;
  const result answered = grabber.get_connection_state(&state);
  // A failed query is itself the answer: the host gets OFFLINE with a success code, not an error.
  // Otherwise the grabber's state is stored as it comes and its result is passed on.
  if (answered.failed()) {
    alive.set_value(propvalue::system_alive::offline);
    return ZYRA_OK;
  }
  alive.set_value(state);
  return answered;
}

}  // namespace zyra
