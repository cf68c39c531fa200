// The back-focus sweep's figures worked by hand: the contrast of small frames at 8 and 16 bits,
// the exposure check, the crossing of a sweep's contrast and the range refinement; and a
// preparation that fails puts back only what it had read.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "iidc/back_focus_sweep.h"
#include "iidc/focus_contrast.h"
#include "iidc_fixture.h"
#include "zyra/bridge.h"

namespace zyra::test {
namespace {

// A frame of `width` x `height` samples of `bytes` each, sample (x, y) = value(x, y).
template <typename Value>
std::vector<uint8_t> frame_of(int32_t width, int32_t height, int32_t bytes, Value value) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * bytes);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const auto sample = static_cast<uint16_t>(value(x, y));
      std::memcpy(frame.data() + (static_cast<size_t>(y) * width + x) * bytes, &sample, static_cast<size_t>(bytes));
    }
  }
  return frame;
}

focus_window window_of(int32_t coding, int32_t width, int32_t height, int32_t bits) {
  const int32_t bytes = coding == iidc_coding_mono8 ? 1 : 2;
  return {.colourCoding = coding,
          .width = width,
          .height = height,
          .rowBytes = width * bytes,
          .frameBytes = int64_t{width} * height * bytes,
          .saturation = (int64_t{1} << bits) - 16};
}

// 176 x 136: a grid of 2 + 1 columns and rows 8 apart, from column 80 and row 2, 17 samples long.
// Along the rows x + 3y differs by 2 between samples two apart: 3 rows x 17 x 2 = 102; down the
// columns by 6: 3 x 17 x 6 = 306.
TEST(focus_contrast, the_grid_sums_differences_two_samples_apart) {
  const std::vector<uint8_t> frame = frame_of(176, 136, 1, [](int32_t x, int32_t y) { return x + 3 * y; });
  EXPECT_DOUBLE_EQ(frame_contrast(window_of(iidc_coding_mono8, 176, 136, 8), frame), 102 + 306);
  // 16-bit samples of a 178-wide frame: the offset (2 + 160) / 2 = 81 bytes goes down to 80, one
  // sample; rows of 1000 + 5x give 3 x 17 x 10, and nothing down the columns.
  const std::vector<uint8_t> wide = frame_of(178, 136, 2, [](int32_t x, int32_t) { return 1000 + 5 * x; });
  EXPECT_DOUBLE_EQ(frame_contrast(window_of(iidc_coding_mono16, 178, 136, 12), wide), 3 * 17 * 10);
  // Below 136 rows the column runs start two rows down, within the frame: 120 rows give ny = 0,
  // one row along (17 x 2) and 3 columns of rows 2 .. 0 -> none.
  const std::vector<uint8_t> low = frame_of(176, 120, 1, [](int32_t x, int32_t y) { return x + 3 * y; });
  EXPECT_DOUBLE_EQ(frame_contrast(window_of(iidc_coding_mono8, 176, 120, 8), low), 17 * 2);
  EXPECT_DOUBLE_EQ(frame_contrast(window_of(9, 176, 136, 8), frame), -1.0);
}

// Four samples a row at 8 bits, saturated from 240; half of that is 120.
TEST(focus_contrast, the_exposure_check_counts_a_rows_worth_of_saturated_samples) {
  struct exposure_case {
    const char* what;
    std::vector<uint8_t> samples;
    exposure_verdict verdict;
  };
  const exposure_case cases[] = {
      {"dim", {100, 100, 100, 100, 100, 100, 100, 100}, exposure_verdict::too_dark},
      {"three saturated", {130, 250, 250, 250, 100, 100, 100, 100}, exposure_verdict::good},
      {"four saturated, the last one", {100, 250, 250, 250, 100, 100, 100, 240}, exposure_verdict::too_bright},
      {"the first sample seeds the peak", {255, 100, 100, 100, 100, 100, 100, 100}, exposure_verdict::good},
  };
  for (const exposure_case& each : cases) {
    EXPECT_EQ(frame_window_check(window_of(iidc_coding_mono8, 4, 2, 8), each.samples, 0.5), each.verdict) << each.what;
  }
  EXPECT_EQ(frame_window_check(window_of(7, 4, 2, 8), cases[0].samples, 0.5), exposure_verdict::unknown_coding);
}

focus_series series_of(const std::vector<int32_t>& positions, const std::vector<double>& contrasts) {
  focus_series series;
  for (size_t i = 0; i < positions.size(); ++i) {
    series.append(positions[i], 0);
    series.contrasts[i] = contrasts[i];
  }
  return series;
}

TEST(focus_contrast, the_crossing_lies_on_the_flank_towards_the_higher_positions) {
  // Half of 1 .. 9 is 5: the down-sweep's first sample above it is index 3, and index 2 lies on
  // it; the up-sweep's last above it from index 3 down is 3, and index 4 lies on it.
  const focus_series peak = series_of({0, 10, 20, 30, 40, 50, 60}, {1, 2, 5, 9, 5, 2, 1});
  const std::optional<focus_crossing> down = crossing_index(peak, false);
  const std::optional<focus_crossing> up = crossing_index(peak, true);
  ASSERT_TRUE(down && up);
  EXPECT_EQ(down->position, 20);
  EXPECT_EQ(down->halfWidth, 10);
  EXPECT_EQ(up->position, 40);
  EXPECT_EQ(up->halfWidth, 10);
  EXPECT_DOUBLE_EQ(crossing_difference(peak, peak), 2.0 * (40 - 20) / (10 + 10));
  // Half of 0 .. 10 is 5, between 4 at 20 and 10 at 30: 20 + 10 x (5 - 4) / (10 - 4) = 21.67 -> 21.
  const focus_series skew = series_of({0, 10, 20, 30, 40, 50, 60}, {0, 0, 4, 10, 4, 0, 0});
  EXPECT_EQ(crossing_index(skew, false)->position, 21);
  // A flat series has no sample above its half: no crossing, and no difference.
  const focus_series flat = series_of({0, 10, 20, 30, 40, 50}, {3, 3, 3, 3, 3, 3});
  EXPECT_FALSE(crossing_index(flat, false));
  EXPECT_FALSE(crossing_index(flat, true));
  EXPECT_DOUBLE_EQ(crossing_difference(flat, peak), 0);
}

// 21 samples 50 apart over a stage of 0 .. 1000, the sharpest the 11th (500) with its right
// neighbour sharper than its left: the centre is 525.
TEST(focus_contrast, the_range_narrows_around_the_sharpest_sample) {
  std::vector<int32_t> positions;
  std::vector<double> contrasts;
  for (int32_t i = 0; i <= 20; ++i) {
    positions.push_back(50 * i);
    contrasts.push_back(100 - 10.0 * std::abs(i - 10));
  }
  contrasts[11] = 95;
  const focus_range stage{.low = 0, .high = 1000};
  const focus_series up = series_of(positions, contrasts);
  struct range_case {
    double crossDiff;
    int32_t low;
    int32_t high;
  };
  for (const range_case& each : {range_case{0, 375, 575}, range_case{1.5, 450, 600}}) {
    const std::optional<focus_range> next = refine_sweep_range(up, each.crossDiff, stage);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->low, each.low) << each.crossDiff;
    EXPECT_EQ(next->high, each.high) << each.crossDiff;
  }
  // Near the bottom the range stops at the stage's end.
  contrasts.assign(21, 0);
  contrasts[2] = 10;
  contrasts[3] = 5;
  const std::optional<focus_range> bottom = refine_sweep_range(series_of(positions, contrasts), 0, stage);
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->low, 0);
  EXPECT_EQ(bottom->high, 125 + 50);
  // The sharpest among the last two: the range is that one position.
  contrasts.assign(21, 0);
  contrasts[19] = 10;
  const std::optional<focus_range> edge = refine_sweep_range(series_of(positions, contrasts), 0, stage);
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->low, 950);
  EXPECT_EQ(edge->high, 950);
  EXPECT_FALSE(refine_sweep_range(series_of({0, 1, 2, 3}, {1, 2, 3, 4}), 0, stage));
}

// A preparation that fails puts back what it read before the failing read, and nothing it never
// read: no trigger mode 0, no exposure 0.
using backfocus = iidc_view_test;

TEST_F(backfocus, a_failed_preparation_restores_only_what_it_read) {
  constexpr int32_t k_triggerMode = 0x020071E3;
  constexpr int32_t k_exposureFeature = 14;
  struct refusal_case {
    int32_t item;
    size_t triggerWrites;
    size_t exposureWrites;
  };
  for (const refusal_case& each :
       {refusal_case{GRABITEM_TRIGGER_MODE, 0, 0}, refusal_case{GRABITEM_BITS_PER_CHANNEL, 1, 1}}) {
    open(model_row("Z50116-10B/2"));
    const size_t triggersBefore = writes_to(m_grabber->camera, k_triggerMode).size();
    const size_t exposuresBefore = writes_to(m_grabber->camera, k_exposureFeature).size();
    m_grabber->camera.refuse_reads(each.item, ZYRAERR_CAMERAWRITEFAIL);
    m_view->backfocus_sweep().begin_capture();
    EXPECT_EQ(m_view->backfocus_sweep().step(), focus_step::idle);
    const std::vector<sim::iidc_write> triggers = writes_to(m_grabber->camera, k_triggerMode);
    const std::vector<sim::iidc_write> exposures = writes_to(m_grabber->camera, k_exposureFeature);
    ASSERT_EQ(triggers.size() > triggersBefore, each.triggerWrites > 0) << std::hex << each.item;
    ASSERT_EQ(exposures.size() - exposuresBefore, each.exposureWrites) << std::hex << each.item;
    if (each.triggerWrites > 0) {
      EXPECT_EQ(triggers.back().value, 1);
    }
    if (each.exposureWrites > 0) {
      EXPECT_DOUBLE_EQ(exposures.back().value, held_float(0.01));
    }
    m_view->close(true).ignore();
  }
}

// A capture in CAPTURE MODE 5 takes the device's frame events for the sweep; the next capture in
// another mode gives them back to the host, with no sweep.
TEST_F(backfocus, a_capture_in_another_mode_gives_the_frame_events_back) {
  open(model_row("Z50116-10B/2"));
  ASSERT_EQ(set(prop_id::capture_mode, 5), ZYRA_OK);
  m_view->start_capture(1).ignore();  // the scripted grabber need not capture
  EXPECT_TRUE(m_view->m_viewFlags.has(grab_view_flag::device_frame_events));
  EXPECT_TRUE(m_view->backfocus_sweep().active());
  m_view->stop_capture().ignore();
  ASSERT_EQ(set(prop_id::capture_mode, 1), ZYRA_OK);
  m_view->start_capture(1).ignore();
  EXPECT_FALSE(m_view->m_viewFlags.has(grab_view_flag::device_frame_events));
  EXPECT_FALSE(m_view->backfocus_sweep().active());
  m_view->stop_capture().ignore();
}

// The copy falls behind the camera: the frames waiting for it were taken while the stage still
// travelled to the bottom of its range, where it stands by the time they are handled. The move
// counts as done on the eleventh frame that arrived with the stage there, not on the eleventh one
// handled, so the up-sweep after it begins with no frame of the way down.
TEST_F(backfocus, a_target_is_reached_on_the_eleventh_frame_that_arrived_there) {
  const sim::iidc_model model = model_row("Z50116-10B/2");
  ASSERT_TRUE(model.focus);
  open(model);
  sim::iidc_camera& camera = m_grabber->camera;
  camera.look_at_focus_chart(true);
  const sim::iidc_camera::frame_geometry shape = camera.sent_frame();
  const int32_t rowBytes = shape.width * shape.sampleBytes;
  std::vector<uint8_t> frame(static_cast<size_t>(rowBytes) * shape.height);
  ASSERT_TRUE(camera.paint_focus_scene(0, frame.data(), rowBytes, shape, shape.sampleBytes));
  iidc_backfocus_sweep& sweep = m_view->backfocus_sweep();
  sweep.begin_capture();
  ASSERT_EQ(sweep.step(), focus_step::skip_first);
  int64_t arrived = 0;
  const auto arrive = [&] {
    camera.advance_focus(arrived++);
    m_view->on_frametransferred(nullptr, 0, 0).ignore();  // the sweep's: the host hears nothing
  };
  const auto handle = [&](int64_t number) {
    m_view->m_nextGrabberFrame = number;  // as the copy names the frame it hands to calibration
    return sweep.process_frame(frame).code();
  };
  // Three frames skipped, the exposure check, then the move to the bottom at speed 3.
  for (int64_t number = 0; number < 5; ++number) {
    arrive();
    EXPECT_EQ(handle(number), calib_more_frames) << number;
  }
  ASSERT_EQ(sweep.step(), focus_step::reach_start);
  // From 60 down to 0 at six steps a frame: frames 5 to 14 arrive on the way, 14 and the ten after
  // it with the stage at the bottom.
  ASSERT_EQ(model.focus->start, 60);
  ASSERT_EQ(model.focus->min, 0);
  constexpr int64_t k_eleventhAtBottom = 24;
  while (arrived < 40) arrive();
  for (int64_t number = 5; number < k_eleventhAtBottom; ++number) {
    EXPECT_EQ(handle(number), calib_more_frames) << number;
    ASSERT_EQ(sweep.step(), focus_step::reach_start) << "reached after frame " << number;
  }
  EXPECT_EQ(handle(k_eleventhAtBottom), calib_more_frames);
  EXPECT_EQ(sweep.step(), focus_step::first_up);
  m_view->close(true).ignore();
}

}  // namespace
}  // namespace zyra::test
