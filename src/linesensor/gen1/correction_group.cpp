// The corrections of a line sensor as far as a capture needs them: CAPTURE MODE offers the plain
// capture and the calibrations the camera can run now.
#include <vector>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace cm = propvalue::capture_mode;

constexpr publish_options k_modeOffer{.attributes = prop_attr::readable | prop_attr::writable,
                                      .write = host_write::with_choice};

}  // namespace

result viewxline::update_correction_group(const group_changes& changes) {
  const xcmdset& s = m_cmdset;
  zyra_property* mode = prop(pi::capture_mode);
  if (mode == nullptr) return ZYRA_OK;
  // A shading calibration needs the dark data loaded; a tap calibration the "GA" command.
  if (!changes.attributes.none()) {
    std::vector<int32_t> offered{cm::normal_data};
    if (!s.is_frame_mode()) {
      offered.push_back(cm::dark_calibration);
      if (m_correctionLoaded != 0) {
        offered.push_back(cm::shading_calibration);
        if (s.m_cmdGA2.is_available() || s.m_cmdGA3.is_available()) offered.push_back(cm::tap_gain_calibration);
      }
    }
    publish_list(*mode, offered, k_modeOffer);
    mode->clear_busyflag();
  }
  if (!changes.values.none()) {
    if (m_opening) {
      mode->set_value(cm::normal_data);
    } else if (mode->get_int() == cm::shading_calibration && m_correctionLoaded == 0) {
      mode->set_value(cm::normal_data);
    }
  }
  return ZYRA_OK;
}

result viewxline::set_correction_property(zyra_property& property, uint32_t, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (&property != prop(pi::capture_mode)) return ZYRAERR_NOTSUPPORT;
  property.set_value(value);
  raise(prop_group::corrections);
  return ZYRA_OK;
}

}  // namespace zyra
