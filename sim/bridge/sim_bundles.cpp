// Frame bundles of the simulated grabber. While its camera sends its frames one after the other
// ("OMD" 'L') and the module hands it the layout of one camera frame a row, the grabber packs as
// many camera frames into each of its own frames as the frame region has rows: camera frame n of a
// capture is row n % N of grabber frame n / N, with the pixels of its own frame number, and the
// grabber reports each of its frames once.
#include <cstring>
#include <vector>

#include "sim/bridge/sim_channel.h"

namespace zyra::sim {

bool sim_channel::bundles_in_rows() const {
  return (m_format.code & pixelcode::layout_mask) == pixelcode::layout_bundle_rows;
}

// Each row of the frame region is one camera frame: its lines one after the other, each as long as
// the region's row bytes say, from the region's place in the readout on. A bundle that the camera
// does not send, or that holds more frames than the grabber packs, is none.
std::optional<vexa_frame_region> sim_channel::bundle_cut(const vexa_camera& camera) const {
  const int32_t pixelBytes = bytes_per_pixel();
  if (camera.value("OMD") != "L" || m_region.height < 1 || m_region.height > camera.model().bundleFrames ||
      m_bundleLineBytes <= 0 || m_bundleLineBytes % pixelBytes != 0)
    return std::nullopt;
  const int32_t line = m_bundleLineBytes / pixelBytes;
  if (m_region.width <= 0 || m_region.width % line != 0) return std::nullopt;
  return vexa_frame_region{.x = m_region.x, .y = m_region.y, .width = line, .height = m_region.width / line};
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
