// Where the blocks of a record file lie. A session is a fixed sequence of blocks chosen by the
// camera's capabilities when it starts; one table gives each block's length rule and presence
// rule, and every position, session length and pre-extension is a walk over that sequence.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "frames/frame_layout.h"
#include "recording/record_layout.h"

namespace zyra {

inline constexpr char zyimg_signature[8] = {'Z', 'Y', 'I', 'M', 'G', 0, 0, 0};

// Version words: bidirectional readout, sector-aligned blocks, and the first form.
inline constexpr int32_t zyimg_version_plain = 0x1000000;
inline constexpr int32_t zyimg_version_aligned = 0x2000000;
inline constexpr int32_t zyimg_version_bidirectional = 0x2010000;
inline constexpr int32_t zyimg_sector_alignment = 512;

// The version that a header written now carries.
constexpr int32_t zyimg_version_for(bool bidirectional, int64_t alignment) {
  if (bidirectional) return zyimg_version_bidirectional;
  return alignment == zyimg_sector_alignment ? zyimg_version_aligned : zyimg_version_plain;
}

enum class zyimg_block : uint32_t {
  session_header = 1,
  session_index = 2,
  frame_data = 3,
  directory = 0x100,
  session_meta_index = 0x200,
  frame_meta_index = 0x300,
  camera_info_reference = 0x1100,
  frame_stamp_info = 0x2100,
  time_stamp_info = 0x3100,
  header_entry_info = 0x4100,
  processing_reference = 0x5100,
  direction_info = 0x6100,
  session_meta = 0x10200,
  frame_meta = 0x10300,
  camera_info = 0x51000,
  reserved_1 = 0x52000,
  reserved_2 = 0x53000,
  reserved_3 = 0x54000,
  processing_parameters = 0x55000,
  position_tables = 0x56000,
};

// Unrounded lengths of the blocks whose length does not depend on the session.
inline constexpr int64_t zyimg_session_header_bytes = 56;
inline constexpr int64_t zyimg_view_entry_bytes = 88;
inline constexpr int64_t zyimg_processing_reference_bytes = 24;
inline constexpr int64_t zyimg_processing_parameters_bytes = 216;
inline constexpr int64_t zyimg_position_bytes = 8;

// What decides which blocks a session has.
struct zyimg_capabilities {
  bool header_entries = false;    // the camera keeps per-frame entries from its frame headers
  bool frame_processing = false;  // host-side frame processing is offered
  bool position_tables = false;   // frames of varying size (reduced or compressed data)
};

// Everything a block length depends on.
struct zyimg_session_shape {
  int64_t alignment = default_record_alignment;
  int32_t views = 1;
  int32_t frames = 0;
  int64_t camera_info_bytes = 0;   // unrounded
  int64_t frame_data_bytes = 0;    // as written; not rounded
  int64_t frame_meta_bytes = 0;    // text and binary of every view and frame
  int64_t session_meta_bytes = 0;  // session text and binary
};

inline constexpr std::size_t zyimg_max_session_blocks = 17;

// A session's blocks in file order.
struct zyimg_block_sequence {
  std::array<zyimg_block, zyimg_max_session_blocks> ids{};
  std::size_t count = 0;

  std::span<const zyimg_block> blocks() const { return {ids.data(), count}; }
  bool has(zyimg_block id) const;
};

zyimg_block_sequence zyimg_session_blocks(zyimg_capabilities capabilities);

// The aligned length of a block; 0 for the reserved ids.
int64_t zyimg_block_length(zyimg_block id, const zyimg_session_shape& shape);
// Offset of a block from the session start; nothing when the session has no such block.
std::optional<int64_t> zyimg_block_offset(const zyimg_block_sequence& sequence, zyimg_block id,
                                          const zyimg_session_shape& shape);
// Sum of all block lengths: the session's size once its trailing blocks are written.
int64_t zyimg_session_length(const zyimg_block_sequence& sequence, const zyimg_session_shape& shape);
// True for the ids that may stand in a session's block table.
bool is_zyimg_block(uint32_t id);

// The frame format of one view, as its per-view entry of the session header describes it.
struct zyimg_view_format {
  int32_t frameBytes = 0;
  int32_t headerBytes = 0;
};

// How a camera lays several views and bundled images into one frame record.
struct zyimg_record_shape {
  int32_t layoutCode = 0;  // the camera's view layout code
  int32_t bundle = 1;      // FRAMEBUNDLE NUMBER in effect, 1 without bundling
  bool bundleInOneBuffer = false;
  bool multiView = false;  // the camera reports several views per frame
  int32_t view0DataForm = 0;
  int32_t trailerBytes = 0;  // the record's frame information area when it is a trailer
};

inline constexpr int32_t view_layout_stacked = 1;
inline constexpr int32_t view_layout_by_view = 2;
inline constexpr int32_t view_layout_one_image = 3;
inline constexpr int32_t data_form_varying_size = 4;
inline constexpr int32_t data_form_kind_mask = 0x7;

inline constexpr bool is_varying_size_form(int32_t data_form) {
  return (data_form & data_form_kind_mask) == data_form_varying_size;
}

int32_t zyimg_frames_per_record(const zyimg_record_shape& shape);
// Bytes from one frame record to the next.
int64_t zyimg_record_stride(std::span<const zyimg_view_format> views, const zyimg_record_shape& shape);
// Offset of each view's first image from the frame data block.
void zyimg_view_data_offsets(std::span<const zyimg_view_format> views, const zyimg_record_shape& shape,
                             std::span<int64_t> offsets);
int32_t zyimg_layout_kind(const zyimg_record_shape& shape);

}  // namespace zyra
