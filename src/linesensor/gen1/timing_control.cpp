// The three timing values of a line sensor (exposure "ET", line rate "SS", line speed "LS") as
// the groups set them, the exposure the host sees, the TDI stages and the line count of one
// trigger. The camera keeps the three values consistent itself: after each set the view reads
// back "TL" and takes the two values it did not set.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "linesensor/gen1/frame_regions.h"
#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"

namespace zyra {

namespace {

namespace pi = prop_index;

// The grabber's camera record of a kind-5 channel: 104 bytes, words counted from 0.
constexpr int32_t k_cameraRecordBytes = 104;
constexpr size_t k_recordStagesWord = 2;
// The slow pixel clock whose "FB" counts are twice as long.
constexpr double k_slowFrameClockHz = 2.5e6;
constexpr double k_slowFrameUnit = 0.128;
constexpr double k_frameUnit = 0.064;
// The largest total of the pace table: the most lines "DF" takes.
constexpr int32_t k_paceLinesMax = 7000;
constexpr int32_t k_paceEntriesMax = 256;

bool same_timing(const cmd_xsignedreal& command, line_direction direction, double value) {
  return value == command.effective_value() && direction == command.direction();
}

}  // namespace

result viewxline::set_timing(timing_kind kind, line_direction direction, double value) {
  xcmdset& s = m_cmdset;
  result sent = ZYRA_OK;
  switch (kind) {
    case timing_kind::exposure:
      if (same_timing(s.m_cmdET, direction, value)) return ZYRA_OK;
      sent = m_transport.set_xET(s.m_cmdET, direction, value);
      break;
    case timing_kind::line_rate:
      if (value == s.m_cmdSS.value() && direction == s.m_cmdSS.direction()) return ZYRA_OK;
      sent = m_transport.set_xSS(s.m_cmdSS, direction, value);
      break;
    case timing_kind::line_speed:
      if (value == s.m_cmdLS.value() && direction == s.m_cmdLS.direction()) return ZYRA_OK;
      sent = m_transport.set_xLS(s.m_cmdLS, direction, value);
      break;
    default:
      return ZYRAERR_NOTIMPLEMENT;
  }
  if (sent.failed()) return sent;
  m_lastTimingKind = kind;
  drop_loaded_correction();
  read_back_timing(false);
  return sent;
}

result viewxline::set_ss_mode(line_direction direction) {
  xcmdset& s = m_cmdset;
  if (direction == s.m_cmdSS.direction()) return ZYRA_OK;
  const result sent = m_transport.set_xSS(s.m_cmdSS, direction, s.m_cmdSS.value());
  if (sent.failed()) return sent;
  m_lastTimingKind = timing_kind::line_rate;
  drop_loaded_correction();
  read_back_timing(false);
  return sent;
}

bool viewxline::refresh_timing() {
  if (!m_cmdset.update_timingranges()) return false;
  read_back_timing(true);
  return true;
}

void viewxline::read_back_timing(bool takeAll) {
  result status = ZYRA_OK;
  std::string report;
  if (m_transport.query_command(status, m_cmdset.m_cmdTL, [&] { report = m_cmdset.m_cmdTL.text(); }))
    parse_timing_reply(m_cmdset, report, takeAll, m_lastTimingKind);
}

double viewxline::get_effective_exposure() {
  const xcmdset& s = m_cmdset;
  if (s.is_frame_mode() && s.m_cmdFB.is_available()) {
    const double unit = s.m_pixelClock == k_slowFrameClockHz ? k_slowFrameUnit : k_frameUnit;
    return s.m_cmdFB.value() * unit;
  }
  double exposure = s.m_cmdET.effective_value();
  // The stages share the exposure, whole stages to a binned line.
  if (sensor_mode() == propvalue::sensor_mode::tdi) exposure *= get_tdi_stages() / std::max(s.vertical_binning(), 1);
  return exposure;
}

int32_t viewxline::get_tdi_stages() {
  const xcmdset& s = m_cmdset;
  if (!s.is_tdi()) return 1;
  std::optional<int32_t> recorded;
  if (m_grabber != nullptr && m_grabber->get_camera_kind() == GRABKIND_LINESENSOR) {
    std::array<int32_t, k_cameraRecordBytes / sizeof(int32_t)> record{};
    if (m_grabber->get_fps_camera_info(record.data(), k_cameraRecordBytes).succeeded())
      recorded = record[k_recordStagesWord];
  }
  std::optional<int32_t> inquired;
  if (s.m_cmdCAI.is_available() && s.m_cmdCAI.has_letter('V')) inquired = s.m_cmdCAI.lines();
  return choose_tdi_stages(recorded, inquired);
}

void viewxline::send_line_count() {
  xcmdset& s = m_cmdset;
  const int32_t firstExposure =
      value_of(pi::trigger_first_exposure, 0) == propvalue::trigger_first_exposure::current ? 1 : 0;
  int32_t lines = 0;
  if (value_of(pi::pace_control_mode, propvalue::pace_control_mode::off) == propvalue::pace_control_mode::off) {
    if (value_of(pi::trigger_source, 0) != propvalue::trigger_source::external) return;
    lines = value_of(pi::sensor_mode_line_bundle_height, 0);
    if (firstExposure == 1) lines -= s.m_cmdCAI.lines();
  } else {
    const int64_t total = int64_t{get_pace_lines()};
    lines = static_cast<int32_t>(std::min<int64_t>(total, s.m_cmdIL.range(1).max));
  }
  static_cast<void>(m_transport.set_xlong2(s.m_cmdIL, firstExposure, lines));  // the camera keeps its own count
}

std::vector<viewxline::pace_entry> viewxline::pace_table() const {
  const int32_t entries = std::clamp(value_of(pi::number_of_pacecontrol, 0), 0, k_paceEntriesMax);
  std::vector<pace_entry> table;
  for (int32_t i = 0; i < entries; ++i) {
    const double lines = std::clamp(real_of(pi::pacecontrol_linecount + i, 0), 0.0, 2147483647.0);
    table.push_back({.lines = static_cast<int64_t>(lines), .interval = real_of(pi::pacecontrol_lineinterval + i, 0)});
  }
  return table;
}

int32_t viewxline::pace_lines_limit() const {
  return m_cmdset.m_cmdDF.is_available() ? m_cmdset.m_cmdDF.range(1).max : k_paceLinesMax;
}

int32_t viewxline::get_pace_lines() {
  int64_t total = 0;
  for (const pace_entry& entry : pace_table()) total += entry.lines;
  return static_cast<int32_t>(std::min<int64_t>(total, pace_lines_limit()));
}

}  // namespace zyra
