// How the sensor is read: as a line, as TDI lines, or as an area made of TDI lines, and how many
// lines make one bundle (one frame in the line modes). A mode goes to the camera as its operating
// mode "GM"; the bundle height stays in the command set and reaches the camera with "IL".
#include <array>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace sm = propvalue::sensor_mode;
namespace pace = propvalue::pace_control_mode;
namespace src = propvalue::trigger_source;

// Both properties of this group carry these attributes, the bundle height too, although its setter
// sends nothing to the camera.
constexpr flags<prop_attr> k_deviceSetting = prop_attr::readable | prop_attr::writable | prop_attr::needs_device;
constexpr std::array<int32_t, 2> k_tdiModes{sm::area, sm::tdi};
constexpr std::array<int32_t, 1> k_lineModes{sm::line};
constexpr int32_t k_bundledLine = propvalue::readout_unit::bundled_line;

// What a new sensor mode changes: sensor mode, trigger, exposure, binning, corrections, image
// format and pace control; the bundle height: trigger, binning, line timing and image format.
constexpr flags<prop_group> k_modeChanges = prop_group::sensor_mode | prop_group::trigger | prop_group::exposure |
                                            prop_group::subarray | prop_group::corrections | prop_group::image_format |
                                            prop_group::pace_control;
constexpr flags<prop_group> k_bundleChanges =
    prop_group::trigger | prop_group::subarray | prop_group::timing | prop_group::image_format;

}  // namespace

// Attributes are rebuilt on every attribute change, values only while the view opens. If either
// property is missing the group has nothing to describe, and that is no error.
result viewxline::update_sensormode_group(const group_changes& changes) {
  xcmdset& s = m_cmdset;
  zyra_property* mode = prop(pi::sensor_mode);
  zyra_property* bundle = prop(pi::sensor_mode_line_bundle_height);
  if (mode == nullptr || bundle == nullptr) return ZYRA_OK;
  if (!changes.attributes.none()) {
    mode->set_attribute(k_deviceSetting);
    mode->clear_accessflags();
    const std::span<const int32_t> offered = is_tdi_class() ? std::span<const int32_t>(k_tdiModes) : k_lineModes;
    mode->set_valuelist(offered);
    mode->set_default(is_tdi_class() ? sm::tdi : sm::line);
    // Outside opening the current mode decides, and area mode makes the bundle height ineffective.
    // While opening, the mode is stored only at the end of this method, so the list just offered
    // is asked instead.
    bool effective = sensor_mode() != sm::area;
    if (m_opening) effective = mode->is_validvalue(sm::tdi) || mode->is_validvalue(sm::line);
    line_count_limits range = s.m_lines;
    int32_t initial = s.m_modelDefaultLines;
    if (s.m_cmdIL.is_available()) {
      const int_limits& il = s.m_cmdIL.range(1);
      const int32_t paceMode = value_of(pi::pace_control_mode, pace::off);
      const int32_t source = value_of(pi::trigger_source, src::internal);
      // With pace control off and the internal trigger, only the maximum comes from "IL"; minimum
      // and step stay those of m_lines. Another trigger source or a pace mode takes all three from
      // "IL". Opening uses the first case whatever the two properties hold.
      if (m_opening || (paceMode == pace::off && source == src::internal)) {
        range = {.min = s.m_lines.min, .max = il.max, .step = s.m_lines.step};
      } else {
        range = {.min = il.min, .max = il.max, .step = il.step};
        if (paceMode != pace::off) {
          effective = false;
        } else if (value_of(pi::trigger_first_exposure, 1) == propvalue::trigger_first_exposure::current) {
          // Both ends move by the sensor's lines and the step stays. Limits of 1 to 1000 with 128
          // sensor lines become 129 to 1128.
          range.min += s.m_sensorLines;
          range.max += s.m_sensorLines;
        }
      }
      // With "IL" available the default follows the minimum of the range chosen above, and the
      // model's default height is no longer used.
      initial = range.min;
    }
    bundle->set_attribute(k_deviceSetting);
    bundle->clear_accessflags();
    bundle->set_longrange(range.min, range.max, range.step);
    bundle->set_default(initial);
    // The value written back is the cached height, not the default, so a refresh of the range does
    // not reset what the host chose.
    bundle->set_value(s.m_linesPerFrame);
    bundle->set_effective(effective);
  }
  if (!changes.values.none() && m_opening) {
    store_propertyvalue(mode, 0, is_tdi_class() ? sm::tdi : sm::line).ignore();
    store_propertyvalue(prop(pi::readout_unit), 0, k_bundledLine).ignore();
  }
  return ZYRA_OK;
}

result viewxline::set_sensormode_property(zyra_property& property, uint32_t, double value) {
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  // An unchanged value returns before anything is sent or raised, unless the property asks for
  // repeated writes through write_unchanged.
  const bool sameValue = static_cast<int32_t>(value) == property.get_int();
  if (sameValue && !property.get_attribute2().has(prop_attr2::write_unchanged)) return ZYRA_OK;
  xcmdset& s = m_cmdset;
  if (&property == prop(pi::sensor_mode_line_bundle_height)) {
    property.set_value(value);
    // The update method restores the property from this cache, so property and cache have to
    // change together.
    s.m_linesPerFrame = static_cast<int32_t>(value);
    raise(k_bundleChanges);
    return ZYRA_OK;
  }
  if (&property != prop(pi::sensor_mode)) {
    property.set_value(value);
    return ZYRAERR_NOTSUPPORT;
  }
  // The guard must exist before the new value is set: if the send below fails, the early return
  // lets it put the old mode back.
  value_rollback undo{property};
  property.set_value(value);
  // Without "GM" the new mode is kept and the dependent groups are raised, yet the caller is told
  // that the camera did not take it.
  if (!s.m_cmdGM.is_available()) {
    undo.dismiss();
    raise(k_modeChanges);
    return ZYRAERR_NOTSUPPORT;
  }
  const int32_t mode = sensor_mode();
  const int32_t source = value_of(pi::trigger_source, src::internal);
  const bool paceReadable = is_readable(pi::pace_control_mode);
  const int32_t pace = value_of(pi::pace_control_mode, pace::off);
  int32_t g = line_mode::free_run;
  if (mode == sm::area) {
    g = paceReadable ? line_mode::area_paced : line_mode::area;
  } else if (mode == sm::tdi && paceReadable) {
    // A TDI sensor with pace control picks its operating mode from pace and trigger source. Pace
    // off with an external source gives external_lines, and an active pace with the software
    // trigger gives paced_software.
    if (pace == pace::off) {
      g = source == src::internal || source == src::software ? line_mode::free_run : line_mode::external_lines;
    } else {
      g = source == src::software ? line_mode::paced_software : line_mode::paced;
    }
  } else if (mode == sm::tdi || mode == sm::line) {
    // Line mode, and TDI without readable pace control, depend only on whether the trigger enable
    // is set to start.
    const bool start = value_of(pi::trigger_enable_active, 0) == propvalue::trigger_enable_active::start;
    g = start ? line_mode::start_enabled : line_mode::free_run;
  }
  const result sent = m_transport.set_xGM(s.m_cmdGM, g);
  if (sent.failed()) return sent;
  undo.dismiss();
  if (is_tdi_class() && !s.is_frame_mode()) refresh_timing();
  raise(k_modeChanges);
  return sent;
}

}  // namespace zyra
