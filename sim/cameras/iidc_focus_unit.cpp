// The simulated IIDC camera's focus unit: a stage that moves toward its target each frame, and
// the chart it paints at the stage's position.
#include "sim/cameras/iidc_camera.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace zyra::sim {
namespace {

// The focus unit's properties and the scene it looks at.
constexpr int32_t k_focusTarget = 0x00804010;
constexpr int32_t k_focusSpeed = 0x00804040;
constexpr int32_t k_slowestSpeed = 1;
constexpr int32_t k_fastestSpeed = 3;

// The scene at 8 bits: a mid level and the contrast of the chart's squares at the sharpest
// position, which halves `k_blurHalfWidth` steps away.
constexpr double k_chartLevel = 140;
constexpr double k_darkLevel = 40;
constexpr double k_sharpContrast = 80;
constexpr double k_blurHalfWidth = 24;
constexpr int32_t k_squarePixels = 2;
constexpr int32_t k_eightBits = 8;

}  // namespace

void iidc_camera::advance_focus(int64_t frame) {
  std::lock_guard held(m_lock);
  if (!m_model.focus) return;
  const double target = m_properties[k_focusTarget];
  double& current = m_properties[k_focusCurrent];
  const int32_t speed = std::clamp(static_cast<int32_t>(m_properties[k_focusSpeed]), k_slowestSpeed, k_fastestSpeed);
  const double step = static_cast<double>(m_model.focus->stepsPerSpeed) * speed;
  current = target > current ? std::min(target, current + step) : std::max(target, current - step);
  m_focusFrames[static_cast<size_t>(frame) % m_focusFrames.size()] = {.frame = frame, .position = current};
}

bool iidc_camera::paint_focus_scene(int64_t frame, uint8_t* destination, int32_t rowBytes, const frame_geometry& window,
                                    int32_t sampleBytes) const {
  std::lock_guard held(m_lock);
  if (!m_model.focus || !m_onChart) return false;
  const focus_at_frame& taken = m_focusFrames[static_cast<size_t>(frame) % m_focusFrames.size()];
  const auto current = m_properties.find(k_focusCurrent);
  const double position = taken.frame == frame ? taken.position : current->second;
  const double away = (position - m_model.focus->sharpest) / k_blurHalfWidth;
  const double contrast = k_sharpContrast / (1 + away * away);
  const double level = m_scene == iidc_focus_scene::dark ? k_darkLevel : k_chartLevel;
  const int32_t scale = window.bits > k_eightBits ? window.bits - k_eightBits : 0;
  const uint32_t full = (1u << window.bits) - 1;
  for (int32_t row = 0; row < window.height; ++row) {
    uint8_t* line = destination + int64_t{row} * rowBytes;
    const int32_t sensorY = (window.y + row) * window.binV;
    for (int32_t column = 0; column < window.width; ++column) {
      const int32_t sensorX = (window.x + column) * window.binH;
      const bool light = (sensorX / k_squarePixels + sensorY / k_squarePixels) % 2 == 0;
      const double eight = level + (light ? contrast : -contrast) / 2;
      const uint32_t value = m_scene == iidc_focus_scene::bright ? full : static_cast<uint32_t>(eight) << scale;
      put_sample(line, column, sampleBytes, std::min(value, full));
    }
  }
  return true;
}

void iidc_camera::set_focus_scene(iidc_focus_scene scene) {
  std::lock_guard held(m_lock);
  m_scene = scene;
}

void iidc_camera::look_at_focus_chart(bool on) {
  std::lock_guard held(m_lock);
  m_onChart = on;
}

}  // namespace zyra::sim
