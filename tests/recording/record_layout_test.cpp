#include "recording/record_layout.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(record_layout, header_blocks_round_up_to_the_alignment) {
  record_layout layout;
  recfile_set_alignment(layout, default_record_alignment);
  EXPECT_EQ(layout.alignment, 8u);
  EXPECT_EQ(layout.sizes[0], 112u);
  EXPECT_EQ(layout.sizes[5], 16u);

  recfile_set_alignment(layout, 0);
  EXPECT_EQ(layout.sizes[10], 248u) << "alignment 0 keeps the sizes";

  recfile_set_alignment(layout, 512);
  for (uint32_t size : layout.sizes) EXPECT_EQ(size, 512u);

  recfile_set_alignment(layout, 48);
  EXPECT_EQ(layout.sizes[0], 144u);
  EXPECT_EQ(layout.sizes[1], 144u) << "a multiple stays";
  EXPECT_EQ(layout.sizes[10], 288u);
}

}  // namespace
}  // namespace zyra
