// The camera state's side of the frame timer and of command pacing.
#include <algorithm>
#include <cctype>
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

}  // namespace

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
