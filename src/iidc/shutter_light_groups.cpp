// Two one-feature groups: LIGHT MODE on feature 17 and MECHANICAL SHUTTER on feature 16. A camera
// without the feature leaves its property as the table built it.
#include <cmath>

#include "iidc/iidc_groups.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_writable = prop_attr::readable | prop_attr::writable;

constexpr int32_t k_lightFeature = 17;
constexpr int32_t k_lowLight = 1;
constexpr int32_t k_highLight = 2;

constexpr int32_t k_shutterFeature = 16;
constexpr int32_t k_shutterAuto = 1;
constexpr int32_t k_shutterClose = 2;
constexpr int32_t k_shutterOpen = 3;
// The feature's flags offering each value, and the bits of its value that show the state.
constexpr int32_t k_offersAuto = 0x1;
constexpr int32_t k_offersClose = 0x2;
constexpr int32_t k_offersOpen = 0x20000;
constexpr int32_t k_stateOpen = 0x2000000;
constexpr int32_t k_stateClose = 0x2;
// The bridge's shutter codes.
constexpr int32_t k_codeAuto = 1;
constexpr int32_t k_codeClose = 4;
constexpr int32_t k_codeOpen = 2;

// A successful query is the test that the camera has the feature. The same call fills
// featureFlags, so read them only after a true return. The four null arguments are outputs this
// code does not ask for.
bool has_feature(grabbase3& grabber, int32_t index, int32_t& featureFlags) {
  return grabber.get_feature_attr_by_index(index, &featureFlags, nullptr, nullptr, nullptr, nullptr).succeeded();
}

}  // namespace

void iidc_light_mode_group::update(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  int32_t featureFlags = 0;
  if (!has_feature(*m_view.m_grabber, k_lightFeature, featureFlags)) return;
  zyra_property& light = m_view.property_at(prop_index::light_mode);
  if (attributes) {
    light.set_attribute(k_writable);
    light.add_modevalue(k_lowLight);
    light.add_modevalue(k_highLight);
  }
  // The values test comes first, so a change of attributes alone costs no read from the camera. A
  // failed read leaves the shown value as it was.
  if (double v = 0; values && m_view.m_grabber->get_feature_value_by_index(k_lightFeature, &v).succeeded()) {
    // The camera counts from 0 and the property from 1: a read of 0 shows 1 (low), and any other
    // reading shows 2 (high).
    light.set_value(v == 0 ? k_lowLight : k_highLight, 0, true);
  }
}

result iidc_light_mode_group::set(zyra_property& property, int32_t, double value) {
  if (property.get_id() != prop_id::light_mode) return ZYRAERR_INVALIDPROPERTY;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
  // The reverse of update(): 1 goes out as 0.0 and 2 as 1.0. A refused write returns here, before
  // the property changes, so the property keeps its earlier value.
  ZYRA_TRY(m_view.m_grabber->set_feature_value_by_index(k_lightFeature, value != k_lowLight ? 1.0 : 0.0));
  property.set_value(value);
  m_view.m_changes.raise(prop_group::contrast_gain);
  return ZYRA_OK;
}

void iidc_mechanical_shutter_group::update(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return;
  int32_t featureFlags = 0;
  if (!has_feature(*m_view.m_grabber, k_shutterFeature, featureFlags)) return;
  zyra_property& shutter = m_view.property_at(prop_index::mechanical_shutter);
  if (attributes) {
    shutter.set_attribute(k_writable);
    // Each choice hangs on its own flag bit. Flags of 0x20002, for example, offer close and open
    // but not auto.
    if ((featureFlags & k_offersAuto) != 0) shutter.add_modevalue(k_shutterAuto);
    if ((featureFlags & k_offersClose) != 0) shutter.add_modevalue(k_shutterClose);
    if ((featureFlags & k_offersOpen) != 0) shutter.add_modevalue(k_shutterOpen);
    // A default of auto is kept; any other default becomes open.
    if (shutter.get_default() != k_shutterAuto) shutter.set_default(k_shutterOpen);
  }
  if (int32_t state = 0; values && m_view.m_grabber->get_feature_int_by_index(k_shutterFeature, &state).succeeded()) {
    // The open bit is tested first and wins when both are set: 0x2000002 shows open, 0x2 shows
    // close, and a state with neither bit shows auto.
    shutter.set_value((state & k_stateOpen) != 0    ? k_shutterOpen
                      : (state & k_stateClose) != 0 ? k_shutterClose
                                                    : k_shutterAuto,
                      0, true);
  }
}

result iidc_mechanical_shutter_group::set(zyra_property& property, int32_t, double value) {
  if (property.get_id() != prop_id::mechanical_shutter) return ZYRAERR_INVALIDPARAM;
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid_onto_range(property, value); valid.failed()) return valid;
  int32_t code = 0;
  // Property values and bridge codes use different numbers, so the value must not be passed
  // through: 2 means close as a property value but open as a code. Close goes out as 4, open as 2,
  // and auto is 1 in both.
  switch (static_cast<int32_t>(value)) {
    case k_shutterAuto:
      code = k_codeAuto;
      break;
    case k_shutterClose:
      code = k_codeClose;
      break;
    case k_shutterOpen:
      code = k_codeOpen;
      break;
    default:
      return ZYRAERR_INVALIDPARAM;
  }
  ZYRA_TRY(m_view.m_grabber->set_item20070d3(code));
  property.set_value(value);
  return ZYRA_OK;
}

// The view takes ownership of both groups, and each group works on the view it was built with.
void install_shutter_light_groups(viewiidc& view) {
  view.install_group(iidc_slot::light_mode, std::make_unique<iidc_light_mode_group>(view));
  view.install_group(iidc_slot::mechanical_shutter, std::make_unique<iidc_mechanical_shutter_group>(view));
}

}  // namespace zyra
