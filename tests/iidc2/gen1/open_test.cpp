// Identification and open of the first-generation view against the simulated models: which family,
// timing object and quirks each model gets, the version checks and limited mode, and what the open
// leaves in the camera.
#include <gtest/gtest.h>

#include <string>

#include "iidc2/common/direct_gain.h"
#include "iidc2/common/version_texts.h"
#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

using test::iidc2_view_test;

// One row of expectations for a model. The firmware is both what the simulated camera is made with
// and what camera_version() must return.
struct family_case {
  const char* model;
  const char* firmware;
  iidc2_family family;
  bool timing;
  double lineSeconds;  // of the timing object at the fastest readout, 0 without one
  bool directGain;
  // Compared as a whole set, so a quirk too many fails the test just as a missing one does.
  flags<iidc2_quirk> quirks;
};

// Line times: 2,592 clocks of 266 MHz, and 444, 519 and 831 clocks of 74.25 MHz.
const family_case k_familyCases[] = {
    {"Z50145-20CU", "4.30", iidc2_family::z50145, true, 2592 / 266e6, false, {}},
    {"Z50145-20CU-70", "4.30", iidc2_family::z50145, true, 2592 / 266e6, false, iidc2_quirk::region_extraction},
    {"W50215-21", "4.30", iidc2_family::z50145, true, 2592 / 266e6, false, iidc2_quirk::w50215},
    {"Z50144-03", "4.19", iidc2_family::z50145, true, 2592 / 266e6, false, iidc2_quirk::early_firmware},
    {"Z50117-52U-50", "1.00", iidc2_family::z50117, true, 2592 / 266e6, false, iidc2_quirk::fixed_capabilities},
    {"Z50146-10U", "1.00", iidc2_family::z50146, true, 444 / 74.25e6, true, {}},
    {"Z50147-20U", "1.00", iidc2_family::z50147, true, 519 / 74.25e6, true, {}},
    {"Z50152-20U", "1.00", iidc2_family::z50152, true, 831 / 74.25e6, true, {}},
    {"Z50147-51U", "1.15", iidc2_family::z50147, true, 519 / 74.25e6, false,
     iidc2_quirk::command_check | iidc2_quirk::buffered_command},
    {"Z50152-50U-50", "1.00", iidc2_family::z50152, true, 831 / 74.25e6, false,
     iidc2_quirk::command_check | iidc2_quirk::buffered_command},
    {"Z50148-1", "1.00", iidc2_family::z50148, false, 0, false, {}},
    {"Z50149-1", "1.00", iidc2_family::z50149, false, 0, false, {}},
    {"Z50144-01", "1.00", iidc2_family::other, false, 0, false, {}},
    {"Z50159-20U", "1.00", iidc2_family::z50159, false, 0, false, {}},
    {"Z50185-1", "1.00", iidc2_family::z50159, false, 0, false, {}},
};

// Needs no open: family, timing object, gain table and quirks are all settled when the view is
// created.
TEST_F(iidc2_view_test, each_model_gets_its_family_timing_and_quirks) {
  for (const family_case& c : k_familyCases) {
    SCOPED_TRACE(c.model);
    make(c.model, c.firmware);
    EXPECT_EQ(m_view->family(), c.family);
    EXPECT_EQ(m_view->timing() != nullptr, c.timing);
    if (c.timing) {
      // For example, 2592 clocks at 266 MHz are about 9.74 microseconds, and 444 clocks at 74.25
      // MHz about 5.98.
      EXPECT_DOUBLE_EQ(m_view->timing()->get_linetime(m_view->m_properties), c.lineSeconds);
    }
    // A model without direct gain must leave the table empty, so its size tells the two kinds
    // apart.
    EXPECT_EQ(m_view->m_contrastGainTable.size(), c.directGain ? size_t{direct_gain_entries} : size_t{0});
    flags<iidc2_quirk> identified = m_view->quirks();
    // This quirk is not one of the table's expectations, so it is taken out of the copy before the
    // exact comparison.
    identified.clear(iidc2_quirk::opened_before);
    EXPECT_EQ(identified.value(), c.quirks.value());
    EXPECT_STREQ(m_view->camera_version(), c.firmware);
    EXPECT_EQ(m_view->m_stampMode, 2);
  }
}

// The levels sit on both sides of two borders. Below 4.20 the firmware counts as early and has no
// extraction minimum, and the letter in 4.19a does not lift it over. The early lookup table ends
// with 4.03, so 4.04 is early without it.
TEST_F(iidc2_view_test, family1_firmware_levels_set_quirks_and_extraction_minimum) {
  struct level {
    const char* firmware;
    bool early;
    int32_t extractionMinimum;
    bool upTo403;
  };
  const level levels[] = {{"4.19a", true, 0, false},
                          {"4.20", false, 64, false},
                          {"4.30", false, 64, false},
                          {"4.03", true, 0, true},
                          {"4.04", true, 0, false}};
  for (const level& l : levels) {
    SCOPED_TRACE(l.firmware);
    make("Z50145-20CU", l.firmware);
    EXPECT_EQ(m_view->quirks().has(iidc2_quirk::early_firmware), l.early);
    EXPECT_EQ(m_view->extraction_minimum(), l.extractionMinimum);
    EXPECT_EQ(m_view->firmware_flags().has(iidc2_firmware_flag::early_lut), l.upTo403);
    EXPECT_TRUE(m_view->firmware_flags().has(iidc2_firmware_flag::family1));
    EXPECT_DOUBLE_EQ(m_view->max_exposure_step(), 1e-8);
  }
}

// The camera beneath stays a Z50148-1 throughout and only the grabber's text changes, so the
// family found here comes from that text and not from the camera's own model.
TEST_F(iidc2_view_test, model_texts_are_matched_whole_or_by_family1_occurrence) {
  struct text_case {
    const char* grabberModel;
    iidc2_family family;
    bool generic;
  };
  const text_case cases[] = {
      {"VANTREL IIDC2 Based Camera", iidc2_family::other, true},
      {"VANTREL IIDC2 Based Camera 2", iidc2_family::other, false},
      {"XZ50144-02", iidc2_family::z50145, false},  // "Z50144-" anywhere, not followed by "01"
      {"XZ50144-01", iidc2_family::other, false},
      {"Z50117-52U-500", iidc2_family::other, false},  // a whole text must end where the pattern does
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.grabberModel);
    // The view goes first because it works on the grab object about to be replaced. make() cannot
    // be used here: it creates the view at once, and the model text must be in place before that.
    m_view.reset();
    m_grabber = std::make_unique<test::iidc2_grabber>(*sim::find_iidc2_model("Z50148-1"));
    m_grabber->modelText = c.grabberModel;
    make_view();
    EXPECT_EQ(m_view->family(), c.family);
    EXPECT_EQ(m_view->model_flags().has(iidc2_model_flag::generic_model), c.generic);
    EXPECT_EQ(m_view->timing() != nullptr, c.family == iidc2_family::z50145);
  }
}

// The candidates are tried from 1.12 down to 1.00, and the first one not newer than the firmware
// is written. 1.05 passes over 1.12 and takes 1.00; 0.90 lies below both, so nothing is written.
TEST_F(iidc2_view_test, limited_versions_are_chosen_newest_first_and_written) {
  struct version_case {
    const char* firmware;
    const char* written;  // none when nothing is written
  };
  const version_case cases[] = {{"1.15", "1.12"}, {"1.05", "1.00"}, {"0.90", nullptr}};
  for (const version_case& c : cases) {
    SCOPED_TRACE(c.firmware);
    make("Z50147-51U", c.firmware);
    open();
    // Where nothing was written, the register still shows the camera's own firmware version.
    EXPECT_EQ(camera().text_of("DEVICE LIMTED VERSION"), c.written != nullptr ? c.written : c.firmware);
    m_view->close(true).ignore();
  }
}

// Differs from a write that fails, which ends in ZYRAERR_CAMERAWRITEFAIL: here the camera does not
// take the version, and the open reports the firmware level.
TEST_F(iidc2_view_test, a_limited_version_the_camera_does_not_take_fails_the_open) {
  make("Z50147-51U", "1.15");
  camera().refusesLimitedVersion = true;
  EXPECT_EQ(m_view->open(&m_owner).code(), ZYRAERR_FIRMWARELEVEL);
}

// Each model is first refused without the option and then opened with it. Both belong to the same
// family, but the configuration status decides which error is given.
TEST_F(iidc2_view_test, configuring_and_family7_cameras_open_only_in_limited_mode) {
  struct limited_case {
    const char* model;
    bool configuring;
    int32_t refused;
  };
  const limited_case cases[] = {{"Z50185-1", true, ZYRAERR_CAMERACONFIGMODE},
                                {"Z50159-20U", false, ZYRAERR_NOTSUPPORT}};
  constexpr uint32_t k_limitedModeOption = 0x400;
  for (const limited_case& c : cases) {
    SCOPED_TRACE(c.model);
    make(c.model);
    if (c.configuring) camera().set_value("CONFIGRATION STATUS", 1);
    EXPECT_EQ(m_view->open(&m_owner).code(), c.refused);
    make(c.model);
    // make() built a new camera, so the status has to be set again.
    if (c.configuring) camera().set_value("CONFIGRATION STATUS", 1);
    // The option has to reach the view before open(), which decides on it.
    ASSERT_TRUE(m_view->apply_moduleoptions(k_limitedModeOption).succeeded());
    // Marks the end of the traffic from identification, so that only transfers of the open are
    // checked for writes.
    const size_t before = camera().log().size();
    open();
    EXPECT_TRUE(m_view->quirks().has(iidc2_quirk::limited_mode));
    // Limited mode refreshes no group: after the open's own checks the camera hears nothing.
    for (size_t i = before; i < camera().log().size(); ++i) EXPECT_FALSE(camera().log()[i].write);
    m_view->close(true).ignore();
  }
}

TEST_F(iidc2_view_test, required_versions_block_only_a_newer_module) {
  EXPECT_EQ(parse_required_version("1.2.3").major, 1);
  EXPECT_EQ(parse_required_version("1.2.3").build, 3);
  // An empty part counts as 0 and leading zeros are dropped. A part too large for 32 bits, as in
  // the last text below, stops at the largest int32_t instead of wrapping to a small or negative
  // version.
  const module_version dotted = parse_required_version("01..02");
  EXPECT_EQ(dotted.major, 1);
  EXPECT_EQ(dotted.minor, 0);
  EXPECT_EQ(dotted.build, 2);
  EXPECT_EQ(parse_required_version("99999999999999.1").major, 2147483647);

  // A copy, so the required version can be changed without touching the simulator's table. The
  // view must be made anew for each value.
  sim::iidc2_model model = *sim::find_iidc2_model("Z50148-1");
  for (const char* required : {"00.00.0000", "0.0.0"}) {
    model.requiredVersion = required;
    m_view.reset();
    m_grabber = std::make_unique<test::iidc2_grabber>(model);
    make_view();
    EXPECT_EQ(m_view->check_requiredversion().code(), ZYRA_OK) << required;
  }
  model.requiredVersion = "9999.0.0";
  m_view.reset();
  m_grabber = std::make_unique<test::iidc2_grabber>(model);
  make_view();
  EXPECT_EQ(m_view->check_requiredversion().code(), ZYRAERR_RUNTIMEVERSION);
  std::array<char, 128> text{};
  ASSERT_TRUE(
      m_view->get_errortext(ZYRAERR_RUNTIMEVERSION, text.data(), static_cast<int32_t>(text.size())).succeeded());
  // The text names the version the camera asked for, so it depends on this view's camera and not
  // on the error code alone.
  EXPECT_STREQ(text.data(), "Required runtime version is 9999.0.0 or newer!");
}

TEST_F(iidc2_view_test, texts_without_terminator_are_cut) {
  std::array<uint8_t, camera_text_buffer_bytes + 1> source{};
  std::fill_n(source.begin(), camera_text_buffer_bytes, uint8_t{'7'});
  std::array<char, 64> text{};
  copy_camera_text(text, source);
  // The 64-byte target takes 63 characters and keeps its last byte for the terminator, so reading
  // it as a string stays inside the array.
  EXPECT_EQ(std::string(text.data()).size(), size_t{63});
}

// The count is only ever raised: to 8 by default, or to the option's value cut to the camera's
// maximum. A camera already at 10 is left alone.
TEST_F(iidc2_view_test, family1_open_raises_the_camera_buffer_count) {
  make("Z50145-20CU");
  open();
  EXPECT_EQ(camera().value_of("INTERNAL BUFFER FRAME COUNT"), 8u);
  m_view->close(true).ignore();

  camera_options options = default_camera_options();
  options.m_expandDeviceBuffercount = 40;  // beyond the camera's 16
  make("Z50145-20CU", {}, &options);
  open();
  EXPECT_EQ(camera().value_of("INTERNAL BUFFER FRAME COUNT"), 16u);
  m_view->close(true).ignore();

  make("Z50145-20CU");
  camera().set_value("INTERNAL BUFFER FRAME COUNT", 10);
  // Writes are counted, not just the value compared, so writing the same 10 again would fail too.
  // TearDown closes this last view.
  const size_t before = camera().writes_of("INTERNAL BUFFER FRAME COUNT").size();
  open();
  EXPECT_EQ(camera().writes_of("INTERNAL BUFFER FRAME COUNT").size(), before);
}

TEST_F(iidc2_view_test, every_model_opens_closes_and_opens_again) {
  for (const sim::iidc2_model& model : sim::iidc2_models()) {
    SCOPED_TRACE(model.model);
    make(model.model);
    // Limited mode lets the loop include models such as Z50159-20U, whose open is otherwise
    // refused.
    ASSERT_TRUE(m_view->apply_moduleoptions(0x400).succeeded());
    open();
    ASSERT_TRUE(m_view->close(true).succeeded());
    // Drops the traffic of identification and the first open, so the count below belongs to the
    // second open alone.
    camera().clear_log();
    open();
    // The second open reads every feature again: the directory's blocks are read anew.
    EXPECT_GT(camera().log().size(), size_t{10});
    m_view->close(true).ignore();
  }
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

TEST_F(iidc2_view_test, injected_faults_fail_the_open_or_bound_the_waits) {
  // The limited version cannot be written: the open fails with the write failure.
  make("Z50147-51U", "1.15");
  // Set after make() and before open(), so identification goes undisturbed and the open meets the
  // fault.
  camera().inject_faults("DEVICE LIMTED VERSION:write:1");
  EXPECT_EQ(m_view->open(&m_owner).code(), ZYRAERR_CAMERAWRITEFAIL);
  // A camera that keeps its format pending still opens; its pixel format write then fails.
  make("Z50145-20CU");
  camera().inject_faults("APPLY IMAGE FORMAT:stuck,SOFTWARE TRIGGER:stuck");
  open();
  // The stuck features never finish, so these two calls return only because their waits are
  // bounded; each gives its own error.
  EXPECT_EQ(m_view->set_datatype(1).code(), ZYRAERR_CAMERAWRITEFAIL);
  EXPECT_EQ(m_view->fire_trigger(0, 0).code(), ZYRAERR_NOTRIGGER);
  m_view->close(true).ignore();
  // A camera that answers nothing is identified without features and cannot be prepared.
  m_view.reset();
  m_grabber = std::make_unique<test::iidc2_grabber>(*sim::find_iidc2_model("Z50148-1"));
  // Set between making the grabber and the view, so that identification itself already finds the
  // connection lost.
  camera().inject_faults("connection:lost");
  make_view();
  EXPECT_EQ(m_view->family(), iidc2_family::z50148);  // the grabber's model text still sorts it
  EXPECT_EQ(m_view->open(&m_owner).code(), ZYRAERR_NOTSUPPORT);
}

}  // namespace
}  // namespace zyra
