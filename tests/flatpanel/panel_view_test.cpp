/*
 * Runs flat panel views against a simulated panel. A fixture joins a panel model, its simulated
 * camera and a channel that plays the grabber; viewfps::create identifies the panel over that
 * channel, and open then brings panel and properties to their starting state. The tests write
 * properties by id and check the outcome in the view's property values, in the commands the camera
 * heard or holds, and in the items last set on the channel. Views keep using the fixture's
 * channel, so a fixture has to outlive its view. Later groups cover a sweep over many models, the
 * device's frame memory, and a capture start that waits for an exposure to end.
 */
#include "flatpanel/panel_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "panel_channel.h"
#include "panel_stand_in.h"
#include "viewcore/property.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

constexpr const char* k_key = "HKCU\\Software\\zyra-test-never-opened";

// Key for the tests that call identify_fps themselves. Its string lookup answers 0 without
// touching the buffer or using the default, so what the machine has stored under the path plays no
// part there.
class channel_key : public qRegistry {
 public:
  channel_key() : qRegistry(k_key) {}
  int32_t get_string_default(const char*, const char*, std::span<char>, const char*) override { return 0; }
};

// Member order matters: the camera is built from model and the channel from camera, and members
// are constructed in the order they are declared. The model is the fixture's own copy, so a test
// that alters a row has to do so before it builds the fixture.
struct panel_fixture {
  explicit panel_fixture(const sim::flat_panel_model& panel) : model(panel), camera(model), channel(camera) {}

  // The view gets the channel's address, not a copy, so declare the view after the fixture. The
  // result may be null, as when the panel is on the wrong interface family; check it before use.
  std::unique_ptr<viewfps> create(const camera_options& options = {}) {
    return viewfps::create(k_key, options, &channel);
  }

  sim::flat_panel_model model;  // the panel keeps a reference to its description
  sim::flat_panel_camera camera;
  test::panel_channel channel;
};

// Returns a copy, so a test can edit its row without changing the shared table. ASSERT cannot be
// used here because the function returns a value; for an unknown key EXPECT records the failure
// and the first model is returned, which avoids following a null pointer.
sim::flat_panel_model model_of(std::string_view key) {
  const sim::flat_panel_model* found = sim::find_flat_panel_model(key);
  EXPECT_NE(found, nullptr) << key;
  return found != nullptr ? *found : sim::flat_panel_models().front();
}

// Takes a prop_index, while prop_setvalue and prop_getvalue take a prop_id; the two are not
// interchangeable. It reads the property object directly instead of going through the view's
// prop_getvalue.
double value(viewfps& view, uint32_t index) { return view.m_properties.device(index)->get_value(); }
// Copies the values, so a caller can loop over them while its own writes change what the property
// offers, as the readout sweep does.
std::vector<int32_t> list_of(viewfps& view, uint32_t index) {
  const std::span<const int32_t> values = view.m_properties.device(index)->get_valuelist();
  return {values.begin(), values.end()};
}

// Only create runs here, without open: names, serial text and camera type must already be filled
// in by then.
TEST(fps_view, identity_of_a_flat_panel) {
  sim::flat_panel_model model = model_of("Z50162DK-41");
  panel_fixture f(model);
  std::unique_ptr<viewfps> view = f.create();
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view->model_name(), "Z50162DK-41");
  EXPECT_STREQ(view->version_name(), "1.30");
  EXPECT_STREQ(view->m_textCameraId, "S/N: 0012345");
  EXPECT_STREQ(view->m_textVendor, "Vantrel");
  EXPECT_EQ(view->m_cameraTypeCode, 199);
  // Type 223 is one of the models the module corrects unless told otherwise.
  EXPECT_NE(view->m_imageProc, nullptr);
  EXPECT_TRUE(view->m_exposureEndWithFrame);
  // The fallback of 0 differs from the expected 3, so an item that was never set fails the check
  // too.
  EXPECT_EQ(f.channel.last_set(GRABITEM_CAMERA_KIND).value_or(0), 3);
}

TEST(fps_view, a_panel_without_a_serial_keeps_the_grabber_camera_id) {
  sim::flat_panel_model model = model_of("Z50162DK-41");
  // Cleared before the fixture copies the model. With no serial to put after "S/N: ", the id must
  // remain the one that comes from the grabber.
  model.serial = "";
  panel_fixture f(model);
  std::unique_ptr<viewfps> view = f.create();
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view->m_textCameraId, "COM3:1");
}

// The mask given and the mask needed share no bit, and create must then return null instead of a
// view that fails later.
TEST(fps_view, no_camera_on_the_wrong_interface_family) {
  sim::flat_panel_model model = model_of("Z50162DK-51_STD");
  model.featureMask = 0x1000000;  // the row needs 0x2000000
  panel_fixture f(model);
  EXPECT_EQ(f.create(), nullptr);
}

// A panel that asks for a newer module still gets a view, but one without a sensor model. That
// lets check_requiredversion report the reason, while open and the calls that depend on the sensor
// fail with a code of their own.
TEST(fps_view, a_panel_that_needs_a_newer_module) {
  panel_fixture newer(model_of("Z59999XX-99"));
  std::unique_ptr<viewfps> view = newer.create();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->sensor(), nullptr);
  EXPECT_EQ(view->check_requiredversion().code(), ZYRAERR_RUNTIMEVERSION);
  EXPECT_EQ(view->open(nullptr).code(), ZYRAERR_UNREACH);
  EXPECT_FALSE(view->get_exposure_step().has_value());
  // Nothing that needs the sensor model reaches for it.
  subarraylimits limits{};
  EXPECT_EQ(view->get_binned_subarraylimits(limits, 1, 1).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(view->set_propertyvalue(view->m_properties.device(prop_index::binning), 0, 2).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(view->update_changedgroups().code(), 1);
  view->save_sensor_defaults();

  // A module at least as new as the panel asks for serves no view for it.
  panel_fixture satisfied(model_of("Z59998XX-98"));
  // Links identify_fps straight to the camera, so the test holds the identity itself and can pass
  // it to init_fps by hand.
  test::panel_stand_in link(satisfied.camera);
  channel_key key;
  fps_identity identity;
  ASSERT_TRUE(identify_fps(link, key, identity));
  EXPECT_EQ(identity.sensorType, 245);
  // Built by hand instead of through create so that the test can choose the module version. The
  // version text and the grabber are both in place before init_fps judges the identity.
  viewfps served;
  served.m_textModuleVersion = "1.0.0.0";
  ASSERT_TRUE(served.attach_grabber(&satisfied.channel, nullptr));
  EXPECT_FALSE(served.init_fps(camera_options{}, identity));
}

TEST(fps_view, open_sweeps_the_commands_and_builds_the_properties) {
  panel_fixture f(model_of("Z50162DK-41"));
  std::unique_ptr<viewfps> view = f.create();
  ASSERT_NE(view, nullptr);
  // Creating the view has already talked to the panel. Clearing the log leaves only what open
  // sends, so its first entry is the first command of the sweep.
  f.camera.clear_log();
  ASSERT_EQ(view->open(nullptr).code(), ZYRA_OK);
  const std::vector<std::string> heard = f.camera.log();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front().substr(0, 3), "SMD");
  fpssensorinfo& sensor = *view->sensor();
  // The panel must now hold the command's default, which shows that the sweep reached the panel
  // and did not stop at the view's own state.
  EXPECT_EQ(f.camera.value("FHW"), std::to_string(sensor.m_commands.m_FHW.get_default()));
  const std::optional<fpsmoderecord> record = sensor.get_moderecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(value(*view, prop_index::image_width), record->m_width);
  EXPECT_EQ(value(*view, prop_index::image_height), record->m_height);
  EXPECT_EQ(value(*view, prop_index::binning), 1);
  EXPECT_EQ(value(*view, prop_index::trigger_source), propvalue::trigger_source::internal);
  const std::optional<viewfps::exposure_step> step = view->get_exposure_step();
  ASSERT_TRUE(step.has_value());
  // A freshly opened view starts at the shortest exposure of its range.
  EXPECT_EQ(value(*view, prop_index::exposure_time), step->minimum);
  EXPECT_EQ(view->close(false).code(), ZYRA_OK);
}

// The frame and the image share their size ranges: from the smallest size the grabber takes, or
// from 1 where it takes one size only.
TEST(fps_view, frame_sizes_range_as_the_image_does) {
  // One grabber answer and the least width and height that must follow from it.
  struct sizes_case {
    std::optional<std::array<int_limits, 2>> refined;
    int32_t narrowest, lowest;
  };
  // Without refined sizes both minimums are 1. With them, the first number of each triple is the
  // minimum to expect: 16 for the width and 4 for the height.
  const sizes_case cases[] = {{std::nullopt, 1, 1},
                              {std::array<int_limits, 2>{int_limits{16, 1344, 16}, int_limits{4, 1324, 4}}, 16, 4}};
  for (const sizes_case& each : cases) {
    SCOPED_TRACE(each.narrowest);
    panel_fixture f(model_of("Z50162DK-41"));
    // Set before create and open, so the limits are there when the view builds its size ranges.
    f.channel.refinedSizes = each.refined;
    std::unique_ptr<viewfps> view = f.create();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->open(nullptr).code(), ZYRA_OK);
    for (const auto& [size, least] :
         {std::pair{prop_index::image_width, each.narrowest}, std::pair{prop_index::frame_width, each.narrowest},
          std::pair{prop_index::image_height, each.lowest}, std::pair{prop_index::frame_height, each.lowest}}) {
      EXPECT_EQ(view->m_properties.device(size)->get_min(), least) << size;
    }
    EXPECT_EQ(view->close(false).code(), ZYRA_OK);
  }
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

// An opened view of a flexible-area panel, for the host's writes.
struct opened_panel : panel_fixture {
  // A constructor cannot use ASSERT, so the outcome is kept in opened and each test asserts it
  // first; until then view may be null. The log is cleared at the end so that it holds only the
  // test's own writes.
  opened_panel() : panel_fixture(model_of("Z50162DK-41")) {
    view = create();
    if (view == nullptr) return;
    opened = view->open(nullptr).code() == ZYRA_OK;
    camera.clear_log();
  }
  int32_t set(uint32_t id, double to) { return view->prop_setvalue(id, to, 0, true).code(); }

  // Being a member of the derived struct, the view is destroyed before the base's channel and
  // camera, which it still uses.
  std::unique_ptr<viewfps> view;
  bool opened = false;
};

TEST(fps_view_writes, trigger_source_sets_the_panel_and_its_active_edge) {
  opened_panel p;
  ASSERT_TRUE(p.opened);
  // The current value again: nothing is sent.
  EXPECT_EQ(p.set(prop_id::trigger_source, propvalue::trigger_source::internal), ZYRA_OK);
  EXPECT_TRUE(p.camera.log().empty());
  EXPECT_EQ(p.set(prop_id::trigger_source, propvalue::trigger_source::external), ZYRA_OK);
  // Nobody wrote the active edge: it follows the source. The external source brings syncreadout
  // and ESC "D"; the software source below brings edge and ESC "I".
  EXPECT_EQ(value(*p.view, prop_index::trigger_active), propvalue::trigger_active::syncreadout);
  EXPECT_EQ(p.camera.value("ESC"), "D");
  // The fallback of -1 makes an item that was never set fail instead of passing for a value.
  EXPECT_EQ(p.channel.last_set(GRABITEM_01001171).value_or(-1), 1);
  EXPECT_EQ(p.set(prop_id::trigger_source, propvalue::trigger_source::software), ZYRA_OK);
  EXPECT_EQ(value(*p.view, prop_index::trigger_active), propvalue::trigger_active::edge);
  EXPECT_EQ(p.camera.value("ESC"), "I");
  EXPECT_TRUE(p.view->is_triggersource_software());
  // Mode and polarity keep their one value.
  EXPECT_EQ(p.set(prop_id::trigger_polarity, propvalue::trigger_polarity::positive), ZYRA_OK);
  EXPECT_EQ(value(*p.view, prop_index::trigger_polarity), propvalue::trigger_polarity::positive);
}

TEST(fps_view_writes, exposure_goes_to_the_grabber_pair) {
  opened_panel p;
  ASSERT_TRUE(p.opened);
  const std::optional<viewfps::exposure_step> step = p.view->get_exposure_step();
  ASSERT_TRUE(step.has_value());
  // Held to the maximum so that the write stays in range even if the panel's longest exposure is
  // below 0.25.
  const double wanted = std::min(0.25, step->maximum);
  EXPECT_EQ(p.set(prop_id::exposure_time, wanted), ZYRA_OK);
  // One exposure write sets two grabber items, the whole time and half of it: 0.25 gives 0.25 and
  // 0.125.
  EXPECT_DOUBLE_EQ(p.channel.reals[GRABITEM_01803043], wanted);
  EXPECT_DOUBLE_EQ(p.channel.reals[GRABITEM_01803033], wanted / 2);
  // The property may settle on a multiple of the step, so it is compared to within one step and
  // not exactly.
  EXPECT_NEAR(value(*p.view, prop_index::exposure_time), wanted, step->step);
  // Beyond the range the value is held to it.
  EXPECT_EQ(p.set(prop_id::exposure_time, step->maximum * 2), ZYRA_OK);
  EXPECT_LE(value(*p.view, prop_index::exposure_time), step->maximum);
}

// The corrections learn the binning and which defect file of the area model it reads.
TEST(fps_view_writes, the_corrections_learn_the_binning_and_its_defect_file) {
  opened_panel p;
  ASSERT_TRUE(p.opened);
  // A code below 100 bins both directions alike. In the larger ones the hundreds are the
  // horizontal binning and the rest the vertical: 102 is 1 by 2 and 204 is 2 by 4. The last number
  // is the defect file expected for that binning.
  struct binning_case {
    int32_t code, horizontal, vertical, file;
  } cases[] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {102, 1, 2, 3}, {204, 2, 4, 4}};
  for (const binning_case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_EQ(p.set(prop_id::binning, c.code), ZYRA_OK);
    imageop_sensorinfo record{};
    ASSERT_TRUE(p.view->get_imageop_sensorinfo(record));
    EXPECT_EQ(record.x_binning, c.horizontal);
    EXPECT_EQ(record.y_binning, c.vertical);
    EXPECT_EQ(record.defect_file, c.file);
  }
}

TEST(fps_view_writes, binning_reaches_the_panel) {
  opened_panel p;
  ASSERT_TRUE(p.opened);
  const std::span<const int32_t> offered = p.view->m_properties.device(prop_index::binning)->get_valuelist();
  // Makes sure the panel offers code 2 at all, so that a failure of the write below is not just an
  // unsupported binning.
  ASSERT_NE(std::find(offered.begin(), offered.end(), 2), offered.end());
  EXPECT_EQ(p.set(prop_id::binning, 2), ZYRA_OK);
  EXPECT_EQ(value(*p.view, prop_index::binning), 2);
  EXPECT_EQ(p.camera.value("SPX"), "2");
  // A panel that refuses the binning code leaves the property as it was.
  p.camera.inject_on("SPX", sim::panel_fault::refuse);
  // Code 1 differs from the current 2, so the write has something to send and meets the injected
  // refusal. The view must go on showing what the panel really holds.
  EXPECT_EQ(p.set(prop_id::binning, 1), ZYRAERR_WRONGHANDSHAKE);
  EXPECT_EQ(value(*p.view, prop_index::binning), 2);
}

TEST(fps_view_writes, system_alive_reads_the_panel_status) {
  opened_panel p;
  ASSERT_TRUE(p.opened);
  // This model reports no temperature.
  zyra_property& temperature = *p.view->m_properties.device(prop_index::sensor_temperature);
  EXPECT_EQ(p.view->read_propertyvalue(&temperature, 0).code(), ZYRAERR_UNREACH);
  // The alive state draws on two sources, the grabber's connection and the panel's own status. The
  // connection stays online from here on, so the later change to error can only come from the
  // panel.
  p.channel.values[GRABITEM_CONNECTION_STATE] = propvalue::system_alive::online;
  zyra_property& alive = *p.view->m_properties.device(prop_index::system_alive);
  EXPECT_EQ(p.view->read_propertyvalue(&alive, 0).code(), 1);
  EXPECT_EQ(alive.get_value(), propvalue::system_alive::online);
  p.camera.set_reply("DGS", "DGS 4");
  // Forgets when the status was last read, so that the next read asks the panel again instead of
  // relying on the earlier answer.
  p.view->sensor()->m_commands.m_DGS.m_lastRead.reset();
  // Reading still succeeds with 1: a panel in error is a value of the property, not a failed read.
  EXPECT_EQ(p.view->read_propertyvalue(&alive, 0).code(), 1);
  EXPECT_EQ(alive.get_value(), propvalue::system_alive::error);
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

// Every simulated panel of a row: the sensor type its identification reaches, and a view that
// opens, closes and opens again.
TEST(fps_view_models, every_simulated_panel_opens_as_its_type) {
  // Firmware is part of the choice, so a key may appear several times. Z50134D-48B is type 209 at
  // 5.30 but 249 at 5.38, and Z50119DK-40R changes from 197 to 198 between 3.2 and 3.3.
  struct panel_case {
    const char* key;
    const char* firmware;
    int32_t type;
  } cases[] = {
      {"Z6109CA-02", "1.0", 156},       {"Z6122SK-06", "1.0", 152},       {"Z50102D", "2.0", 151},
      {"Z50104D-42", "3.1", 167},       {"Z50105D-42", "6.0", 173},       {"Z50105D-42", "10.0", 173},
      {"Z50130D-56", "1.2", 190},       {"Z50130D-56Y", "1.2", 224},      {"Z50104D-02-00", "1.0", 170},
      {"Z50110D-40", "1.0", 158},       {"Z50110D-42A", "1.0", 161},      {"Z50110D-49", "1.0", 158},
      {"Z50134D-48B", "5.30", 209},     {"Z50134D-48B", "5.38", 249},     {"Z50111D-40", "1.0", 185},
      {"Z50119CK-40", "1.0", 182},      {"Z50119DK-40R", "3.2", 197},     {"Z50119DK-40R", "3.3", 198},
      {"Z50118DK-40", "4.0", 178},      {"Z50118DK-40", "5.0", 236},      {"Z50118DK-40F", "4.9", 207},
      {"Z50118DK-40F", "5.02", 233},    {"Z50118DK-40F", "5.1", 232},     {"Z50135D-48B", "2.73", 237},
      {"Z50135D-48B", "2.99", 238},     {"Z50135D-48B", "3.5", 211},      {"Z50129D-56", "1.0", 195},
      {"Z50141D-40", "1.0", 194},       {"Z50118DK-44", "4.85", 181},     {"Z50164DK-44", "1.0", 202},
      {"Z50118DK-41", "1.0", 199},      {"Z50136D-48K", "1.0", 204},      {"Z50162DK-41", "1.30", 223},
      {"Z50162DK-51_STD", "1.00", 246}, {"Z50162DK-51Bv2", "1.00", 260},  {"Z50162DK-52JMv2", "1.00", 285},
      {"Z50162DK-53_STD", "1.00", 277}, {"Z50168DK-51B", "1.00", 269},    {"Z50105D-71", "1.00", 258},
      {"Z50104D-71", "1.00", 263},      {"Z50167DK-50_STD", "1.00", 279}, {"PROB_TEST_2316", "1.00", 282},
      {"Z50165DK-80", "1.00", 203},     {"Z50166DK-80_STD", "1.00", 252}, {"Z50166DK-81_STD", "1.00", 253},
      {"Z50166DK-81_LLM", "1.00", 254},
  };
  for (const panel_case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.firmware);
    const sim::flat_panel_model* model = sim::find_flat_panel_model(c.key, c.firmware);
    ASSERT_NE(model, nullptr);
    panel_fixture f(*model);
    // Shares the camera with the fixture's channel. The panel is identified once here to learn its
    // type, and create then works on the same panel.
    test::panel_stand_in link(f.camera);
    channel_key key;
    fps_identity identity;
    ASSERT_TRUE(identify_fps(link, key, identity));
    EXPECT_EQ(identity.sensorType, c.type);
    std::unique_ptr<viewfps> view = f.create();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->open(nullptr).code(), ZYRA_OK);
    const std::optional<fpsmoderecord> record = view->sensor()->get_moderecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_GT(value(*view, prop_index::image_width), 0);
    EXPECT_GT(value(*view, prop_index::image_height), 0);
    EXPECT_EQ(view->close(false).code(), ZYRA_OK);
    // The second open shows that close leaves both view and panel in a state to start from again.
    EXPECT_EQ(view->open(nullptr).code(), ZYRA_OK);
    EXPECT_EQ(view->close(false).code(), ZYRA_OK);
  }
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

// One panel of each kind through every sensor mode, binning and subarray switch it offers: every
// write is taken, the panel refuses nothing it was sent, and the image keeps a size.
TEST(fps_view_models, every_offered_readout_is_taken) {
  struct panel_case {
    const char* key;
    const char* firmware;
  } cases[] = {{"Z50104D-42", "3.1"},       {"Z50130D-56", "1.2"},   {"Z50134D-48B", "5.38"},
               {"Z50118DK-40F", "5.1"},     {"Z50141D-40", "1.0"},   {"Z50162DK-51_STD", "1.00"},
               {"Z50166DK-81_STD", "1.00"}, {"Z50118DK-44", "4.85"}, {"Z50164DK-44", "1.0"}};
  for (const panel_case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.firmware);
    // The lookup is followed without a null check, so each key and firmware listed above must
    // exist in the simulator's table.
    panel_fixture f(*sim::find_flat_panel_model(c.key, c.firmware));
    std::unique_ptr<viewfps> view = f.create();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->open(nullptr).code(), ZYRA_OK);
    f.camera.clear_log();
    auto set = [&view](uint32_t id, double to) { return view->prop_setvalue(id, to, 0, true).code(); };
    // Goes through the view, unlike value(), so the view can bring the property up to date before
    // it is read.
    auto read = [&view](uint32_t id) {
      double value = 0;
      EXPECT_EQ(view->prop_getvalue(id, value, 0, true).code(), 1);
      return value;
    };
    for (const int32_t mode : list_of(*view, prop_index::sensor_mode)) {
      SCOPED_TRACE(mode);
      // Any code from 0 up counts as taken; failures are negative.
      EXPECT_GE(set(prop_id::sensor_mode, mode), 0);
      read(prop_id::binning);  // the binnings the new readout offers
      for (const int32_t code : list_of(*view, prop_index::binning)) {
        SCOPED_TRACE(code);
        // Some readouts may fix the binning. The write is skipped then, but the sizes and the
        // subarray switch are still tried.
        if (view->m_properties.device(prop_index::binning)->is_writable()) {
          EXPECT_GE(set(prop_id::binning, code), 0);
          EXPECT_EQ(read(prop_id::binning), code);
        }
        EXPECT_GT(read(prop_id::image_width), 0);
        EXPECT_GT(read(prop_id::image_height), 0);
        // On comes before off, so the next binning or mode starts with the subarray off again.
        for (const int32_t onOff : {propvalue::off_on::on, propvalue::off_on::off}) {
          EXPECT_GE(set(prop_id::subarray_mode, onOff), 0) << onOff;
        }
      }
    }
    // Compared with an empty list instead of tested for emptiness, so that a failure prints the
    // refused commands.
    EXPECT_EQ(f.camera.refused(), std::vector<std::string>{});
  }
}

// The Z50167DK-50 offers a subarray in its area readout but has no window commands, and its SMD
// takes no "A": SUBARRAY MODE ON is refused and stays OFF.
TEST(fps_view_models, a_subarray_the_panel_cannot_read_is_refused_and_stays_off) {
  panel_fixture f(*sim::find_flat_panel_model("Z50167DK-50_STD", "1.00"));
  std::unique_ptr<viewfps> view = f.create();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->open(nullptr).code(), ZYRA_OK);
  f.camera.clear_log();
  EXPECT_EQ(view->prop_setvalue(prop_id::subarray_mode, propvalue::off_on::on, 0, true).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(value(*view, prop_index::subarray_mode), propvalue::off_on::off);
  // The panel turned nothing down, so the error came from the view's own check and not from a
  // command that failed.
  EXPECT_EQ(f.camera.refused(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

constexpr int64_t k_base_bytes = 1 << 20;
constexpr int64_t k_granule = 4096;

TEST(fps_view_memory, a_panel_with_memory_offers_snapshots) {
  panel_fixture f(model_of("Z50162DK-51_STD"));
  // The first entry is the most frames the grabber names, the second the bytes taken before the
  // frames begin, and the last the granule a frame is rounded up to.
  f.channel.frameMemory = std::array<int64_t, 4>{1000, k_base_bytes, 0, k_granule};
  std::unique_ptr<viewfps> view = f.create();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->open(nullptr).code(), ZYRA_OK);
  EXPECT_EQ(list_of(*view, prop_index::device_buffer_mode),
            (std::vector<int32_t>{propvalue::device_buffer_mode::thru, propvalue::device_buffer_mode::snapshot,
                                  propvalue::device_buffer_mode::snapshotex}));
  // Frames of the granule's multiple above the frame the grabber stores, in the memory past the base.
  const int64_t stored = view->m_imageFormatCache.transfer_frame_bytes;
  // Rounds up to a whole granule: 10000 stored bytes would give 14095 / 4096 = 3 granules, a pitch
  // of 12288.
  const int64_t pitch = (stored + k_granule - 1) / k_granule * k_granule;
  const int64_t frames = ((int64_t{1} << 29) - k_base_bytes) / pitch;
  // Makes sure that the memory sets the limit here and not the grabber's 1000 frames; otherwise
  // the next check would not exercise the division.
  ASSERT_LT(frames, 1000);
  EXPECT_EQ(value(*view, prop_index::device_buffer_frame_count_max), std::min<int64_t>(1000, frames));

  ASSERT_EQ(view->prop_setvalue(prop_id::device_buffer_mode, propvalue::device_buffer_mode::snapshot, 0, true).code(),
            1);
  const auto most = static_cast<int32_t>(value(*view, prop_index::device_buffer_frame_count_max));
  int32_t asked = most + 1;
  // The code is held as a signed 32-bit number, so the unsigned constant is cast to its negative
  // counterpart before comparing.
  EXPECT_EQ(view->setup_captureformat(asked).code(), static_cast<int32_t>(0x8000083Bu));
  asked = 0;
  EXPECT_EQ(view->setup_captureformat(asked).code(), static_cast<int32_t>(0x8000083Cu));
  asked = 1;
  view->setup_captureformat(asked).ignore();  // the grabber view's own setup is not this test's
  // One frame asked for puts 2 on the channel, so the device's count is not simply the host's.
  EXPECT_EQ(f.channel.last_set(GRABITEM_DEVICEBUFFER_FRAMES).value_or(0), 2);
  ASSERT_EQ(view->prop_setvalue(prop_id::trigger_source, propvalue::trigger_source::software, 0, true).code(), 1);
  // The same request for one frame is now refused, because snapshot mode does not go with a
  // software trigger.
  EXPECT_EQ(view->setup_captureformat(asked).code(), static_cast<int32_t>(0xE0100110u));
}

// Rounding to a granule of 0 would divide by zero, so no count can be worked out from the memory.
// Opening must still succeed.
TEST(fps_view_memory, a_granule_of_zero_leaves_the_frame_count) {
  panel_fixture f(model_of("Z50162DK-51_STD"));
  f.channel.frameMemory = std::array<int64_t, 4>{64, k_base_bytes, 0, 0};
  std::unique_ptr<viewfps> view = f.create();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->open(nullptr).code(), ZYRA_OK);
  // The default the attributes gave it: the most frames the grabber names.
  EXPECT_EQ(value(*view, prop_index::device_buffer_frame_count_max), 0);
  EXPECT_EQ(view->m_properties.device(prop_index::device_buffer_frame_count_max)->get_default(), 64);
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

// A free-running panel on a channel that reports exposure-end events: the start waits for the
// first exposure to end.
struct free_running_panel : panel_fixture {
  free_running_panel() : panel_fixture(model_of("Z6109CA-02")) {
    constexpr int32_t k_exposure_end_events = 0x2;  // the channel flag of exposure-end events
    // Set before create and open, so the view finds the flag when it decides whether a start has
    // to wait.
    channel.values[GRABITEM_CHANNEL_FLAGS] = k_exposure_end_events;
    view = create();
    if (view != nullptr) opened = view->open(nullptr).code() == ZYRA_OK;
  }
  std::unique_ptr<viewfps> view;
  bool opened = false;
};

TEST(fps_view_capture, a_start_waits_for_the_first_exposure_end) {
  free_running_panel p;
  ASSERT_TRUE(p.opened);
  // Plays the grabber: start_capture blocks the test's thread, so the exposure end has to arrive
  // from another one.
  std::thread exposure([&p] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    p.view->on_exposureend(0, 0).ignore();
  });
  const auto before = std::chrono::steady_clock::now();
  const result started = p.view->start_capture(0);
  const auto waited = std::chrono::steady_clock::now() - before;
  // Joined before the checks and before p goes away, since the thread uses p's view and destroying
  // a thread that is still joinable ends the program.
  exposure.join();
  EXPECT_TRUE(started.succeeded()) << started.code();
  // The thread's 100 ms can begin slightly before the clock is read, so 90 ms leaves room while
  // still ruling out a start that did not wait.
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  EXPECT_TRUE(p.view->is_capturing());
  EXPECT_TRUE(p.view->stop_capture().succeeded());
}

TEST(fps_view_capture, a_first_exposure_that_never_ends_times_out_and_stops) {
  free_running_panel p;
  ASSERT_TRUE(p.opened);
  const double exposure = value(*p.view, prop_index::exposure_time);
  const auto before = std::chrono::steady_clock::now();
  // No thread reports an exposure end this time, so the call runs to its full limit and the test
  // takes over five seconds.
  EXPECT_EQ(p.view->start_capture(0).code(), static_cast<int32_t>(0x80000106u));
  const auto waited = std::chrono::steady_clock::now() - before;
  // Ten frame periods and five seconds, and not much more.
  const auto limit = std::chrono::milliseconds(5000 + static_cast<int64_t>(std::ceil(exposure * 10000)));
  EXPECT_GE(waited, limit);
  EXPECT_LT(waited, limit + std::chrono::seconds(2));
  // A start that timed out must not leave the capture running.
  EXPECT_FALSE(p.view->is_capturing());
}

}  // namespace
}  // namespace zyra
