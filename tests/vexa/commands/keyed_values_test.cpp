/*
 * Exercises a small fixed table inside the camera state, where entries are ordered by key and then
 * subkey and looked up only under a matching type code. Insertion takes value, key and subkey in
 * that order, and the range query reads the subkeys, not the values.
 */
#include <gtest/gtest.h>

#include "vexa/commands/camera_state.h"

namespace zyra {
namespace {

struct keyed_camera : ::testing::Test {
  keyed_camera() { camera.m_typeCode = 37; }
  vexa_camstate camera;
};

TEST_F(keyed_camera, values_stay_sorted_by_key_and_subkey_and_are_replaced_in_place) {
  camera.set_keyedvalue(4, 3, 5000);
  camera.set_keyedvalue(8, 3, 3200);
  EXPECT_EQ(camera.m_keyedValues[0].value, 8);
  EXPECT_EQ(camera.m_keyedValues[1].value, 4);
  // Key 3 with subkey 3200 exists already, so its value changes from 8 to 9 and no third entry
  // appears; key 0 marks an unused slot.
  camera.set_keyedvalue(9, 3, 3200);
  EXPECT_EQ(camera.m_keyedValues[0].value, 9);
  EXPECT_EQ(camera.m_keyedValues[1].subkey, 5000);
  EXPECT_EQ(camera.m_keyedValues[2].key, 0);
}

TEST_F(keyed_camera, a_full_table_drops_its_last_entry_for_one_that_sorts_before) {
  // Eight entries fill the table, so the later insert at key 1 shifts the others and pushes out
  // value 8.
  for (int32_t n = 1; n <= 8; ++n) camera.set_keyedvalue(n, 5, n);
  camera.set_keyedvalue(99, 9, 0);  // sorts last: not stored
  EXPECT_EQ(camera.m_keyedValues[7].value, 8);
  camera.set_keyedvalue(0, 1, 0);
  EXPECT_EQ(camera.m_keyedValues[0].key, 1);
  EXPECT_EQ(camera.m_keyedValues[7].value, 7);
}

TEST_F(keyed_camera, the_range_walks_the_subkeys_of_key_3) {
  // The table the view builds for the white-balance lamps.
  camera.set_keyedvalue(0, 1, 0);
  camera.set_keyedvalue(4, 3, 5000);
  camera.set_keyedvalue(16, 4, 1);
  double min = -1, max = -1, step = -1;
  ASSERT_TRUE(camera.get_keyedvalue_range(min, max, step));
  EXPECT_EQ(min, 5000);
  EXPECT_EQ(max, 5000);
  EXPECT_EQ(step, 0);
  camera.set_keyedvalue(8, 3, 3200);
  ASSERT_TRUE(camera.get_keyedvalue_range(min, max, step));
  EXPECT_EQ(min, 3200);
  EXPECT_EQ(max, 5000);
  // The step is the gap between the two subkeys, 5000 - 3200 = 1800; with a single subkey it was
  // 0.
  EXPECT_EQ(step, 1800);
  EXPECT_TRUE(camera.has_keyedvalue_key(4));
  EXPECT_FALSE(camera.has_keyedvalue_key(2));

  camera.m_typeCode = 38;
  // On failure the outputs must stay as the caller set them.
  min = -1;
  EXPECT_FALSE(camera.get_keyedvalue_range(min, max, step));
  EXPECT_EQ(min, -1);
  EXPECT_FALSE(camera.has_keyedvalue_key(4));
}

TEST_F(keyed_camera, a_table_without_key_3_has_no_range) {
  double min = -1, max = -1, step = -1;
  EXPECT_FALSE(camera.get_keyedvalue_range(min, max, step));
  camera.set_keyedvalue(16, 4, 1);
  EXPECT_FALSE(camera.get_keyedvalue_range(min, max, step));
}

}  // namespace
}  // namespace zyra
