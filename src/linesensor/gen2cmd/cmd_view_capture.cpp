// The capture hooks of the command-set line sensor: the capture command before a timed start, the
// dark and shading calibrations that the camera runs by itself with their worker, the stop that
// leaves them, the host stamps, and the calibration regions sent before and after.
#include "base/sync_objects.h"
#include "linesensor/gen2cmd/cmd_view.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/host_stamps.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace capture = propvalue::capture_mode;

constexpr int32_t k_internal_rate = static_cast<int32_t>(line_rate_mode::internal);
constexpr int32_t k_external_rate = static_cast<int32_t>(line_rate_mode::external);
constexpr int32_t k_trigger_enable_mode = 18;

}  // namespace

// In area mode without a trigger command the line rate runs in its internal form.
result viewxline2cmd::select_internal_rate() {
  xcmd2set& s = m_commands;
  if (s.m_cmdTR.is_present() || !s.is_area_mode() || !s.m_cmdSS.is_present() || s.m_cmdSS.mode() == k_internal_rate)
    return ZYRA_OK;
  return m_transport.set_command_choice(s.m_cmdSS, k_internal_rate, s.m_cmdSS.rate().current);
}

result viewxline2cmd::start_capture(int32_t frames) {
  xcmd2set& s = m_commands;
  if (s.m_cmdGM.is_present() && (has_timed_channel() || s.m_cmdGM.current() == k_trigger_enable_mode)) {
    select_internal_rate().ignore();  // the capture command tells whether the camera runs
    ZYRA_TRY(m_transport.exec_command(s.m_cmdCP));
    mark_stale(s.m_cmdQF);
    raise(prop_group::corrections);
    update_properties().ignore();
  }
  return viewxline2base::start_capture(frames);
}

result viewxline2cmd::start_camera_calibration(int32_t capture_mode) {
  xcmd2set& s = m_commands;
  cmd2_xnoparam& start = capture_mode == capture::dark_calibration ? s.m_cmdDB : s.m_cmdBA;
  if (m_transport.exec_command(start).failed()) {
    // The camera tells why it refused: a missing trigger or a calibration it cannot run.
    const std::optional<int32_t> status = status_value();
    const bool no_trigger =
        status && (*status == line_status::shading_done || *status == line_status::calibration_failed);
    return no_trigger ? result(ZYRAERR_NOTRIGGER) : result(ZYRAERR_UNREACH);
  }
  m_calibPending.store(1, std::memory_order_release);
  mark_stale(s.m_cmdQH);
  return ZYRA_OK;
}

result viewxline2cmd::start_capture_hook(int32_t frames) {
  xcmd2set& s = m_commands;
  const int32_t mode = value_of(pi::capture_mode, capture::normal_data);
  result capture_command = ZYRA_OK;
  if (s.m_cmdGM.is_present() && !has_timed_channel() && s.is_area_mode()) {
    select_internal_rate().ignore();
    capture_command = m_transport.exec_command(s.m_cmdCP);
    if (capture_command.succeeded()) {
      mark_stale(s.m_cmdQF);
      raise(prop_group::corrections);
      update_properties().ignore();
    }
  }
  if (mode != capture::dark_calibration && mode != capture::shading_calibration) {
    if (capture_command.failed()) return capture_command;
    return viewxline2base::start_capture_hook(frames);
  }
  const result calibration = start_camera_calibration(mode);
  raise(prop_group::camera_status);
  update_properties().ignore();
  if (calibration.failed()) return calibration;
  const result started = viewxline2base::start_capture_hook(frames);
  // The status thread refreshes the properties as the calibration goes on: it starts once the
  // capture's own set-up has read them.
  m_CalibStatThread->start();
  return started;
}

// A capture that ends itself stops on the copy worker while a host may read properties: the
// commands the camera gets back here are those the reads look at, so they go out under the view
// mutex. The calibration status thread takes that mutex too, and stops outside it.
result viewxline2cmd::stop_capture_hook(int32_t) {
  xcmd2set& s = m_commands;
  // The stop and the worker race for the winding-up; the one that takes the flag does it.
  if (take_calibration()) {
    {
      sync_lock held(m_viewMutex);
      restore_operating_mode().ignore();  // the refresh below shows what the camera holds
      mark_stale(s.m_cmdQF);
    }
    m_CalibStatThread->stop();
    raise(prop_group::corrections | prop_group::camera_status);
    update_properties().ignore();
  } else if (s.m_cmdGM.is_present() && s.m_cmdGM.current() != 0) {
    sync_lock held(m_viewMutex);
    ZYRA_TRY(restore_operating_mode());
  }
  {
    sync_lock held(m_viewMutex);
    if (s.m_cmdGM.is_present() && !s.m_cmdTR.is_present() && s.is_area_mode() && s.m_cmdSS.is_present()) {
      const int32_t source = value_of(pi::trigger_source, propvalue::trigger_source::internal);
      const int32_t rate_mode = source == propvalue::trigger_source::internal ? k_internal_rate : k_external_rate;
      m_transport.set_command_choice(s.m_cmdSS, rate_mode, s.m_cmdSS.rate().current).ignore();
    }
  }
  return viewgrab::stop_capture_hook(0);
}

result viewxline2cmd::finish_capture() {
  const int32_t mode = value_of(pi::capture_mode, capture::normal_data);
  if (mode == capture::dark_calibration || mode == capture::shading_calibration) {
    mark_stale(m_commands.m_cmdQF);
    raise(prop_group::corrections | prop_group::camera_status);
    update_properties().ignore();
  }
  return ZYRA_OK;
}

result viewxline2cmd::on_exposureend(int32_t, double) {
  m_hostStamps.on_event(*this, host_event::exposure_end, is_bundle_inonebuffer() ? 1 : m_bufferLayoutB);
  return ZYRA_OK;
}

result viewxline2cmd::on_frametransferred(viewbase*, uint32_t, double) {
  m_hostStamps.on_event(*this, host_event::frame_transferred, is_bundle_inonebuffer() ? 1 : m_bufferLayoutB);
  return ZYRA_OK;
}

void viewxline2cmd::catch_up_devicestamps(int64_t end) { m_hostStamps.catch_up(*this, end); }

// ---- calibration regions ----

namespace {

// The regions of the host's calibration-region properties, or the command's whole range.
cmd2_xregionarray::request calibration_regions(const property_table& table, const cmd2_xregionarray& cmd,
                                               bool& out_of_order) {
  cmd2_xregionarray::request regions;
  out_of_order = false;
  if (!readable_equals(table, pi::calibrate_region_mode, propvalue::off_on::on)) {
    regions.values[0] = {cmd.start_range().min, cmd.end_range().max};
    regions.count = 1;
    return regions;
  }
  const int32_t count = readable_int(table, pi::number_of_calibrate_region).value_or(0);
  for (int32_t i = 0; i < count && regions.count < cmd2_xregionarray::k_max_regions; ++i) {
    const int64_t size = current_int(table, pi::calibrate_region_hsize + static_cast<uint32_t>(i));
    if (size <= 0) continue;
    const int64_t start = current_int(table, pi::calibrate_region_hpos + static_cast<uint32_t>(i));
    const int64_t end = start + size - 1;
    if (regions.count > 0 && start <= regions.values[regions.count - 1].second) out_of_order = true;
    regions.values[regions.count++] = {static_cast<int32_t>(start),
                                       static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX))};
  }
  if (regions.count == 0) out_of_order = true;
  return regions;
}

}  // namespace

result viewxline2cmd::send_capture_calibregions() {
  const int32_t mode = value_of(pi::capture_mode, capture::normal_data);
  if (mode != capture::dark_calibration && mode != capture::shading_calibration) return ZYRA_OK;
  cmd2_xregionarray& cmd = mode == capture::dark_calibration ? m_commands.m_cmdOE : m_commands.m_cmdES;
  bool out_of_order = false;
  return m_transport.set_command_regions(cmd, calibration_regions(m_properties, cmd, out_of_order));
}

result viewxline2cmd::send_calibregions() {
  const zyra_property* mode = m_properties.device(pi::calibrate_region_mode);
  if (mode == nullptr || !mode->is_readable()) return ZYRA_OK;
  bool out_of_order = false;
  const cmd2_xregionarray::request regions = calibration_regions(m_properties, m_commands.m_cmdOE, out_of_order);
  if (out_of_order) return ZYRAERR_WRONGPROPERTYVALUE;
  ZYRA_TRY(m_transport.set_command_regions(m_commands.m_cmdOE, regions));
  return m_transport.set_command_regions(m_commands.m_cmdES, regions);
}

}  // namespace zyra
