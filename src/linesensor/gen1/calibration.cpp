// The calibrations a line sensor runs by itself, and its status as the three CAMERA STATUS
// properties show it. The poller asks "SR" every 100 ms; the end (on the poller's thread) and the
// abort (from the capture stop) race for the running flag, and one exchange decides which winds
// up. The end writes properties and masks under the view mutex and tells the owner after them.
#include <algorithm>
#include <array>
#include <mutex>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/view_callback.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace cm = propvalue::capture_mode;
namespace intensity = propvalue::camera_status_intensity;
namespace trig = propvalue::camera_status_input_trigger;
namespace cal = propvalue::camera_status_calibration;

constexpr int32_t k_unchanged = 0;

// What each status shows: input trigger always, intensity and calibration only while calibrating.
struct status_row {
  int32_t status;
  int32_t trigger;
  int32_t intensity;
  int32_t calibration;
};
constexpr std::array<status_row, 13> k_statusRows{{
    {2, trig::good, intensity::good, cal::done},
    {3, trig::too_frequent, k_unchanged, cal::too_frequent_trigger},
    {4, k_unchanged, k_unchanged, cal::out_of_adjustable_range},
    {5, trig::good, intensity::good, cal::done},
    {10, k_unchanged, intensity::too_bright, k_unchanged},
    {11, k_unchanged, intensity::good, k_unchanged},
    {12, k_unchanged, intensity::too_dark, k_unchanged},
    {13, k_unchanged, intensity::good, k_unchanged},
    {15, k_unchanged, intensity::good, k_unchanged},
    {16, k_unchanged, intensity::too_bright, k_unchanged},
    {17, k_unchanged, intensity::good, k_unchanged},
    {21, trig::none, k_unchanged, cal::no_trigger},
    {32, k_unchanged, k_unchanged, cal::out_of_adjustable_range},
}};
constexpr std::array<int32_t, 2> k_unsuitableTables{30, 31};

void show(zyra_property* property, int32_t value) {
  if (property != nullptr && value != k_unchanged) property->set_value(value);
}

}  // namespace

void viewxline::show_camera_status(int32_t status) {
  const bool calibrating = m_calibPending.load() != 0;
  if (std::ranges::find(k_unsuitableTables, status) != k_unsuitableTables.end()) {
    if (calibrating) show(prop(pi::camera_status_calibration), cal::unsuitable_table);
    return;
  }
  const auto row = std::ranges::find(k_statusRows, status, &status_row::status);
  if (row == k_statusRows.end()) return;
  show(prop(pi::camera_status_input_trigger), row->trigger);
  if (!calibrating) return;
  show(prop(pi::camera_status_intensity), row->intensity);
  show(prop(pi::camera_status_calibration), row->calibration);
}

int32_t viewxline::begin_calibration() {
  m_calibPending.store(1);
  show(prop(pi::camera_status_calibration), cal::not_yet);
  return query_status().value_or(cmd_xSR::k_unknown);
}

void viewxline::end_calibration(bool success) {
  if (m_calibPending.exchange(0) == 0) return;  // the stop wound up first
  // CAPTURE MODE cannot change while the camera calibrates. The new gains are read before the
  // view mutex is taken, so that no serial exchange runs under it.
  const int32_t mode = value_of(pi::capture_mode, cm::normal_data);
  if (success && mode == cm::tap_gain_calibration) read_calibrated_tap_gains();
  {
    sync_lock hold(m_viewMutex);
    if (success && mode == cm::dark_calibration) {
      const int32_t target = value_of(pi::darkcalib_target, propvalue::darkcalib_target::all);
      raise(prop_group::corrections);
      m_correctionLoaded = target == propvalue::darkcalib_target::all ? 1 : 0;
      m_correctionsOff = 0;
      show(prop(pi::subtract), propvalue::off_on::on);
    } else if (success && mode == cm::shading_calibration) {
      show(prop(pi::shading_correction), propvalue::off_on::on);
    } else if (!success && mode == cm::tap_gain_calibration) {
      restore_tap_gains();
    }
    show(prop(pi::camera_status_intensity), intensity::uncare);
  }
  if (success) static_cast<void>(m_transport.send_command(m_cmdset.m_cmdSP));
  if (m_owner != nullptr) m_owner->on_view_event(make_view_event(view_event::capture_stopped), 0);
}

void viewxline::abort_calibration() {
  if (m_calibPending.exchange(0) != 0) {
    show(prop(pi::camera_status_intensity), intensity::uncare);
    if (value_of(pi::capture_mode, cm::normal_data) == cm::tap_gain_calibration) restore_tap_gains();
  }
  m_StatusThread->stop();
}

// The camera's gains go back to what the properties show.
void viewxline::restore_tap_gains() {
  xcmdset& s = m_cmdset;
  const auto gain = [&](int32_t i, int32_t element) {
    const zyra_property* p = prop(pi::tapcalib_gain + static_cast<uint32_t>(i));
    return p != nullptr ? static_cast<int32_t>(p->get_elementvalue(element)) : 0;
  };
  const bool pairs = s.m_cmdGT3.is_available();
  if (!pairs && !s.m_cmdGT2.is_available()) return;
  const auto camera = query_tap_gains(pairs ? s.m_cmdGLpairs : s.m_cmdGL);
  if (!camera.has_value()) return;
  for (int32_t i = 0; i < static_cast<int32_t>(camera->size()); ++i) {
    const std::array<int32_t, 2>& reported = (*camera)[static_cast<size_t>(i)];
    if (pairs) {
      if (gain(i, 1) == reported[0] && gain(i, 2) == reported[1]) continue;
      static_cast<void>(m_transport.set_xlongs(s.m_cmdGT3, {i, gain(i, 1), gain(i, 2)}));
    } else if (gain(i, 0) != reported[0]) {
      static_cast<void>(m_transport.set_xlong2(s.m_cmdGT2, i, gain(i, 0)));
    }
  }
}

result viewxline::update_calibstatus(zyra_property* property) {
  if (property == nullptr) return ZYRAERR_NOTSUPPORT;
  const uint32_t id = property->get_id();
  const std::array<uint32_t, 3> ids{prop(pi::camera_status_intensity)->get_id(),
                                    prop(pi::camera_status_input_trigger)->get_id(),
                                    prop(pi::camera_status_calibration)->get_id()};
  if (std::ranges::find(ids, id) == ids.end()) return ZYRAERR_NOTSUPPORT;
  show_camera_status(status_value().value_or(cmd_xSR::k_unknown));
  return ZYRA_OK;
}

result viewxline::update_systemalive(zyra_property* property) {
  zyra_property* alive = prop(pi::system_alive);
  if (property == nullptr || alive == nullptr || property->get_id() != alive->get_id()) return ZYRAERR_NOTSUPPORT;
  int32_t state = 1;
  if (m_grabber->get_connection_state(&state).succeeded()) {
    alive->set_value(state);
    return ZYRA_OK;
  }
  result status = ZYRA_OK;
  alive->set_value(m_transport.query_command(status, m_cmdset.m_cmdRR) ? propvalue::system_alive::online
                                                                       : propvalue::system_alive::offline);
  return ZYRA_OK;
}

result viewxline::read_propertyvalue(zyra_property* property, uint32_t) {
  if (property == nullptr) return ZYRAERR_NOTSUPPORT;
  if (property->get_group() == prop_group::camera_status) return update_calibstatus(property);
  return update_systemalive(property);
}

}  // namespace zyra
