// The footers of a coaxial camera: the camera writes its footer into the last line of each frame
// (the first when it reads its sensor backward), in the pixel width of the frame. Each frame's
// footer gives the camera's time counter, its frame number and word 5 for the per-frame tables,
// and tells when the camera's stamps must be brought in step with the grabber again.
//
// Everything here runs on the frame paths: it allocates nothing, sends nothing to the camera and
// takes no view mutex; the layout it reads was fixed when capture was set up.
#include <algorithm>
#include <array>
#include <atomic>
#include <limits>

#include "base/clock.h"
#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "iidc2/gen2/coax_view.h"
#include "viewcore/frame_publish.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr size_t k_footerWords = 16;
constexpr size_t k_footerBytes = k_footerWords * 2;
constexpr size_t k_swappedWords = 14;  // of an 8-bit footer, the words the camera sends big-endian
constexpr size_t k_packedGroups = 5;   // six bytes each, three words each
constexpr size_t k_packedGroupBytes = 6;
// The first four words of a footer that carries no time stamp.
constexpr std::array<uint16_t, 4> k_noStampMark = {0, 0xFFFF, 0, 0xFFFF};
// READOUT DIRECTION of a camera that reads its sensor from the last line up.
constexpr int32_t k_readoutBackward = 2;

uint16_t byte_at(std::span<const uint8_t> bytes, size_t at) { return at < bytes.size() ? bytes[at] : 0; }

// Three 12-bit samples packed into six bytes, back into the footer's 16-bit words.
void unpack_six_bytes(std::span<const uint8_t> bytes, size_t at, std::span<uint16_t, k_footerWords> words,
                      size_t into) {
  std::array<uint16_t, k_packedGroupBytes> b{};
  for (size_t i = 0; i < b.size(); ++i) b[i] = byte_at(bytes, at + i);
  words[into] = static_cast<uint16_t>((b[1] & 0x0F) << 12 | b[0] << 4 | b[2] >> 4);
  words[into + 1] = static_cast<uint16_t>((b[2] & 0x0F) << 12 | (b[1] & 0xF0) << 4 | (b[4] & 0x0F) << 4 | b[3] >> 4);
  words[into + 2] = static_cast<uint16_t>((b[3] & 0x0F) << 12 | b[5] << 4 | b[4] >> 4);
}

// The footer's sixteen words as the camera meant them; bytes past the footer read as 0.
std::array<uint16_t, k_footerWords> footer_words(std::span<const uint8_t> footer, int32_t bits, bool packed) {
  std::array<uint16_t, k_footerWords> words{};
  if (bits == 8) {
    for (size_t w = 0; w < k_swappedWords; ++w)
      words[w] = static_cast<uint16_t>(byte_at(footer, 2 * w) << 8 | byte_at(footer, 2 * w + 1));
  } else if (bits == 12 && packed) {
    for (size_t g = 0; g < k_packedGroups; ++g) unpack_six_bytes(footer, g * k_packedGroupBytes, words, g * 3);
  } else {
    for (size_t w = 0; w < k_footerWords; ++w)
      words[w] = static_cast<uint16_t>(byte_at(footer, 2 * w) | byte_at(footer, 2 * w + 1) << 8);
  }
  return words;
}

uint32_t pair(const std::array<uint16_t, k_footerWords>& words, size_t high) {
  return uint32_t{words[high]} << 16 | words[high + 1];
}

}  // namespace

bool viewiidc2coax::parse_frame_footer(std::span<const uint8_t> footer, iidc2framedata& data) {
  const std::array<uint16_t, k_footerWords> w = footer_words(footer, m_footerBits, m_footerPacked);
  data = {};
  data.stamp.timeCounter = pair(w, 4);
  data.stamp.frameNumber = w[7];
  data.stamp.thirdWord = w[6];
  data.words[0] = pair(w, 8);
  data.words[1] = pair(w, 10);
  data.words[2] = pair(w, 12);
  return !std::equal(k_noStampMark.begin(), k_noStampMark.end(), w.begin());
}

// A footer with a stamp counts towards the next synchronisation; one without ends the grabber's
// periodic synchronisation until the stamps come again.
void viewiidc2coax::take_frame_footer(std::span<const uint8_t> footer, int64_t index) {
  iidc2framedata data;
  const bool stamped = parse_frame_footer(footer, data);
  if (m_frameTimes.kind() == stamp_kind::device_micros) put_frame_time(data.stamp.timeCounter, index);
  if (!m_frameIndexRing.empty() && index >= 0) {
    put_frameindex(static_cast<size_t>(index % static_cast<int64_t>(m_frameIndexRing.size())), data.stamp.frameNumber);
  }
  if (!m_frameTable3.empty() && index >= 0) {
    std::atomic_ref(m_frameTable3[static_cast<size_t>(index % static_cast<int64_t>(m_frameTable3.size()))])
        .store(static_cast<int32_t>(data.words[2]), std::memory_order_relaxed);
  }
  const int32_t period = m_syncPeriod.load();
  if (!stamped) {
    m_lastSyncMs = 0;
    m_syncPeriod = 0;
    if (period != 0) m_grabber->set_item2002122(0).ignore();  // the grabber stops its periodic step
    return;
  }
  if (period != 0) {
    const auto now = static_cast<int32_t>(clock_ms(false));
    if (now - m_lastSyncMs.load() > period) {
      m_lastSyncMs = 0;
      m_syncPeriod = 0;
      m_resyncPending = true;
    }
  } else if (m_grabber->get_item1008332() != 0) {
    m_resyncPending = true;
  }
}

// A frame whose footer the transfer does not hold takes no stamp from its pixels: its time is left
// to the next footer, as a lost frame's, and its footer values read 0, not another frame's.
void viewiidc2coax::drop_frame_footer(int64_t index) {
  if (index < 0) return;
  if (!m_frameIndexRing.empty())
    put_frameindex(static_cast<size_t>(index % static_cast<int64_t>(m_frameIndexRing.size())), 0);
  if (!m_frameTable3.empty()) {
    std::atomic_ref(m_frameTable3[static_cast<size_t>(index % static_cast<int64_t>(m_frameTable3.size()))])
        .store(0, std::memory_order_relaxed);
  }
}

// The stamp ring numbers its stamps as the grabber numbers its frames. Frames the grabber's ring
// overwrote before their copy brought no footer: their places are filled with this frame's time,
// which no published frame reads, so that this frame's stamp keeps its own number. A footer taken
// a second time (the event and the copy both reached it) stores nothing, or every later frame
// would be stamped one place late.
void viewiidc2coax::put_frame_time(uint32_t counter, int64_t index) {
  if (index <= int64_t{m_frameTimes.newest()} || index > std::numeric_limits<int32_t>::max()) return;
  m_frameTimes.skip(static_cast<int32_t>(index), counter);
  m_frameTimes.put_counter(counter);
}

// The camera's stamps were found out of step: they are brought in step again and the host told.
void viewiidc2coax::check_resync() {
  if (!m_resyncPending.exchange(false)) return;
  sync_timestamps();
  if (m_owner != nullptr) m_owner->on_view_event(make_view_event(view_event::capture_error_28), 0);
}

// Only a progressive readout turns the frame round when it runs backward; a dual light sheet
// keeps the footer as the last line.
bool viewiidc2coax::footer_comes_first() {
  return get_sensor_mode() == propvalue::sensor_mode::progressive &&
         m_regmap->get_readout_direction() == k_readoutBackward;
}

void viewiidc2coax::parse_frame_metadata(int32_t buffer) {
  if (m_footerSizeWord < 1) return;
  const uint8_t* frame = attached_buffer(*this, buffer);
  bool locked = false;
  if (frame == nullptr) {
    uint8_t* held = nullptr;
    if (lock_data(held, nullptr, buffer).failed() || held == nullptr) return;
    frame = held;
    locked = true;
  }
  const int64_t frames = std::max(m_footerBundle, 1);
  const auto footerBytes =
      static_cast<size_t>(std::clamp<int64_t>(m_imageFormatCache.transfer_row_bytes, 0, k_footerBytes));
  for (int64_t i = 0; i < frames; ++i) {
    const int64_t at = footer_offset(i);
    if (at < 0) {
      drop_frame_footer(int64_t{buffer} * frames + i);
    } else {
      take_frame_footer({frame + at, footerBytes}, int64_t{buffer} * frames + i);
    }
  }
  if (locked) unlock_data().ignore();  // only the footers were read
  check_resync();
}

// A frame copied out of the grabber's own buffer brings its footer into the view's block, one
// footer for each frame of a bundle, where no area of the host's frame takes it.
bool viewiidc2coax::get_framedata_buffer(uint8_t*& pointer, int32_t& size, int32_t& count) {
  pointer = nullptr;
  size = count = 0;
  const int64_t frames = std::max(m_footerBundle, 1);
  if (m_footerSizeWord < 1 || static_cast<int64_t>(m_footerBlock.size()) < int64_t{m_footerSizeWord} * frames) {
    return false;
  }
  pointer = m_footerBlock.data();
  size = m_footerSizeWord;
  count = static_cast<int32_t>(frames);
  return true;
}

void viewiidc2coax::read_frame_devicestamp(int32_t buffer, const uint8_t* data_area) {
  if (data_area == nullptr || m_footerSizeWord < 1) return;
  const int64_t frames = std::max(m_footerBundle, 1);
  const auto footerBytes = static_cast<size_t>(m_footerSizeWord);
  for (int64_t i = 0; i < frames; ++i) {
    take_frame_footer({data_area + i * m_footerSizeWord, footerBytes}, int64_t{buffer} * frames + i);
  }
  check_resync();
}

// The transfer runs through the frames of a bundle one after another, each of the same pitch with
// its footer line, and starts at its first row inside the first frame: a subarray's rows above it
// are not sent, so the first frame is that many rows shorter and the later ones keep their whole
// pitch. A footer the transfer does not hold (the first line of a first frame cut short) is none.
int64_t viewiidc2coax::footer_offset(int64_t frame) const {
  const imageformat_cache& cache = m_imageFormatCache;
  const int64_t frames = std::max(m_footerBundle, 1);
  if (frame < 0 || frame >= frames) return -1;
  const int64_t pitch = transfer_pitch_rows(frames);
  if (pitch < 1) return -1;
  const int64_t row = frame * pitch + (m_footerFirst ? 0 : pitch - 1) - int64_t{cache.full.y};
  if (row < 0 || row >= transfer_rows()) return -1;
  return int64_t{cache.transfer_header_bytes} + row * cache.transfer_row_bytes;
}

int64_t viewiidc2coax::transfer_rows() const {
  const imageformat_cache& cache = m_imageFormatCache;
  if (cache.transfer_row_bytes < 1) return 0;
  return std::max<int64_t>(int64_t{cache.transfer_frame_bytes} - cache.transfer_header_bytes, 0) /
         cache.transfer_row_bytes;
}

int64_t viewiidc2coax::transfer_pitch_rows(int64_t frames) const {
  const int64_t rows = transfer_rows();
  return rows > 0 ? (rows + int64_t{m_imageFormatCache.full.y}) / std::max<int64_t>(frames, 1) : 0;
}

// The frames of a bundle lie a whole pitch apart in the transfer, the first cut short by the rows
// above the transfer's start: the copy takes each frame's image at the same place in its pitch.
int64_t viewiidc2coax::transfer_part_step(int32_t parts) {
  const int64_t pitch = transfer_pitch_rows(parts);
  return pitch > 0 ? pitch * m_imageFormatCache.transfer_row_bytes : viewgrab::transfer_part_step(parts);
}

// A single frame takes its footer where it lies in the frame, and only where the host's frame
// holds it: one past its end is none. A bundle's images follow each other in the host's frame
// without their footer lines, and its first footer follows them, as IMAGE FRAMEBYTES counts it.
bool viewiidc2coax::get_framedata_area(int32_t& size, int32_t& offset) {
  size = 0;
  offset = 0;
  if (m_footerSizeWord < 1 || m_footerBlock.empty()) return false;
  size = m_footerSizeWord;
  if (m_footerBundle > 1) {
    offset = saturated_int(int64_t{m_imageFormatCache.image_frame_bytes});
    return true;
  }
  const int64_t at = footer_offset(0);
  offset = saturated_int(at);
  if (at < 0 || int64_t{offset} + size > int64_t{m_imageFormatCache.buffer_frame_bytes}) {
    size = 0;
    offset = 0;
    return false;
  }
  return true;
}

// The host's copy of a frame takes the area from the footer line of the grabber's first frame, and
// nothing when the transfer does not hold that line.
int64_t viewiidc2coax::framedata_source_offset(int32_t /*offset*/) { return footer_offset(0); }

result viewiidc2coax::get_timestamp_event(int32_t& event) {
  if (m_timestampEvent == 0) return viewgrab::get_timestamp_event(event);
  event = m_timestampEvent;
  return ZYRA_OK;
}

result viewiidc2coax::get_timestamp_kind(stamp_kind& kind) {
  kind = stamp_kind::host_counter;  // the grabber stamps each frame on the host's counter
  return ZYRA_OK;
}

}  // namespace zyra
