// The stamps of one write, as the camera view fills them before it queues a frame: for each view,
// the frame stamp of every image of the write, then its time stamp. The writer hands the block back
// with its written-frames report, and the record file enters the stamps into its tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zyra {

inline constexpr int32_t stamp_bytes_per_image = 12;  // i32 frame stamp and i64 time stamp

class stamp_block {
 public:
  // False when a block exists already or a count is below 1.
  bool allocate(int32_t views, int32_t images_per_write);
  void free();
  void set_rounding(int32_t alignment) { m_alignment = alignment > 0 ? alignment : 1; }

  std::span<std::byte> bytes() { return m_bytes; }
  std::span<const std::byte> bytes() const { return m_bytes; }
  int32_t views() const { return m_views; }
  int32_t images() const { return m_images; }

  // The stamps of image `image` of the write, of view `view`; false beyond the views or the images
  // of a write.
  bool set_frame_stamp(int32_t image, int32_t stamp, int32_t view = 0);
  bool set_time_stamp(int32_t image, uint32_t low, uint32_t high, int32_t view = 0);

  // The stamps of (view, image) in a block of that length; nothing when the length differs from
  // this block's or the view or image lies outside it.
  std::optional<int32_t> frame_stamp(std::span<const std::byte> block, int32_t view, int32_t image) const;
  std::optional<int64_t> time_stamp(std::span<const std::byte> block, int32_t view, int32_t image) const;

 private:
  std::optional<std::size_t> frame_stamp_offset(std::size_t length, int32_t view, int32_t image) const;
  std::size_t time_stamp_offset(int32_t view, int32_t image) const;

  std::vector<std::byte> m_bytes;
  int32_t m_views = 0;
  int32_t m_images = 0;
  int32_t m_alignment = 8;
};

}  // namespace zyra
