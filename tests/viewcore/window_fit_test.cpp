// The grabber's window around a line sensor's image: the whole line without a grid, the image's
// end rounded up to a size grid, a start rounded down to a position grid, the least width where
// the image ends at it, a window pulled back inside the aligned widest one, and the whole line
// when the fitted window would pass the widest; and a window split between two units.
#include "viewcore/toolkit/window_fit.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

struct across_case {
  const char* name;
  int64_t begin;
  int64_t end;
  window_grid grid;
  window_span want;
};

TEST(window_fit, the_window_across_follows_the_grid_of_the_limits) {
  const across_case cases[] = {
      {"no grid", 100, 300, {}, {0, 4096}},
      {"size grid only", 100, 300, {.sizeStep = 64}, {0, 320}},
      {"position grid only", 100, 300, {.positionStep = 32}, {96, 4000}},
      {"both grids", 100, 300, {.positionStep = 32, .sizeStep = 64, .sizeMin = 64, .sizeMax = 4096}, {96, 256}},
      {"least width", 0, 64, {.positionStep = 32, .sizeStep = 64, .sizeMin = 64, .sizeMax = 4096}, {0, 64}},
      {"raised to the least width",
       10,
       20,
       {.positionStep = 8, .sizeStep = 8, .sizeMin = 64, .sizeMax = 4096},
       {8, 64}},
      {"pulled back inside the aligned widest",
       4000,
       4090,
       {.positionStep = 16, .sizeStep = 128, .sizeMin = 128, .sizeMax = 4096, .alignment = 64},
       {3968, 128}},
      {"past the widest",
       4000,
       4090,
       {.positionStep = 16, .sizeStep = 128, .sizeMin = 128, .sizeMax = 4096},
       {0, 4096}},
  };
  for (const across_case& c : cases) {
    const window_span got = fit_window_across(c.begin, c.end, 4096, c.grid);
    EXPECT_EQ(got.start, c.want.start) << c.name;
    EXPECT_EQ(got.size, c.want.size) << c.name;
  }
}

TEST(window_fit, the_window_down_takes_one_grid_or_the_whole_frame) {
  const struct {
    window_grid grid;
    window_span want;
  } cases[] = {
      {{}, {0, 512}},
      {{.sizeStep = 8}, {0, 304}},
      {{.positionStep = 8}, {96, 416}},
      {{.positionStep = 8, .sizeStep = 8}, {0, 512}},
  };
  for (const auto& c : cases) {
    const window_span got = fit_window_down(100, 300, 512, c.grid);
    EXPECT_EQ(got.start, c.want.start);
    EXPECT_EQ(got.size, c.want.size);
  }
}

// A window on a line of two 2048-pixel units: inside the first, across both, inside the second.
TEST(window_fit, a_window_splits_at_the_units_border) {
  const struct {
    int64_t position;
    int64_t size;
    std::array<window_span, 2> want;
  } cases[] = {
      {100, 500, {window_span{100, 500}, {0, 0}}},
      {1000, 2000, {window_span{1000, 1048}, {0, 952}}},
      {2048, 4096, {window_span{0, 0}, {0, 2048}}},
      {3000, 500, {window_span{0, 0}, {952, 500}}},
  };
  for (const auto& c : cases) {
    const std::array<window_span, 2> got = split_at_unit(c.position, c.size, 2048);
    for (size_t u = 0; u < got.size(); ++u) {
      EXPECT_EQ(got[u].start, c.want[u].start) << c.position << " unit " << u;
      EXPECT_EQ(got[u].size, c.want[u].size) << c.position << " unit " << u;
    }
  }
}

}  // namespace
}  // namespace zyra
