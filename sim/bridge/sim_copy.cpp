// The simulated grabber's copy of a frame into the host's buffers: the window it is asked for,
// turned as the format says and packed where the camera's samples come packed.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/handle.h"
#include "sim/bridge/sim_channel.h"
#include "zyra/errors.h"

namespace zyra::sim {
namespace {

// The orientation a grabber turns a copied window by, from bits 24 to 26 of the format code it is
// handed; from `turned_right` on the window is also transposed.
enum class turn : int32_t {
  none,
  mirror,
  flip,
  mirror_and_flip,
  turned_right,       // a quarter turn clockwise
  transposed_across,  // about the diagonal from the top right
  turned_left,        // a quarter turn counter-clockwise
  transposed,         // about the diagonal from the top left
};
constexpr int32_t k_orientationShift = 24;
constexpr uint32_t k_orientationBits = 0x7;
constexpr uint32_t k_mirrorBit = 0x1;
constexpr std::array<uint32_t, 10> k_tapsJoinedInTheWindow = {0x20, 0x24, 0x28, 0x2C, 0x38,
                                                              0x40, 0x48, 0x80, 0x88, 0xA0};

turn orientation_of(uint32_t code) { return static_cast<turn>((code >> k_orientationShift) & k_orientationBits); }
bool is_transposed(turn orientation) { return orientation >= turn::turned_right; }

// Where pixel (column, row) of a `width` x `height` window lands in the turned window.
struct turned_point {
  int32_t column;
  int32_t row;
};
turned_point turned(turn orientation, int32_t column, int32_t row, int32_t width, int32_t height) {
  const int32_t mirrored = width - 1 - column;
  const int32_t flipped = height - 1 - row;
  switch (orientation) {
    case turn::none:
      return {column, row};
    case turn::mirror:
      return {mirrored, row};
    case turn::flip:
      return {column, flipped};
    case turn::mirror_and_flip:
      return {mirrored, flipped};
    case turn::turned_right:
      return {flipped, column};
    case turn::transposed_across:
      return {flipped, mirrored};
    case turn::turned_left:
      return {row, mirrored};
    case turn::transposed:
      return {row, column};
  }
  return {column, row};
}

// Lays the window held in `window` (rows of `width` pixels of `pixelBytes`) into `destination`
// turned by `orientation`.
void lay_turned(const uint8_t* window, int32_t width, int32_t height, int32_t pixelBytes, turn orientation,
                uint8_t* destination, int32_t rowBytes) {
  const auto bytes = static_cast<size_t>(pixelBytes);
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      const turned_point to = turned(orientation, column, row, width, height);
      const size_t from = (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)) * bytes;
      std::memcpy(destination + static_cast<std::ptrdiff_t>(to.row) * rowBytes +
                      static_cast<std::ptrdiff_t>(to.column) * pixelBytes,
                  window + from, bytes);
    }
  }
}

// 12-bit samples packed two in three bytes b0 b1 b2, by the packing field (bits 28 to 30) of the
// bits range: with 0x2 the even sample is b0 + (b1 & 0xF) x 256 and the odd one (b1 >> 4) + b2 x 16;
// with 0x4 the even one as with 0x2 and the odd one (b1 >> 4) x 256 + b2; with any other the even
// sample is b0 x 16 + (b1 & 0xF) and the odd one (b1 >> 4) + b2 x 16.
constexpr uint32_t k_packingShift = 28;
constexpr uint32_t k_packingBits = 0x7;
constexpr uint32_t k_packingLowFirst = 0x2;
constexpr uint32_t k_packingOddHighNibble = 0x4;
constexpr uint32_t k_byte = 0xFF;
constexpr uint32_t k_nibble = 0xF;
constexpr int32_t k_nibbleBits = 4;
constexpr int32_t k_byteBits = 8;
constexpr int32_t k_groupBytes = 3;

void pack_pair(uint32_t even, uint32_t odd, uint32_t packing, uint8_t* group) {
  switch (packing) {
    case k_packingLowFirst:
      group[0] = static_cast<uint8_t>(even & k_byte);
      group[1] = static_cast<uint8_t>(((even >> k_byteBits) & k_nibble) | ((odd & k_nibble) << k_nibbleBits));
      group[2] = static_cast<uint8_t>((odd >> k_nibbleBits) & k_byte);
      return;
    case k_packingOddHighNibble:
      group[0] = static_cast<uint8_t>(even & k_byte);
      group[1] =
          static_cast<uint8_t>(((even >> k_byteBits) & k_nibble) | (((odd >> k_byteBits) & k_nibble) << k_nibbleBits));
      group[2] = static_cast<uint8_t>(odd & k_byte);
      return;
    default:
      group[0] = static_cast<uint8_t>((even >> k_nibbleBits) & k_byte);
      group[1] = static_cast<uint8_t>((even & k_nibble) | ((odd & k_nibble) << k_nibbleBits));
      group[2] = static_cast<uint8_t>((odd >> k_nibbleBits) & k_byte);
      return;
  }
}

// Rows of 16-bit samples, kept to 12 bits, into rows of pairs; an odd last sample has no pair and
// is not sent.
void pack_rows(const std::vector<uint8_t>& samples, int32_t width, int32_t height, uint32_t bitsRangeFlags,
               uint8_t* destination, int32_t rowBytes) {
  constexpr uint32_t k_twelveBits = 0xFFF;
  const uint32_t packing = (bitsRangeFlags >> k_packingShift) & k_packingBits;
  const auto sample = [&](int32_t row, int32_t column) {
    uint16_t value = 0;
    std::memcpy(&value, samples.data() + (static_cast<size_t>(row) * static_cast<size_t>(width) + column) * 2,
                sizeof value);
    return value & k_twelveBits;
  };
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* line = destination + static_cast<std::ptrdiff_t>(row) * rowBytes;
    for (int32_t column = 0; column + 1 < width; column += 2)
      pack_pair(sample(row, column), sample(row, column + 1), packing, line + column / 2 * k_groupBytes);
  }
}

}  // namespace

// The grabber mirrors columns: while the format it is handed carries the mirror, it turns each
// whole line of the camera end to end before it cuts the frame region, and the windows it copies
// lie in those turned lines. Only what remains of the format's orientation is done in the copied
// window. The lines of a frame it keeps in their order. A line of one of the tap arrangements below
// is put together tap by tap, and the grabber turns nothing of it before the cut: the window it
// copies stays where the camera sent it and takes the whole orientation.
bool mirrors_lines(const imageformat& format) {
  const uint32_t taps = (format.code >> pixelcode::tap_code_shift) & pixelcode::tap_code_mask;
  if (std::find(k_tapsJoinedInTheWindow.begin(), k_tapsJoinedInTheWindow.end(), taps) != k_tapsJoinedInTheWindow.end())
    return false;
  return (((format.code >> k_orientationShift) & k_orientationBits) & k_mirrorBit) != 0;
}

// A caller that names a data area gets the line a register camera sent below the window, as it
// came (its footer line); a window reaching the last line has none below it, and the area stays.
// Of a bundle whose images the grabber keeps one below the other each frame's footer line goes to
// its own data area, one area after the other, as many as the caller names.
void sim_channel::copy_data_line(int64_t frame, const grab_copy_frame& request, const image_window& image) {
  enum geometry_field { row_bytes, frame_number, left, top, width, height };
  const int32_t* g = request.geometry;
  const int32_t below = g[top] + g[height];
  if (request.pointer == nullptr || request.argument60 < 1 || request.argument64 < 1) return;
  if (m_bundleFooterLines) {
    copy_bundle_footers(frame, request, image.width);
    return;
  }
  if (below >= image.height) return;
  if (m_engine == nullptr || !engine_frames().has_value()) return;  // only a camera's own frames carry such a line
  std::vector<uint8_t> line(static_cast<size_t>(image.width) * static_cast<size_t>(bytes_per_pixel()));
  fill_frame(frame, line.data(), static_cast<int32_t>(line.size()), 0, below, image.width, 1);
  deliver_line(std::move(line), image.width,
               {static_cast<uint8_t*>(request.pointer), static_cast<size_t>(request.argument60)});
}

void sim_channel::copy_bundle_footers(int64_t bundle, const grab_copy_frame& request, int32_t width) const {
  const int32_t frames = std::min(request.argument64, m_bundleFrames);
  const auto areaBytes = static_cast<size_t>(request.argument60);
  auto* areas = static_cast<uint8_t*>(request.pointer);
  for (int32_t part = 0; part < frames; ++part) {
    std::vector<uint8_t> line(static_cast<size_t>(width) * static_cast<size_t>(bytes_per_pixel()));
    write_footer_line_frame(bundle, part, line.data(), static_cast<int32_t>(line.size()), 0, m_bundleLines, width);
    deliver_line(std::move(line), width, {areas + static_cast<size_t>(part) * areaBytes, areaBytes});
  }
}

// A line of `width` samples as the grabber hands it on, packed where the camera's samples come
// packed, into as much of `into` as it fills.
void sim_channel::deliver_line(std::vector<uint8_t> line, int32_t width, std::span<uint8_t> into) const {
  if (delivers_packed()) {
    std::vector<uint8_t> packedLine(static_cast<size_t>(width / 2 * k_groupBytes));
    pack_rows(line, width, 1, m_bitsRangeFlags, packedLine.data(), static_cast<int32_t>(packedLine.size()));
    line = std::move(packedLine);
  }
  std::memcpy(into.data(), line.data(), std::min(line.size(), into.size()));
}

// A window of a frame that the grabber wrote into a buffer of the module's own, in the rows it
// wrote it in, copied out into rows of the destination's length.
int32_t sim_channel::copy_calibframe(const grab_copy_calibframe& request) const {
  enum window_field { left, top, width, height };
  const int32_t* w = request.values28;
  const auto* source = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(request.value8));
  auto* destination = static_cast<uint8_t*>(request.pointer);
  std::lock_guard guard(m_lock);
  const image_window image = current_image();
  const int32_t pixelBytes = bytes_per_pixel();
  const int32_t sourceRowBytes = (m_region.width > 0 ? m_region.width : image.width) * pixelBytes;
  const int64_t rowBytes = int64_t{w[width]} * pixelBytes;
  if (source == nullptr || destination == nullptr || w[left] < 0 || w[top] < 0 || w[width] < 1 || w[height] < 1 ||
      int64_t{w[left]} * pixelBytes + rowBytes > sourceRowBytes || request.value24 < rowBytes)
    return ZYRAERR_INVALIDPARAM;
  for (int32_t row = 0; row < w[height]; ++row)
    std::memcpy(
        destination + static_cast<ptrdiff_t>(row) * request.value24,
        source + static_cast<ptrdiff_t>(w[top] + row) * sourceRowBytes + static_cast<ptrdiff_t>(w[left]) * pixelBytes,
        static_cast<size_t>(rowBytes));
  return ZYRA_OK;
}

int32_t sim_channel::copy_frame(const grab_copy_frame& request) {
  enum geometry_field { row_bytes, frame_number, left, top, width, height };
  const int32_t* g = request.geometry;
  std::unique_lock guard(m_lock);
  const int64_t frame = g[frame_number];
  const int64_t oldest = oldest_unconsumed();
  // A frame that the ring overwrote after it was named the next one is passed over, as a grabber
  // whose host fell behind does: the capture goes on with the oldest frame it still holds.
  if (oldest >= 0 && frame >= m_consumed && frame < oldest) return ZYRAERR_FRAMESKIPPED;
  if (oldest < 0 || frame < oldest || frame >= m_produced) return ZYRAERR_NOTREADY;
  if (m_copyFailure != 0) {
    const int32_t failure = std::exchange(m_copyFailure, 0);  // the frame stays in the ring
    return failure;
  }
  if (sends_reduced_blocks()) {
    // The grabber copies the camera's block as it came, whatever window it was asked for.
    const int64_t room = int64_t{g[row_bytes]} * std::max(g[height], 0);
    const int32_t copied = copy_reduced_block(frame, static_cast<uint8_t*>(request.destination), room);
    if (copied == ZYRA_OK && consume_frame(frame)) wake_frame_thread();
    return copied;
  }
  const image_window image = current_image();
  const bool inside = g[left] >= 0 && g[top] >= 0 && g[width] > 0 && g[height] > 0 &&
                      g[left] + g[width] <= image.width && g[top] + g[height] <= image.height;
  // The window is copied turned as the format the module handed says; a transposed one is as many
  // pixels wide as the window is high.
  // The lines the grabber mirrored whole leave the rest of the orientation to the window.
  const uint32_t linesTurned = mirrors_lines(m_format) ? k_mirrorBit : 0;
  const turn orientation = static_cast<turn>(
      static_cast<uint32_t>(orientation_of(static_cast<uint32_t>(request.format_code))) ^ linesTurned);
  // Where the frame holds views stacked one above the other, a transposed window is turned view by
  // view: each view's share of the window becomes a turned image of its own, and these follow each
  // other in the order of the views. A mirror or a flip turns the window whole.
  const bool byView = is_transposed(orientation) && m_framesViews > 1 && g[height] % m_framesViews == 0;
  const int32_t views = byView ? m_framesViews : 1;
  const int32_t viewHeight = g[height] / views;
  const int32_t turnedWidth = is_transposed(orientation) ? viewHeight : g[width];
  const int32_t turnedHeight = is_transposed(orientation) ? g[width] * views : g[height];
  const int32_t pixelBytes = bytes_per_pixel();
  const bool packed = delivers_packed();
  const int64_t rowNeeds = packed ? int64_t{turnedWidth} / 2 * k_groupBytes : int64_t{turnedWidth} * pixelBytes;
  if (request.destination == nullptr || !inside || int64_t{g[row_bytes]} < rowNeeds) return ZYRAERR_INVALIDPARAM;
  // Packed samples are made whole first and packed pair by pair on the way out.
  std::vector<uint8_t> whole;
  auto* destination = static_cast<uint8_t*>(request.destination);
  int32_t targetRowBytes = g[row_bytes];
  if (packed) {
    targetRowBytes = turnedWidth * pixelBytes;
    whole.resize(static_cast<size_t>(targetRowBytes) * static_cast<size_t>(turnedHeight));
  }
  uint8_t* target = packed ? whole.data() : destination;
  // A replaying grabber's held frames never change: it copies them without the lock, so that its
  // frame thread goes on bringing frames meanwhile. The frame stays in the ring until it is given
  // back below, so none overwrites it.
  const std::optional<held_frame> held = held_frame_of(frame);
  const uint32_t bitsRangeFlags = m_bitsRangeFlags;
  const uint64_t capture = m_captures;
  if (held.has_value()) {
    m_copying = frame;
    guard.unlock();
  }
  const auto fill = [&](uint8_t* into, int32_t intoRowBytes) {
    if (held.has_value())
      held->copy_window(into, intoRowBytes, g[left], g[top], g[width], g[height]);
    else
      fill_frame(frame, into, intoRowBytes, g[left], g[top], g[width], g[height]);
  };
  if (orientation == turn::none) {
    fill(target, targetRowBytes);
  } else {
    std::vector<uint8_t> window(static_cast<size_t>(g[width]) * static_cast<size_t>(g[height]) *
                                static_cast<size_t>(pixelBytes));
    fill(window.data(), g[width] * pixelBytes);
    const size_t viewBytes =
        static_cast<size_t>(g[width]) * static_cast<size_t>(viewHeight) * static_cast<size_t>(pixelBytes);
    for (int32_t view = 0; view < views; ++view)
      lay_turned(window.data() + viewBytes * static_cast<size_t>(view), g[width], viewHeight, pixelBytes, orientation,
                 target + static_cast<std::ptrdiff_t>(view) * (turnedHeight / views) * targetRowBytes, targetRowBytes);
  }
  if (packed) pack_rows(whole, turnedWidth, turnedHeight, bitsRangeFlags, destination, g[row_bytes]);
  if (!guard.owns_lock()) guard.lock();
  // A capture started while the copy ran has frames of its own: this one gives back none of them.
  if (m_captures != capture) return ZYRA_OK;
  // A frame that waited for this copy's end comes now.
  const bool waited = slot_being_copied();
  m_copying = -1;
  copy_data_line(frame, request, image);
  if (consume_frame(frame) || waited) wake_frame_thread();
  return ZYRA_OK;
}

}  // namespace zyra::sim
