// The blocks of a record file as bytes: one encoder for each, writing little-endian fields into a
// zeroed span of the block's aligned length. The caller sizes the span with zyimg_layout; a field
// that does not fit is left out rather than written past the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "recording/zyimg_layout.h"

namespace zyra {

// Little-endian fields at fixed offsets of a block.
class zyimg_writer {
 public:
  explicit zyimg_writer(std::span<std::byte> block) : m_block(block) {}

  void put_u16(std::size_t offset, uint16_t value) { put(offset, value, 2); }
  void put_i32(std::size_t offset, int32_t value) { put(offset, static_cast<uint32_t>(value), 4); }
  void put_i64(std::size_t offset, int64_t value) { put(offset, static_cast<uint64_t>(value), 8); }
  void put_f64(std::size_t offset, double value);
  // Zero-padded text in a field of `width` bytes; it keeps no terminator when it fills the field.
  void put_text(std::size_t offset, std::size_t width, std::string_view text);
  void put_bytes(std::size_t offset, std::span<const std::byte> bytes);

 private:
  void put(std::size_t offset, uint64_t value, std::size_t width);
  std::span<std::byte> m_block;
};

struct zyimg_file_header {
  int32_t version = zyimg_version_plain;
  int32_t sessionCount = 0;
  int32_t totalFrames = 0;
  int64_t headerSize = 0;
  int64_t fileMetaPos = 0;
  int32_t fileTextSize = 0;
  int64_t fileBinaryPos = 0;
  int32_t fileBinarySize = 0;
  int32_t fileBinaryKind = 0;
  int32_t fileTextCapacity = 0;
  int32_t fileBinaryCapacity = 0;
};
void encode_file_header(std::span<std::byte> block, const zyimg_file_header& header);

inline constexpr uint16_t zyimg_entry_format = 1;

struct zyimg_view_entry {
  int32_t frameCount = 0;
  int32_t pixelType = 0;
  int32_t dataForm = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  int32_t frameBytes = 0;
  int32_t left = 0;
  int32_t top = 0;
  int64_t dataOffset = 0;
  int64_t positionTableOffset = 0;
  int32_t framesPerRecord = 1;
  int32_t recordStride = 0;
  int32_t layoutKind = 0;
  int32_t headerBytes = 0;
};

struct zyimg_session_header {
  int64_t sessionSize = 0;
  int32_t version = zyimg_version_plain;
  int64_t indexOffset = 0;
  std::span<const zyimg_view_entry> views;
};
void encode_session_header(std::span<std::byte> block, const zyimg_session_header& header);

// A block that the session index points to; nothing while its position is unknown.
struct zyimg_reference {
  int64_t offset = 0;  // from the session index
  int32_t size = 0;
};

struct zyimg_session_index {
  int32_t version = zyimg_version_plain;
  std::optional<zyimg_reference> directory;
  std::optional<zyimg_reference> sessionMetaIndex;
  std::optional<zyimg_reference> frameMetaIndex;
  int32_t sessionTextCapacity = 0;
  int32_t sessionBinaryCapacity = 0;
  int32_t frameTextCapacity = 0;
  int32_t frameBinaryCapacity = 0;
};
void encode_session_index(std::span<std::byte> block, const zyimg_session_index& index);

// The directory lists these sub-blocks, in this order, with these type numbers (1 to 6).
inline constexpr std::array<zyimg_block, 6> zyimg_directory_blocks = {
    zyimg_block::camera_info_reference, zyimg_block::frame_stamp_info,     zyimg_block::time_stamp_info,
    zyimg_block::header_entry_info,     zyimg_block::processing_reference, zyimg_block::direction_info};

// One entry per directory block; an absent sub-block has none.
using zyimg_directory = std::array<std::optional<zyimg_reference>, zyimg_directory_blocks.size()>;
void encode_directory(std::span<std::byte> block, const zyimg_directory& directory);

void encode_camera_info_reference(std::span<std::byte> block, int32_t part_a_length, int64_t offset);

// `storage` of the item blocks.
inline constexpr int32_t item_storage_records = 2;
inline constexpr int32_t item_storage_bundle_buffers = 3;
inline constexpr int64_t item_absent = -1;
inline constexpr int32_t zyimg_item_view_records = 2;  // room in the time stamp and header entry blocks

// The head that the four item blocks share.
struct zyimg_item_head {
  int32_t storage = item_storage_records;
  int64_t itemOffset = item_absent;
  uint16_t views = 1;
  uint16_t itemLayout = 0;
};

struct zyimg_time_stamp_view {
  int32_t producer = 1;  // TIME STAMP PRODUCER
  int32_t event = 0;     // event bit at which the view stamps its frames
};

struct zyimg_header_entry_view {
  int32_t entrySize = 0;
  int32_t entryOffset = 0;
  int32_t bundle = 0;
};

void encode_frame_stamp_info(std::span<std::byte> block, const zyimg_item_head& head);
void encode_time_stamp_info(std::span<std::byte> block, const zyimg_item_head& head,
                            std::span<const zyimg_time_stamp_view> views);
void encode_header_entry_info(std::span<std::byte> block, const zyimg_item_head& head,
                              std::span<const zyimg_header_entry_view> views);
void encode_direction_info(std::span<std::byte> block, const zyimg_item_head& head, int32_t session_flag);

void encode_processing_reference(std::span<std::byte> block, bool active, int64_t parameters_offset);

inline constexpr int32_t max_processing_weights = 25;

struct zyimg_processing_parameters {
  int32_t kernelSize = 0;
  int32_t flags = 0;  // bit 0: the weight table is present
  std::array<double, max_processing_weights> weights{};
  int32_t level = 0;
  int32_t second = 0;

  bool operator==(const zyimg_processing_parameters&) const = default;
};
inline constexpr int32_t processing_has_weights = 0x1;
void encode_processing_parameters(std::span<std::byte> block, const zyimg_processing_parameters& parameters);

// One table of positions (from the frame data block); the rest of its aligned length stays zero.
void encode_position_table(std::span<std::byte> block, std::span<const int64_t> positions);

// One record of a metadata index; offsets from the session index.
struct zyimg_metadata_record {
  int64_t textOffset = 0;
  int32_t textBytes = 0;
  int64_t binaryOffset = 0;
  int32_t binaryBytes = 0;
  int32_t binaryKind = 0;
};
void encode_metadata_record(std::span<std::byte> block, const zyimg_metadata_record& record);

}  // namespace zyra
