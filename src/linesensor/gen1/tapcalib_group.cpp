// The tap-calibration group of a line sensor whose head reads the line through several taps, each
// with its own gain: the method and base memory that the next tap-gain calibration takes ("GA" at
// capture start), the memories of the tap data ("GW" stores, "AI" selects), and the gain of each
// tap ("GT"). A two-unit sensor takes the three-value forms, with one memory and one gain a unit.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;

constexpr flags<prop_attr> k_deviceSetting = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
// The data memory is chosen, never reported back by the camera.
constexpr flags<prop_attr> k_writeOnly = prop_attr::writable | prop_attr::needs_device;
constexpr std::array<int32_t, 3> k_methods{propvalue::tap_gain_calib_method::average,
                                           propvalue::tap_gain_calib_method::maximum,
                                           propvalue::tap_gain_calib_method::minimum};
constexpr uint32_t k_gainsMax = 256;
// The two gains of a two-unit tap, as the property's elements.
constexpr int32_t k_bothUnits = 0;
constexpr int32_t k_firstUnit = 1;
constexpr int32_t k_secondUnit = 2;

void offer(zyra_property& property, flags<prop_attr> attributes) {
  property.set_attribute(attributes);
  property.clear_accessflags();
}

}  // namespace

int32_t viewxline::tap_gain_count() const {
  return std::clamp(m_cmdset.m_readoutCount, 0, static_cast<int32_t>(k_gainsMax));
}

std::optional<int32_t> viewxline::tap_gain_index(const zyra_property& property) const {
  return array_index(prop(pi::tapcalib_gain), property, static_cast<int32_t>(k_gainsMax));
}

result viewxline::update_tapcalib_group(const group_changes& changes) {
  const xcmdset& s = m_cmdset;
  zyra_property* method = prop(pi::tap_gain_calib_method);
  zyra_property* base = prop(pi::tap_calib_base_data_memory);
  zyra_property* store = prop(pi::store_tap_calib_data_to_memory);
  zyra_property* memory = prop(pi::tap_calib_data_memory);
  zyra_property* number = prop(pi::number_of_tapcalib);
  if (method == nullptr || base == nullptr || store == nullptr || memory == nullptr || number == nullptr)
    return ZYRA_OK;
  const bool twoUnitGA = !s.m_cmdGA2.is_available() && s.m_cmdGA3.is_available();
  const bool twoUnitGT = !s.m_cmdGT2.is_available() && s.m_cmdGT3.is_available();
  if (!changes.attributes.none()) {
    if (s.m_cmdGA2.is_available() || twoUnitGA) {
      offer(*method, k_deviceSetting);
      method->set_valuelist(k_methods);
      if (twoUnitGA) base->set_elementcount(2);
      offer(*base, k_deviceSetting);
      base->set_valuelist(range_values(twoUnitGA ? s.m_cmdGA3.range(0) : s.m_cmdGA2.range(0)));
    }
    if (s.m_cmdGW.is_available()) {
      offer(*store, k_deviceSetting);
      store->change_attribute2(prop_attr2::driver_mark, {});
      store->set_valuelist(range_values(s.m_cmdGW.range()));
    }
    if (s.m_cmdAI.is_available()) {
      offer(*memory, k_writeOnly);
      memory->set_valuelist(range_values(s.m_cmdAI.range()));
    }
    if (s.m_cmdGT2.is_available() || twoUnitGT) {
      const int_limits& taps = twoUnitGT ? s.m_cmdGT3.range(0) : s.m_cmdGT2.range(0);
      const int_limits& gains = twoUnitGT ? s.m_cmdGT3.range(1) : s.m_cmdGT2.range(1);
      offer(*number, prop_attr::readable);
      number->change_attribute2(prop_attr2::array_count, {});
      number->set_longrange(taps.max, taps.max, 0);
      for (int32_t i = 0; i < tap_gain_count(); ++i) {
        zyra_property* gain = prop(pi::tapcalib_gain + static_cast<uint32_t>(i));
        if (gain == nullptr) continue;
        if (twoUnitGT) gain->set_elementcount(2);
        offer(*gain, k_deviceSetting);
        gain->change_attribute2(i == 0 ? prop_attr2::array_first : prop_attr2::array_further, {});
        gain->set_longrange(gains.min, gains.max, gains.step);
        gain->set_default(gains.min);
      }
    }
  }
  if (!changes.values.none() && m_opening) {
    // The camera reports its method as 0 to 2; the host sees 1 to 3.
    if (s.m_cmdGA2.is_available()) {
      method->set_value(s.m_cmdGA2.value(1) + 1);
      base->set_value(s.m_cmdGA2.value(0));
    } else if (twoUnitGA) {
      method->set_value(s.m_cmdGA3.value(2) + 1);
      base->set_value(s.m_cmdGA3.value(0));
    }
    if (s.m_cmdGW.is_available()) store->set_value(s.m_cmdGW.value());
    if (s.m_cmdAI.is_available()) memory->set_value(s.m_cmdAI.value());
  }
  return ZYRA_OK;
}

result viewxline::set_tapcalib_property(zyra_property& property, uint32_t element, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  xcmdset& s = m_cmdset;
  const auto x = static_cast<int32_t>(value);
  const auto component = static_cast<int32_t>(element & prop_id_bits::element);
  if (&property == prop(pi::tap_gain_calib_method)) {
    // Taken by the next tap-gain calibration.
  } else if (&property == prop(pi::tap_calib_base_data_memory)) {
    property.set_value(value, component);
    return ZYRA_OK;
  } else if (&property == prop(pi::store_tap_calib_data_to_memory)) {
    ZYRA_TRY(m_transport.set_xlong1(s.m_cmdGW, x));
  } else if (&property == prop(pi::tap_calib_data_memory)) {
    ZYRA_TRY(m_transport.set_xlong1(s.m_cmdAI, x));
  } else if (&property == prop(pi::number_of_tapcalib)) {
    return ZYRA_OK;
  } else if (const std::optional<int32_t> tap = tap_gain_index(property)) {
    if (s.m_cmdGT3.is_available()) {
      auto first = static_cast<int32_t>(property.get_elementvalue(k_firstUnit));
      auto second = static_cast<int32_t>(property.get_elementvalue(k_secondUnit));
      if (component == k_bothUnits || component == k_firstUnit) first = x;
      if (component == k_bothUnits || component == k_secondUnit) second = x;
      ZYRA_TRY(m_transport.set_xlongs(s.m_cmdGT3, {*tap, first, second}));
    } else {
      ZYRA_TRY(m_transport.set_xlong2(s.m_cmdGT2, *tap, x));
    }
    // Correction data taken with the old gain no longer fit.
    drop_loaded_correction();
    property.set_value(value, component);
    return ZYRA_OK;
  } else {
    return ZYRAERR_INVALIDPROPERTY;
  }
  property.set_value(value);
  return ZYRA_OK;
}

// After a tap-gain calibration the camera holds new gains: the properties show them. An entry the
// camera did not report reads -1.
void viewxline::read_calibrated_tap_gains() {
  xcmdset& s = m_cmdset;
  const bool pairs = s.m_cmdGLpairs.is_available();
  cmd_xGL& list = pairs ? s.m_cmdGLpairs : s.m_cmdGL;
  if (!list.is_available()) return;
  const auto gains = query_tap_gains(list);
  if (!gains.has_value()) return;
  sync_lock hold(m_viewMutex);
  for (size_t i = 0; i < gains->size(); ++i) {
    zyra_property* gain = prop(pi::tapcalib_gain + static_cast<uint32_t>(i));
    if (gain == nullptr) continue;
    const std::array<int32_t, 2>& reported = (*gains)[i];
    if (!pairs) {
      gain->set_value(reported[0]);
      continue;
    }
    gain->set_value(reported[0], k_firstUnit);
    gain->set_value(reported[1], k_secondUnit);
  }
}

// The calibration's end and its abort each read the list on their own thread: the reply is copied
// in the hold of the command lock that took it.
std::optional<std::vector<std::array<int32_t, 2>>> viewxline::query_tap_gains(cmd_xGL& list) {
  const int32_t count = tap_gain_count();
  std::vector<std::array<int32_t, 2>> gains;
  const auto take = [&] {
    gains.clear();
    for (int32_t i = 0; i < count; ++i) gains.push_back({list.value(i), list.value(i, true)});
  };
  result status = ZYRA_OK;
  if (!m_transport.query_command(status, list, take)) return std::nullopt;
  return gains;
}

}  // namespace zyra
