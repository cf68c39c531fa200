// The USB 2 view against the simulated USB cameras: which row of the model table a text and its
// firmware reach, the frame period, the focus register's fields and the preset registers.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string_view>
#include <vector>

#include "iidc/usb/usb_view.h"
#include "iidc_fixture.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

class usb_view_test : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_view != nullptr) m_view->close(true).ignore();
  }
  bool identify(sim::iidc_model model, const camera_options& options = plain_options()) {
    m_grabber = std::make_unique<iidc_grabber>(model);
    m_grabber->itemResults[GRABITEM_CAPTURE_STATUS] = ZYRAERR_NOTREADY;
    std::unique_ptr<viewbase> made = viewiidcusb_create(m_grabber.get(), options, 300);
    m_view.reset(static_cast<viewiidcusb*>(made.release()));
    return m_view != nullptr;
  }
  void open(const sim::iidc_model& model) {
    ASSERT_TRUE(identify(model));
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  }
  zyra_property& device(uint32_t index) { return *m_view->m_properties.device(index); }

  std::unique_ptr<iidc_grabber> m_grabber;
  counting_owner m_owner;
  std::unique_ptr<viewiidcusb> m_view;
};

sim::iidc_model with(std::string_view model, std::string_view version, std::string_view text = {}) {
  sim::iidc_model row = model_row(model, version);
  if (!text.empty()) row.model = text;
  return row;
}

// The slow line of the 22 family's instances at readout speed 1, which tells them apart.
struct identified_case {
  const char* what;
  sim::iidc_model model;
  int32_t family;
  double slowLine;  // 0: no timing model
};

TEST_F(usb_view_test, a_model_text_and_its_firmware_reach_their_row_and_timing_instance) {
  const double fast = 2592 / 266e6;
  const identified_case cases[] = {
      {"firmware below 2.50: instance A", with("Z50117-22CU", "2.40"), 50117, fast},
      {"2.95: instance C", with("Z50117-22CU", "2.95"), 50117, 25920 / 266e6},
      {"4.10: instance B", with("Z50117-22CU", "4.10"), 50117, 8640 / 266e6},
      {"a suffixed text", with("Z50117-22CU", "2.40", "Z50117-22CU-A"), 50117, fast},
      {"the other full text", with("Z50117-22CU", "2.40", "Z50117-22CU02"), 50117, fast},
      {"a text no row has whole", with("Z50117-22CU", "2.40", "Z50117-22CU0"), 0, 0},
      {"the 42U", with("Z50117-42U", "1.00"), 50117, 8640 / 266e6},
      {"Z50142-01", with("Z50142-01", "1.01"), 50142, 660 / 72e6},
      {"Z50154 before 1.00", with("Z50154-51U", "0.95"), 0, 428 / 24e6},
      {"Z50154 from 1.00", with("Z50154-51U", "1.00"), 0, 0},
  };
  for (const identified_case& each : cases) {
    SCOPED_TRACE(each.what);
    ASSERT_TRUE(identify(each.model));
    EXPECT_EQ(m_view->m_familyNumber, each.family);
    const _timinginfo* timing = m_view->timing_model();
    EXPECT_EQ(timing != nullptr, each.slowLine != 0);
    if (timing != nullptr) {
      EXPECT_DOUBLE_EQ(timing->get_linetime(1), each.slowLine);
    }
    m_view.reset();
  }
}

// The four-tap firmware runs no vendor correction; the later one does.
TEST_F(usb_view_test, the_z50154_vendor_path_follows_its_firmware) {
  ASSERT_TRUE(identify(with("Z50154-51U", "0.95")));
  EXPECT_FALSE(m_view->m_vendorRegs.dark.present);
  EXPECT_EQ(m_view->m_tapLayout, 33);
  ASSERT_TRUE(identify(with("Z50154-51U", "1.00")));
  EXPECT_TRUE(m_view->m_vendorRegs.dark.present);
  EXPECT_TRUE(m_view->m_vendorRegs.shading.present);
  EXPECT_EQ(m_view->m_tapLayout, 0);
}

// (ceiling((2 R + E + P) x 1000) + margin) ms: R 0.01, E 0.02, P 0 and 100 ms give 0.14 s.
TEST_F(usb_view_test, the_frame_period_holds_two_readouts_the_exposure_and_the_margin) {
  open(with("Z50117-22CU", "4.10"));
  device(prop_index::timing_readout_time).set_value(0.01, 0, true);
  device(prop_index::exposure_time).set_value(0.02, 0, true);
  device(prop_index::timing_invalid_exposure_period).set_value(0, 0, true);
  m_view->m_lostFrameMarginMs = 100;
  EXPECT_NEAR(m_view->get_frameperiod(), 0.14, 1e-12);
}

// Each legacy data type has its colour coding; the frame-event modes have codings of their own.
TEST_F(usb_view_test, a_data_type_takes_the_colour_coding_of_its_mode) {
  ASSERT_TRUE(identify(with("Z50117-22CU", "4.10")));
  struct coding_case {
    int32_t eventMode;
    int32_t colourMode;
    uint32_t type;
    int32_t coding;
  };
  const coding_case cases[] = {
      {0, 0, 0x4, 11},      {0, 0, 0x40000, 4}, {0, 0, 0x100000, 6},   {0, 0, 0x2000000, 2},
      {0, 0, 0x8, 0},       {0, 1, 0x40000, 4}, {1, 0, 0x4, 11},       {1, 1, 0x4, 131},
      {1, 1, 0x40000, 133}, {1, 2, 0x4, 130},   {1, 2, 0x100000, 132},
  };
  for (const coding_case& each : cases) {
    m_view->m_frameEventMode = each.eventMode;
    m_view->m_colorMode = each.colourMode;
    EXPECT_EQ(m_view->datatype_to_colorcoding(each.type), each.coding)
        << "event mode " << each.eventMode << ", colour mode " << each.colourMode << ", type 0x" << std::hex
        << each.type;
  }
}

// FINE, VARDATA 3, GETFNUM 100, OUTFNUM 5 and the start bit: each field in its own bits.
TEST_F(usb_view_test, the_focus_settings_land_in_their_fields_of_the_focus_register) {
  open(with("Z50117NZ1U", "1.00"));
  m_view->m_focus = {.start = true, .fine = 1, .kind = 2, .imaging = false, .frames = 100, .outputs = 5};
  ASSERT_TRUE(m_view->write_usbmode_register(0).succeeded());
  EXPECT_EQ(m_grabber->camera.reg(0xF0F10100), (1u << 31) | (1u << 28) | (2u << 24) | (100u << 8) | 5u);
}

TEST_F(usb_view_test, the_focus_frame_count_caps_the_output_count) {
  open(with("Z50117NZ1U", "1.00"));
  zyra_property& frames = device(prop_index::kvx_focus_getfnum);
  zyra_property& outputs = device(prop_index::kvx_focus_outfnum);
  frames.set_attribute(prop_attr::readable | prop_attr::writable);
  frames.set_range(1, 255, 1);
  outputs.set_range(1, 255, 1);
  for (auto [stored, counted] : {std::pair{20, 10}, std::pair{5, 5}}) {
    outputs.set_value(stored, 0, true);
    ASSERT_TRUE(m_view->set_focus_property(frames, 10).succeeded());
    EXPECT_EQ(m_view->m_focus.frames, 10);
    EXPECT_EQ(m_view->m_focus.outputs, counted) << "OUTFNUM stored " << stored;
  }
}

// With 4 presets at most: exposure element 2 at 0x5100 + 4 x (4 + 2) = 0x5118, delay element 0 at
// 0x5100 + 4 x 8 = 0x5120.
TEST_F(usb_view_test, each_preset_value_has_its_register) {
  open(with("Z50117-50U-54", "1.00"));
  ASSERT_TRUE(m_view->write_presetvalue(device(prop_index::preset_feature_exposure_time + 2), 0.25).succeeded());
  EXPECT_EQ(m_grabber->camera.reg(0x5118), std::bit_cast<uint32_t>(0.25f));
  ASSERT_TRUE(m_view->write_presetvalue(device(prop_index::preset_feature_trigger_delay), 0.5).succeeded());
  EXPECT_EQ(m_grabber->camera.reg(0x5120), std::bit_cast<uint32_t>(0.5f));
  EXPECT_EQ(m_view->write_presetvalue(device(prop_index::exposure_time), 0.1).code(), ZYRAERR_NOTSUPPORT);
}

// In direct gain mode a preset gain goes as the first table index not below it and reads back as
// that entry: 3.7 on 1, 2, 4, 8 is index 2, read back 4.
TEST_F(usb_view_test, a_direct_preset_gain_goes_as_its_table_index) {
  open(with("Z50117-50U-54", "1.00"));
  m_view->m_contrastGainTable = {1.0, 2.0, 4.0, 8.0};
  zyra_property& direct = device(prop_index::direct_gain_mode);
  direct.set_attribute(prop_attr::readable | prop_attr::writable);
  direct.set_value(2, 0, true);
  zyra_property& gain = device(prop_index::preset_feature_contrast_gain + 1);
  gain.set_attribute(prop_attr::readable | prop_attr::writable | flags<prop_attr>::from_word(3));
  gain.set_range(1, 8, 0);
  ASSERT_TRUE(m_view->set_propertyvalue(&gain, 0, 3.7).succeeded());
  EXPECT_EQ(m_grabber->camera.reg(0x5104), 2u);
  EXPECT_DOUBLE_EQ(gain.get_elementvalue(0), 4.0);
}

TEST_F(usb_view_test, a_camera_with_one_preset_has_no_sequential_presets) {
  sim::iidc_model row = with("Z50117-50U-54", "1.00");
  row.registers[0x5004] = 1u << 8;
  ASSERT_TRUE(identify(row));
  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 0;
  int32_t initial = 0;
  EXPECT_EQ(m_view->get_seqtrigger_inquiry(min, max, step, initial).code(), ZYRAERR_INVALIDPARAM);
}

// Only the text Z50117-57U-50 waits out its last trigger: the readout of the whole frame at binning
// 1 is a quarter of a second, max(1 / 4, exposure + 1254 lines), and six lines more.
TEST_F(usb_view_test, only_one_model_waits_out_its_last_software_trigger) {
  for (std::string_view text : {"Z50117-57U-50", "Z50117-57U-51"}) {
    SCOPED_TRACE(text);
    open(with("Z50117-57U-50", "1.00", text));
    double readout = 0;
    ASSERT_TRUE(m_view->calc_model_readouttime(readout).succeeded());
    EXPECT_DOUBLE_EQ(readout, 0.25);
    ASSERT_TRUE(m_view->fire_trigger(0, 0).succeeded());
    const int64_t remaining = m_view->remaining_posttrigger_ms();
    if (text == "Z50117-57U-50") {
      EXPECT_GT(remaining, 0);
      EXPECT_LE(remaining, 251);  // ceiling((0.25 + 6 x 1875 / 74.25 MHz) x 1000) ms
    } else {
      EXPECT_EQ(remaining, 0);
    }
    m_view->close(true).ignore();
    m_view.reset();
  }
}

// The models timed in clocks offer one sample depth, 14 bits, or 16 in the adjustment mode; the
// others every depth the camera has.
TEST_F(usb_view_test, the_clocked_models_offer_one_depth_by_the_adjustment_mode) {
  struct depth_case {
    const char* model;
    int32_t adjustment;
    std::vector<int32_t> depths;
  };
  const depth_case cases[] = {
      {"Z50131-03", 0, {14}},
      {"Z50131-03", 1, {16}},
      {"Z50117-36U", 0, {8, 12}},
  };
  for (const depth_case& c : cases) {
    camera_options options = plain_options();
    options.m_enableAdjustmentMode = c.adjustment;
    ASSERT_TRUE(identify(model_row(c.model), options)) << c.model;
    ASSERT_TRUE(m_view->open(&m_owner).succeeded()) << c.model;
    const zyra_property& depth = device(prop_index::bit_per_channel);
    EXPECT_EQ(listed(depth), c.depths) << c.model << " " << c.adjustment;
    EXPECT_EQ(depth.is_writable(), c.depths.size() > 1) << c.model;
    m_view->close(true).ignore();
  }
}

// Each view's frame counts its own bytes: outside split view the single-view copy holds the
// frame's, in split view each view's element holds one view's and the pair both together.
TEST_F(usb_view_test, the_per_view_byte_counts_hold_each_views_frame) {
  open(with("Z50117-42U", "1.00"));
  const auto bytes = [this](uint32_t index) { return m_view->property_at(index).get_value(); };
  for (const iidc_view_copy block : {iidc_view_copy::image_framebytes, iidc_view_copy::buffer_framebytes}) {
    const uint32_t index =
        block == iidc_view_copy::image_framebytes ? prop_index::image_framebytes : prop_index::buffer_framebytes;
    const iidc_view_copies copies = m_view->view_copies(block);
    ASSERT_TRUE(copies.single != nullptr && copies.both != nullptr && copies.first != nullptr &&
                copies.second != nullptr);
    EXPECT_EQ(copies.single->get_value(), bytes(index));
    EXPECT_EQ(copies.single->get_max(), m_view->property_at(index).get_max());
  }
  ASSERT_EQ(m_view->prop_setvalue(prop_id::sensor_mode, propvalue::sensor_mode::split_view, 0, true).code(), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  for (const iidc_view_copy block : {iidc_view_copy::image_framebytes, iidc_view_copy::buffer_framebytes}) {
    const uint32_t index =
        block == iidc_view_copy::image_framebytes ? prop_index::image_framebytes : prop_index::buffer_framebytes;
    const iidc_view_copies copies = m_view->view_copies(block);
    const double one = copies.first->get_value();
    EXPECT_GT(one, 0);
    EXPECT_EQ(copies.second->get_value(), one);
    EXPECT_EQ(copies.both->get_value(), 2 * one);
    EXPECT_EQ(copies.both->get_max(), 2 * copies.first->get_max());
    // The whole frame shows both views, and takes the host's reads by view to their copies.
    EXPECT_EQ(bytes(index), 2 * one);
    EXPECT_EQ(m_view->property_at(index).get_view_count(), 2);
  }
}

// KVX macro reads an area: the subarray's rows take effect there as in AREA.
// The two-view camera holds each exposure in a float register, the shutter's or each view's: every
// copy's range ends on floats, also where its minimum comes from the readout, so that a time the
// host sets at an end reads back within the range.
TEST_F(usb_view_test, every_exposure_copy_has_a_range_of_floats) {
  open(model_row("Z50117-42U", "1.00"));
  for (const double mode : {propvalue::sensor_mode::area, propvalue::sensor_mode::split_view}) {
    ASSERT_TRUE(m_view->prop_setvalue(prop_id::sensor_mode, mode, 0, true).succeeded()) << mode;
    ASSERT_TRUE(m_view->update_properties().succeeded());
    const iidc_view_copies copies = m_view->view_copies(iidc_view_copy::exposure_time);
    for (const zyra_property* copy : {copies.single, copies.both, copies.first, copies.second}) {
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->get_min(), held_float(copy->get_min())) << mode;
      EXPECT_EQ(copy->get_max(), held_float(copy->get_max())) << mode;
    }
  }
}

// In split view the combined exposure copy holds the longer of the two views' times and is marked
// as differing exactly while they differ.
TEST_F(usb_view_test, the_combined_exposure_is_the_longer_view_and_marks_a_difference) {
  open(model_row("Z50117-42U", "1.00"));
  ASSERT_TRUE(m_view->prop_setvalue(prop_id::sensor_mode, propvalue::sensor_mode::split_view, 0, true).succeeded());
  ASSERT_TRUE(m_view->update_properties().succeeded());
  const auto set_view = [&](uint32_t view, double seconds) {
    return m_view->prop_setvalue(prop_id::exposure_time | (view << prop_id_bits::view_shift), seconds, 0, true).code();
  };
  const iidc_view_copies copies = m_view->view_copies(iidc_view_copy::exposure_time);
  ASSERT_NE(copies.both, nullptr);
  ASSERT_EQ(set_view(1, 0.01), ZYRA_OK);
  ASSERT_EQ(set_view(2, 0.02), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  EXPECT_EQ(copies.first->get_value(), held_float(0.01));
  EXPECT_EQ(copies.second->get_value(), held_float(0.02));
  EXPECT_EQ(copies.both->get_value(), held_float(0.02));
  EXPECT_TRUE(copies.both->views_differ());
  ASSERT_EQ(set_view(1, 0.02), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  EXPECT_EQ(copies.both->get_value(), held_float(0.02));
  EXPECT_FALSE(copies.both->views_differ());
}

TEST_F(usb_view_test, the_subarray_rows_take_effect_in_kvx_macro_as_in_area) {
  sim::iidc_model model = with("Z50117-36U", "1.10");
  model.sensorModeInquiry |= 0x4000;
  open(model);
  ASSERT_TRUE(m_view->prop_setvalue(prop_id::subarray_mode, 2, 0, true).succeeded());
  for (const int32_t sensorMode : {propvalue::sensor_mode::kvx_macro, propvalue::sensor_mode::area}) {
    ASSERT_EQ(m_view->prop_setvalue(prop_id::sensor_mode, sensorMode, 0, true).code(), ZYRA_OK) << sensorMode;
    ASSERT_TRUE(m_view->update_properties().succeeded());
    for (const uint32_t index : {prop_index::subarray_vpos, prop_index::subarray_vsize}) {
      EXPECT_TRUE(device(index).get_attribute().has(prop_attr::effective)) << sensorMode << " " << index;
    }
  }
}

}  // namespace
}  // namespace zyra::test
