/*
 * Opens whole views on simulated described sensors and checks what they offer. Creating a view
 * reads the record and description through the channel, opening it settles lists and limits and
 * sends a trigger code, and property sets then travel down to the sensor. The tests compare the
 * view's property tables with what the sensor received. Changes to the record, the description or
 * the refused items have to be made before the step that reads them, in most tests before
 * creation.
 */
#include "flatpanel/described/described_view.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "described_channel.h"
#include "viewcore/property.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

// The members depend on each other in the order they are declared: the sensor is built on the
// description and the channel on the sensor.
struct described_fixture {
  explicit described_fixture(std::string_view model, std::string_view version = {})
      : description(*sim::find_described_model(model, version)), sensor(description), channel(sensor) {}

  // The view is given the bare address of the channel, so the fixture has to outlive it. The tests
  // ensure this by declaring the fixture first.
  std::unique_ptr<view_arpapi> create() { return view_arpapi::create(nullptr, &channel); }

  sim::described_model description;
  sim::described_sensor sensor;
  test::described_channel channel;
};

// Reads the stored property directly, without the refresh that prop_getvalue brings.
double value(view_arpapi& view, uint32_t index) { return view.m_properties.device(index)->get_value(); }
// Copies the values, so the result stays valid when the view later changes its list.
std::vector<int32_t> list(view_arpapi& view, uint32_t index) {
  const std::span<const int32_t> values = view.m_properties.device(index)->get_valuelist();
  return {values.begin(), values.end()};
}

TEST(described_view, opens_from_its_record_and_description) {
  described_fixture f("Z6127");
  std::unique_ptr<view_arpapi> view = f.create();
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view->m_textModel, "Z6127");
  EXPECT_STREQ(view->m_textVendor, "Vantrel");
  EXPECT_STREQ(view->m_textCameraId, "S/N: 10003");
  // A 1360-pixel record shows 1344 pixels.
  EXPECT_EQ(view->m_sensorWidth, 1344);
  EXPECT_EQ(list(*view, prop_index::sensor_mode), (std::vector<int32_t>{propvalue::sensor_mode::area}));
  // Creation alone already sends the full region to the sensor, with the reduced width of 1344.
  EXPECT_EQ(f.sensor.region(), (std::vector<int32_t>{1, 0, 0, 0, 1344, 1024}));
  ASSERT_EQ(view->open(nullptr).code(), 1);
  // "FPS" sensors lose binning and gain the sync-readout trigger.
  EXPECT_EQ(list(*view, prop_index::binning), (std::vector<int32_t>{1}));
  EXPECT_EQ(list(*view, prop_index::trigger_active),
            (std::vector<int32_t>{propvalue::trigger_active::edge, propvalue::trigger_active::syncreadout}));
  const zyra_property& exposure = *view->m_properties.device(prop_index::exposure_time);
  // These limits are the 0.25 and 2 of the model's built-in text, FPS:EXP(0.25,2).
  EXPECT_DOUBLE_EQ(exposure.get_min(), 0.25);
  EXPECT_DOUBLE_EQ(exposure.get_max(), 2);
  // Opening sends code 1, the internal trigger, without any property being set.
  EXPECT_EQ(f.sensor.value(GRABITEM_FPS_TRIGGER_CODE).value_or(0), 1);
}

TEST(described_view, refused_record_or_description_gives_no_camera) {
  for (const int32_t item : {GRABITEM_FPS_CAMERA_INFO, GRABITEM_FPS_DESCRIPTION}) {
    described_fixture f("Z6126");
    // Refused before creation, because that is when both items are read.
    f.sensor.refuse_item(item);
    EXPECT_EQ(f.create(), nullptr) << std::hex << item;
  }
  described_fixture empty("Z6126");
  // Here the bridge answers as usual, but the zero in the record is enough to give no camera.
  empty.sensor.set_record_word(4, 0);
  EXPECT_EQ(empty.create(), nullptr);
}

TEST(described_view, a_description_of_256_bytes_without_terminator) {
  described_fixture f("Z6126");
  std::string text = "Vantrel,Z6126,1.00,2.1,x,";
  // The head is 25 bytes long, so 231 digits follow and fill the block.
  text += std::string(k_description_bytes - text.size(), '7');
  f.sensor.set_description(text);
  std::unique_ptr<view_arpapi> view = f.create();
  ASSERT_NE(view, nullptr);
  // The prefix takes 5 characters and 26 of the 231 digits are kept, which makes 31 in the view's
  // text.
  EXPECT_EQ(std::string(view->m_textCameraId), "S/N: " + std::string(26, '7'));
}

TEST(described_view, a_sensor_that_always_bins) {
  described_fixture f("Z6119-10");
  std::unique_ptr<view_arpapi> view = f.create();
  ASSERT_NE(view, nullptr);
  const zyra_property& binning = *view->m_properties.device(prop_index::binning);
  EXPECT_FALSE(binning.is_writable());
  EXPECT_EQ(list(*view, prop_index::binning), (std::vector<int32_t>{2}));
  EXPECT_EQ(binning.get_value(), 2);
  ASSERT_EQ(view->open(nullptr).code(), 1);
  // Asked again because opening can change the list, as it does for the FPS sensors.
  EXPECT_EQ(list(*view, prop_index::binning), (std::vector<int32_t>{2}));
}

TEST(described_view, line_sensor_modes_and_trigger_codes) {
  described_fixture f("Z6120-931", "2.02");
  std::unique_ptr<view_arpapi> view = f.create();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->open(nullptr).code(), 1);
  EXPECT_EQ(list(*view, prop_index::sensor_mode),
            (std::vector<int32_t>{propvalue::sensor_mode::area, propvalue::sensor_mode::line,
                                  propvalue::sensor_mode::tdi, propvalue::sensor_mode::multi_line}));
  // Sets a property as the host would and returns the result code, where 1 is success.
  auto set = [&view](uint32_t id, double to) { return view->prop_setvalue(id, to, 0, true).code(); };
  // A line model takes software triggers in LINE mode only.
  EXPECT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::software), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::external), 1);
  EXPECT_EQ(set(prop_id::sensor_mode, propvalue::sensor_mode::tdi), 1);
  // Code 8 is the internal TDI trigger: changing the mode did not carry the external source over,
  // so the next line has to set it again.
  EXPECT_EQ(f.sensor.trigger_codes_sent().back(), 8);
  EXPECT_EQ(set(prop_id::trigger_source, propvalue::trigger_source::external), 1);
  EXPECT_EQ(f.sensor.trigger_codes_sent().back(), 9);
  EXPECT_EQ(value(*view, prop_index::trigger_active), propvalue::trigger_active::syncreadout);
  const std::vector<int32_t> sent = f.sensor.trigger_codes_sent();
  // Code 1 comes from opening and 3 from the external source in area mode. The refused software
  // source sent nothing.
  EXPECT_EQ(sent, (std::vector<int32_t>{1, 3, 8, 9}));
  // MULTI LINE sends its regions at capture setup.
  EXPECT_EQ(set(prop_id::sensor_mode, propvalue::sensor_mode::multi_line), 1);
  // Without a set, the number of regions is 1.
  EXPECT_EQ(view->multiline_count(), 1);
}

TEST(described_view, a_refused_trigger_code_keeps_the_old_trigger) {
  described_fixture f("Z6126");
  // Changed after the sensor was built on it, so the sensor must read this very description and
  // not a copy for the refusal to happen.
  f.description.triggerCodes = {1, 3};  // no software code
  std::unique_ptr<view_arpapi> view = f.create();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->open(nullptr).code(), 1);
  EXPECT_LT(view->prop_setvalue(prop_id::trigger_source, propvalue::trigger_source::software, 0, true).code(), 0);
  // The property and the view's code both stay at the trigger that opening sent, so they still
  // agree with the sensor.
  EXPECT_EQ(value(*view, prop_index::trigger_source), propvalue::trigger_source::internal);
  EXPECT_EQ(view->trigger_code(), 1);
}

TEST(described_view, multi_frame_exposures_and_lut_pages) {
  described_fixture f("Z50112-501");
  f.sensor.set_record_word(80, 300);  // more frames than the view keeps
  std::unique_ptr<view_arpapi> view = f.create();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->open(nullptr).code(), 1);
  const zyra_property& count = *view->m_properties.device(prop_index::trigger_multi_frame_count);
  // The record's 300 frames are cut to 16.
  EXPECT_EQ(count.get_max(), 16);
  // Pages are numbered from 1, so three pages are 1 to 3.
  EXPECT_EQ(list(*view, prop_index::intensity_lut_page), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(view->prop_setvalue(prop_id::intensity_lut_mode, propvalue::intensity_lut_mode::page, 0, true).code(), 1);
  EXPECT_EQ(f.sensor.value(GRABITEM_FPS_INTENSITYLUT_MODE).value_or(-1), 1);
  // A 14-bit sensor that also gives 8 bits.
  EXPECT_EQ(view->bit_depth(), 14);
  // The bit depth follows the data type: the same sensor reports 14 before this call and 8 after
  // it.
  EXPECT_EQ(view->set_datatype(1).code(), 1);
  EXPECT_EQ(view->bit_depth(), 8);

  // A record that counts more pages than a page list holds offers the first 256.
  described_fixture many("Z50112-501");
  many.sensor.set_record_word(84, 1000);
  std::unique_ptr<view_arpapi> paged = many.create();
  ASSERT_NE(paged, nullptr);
  ASSERT_EQ(paged->open(nullptr).code(), 1);
  const std::vector<int32_t> pages = list(*paged, prop_index::intensity_lut_page);
  ASSERT_EQ(pages.size(), 256U);
  EXPECT_EQ(pages.back(), 256);
}

TEST(described_view, windowed_sensor_rounds_exposures_on_the_bridge) {
  described_fixture f("Z50112-503");
  std::unique_ptr<view_arpapi> view = f.create();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->open(nullptr).code(), 1);
  EXPECT_EQ(view->m_sensorWidth, 1360);
  zyra_property& exposure = *view->m_properties.device(prop_index::exposure_time);
  // Lies halfway between two steps of 0.000001, and the bridge takes the upper one. The query
  // writes the rounded value back into the variable.
  double candidate = 0.0012345;
  EXPECT_EQ(view->query_propertyvalue(&exposure, candidate, 0).code(), 1);
  EXPECT_NEAR(candidate, 0.001235, 1e-9);
  EXPECT_EQ(view->prop_setvalue(prop_id::exposure_time, 0.0123456, 0, true).code(), 1);
  // Read from the sensor, which shows that the rounded exposure is what was sent.
  EXPECT_NEAR(f.sensor.real(GRABITEM_FPS_EXPOSURE_TIME).value_or(0), 0.012346, 1e-9);
  // Only the internal trigger.
  EXPECT_EQ(list(*view, prop_index::trigger_source), (std::vector<int32_t>{propvalue::trigger_source::internal}));
}

// The cooled models set up what the bridge's cooling word offers: a cooler that only shows it
// runs, a target whose range the record gives from camera version 2.02 on, and the temperature,
// shown without the registry's word only by the windowed model, which then keeps nothing else.
struct cooling_case {
  const char* model;
  const char* version;
  bool cooler;
  // Empty when the model has no target at all, which differs from a target whose range is all
  // zeros.
  std::optional<std::array<double, 3>> target;  // minimum, maximum, step
  bool temperature;
};

TEST(described_view, cooling_follows_the_bridges_word_and_the_camera_version) {
  const cooling_case cases[] = {
      {"Z6120-931", "2.02", true, std::array<double, 3>{-30, 0, 30}, false},
      {"Z6120-931", "1.50", true, std::array<double, 3>{0, 0, 0}, false},
      {"Z50112-503", "", false, std::nullopt, true},
  };
  for (const cooling_case& each : cases) {
    SCOPED_TRACE(std::string(each.model) + " " + each.version);
    described_fixture f(each.model, each.version);
    std::unique_ptr<view_arpapi> view = f.create();
    ASSERT_NE(view, nullptr);
    const zyra_property& cooler = *view->m_properties.device(prop_index::sensor_cooler);
    EXPECT_EQ(cooler.is_readable(), each.cooler);
    if (each.cooler) {
      // Readable but not writable, with on as its single value: the host can see the cooler but
      // not switch it.
      EXPECT_FALSE(cooler.is_writable());
      EXPECT_EQ(list(*view, prop_index::sensor_cooler), (std::vector<int32_t>{propvalue::sensor_cooler::on}));
      EXPECT_EQ(cooler.get_value(), propvalue::sensor_cooler::on);
    }
    const zyra_property& target = *view->m_properties.device(prop_index::sensor_temperature_target);
    EXPECT_EQ(target.is_writable(), each.target.has_value());
    if (each.target) {
      EXPECT_EQ(target.get_min(), (*each.target)[0]);
      EXPECT_EQ(target.get_max(), (*each.target)[1]);
      EXPECT_EQ(target.get_step(), (*each.target)[2]);
      // The bridge's -20 is shown for both camera versions, even at 1.50 where the range reads 0
      // to 0.
      EXPECT_EQ(target.get_value(), -20);
    }
    const zyra_property& temperature = *view->m_properties.device(prop_index::sensor_temperature);
    // The volatile attribute serves as the sign that the temperature was set up; the other models
    // must lack it.
    EXPECT_EQ(temperature.get_attribute().has(prop_attr::is_volatile), each.temperature);
    if (each.temperature) {
      EXPECT_EQ(temperature.get_min(), -40);
      EXPECT_EQ(temperature.get_max(), 40);
    }
  }
}

TEST(described_view, a_colour_sensor_from_the_registry_bins_and_has_no_multiline) {
  described_fixture f("Z7000-01");
  // Leaves the sensor a single multi-line row, which removes the mode from the list below.
  f.sensor.set_record_word(40, 1);
  std::unique_ptr<view_arpapi> view = f.create();
  ASSERT_NE(view, nullptr);
  // One multi-line row has room for no region.
  EXPECT_EQ(list(*view, prop_index::sensor_mode), (std::vector<int32_t>{propvalue::sensor_mode::area}));
  EXPECT_EQ(list(*view, prop_index::binning), (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(view->open(nullptr).code(), 1);
  EXPECT_EQ(value(*view, prop_index::image_width), 1024);
  EXPECT_EQ(view->prop_setvalue(prop_id::binning, 2, 0, true).code(), 1);
  // The host's read brings the image format up to date.
  double width = 0;
  // Binning by 2 halves the 1024 pixels. The direct helper is not used here because it would skip
  // the refresh.
  EXPECT_EQ(view->prop_getvalue(prop_id::image_width, width, 0, true).code(), 1);
  EXPECT_EQ(width, 512);
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

TEST(described_view_capture, multi_line_regions_reach_the_bridge) {
  described_fixture f("Z6120-931", "2.02");
  std::unique_ptr<view_arpapi> view = f.create();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->open(nullptr).code(), 1);
  ASSERT_EQ(view->prop_setvalue(prop_id::sensor_mode, propvalue::sensor_mode::multi_line, 0, true).code(), 1);
  // Two regions are needed so that the list sent at capture setup holds more than one start and
  // height.
  ASSERT_EQ(view->prop_setvalue(prop_id::number_of_multiline, 2, 0, true).code(), 1);
  view->setup_capture(1, 1).ignore();  // the grabber view's own setup is not this test's
  // Count and bundle limit, then each region's first line past the offset and its height.
  EXPECT_EQ(f.sensor.multiline_regions(), (std::vector<int32_t>{2, 8, 0 + 2, 4, 0 + 2, 1}));
  EXPECT_EQ(f.sensor.value(GRABITEM_FPS_MULTILINE).value_or(0), 1);
  // Regions the bridge refuses.
  f.sensor.refuse_item(GRABITEM_FPS_MULTILINE_REGIONS);
  // The channel reports a refusal as not supported, and capture setup turns it into an
  // out-of-range error.
  EXPECT_EQ(view->setup_capture(1, 1).code(), ZYRAERR_OUTOFRANGE);
}

}  // namespace
}  // namespace zyra
