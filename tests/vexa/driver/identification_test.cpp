/*
 * Camera identification is run against a simulated camera and grabber channel: a test makes a
 * view, hands init_camera_info an identity and then checks the view's texts, the camera state and
 * the channel. The options, the camera and the channel belong to the fixture and are input to that
 * call, so a test changes them before it. What the view sent is read back from the camera's log,
 * where a query stands as "?" and the command's name. Two suites take their model from the
 * simulated bridge's own table, and the last tests check two text functions without a view.
 */
#include "vexa/driver/identification.h"

#include <gtest/gtest.h>

#include "vexa_view_fixture.h"

namespace zyra {
namespace {

// The values here are the source of the expectations below, such as "CLK" for the clock and "CAI
// B" for the accessory's value list. "ATP" is not marked read-only, because one camera type writes
// it during its setup.
const sim::vexa_model& camera_model() {
  static const sim::vexa_model model{.model = "Z6199-01",
                                     .firmware = "1.00",
                                     .commands = {{.name = "CAI T", .value = "Z6199-01", .readOnly = true},
                                                  {.name = "VER", .value = "1.00", .readOnly = true},
                                                  {.name = "CAI N", .value = "000123", .readOnly = true},
                                                  {.name = "CAI D", .value = "Ver 2.3-7", .readOnly = true},
                                                  {.name = "CLK", .value = "40000000", .readOnly = true},
                                                  {.name = "CFG", .value = "0", .readOnly = true},
                                                  {.name = "CAI B", .value = "1,2,4,8", .readOnly = true},
                                                  {.name = "ATP", .value = "N"}}};
  return model;
}

// Stands for what a camera type table says the camera can be asked. Tests that pass {} instead get
// a view that sends none of these queries, which lets the camera type test expect an empty log.
constexpr flags<ident_flag> k_announced = ident_flag::cai_n | ident_flag::cai_d | ident_flag::clk | ident_flag::cfg;

struct identification : vexa_view_fixture {
  identification() : vexa_view_fixture(camera_model()) {}
};

TEST_F(identification, a_camera_gets_its_model_serial_number_clock_and_channel) {
  test_vexa_view& v = make_view();
  ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6199-01", k_testType, k_announced), nullptr));
  // The log checked at the end holds neither "?CAI T" nor "?VER", so the model and version texts
  // are filled without a query.
  EXPECT_STREQ(v.m_textModel, "Z6199-01");
  EXPECT_STREQ(v.m_textCameraId, "S/N: 000123");
  EXPECT_STREQ(v.m_textCameraVersion, "1.00");
  EXPECT_STREQ(v.m_textVendor, "Vantrel");
  EXPECT_EQ(v.camera().m_timingClock, 40e6);
  EXPECT_TRUE(v.camera().m_cmdCFG.is_readable());
  EXPECT_EQ(v.m_sensorWidth, 2048);
  EXPECT_EQ(v.m_sensorHeight, 2048);
  // Bit 0 is the feature that k_testType needs: the refusal test below offers 0x2 alone and is
  // turned away.
  EXPECT_EQ(channel.last_set(GRABITEM_CHANNEL_FEATURES), 0x1);
  EXPECT_EQ(v.m_orientationSupport, 4);
  // Only what the camera type table announced was asked.
  const std::vector<std::string> asked = camera.log();
  // The comparison covers order and number as well. A further query, or a changed order, also
  // shifts the command numbers at which the dropped "CFG" test injects its faults.
  EXPECT_EQ(asked, (std::vector<std::string>{"?CAI N", "?CLK", "?CAI D", "?CFG"}));
}

TEST_F(identification, a_camera_that_cannot_be_driven_here_is_refused) {
  struct row {
    const char* what;
    int32_t type;
    flags<ident_flag> announced;
    uint32_t channelFeatures;
    // The row with 20000000 is refused because the camera answers "CLK" with 40000000, twice what
    // the channel takes.
    int32_t channelClock;
  };
  const row rows[] = {
      {"no setup for the type", k_unservedType, k_announced, 0x1, 0},
      {"the channel lacks the model's feature", k_testType, k_announced, 0x2, 0},
      {"the camera clock exceeds the channel's", k_testType, k_announced, 0x1, 20000000},
      {"the head does not tell its model", k_testType, ident_flag::head_identity, 0x1, 0},
  };
  for (const row& r : rows) {
    // The channel and the camera outlive the view of each row, so both limits are written anew
    // every time. The standing fault is not taken back inside the loop, so the row that switches
    // it on has to stay last.
    channel.info.feature_mask = static_cast<int32_t>(r.channelFeatures);
    channel.info.highest_pixel_clock = r.channelClock;
    // Refused on every try.
    if (r.announced.has(ident_flag::head_identity)) camera.inject_always(sim::vexa_fault::refused);
    test_vexa_view& v = make_view();
    EXPECT_FALSE(v.init_camera_info(options, identity_of("Z6199-01", r.type, r.announced), nullptr)) << r.what;
  }
  // Ends the standing refusal that the last row switched on.
  camera.inject_always(sim::vexa_fault::none);
}

// A feature mask without bit 0 gets k_testType refused, yet k_fakeType passes with none at all.
// The empty log shows that its setup neither asks nor sets anything on the camera.
TEST_F(identification, the_fake_camera_needs_no_channel_feature) {
  channel.info.feature_mask = 0;
  test_vexa_view& v = make_view();
  ASSERT_TRUE(v.init_camera_info(options, identity_of("FakeCamera", k_fakeType, {}), nullptr));
  EXPECT_STREQ(v.m_textVendor, "Vantrel FAKE");
  EXPECT_TRUE(camera.log().empty());
}

// Commands are counted from 0: CAI N is 0, CLK 1 and CAI D 2, so the tries of "?CFG" are 3, 4 and
// 5. The refusal costs the camera this one command, while the identification as a whole still
// succeeds.
TEST_F(identification, a_configuration_command_the_camera_refuses_is_dropped) {
  // "?CFG", after CAI N, CLK and CAI D, refused on each of its three tries.
  for (int32_t n = 3; n < 6; ++n) camera.inject(n, sim::vexa_fault::refused);
  test_vexa_view& v = make_view();
  ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6199-01", k_testType, k_announced), nullptr));
  EXPECT_FALSE(v.camera().m_cmdCFG.is_supported());
}

TEST_F(identification, an_accessory_is_named_after_the_model_as_far_as_the_text_holds) {
  // "CAI T" keeps 31 characters, which leaves room for any suffix.
  const std::string long_model(40, 'M');
  struct row {
    std::string model;
    std::string expected;
  };
  // The 40 letters are cut to 31 before the suffix of 15 is added, so the whole text comes to 46
  // characters.
  const row rows[] = {
      {"Z6199-01", "Z6199-01 with W50214-01"},
      {long_model, std::string(31, 'M') + " with W50214-01"},
  };
  for (const row& r : rows) {
    test_vexa_view& v = make_view();
    // The identity announces nothing here, so "CAI B" is made readable by hand before the call.
    // Its answer "1,2,4,8" is what the value list of m_cmdSPX is expected to hold.
    v.camera().m_cmdCAI_B.m_state.set(cmd_state::readable);
    ASSERT_TRUE(v.init_camera_info(options, identity_of(r.model, k_accessoryType, {}), nullptr));
    EXPECT_EQ(std::string(v.m_textModel), r.expected);
    const std::span<const int32_t> spx = v.camera().m_cmdSPX.get_valuelist();
    EXPECT_EQ(std::vector<int32_t>(spx.begin(), spx.end()), (std::vector<int32_t>{1, 2, 4, 8}));
  }
}

TEST_F(identification, options_set_the_trigger_letters_the_fan_and_the_interlock) {
  channel.info.feature_mask = 0x40000001;
  test_vexa_view& v = make_view();
  // The letters have to be allowed before init_camera_info, which holds the trigger options
  // against them: "B" is taken over, while "X" leaves the software letter at 0.
  v.camera().m_cmdESC.allow_letters("IEB");
  std::strcpy(options.m_triggerSourceExternal, "B");
  std::strcpy(options.m_triggerSourceSoftware, "X");  // not a letter "ESC" allows
  std::strcpy(options.m_forceControlSensorcoolerfan, "off");
  // Entries are parted by "|", and the one that counts stands second, so it must be found behind
  // an unrelated entry.
  std::strcpy(options.m_cmdline, "a=1|primary buffer count mode=Interlock");
  options.m_enableRotate = -1;
  ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6199-01", k_testType, {}), nullptr));
  EXPECT_EQ(v.camera().m_externalSourceLetter, 'B');
  // The external letter is not merely remembered, it also becomes the value of the command.
  EXPECT_EQ(v.camera().m_cmdESC.get_value(), 'B');
  EXPECT_EQ(v.camera().m_softwareSourceLetter, 0);
  // The text "off" is stored as 1, so this number must not be read as a fan that is switched on.
  EXPECT_EQ(v.camera().m_fanSetting, 1);
  EXPECT_TRUE(v.driver_flags().has(vexa_driver_flag::primary_buffer_interlock));
  // The same model and type give 4 in the first test; m_enableRotate at -1 brings it down to 0.
  EXPECT_EQ(v.m_orientationSupport, 0);
}

// The base view acts on these options itself; off, it keeps its defaults.
TEST_F(identification, options_reach_the_base_views_overflow_watchdog_and_buffer_settings) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    options.m_flags1.set(camera_flags1::fifooverflow_signal, on);
    options.m_flags5.set(camera_flags5::suppress_lostframe_timer, on);
    // The two counts differ, so a view that mixed up the normal and the recording setting would
    // fail.
    options.m_internalallocMincountNormal = on ? 120 : 0;
    options.m_internalallocMincountRecording = on ? 240 : 0;
    test_vexa_view& v = make_view();
    ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6199-01", k_testType, {}), nullptr));
    EXPECT_EQ(v.m_event4IsError, on) << "a FIFO overflow is a capture error";
    EXPECT_EQ(v.has_deviceexposureevent(), on) << "the lost-frame watchdog is off";
    EXPECT_EQ(v.get_seqframes_min(), on ? 120 : 0);
    EXPECT_EQ(v.get_recordframes_min(), on ? 240 : 0);
  }
}

TEST_F(identification, each_camera_type_adds_its_blocks_modes_and_gain_features) {
  namespace sm = propvalue::sensor_mode;
  struct row {
    int32_t type;
    std::vector<int32_t> codes;
    int32_t fallbackMode;
    flags<em_feature> em;
    bool readoutGate;
  };
  // Members that a row leaves out are empty and are compared all the same: type 102 must bring no
  // codes, no EM feature and no readout gate.
  const row rows[] = {
      {.type = 12, .codes = {static_cast<int32_t>(0xC00181E8u)}, .fallbackMode = sm::area, .readoutGate = true},
      // Without the emulation the model's capability bits grant the features.
      {.type = 59, .fallbackMode = sm::area, .em = em_feature::gain_protection | em_feature::direct_gain},
      // 84 goes on as 82: TDI with the positive "ATP".
      {.type = 84, .fallbackMode = sm::tdi, .em = em_feature::tdi_em},
      {.type = 102, .fallbackMode = sm::split_view},
      {.type = 139, .fallbackMode = sm::line},
  };
  for (const row& r : rows) {
    test_vexa_view& v = make_view();
    vexa_camstate& c = v.camera();
    c.m_viewFlags.set(view_option::direct_em_gain_table).set(view_option::no_acn_stop);
    c.m_cmdATP.allow_letters("NP");
    c.m_cmdAMD.allow_letters("W");
    // The log grows over all rows, so its length is kept here and the row is judged by what its
    // own init_camera_info call adds.
    const size_t sent = camera.log().size();
    ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6199-01", r.type, {}), nullptr)) << r.type;
    EXPECT_EQ(v.m_extCodes, r.codes) << r.type;
    EXPECT_EQ(v.m_driverWord, r.fallbackMode) << r.type;
    EXPECT_EQ(v.em_features().value(), r.em.value()) << r.type;
    EXPECT_EQ(v.uses_readout_gate(), r.readoutGate) << r.type;
    if (r.type == 59) {
      EXPECT_EQ(v.direct_em_gain(), direct_gain_table::types_59_60);
    }
    const std::vector<std::string> log = camera.log();
    const std::vector<std::string> atp(log.begin() + static_cast<ptrdiff_t>(sent), log.end());
    // The whole new part of the log is compared, not just its "ATP" lines. Type 84 sends "ATP N"
    // and then "ATP P"; the other types in the table must send nothing.
    const std::vector<std::string> expected_atp =
        r.type == 84 ? std::vector<std::string>{"ATP N", "ATP P"} : std::vector<std::string>{};
    EXPECT_EQ(atp, expected_atp) << r.type;
  }
}

// The frame-transfer camera of the simulated bridge, with the setup that its type really has.
struct identification_of_a_served_model : vexa_view_fixture {
  // The result is dereferenced at once, so the name has to be one that the simulated bridge lists.
  identification_of_a_served_model() : vexa_view_fixture(*sim::find_vexa_model("Z6113-05C"), "1.10") {}
};

TEST_F(identification_of_a_served_model, the_camera_is_set_up_as_its_type) {
  constexpr int32_t k_z6113 = 41;
  const flags<ident_flag> announced =
      ident_flag::inf | ident_flag::cai_n | ident_flag::cai_hv | ident_flag::clk | ident_flag::cai_d;
  test_vexa_view& v = make_view(false);
  ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6113-05C", k_z6113, announced), nullptr));
  EXPECT_STREQ(v.m_textModel, "Z6113-05C");
  EXPECT_STREQ(v.m_textCameraId, "S/N: 000001");
  EXPECT_EQ(v.camera().m_typeCode, k_z6113);
  EXPECT_EQ(v.m_sensorWidth, 1344);
  EXPECT_EQ(v.m_sensorHeight, 1024);
  // This checks that some feature was chosen on the channel, not which one.
  EXPECT_NE(channel.last_set(GRABITEM_CHANNEL_FEATURES), std::nullopt);
}

// A camera with a software level pattern: it stays only where the grabber can hold a software
// trigger for a level.
struct identification_of_a_level_model : vexa_view_fixture {
  identification_of_a_level_model() : vexa_view_fixture(*sim::find_vexa_model("Z6116-02"), "2.00") {}
};

TEST_F(identification_of_a_level_model, the_software_level_pattern_needs_the_grabbers_level_trigger) {
  constexpr int32_t k_z6116_02 = 53;
  for (const int32_t held : {0, 1}) {
    SCOPED_TRACE(held);
    // Set before the view is made, and anew in each round because the channel outlives the view:
    // with 0 the pattern is dropped, with 1 it stays.
    channel.values[GRABITEM_010010C2] = held;
    test_vexa_view& v = make_view(false);
    ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6116-02", k_z6116_02, {}), nullptr));
    EXPECT_EQ(v.camera().has_mode14_pattern(), held != 0);
  }
}

TEST(identification_texts, orientation_follows_the_model_text) {
  struct row {
    std::string_view model;
    int32_t expected;
  };
  // The ends of the texts matter, so a match by prefix would be wrong: "Z50117-34C-01" gives 3,
  // but 0 with one more letter, and "Z6116-56" gives 0 where "Z6116-561" gives 4.
  const row rows[] = {
      {"Z50117-34C-01", 3}, {"Z50117-34C-01X", 0}, {"Z50117-34C", 0}, {"Z6116-56", 0},
      {"Z6116-561", 4},     {"Z50101-401", 0},     {"Z6113-05C", 4},  {"Z6106-51", 0},
  };
  for (const row& r : rows) EXPECT_EQ(orientation_support_of(r.model), r.expected) << r.model;
}

TEST(identification_texts, the_date_version_reads_up_to_three_numbers) {
  struct row {
    std::string_view text;
    std::string_view expected;
  };
  // Text before the first digit is skipped, and "-" parts numbers as "." does. Missing numbers
  // become 0 and a fourth is ignored. A number too large for 32 bits counts as 0 but keeps its
  // place, so "99999999999.1" gives "0.1.0".
  const row rows[] = {
      {"00.00.0000", "0.0.0"}, {"Ver 2.3-7", "2.3.7"}, {"12", "12.0.0"},
      {"", "0.0.0"},           {"1.2.3.4", "1.2.3"},   {"99999999999.1", "0.1.0"},
  };
  for (const row& r : rows) EXPECT_EQ(dotted_version_of(r.text), r.expected) << r.text;
}

}  // namespace
}  // namespace zyra
