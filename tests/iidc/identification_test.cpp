// Identification of IEEE 1394 cameras: the model text's prefix, accessory and head suffix, the
// model rules and their firmware tests, and every simulated model opening, closing and opening
// again with the sizes its camera reports.
#include <gtest/gtest.h>

#include <string>

#include "discovery/driver_table.h"
#include "iidc_fixture.h"
#include "zyra/bridge.h"

namespace zyra::test {
namespace {

using identification = iidc_view_test;

// Each case puts its text and binning inquiry on a copy of the Z6113-05 row, so the other answers
// stay the same and the result depends on these two inputs. identify() is enough, since both texts
// are settled when the view is made, before open().
TEST_F(identification, settles_the_model_text_and_camera_id) {
  struct text_case {
    std::string_view bridgeModel;
    uint32_t binningInquiry;
    const char* model;
    const char* cameraId;
  };
  // The name prefix is dropped in either letter case, but stays in front of "camera", which is no
  // model. Inquiry 0x08 adds the head suffix to Z6116-23B, 0x04 does not. In "Z50116-10B/2 H" the
  // "/2" leaves the model text, giving "Z50116-10B H", and joins the camera id, giving "000001/2".
  const text_case cases[] = {
      {"Vantrel 1394 x Z6113-05", 0x7, "Z6113-05", "000001"},  // the line camera's name is searched first
      {"Vantrel 1394 camera", 0x7, "Vantrel 1394 camera", "000001"},
      {"VANTREL Z6116-23B", 0x7, "Z6116-23B", "000001"},
      {"Vantrel Z6116-23B", 0x08, "Z6116-23B with W50214-03", "000001"},
      {"Z6116-23B", 0x04, "Z6116-23B", "000001"},
      {"Z50116-10B/2 H", 0x7, "Z50116-10B H", "000001/2"},
      {"Z50116-10B", 0x7, "Z50116-10B", "000001"},
  };
  for (const text_case& c : cases) {
    sim::iidc_model model = model_row("Z6113-05");
    model.model = c.bridgeModel;
    model.binningInquiry = c.binningInquiry;
    ASSERT_TRUE(identify(model)) << c.bridgeModel;
    EXPECT_STREQ(m_view->m_model, c.model) << c.bridgeModel;
    EXPECT_STREQ(m_view->m_cameraId, c.cameraId) << c.bridgeModel;
  }
}

// Both texts have 100 characters and no closing zero, so the view has to cut and end them itself.
// The 63 and 31 characters expected leave one place for the terminator.
TEST_F(identification, cuts_unterminated_texts_to_their_fields) {
  const std::string longModel(100, 'M');
  sim::iidc_model model = model_row("Z6113-05");
  model.model = longModel;
  model.cameraId = longModel;
  m_grabber = std::make_unique<iidc_grabber>(model);
  // This must be set before the view is created, because creation reads the texts. identify()
  // makes grabber and view in one call, so the two are built by hand here.
  m_grabber->camera.set_unterminated_texts(true);
  std::unique_ptr<viewbase> made = view1394win_create(m_grabber.get(), plain_options(), 300);
  ASSERT_NE(made, nullptr);
  auto& view = static_cast<viewiidc&>(*made);
  EXPECT_EQ(std::string(view.m_model), std::string(63, 'M'));
  EXPECT_EQ(std::string(view.m_cameraId), std::string(31, 'M'));
}

// Where firmware matters, a version on each side of the rule's limit is tried, such as 2.2.50 and
// 2.2.51. No view is opened: the rules have taken effect once identify() returns.
TEST_F(identification, applies_the_model_rules_with_their_firmware_tests) {
  ASSERT_TRUE(identify(model_row("Z50106-10B", "2.2.50")));
  EXPECT_FALSE(m_view->m_modelFlags.has(iidc_model_flag::start_fires_trigger));
  EXPECT_EQ(m_view->m_classes.exposureKind, 3);
  EXPECT_DOUBLE_EQ(m_view->m_minExposureTime, 5e-5);
  // The fixture creates the view with level 300, so the 310 comes from identification.
  EXPECT_EQ(m_view->m_apiLevel, 310);
  ASSERT_TRUE(identify(model_row("Z50106-10B", "2.2.51")));
  EXPECT_TRUE(m_view->m_modelFlags.has(iidc_model_flag::start_fires_trigger));

  ASSERT_TRUE(identify(model_row("Z50150")));
  EXPECT_TRUE(m_view->m_modelFlags3.has(iidc_model_flag3::long_exposure_limit));
  EXPECT_EQ(m_view->modelquirk_kind(), 2);  // firmware 1.02.00 is below 1.03.00
  // Copied and changed by hand, because model_row() falls back to the first row when no row has
  // the version asked for.
  sim::iidc_model newer = model_row("Z50150");
  newer.cameraVersion = "1.03.00";
  ASSERT_TRUE(identify(newer));
  EXPECT_EQ(m_view->modelquirk_kind(), 1);
  // One extra digit makes the text miss the Z50150 rule, so both kinds fall to 0 although the rest
  // of the row is unchanged.
  sim::iidc_model longer = model_row("Z50150");
  longer.model = "Z501505";  // the pattern has no "*"
  ASSERT_TRUE(identify(longer));
  EXPECT_EQ(m_view->m_classes.exposureKind, 0);
  EXPECT_EQ(m_view->modelquirk_kind(), 0);

  ASSERT_TRUE(identify(model_row("Z50116-10B/2")));
  EXPECT_EQ(m_view->m_secondHead, 1);
  EXPECT_TRUE(m_view->m_modelFlags.has(iidc_model_flag::second_head));
  EXPECT_TRUE(m_view->m_moduleOptions.has(module_option::no_recording));

  ASSERT_TRUE(identify(model_row("Z50117-50B", "1.0.3")));
  EXPECT_FALSE(m_view->m_modelFlags.has(iidc_model_flag::subarray_in_event_mode));
  EXPECT_EQ(m_view->m_contrastGainTable.size(), 256u);
  EXPECT_DOUBLE_EQ(m_view->m_contrastGainTable[1], 1.03);
  EXPECT_DOUBLE_EQ(m_view->m_contrastGainTable[255], 8.0);
  ASSERT_TRUE(identify(model_row("Z50117-50B", "1.01.01.C")));
  EXPECT_TRUE(m_view->m_modelFlags.has(iidc_model_flag::subarray_in_event_mode));

  ASSERT_TRUE(identify(model_row("Z50121-02")));
  EXPECT_EQ(m_view->m_modelVariant, 1);
  EXPECT_TRUE(m_view->m_viewModelFlags2.has(iidc_view_flag2::independent_binning));

  // The two version texts must compare as numbers field by field: 1.09 gets the 1000 ms sleep and
  // 1.10 gets none.
  ASSERT_TRUE(identify(model_row("Z6116-23B", "1.09")));
  EXPECT_EQ(m_view->m_registerWaitSleepMs, 1000);
  EXPECT_EQ(m_view->m_statusRegister, 0x11604u);
  EXPECT_DOUBLE_EQ(m_view->m_sensitivityTable.front(), 4.0);
  EXPECT_DOUBLE_EQ(m_view->m_sensitivityTable.back(), 1200);
  EXPECT_FALSE(m_view->supports_userbuffers());
  ASSERT_TRUE(identify(model_row("Z6116-23B", "1.10")));
  EXPECT_EQ(m_view->m_registerWaitSleepMs, 0);

  ASSERT_TRUE(identify(model_row("Z6116-55B")));
  EXPECT_TRUE(m_view->m_modelFlags4.has(iidc_model_flag4::readout_speeds_1_3));
  EXPECT_DOUBLE_EQ(m_view->m_sensitivityTable[3], 10.7);

  ASSERT_TRUE(identify(model_row("Z50115-22B", "1.00.00.A")));
  EXPECT_TRUE(m_view->m_oldTriggerFirmware);
  // The view's copy of the last trigger register value and the camera's register agree before
  // open() is called.
  EXPECT_EQ(m_view->m_triggerRegisterLast, 1u);
  EXPECT_EQ(m_grabber->camera.reg(0x11E0), 1u);
  ASSERT_TRUE(identify(model_row("Z50115-22B", "1.01.00.A")));
  EXPECT_FALSE(m_view->m_oldTriggerFirmware);
}

TEST_F(identification, takes_the_channel_options) {
  camera_options options = plain_options();
  // Three bits of one option word, which together must set the three software start and trigger
  // fields checked below to 1.
  options.m_triggerSoftwarestart = 0x1 | 0x8 | 0x100;
  options.m_enableRotate = -1;
  options.m_flags4.set(camera_flags4::disable_auto_cornerreadout);
  options.m_property2Level = 310;
  ASSERT_TRUE(identify(model_row("Z6116-23B", "1.10"), options));
  EXPECT_EQ(m_view->m_softwareStart, 1);
  EXPECT_EQ(m_view->m_softTrigger, 1);
  EXPECT_EQ(m_view->m_softTriggerMode, 1);
  EXPECT_EQ(m_view->m_orientationSupport, 0);
  EXPECT_EQ(m_view->m_apiLevel, 310);
  ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  // Checked after open(), so the option must still hold once the camera's own modes have been
  // read.
  EXPECT_FALSE(m_view->m_modelFlags.has(iidc_model_flag::auto_corner_readout));
}

TEST_F(identification, every_model_opens_closes_and_opens_again_at_its_size) {
  for (const sim::iidc_model& model : sim::iidc_camera::models()) {
    SCOPED_TRACE(std::string(model.model) + " " + std::string(model.cameraVersion));
    open(model);
    // The first size of a row is the one in force right after opening, and the subarray then spans
    // its full width.
    const sim::iidc_binned_size& size = model.sizes.front();
    EXPECT_EQ(value(prop_id::image_width), size.width);
    EXPECT_EQ(value(prop_id::image_height), size.height);
    EXPECT_EQ(value(prop_id::subarray_hsize), size.width);
    // Closing with false leaves the view usable, so the same object can be opened again; the last
    // close of each pass uses true.
    ASSERT_TRUE(m_view->close(false).succeeded());
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
    EXPECT_EQ(value(prop_id::image_width), size.width);
    m_view->close(true).ignore();
    // Ends the view while its grabber still exists, and leaves TearDown nothing to close after the
    // last model.
    m_view.reset();
  }
}

// Discovery reaches the view through the row of its channel kind, with the channel's options.
TEST_F(identification, the_driver_table_makes_the_view_of_an_iidc_1394_channel) {
  const driver_row* row = product_drivers().find(driver_key::iidc_1394);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->options, options_form::plain);
  iidc_grabber grabber(model_row("Vantrel 1394 x Z6113-05"));
  const camera_options options = plain_options();
  std::unique_ptr<viewbase> view = row->create({.grabber = &grabber, .options = &options, .apiLevel = 300});
  ASSERT_NE(view, nullptr);
  char model[64] = {};
  // The device string is available without open(), and the prefix is already gone from it.
  ASSERT_TRUE(view->get_devicestring(GRABSTR_MODEL, model, sizeof model).succeeded());
  EXPECT_STREQ(model, "Z6113-05");
  EXPECT_EQ(row->create({.grabber = &grabber, .options = nullptr}), nullptr);
}

// model_row() copies the first row under the new text, so the camera answers like that row while
// no model rule applies.
TEST_F(identification, an_unknown_model_opens_with_the_defaults) {
  open(model_row("Q1234"));
  EXPECT_STREQ(m_view->m_model, "Q1234");
  EXPECT_EQ(m_view->m_classes.subarrayKind, 0);
  EXPECT_TRUE(m_view->m_modelFlags.none());
  EXPECT_EQ(value(prop_id::binning), 1);
  EXPECT_EQ(value(prop_id::image_width), 1344);
  EXPECT_EQ(value(prop_id::bit_per_channel), 8);
}

}  // namespace
}  // namespace zyra::test
