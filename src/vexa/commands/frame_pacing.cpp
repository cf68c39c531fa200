// The camera state's side of the frame timer and of command pacing.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

#include "vexa/commands/camera_state.h"
#include "vexa/commands/letter_tests.h"

namespace zyra {

namespace {

// The kinds of timed operation and the time each adds to a frame.
constexpr int32_t k_timed_plain = 1;
constexpr int32_t k_timed_dark = 2;
constexpr int32_t k_timed_shading = 4;

constexpr std::string_view k_amd_lock = "AMD Z";

// The first four characters name the command, whatever their case.
bool begins_with_name(std::string_view text, std::string_view name) {
  if (text.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != name[i]) return false;
  }
  return true;
}

// A time the camera state does not give counts as 0.
template <typename Query>
double or_zero(Query query) {
  double value = 0;
  return query(value) ? value : 0;
}

}  // namespace

void vexa_camstate::start_frame_timer() {
  double exposure = or_zero([this](double& v) { return get_exposuretime(v); });
  m_frameTimer.start({.sequence3 = or_zero([this](double& v) { return get_sequence3time(v); }),
                      .exposure = exposure,
                      .overhead = or_zero([this](double& v) { return calc_frame_overhead(v); }),
                      .pending = or_zero([this](double& v) { return get_pending_time(v); }),
                      .line = cached_line_or(exposure),
                      .extraFrame = or_zero([this](double& v) { return get_extraframetime(v); })});
}

void vexa_camstate::restart_frame_timer(int64_t start_ms) {
  double overhead = or_zero([this](double& v) { return calc_frame_overhead(v); });
  m_frameTimer.restart(start_ms, overhead, cached_line_or(0.0));
}

void vexa_camstate::set_fixed_frameinterval(double seconds) {
  m_fixedFrameInterval = seconds;
  double overhead = or_zero([this](double& v) { return calc_frame_overhead(v); });
  m_frameTimer.restart_if_running(overhead, cached_line_or(0.0));
}

void vexa_camstate::begin_timed_frame(int32_t kind) {
  m_frameTimer.set_capturing(false);
  m_captureArmed = 1;
  m_captureCalibKind = kind;
  if (m_triggerOptionBits.has(trigger_option::timer_armed_at_setup) && !is_internal_mode()) start_frame_timer();
}

int32_t vexa_camstate::compute_frame_cycle() {
  double exposure = or_zero([this](double& v) { return get_exposuretime(v); });
  double line = cached_line_or(exposure);
  double extra = or_zero([this](double& v) { return get_extraframetime(v); });
  double pending = or_zero([this](double& v) { return get_pending_time(v); });
  double cycle = std::ceil((extra + exposure + line + pending) * frame_timer::k_ms_per_second);
  m_expectedFrameMs = std::isfinite(cycle) ? static_cast<int64_t>(std::clamp(cycle, 0.0, double{INT32_MAX})) : 0;
  return static_cast<int32_t>(m_expectedFrameMs);
}

double vexa_camstate::get_command_overhead() const {
  if (m_externalPaceTime > 0 && !is_internal_mode()) return m_externalPaceTime;
  return or_zero([this](double& v) { return calc_frame_overhead(v); });
}

int32_t vexa_camstate::set_command_delay(int64_t start_ms) {
  int64_t delay = m_frameTimer.set_command_delay(start_ms, get_command_overhead());
  return static_cast<int32_t>(std::min<int64_t>(delay, INT32_MAX));
}

void vexa_camstate::note_command_sent() {
  bool timed_mode = is_internal_mode() || is_external_mode();
  bool delays_commands = m_capFlags.has(capability::command_delay_in_e) && letter_is(m_cmdAMD, 'E');
  if (!timed_mode && !delays_commands) return;
  int64_t now = m_frameTimer.now_ms(true);
  if (delays_commands) set_command_delay(now);
  if (timed_mode) restart_frame_timer(now);
}

int32_t vexa_camstate::get_ms_to_next_frame() {
  return static_cast<int32_t>(std::min<int64_t>(m_frameTimer.ms_to_next_frame(), std::numeric_limits<int32_t>::max()));
}

void vexa_camstate::wait_next_frame() {
  if (m_capFlags.has(capability::no_frame_wait)) return;
  m_frameTimer.wait_next_frame();
}

flags<area_option> vexa_camstate::note_first_frame() {
  m_frameTimer.note_first_frame();
  m_areaOptionBits.clear(area_option::pmd_source_external);
  return m_areaOptionBits.load();
}

flags<area_option> vexa_camstate::note_periodic_frame() {
  m_frameTimer.note_periodic_frame();
  m_areaOptionBits.clear(area_option::pmd_source_external);
  return m_areaOptionBits.load();
}

bool vexa_camstate::stop_timed_frames() {
  m_captureArmed = 0;
  return m_frameTimer.stop();
}

bool vexa_camstate::get_pending_time(double& out) const {
  if (m_captureArmed == 0) return false;
  switch (m_captureCalibKind) {
    case k_timed_plain:
      out = 0;
      return true;
    case k_timed_dark:
      out = m_darkCalibExtraTime;
      return true;
    case k_timed_shading:
      out = m_shadingCalibExtraTime;
      return true;
    default:
      return false;
  }
}

bool vexa_camstate::needs_amd_lock(std::string_view text) const {
  if (!m_capFlags.has(capability::amd_lock_while_capturing)) return false;
  if (!text.empty() && text.front() == '?') return false;
  return !begins_with_name(text, "ACT ") && !begins_with_name(text, "AMD ");
}

std::optional<std::string> vexa_camstate::format_amd_lock() const {
  if (!m_capFlags.has(capability::amd_lock_while_capturing)) return std::nullopt;
  return std::string(k_amd_lock);
}

std::string vexa_camstate::format_amd_command() const {
  std::string text = "AMD ";
  text += static_cast<char>(m_cmdAMD.get_effectivevalue());
  return text;
}

}  // namespace zyra
