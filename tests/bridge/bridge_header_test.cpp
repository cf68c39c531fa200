// The bridge contract reads the same in C and in C++.
#include <gtest/gtest.h>

#include "zyra/bridge.h"

extern "C" size_t bridge_header_c_size(int which);

TEST(bridge_header, c_and_cpp_agree_on_the_layouts) {
  EXPECT_EQ(bridge_header_c_size(0), sizeof(grab_alloc_buffers));
  EXPECT_EQ(bridge_header_c_size(1), sizeof(grab_attach_userbuffers));
  EXPECT_EQ(bridge_header_c_size(2), sizeof(grab_copy_frame));
  EXPECT_EQ(bridge_header_c_size(3), offsetof(grab_alloc_buffers, region_list));
  EXPECT_EQ(bridge_header_c_size(4), sizeof(grab_named_param_request));
}
