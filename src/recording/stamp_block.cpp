#include "recording/stamp_block.h"

#include <cstring>

#include "frames/frame_layout.h"

namespace zyra {

bool stamp_block::allocate(int32_t views, int32_t images_per_write) {
  if (!m_bytes.empty() || views < 1 || images_per_write < 1) return false;
  const int64_t bytes = int64_t{views} * images_per_write * stamp_bytes_per_image;
  m_bytes.assign(static_cast<std::size_t>(round_up_to(bytes, m_alignment)), std::byte{0});
  m_views = views;
  m_images = images_per_write;
  return true;
}

void stamp_block::free() {
  m_bytes.clear();
  m_views = 0;
  m_images = 0;
}

// For each view: its frame stamps of every image, then its time stamps.
std::optional<std::size_t> stamp_block::frame_stamp_offset(std::size_t length, int32_t view, int32_t image) const {
  if (length != m_bytes.size() || view < 0 || view >= m_views || image < 0 || image >= m_images) return std::nullopt;
  return static_cast<std::size_t>(view) * m_images * stamp_bytes_per_image + static_cast<std::size_t>(image) * 4;
}

std::size_t stamp_block::time_stamp_offset(int32_t view, int32_t image) const {
  return static_cast<std::size_t>(view) * m_images * stamp_bytes_per_image + static_cast<std::size_t>(m_images) * 4 +
         static_cast<std::size_t>(image) * 8;
}

bool stamp_block::set_frame_stamp(int32_t image, int32_t stamp, int32_t view) {
  std::optional<std::size_t> offset = frame_stamp_offset(m_bytes.size(), view, image);
  if (!offset) return false;
  std::memcpy(m_bytes.data() + *offset, &stamp, sizeof stamp);
  return true;
}

bool stamp_block::set_time_stamp(int32_t image, uint32_t low, uint32_t high, int32_t view) {
  if (!frame_stamp_offset(m_bytes.size(), view, image)) return false;
  const std::size_t offset = time_stamp_offset(view, image);
  std::memcpy(m_bytes.data() + offset, &low, sizeof low);
  std::memcpy(m_bytes.data() + offset + 4, &high, sizeof high);
  return true;
}

std::optional<int32_t> stamp_block::frame_stamp(std::span<const std::byte> block, int32_t view, int32_t image) const {
  std::optional<std::size_t> offset = frame_stamp_offset(block.size(), view, image);
  if (!offset) return std::nullopt;
  int32_t stamp = 0;
  std::memcpy(&stamp, block.data() + *offset, sizeof stamp);
  return stamp;
}

std::optional<int64_t> stamp_block::time_stamp(std::span<const std::byte> block, int32_t view, int32_t image) const {
  if (!frame_stamp_offset(block.size(), view, image)) return std::nullopt;
  int64_t stamp = 0;
  std::memcpy(&stamp, block.data() + time_stamp_offset(view, image), sizeof stamp);
  return stamp;
}

}  // namespace zyra
