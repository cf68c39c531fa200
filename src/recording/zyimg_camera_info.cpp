/*
 * Turns a zyimg_camera_info into the bytes of one block made of parts A to D, laid end to end.
 * zyimg_camera_info_bytes tells the caller how large the block must be, and encode_camera_info
 * then fills it through a single zyimg_writer. Both build on the same length helpers, so a change
 * to the shape of a part has to be made in its length helper and its encoder together, or the
 * parts after it move.
 */
#include "recording/zyimg_camera_info.h"

#include <algorithm>

#include "recording/zyimg_blocks.h"

namespace zyra {

namespace {

constexpr int64_t view_record_bytes = 24;
constexpr int64_t snapshot_head_bytes = 20;
constexpr int32_t snapshot_kind = 1;
constexpr int64_t region_head_bytes = 16;
constexpr int64_t region_entry_bytes = 24;

int64_t part_a_length(const record_layout& layout) {
  return block_length(layout, record_block_length::camera_info_part_a);
}
int64_t part_b_length(const record_layout& layout) {
  return block_length(layout, record_block_length::camera_info_part_b);
}

// Head plus ids, which is also where the values start within the snapshot. With 3 properties the
// ids end at 20 + 12 = 32 and the 8-byte values take the total to 56.
int64_t snapshot_ids_length(const zyimg_camera_info& info) {
  return snapshot_head_bytes + 4 * static_cast<int64_t>(info.propertyIds.size());
}
int64_t snapshot_length(const zyimg_camera_info& info) {
  if (info.propertyIds.empty()) return 0;
  return snapshot_ids_length(info) + 8 * static_cast<int64_t>(info.propertyIds.size());
}
int64_t regions_length(const zyimg_camera_info& info) {
  if (info.regionLists.empty()) return 0;
  int64_t length = region_head_bytes + region_entry_bytes * static_cast<int64_t>(info.regionLists.size());
  // The rectangles are counted in bytes, not in rectangles. Two lists of 8 and 16 bytes give 16 +
  // 2 * 24 + 24 = 88.
  for (const zyimg_region_list& list : info.regionLists) length += static_cast<int64_t>(list.rectangles.size());
  return length;
}

void encode_part_a(zyimg_writer& out, const zyimg_camera_info& info, const record_layout& layout) {
  const int64_t length = part_a_length(layout);
  out.put_i32(0, static_cast<int32_t>(length));
  out.put_i64(8, length);
  out.put_text(16, 32, info.moduleVersion);
  out.put_text(48, 32, info.driverVersion);
  out.put_text(80, 64, info.model);
  out.put_text(144, 16, info.cameraVersion);
  out.put_text(160, 32, info.cameraId);
  out.put_i32(192, info.views);
  // Part A has room for two view records, at 200 and 224. Further records are dropped, while the
  // view count written above stays as given.
  const std::size_t records = std::min<std::size_t>(info.viewRecords.size(), zyimg_camera_info_view_records);
  for (std::size_t view = 0; view < records; ++view) {
    const std::size_t at = 200 + view_record_bytes * view;
    const zyimg_camera_view& record = info.viewRecords[view];
    out.put_i32(at, view_record_bytes);
    out.put_i32(at + 8, record.binning);
    out.put_i32(at + 12, record.verticalOffset);
    out.put_u16(at + 16, record.hpos);
    out.put_u16(at + 18, record.hsize);
    out.put_u16(at + 20, record.vpos);
    out.put_u16(at + 22, record.vsize);
  }
}

// Both positions count from the start of the whole block, not from part B; 0 marks a part that is
// absent.
void encode_part_b(zyimg_writer& out, std::size_t at, int64_t length, int64_t part_c, int64_t part_d) {
  out.put_i32(at, static_cast<int32_t>(length));
  out.put_i64(at + 8, part_c);
  out.put_i64(at + 24, part_d);
}

void encode_snapshot(zyimg_writer& out, std::size_t at, const zyimg_camera_info& info) {
  const int64_t ids_length = snapshot_ids_length(info);
  const std::size_t count = info.propertyIds.size();
  out.put_i32(at, static_cast<int32_t>(ids_length));
  out.put_i32(at + 4, snapshot_kind);
  out.put_i64(at + 8, ids_length);
  out.put_i32(at + 16, static_cast<int32_t>(count));
  for (std::size_t item = 0; item < count; ++item) {
    out.put_i32(at + snapshot_head_bytes + 4 * item, info.propertyIds[item]);
    // The ids decide the count, so a shorter value list is filled up with 0.0 instead of being
    // read past its end.
    double value = item < info.propertyValues.size() ? info.propertyValues[item] : 0.0;
    out.put_f64(at + static_cast<std::size_t>(ids_length) + 8 * item, value);
  }
}

void encode_regions(zyimg_writer& out, std::size_t at, const zyimg_camera_info& info) {
  const std::size_t count = info.regionLists.size();
  out.put_i32(at, region_head_bytes);
  out.put_i32(at + 8, static_cast<int32_t>(count));
  out.put_i32(at + 12, region_entry_bytes);
  // The rectangle bytes of all lists follow the last entry, so the entry table must keep its full
  // size before the first data position is known.
  std::size_t data = at + region_head_bytes + region_entry_bytes * count;
  for (std::size_t entry = 0; entry < count; ++entry) {
    const zyimg_region_list& list = info.regionLists[entry];
    const std::size_t entry_at = at + region_head_bytes + region_entry_bytes * entry;
    out.put_i32(entry_at, region_entry_bytes);
    out.put_i32(entry_at + 4, list.view);
    // The offset counts from the entry itself. With two lists, the first of 8 bytes, entry 0
    // stores 64 - 16 = 48 and entry 1 stores 72 - 40 = 32.
    out.put_i64(entry_at + 8, static_cast<int64_t>(data - entry_at));
    out.put_i32(entry_at + 16, list.kind);
    out.put_i32(entry_at + 20, static_cast<int32_t>(list.rectangles.size()));
    out.put_bytes(data, list.rectangles);
    data += list.rectangles.size();
  }
}

}  // namespace

int64_t zyimg_camera_info_bytes(const zyimg_camera_info& info, const record_layout& layout) {
  return part_a_length(layout) + part_b_length(layout) + snapshot_length(info) + regions_length(info);
}

void encode_camera_info(std::span<std::byte> block, const zyimg_camera_info& info, const record_layout& layout) {
  zyimg_writer out(block);
  const int64_t part_b = part_a_length(layout);
  const int64_t part_c = part_b + part_b_length(layout);
  // An empty snapshot has length 0, so part D then starts where part C would have.
  const int64_t part_d = part_c + snapshot_length(info);
  encode_part_a(out, info, layout);
  encode_part_b(out, static_cast<std::size_t>(part_b), part_b_length(layout), info.propertyIds.empty() ? 0 : part_c,
                info.regionLists.empty() ? 0 : part_d);
  if (!info.propertyIds.empty()) encode_snapshot(out, static_cast<std::size_t>(part_c), info);
  if (!info.regionLists.empty()) encode_regions(out, static_cast<std::size_t>(part_d), info);
}

}  // namespace zyra
