#include "recording/zyimg_blocks.h"

#include <algorithm>
#include <bit>

namespace zyra {

void zyimg_writer::put(std::size_t offset, uint64_t value, std::size_t width) {
  if (offset > m_block.size() || width > m_block.size() - offset) return;
  for (std::size_t byte = 0; byte < width; ++byte)
    m_block[offset + byte] = static_cast<std::byte>((value >> (8 * byte)) & 0xFF);
}

void zyimg_writer::put_f64(std::size_t offset, double value) { put(offset, std::bit_cast<uint64_t>(value), 8); }

void zyimg_writer::put_text(std::size_t offset, std::size_t width, std::string_view text) {
  if (offset > m_block.size()) return;
  std::size_t length = std::min({text.size(), width, m_block.size() - offset});
  std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length),
                 m_block.begin() + static_cast<std::ptrdiff_t>(offset),
                 [](char c) { return static_cast<std::byte>(c); });
}

void zyimg_writer::put_bytes(std::size_t offset, std::span<const std::byte> bytes) {
  if (offset > m_block.size()) return;
  std::size_t length = std::min(bytes.size(), m_block.size() - offset);
  std::copy_n(bytes.begin(), length, m_block.begin() + static_cast<std::ptrdiff_t>(offset));
}

void encode_file_header(std::span<std::byte> block, const zyimg_file_header& header) {
  zyimg_writer out(block);
  out.put_text(0, sizeof zyimg_signature, std::string_view(zyimg_signature, 5));
  out.put_i32(8, header.version);
  out.put_i32(32, header.sessionCount);
  out.put_i32(36, header.totalFrames);
  out.put_i64(40, header.headerSize);
  out.put_i64(48, header.fileMetaPos);
  out.put_i32(56, header.fileTextSize);
  out.put_i64(64, header.fileBinaryPos);
  out.put_i32(72, header.fileBinarySize);
  out.put_i32(76, header.fileBinaryKind);
  out.put_i32(80, header.fileTextCapacity);
  out.put_i32(84, header.fileBinaryCapacity);
}

namespace {
void encode_view_entry(zyimg_writer& out, std::size_t at, uint16_t view_number, const zyimg_view_entry& entry) {
  out.put_u16(at + 0, view_number);
  out.put_u16(at + 2, zyimg_entry_format);
  out.put_i32(at + 4, entry.frameCount);
  out.put_i32(at + 8, entry.pixelType);
  out.put_i32(at + 12, entry.dataForm);
  out.put_i32(at + 16, entry.width);
  out.put_i32(at + 20, entry.height);
  out.put_i32(at + 24, entry.rowBytes);
  out.put_i32(at + 28, entry.frameBytes);
  out.put_i32(at + 32, entry.left);
  out.put_i32(at + 36, entry.top);
  out.put_i64(at + 40, entry.dataOffset);
  out.put_i64(at + 48, entry.positionTableOffset);
  out.put_i32(at + 56, entry.framesPerRecord);
  out.put_i32(at + 60, entry.recordStride);
  out.put_i32(at + 64, entry.layoutKind);
  out.put_i32(at + 68, entry.headerBytes);
}

// A reference of the session index: offset, then the block's type word and its size.
void put_reference(zyimg_writer& out, std::size_t at, int32_t type, const std::optional<zyimg_reference>& reference) {
  if (!reference) return;
  out.put_i64(at, reference->offset);
  out.put_i32(at + 8, type);
  out.put_i32(at + 12, reference->size);
}

void put_item_head(zyimg_writer& out, int32_t tag, const zyimg_item_head& head) {
  out.put_i32(0, tag);
  out.put_i32(4, head.storage);
  out.put_i64(8, head.itemOffset);
}

constexpr int32_t item_tag_plain = 1;
constexpr int32_t item_tag_time_stamps = 0x10000;
constexpr int32_t item_view_record_bytes = 16;
constexpr int32_t time_stamp_width = 4;
constexpr int32_t directory_entry_bytes = 16;
constexpr int32_t camera_info_reference_type = 3;
}  // namespace

void encode_session_header(std::span<std::byte> block, const zyimg_session_header& header) {
  zyimg_writer out(block);
  out.put_i64(0, header.sessionSize);
  out.put_i32(24, header.version);
  out.put_i32(28, static_cast<int32_t>(header.views.size()));
  out.put_i64(32, header.indexOffset);
  for (std::size_t view = 0; view < header.views.size(); ++view) {
    encode_view_entry(out, static_cast<std::size_t>(zyimg_session_header_bytes + zyimg_view_entry_bytes * view),
                      static_cast<uint16_t>(view + 1), header.views[view]);
  }
}

void encode_session_index(std::span<std::byte> block, const zyimg_session_index& index) {
  constexpr int32_t directory_type = 2;
  constexpr int32_t metadata_index_type = 1;
  zyimg_writer out(block);
  out.put_i32(0, index.version);
  put_reference(out, 8, directory_type, index.directory);
  put_reference(out, 24, metadata_index_type, index.sessionMetaIndex);
  out.put_i32(40, index.sessionTextCapacity);
  out.put_i32(44, index.sessionBinaryCapacity);
  put_reference(out, 48, metadata_index_type, index.frameMetaIndex);
  out.put_i32(64, index.frameTextCapacity);
  out.put_i32(68, index.frameBinaryCapacity);
}

void encode_directory(std::span<std::byte> block, const zyimg_directory& directory) {
  zyimg_writer out(block);
  out.put_i32(0, zyimg_version_bidirectional);
  for (std::size_t entry = 0; entry < directory.size(); ++entry) {
    if (!directory[entry]) continue;
    const std::size_t at = 8 + directory_entry_bytes * entry;
    out.put_i32(at, static_cast<int32_t>(entry + 1));
    out.put_i32(at + 4, directory[entry]->size);
    out.put_i64(at + 8, directory[entry]->offset);
  }
}

void encode_camera_info_reference(std::span<std::byte> block, int32_t part_a_length, int64_t offset) {
  zyimg_writer out(block);
  out.put_i32(0, camera_info_reference_type);
  out.put_i32(4, part_a_length);
  out.put_i64(8, offset);
}

void encode_frame_stamp_info(std::span<std::byte> block, const zyimg_item_head& head) {
  zyimg_writer out(block);
  put_item_head(out, item_tag_plain, head);
  out.put_u16(16, head.views);
  out.put_u16(18, head.itemLayout);
}

void encode_time_stamp_info(std::span<std::byte> block, const zyimg_item_head& head,
                            std::span<const zyimg_time_stamp_view> views) {
  zyimg_writer out(block);
  put_item_head(out, item_tag_time_stamps, head);
  out.put_i32(16, time_stamp_width);
  out.put_u16(20, head.views);
  out.put_u16(22, head.itemLayout);
  for (std::size_t view = 0; view < views.size() && view < zyimg_item_view_records; ++view) {
    const std::size_t at = 24 + item_view_record_bytes * view;
    out.put_i32(at, item_view_record_bytes);
    out.put_i32(at + 8, views[view].producer);
    out.put_i32(at + 12, views[view].event);
  }
}

void encode_header_entry_info(std::span<std::byte> block, const zyimg_item_head& head,
                              std::span<const zyimg_header_entry_view> views) {
  zyimg_writer out(block);
  // This block keeps its storage word where the others have their tag.
  out.put_i32(0, head.storage);
  out.put_i64(8, head.itemOffset);
  out.put_u16(16, head.views);
  out.put_u16(18, head.itemLayout);
  for (std::size_t view = 0; view < views.size() && view < zyimg_item_view_records; ++view) {
    const std::size_t at = 24 + item_view_record_bytes * view;
    out.put_i32(at, item_view_record_bytes);
    out.put_i32(at + 4, views[view].entrySize);
    out.put_i32(at + 8, views[view].entryOffset);
    out.put_i32(at + 12, views[view].bundle);
  }
}

void encode_direction_info(std::span<std::byte> block, const zyimg_item_head& head, int32_t session_flag) {
  zyimg_writer out(block);
  put_item_head(out, item_tag_plain, head);
  out.put_i32(20, session_flag);
  out.put_u16(28, head.views);
  out.put_u16(30, head.itemLayout);
}

void encode_processing_reference(std::span<std::byte> block, bool active, int64_t parameters_offset) {
  constexpr int32_t processing_reference_type = 1;
  zyimg_writer out(block);
  out.put_i32(0, processing_reference_type);
  out.put_i32(8, active ? 1 : 0);
  out.put_i64(16, parameters_offset);
}

void encode_processing_parameters(std::span<std::byte> block, const zyimg_processing_parameters& parameters) {
  zyimg_writer out(block);
  out.put_i32(0, parameters.kernelSize);
  out.put_i32(4, parameters.flags);
  for (std::size_t weight = 0; weight < parameters.weights.size(); ++weight)
    out.put_f64(8 + 8 * weight, parameters.weights[weight]);
  out.put_i32(208, parameters.level);
  out.put_i32(212, parameters.second);
}

void encode_position_table(std::span<std::byte> block, std::span<const int64_t> positions) {
  zyimg_writer out(block);
  for (std::size_t frame = 0; frame < positions.size(); ++frame)
    out.put_i64(zyimg_position_bytes * frame, positions[frame]);
}

void encode_metadata_record(std::span<std::byte> block, const zyimg_metadata_record& record) {
  zyimg_writer out(block);
  out.put_i64(0, record.textOffset);
  out.put_i32(8, record.textBytes);
  out.put_i64(16, record.binaryOffset);
  out.put_i32(24, record.binaryBytes);
  out.put_i32(28, record.binaryKind);
}

}  // namespace zyra
