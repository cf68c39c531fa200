/*
 * Checks where blocks land in a session and how long they are. A set of capabilities yields an
 * ordered block sequence, and a session shape supplies the counts and byte totals; a block's
 * offset is the sum of the lengths before it. Most expected values are written as sums of the
 * format's lengths, so a failing one shows which term is off. The later tests cover the
 * arrangement of views within a record and the choice of version word.
 */
#include "recording/zyimg_layout.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

// Lengths from the format: header 56 + 88 per view, index 88, directory 104, reference 16,
// frame stamps 24, time stamps 56, direction 32, camera information parts A 248 and B 32.
zyimg_session_shape one_view(int64_t alignment) {
  // The layout supplies the camera information lengths for the same alignment as the shape. The
  // two must agree, or the sum would mix padded and unpadded blocks.
  record_layout layout;
  recfile_set_alignment(layout, static_cast<uint32_t>(alignment));
  return {.alignment = alignment,
          .views = 1,
          .frames = 0,
          .camera_info_bytes = block_length(layout, record_block_length::camera_info_part_a) +
                               block_length(layout, record_block_length::camera_info_part_b)};
}

TEST(zyimg_layout, plain_sessions_find_their_frame_data) {
  const zyimg_block_sequence blocks = zyimg_session_blocks({});
  // 144 + 88 + 104 + 16 + 24 + 56 + 32 + 280 = 744, the last term being camera information parts A
  // and B.
  EXPECT_EQ(zyimg_block_offset(blocks, zyimg_block::frame_data, one_view(8)), 744);
  // Seven blocks of one sector each come first, then two sectors of camera information.
  EXPECT_EQ(zyimg_block_offset(blocks, zyimg_block::frame_data, one_view(512)), 7 * 512 + 1024);
  // A block outside the sequence has no offset; the empty result differs from an offset of 0,
  // which is the session header's.
  EXPECT_FALSE(zyimg_block_offset(blocks, zyimg_block::header_entry_info, one_view(8)));
}

TEST(zyimg_layout, session_headers_end_markers_and_fixed_blocks) {
  zyimg_session_shape shape = one_view(8);
  EXPECT_EQ(zyimg_block_length(zyimg_block::session_header, shape), 144);
  shape.views = 2;
  EXPECT_EQ(zyimg_block_length(zyimg_block::session_header, shape), 232);

  shape = one_view(512);
  shape.frames = 3;
  for (zyimg_block id : {zyimg_block::session_header, zyimg_block::session_index, zyimg_block::directory,
                         zyimg_block::camera_info_reference, zyimg_block::frame_stamp_info,
                         zyimg_block::time_stamp_info, zyimg_block::header_entry_info, zyimg_block::direction_info,
                         zyimg_block::processing_reference, zyimg_block::session_meta_index})
    EXPECT_EQ(zyimg_block_length(id, shape), 512) << static_cast<uint32_t>(id);
  // Padding applies to each record, not to the total: 3 * 32 = 96 bytes would otherwise fit in one
  // sector.
  EXPECT_EQ(zyimg_block_length(zyimg_block::frame_meta_index, shape), 3 * 512) << "one sector per frame record";
  EXPECT_EQ(zyimg_block_length(zyimg_block::reserved_2, shape), 0);
}

TEST(zyimg_layout, capabilities_choose_the_blocks_in_file_order) {
  using enum zyimg_block;
  const zyimg_block_sequence all =
      zyimg_session_blocks({.header_entries = true, .frame_processing = true, .position_tables = true});
  const std::vector<zyimg_block> expected = {
      session_header,        session_index,     directory,       camera_info_reference, frame_stamp_info,
      time_stamp_info,       header_entry_info, direction_info,  processing_reference,  camera_info,
      processing_parameters, frame_data,        position_tables, frame_meta_index,      frame_meta,
      session_meta_index,    session_meta};
  EXPECT_EQ(std::vector<zyimg_block>(all.blocks().begin(), all.blocks().end()), expected);
  // Without capabilities four blocks drop out: the header entries, the position tables, and both
  // the reference and the parameters of frame processing.
  EXPECT_EQ(zyimg_session_blocks({}).count, expected.size() - 4);
  EXPECT_TRUE(is_zyimg_block(0x53000));
  EXPECT_FALSE(is_zyimg_block(0x400));
}

TEST(zyimg_layout, trailing_blocks_follow_the_written_frame_data) {
  const zyimg_block_sequence blocks = zyimg_session_blocks({.position_tables = true});
  zyimg_session_shape shape = one_view(8);
  shape.views = 2;
  shape.frames = 3;
  // An odd count shows that the frame data isn't rounded up: the position tables start at exactly
  // data + 1001.
  shape.frame_data_bytes = 1001;  // as counted: records of varying size
  shape.frame_meta_bytes = 5;
  shape.session_meta_bytes = 9;
  const int64_t data = 232 + 88 + 104 + 16 + 24 + 56 + 32 + 280;
  EXPECT_EQ(zyimg_block_offset(blocks, zyimg_block::frame_data, shape), data);
  EXPECT_EQ(zyimg_block_offset(blocks, zyimg_block::position_tables, shape), data + 1001);
  // Two views have a table each, with 3 frames * 8 bytes = 24 bytes.
  EXPECT_EQ(zyimg_block_offset(blocks, zyimg_block::frame_meta_index, shape), data + 1001 + 2 * 24);
  // There are 2 * 3 = 6 frame records of 32 bytes, and the 5 bytes of frame metadata are rounded
  // up to 8.
  EXPECT_EQ(zyimg_block_offset(blocks, zyimg_block::session_meta_index, shape), data + 1001 + 48 + 6 * 32 + 8);
  // The 9 bytes of session metadata round up to 16, so the session ends at 832 + 1297 = 2129.
  EXPECT_EQ(zyimg_session_length(blocks, shape), data + 1001 + 48 + 192 + 8 + 32 + 16);
}

struct stride_case {
  const char* name;
  zyimg_record_shape shape;
  int64_t stride;
  std::array<int64_t, 2> offsets;
  int32_t layoutKind;
};

TEST(zyimg_layout, records_of_views_and_bundles) {
  // One frame of both views takes 100 + 50 image bytes and 8 + 8 header bytes, 166 in all. The
  // views differ in size so that swapped offsets show.
  const std::array<zyimg_view_format, 2> views = {
      {{.frameBytes = 100, .headerBytes = 8}, {.frameBytes = 50, .headerBytes = 8}}};
  const std::array<stride_case, 6> cases = {{
      {"two views", {}, 166, {0, 100}, 0},
      {"bundles of 3", {.bundle = 3}, 3 * 166, {0, 100}, 0},
      {"a bundle in one buffer", {.bundle = 3, .bundleInOneBuffer = true}, 166, {0, 100}, 0},
      {"by view", {.layoutCode = view_layout_by_view, .bundle = 2}, 2 * 2 * 166, {0, 200}, 0},
      {"one image", {.layoutCode = view_layout_one_image}, 166, {0, 0}, 1},
      {"trailer in place of the headers", {.trailerBytes = 32}, 150 + 32, {0, 100}, 0},
  }};
  for (const stride_case& c : cases) {
    EXPECT_EQ(zyimg_record_stride(views, c.shape), c.stride) << c.name;
    std::array<int64_t, 2> offsets{};
    // Offsets count image bytes, not headers: view 1 starts at 100, not 108. By view with bundles
    // of 2, both of view 0's frames come first, so it starts at 200.
    zyimg_view_data_offsets(views, c.shape, offsets);
    EXPECT_EQ(offsets, c.offsets) << c.name;
    EXPECT_EQ(zyimg_layout_kind(c.shape), c.layoutKind) << c.name;
  }
  zyimg_record_shape reduced{
      .layoutCode = view_layout_stacked, .multiView = true, .view0DataForm = data_form_varying_size};
  std::array<int64_t, 2> offsets{};
  zyimg_view_data_offsets(views, reduced, offsets);
  EXPECT_EQ(offsets[1], 0) << "reduced frames of several views share the record start";
  EXPECT_EQ(zyimg_layout_kind(reduced), 2);
}

TEST(zyimg_layout, version_words) {
  EXPECT_EQ(zyimg_version_for(false, 8), 0x1000000);
  EXPECT_EQ(zyimg_version_for(false, 512), 0x2000000);
  // A true first argument changes the word even at alignment 8, where false gives the plain
  // version.
  EXPECT_EQ(zyimg_version_for(true, 8), 0x2010000);
}

}  // namespace
}  // namespace zyra
