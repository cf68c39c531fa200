// The line-sensor view base: its initialisation chain, the fixed refresh order, how requests reach
// the groups, the calibration capture modes, the capability words, the binned limits and regions,
// and the calibration-status worker.
#include "linesensor/gen2base/line_view_base.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_line_view.h"
#include "viewcore/toolkit/change_groups.h"

namespace zyra::test {
namespace {

namespace pi = prop_index;

// Gives each test its own view with a scripted grabber attached and the property table built, but
// with no camera opened. Tests that need the behaviour of a running view clear `m_opening`
// themselves or through `settle`.
class line_view_fixture : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the bodies may use the property
  // table without checking it.
  void SetUp() override {
    ASSERT_TRUE(view.attach_grabber(&grabber, nullptr));
    ASSERT_TRUE(view.build_property_table().succeeded());
  }

  // A readable, writable list of whole values.
  zyra_property& offer(uint32_t index, std::vector<int32_t> values, double value) {
    // The reference leads into the view's own table. Tests keep it to change the value later, and
    // offering the same index again replaces the earlier list.
    zyra_property& property = *view.m_properties.device(index);
    property.set_attribute(prop_attr::readable | prop_attr::writable);
    property.set_valuelist(values);
    property.set_value(value);
    return property;
  }
  // The same for a range, with a fixed step of 1.
  zyra_property& offer_range(uint32_t index, double min, double max, double value) {
    zyra_property& property = *view.m_properties.device(index);
    property.set_attribute(prop_attr::readable | prop_attr::writable);
    property.set_range(min, max, 1);
    property.set_value(value);
    return property;
  }
  // Brings the view to the state between two refreshes: no longer opening, no raised groups and an
  // empty log. The masks are taken only to empty them, and the answer of `none` is dropped.
  void settle() {
    view.m_opening = false;
    take_group_changes(view).values.none();
    view.updates.clear();
  }

  // Declared before the view because the view is given its address: members are destroyed in
  // reverse order, so the grabber outlives the view.
  scripted_grabber grabber;
  test_line_view view;
};

TEST_F(line_view_fixture, initialisation_stops_at_the_first_failing_step) {
  // The expected log of a row is the first `calls` entries of this list. A failing step is logged
  // before it answers, so it counts too: `detect_sensor_mode` is the sixth step and its failure
  // leaves six entries.
  const std::vector<std::string> all{
      "identify_camera", "init_device",        "read_capabilities", "configure_from_caminfo",
      "make_id_strings", "detect_sensor_mode", "finish_init"};
  struct row {
    std::string failing;
    bool opened;
    size_t calls;
  } rows[] = {
      {"", true, 7},
      {"identify_camera", false, 1},
      {"read_capabilities", false, 3},
      {"detect_sensor_mode", false, 6},
      {"finish_init", true, 7},  // its answer does not count
  };
  for (const row& each : rows) {
    test_line_view fresh;
    fresh.failingStep = each.failing;
    xline2caminfo info{};
    camera_options options{};
    options.m_property2Level = 310;
    EXPECT_EQ(fresh.open_camera(&options, info, 310), each.opened) << each.failing;
    EXPECT_EQ(fresh.calls(), std::vector<std::string>(all.begin(), all.begin() + each.calls)) << each.failing;
    // Checked in the failing rows as well: the level and the options must be stored even when the
    // very first step refuses.
    EXPECT_EQ(fresh.m_apiLevel, 310);
    ASSERT_NE(fresh.m_cameraOptions, nullptr);
    EXPECT_EQ(fresh.m_cameraOptions->m_property2Level, 310);
  }
  // Without options the view's copy is all zero.
  test_line_view bare;
  EXPECT_TRUE(bare.open_camera(nullptr, xline2caminfo{}, 220));
  EXPECT_EQ(bare.m_cameraOptions->m_property2Level, 0);
}

TEST_F(line_view_fixture, every_updater_runs_in_the_fixed_order_with_its_own_bits) {
  settle();
  EXPECT_TRUE(view.update_changedgroups().succeeded());
  // Entries read name, value bits, attribute bits. With nothing raised the updaters are still
  // called, each with two zeros, and the timing updater comes last.
  const std::vector<std::string> quiet{"sensormode:0:0",    "system:0:0",       "correction:0:0", "exposure:0:0",
                                       "trigger:0:0",       "temperature:0:0",  "binning:0:0",    "gain:0:0",
                                       "outputtrigger:0:0", "camerastatus:0:0", "linedelay:0:0",  "imageformat:0:0",
                                       "timing:0:0"};
  EXPECT_EQ(view.updates, quiet);

  // A raised exposure reaches the exposure updater and the timing updater, which answers for both.
  view.updates.clear();
  // The first argument goes to the value mask and the second to the attribute mask. Exposure
  // therefore shows up as 4 in the first field, and system as 262144 in the second.
  view.m_changes.raise(prop_group::exposure, prop_group::system);
  EXPECT_TRUE(view.update_changedgroups().succeeded());
  EXPECT_EQ(view.updates[1], "system:0:262144");
  EXPECT_EQ(view.updates[3], "exposure:4:0");
  EXPECT_EQ(view.updates.back(), "timing:4:0");
  // A refresh uses up what was raised; otherwise the next one would do the same work again.
  EXPECT_TRUE(view.m_changes.peek().values.none());

  // While the view opens every updater gets all its bits, whatever the masks hold.
  view.updates.clear();
  view.m_opening = true;
  EXPECT_TRUE(view.update_changedgroups().succeeded());
  EXPECT_EQ(view.updates.front(), "sensormode:1:1");
  EXPECT_EQ(view.updates[10], "linedelay:536870912:536870912");
  // 65540 is 65536 + 4: the timing updater's own bit together with the exposure bit it also
  // answers for.
  EXPECT_EQ(view.updates.back(), "timing:65540:65540");
}

TEST_F(line_view_fixture, an_updater_that_raises_the_trigger_group_refreshes_the_capabilities_once) {
  settle();
  // Counted from here, since the set-up may already have refreshed the capabilities.
  const int32_t before = view.capabilityRefreshes;
  view.update_changedgroups().ignore();
  EXPECT_EQ(view.capabilityRefreshes, before);
  // The sensor mode updater is the first to run, and it raises the bit after the refresh has taken
  // its masks. The capabilities are refreshed in the same pass, while the bit itself stays in the
  // mask.
  view.raiseFromSensorMode = prop_group::trigger;
  view.update_changedgroups().ignore();
  EXPECT_EQ(view.capabilityRefreshes, before + 1);
  // The raised bit waits for the next refresh.
  EXPECT_TRUE(view.m_changes.peek().attributes.has(prop_group::trigger));
}

// The log entry shows which group operation a property was led to, and the result code shows that
// its answer comes back unchanged.
TEST_F(line_view_fixture, writes_reads_and_queries_go_to_the_group_of_the_property) {
  zyra_property& mode = offer(pi::sensor_mode, {1, 3, 4}, 3);
  EXPECT_TRUE(view.set_propertyvalue(&mode, 0, 4).succeeded());
  EXPECT_EQ(view.calls().back(), "set_sensormode");
  // A refused setter's answer is the answer.
  view.setterAnswer = ZYRAERR_WRONGHANDSHAKE;
  EXPECT_EQ(view.set_propertyvalue(&mode, 0, 1).code(), ZYRAERR_WRONGHANDSHAKE);
  // A group without a setter.
  zyra_property& bundle = offer(pi::framebundle_mode, {1, 2}, 1);
  // The log must be empty beforehand, so that its being empty afterwards proves that no setter was
  // reached.
  view.clear_calls();
  EXPECT_EQ(view.set_propertyvalue(&bundle, 0, 2).code(), ZYRAERR_UNREACH);
  EXPECT_TRUE(view.calls().empty());

  EXPECT_TRUE(view.read_propertyvalue(view.m_properties.device(pi::sensor_temperature), 0).succeeded());
  EXPECT_EQ(view.calls().back(), "read_temperature");
  // Sensor mode can be written but its group has no reader, so the read is refused.
  EXPECT_EQ(view.read_propertyvalue(&mode, 0).code(), ZYRAERR_UNREACH);

  // The test view answers each query with a number of its own, so the value tells which one was
  // reached: 2 can only come from the line rate query.
  struct query {
    uint32_t index;
    double value;
  } queries[] = {{pi::exposure_time, 1}, {pi::internal_line_rate, 2}, {pi::internal_line_speed, 3}};
  for (const query& q : queries) {
    double value = 0;
    EXPECT_TRUE(view.query_propertyvalue(view.m_properties.device(q.index), value, 0).succeeded());
    EXPECT_EQ(value, q.value);
  }
}

TEST_F(line_view_fixture, a_calibration_capture_without_sampled_output_starts_no_grabber) {
  offer(pi::output_data_sampling_calib, {1, 2}, 1);
  zyra_property& capture = offer(pi::capture_mode, {1, 2, 3, 5}, 3);
  // Attaching the grabber may already have made requests, so only the difference counts.
  const size_t before = grabber.requests().size();
  EXPECT_EQ(view.start_capture(1).code(), ZYRA_OK);
  capture.set_value(2);
  EXPECT_EQ(view.start_capture(1).code(), ZYRA_OK);
  EXPECT_EQ(grabber.requests().size(), before);
  // Capture modes 3 and 2 were accepted without a request to the grabber. Mode 5 is refused, and
  // that too must happen before the grabber is asked for anything.
  capture.set_value(5);
  EXPECT_EQ(view.start_capture(1).code(), ZYRAERR_NOTIMPLEMENT);
  EXPECT_EQ(grabber.requests().size(), before);
}

TEST_F(line_view_fixture, the_capability_words_follow_what_the_properties_accept) {
  offer(pi::sensor_mode, {3, 4}, 3);
  offer(pi::trigger_source, {1, 2}, 1);
  offer(pi::trigger_active, {1, 3}, 1);
  offer(pi::binning, {1, 2, 4}, 1);
  // The words are worked out from the properties by this call, so it has to come after the offers.
  ASSERT_TRUE(view.update_capabilities().succeeded());
  EXPECT_EQ(view.get_legacyfunctioncaps(), 0x100000u | 0x8000u | 0x4000u | 0x20000u | 0x4u | 0x2u);
  EXPECT_EQ(view.get_datatypecaps(), 2u);
  EXPECT_EQ(view.get_bitstypecaps(), 1u);
  // Without TDI the trigger bits stay out.
  offer(pi::sensor_mode, {1, 3}, 3);
  // The trigger lists offered above are still in place, so only the sensor modes and the binnings
  // differ between the two words.
  offer(pi::binning, {1, 12}, 1);
  ASSERT_TRUE(view.update_capabilities().succeeded());
  EXPECT_EQ(view.get_legacyfunctioncaps(), 0x100000u | 0x20000u | 0x2000000u);
}

TEST_F(line_view_fixture, binned_limits_divide_by_the_binning_the_mode_uses) {
  // The maximum of this range, 4095, is the height the limits are asked for, not the current value
  // of 64.
  offer_range(pi::sensor_mode_line_bundle_height, 1, 4095, 64);
  view.rawLimits.h_size = {.min = 2048, .max = 2048, .step = 0};
  view.rawLimits.h_position = {.min = 0, .max = 2040, .step = 8};
  view.rawLimits.v_size = {.min = 1, .max = 4095, .step = 0};
  view.rawLimits.width_alignment = 16;
  view.deviceFormat = {.flags = 0xF, .code = 0x4000000C};
  view.binH = 2;
  view.binV = 2;
  zyra_property& mode = offer(pi::sensor_mode, {1, 3}, 3);
  view.m_opening = false;
  subarraylimits limits{};
  // Two zeros stand for the current binning, 2 by 2 here: the size 2048 becomes 1024, the position
  // limit 2040 becomes 1020 and its step 8 becomes 4.
  ASSERT_TRUE(view.get_binned_subarraylimits(limits, 0, 0).succeeded());
  EXPECT_EQ(view.lastLimitsHeight, 4095);
  EXPECT_EQ(limits.h_size.min, 1024);
  // Minimum and maximum are equal, so the size is fixed and keeps a step of 0.
  EXPECT_EQ(limits.h_size.step, 0);
  EXPECT_EQ(limits.h_position.max, 1020);
  EXPECT_EQ(limits.h_position.step, 4);
  // In LINE mode the lines are not binned; a range that stays a range gets single steps.
  EXPECT_EQ(limits.v_size.max, 4095);
  EXPECT_EQ(limits.v_size.step, 1);
  EXPECT_EQ(limits.width_alignment, 16);
  EXPECT_EQ(limits.format.code, 0x4000000Cu);
  // The code passes through unchanged, while the flags lose one bit, from 0xF to 0x7.
  EXPECT_EQ(limits.format.flags, 0x7u);

  mode.set_value(1);
  view.rawLimits.v_size = {.min = 16, .max = 16, .step = 0};
  // An explicit binning takes the place of the view's own. Outside LINE mode the lines are binned
  // as well: 16 / 4 leaves a fixed size of 4, still with a step of 0.
  ASSERT_TRUE(view.get_binned_subarraylimits(limits, 2, 4).succeeded());
  EXPECT_EQ(limits.v_size.min, 4);
  EXPECT_EQ(limits.v_size.step, 0);

  // Zero means the current binning only when both are zero. One zero beside a real factor is
  // refused, and so is a negative factor.
  EXPECT_EQ(view.get_binned_subarraylimits(limits, 0, 1).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(view.get_binned_subarraylimits(limits, 2, -1).code(), ZYRAERR_UNREACH);
}

TEST_F(line_view_fixture, the_grabber_window_is_the_whole_output_without_a_subarray) {
  offer_range(pi::sensor_mode_line_bundle_height, 1, 4095, 64);
  zyra_property& mode = offer(pi::sensor_mode, {1, 3, 19}, 3);
  offer(pi::subarray_mode, {1, 2}, 1);
  view.m_opening = false;
  view.binH = 2;
  subarraylimits limits{};
  frameregion window{};
  frameregion image{};
  // The width is the geometry's 2048 over the binning of 2. The height is the bundle's 64,
  // although the geometry says 1.
  ASSERT_TRUE(view.calc_binned_regions(limits, window, image));
  EXPECT_EQ(window.width, 1024);
  EXPECT_EQ(window.height, 64);
  EXPECT_EQ(image.width, 1024);
  EXPECT_EQ(image.height, 64);
  EXPECT_EQ(window.right_margin, 0);

  // Whole lines: the frame's stages side by side in one image line.
  mode.set_value(19);
  view.binH = 1;
  view.geometry = {.x = 0, .y = 0, .width = 1984, .height = 16};
  // Cleared so that values left from the first calculation cannot satisfy the checks below.
  window = image = frameregion{};
  ASSERT_TRUE(view.calc_binned_regions(limits, window, image));
  EXPECT_EQ(window.width, 1984);
  EXPECT_EQ(window.height, 16);
  // The 16 stages of 1984 pixels make one image line of 31744, while the grabber window keeps its
  // two dimensions.
  EXPECT_EQ(image.width, 1984 * 16);
  EXPECT_EQ(image.height, 1);

  view.hasGeometry = false;
  EXPECT_FALSE(view.calc_binned_regions(limits, window, image));
}

// The image runs from 100 to 300 in the rows that fit. The window is widened around it until the
// grabber's grids accept it, and the image then gets its place within the window, so window x plus
// image x is 100 in each of those rows.
TEST_F(line_view_fixture, a_subarray_window_is_fitted_to_the_grabber_grid) {
  offer_range(pi::sensor_mode_line_bundle_height, 1, 4095, 32);
  offer(pi::sensor_mode, {3}, 3);
  offer(pi::subarray_mode, {1, 2}, 2);
  zyra_property& hpos = offer_range(pi::subarray_hpos, 0, 4095, 100);
  zyra_property& hsize = offer_range(pi::subarray_hsize, 1, 4096, 200);
  view.geometry.height = 32;  // in LINE mode the frame is a bundle of lines
  view.m_opening = false;
  // In the first row the start 100 goes down to 96, a multiple of 16. From there the image needs
  // 204 pixels, which goes up to 224, a multiple of 32. With a size grid only, the window starts
  // at 0 and 300 goes up to 320; with a position grid only, it runs from 96 to the end, 1952 wide.
  struct row {
    const char* name;
    int_limits position;
    int_limits size;
    int32_t alignment;
    int32_t hsize;
    bool hsizeEffective;
    bool fits;
    int32_t windowX, windowWidth, imageX, imageWidth;
  } rows[] = {
      {"position and size grids", {0, 2040, 16}, {64, 2048, 32}, 0, 200, true, true, 96, 224, 4, 200},
      {"a size minimum", {0, 2040, 16}, {512, 2048, 32}, 0, 200, true, true, 96, 512, 4, 200},
      {"an image ending at the size minimum", {0, 2040, 16}, {300, 2048, 32}, 0, 200, true, true, 0, 300, 100, 200},
      {"beyond the aligned end", {0, 2040, 16}, {64, 250, 32}, 16, 200, true, true, 0, 2048, 100, 200},
      {"a position grid only", {0, 2040, 16}, {0, 0, 0}, 0, 200, true, true, 96, 1952, 4, 200},
      {"a size grid only", {0, 0, 0}, {64, 2048, 64}, 0, 200, true, true, 0, 320, 100, 200},
      {"no grid", {0, 0, 0}, {2048, 2048, 0}, 0, 200, true, true, 0, 2048, 100, 200},
      {"wider than the sensor", {0, 0, 0}, {2048, 2048, 0}, 0, 4096, true, false, 0, 0, 0, 0},
      {"a size not in effect is the sensor's", {0, 0, 0}, {2048, 2048, 0}, 0, 100, false, false, 0, 0, 0, 0},
  };
  for (const row& each : rows) {
    subarraylimits limits{};
    limits.h_position = each.position;
    limits.h_size = each.size;
    limits.width_alignment = each.alignment;
    hsize.set_value(each.hsize);
    // The property is shared by the rows, so value and effectiveness are set anew for each.
    hsize.set_effective(each.hsizeEffective);
    // In the last row the property holds 100, which would fit. The refusal shows that the sensor's
    // 4096 was used in its place, which runs past the 2048 pixels of the line.
    view.sensorWidth = each.hsizeEffective ? 2048 : 4096;
    frameregion window{};
    frameregion image{};
    ASSERT_EQ(view.calc_binned_regions(limits, window, image), each.fits) << each.name;
    if (!each.fits) continue;
    EXPECT_EQ(window.x, each.windowX) << each.name;
    EXPECT_EQ(window.width, each.windowWidth) << each.name;
    EXPECT_EQ(image.x, each.imageX) << each.name;
    EXPECT_EQ(image.width, each.imageWidth) << each.name;
    // The margin is what remains of the line to the right of the window: 2048 - 96 - 224 = 1728 in
    // the first row.
    EXPECT_EQ(window.right_margin, 2048 - window.x - window.width) << each.name;
    EXPECT_EQ(window.height, 32) << each.name;  // line bundles in LINE mode
  }
  // The fitting moves only the window; the position property must keep its value.
  EXPECT_EQ(hpos.get_value(), 100);

  // A sensor of many stages takes a bundle of fewer lines: the vertical size that takes no effect
  // is the bundle's, not the stages'.
  view.sensorHeight = 150;
  // The last row left the sensor at 4096 and the size without effect. Both are put back so that
  // the horizontal part fits and only the height is under test.
  view.sensorWidth = 2048;
  hsize.set_effective(true);
  subarraylimits limits{};
  frameregion window{};
  frameregion image{};
  ASSERT_TRUE(view.calc_binned_regions(limits, window, image));
  EXPECT_EQ(window.height, 32);
  EXPECT_EQ(image.height, 32);
}

TEST_F(line_view_fixture, subarray_checks_of_the_binning_setter) {
  offer_range(pi::subarray_hpos, 0, 2047, 0);
  offer_range(pi::subarray_hsize, 1, 2048, 2048);
  offer_range(pi::subarray_vpos, 0, 127, 0);
  offer_range(pi::subarray_vsize, 1, 128, 128);
  zyra_property& subarray = offer(pi::subarray_mode, {1, 2}, 2);
  zyra_property& mode = offer(pi::sensor_mode, {1, 3}, 3);
  view.m_opening = false;
  view.sensorHeight = 16;
  EXPECT_TRUE(view.check_subarray_horizontal(100, 200).succeeded());
  // 100 + 2000 ends at 2100, past the 2048 pixels. Each number is allowed by itself, so the pair
  // is what gets refused.
  EXPECT_EQ(view.check_subarray_horizontal(100, 2000).code(), ZYRAERR_INVALIDSUBARRAY);
  // 5000 is outside the position's own range, and this is reported ahead of the sum, which would
  // be too large as well.
  EXPECT_EQ(view.check_subarray_horizontal(5000, 1).code(), ZYRAERR_INVALIDVALUE);
  EXPECT_TRUE(view.check_subarray_vertical(8, 16).succeeded());  // LINE mode: the lines are bundles
  mode.set_value(1);
  // 8 + 16 is 24, more than the sensor's 16 lines. The same pair passed above only because of LINE
  // mode.
  EXPECT_EQ(view.check_subarray_vertical(8, 16).code(), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_EQ(view.check_subarray_vertical(0, 200).code(), ZYRAERR_INVALIDVALUE);
  subarray.set_value(1);
  // With the subarray off the sum is not checked in either direction, so the pairs refused above
  // now pass.
  EXPECT_TRUE(view.check_subarray_vertical(8, 16).succeeded());
  EXPECT_TRUE(view.check_subarray_horizontal(100, 2000).succeeded());
}

// Polls for about four seconds at most and reports nothing if the count never comes; the checks
// after the call show the failure.
void wait_for(const std::atomic<int32_t>& count, int32_t wanted) {
  for (int i = 0; i < 2000 && count.load() < wanted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST_F(line_view_fixture, the_worker_winds_a_calibration_up_once) {
  // Status 0 keeps the worker looking, 1 ends the calibration with success, and 21 or -1 ends it
  // as failed. In the first row the third look finds the 1, hence three looks.
  struct row {
    std::vector<int32_t> statuses;
    int32_t success;
    int32_t looks;
  } rows[] = {{{0, 0, 1}, 1, 3}, {{1}, 1, 1}, {{21}, 0, 1}, {{-1}, 0, 1}};
  for (const row& each : rows) {
    test_line_view fresh;
    fresh.statuses = each.statuses;
    ASSERT_TRUE(fresh.calibration_worker().start());
    wait_for(fresh.finishes, 1);
    // Stopping after the calibration has ended must not wind it up a second time, so the counts
    // are read only after the stop.
    fresh.calibration_worker().stop();
    EXPECT_EQ(fresh.finishes, 1);
    EXPECT_EQ(fresh.lastSuccess, each.success);
    EXPECT_EQ(fresh.looks, each.looks);
  }
}

TEST_F(line_view_fixture, a_worker_stopped_while_the_camera_calibrates_asks_once_more_and_fails) {
  // The last status repeats, so this calibration never ends by itself.
  view.statuses = {0};
  ASSERT_TRUE(view.calibration_worker().start());
  // Waits for the first look so that the stop falls into a running calibration. The second look
  // expected below may then be the one made on stopping.
  wait_for(view.looks, 1);
  view.calibration_worker().stop();
  EXPECT_EQ(view.finishes, 1);
  EXPECT_EQ(view.lastSuccess, 0);
  const int32_t looks = view.looks;
  EXPECT_GE(looks, 2);
  view.calibration_worker().stop();  // nothing more to wind up
  EXPECT_EQ(view.finishes, 1);
  EXPECT_EQ(view.looks, looks);
}

TEST_F(line_view_fixture, the_calibration_counts_as_capturing) {
  EXPECT_FALSE(view.is_capturing());
  // The pending flag is enough by itself; no capture has been started here.
  view.m_calibPending = 1;
  EXPECT_TRUE(view.is_capturing());
}

}  // namespace
}  // namespace zyra::test
