#include "base/int_set.h"

#include <gtest/gtest.h>

#include <vector>

namespace zyra {
namespace {

std::vector<int32_t> contents(const intset& set) { return {set.values().begin(), set.values().end()}; }

intset of(std::initializer_list<int32_t> values) {
  intset set;
  for (int32_t v : values) set.insert(v);
  return set;
}

TEST(intset, insert_keeps_order_and_grows_by_eight) {
  intset set = of({7, 1, 3});
  set.insert(5);
  set.insert(3);
  EXPECT_EQ(contents(set), (std::vector<int32_t>{1, 3, 5, 7}));

  intset grown;
  for (int32_t v = 0; v < 8; ++v) grown.insert(v);
  EXPECT_EQ(grown.capacity(), 8u);
  grown.insert(8);
  EXPECT_EQ(grown.capacity(), 16u);
  EXPECT_EQ(intset_count(&grown), 9);
  EXPECT_EQ(intset_count(nullptr), 0);
}

TEST(intset, ranges) {
  intset set;
  EXPECT_TRUE(set.fill_range(4, 10, 3));
  EXPECT_EQ(contents(set), (std::vector<int32_t>{4, 7, 10}));
  EXPECT_FALSE(set.fill_range(4, 3, 1));
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.fill_range(1, 5, 0));
  EXPECT_TRUE(set.fill_range(INT32_MAX - 1, INT32_MAX, 5));
  EXPECT_EQ(contents(set), (std::vector<int32_t>{INT32_MAX - 1}));

  intset some = of({3});
  some.insert_range(2, 5);
  EXPECT_EQ(contents(some), (std::vector<int32_t>{2, 3, 4, 5}));
}

struct step_case {
  int32_t from;
  int32_t n;
  bool moved;
  int32_t to;
};

TEST(intset, step_through_the_values) {
  const intset set = of({1, 2, 4, 8});
  for (const step_case& c :
       {step_case{4, 1, true, 8}, step_case{4, 2, false, 4}, step_case{4, -2, true, 1}, step_case{4, 0, true, 4},
        step_case{5, 1, true, 8}, step_case{5, -1, true, 4}, step_case{5, 0, false, 5}, step_case{0, 1, true, 1},
        step_case{0, -1, false, 0}, step_case{9, -1, true, 8}, step_case{9, 1, false, 9}, step_case{1, -1, false, 1}}) {
    int32_t value = c.from;
    EXPECT_EQ(set.step(value, c.n), c.moved) << c.from << " by " << c.n;
    EXPECT_EQ(value, c.to) << c.from << " by " << c.n;
  }
  int32_t value = 3;
  EXPECT_FALSE(intset().step(value, 1));
  EXPECT_FALSE(intset().step(value, 0));
}

}  // namespace
}  // namespace zyra
