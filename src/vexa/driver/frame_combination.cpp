#include "vexa/driver/frame_combination.h"

#include <algorithm>
#include <cstring>

#include "imageops/pixel_rules.h"
#include "vexa/driver/host_correction.h"
#include "vexa/driver/vexa_view.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

constexpr int32_t k_modeHalves = 1;
constexpr int32_t k_modeFirstFrame = 2;
constexpr int32_t k_byteSampleBits = 8;
// The difference of the halves is scaled by four before it is divided by the run length.
constexpr uint64_t k_differenceScale = 4;

template <typename T>
T load(const uint8_t* frame, size_t i) {
  return load_pixel<T>(frame + i * sizeof(T));
}

template <typename T>
void store(uint8_t* frame, size_t i, T value) {
  store_pixel<T>(frame + i * sizeof(T), value);
}

template <typename T>
void subtract_saved(uint8_t* frame, const vexa_camstate& c, size_t samples) {
  for (size_t i = 0; i < samples; ++i) {
    const T saved = load<T>(c.m_workFrame.data(), i);
    const T now = load<T>(frame, i);
    store<T>(frame, i, now > saved ? static_cast<T>(now - saved) : T{0});
  }
}

template <typename T>
void add_into(std::vector<uint32_t>& sums, const uint8_t* frame, size_t samples) {
  for (size_t i = 0; i < samples; ++i) sums[i] += load<T>(frame, i);
}

template <typename T>
void write_difference(const vexa_camstate& c, uint8_t* frame, size_t samples, int32_t top) {
  const auto n = static_cast<uint64_t>(c.m_ndReadCount);
  for (size_t i = 0; i < samples; ++i) {
    const uint32_t first = c.m_workSumFirst[i];
    const uint32_t second = c.m_workSumSecond[i];
    const uint64_t v = second < first ? 0 : (uint64_t{second} - first) * k_differenceScale / n;
    store<T>(frame, i, static_cast<T>(std::min<uint64_t>(v, static_cast<uint64_t>(top))));
  }
}

size_t sample_bytes(int32_t bits) { return bits > k_byteSampleBits ? 2 : 1; }

// The first frame of the run is kept; every later one has it taken off.
combination_step absorb_first_frame(vexa_camstate& c, uint8_t* frame, int32_t pixels, int32_t bits) {
  const size_t bytes = std::min(static_cast<size_t>(std::max(c.m_workFrameBytes, 0)), c.m_workFrame.size());
  const size_t samples = std::min(static_cast<size_t>(std::max(pixels, 0)), bytes / sample_bytes(bits));
  if (c.m_workFrameCount++ == 0) {
    std::memcpy(c.m_workFrame.data(), frame, std::min(bytes, samples * sample_bytes(bits)));
    return combination_step::absorbed;
  }
  if (bits > k_byteSampleBits) {
    subtract_saved<uint16_t>(frame, c, samples);
  } else {
    subtract_saved<uint8_t>(frame, c, samples);
  }
  return combination_step::delivered;
}

// Frame k of a run of N goes into the first sums below N / 2 and into the second from there; the
// middle frame of an odd run counts in neither, unless it is the only one.
combination_step absorb_half(vexa_camstate& c, uint8_t* frame, int32_t pixels, int32_t bits) {
  const int32_t n = c.m_ndReadCount;
  const int32_t k = c.m_workFrameCount;
  const size_t samples =
      std::min({static_cast<size_t>(std::max(pixels, 0)), c.m_workSumFirst.size(), c.m_workSumSecond.size()});
  const bool left_out = n > 1 && n % 2 == 1 && k == n / 2;
  if (!left_out) {
    std::vector<uint32_t>& sums = k < n / 2 ? c.m_workSumFirst : c.m_workSumSecond;
    if (bits > k_byteSampleBits) {
      add_into<uint16_t>(sums, frame, samples);
    } else {
      add_into<uint8_t>(sums, frame, samples);
    }
  }
  if (++c.m_workFrameCount < n) return combination_step::absorbed;
  c.m_workFrameCount = -c.m_workSkipFrames;
  return combination_step::run_complete;
}

}  // namespace

combination_step absorb_frame(vexa_camstate& camera, uint8_t* frame, int32_t pixels, int32_t bits) {
  const int32_t mode = camera.m_workBufferMode;
  if (frame == nullptr || (mode != k_modeHalves && mode != k_modeFirstFrame)) return combination_step::absorbed;
  if (mode == k_modeHalves && camera.m_ndReadCount < 1) return combination_step::absorbed;
  if (camera.m_workFrameCount < 0) {
    ++camera.m_workFrameCount;  // a frame of the pause after a run
    return combination_step::absorbed;
  }
  if (mode == k_modeFirstFrame) return absorb_first_frame(camera, frame, pixels, bits);
  return absorb_half(camera, frame, pixels, bits);
}

void write_combined_frame(const vexa_camstate& camera, uint8_t* frame, int32_t pixels, int32_t bits) {
  if (frame == nullptr || camera.m_ndReadCount < 1) return;
  const size_t samples =
      std::min({static_cast<size_t>(std::max(pixels, 0)), camera.m_workSumFirst.size(), camera.m_workSumSecond.size()});
  if (bits > k_byteSampleBits) {
    write_difference<uint16_t>(camera, frame, samples, max_sample_value(bits));
  } else {
    write_difference<uint8_t>(camera, frame, samples, max_sample_value(bits));
  }
}

// ---- the view's frame path ----

namespace {
constexpr double k_msPerSecond = 1000.0;
}  // namespace

// The frame's place on the sensor and its depth, copied on the host's thread before the capture:
// the capture worker reads no property.
void viewvexa::prepare_host_correction() {
  const auto value_of = [this](uint32_t index) { return current_int(m_properties, index); };
  host_correction_shape& s = m_correctionShape;
  s.width = value_of(prop_index::image_width);
  s.height = value_of(prop_index::image_height);
  s.bits = value_of(prop_index::bit_per_channel);
  s.nonDestructive = value_of(prop_index::cmos_mode) == propvalue::cmos_mode::non_destructive;
  if (value_of(prop_index::subarray_mode) == propvalue::off_on::on) {
    s.x0 = value_of(prop_index::subarray_hpos);
    s.y0 = value_of(prop_index::subarray_vpos);
    const zyra_property* hsize = m_properties.device(prop_index::subarray_hsize);
    s.calibWidth = hsize != nullptr ? truncated_int(hsize->get_default()) : s.width;
  } else {
    s.x0 = 0;
    s.y0 = 0;
    s.calibWidth = s.width;
  }
}

void viewvexa::apply_host_correction(uint8_t* frame, correction_form form) {
  const std::shared_ptr<const host_calibration> data = m_hostFiles.current();
  if (data == nullptr) return;
  const host_correction_switches switches{.dark = m_hostFiles.dark_correct(),
                                          .shading = m_hostFiles.shading_correct(),
                                          .defect = m_hostFiles.defect_correct()};
  zyra::apply_host_correction(frame, m_correctionShape, *data, switches, form);
}

// The camera stops its run and starts the next; on the internal trigger it needs its restart delay
// before it monitors again. Failures show in the next frames, not here.
void viewvexa::restart_combined_run() {
  vexa_camstate& c = m_camstate;
  m_grabber->suspend_acquisition(0).ignore();
  if (m_commands.send_command_noparam(c.m_cmdCAN).failed()) return;
  m_grabber->suspend_acquisition(1).ignore();
  m_grabber->resume_acquisition().ignore();
  if (!m_counters.settings.triggerInternal) return;
  m_channel.sleep_ms(static_cast<int64_t>(c.m_restartDelay * k_msPerSecond));
  m_commands.send_command_noparam(c.m_cmdMON).ignore();
}

bool viewvexa::combine_frames(uint8_t* frame) {
  vexa_camstate& c = m_camstate;
  const int64_t area = int64_t{m_correctionShape.width} * m_correctionShape.height;
  const auto pixels = static_cast<int32_t>(std::clamp<int64_t>(area, 0, INT32_MAX));
  switch (absorb_frame(c, frame, pixels, m_correctionShape.bits)) {
    case combination_step::absorbed:
      return false;
    case combination_step::delivered:
      return true;
    case combination_step::run_complete:
      break;
  }
  restart_combined_run();
  write_combined_frame(c, frame, pixels, m_correctionShape.bits);
  c.clear_work_buffers();
  return true;
}

}  // namespace zyra
