/*
 * Computes where everything in a session lies, from one table of blocks with their length and
 * presence rules. zyimg_session_blocks filters that table by capability into a sequence, and the
 * offset and length functions walk the sequence, asking the table for each block's length under a
 * given shape. No position is stored, so a caller must pass the same sequence and shape values to
 * get matching answers. The functions at the end work one level lower, on the views and bundled
 * images inside a single frame record.
 */
#include "recording/zyimg_layout.h"

#include <algorithm>

namespace zyra {

namespace {

using length_rule = int64_t (*)(const zyimg_session_shape&);
using present_rule = bool (*)(zyimg_capabilities);

// One row of the table: the rules are plain function pointers, so a row can be a compile-time
// constant and adding a block means adding a row at its place in file order.
struct block_row {
  zyimg_block id;
  length_rule length;
  present_rule present;
};

int64_t aligned(int64_t bytes, const zyimg_session_shape& shape) { return round_up_to(bytes, shape.alignment); }

// Makes a length rule out of a constant, so that fixed blocks fit the same function pointer as the
// computed ones. At an alignment of 512, fixed_length<88> gives 512.
template <int64_t Bytes>
int64_t fixed_length(const zyimg_session_shape& shape) {
  return aligned(Bytes, shape);
}
int64_t no_length(const zyimg_session_shape&) { return 0; }
int64_t session_header_length(const zyimg_session_shape& shape) {
  return aligned(zyimg_session_header_bytes + zyimg_view_entry_bytes * shape.views, shape);
}
int64_t camera_info_length(const zyimg_session_shape& shape) { return aligned(shape.camera_info_bytes, shape); }
// Taken as it is, so the blocks behind the frame data start wherever its byte count ends.
int64_t frame_data_length(const zyimg_session_shape& shape) { return shape.frame_data_bytes; }
// Each view's table is rounded by itself, so every table takes whole alignment units. For 2 views,
// 100 frames and an alignment of 512, 800 bytes become 1024 and the block is 2048.
int64_t position_tables_length(const zyimg_session_shape& shape) {
  return shape.views * aligned(zyimg_position_bytes * shape.frames, shape);
}
int64_t frame_meta_index_length(const zyimg_session_shape& shape) {
  // Each 32-byte record is rounded, not the sum: 2 views of 100 frames at an alignment of 512 take
  // 200 * 512 = 102400 bytes. The widening comes first so that views times frames cannot overflow
  // 32 bits.
  return int64_t{shape.views} * shape.frames * aligned(32, shape);
}
int64_t frame_meta_length(const zyimg_session_shape& shape) { return aligned(shape.frame_meta_bytes, shape); }
int64_t session_meta_length(const zyimg_session_shape& shape) { return aligned(shape.session_meta_bytes, shape); }

bool always(zyimg_capabilities) { return true; }
bool never(zyimg_capabilities) { return false; }
bool with_header_entries(zyimg_capabilities caps) { return caps.header_entries; }
bool with_processing(zyimg_capabilities caps) { return caps.frame_processing; }
bool with_position_tables(zyimg_capabilities caps) { return caps.position_tables; }

// Every block in the order a session lays them out.
constexpr std::array<block_row, 20> block_rows = {{
    {.id = zyimg_block::session_header, .length = session_header_length, .present = always},
    {.id = zyimg_block::session_index, .length = fixed_length<88>, .present = always},
    {.id = zyimg_block::directory, .length = fixed_length<104>, .present = always},
    {.id = zyimg_block::camera_info_reference, .length = fixed_length<16>, .present = always},
    {.id = zyimg_block::frame_stamp_info, .length = fixed_length<24>, .present = always},
    {.id = zyimg_block::time_stamp_info, .length = fixed_length<56>, .present = always},
    {.id = zyimg_block::header_entry_info, .length = fixed_length<56>, .present = with_header_entries},
    {.id = zyimg_block::direction_info, .length = fixed_length<32>, .present = always},
    {.id = zyimg_block::processing_reference,
     .length = fixed_length<zyimg_processing_reference_bytes>,
     .present = with_processing},
    {.id = zyimg_block::camera_info, .length = camera_info_length, .present = always},
    {.id = zyimg_block::reserved_1, .length = no_length, .present = never},
    {.id = zyimg_block::reserved_2, .length = no_length, .present = never},
    {.id = zyimg_block::reserved_3, .length = no_length, .present = never},
    {.id = zyimg_block::processing_parameters,
     .length = fixed_length<zyimg_processing_parameters_bytes>,
     .present = with_processing},
    {.id = zyimg_block::frame_data, .length = frame_data_length, .present = always},
    {.id = zyimg_block::position_tables, .length = position_tables_length, .present = with_position_tables},
    {.id = zyimg_block::frame_meta_index, .length = frame_meta_index_length, .present = always},
    {.id = zyimg_block::frame_meta, .length = frame_meta_length, .present = always},
    {.id = zyimg_block::session_meta_index, .length = fixed_length<32>, .present = always},
    {.id = zyimg_block::session_meta, .length = session_meta_length, .present = always},
}};

// Finds reserved ids too, since they have rows; only an id without a row gives null.
const block_row* find_row(zyimg_block id) {
  auto row = std::find_if(block_rows.begin(), block_rows.end(), [id](const block_row& r) { return r.id == id; });
  return row == block_rows.end() ? nullptr : &*row;
}

}  // namespace

bool zyimg_block_sequence::has(zyimg_block id) const {
  auto list = blocks();
  return std::find(list.begin(), list.end(), id) != list.end();
}

zyimg_block_sequence zyimg_session_blocks(zyimg_capabilities capabilities) {
  zyimg_block_sequence sequence;
  for (const block_row& row : block_rows) {
    // The store has no bounds check. Of the 20 rows the three reserved ones are never present,
    // which leaves exactly the 17 that zyimg_max_session_blocks allows; another row that can be
    // present needs that constant raised.
    if (row.present(capabilities)) sequence.ids[sequence.count++] = row.id;
  }
  return sequence;
}

// An id without a row also has length 0, so a result of 0 does not tell an unknown block from a
// reserved one.
int64_t zyimg_block_length(zyimg_block id, const zyimg_session_shape& shape) {
  const block_row* row = find_row(id);
  return row != nullptr ? row->length(shape) : 0;
}

// Adds up the blocks in front of the wanted one, so only their shape values matter. With 2 views
// and an alignment of 512, the header's 56 + 176 = 232 bytes round to 512, which is the offset of
// the session index.
std::optional<int64_t> zyimg_block_offset(const zyimg_block_sequence& sequence, zyimg_block id,
                                          const zyimg_session_shape& shape) {
  int64_t offset = 0;
  for (zyimg_block block : sequence.blocks()) {
    if (block == id) return offset;
    offset += zyimg_block_length(block, shape);
  }
  return std::nullopt;
}

int64_t zyimg_session_length(const zyimg_block_sequence& sequence, const zyimg_session_shape& shape) {
  int64_t length = 0;
  for (zyimg_block block : sequence.blocks()) length += zyimg_block_length(block, shape);
  return length;
}

bool is_zyimg_block(uint32_t id) { return find_row(static_cast<zyimg_block>(id)) != nullptr; }

// A bundle in one buffer counts as a single image; otherwise a bundle of 4 gives 4. A bundle of 0
// or less is taken as 1.
int32_t zyimg_frames_per_record(const zyimg_record_shape& shape) {
  return shape.bundleInOneBuffer ? 1 : std::max(shape.bundle, 1);
}

int64_t zyimg_record_stride(std::span<const zyimg_view_format> views, const zyimg_record_shape& shape) {
  const int64_t images = zyimg_frames_per_record(shape);
  // A trailer is the record's frame information area: it stands once in place of the header bytes.
  const bool trailer = shape.trailerBytes > 0;
  int64_t stride = 0;
  for (const zyimg_view_format& view : views)
    stride += (int64_t{view.frameBytes} + (trailer ? 0 : view.headerBytes)) * images;
  if (shape.layoutCode == view_layout_by_view) stride *= std::max(shape.bundle, 1);
  // The trailer is added after the multiplications, so it counts once per record. One stacked view
  // of 1000 frame bytes and 16 header bytes in a bundle of 4 takes 4 * 1016 = 4064 bytes, or 4 *
  // 1000 + 32 = 4032 with a trailer of 32.
  return stride + (trailer ? shape.trailerBytes : 0);
}

void zyimg_view_data_offsets(std::span<const zyimg_view_format> views, const zyimg_record_shape& shape,
                             std::span<int64_t> offsets) {
  // In these cases no view has a start of its own within the record, so every view gets offset 0.
  const bool shared =
      shape.layoutCode == view_layout_one_image || (shape.multiView && shape.view0DataForm == data_form_varying_size);
  // In the by-view layout all bundled images of a view come before the next view. With 1000-byte
  // frames and a bundle of 4, view 1 starts at 4000; in the other layouts it starts at 1000.
  const int64_t images_before_next = shape.layoutCode == view_layout_by_view ? std::max(shape.bundle, 1) : 1;
  int64_t offset = 0;
  // Stops at the shorter span; offsets beyond the number of views keep what the caller put there.
  for (std::size_t view = 0; view < views.size() && view < offsets.size(); ++view) {
    offsets[view] = shared ? 0 : offset;
    offset += int64_t{views[view].frameBytes} * images_before_next;
  }
}

int32_t zyimg_layout_kind(const zyimg_record_shape& shape) {
  if (shape.layoutCode == view_layout_one_image) return 1;
  if (shape.layoutCode == view_layout_stacked && shape.view0DataForm == data_form_varying_size) return 2;
  return 0;
}

}  // namespace zyra
