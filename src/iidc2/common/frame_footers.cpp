/*
 * Decodes camera footers into stamps, writes them out as little-endian records, and keeps the ring
 * the footers arrive in. The grabber fills the buffers listed in the ring's table; the take
 * functions then walk the slots in order and pass each to a `store` callback, which can fetch the
 * bytes by index for parsing. Because a slot is reused once per ring, footer_numbering checks a
 * parsed number against the last accepted one. The ring has to be made before capture, and both
 * classes guard their counts with their own lock.
 */
#include "iidc2/common/frame_footers.h"

#include <new>

#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// Byte offsets of the stamp in each layout.
struct stamp_offsets {
  size_t time;
  size_t frame;
  size_t third;
};
constexpr stamp_offsets k_format3Offsets{.time = 12, .frame = 16, .third = 18};
constexpr stamp_offsets k_bigEndianOffsets{.time = 8, .frame = 12, .third = 14};
constexpr size_t k_format31Frame = 4;
constexpr size_t k_bigEndianWords = 16;  // words 3, 4 and 5 follow the stamp

// The bounds check for all parsing: a footer that ends early yields zeros instead of a read past
// its end.
uint8_t byte_at(std::span<const uint8_t> bytes, size_t at) { return at < bytes.size() ? bytes[at] : 0; }

// Lowest byte first: 0x34 0x12 reads as 0x1234.
uint32_t little_endian(std::span<const uint8_t> bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value |= uint32_t{byte_at(bytes, at + i)} << (8 * i);
  return value;
}

// Highest byte first: 0x12 0x34 reads as 0x1234.
uint32_t big_endian(std::span<const uint8_t> bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | byte_at(bytes, at + i);
  return value;
}

// Any value other than the two named ones counts as the camera, including one this code does not
// know.
bool produced_by_camera(int32_t producer) {
  return producer != propvalue::time_stamp_producer::none && producer != propvalue::time_stamp_producer::zyra_module;
}

}  // namespace

uint32_t footer_resets_for_producers(int32_t timeStampProducer, int32_t frameStampProducer) {
  constexpr uint32_t k_resetTimeStamp = 0x1;
  constexpr uint32_t k_resetFrameStamp = 0x2;
  uint32_t bits = 0;
  if (produced_by_camera(timeStampProducer)) bits |= k_resetTimeStamp;
  if (produced_by_camera(frameStampProducer)) bits |= k_resetFrameStamp;
  return bits;
}

iidc2framedata parse_footer_record(std::span<const uint8_t> footer, footer_layout layout) {
  iidc2framedata data;
  switch (layout) {
    case footer_layout::format31:
      // No time counter: the frame number alone, little-endian like format 3.
      data.stamp.frameNumber = static_cast<uint16_t>(little_endian(footer, k_format31Frame, 2));
      return data;
    case footer_layout::format3: {
      const stamp_offsets& at = k_format3Offsets;
      data.stamp = {.timeCounter = little_endian(footer, at.time, 4),
                    .frameNumber = static_cast<uint16_t>(little_endian(footer, at.frame, 2)),
                    .thirdWord = static_cast<uint16_t>(little_endian(footer, at.third, 2))};
      return data;
    }
    case footer_layout::big_endian:
      break;
  }
  // Reached only for the big-endian layout, as the other cases have returned with the three
  // further words still 0.
  const stamp_offsets& at = k_bigEndianOffsets;
  data.stamp = {.timeCounter = big_endian(footer, at.time, 4),
                .frameNumber = static_cast<uint16_t>(big_endian(footer, at.frame, 2)),
                .thirdWord = static_cast<uint16_t>(big_endian(footer, at.third, 2))};
  // The words start at bytes 16, 20 and 24, so a footer needs 28 bytes to fill all of them.
  for (size_t i = 0; i < 3; ++i) data.words[i] = big_endian(footer, k_bigEndianWords + 4 * i, 4);
  return data;
}

iidc2footerstamp parse_footer(std::span<const uint8_t> footer, footer_layout layout) {
  return parse_footer_record(footer, layout).stamp;
}

void write_framedata(std::span<uint8_t, iidc2framedata_bytes> record, const iidc2footerstamp& stamp) {
  write_framedata(record, iidc2framedata{.stamp = stamp});
}

void write_framedata(std::span<uint8_t, iidc2framedata_bytes> record, const iidc2framedata& data) {
  // Shifting out single bytes makes the record little-endian whatever the host's byte order, so
  // read_framedata gets the same numbers back.
  auto put = [&](size_t at, uint32_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) record[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(0, data.stamp.timeCounter, 4);
  put(4, data.stamp.frameNumber, 2);
  put(6, data.stamp.thirdWord, 2);
  for (size_t i = 0; i < 3; ++i) put(8 + 4 * i, data.words[i], 4);
}

iidc2footerstamp read_framedata(std::span<const uint8_t> record) {
  return {.timeCounter = little_endian(record, 0, 4),
          .frameNumber = static_cast<uint16_t>(little_endian(record, 4, 2)),
          .thirdWord = static_cast<uint16_t>(little_endian(record, 6, 2))};
}

int32_t footer_transfer_kind(int32_t footerKind) {
  constexpr int32_t k_transferFooters = 1;
  constexpr int32_t k_transferStampKind3 = 3;
  constexpr int32_t k_transferStampKind4 = 5;
  if (footerKind == 3) return k_transferStampKind3;
  return footerKind == 4 ? k_transferStampKind4 : k_transferFooters;
}

// The old ring goes first, so a failed call leaves no ring at all rather than the previous one.
bool footer_ring::make(uint32_t bytes, int32_t count) {
  release();
  if (bytes == 0 || count < 1) return false;
  // The ring sizes its block in 64 bits; one the allocator cannot take leaves no ring.
  if (m_ring.alloc(bytes, count).failed()) {
    release();
    return false;
  }
  // The ring and its pointer table exist together or not at all: if the table cannot be allocated,
  // the ring is released again.
  try {
    m_table.assign(m_ring.frames().begin(), m_ring.frames().end());
  } catch (const std::bad_alloc&) {
    release();
    return false;
  }
  reset_counter();
  return true;
}

// Use of table() and of footer buffers must have ended before this call, because the lock taken
// here covers only the counters.
void footer_ring::release() {
  m_ring.clear();
  m_table.clear();
  reset_counter();
}

void footer_ring::reset_counter() {
  // Both counts go back together. If m_reported stayed at 5, the next take_reported(1) would take
  // six footers instead of one.
  std::lock_guard guard(m_takeLock);
  m_counter = 0;
  m_reported = 0;
}

std::span<const uint8_t> footer_ring::footer(int64_t index) const {
  uint8_t* at = footer_buffer(index);
  return at == nullptr ? std::span<const uint8_t>{} : std::span<const uint8_t>{at, m_ring.frame_bytes()};
}

uint8_t* footer_ring::footer_buffer(int64_t index) const {
  if (empty()) return nullptr;
  const int64_t n = m_ring.count();
  // The second modulo brings negative indexes into range: in a ring of 8, index -1 gives slot 7.
  return m_ring.frame(static_cast<int32_t>(((index % n) + n) % n));
}

// The take functions call this with m_takeLock held, so it must not lock again. The empty test
// also prevents a modulo by zero.
int32_t footer_ring::next_slot() const { return empty() ? 0 : static_cast<int32_t>(m_counter % m_ring.count()); }

// Clearing the flag is enough, since the stored frame and number are ignored until it is set
// again.
void footer_numbering::reset() {
  std::lock_guard guard(m_lock);
  m_counted = false;
}

bool footer_numbering::owns(int64_t frame, uint16_t number, int32_t ring) {
  std::lock_guard guard(m_lock);
  if (m_counted) {
    // The sum wraps at 16 bits as the camera's numbers do: counted from frame 10 with number
    // 65535, frame 12 is expected to carry 1. An earlier frame works too, as frame 9 gives 65534.
    const auto expected = static_cast<uint16_t>(m_number + static_cast<uint64_t>(frame - m_frame));
    // Reading the 16-bit difference as signed gives the shorter way round. With 1 expected in a
    // ring of 8, number 4 is 3 ahead and accepted, while 9 is 8 ahead and refused.
    const int32_t off = static_cast<int16_t>(static_cast<uint16_t>(number - expected));
    if (off <= -ring || off >= ring) return false;
  }
  // Only an accepted number gets here, so a stale footer cannot shift the base, while a gap from
  // lost frames is absorbed into it.
  m_counted = true;
  m_frame = frame;
  m_number = number;
  return true;
}

// Replaces the base without the distance test in owns, so the caller must already know that the
// number belongs to the frame.
void footer_numbering::count_from(int64_t frame, uint16_t number) {
  std::lock_guard guard(m_lock);
  m_counted = true;
  m_frame = frame;
  m_number = number;
}

}  // namespace zyra
