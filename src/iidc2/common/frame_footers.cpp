#include "iidc2/common/frame_footers.h"

#include <new>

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

uint8_t byte_at(std::span<const uint8_t> bytes, size_t at) { return at < bytes.size() ? bytes[at] : 0; }

uint32_t little_endian(std::span<const uint8_t> bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value |= uint32_t{byte_at(bytes, at + i)} << (8 * i);
  return value;
}

uint32_t big_endian(std::span<const uint8_t> bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | byte_at(bytes, at + i);
  return value;
}

}  // namespace

iidc2footerstamp parse_footer(std::span<const uint8_t> footer, footer_layout layout) {
  const bool little = layout == footer_layout::format3;
  const stamp_offsets& at = little ? k_format3Offsets : k_bigEndianOffsets;
  auto read = [&](size_t offset, size_t count) {
    return little ? little_endian(footer, offset, count) : big_endian(footer, offset, count);
  };
  return {.timeCounter = read(at.time, 4),
          .frameNumber = static_cast<uint16_t>(read(at.frame, 2)),
          .thirdWord = static_cast<uint16_t>(read(at.third, 2))};
}

void write_framedata(std::span<uint8_t, iidc2framedata_bytes> record, const iidc2footerstamp& stamp) {
  for (uint8_t& b : record) b = 0;
  for (size_t i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(stamp.timeCounter >> (8 * i));
  for (size_t i = 0; i < 2; ++i) record[4 + i] = static_cast<uint8_t>(stamp.frameNumber >> (8 * i));
  for (size_t i = 0; i < 2; ++i) record[6 + i] = static_cast<uint8_t>(stamp.thirdWord >> (8 * i));
}

iidc2footerstamp read_framedata(std::span<const uint8_t> record) {
  return {.timeCounter = little_endian(record, 0, 4),
          .frameNumber = static_cast<uint16_t>(little_endian(record, 4, 2)),
          .thirdWord = static_cast<uint16_t>(little_endian(record, 6, 2))};
}

bool footer_ring::make(uint32_t bytes, int32_t count) {
  release();
  if (bytes == 0 || count < 1) return false;
  // The ring sizes its block in 64 bits; one the allocator cannot take leaves no ring.
  if (m_ring.alloc(bytes, count).failed()) {
    release();
    return false;
  }
  try {
    m_table.assign(m_ring.frames().begin(), m_ring.frames().end());
  } catch (const std::bad_alloc&) {
    release();
    return false;
  }
  reset_counter();
  return true;
}

void footer_ring::release() {
  m_ring.clear();
  m_table.clear();
  reset_counter();
}

void footer_ring::reset_counter() {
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
  return m_ring.frame(static_cast<int32_t>(((index % n) + n) % n));
}

int32_t footer_ring::next_slot() const { return empty() ? 0 : static_cast<int32_t>(m_counter % m_ring.count()); }

}  // namespace zyra
