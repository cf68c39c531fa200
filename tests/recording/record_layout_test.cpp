#include "recording/record_layout.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(record_layout, header_blocks_round_up_to_the_alignment) {
  record_layout layout;
  recfile_set_alignment(layout, default_record_alignment);
  EXPECT_EQ(layout.alignment, 8u);
  EXPECT_EQ(block_length(layout, record_block_length::file_header), 112);
  EXPECT_EQ(block_length(layout, record_block_length::camera_info_reference), 16);

  recfile_set_alignment(layout, 0);
  EXPECT_EQ(block_length(layout, record_block_length::camera_info_part_a), 248) << "alignment 0 keeps the sizes";

  recfile_set_alignment(layout, 512);
  for (uint32_t size : layout.sizes) EXPECT_EQ(size, 512u);

  recfile_set_alignment(layout, 48);
  EXPECT_EQ(block_length(layout, record_block_length::file_header), 144);
  EXPECT_EQ(block_length(layout, record_block_length::end_marker), 144) << "a multiple stays";
  EXPECT_EQ(block_length(layout, record_block_length::camera_info_part_a), 288);
}

}  // namespace
}  // namespace zyra
