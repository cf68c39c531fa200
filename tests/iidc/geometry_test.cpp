// The binning choices, the rules that turn the subarray into the rectangle the camera reads, the
// subarray written to the camera and the two-view subarray registers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "iidc_fixture.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

using geometry = iidc_view_test;

// Both ends are included: 2 to 2048 gives 11 values. The start has to be positive, since 0 doubled
// stays 0 and the loop would not end, and the end low enough for the doubling past it to fit 32
// bits.
std::vector<int32_t> powers_of_two(int32_t from, int32_t to) {
  std::vector<int32_t> values;
  for (int32_t value = from; value <= to; value *= 2) values.push_back(value);
  return values;
}

TEST_F(geometry, offers_the_binnings_of_the_inquiry_word) {
  struct binning_case {
    uint32_t inquiry;
    bool independent;
    std::vector<int32_t> binning;
    bool selectable;
    uint32_t caps;
    std::vector<int32_t> vertical;  // with independent binning
  };
  // Each low bit offers the factor equal to its own value: 0x16 is 2 + 4 + 16. Factor 1 is not
  // kept in the capabilities, so 0x0A000003 leaves 0x2, and it is what remains when the word is 0.
  // With independent binning the top byte lists the vertical factors in the same way, 0x0A being 2
  // + 8; in 0x800001 that byte is empty and the whole run from 2 to 2048 is offered.
  const binning_case cases[] = {
      {0x16, false, {2, 4, 16}, true, 0x16, {}},
      {0x0, false, {1}, false, 0, {}},
      {0x800001, true, {1}, false, 0, powers_of_two(2, 2048)},
      {0x0A000003, true, {1, 2}, true, 0x2, {2, 8}},
  };
  for (const binning_case& c : cases) {
    SCOPED_TRACE(c.inquiry);
    open(model_row(c.independent ? "Z50120" : "Z6113-05"));
    // The word is changed after open, so the lists made by open no longer match it. Passing true
    // is what rebuilds them; with false they would stay as they are.
    m_grabber->camera.set_item(GRABITEM_BINNING_INQ, static_cast<int32_t>(c.inquiry));
    ASSERT_TRUE(m_view->update_binning_choices(true).succeeded());
    EXPECT_EQ(listed(device(prop_index::binning)), c.binning);
    EXPECT_EQ(device(prop_index::binning).is_writable(), c.selectable);
    EXPECT_EQ(m_view->m_binningCaps, c.caps);
    if (c.independent) {
      EXPECT_EQ(listed(device(prop_index::binning_independent)), (std::vector<int32_t>{1, 2}));
      EXPECT_EQ(listed(device(prop_index::binning_horz)), std::vector<int32_t>{1});
      EXPECT_FALSE(device(prop_index::binning_horz).is_writable());
      EXPECT_EQ(listed(device(prop_index::binning_vert)), c.vertical);
    }
    m_view->close(true).ignore();
    m_view.reset();
  }
}

TEST_F(geometry, offers_digital_binning_on_a_usb3_bus) {
  sim::iidc_model model = model_row("Z6113-05");
  model.bus = "USB3";
  camera_options options = plain_options();
  // The horizontal list 1, 2, 4 is irregular because its gaps differ, 1 and then 2, while 1, 2 has
  // a single step. With digital binning offered, the plain binning is down to 1 and its
  // capabilities are 0.
  options.m_supportDigitalBinning = 0x1 | 0x2 | 0x4 | 0x10000 | 0x20000;
  ASSERT_TRUE(identify(model, options));
  ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  EXPECT_EQ(listed(device(prop_index::binning)), std::vector<int32_t>{1});
  EXPECT_FALSE(device(prop_index::binning).is_writable());
  EXPECT_EQ(listed(device(prop_index::digitalbinning_horz)), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_TRUE(device(prop_index::digitalbinning_horz).get_attribute().has(prop_attr::irregular));
  EXPECT_EQ(listed(device(prop_index::digitalbinning_vert)), (std::vector<int32_t>{1, 2}));
  EXPECT_FALSE(device(prop_index::digitalbinning_vert).get_attribute().has(prop_attr::irregular));
  EXPECT_EQ(listed(device(prop_index::digitalbinning_method)), std::vector<int32_t>{5});
  EXPECT_EQ(m_view->m_binningCaps, 0u);
}

TEST_F(geometry, a_failed_inquiry_leaves_the_choices_and_the_capability_refresh_only_sets_the_code_bit) {
  open(model_row("Z6113-05"));
  const std::vector<int32_t> before = listed(device(prop_index::binning));
  m_grabber->camera.set_item(GRABITEM_BINNING_INQ, 0x400000);
  EXPECT_TRUE(m_view->update_binning_choices(false).succeeded());
  EXPECT_TRUE(m_view->m_viewModelFlags2.has(iidc_view_flag2::binning_code));
  EXPECT_EQ(listed(device(prop_index::binning)), before);
  m_grabber->camera.refuse_reads(GRABITEM_BINNING_INQ, ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(m_view->update_binning_choices(true).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(m_view->m_binningCaps, 0u);
  EXPECT_EQ(listed(device(prop_index::binning)), before);
}

TEST_F(geometry, reads_the_current_binning) {
  open(model_row("Z6113-05"));
  struct binning_value {
    double binning;
    int32_t horizontal, vertical;
  };
  for (const binning_value& c : {binning_value{204, 2, 4}, binning_value{2, 2, 2}, binning_value{4, 4, 4}}) {
    // The range is widened so that it takes in 204. Such a value packs two factors, 2 across in
    // the hundreds and 4 down in the rest; a small one such as 4 counts for both axes.
    device(prop_index::binning).set_range(1, 300, 1);
    device(prop_index::binning).set_value(c.binning, 0, true);
    int32_t h = 0;
    int32_t v = 0;
    m_view->get_currentbinning(h, v);
    EXPECT_EQ(h, c.horizontal) << c.binning;
    EXPECT_EQ(v, c.vertical) << c.binning;
    // Equal factors give the factor itself as the key, so 2 by 2 is 2. Unequal ones put the
    // horizontal factor in the upper 16 bits: 2 by 4 is 0x20004.
    EXPECT_EQ(iidc_binning_key(h, v), h == v ? v : (h << 16) + v);
  }
}

class subarray_rules : public iidc_view_test {
 protected:
  void SetUp() override { open(model_row("Z6113-05")); }
  // Stores the subarray in the properties without a set by the host, so calc_subarray_rect can be
  // tried on rectangles that such a set would turn down.
  void want(int32_t left, int32_t top, int32_t width, int32_t height) {
    device(prop_index::subarray_mode).set_value(2);
    device(prop_index::subarray_hpos).set_value(left);
    device(prop_index::subarray_vpos).set_value(top);
    device(prop_index::subarray_hsize).set_value(width);
    device(prop_index::subarray_vsize).set_value(height);
  }
  void bin(int32_t factor) {
    ASSERT_EQ(set(prop_id::binning, factor), ZYRA_OK);
    ASSERT_TRUE(m_view->update_properties().succeeded());
  }
};

// The properties count sensor pixels and the rectangle counts binned ones: at binning 2 the values
// 96, 16, 304 and 64 become 48, 8, 152 and 32.
TEST_F(subarray_rules, divides_the_subarray_by_the_binning) {
  bin(2);
  want(96, 16, 304, 64);
  iidc_rect rect;
  ASSERT_TRUE(m_view->calc_subarray_rect(rect));
  EXPECT_EQ(rect.left, 48);
  EXPECT_EQ(rect.top, 8);
  EXPECT_EQ(rect.width, 152);
  EXPECT_EQ(rect.height, 32);
}

TEST_F(subarray_rules, refuses_a_subarray_past_the_sensor) {
  want(0, 0, 1344, 64);
  iidc_rect rect;
  EXPECT_TRUE(m_view->calc_subarray_rect(rect));
  // The position's range is opened up before 8 is stored. 8 + 1344 = 1352 is past the 1344
  // columns, where the 0 + 1344 above just fits.
  device(prop_index::subarray_hpos).set_range(0, 1344, 8);
  device(prop_index::subarray_hpos).set_value(8);  // one step past the width
  EXPECT_FALSE(m_view->calc_subarray_rect(rect));
}

TEST_F(subarray_rules, reads_the_full_frame_outside_the_line_window) {
  m_view->m_classes.subarrayKind = iidc_window_subarray_kind;
  device(prop_index::subarray_vsize).set_range(8, 2048, 8);
  struct window_case {
    int32_t top, height;
    bool subarray;
  };
  for (const window_case& c : {window_case{8, 1336, true}, window_case{7, 64, false}, window_case{16, 1336, false}}) {
    device(prop_index::subarray_vpos).set_range(0, 1336, 1);
    want(0, c.top, 64, c.height);
    iidc_rect rect;
    ASSERT_TRUE(m_view->calc_subarray_rect(rect));
    EXPECT_EQ(rect.height, c.subarray ? c.height : 1024) << c.top;
    EXPECT_EQ(m_view->needs_fullframe_readout(), !c.subarray) << c.top;
  }
}

TEST_F(subarray_rules, starts_a_corner_readout_at_the_right_edge) {
  device(prop_index::sensor_mode).set_value(propvalue::sensor_mode::corner_readout, 0, true);
  want(0, 0, 256, 256);
  iidc_rect rect;
  ASSERT_TRUE(m_view->calc_subarray_rect(rect));
  EXPECT_EQ(rect.left, 1344 - 256);
  EXPECT_EQ(rect.top, 0);
  bin(2);
  // Mode and subarray are stored again because bin has refreshed the properties. The left edge
  // comes to 1088 / 2 = 544, and 544 + 128 = 672 ends exactly at the edge of the binned frame.
  device(prop_index::sensor_mode).set_value(propvalue::sensor_mode::corner_readout, 0, true);
  want(0, 0, 256, 256);
  ASSERT_TRUE(m_view->calc_subarray_rect(rect));
  EXPECT_EQ(rect.left, (1344 - 256) / 2);  // inside the binned frame of 672 columns
  EXPECT_EQ(rect.width, 128);
}

// Without the bridge's image size for the binning neither the full frame nor a corner readout has
// a rectangle, and the capture set-up refuses the subarray rather than read out one pixel.
TEST_F(subarray_rules, a_failed_image_size_leaves_no_rectangle) {
  m_grabber->camera.refuse_reads(GRABITEM_BINNING_IMAGE_SIZE, ZYRAERR_NOCONNECTION);
  iidc_rect rect;
  EXPECT_FALSE(m_view->calc_subarray_rect(rect));
  EXPECT_EQ(m_view->setup_capture(0, 1).code(), ZYRAERR_INVALIDSUBARRAY);
  // A corner is counted from the right edge, so even a subarray of known size has no place without
  // the frame's width.
  device(prop_index::sensor_mode).set_value(propvalue::sensor_mode::corner_readout, 0, true);
  want(0, 0, 256, 256);
  EXPECT_FALSE(m_view->calc_subarray_rect(rect));
}

TEST_F(subarray_rules, writes_the_subarray_the_host_sets_and_keeps_a_rejected_one) {
  ASSERT_EQ(set(prop_id::subarray_mode, 2), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  // The width goes first: at the full 1344 columns a start at 64 would run past the sensor and be
  // refused.
  ASSERT_EQ(set(prop_id::subarray_hsize, 512), ZYRA_OK);
  ASSERT_EQ(set(prop_id::subarray_hpos, 64), ZYRA_OK);
  std::array<int32_t, 4> rect{};
  ASSERT_TRUE(m_grabber->getblock_item2007043(&rect).succeeded());
  EXPECT_EQ(rect, (std::array<int32_t, 4>{64, 0, 512, 1024}));
  // Past the width: the value stays for the host's next set, the camera keeps its rectangle.
  EXPECT_EQ(set(prop_id::subarray_hpos, 1000), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_EQ(value(prop_id::subarray_hpos), 1000);
  ASSERT_TRUE(m_grabber->getblock_item2007043(&rect).succeeded());
  EXPECT_EQ(rect[0], 64);
  // The camera refuses: its error, and the value goes back.
  ASSERT_EQ(set(prop_id::subarray_hpos, 64), ZYRA_OK);
  m_grabber->camera.fail_write(GRABITEM_SUBARRAY, 1, ZYRAERR_NOCONNECTION);
  // 128 + 512 fits the sensor, so this error comes from the camera, and the property is rolled
  // back to match it.
  EXPECT_EQ(set(prop_id::subarray_hpos, 128), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(value(prop_id::subarray_hpos), 64);
}

TEST_F(subarray_rules, binning_writes_its_key_and_shrinks_the_frame) {
  ASSERT_EQ(set(prop_id::binning, 2), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_BINNING), 2);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  EXPECT_EQ(value(prop_id::image_width), 672);
  EXPECT_EQ(value(prop_id::image_height), 512);
  m_grabber->camera.fail_write(GRABITEM_BINNING, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(set(prop_id::binning, 4), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(value(prop_id::binning), 2);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_BINNING), 2);
}

// A new binning or subarray reshapes the frame: its exposure, gains, timing, format and status.
TEST_F(subarray_rules, binning_and_subarray_writes_raise_the_groups_of_the_frame) {
  const flags<prop_group> frame = prop_group::exposure | prop_group::contrast_gain | prop_group::subarray |
                                  prop_group::timing | prop_group::image_format | prop_group::system;
  ASSERT_EQ(set(prop_id::subarray_mode, 2), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  for (const auto& [id, wanted] : {std::pair{prop_id::binning, 2.0}, std::pair{prop_id::subarray_hsize, 256.0}}) {
    m_view->m_changes.take(false);
    ASSERT_EQ(set(id, wanted), ZYRA_OK) << std::hex << id;
    const group_changes raised = m_view->m_changes.peek();
    EXPECT_EQ(raised.values.value(), frame.value()) << std::hex << id;
    EXPECT_EQ(raised.attributes.value(), frame.value()) << std::hex << id;
  }
}

TEST_F(subarray_rules, refuses_values_that_are_not_finite) {
  ASSERT_EQ(set(prop_id::subarray_mode, 2), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  // The camera's whole write log must not grow over the fifteen tries, which shows that the values
  // are refused before anything is sent. No infinity is rounded to an end here.
  const size_t before = m_grabber->camera.writes().size();
  for (uint32_t index : {prop_index::subarray_hpos, prop_index::subarray_hsize, prop_index::binning,
                         prop_index::readout_speed, prop_index::bit_per_channel}) {
    for (double odd : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
      EXPECT_EQ(m_view->set_propertyvalue(&device(index), 0, odd).code() < 0, true) << index << " " << odd;
    }
  }
  EXPECT_EQ(m_grabber->camera.writes().size(), before);
  EXPECT_EQ(value(prop_id::subarray_hsize), 1344);
}

TEST_F(geometry, bins_vertically_alone_with_the_subarray_in_whole_bins) {
  open(model_row("Z50120"));
  ASSERT_EQ(set(prop_id::subarray_mode, 2), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  // Stored directly, so that a start of 20, which is no multiple of 8, is in place before the
  // vertical binning takes hold.
  device(prop_index::subarray_vpos).set_value(20, 0, true);
  device(prop_index::subarray_vsize).set_value(100, 0, true);
  ASSERT_EQ(set(prop_id::binning_vert, 8), ZYRA_OK);  // stored; the key waits for the independent mode
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_BINNING), 1);
  ASSERT_EQ(set(prop_id::binning_independent, 2), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_BINNING), 0x10008);
  // Lines 20 to 119 in bins of 8: from line 16, 104 lines.
  EXPECT_EQ(value(prop_id::subarray_vpos), 16);
  EXPECT_EQ(value(prop_id::subarray_vsize), 104);
  int32_t h = 0;
  int32_t v = 0;
  m_view->get_currentbinning(h, v);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(value(prop_id::binning_independent), 2);
  EXPECT_EQ(value(prop_id::image_height), 13);
}

class two_views : public iidc_view_test {
 protected:
  void SetUp() override {
    sim::iidc_model model = model_row("Z6113-05");
    // 0x3110 holds the far edge from which vertical positions are counted, here 2048. The others
    // start at 0x11, 0x22 and 0x33, so an untouched or restored register can be told from a
    // written one.
    model.registers = {{0x3108, 0x11}, {0x310C, 0x22}, {0x3110, 2048}, {0x3114, 0x33}};
    open(model);
    m_view->m_modelFlags2.set(iidc_model_flag2::two_views);
  }
};

TEST_F(two_views, writes_the_view_corners_from_the_far_edge) {
  ASSERT_EQ(m_view->write_dualview_subarray(1, {0, 100}, {16, 200}, 256, 512).code(), ZYRA_OK);
  // The first view's corner is in 0x310C, the second's in 0x3108 and the shared size in 0x3114. A
  // corner has the left edge in its upper half and, in its lower, the lines from the view's bottom
  // to the far edge: 2048 - 100 - 512 = 1436 and 2048 - 200 - 512 = 1336.
  EXPECT_EQ(m_grabber->camera.reg(0x310C), 2048u - 100 - 512);
  EXPECT_EQ(m_grabber->camera.reg(0x3108), (16u << 16) | (2048u - 200 - 512));
  EXPECT_EQ(m_grabber->camera.reg(0x3114), (256u << 16) | 512u);
  std::array<int32_t, 2> first{};
  std::array<int32_t, 2> second{};
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_TRUE(m_view->read_dualview_subarray(1, first, second, width, height).succeeded());
  EXPECT_EQ(first, (std::array<int32_t, 2>{0, 100}));
  EXPECT_EQ(second, (std::array<int32_t, 2>{16, 200}));
  ASSERT_EQ(m_view->write_dualview_subarray(2, {0, 50}, {8, 100}, 128, 256).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.reg(0x310C), 2048u - 100 - 512);  // every value doubled first
  EXPECT_EQ(m_grabber->camera.reg(0x3114), (256u << 16) | 512u);
  // Binned 2 across and 4 down: each axis by its own factor, there and back.
  ASSERT_EQ(m_view->write_dualview_subarray(iidc_binning_key(2, 4), {8, 25}, {16, 50}, 128, 128).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.reg(0x310C), (16u << 16) | (2048u - 100 - 512));
  EXPECT_EQ(m_grabber->camera.reg(0x3108), (32u << 16) | (2048u - 200 - 512));
  EXPECT_EQ(m_grabber->camera.reg(0x3114), (256u << 16) | 512u);
  ASSERT_TRUE(m_view->read_dualview_subarray(iidc_binning_key(2, 4), first, second, width, height).succeeded());
  EXPECT_EQ(first, (std::array<int32_t, 2>{8, 25}));
  EXPECT_EQ(second, (std::array<int32_t, 2>{16, 50}));
  EXPECT_EQ(width, 128);
  EXPECT_EQ(height, 128);
}

TEST_F(two_views, refuses_a_view_past_the_far_edge_before_any_write) {
  // 1800 + 512 = 2312 lies past 2048. The subtraction would go below zero and spill into the left
  // edge in the register's upper half, so the range is checked first.
  EXPECT_EQ(m_view->write_dualview_subarray(1, {0, 1800}, {0, 0}, 256, 512).code(), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_EQ(m_grabber->camera.reg(0x310C), 0x22u);
  EXPECT_EQ(m_grabber->camera.reg(0x3108), 0x11u);
}

TEST_F(two_views, puts_the_registers_back_when_a_write_fails) {
  // The size register is the one refused, and both corner registers must hold their starting
  // values again: new corners with the old size would describe views that were not asked for.
  m_grabber->camera.fail_write(0x3114, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(m_view->write_dualview_subarray(1, {0, 100}, {0, 100}, 256, 512).code(), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(m_grabber->camera.reg(0x310C), 0x22u);
  EXPECT_EQ(m_grabber->camera.reg(0x3108), 0x11u);
  m_view->m_modelFlags2.clear(iidc_model_flag2::two_views);
  EXPECT_EQ(m_view->write_dualview_subarray(1, {0, 0}, {0, 0}, 1, 1).code(), ZYRAERR_NOTSUPPORT);
}

class split_view : public iidc_view_test {
 protected:
  void SetUp() override {
    sim::iidc_model model = model_row("Z6113-05");
    model.registers = {{0x3108, 0}, {0x310C, 0}, {0x3110, 1024}, {0x3114, 0}, {0x3128, 0}, {0x3138, 0}};
    ASSERT_TRUE(identify(model));
    // The flag is set before open here, and split view is stored directly in the sensor mode,
    // which is made readable first. Both are in place by the time the properties are updated.
    m_view->m_modelFlags2.set(iidc_model_flag2::two_views);
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
    zyra_property& mode = device(prop_index::sensor_mode);
    mode.set_attribute(prop_attr::readable);
    mode.set_value(propvalue::sensor_mode::split_view, 0, true);
    ASSERT_EQ(set(prop_id::subarray_mode, 2), ZYRA_OK);
    ASSERT_TRUE(m_view->update_properties().succeeded());
  }
  // The view number travels in the second argument, from bit view_shift up: 0 addresses both
  // views, 1 the first and 2 the second.
  int32_t set_for_view(uint32_t index, int32_t view, double value) {
    return m_view->set_propertyvalue(&device(index), static_cast<uint32_t>(view) << prop_id_bits::view_shift, value)
        .code();
  }
  // Counts register writes alone, so item and feature writes made on the way do not disturb a
  // comparison of before and after.
  int32_t register_writes() {
    int32_t count = 0;
    for (const sim::iidc_write& w : m_grabber->camera.writes()) count += w.what == sim::iidc_write::kind::reg ? 1 : 0;
    return count;
  }
};

TEST_F(split_view, keeps_a_corner_for_each_view) {
  ASSERT_TRUE(m_view->has_view_copies());
  EXPECT_TRUE(m_view->is_splitview());
  // The size is set for view 0 because both views share one size register; the positions are then
  // set view by view.
  ASSERT_EQ(set_for_view(prop_index::subarray_hsize, 0, 512), ZYRA_OK);
  ASSERT_EQ(set_for_view(prop_index::subarray_vsize, 0, 256), ZYRA_OK);
  ASSERT_EQ(set_for_view(prop_index::subarray_hpos, 2, 64), ZYRA_OK);
  ASSERT_EQ(set_for_view(prop_index::subarray_vpos, 1, 16), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.reg(0x310C), 1024u - 16 - 256);             // view 1 at (0, 16)
  EXPECT_EQ(m_grabber->camera.reg(0x3108), (64u << 16) | (1024u - 256));  // view 2 at (64, 0)
  EXPECT_EQ(m_grabber->camera.reg(0x3114), (512u << 16) | 256u);
  const iidc_view_copies hpos = m_view->view_copies(iidc_view_copy::subarray_hpos);
  EXPECT_EQ(hpos.first->get_value(), 0);
  EXPECT_EQ(hpos.second->get_value(), 64);
  EXPECT_TRUE(hpos.both->views_differ());

  // The same rectangles again: the registers are not written.
  const int32_t before = register_writes();
  ASSERT_EQ(set_for_view(prop_index::subarray_hpos, 2, 64), ZYRA_OK);
  EXPECT_EQ(register_writes(), before);

  // A refused register write puts the view's corner back.
  m_grabber->camera.fail_write(0x3108, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(set_for_view(prop_index::subarray_hpos, 2, 128), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(hpos.second->get_value(), 64);
  EXPECT_EQ(m_grabber->camera.reg(0x3108), (64u << 16) | (1024u - 256));
}

// Split view without the bridge's image size for the binning: the whole frame has no rectangle,
// and the capture set-up refuses it rather than read out a frame as wide as the binning.
TEST_F(split_view, a_failed_image_size_leaves_no_whole_frame) {
  // Mode 1 turns the subarray off, so it is the whole frame that needs a size from the bridge.
  ASSERT_EQ(set(prop_id::subarray_mode, 1), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  m_grabber->camera.refuse_reads(GRABITEM_BINNING_IMAGE_SIZE, ZYRAERR_NOCONNECTION);
  iidc_rect rect;
  EXPECT_FALSE(m_view->calc_subarray_rect(rect));
  EXPECT_EQ(m_view->setup_capture(0, 1).code(), ZYRAERR_INVALIDSUBARRAY);
}

}  // namespace
}  // namespace zyra::test
