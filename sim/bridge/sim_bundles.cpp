// Frame bundles of the simulated grabber. While its camera bundles and the module hands it a
// bundle layout, the grabber packs N camera frames into each of its own frames: camera frame n of
// a capture is part n % N of grabber frame n / N, with the pixels of its own frame number, and the
// grabber reports each of its frames once. Two layouts are known:
// - one camera frame a row, while the camera sends its frames one after the other ("OMD" 'L'): N
//   is the region's height, and each row holds the frame's lines, each as long as the region's row
//   bytes say, from the region's place in the readout on;
// - frames one below the other, while the camera sends N frames a bundle (a camera engine's
//   frames: as many as the region is high, each with its own slot of the transfer buffer) ("OMD" 'B' with "OBN"
//   N): of each camera frame the grabber keeps the region's lines per frame, from the region's
//   first line on, and drops the gap bytes after them, so that its frame holds the N images one
//   below the other. The lines and the gap must add up to the camera's frame, and the images must
//   fit the grabber's bundle memory. A camera engine whose gap is its footer line, whether it
//   bundles and sends the N frames in one transfer or sends each frame alone for the grabber to
//   bundle, has the grabber keep the images one below the other and hand the footers to the copy's
//   data areas.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "sim/bridge/sim_channel.h"
#include "sim/cameras/vexa_engine.h"
#include "zyra/errors.h"

namespace zyra::sim {
namespace {

int32_t number_of(const std::optional<std::string>& text) {
  int32_t value = 0;
  if (!text.has_value()) return 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  return error == std::errc{} && end == text->data() + text->size() ? value : 0;
}

}  // namespace

void sim_channel::keep_bundle_layout(const int32_t (&rowWords)[2], const int32_t (&lineWords)[2]) {
  enum row_word { row_bytes, leading_bytes };
  enum line_word { lines, gap_bytes };
  m_bundleLineBytes = rowWords[row_bytes];
  m_bundleLines = lineWords[lines];
  m_bundleGapBytes = lineWords[gap_bytes];
}

// Called with the lock held at the start of a capture: the cut of each camera frame of a bundle.
int32_t sim_channel::start_bundle(const vexa_camera& camera, const vexa_readout& readout, vexa_frame_region& cut) {
  m_bundleFrames = 0;
  m_bundleStacked = false;
  m_bundleGapsLaid = false;
  const uint32_t layout = m_format.code & pixelcode::layout_mask;
  if (layout != pixelcode::layout_bundle_rows && layout != pixelcode::layout_bundle_stacked) return ZYRA_OK;
  const bool stacked = layout == pixelcode::layout_bundle_stacked;
  const std::optional<vexa_frame_region> each =
      stacked ? stacked_bundle_cut(camera, readout.height()) : bundle_rows_cut(camera);
  if (!each.has_value()) return ZYRAERR_INVALIDPARAM;
  cut = *each;
  m_bundleStacked = stacked;
  m_bundleFrames = stacked ? stacked_bundle_frames(readout.height()) : m_region.height;
  return ZYRA_OK;
}

// A bundle that the camera does not send, or that holds more frames than the grabber packs, is none.
std::optional<vexa_frame_region> sim_channel::bundle_rows_cut(const vexa_camera& camera) const {
  const int32_t pixelBytes = bytes_per_pixel();
  if (camera.value("OMD") != "L" || m_region.height < 1 || m_region.height > camera.model().bundleFrames ||
      m_bundleLineBytes <= 0 || m_bundleLineBytes % pixelBytes != 0)
    return std::nullopt;
  const int32_t line = m_bundleLineBytes / pixelBytes;
  if (m_region.width <= 0 || m_region.width % line != 0) return std::nullopt;
  return vexa_frame_region{.x = m_region.x, .y = m_region.y, .width = line, .height = m_region.width / line};
}

// The camera frames that the region of frames one below the other spans, from its first line on.
int32_t sim_channel::stacked_bundle_frames(int32_t frameLines) const {
  return (m_region.y + m_region.height + frameLines - 1) / frameLines;
}

// A bundle that the camera does not send as the layout tells, or whose images the grabber's
// memory does not hold, is none.
std::optional<vexa_frame_region> sim_channel::stacked_bundle_cut(const vexa_camera& camera, int32_t frameLines) const {
  const int32_t lineBytes = m_bundleLineBytes;
  if (camera.value("OMD") != "B" || m_region.width <= 0 || m_region.height <= 0 || m_bundleLines <= 0 ||
      m_bundleGapBytes < 0 || int64_t{m_region.width} * bytes_per_pixel() != lineBytes ||
      m_bundleGapBytes % lineBytes != 0 || m_bundleLines + m_bundleGapBytes / lineBytes != frameLines)
    return std::nullopt;
  const int32_t frames = stacked_bundle_frames(frameLines);
  const int64_t bytes = int64_t{frames} * lineBytes * m_bundleLines;
  if (bytes > vexa_bundle_memory(camera.model()) || frames != number_of(camera.value("OBN"))) return std::nullopt;
  return vexa_frame_region{.x = m_region.x, .y = m_region.y, .width = m_region.width, .height = m_bundleLines};
}

// A camera engine's frames one below the other. A camera that bundles sends the bundle's frames in
// one transfer, each image followed by the gap the layout gives, which holds the frame's footer
// line; a camera that sends each frame alone with its footer line as the gap is bundled by the
// grabber as high as its region: either way the grabber keeps the images one below the other and
// hands each footer to the data area of the copy. Otherwise the grabber packs as many whole
// camera frames as its region is high, each followed by the gap the layout gives, which begins
// with the frame's footer as the camera sent it. A region that holds no whole number of them is
// refused.
int32_t sim_channel::start_engine_bundle(const camera_frames& frames) {
  m_bundleFrames = 0;
  m_bundleStacked = false;
  m_bundleFooterLines = false;
  m_bundleInTransfer = false;
  m_bundleGapsLaid = m_bundleGapBytes > 0;
  if ((m_format.code & pixelcode::layout_mask) != pixelcode::layout_bundle_stacked) return ZYRA_OK;
  const int32_t sent = frames_in_transfer(frames);
  const bool alone = sent <= 1 && sends_footer_line(frames) && m_region.height % frames.height == 0;
  if (sent > 1 || alone) {
    m_cut = vexa_frame_region{.x = 0, .y = 0, .width = frames.width, .height = m_bundleLines};
    m_bundleStacked = true;
    m_bundleFooterLines = true;
    m_bundleInTransfer = sent > 1;
    m_bundleGapsLaid = false;
    m_bundleFrames = sent > 1 ? sent : m_region.height / frames.height;
    return ZYRA_OK;
  }
  if (frames.height < 1 || m_region.height < frames.height || m_region.height % frames.height != 0)
    return ZYRAERR_INVALIDPARAM;
  m_cut = vexa_frame_region{.x = 0, .y = 0, .width = frames.width, .height = frames.height};
  m_bundleStacked = true;
  m_bundleFrames = m_region.height / frames.height;
  return ZYRA_OK;
}

// The lines of each frame of the layout: its image and its gap.
int32_t sim_channel::sent_frame_lines() const {
  return m_bundleLineBytes > 0 ? m_bundleLines + m_bundleGapBytes / m_bundleLineBytes : 0;
}

// The frames of the layout that one transfer of a camera engine as high as the region holds; 0
// where the layout does not split the transfer into whole frames.
int32_t sim_channel::frames_in_transfer(const camera_frames& frames) const {
  if (m_bundleLineBytes < 1 || m_bundleLines < 1 || m_bundleGapBytes < 0 || m_bundleGapBytes % m_bundleLineBytes != 0 ||
      frames.height != m_region.height)
    return 0;
  const int32_t frameLines = sent_frame_lines();
  return frames.height % frameLines == 0 ? frames.height / frameLines : 0;
}

// A camera frame that is one frame of the layout with a gap of whole lines: its last lines are the
// footer line the camera sends below each image.
bool sim_channel::sends_footer_line(const camera_frames& frames) const {
  return m_bundleLineBytes > 0 && m_bundleLines > 0 && m_bundleGapBytes > 0 &&
         m_bundleGapBytes % m_bundleLineBytes == 0 && frames.height == sent_frame_lines() &&
         m_region.height >= frames.height;
}

// Line `line` (image lines first, then the footer line) of part `part` of bundle `bundle` of a
// camera that sends footer lines: of the one transfer of the bundle, or of the part's own frame.
void sim_channel::write_footer_line_frame(int64_t bundle, int32_t part, uint8_t* destination, int32_t rowBytes,
                                          int32_t x, int32_t line, int32_t width) const {
  if (m_bundleInTransfer) {
    write_camera_frame(bundle, destination, rowBytes, x, part * sent_frame_lines() + line, width, 1);
  } else {
    write_camera_frame(bundle * m_bundleFrames + part, destination, rowBytes, x, line, width, 1);
  }
}

void sim_channel::write_sent_bundle(int64_t bundle, uint8_t* destination, int32_t rowBytes, int32_t width,
                                    int32_t height) const {
  const int32_t frameLines = std::max(sent_frame_lines(), 1);
  for (int32_t row = 0; row < height && row / frameLines < m_bundleFrames; ++row) {
    write_footer_line_frame(bundle, row / frameLines, destination + static_cast<std::ptrdiff_t>(row) * rowBytes,
                            rowBytes, 0, row % frameLines, width);
  }
}

// Rows y to y + height of bundle `bundle`, columns x to x + width of each: the images one below
// the other.
void sim_channel::write_stacked_bundle(int64_t bundle, uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y,
                                       int32_t width, int32_t height) const {
  if (m_bundleFooterLines) {
    for (int32_t row = 0; row < height; ++row) {
      const int32_t line = y + row;
      write_footer_line_frame(bundle, line / m_cut.height, destination + static_cast<std::ptrdiff_t>(row) * rowBytes,
                              rowBytes, x, line % m_cut.height, width);
    }
    return;
  }
  const int64_t gap = m_bundleGapsLaid ? m_bundleGapBytes : 0;
  const int64_t gapsBefore = gap * (y / m_cut.height);
  for (int32_t row = 0; row < height; ++row) {
    const int32_t line = y + row;
    const int64_t frame = bundle * m_bundleFrames + line / m_cut.height;
    uint8_t* to =
        destination + static_cast<std::ptrdiff_t>(row) * rowBytes + (gap * (line / m_cut.height) - gapsBefore);
    write_camera_frame(frame, to, rowBytes, x, line % m_cut.height, width, 1);
    if (gap > 0 && line % m_cut.height == m_cut.height - 1) {
      const std::span<uint8_t> after{to + rowBytes, static_cast<size_t>(gap)};
      std::fill(after.begin(), after.end(), uint8_t{0});
      m_engine->fill_footer(after.first(std::min(after.size(), static_cast<size_t>(m_transferSlotBytes))), frame);
    }
  }
}

// Rows y to y + height of bundle `bundle`, columns x to x + width of each.
void sim_channel::write_bundle_rows(int64_t bundle, uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y,
                                    int32_t width, int32_t height) const {
  const int32_t pixelBytes = bytes_per_pixel();
  const int32_t lineBytes = m_cut.width * pixelBytes;
  const bool wholeRows = x == 0 && width == m_cut.width * m_cut.height;
  std::vector<uint8_t> frame(wholeRows ? 0 : static_cast<size_t>(lineBytes) * static_cast<size_t>(m_cut.height));
  for (int32_t row = 0; row < height; ++row) {
    const int64_t number = bundle * m_bundleFrames + y + row;
    uint8_t* to = destination + static_cast<std::ptrdiff_t>(row) * rowBytes;
    if (wholeRows) {
      write_camera_frame(number, to, lineBytes, 0, 0, m_cut.width, m_cut.height);
      continue;
    }
    write_camera_frame(number, frame.data(), lineBytes, 0, 0, m_cut.width, m_cut.height);
    std::memcpy(to, frame.data() + static_cast<size_t>(x) * static_cast<size_t>(pixelBytes),
                static_cast<size_t>(width) * static_cast<size_t>(pixelBytes));
  }
}

}  // namespace zyra::sim
