// Frame footers of the IIDC2 cameras: the camera appends a footer to each frame with its own time
// counter and frame number, and the grabber delivers the footers into a ring of small buffers beside
// the frames. The layout of the ring is fixed when capture is set up, so parsing on the frame path
// allocates nothing and sends nothing to the camera; taking a footer holds only the ring's own lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "frames/frame_ring.h"

namespace zyra {

// Where the stamp lies in a footer: the little-endian layout of IMAGE FOOTER FORMAT 3, the layout of
// format 31, which carries only the frame number, or the big-endian layout that every other footer
// format keeps.
enum class footer_layout { big_endian, format3, format31 };

// The stamp of one footer.
struct iidc2footerstamp {
  uint32_t timeCounter = 0;  // the camera's time counter, microseconds
  uint16_t frameNumber = 0;
  uint16_t thirdWord = 0;
};

// The per-frame camera data handed to the host: the stamp and three further words of the footer.
// Only the big-endian layout carries them; the others, and cameras whose driver hands the stamp
// alone, leave them 0.
inline constexpr int32_t iidc2framedata_bytes = 20;
struct iidc2framedata {
  iidc2footerstamp stamp;
  uint32_t words[3] = {0, 0, 0};  // the footer's words 3, 4 and 5
};
static_assert(sizeof(iidc2framedata) == iidc2framedata_bytes);

// The bytes of the one record a host asks the size of: a bundle's records do not fit it.
constexpr int32_t framedata_record_bytes(bool bundleOn) { return bundleOn ? 0 : iidc2framedata_bytes; }

// Parses one footer; bytes past the footer's end read as 0.
iidc2framedata parse_footer_record(std::span<const uint8_t> footer, footer_layout layout);
iidc2footerstamp parse_footer(std::span<const uint8_t> footer, footer_layout layout);

// The 20 bytes of a frame-data record, little-endian: the stamp alone, its further words 0, or the
// whole record.
void write_framedata(std::span<uint8_t, iidc2framedata_bytes> record, const iidc2footerstamp& stamp);
void write_framedata(std::span<uint8_t, iidc2framedata_bytes> record, const iidc2framedata& data);
iidc2footerstamp read_framedata(std::span<const uint8_t> record);

// What the grabber writes into the footer ring for the camera's footer kind: the footers
// themselves, or the stamps of the camera's two embedded-stamp kinds 3 and 4.
int32_t footer_transfer_kind(int32_t footerKind);

// The frame-data records of `records` frames, 20 bytes apart, each from `record(n)`; a record that
// does not fit whole is left out and the rest of the buffer reads 0.
template <typename Record>
void fill_framedata(std::span<uint8_t> buffer, int32_t records, Record&& record) {
  std::fill(buffer.begin(), buffer.end(), uint8_t{0});
  for (int32_t n = 0; n < records; ++n) {
    const size_t at = static_cast<size_t>(n) * iidc2framedata_bytes;
    if (at + iidc2framedata_bytes > buffer.size()) break;
    write_framedata(buffer.subspan(at).template first<iidc2framedata_bytes>(), record(n));
  }
}

// The footer items a capture asks the camera to reset (its footer reset word): the time stamp
// (0x1) and the frame stamp (0x2) when the host left them to the camera, that is when their
// STAMP PRODUCER values are neither NONE nor the module's.
uint32_t footer_resets_for_producers(int32_t timeStampProducer, int32_t frameStampProducer);

// The footer ring and the count of footers consumed since capture was set up.
class footer_ring {
 public:
  // A ring of `count` footers of `bytes` each; none for 0 frames or 0 bytes, or when the block
  // does not fit. False when no ring was made.
  bool make(uint32_t bytes, int32_t count);
  void release();
  bool empty() const { return m_ring.count() < 1 || m_ring.frame_bytes() == 0; }
  int32_t count() const { return m_ring.count(); }
  uint32_t frame_bytes() const { return m_ring.frame_bytes(); }
  // The footer pointers as the grabber takes them; they stay put until the ring is released.
  void* const* table() const { return m_table.data(); }

  // Footer `index` modulo the count; an empty span without a ring.
  std::span<const uint8_t> footer(int64_t index) const;
  uint8_t* footer_buffer(int64_t index) const;

  void reset_counter();
  // Within a take's `store`: the footer's number counted from the last reset, the frame it is for.
  int64_t taking() const { return m_counter; }

  // Footers are taken in order, each once, and `store` gets the slot of each. A frame event takes
  // those it reports; a frame that reaches the host before its event takes those its stamps need,
  // and its event later takes none again. Two threads take footers, so taking holds the ring's lock.
  //
  // `count` more footers reported by a frame event, taken through the last reported.
  template <typename Store>
  void take_reported(int32_t count, Store&& store) {
    std::lock_guard guard(m_takeLock);
    m_reported += count;
    for (; m_counter < m_reported; ++m_counter) store(next_slot());
  }
  // Every footer numbered below `end` (counting from the last reset) that is not yet taken.
  template <typename Store>
  void take_through(int64_t end, Store&& store) {
    std::lock_guard guard(m_takeLock);
    for (; m_counter < end; ++m_counter) store(next_slot());
  }
  // The next `count` footers, whatever was reported; `store` also gets each one's place 0, 1, ...
  template <typename Store>
  void take_next(int32_t count, Store&& store) {
    std::lock_guard guard(m_takeLock);
    for (int32_t n = 0; n < count; ++n, ++m_counter) store(next_slot(), n);
    m_reported = std::max(m_reported, m_counter);
  }

 private:
  // The slot of the next footer to be taken, under the ring's lock.
  int32_t next_slot() const;

  frame_ring m_ring;
  std::vector<void*> m_table;
  std::mutex m_takeLock;
  int64_t m_counter = 0;   // footers taken since the last reset
  int64_t m_reported = 0;  // footers the frame events reported since the last reset
};

// Whether the footer found in a frame's slot is that frame's own. The camera numbers its frames in
// 16 bits, and the grabber writes frame n's footer into slot n modulo the ring, over that of frame
// n minus the ring. Counted from the last footer found to be its frame's, a frame's number lies as
// many frames on as the two frames lie apart, and a few more when the grabber lost frames the
// camera sent; the footer of a frame a ring later or earlier lies a ring or more away from it. The
// first footer after a reset is taken as its frame's. Two threads ask, so asking holds a lock.
class footer_numbering {
 public:
  void reset();
  // Whether `number` can be frame `frame`'s in a ring of `ring` slots; a number that can becomes
  // the one the next frames are counted from.
  bool owns(int64_t frame, uint16_t number, int32_t ring);
  // Frame `frame`'s number, known to be its own, becomes the one the next frames are counted from.
  void count_from(int64_t frame, uint16_t number);

 private:
  std::mutex m_lock;
  bool m_counted = false;
  int64_t m_frame = 0;
  uint16_t m_number = 0;
};

}  // namespace zyra
