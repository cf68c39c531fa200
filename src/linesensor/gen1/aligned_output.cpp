// The aligned output of a TDI sensor read through taps: each tap lags the first by its line
// offset, so every delivered frame is put together from the frame before it and the one just
// taken, tap by tap, until all taps show the same scene lines. The two frames of history live in
// the view's own line buffer from buffer attach to buffer release; the output runs one frame
// behind the camera and the first frame of a capture is withheld.
#include <algorithm>
#include <cstring>

#include "linesensor/gen1/line_view.h"
#include "viewcore/capture_workers.h"
#include "viewcore/property_ids.h"

namespace zyra {

namespace {

namespace pi = prop_index;

constexpr int32_t k_historyFrames = 2;
constexpr int32_t k_extraFrames = 1;
constexpr uint32_t k_sampleBitsMask = 0x7F;
constexpr int32_t k_bitsInByte = 8;

}  // namespace

// Taps that give no used pixels (never read) have nothing to align: their line comes as it is.
bool viewxline::is_aligned_output() const {
  return m_taps.width_sum() > 0 && is_readable(pi::output_data_operation) &&
         value_of(pi::sensor_mode, 0) == propvalue::sensor_mode::tdi &&
         value_of(pi::output_data_operation, 0) == propvalue::output_data_operation::aligned;
}

// The line buffer takes two frames of the image, and the grabber packs the taps only while the
// view aligns them.
result viewxline::attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) {
  const result attached = viewgrab::attach_buffers(frames, count, kind);
  if (attached.failed()) return attached;
  result answer = attached;
  const bool aligned = is_aligned_output();
  if (aligned) {
    // The image as the host reads it, with every pending group brought up to date.
    const auto read = [this](uint32_t index, double& value) -> result {
      const zyra_property* property = prop(index);
      if (property == nullptr) return ZYRAERR_NOTSUPPORT;
      return prop_getvalue(property->get_id(), value, 0, true);
    };
    double frameBytes = 0;
    double height = 0;
    double rowBytes = 0;
    ZYRA_TRY(read(pi::image_framebytes, frameBytes));
    ZYRA_TRY(read(pi::image_height, height));
    answer = read(pi::image_rowbytes, rowBytes);
    if (answer.failed()) return answer;
    sync_lock hold(m_lineBuffer.mutex());
    m_lineBuffer.free();
    // Without its two frames the assembly has nothing to work with: the attach fails.
    if (m_lineBuffer.alloc(static_cast<int64_t>(frameBytes), k_historyFrames, k_extraFrames, false) < 1)
      return ZYRAERR_NOMEMORY;
    m_lineFrameBytes = static_cast<int64_t>(frameBytes);
    m_lineImageHeight = static_cast<int32_t>(height);
    m_lineRowBytes = static_cast<int32_t>(rowBytes);
    m_lineBinning = current_binning(m_cmdset);
    imageformat format{};
    get_device_pixelformat(format).ignore();
    const auto bits = static_cast<int32_t>(format.code & k_sampleBitsMask);
    m_linePixelBytes = std::max(1, (bits + k_bitsInByte - 1) / k_bitsInByte);
    m_lineTaps.assign(m_taps.taps().begin(), m_taps.taps().end());
  }
  if (has_tap_layout()) send_tap_layout(aligned);
  return answer;
}

result viewxline::release_buffers() {
  const result released = viewgrab::release_buffers();
  if (is_aligned_output()) m_lineBuffer.free_locked();
  return released;
}

// The frame path reads what the capture setup took, never a property.
result viewxline::process_calibframe(uint8_t* frame) {
  if (!m_capture.aligned) return viewgrab::process_calibframe(frame);
  return assemble_aligned_frame(frame) ? result{calib_finished} : result{calib_more_frames};
}

bool viewxline::assemble_aligned_frame(uint8_t* frame) {
  sync_lock hold(m_lineBuffer.mutex());
  const std::span<uint8_t* const> history = m_lineBuffer.get_frames();
  if (frame == nullptr || history.size() < static_cast<size_t>(k_historyFrames) || m_lineFrameBytes <= 0) return false;
  const auto bytes = static_cast<size_t>(m_lineFrameBytes);
  const int32_t k = m_lineBufferIndex + 1;
  uint8_t* current = history[static_cast<size_t>(k % k_historyFrames)];
  std::memcpy(current, frame, bytes);
  m_lineBufferIndex = k;
  if (k == 0) return false;
  const uint8_t* previous = history[static_cast<size_t>((k - 1) % k_historyFrames)];
  const aligned_geometry geometry{.height = m_lineImageHeight,
                                  .rowBytes = m_lineRowBytes,
                                  .pixelBytes = m_linePixelBytes,
                                  .binning = m_lineBinning};
  assemble_aligned_rows({frame, bytes}, {previous, bytes}, {current, bytes}, geometry, m_lineTaps);
  return true;
}

}  // namespace zyra
