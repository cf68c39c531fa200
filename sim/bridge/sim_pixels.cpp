// What the simulated grabber puts in a frame's pixels: the value of each sensor pixel, written in
// the format the module gave, one sample a pixel or three colours, from the part of the sensor
// the camera reads.
#include "sim/bridge/sim_channel.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "sim/bridge/sensor_pattern.h"
#include "sim/bridge/sensor_row.h"

namespace zyra::sim {
namespace {

constexpr uint32_t k_formatBitsMask = 0x7F;
constexpr int32_t k_coloursAPixel = 3;
// The layout field of a pixel format, and its values for a sensor read in two halves.
constexpr std::array<uint32_t, 4> k_splitLayouts = {pixelcode::layout_split_second_reversed,
                                                    pixelcode::layout_split_first_reversed,
                                                    pixelcode::layout_split_forward, pixelcode::layout_split_reversed};
constexpr int32_t k_bitsInOneByte = 8;
// The mosaic families, four of each colour order, bit 0x1000 putting blue first.
constexpr std::array<uint32_t, 8> k_mosaicFamilies = {0xE000, 0xE400, 0xE800, 0xEC00, 0xF000, 0xF400, 0xF800, 0xFC00};
constexpr uint32_t k_mosaicBlueFirst = 0x1000;

}  // namespace

// The frames reach the buffers in the sensor's order: a camera whose two halves arrive in another
// arrangement is put back in order on the way, so the delivered format names no arrangement.
imageformat sim_channel::delivered_format() const {
  imageformat delivered = m_format;
  const uint32_t layout = delivered.code & pixelcode::layout_mask;
  if (std::find(k_splitLayouts.begin(), k_splitLayouts.end(), layout) != k_splitLayouts.end())
    delivered.code &= ~pixelcode::layout_mask;
  return delivered;
}

int32_t sim_channel::sample_bytes() const {
  const auto bits = static_cast<int32_t>(m_format.code & k_formatBitsMask);
  const int32_t sampleBits = bits != 0 ? bits : camera_bits();
  return sampleBits <= k_bitsInOneByte ? 1 : 2;
}

// The bits of the camera's samples: those its engine sends now, or its row's.
int32_t sim_channel::camera_bits() const {
  const std::optional<camera_frames> frames = engine_frames();
  return frames.has_value() && frames->bits > 0 ? frames->bits : m_camera.model->bitsPerSample;
}

int32_t sim_channel::bytes_per_pixel() const {
  return colour_of_format().kind == colour_kind::none ? sample_bytes() : sample_bytes() * k_coloursAPixel;
}

sim_channel::colour_layout sim_channel::colour_of_format() const {
  const uint32_t family = m_format.code & pixelcode::family_mask;
  switch (family) {
    case pixelcode::family_rgb:
      return {.kind = colour_kind::side_by_side};
    case pixelcode::family_bgr:
      return {.kind = colour_kind::side_by_side, .blueFirst = true};
    case pixelcode::family_rgb_serial:
      return {.kind = colour_kind::lines};
    case pixelcode::family_bgr_serial:
      return {.kind = colour_kind::lines, .blueFirst = true};
    default:
      break;
  }
  if (std::find(k_mosaicFamilies.begin(), k_mosaicFamilies.end(), family) == k_mosaicFamilies.end()) return {};
  return {.kind = colour_kind::mosaic, .blueFirst = (family & k_mosaicBlueFirst) != 0};
}

// A colour head sends each colour of a pixel; a camera behind a colour filter mosaic sends one
// sample a pixel, and the grabber gives each image pixel the three colours of its mosaic cell.
uint32_t sim_channel::sample_value(colour_kind kind, int64_t frame, int32_t x, int32_t y, int32_t bits,
                                   int32_t colour) {
  if (kind == colour_kind::none) return sensor_value(frame, x, y, bits);
  if (kind != colour_kind::mosaic) return colour_head_value(frame, x, y, bits, colour);
  const sensor_site site = mosaic_site(colour, x, y);
  return sensor_value(frame, site.x, site.y, bits);
}

void sim_channel::put_sample(uint8_t* at, int32_t bytes, uint32_t value) {
  if (bytes == 1) {
    *at = static_cast<uint8_t>(value);
    return;
  }
  const auto sample = static_cast<uint16_t>(value);
  std::memcpy(at, &sample, sizeof sample);
}

// A camera reached by feature names delivers the window its "OffsetX", "OffsetY", "Width" and
// "Height" were set to, binned by its factors: each of its pixels shows the first sensor pixel of
// its bin. Every other camera delivers its whole sensor.
sim_channel::image_window sim_channel::current_image() const {
  if (vexa() == nullptr && m_bundleFrames > 0) {
    if (const std::optional<camera_frames> frames = engine_frames()) {
      image_window bundle = engine_window(*frames);
      // A bundle sent in one transfer keeps its images alone, one below the other.
      bundle.height = m_bundleFooterLines ? m_cut.height * m_bundleFrames : bundle.height * m_bundleFrames;
      return bundle;
    }
  }
  if (vexa() != nullptr && m_bundleFrames > 0 && m_bundleStacked)
    return {.x = 0, .y = 0, .width = m_cut.width, .height = m_cut.height * m_bundleFrames};
  if (vexa() != nullptr && m_bundleFrames > 0)
    return {.x = 0, .y = 0, .width = m_cut.width * m_cut.height, .height = m_bundleFrames};
  if (vexa() != nullptr) {
    // Three lines of the camera, one a colour, make one row of the grabber's image.
    const bool lines = colour_of_format().kind == colour_kind::lines;
    return {.x = 0, .y = 0, .width = m_cut.width, .height = lines ? m_cut.height / k_coloursAPixel : m_cut.height};
  }
  // A camera engine sends the frames its settings say, binned as they say.
  if (const std::optional<camera_frames> frames = engine_frames()) return engine_window(*frames);
  image_window image{.x = 0, .y = 0, .width = m_camera.model->width, .height = m_camera.model->height};
  // A grabber that drives its camera alone acquires the region the module hands it.
  if (cuts_region() && m_region.width > 0 && m_region.height > 0)
    return {.x = m_region.x, .y = m_region.y, .width = m_region.width, .height = m_region.height};
  if (m_genicam == nullptr) return image;
  auto feature = [&](const char* name, int32_t fallback) {
    return static_cast<int32_t>(m_genicam->number(name).value_or(fallback));
  };
  const genicam_device::binning_factors binning = m_genicam->binning();
  return {.x = feature("OffsetX", 0),
          .y = feature("OffsetY", 0),
          .width = feature("Width", image.width),
          .height = feature("Height", image.height),
          .binH = binning.horizontal,
          .binV = binning.vertical};
}

sim_channel::image_window sim_channel::engine_window(const camera_frames& frames) const {
  return {.x = frames.x,
          .y = frames.y,
          .width = frames.width,
          .height = frames.height,
          .binH = frames.binH,
          .binV = frames.binV,
          .views = frames.views,
          .secondX = frames.secondX,
          .secondY = frames.secondY,
          .bottomUpLines = frames.bottomUpLines};
}

void sim_channel::write_frame(int64_t frame, uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y,
                              int32_t width, int32_t height) const {
  if (m_bundleFrames > 0) {
    if (m_bundleStacked) {
      write_stacked_bundle(frame, destination, rowBytes, x, y, width, height);
    } else {
      write_bundle_rows(frame, destination, rowBytes, x, y, width, height);
    }
    return;
  }
  write_camera_frame(frame, destination, rowBytes, x, y, width, height);
}

void sim_channel::write_camera_frame(int64_t frame, uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y,
                                     int32_t width, int32_t height) const {
  // A camera set to fewer bits than its sensor gives sends samples of that many bits.
  const auto formatBits = static_cast<int32_t>(m_format.code & k_formatBitsMask);
  const int32_t bits = formatBits > 0 ? std::min(formatBits, camera_bits()) : camera_bits();
  // A camera frame of a bundle lies at the start of its cut, as a VEXA image does.
  image_window image = current_image();
  if (m_bundleFrames > 0) {
    const std::optional<camera_frames> frames = engine_frames();
    image = frames ? engine_window(*frames) : image_window{0, 0, m_cut.width, m_cut.height};
  }
  x += image.x;
  y += image.y;
  const camera_frames painted{.width = width,
                              .height = height,
                              .bits = std::min(bits, sample_bytes() * k_bitsInOneByte),
                              .binH = image.binH,
                              .binV = image.binV,
                              .x = x,
                              .y = y};
  if (m_engine != nullptr && m_engine->paint_frame(frame, destination, rowBytes, painted, sample_bytes())) return;
  const bool fromReadout = vexa() != nullptr;
  const colour_layout colour = colour_of_format();
  const int32_t samples = colour.kind == colour_kind::none ? 1 : k_coloursAPixel;
  const int32_t sampleBytes = sample_bytes();
  // A row of the line layouts is three lines of the camera.
  const int32_t cameraLines = colour.kind == colour_kind::lines ? k_coloursAPixel : 1;
  // A sample keeps to the bits it is written in.
  const int32_t sampleBits = std::min(bits, sampleBytes * k_bitsInOneByte);
  // A VEXA pixel tells where on the sensor its bin begins. Along a row only the sensor column
  // moves, by the same amount from bin to bin, so each row costs two positions and a fast walk:
  // a large sensor copies in a few milliseconds, as a grabber's copy does.
  const int32_t viewHeight = image.views > 1 ? image.height / image.views : 0;
  const auto position = [&](int32_t column, int32_t row) {
    if (fromReadout) return sensor_position(m_readout, m_cut, x + column, (y + row) * cameraLines);
    const int32_t frameRow = y - image.y + row;
    if (viewHeight > 0 && frameRow >= viewHeight) {
      return sensor_point{.x = (x - image.x + image.secondX + column) * image.binH,
                          .y = (image.secondY + frameRow - viewHeight) * image.binV};
    }
    const int32_t line = image.bottomUpLines > 0 ? image.bottomUpLines - 1 - (y + row) : y + row;
    return sensor_point{.x = (x + column) * image.binH, .y = line * image.binV};
  };
  const int64_t columnStep = width > 1 ? int64_t{position(1, 0).x} - position(0, 0).x : 0;
  // The columns after the camera's line that the grabber adds are blank.
  int32_t ownColumns = 0;
  while (ownColumns < width && !position(ownColumns, 0).blank) ++ownColumns;
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* line = destination + static_cast<std::ptrdiff_t>(row) * rowBytes;
    const sensor_point first = position(0, row);
    if (colour.kind == colour_kind::none) {
      write_sensor_row(line,
                       {.x = first.x, .y = first.y, .step = columnStep, .columns = width, .ownColumns = ownColumns},
                       frame, sampleBits, sampleBytes);
      continue;
    }
    int64_t sensorX = first.x;
    for (int32_t column = 0; column < width; ++column, sensorX += columnStep) {
      for (int32_t each = 0; each < samples; ++each) {
        const int32_t hue = colour.blueFirst ? samples - 1 - each : each;
        const uint32_t value = column >= ownColumns ? 0
                                                    : sample_value(colour.kind, frame, static_cast<int32_t>(sensorX),
                                                                   first.y, sampleBits, hue);
        put_sample(line + (static_cast<std::ptrdiff_t>(column) * samples + each) * sampleBytes, sampleBytes, value);
      }
    }
  }
}

}  // namespace zyra::sim
