// The commands a VEXA camera hears when a capture starts and stops, in order, for each kind of
// capture; and a stop that does not wait for ever for a frame whose transfer never comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vexa_view_fixture.h"

namespace zyra {
namespace {

// The returned reference outlives each fixture, because the model is a function-local static built
// on the first call. The values are the letters the simulated camera starts with: ACT at S, ESC at
// I, EMD at E, and AMD and TMD at N. The expected command lists below depend on such starting
// letters, since a letter command is expected only where the letter changes.
const sim::vexa_model& camera_model() {
  static const sim::vexa_model model{
      .model = "Z6199-03",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-03", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "AMD", .value = "N", .kind = sim::vexa_value::letter, .letters = "NEZ"},
                   {.name = "ACT", .value = "S", .kind = sim::vexa_value::letter, .letters = "ISDOM"},
                   {.name = "ACN", .value = "0", .kind = sim::vexa_value::integer, .min = 0, .max = 1000},
                   {.name = "ESC", .value = "I", .kind = sim::vexa_value::letter, .letters = "IBS"},
                   {.name = "EMD", .value = "E", .kind = sim::vexa_value::letter, .letters = "ELS"},
                   {.name = "TMD", .value = "N", .kind = sim::vexa_value::letter, .letters = "NF"},
                   {.name = "ACQ", .kind = sim::vexa_value::parameterless},
                   {.name = "MON", .kind = sim::vexa_value::parameterless},
                   {.name = "CAN", .kind = sim::vexa_value::parameterless}}};
  return model;
}

// A camera type whose capture path brackets each frame's readout.
constexpr int32_t k_gatedType = 25;
// The rows must reach the view through use_setup_rows before init_camera_info, which is called
// with this type number in the identity. The setup function is the test camera's own, so the type
// number is what differs from the other tests.
constexpr model_setup_row k_gatedSetups[] = {{.type = k_gatedType, .setup = setup_test_camera}};

// The simulated camera and its log belong to the fixture, so in the table tests all the views of
// the loop share them. That is why each case closes its view before the next one is made, and why
// the log is read from a mark rather than from its beginning.
struct capture_sequences : vexa_view_fixture {
  capture_sequences() : vexa_view_fixture(camera_model()) {}

  // An open view whose camera knows the acquisition commands, of the capture kind asked for.
  test_vexa_view& open_view(capture_kind kind) {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-03", k_testType, {}), nullptr));
    // The camera state is filled in after init_camera_info and before open. The letters and ranges
    // given here repeat what the simulated camera accepts, so a command the driver believes it may
    // send is also one the simulator knows.
    vexa_camstate& c = v.camera();
    c.m_cmdAMD.allow_letters("NEZ");
    c.m_cmdACT.allow_letters("ISDOM");
    c.m_cmdACT.set_default('S');
    // This upper limit decides how a frame count is sent: 5 is within 0 to 1000 and goes out as
    // ACN 5, while 5000 is beyond it and goes out as ACN 0.
    c.m_cmdACN.set_range(0, 1000, 1, 1);
    // These three commands take no argument, so there is no letter set or range to give them; the
    // writable bit is set directly instead.
    for (cmd_noparam* each : {&c.m_cmdACQ, &c.m_cmdMON, &c.m_cmdCAN}) each->m_state |= cmd_state::writable;
    c.m_captureKind = kind;
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
    // The image-format group is not part of this test: its sizes are given here.
    for (const uint32_t index : {prop_index::image_framebytes, prop_index::image_width, prop_index::image_rowbytes,
                                 prop_index::image_height, prop_index::image_pixel_type}) {
      // An index without a device property is passed over here, so the helper does not insist that
      // all five exist.
      if (zyra_property* p = v.m_properties.device(index)) p->set_attribute(prop_attr::readable);
    }
    // Taken last, so that whatever the open sent to the camera stays out of the first heard().
    mark = camera.log().size();
    return v;
  }
  // What the camera heard since the last look.
  std::vector<std::string> heard() {
    // Looking also consumes: the mark moves to the end of the copied log, so a second call without
    // traffic in between gives an empty list. A test that calls heard() and drops the answer does
    // so to forget the commands of its own preparation. The mark must never exceed the log's size,
    // or the range below would be invalid.
    const std::vector<std::string> all = camera.log();
    std::vector<std::string> since(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
    mark = all.size();
    return since;
  }

  // Index of the first log line not yet looked at. Tests that build their view without open_view
  // set it themselves, just before the call they want to observe.
  size_t mark = 0;
};

// Both lists are compared whole, so an additional command, a missing one or a changed order fails
// the case. An empty list therefore demands silence from the driver.
struct sequence_case {
  capture_kind kind;
  int32_t frames;
  std::vector<std::string> start;
  std::vector<std::string> stop;
};

TEST_F(capture_sequences, each_capture_kind_starts_and_stops_with_its_own_commands_in_order) {
  const sequence_case cases[] = {
      {.kind = capture_kind::default_start, .frames = 5, .start = {"ACN 5", "ACT I"}, .stop = {"ACT S"}},
      // A count beyond the camera's range is the camera's own continuous count.
      {.kind = capture_kind::default_start, .frames = 5000, .start = {"ACN 0", "ACT I"}, .stop = {"ACT S"}},
      {.kind = capture_kind::shutter_sequence, .frames = 3, .start = {"ACN 3", "ACT I"}, .stop = {"ACT S"}},
      {.kind = capture_kind::count_and_acquire, .frames = 4, .start = {"ACN 4", "ACQ"}, .stop = {"CAN"}},
      {.kind = capture_kind::count_and_acquire, .frames = 0, .start = {"MON"}, .stop = {"CAN"}},
      {.kind = capture_kind::counted_start, .frames = 2, .start = {"ACN 2", "ACT I"}, .stop = {"ACT S"}},
      {.kind = capture_kind::act_first, .frames = 1, .start = {"ACT I"}, .stop = {"ACT S"}},
      {.kind = capture_kind::reconfigured_start, .frames = 1, .start = {"ACT I"}, .stop = {"ACT S"}},
      {.kind = capture_kind::mon_start, .frames = 1, .start = {"MON"}, .stop = {"CAN"}},  // "ACT" was never started
      {.kind = capture_kind::bgs_dark_calib, .frames = 1, .start = {}, .stop = {}},
      {.kind = capture_kind::trigger_matching, .frames = 1, .start = {}, .stop = {}},
  };
  // A fresh view for each row keeps the armed state and the stored command values of one capture
  // kind from reaching the next. The trace names the kind by its number, which is what tells the
  // rows apart in a failure.
  for (const sequence_case& each : cases) {
    SCOPED_TRACE(static_cast<int32_t>(each.kind));
    test_vexa_view& v = open_view(each.kind);
    // A copy that can be written, because setup_captureformat takes the count by reference and may
    // replace it. The start has to be given the count as the setup left it.
    int32_t frames = each.frames;
    v.setup_captureformat(frames).ignore();  // the grabber view's part needs the image-format group
    ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
    EXPECT_EQ(heard(), each.start);
    ASSERT_EQ(v.stop_capture_hook(0).code(), ZYRA_OK);
    EXPECT_EQ(heard(), each.stop);
    // The armed mark has to be cleared for the silent kinds too, where no stop command goes out
    // that could be tied to it.
    EXPECT_EQ(v.camera().m_captureArmed, 0);
    v.close(false).ignore();
  }
}

TEST_F(capture_sequences, a_camera_parked_in_its_lock_letter_gets_its_mode_back_at_the_next_start) {
  test_vexa_view& v = open_view(capture_kind::amd_lock_start);
  cmd_AMD& amd = v.camera().m_cmdAMD;
  // The lock and its saved letter are set by hand on the driver's side, while the simulated camera
  // still holds N. The first heard() counts from the open, so its empty list covers this call as
  // well as the start.
  amd.lock_z();
  amd.m_savedLetter = 'N';
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();  // the grabber view's part needs the image-format group
  ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  EXPECT_EQ(heard(), (std::vector<std::string>{}));  // the camera is in its mode already
  ASSERT_EQ(v.stop_capture_hook(0).code(), ZYRA_OK);
  EXPECT_EQ(heard(), (std::vector<std::string>{"AMD Z"}));
  // The lock left by the stop is what the second start acts on: it sends the saved N and clears
  // the lock. Without the flag, the next start could not tell a parked camera from one that is
  // already in its mode.
  EXPECT_TRUE(amd.m_locked);
  v.setup_captureformat(frames).ignore();
  ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  EXPECT_EQ(heard(), (std::vector<std::string>{"AMD N"}));
  EXPECT_FALSE(amd.m_locked);
  v.close(false).ignore();
}

// The start asks what the mode letter will be once its pending letter is sent, not what it was:
// normal mode on its way out re-arms nothing.
TEST_F(capture_sequences, a_mode_letter_that_is_pending_decides_the_start_as_the_camera_will_have_it) {
  test_vexa_view& v = open_view(capture_kind::default_start);
  vexa_camstate& c = v.camera();
  // With this kind the start looks at the AMD letter. The stored letter is N and the pending one
  // E, so a start that judged by the stored letter would take the camera for one in normal mode.
  // The expected answer is the plain sequence, ACN 2 and then ACT I.
  c.m_startRearmKind = start_rearm_kind::amd_normal;
  c.m_cmdAMD.store_value('N');
  c.m_cmdAMD.set_pending('E');
  int32_t frames = 2;
  v.setup_captureformat(frames).ignore();
  ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  EXPECT_EQ(heard(), (std::vector<std::string>{"ACN 2", "ACT I"}));
  v.stop_capture_hook(0).ignore();
  v.close(false).ignore();
}

TEST_F(capture_sequences, a_refused_start_command_is_the_answer_and_nothing_after_it_is_sent) {
  test_vexa_view& v = open_view(capture_kind::default_start);
  // Injected after the open, so that the open itself succeeds and the first command to be refused
  // is one of the start.
  camera.inject_always(sim::vexa_fault::refused);
  int32_t frames = 2;
  v.setup_captureformat(frames).ignore();
  EXPECT_TRUE(v.start_capture_hook(frames).failed());
  for (const std::string& line : heard()) EXPECT_EQ(line, "ACN 2");
  v.close(false).ignore();
}

TEST_F(capture_sequences, a_stop_hook_whose_camera_refuses_still_clears_the_capture_and_answers_the_refusal) {
  test_vexa_view& v = open_view(capture_kind::act_first);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();
  ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  // The refusal begins between start and stop: the capture is really armed, and it is the ACT S of
  // the stop that the camera turns down. The failure is reported, yet the armed mark must still go
  // to 0, so that a camera that does not answer cannot leave the view in a running capture.
  camera.inject_always(sim::vexa_fault::refused);
  EXPECT_TRUE(v.stop_capture_hook(0).failed());
  EXPECT_EQ(v.camera().m_captureArmed, 0);
  v.close(false).ignore();
}

// The view is built by hand because open_view always uses the ordinary test type, and the setup
// rows have to be in place before init_camera_info.
TEST_F(capture_sequences, a_stop_goes_on_when_an_exposure_end_never_gets_its_transfer) {
  test_vexa_view& v = make_view();
  v.use_setup_rows(k_gatedSetups);
  ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6199-03", k_gatedType, {}), nullptr));
  ASSERT_EQ(v.open(nullptr).code(), ZYRA_OK);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();  // the grabber view's part needs the image-format group
  v.on_exposureend(0, 0).ignore();         // a frame is in readout; its transfer never comes
  // Without a readout time the stop waits one second for the frame, then goes on.
  v.stop_capture().ignore();
  // The hook runs after stop_capture, which is where the wait takes place. Its success shows that
  // giving up on the frame does not turn into an error of the stop.
  EXPECT_EQ(v.stop_capture_hook(0).code(), ZYRA_OK);
  v.close(false).ignore();
}

TEST_F(capture_sequences, a_resume_restarts_the_acquisition_that_its_suspension_cancelled_and_only_that) {
  test_vexa_view& v = open_view(capture_kind::default_start);
  // A precondition of the sequence below, checked first so that a wrong mode is reported as such
  // and not as a missing CAN.
  ASSERT_TRUE(v.camera().is_internal_mode());
  ASSERT_EQ(v.suspend_acquisition(1).code(), ZYRA_OK);
  EXPECT_EQ(heard(), (std::vector<std::string>{"CAN"}));
  ASSERT_EQ(v.resume_acquisition(0).code(), ZYRA_OK);
  EXPECT_EQ(heard(), (std::vector<std::string>{"MON"}));
  // With argument 0 the suspension cancels nothing, so the resume has nothing to restart. The log
  // is read once after both calls, and the empty list covers the pair. A resume that sent MON
  // whenever it was called would fail here, although it would pass the first half.
  ASSERT_EQ(v.suspend_acquisition(0).code(), ZYRA_OK);
  ASSERT_EQ(v.resume_acquisition(0).code(), ZYRA_OK);
  EXPECT_EQ(heard(), (std::vector<std::string>{}));
  v.close(false).ignore();
}

// A combined view switches its cameras' synchronous exposure: the connector letter of the trigger
// source comes first, then the letters of the mode's pattern, each only when it changes.
TEST_F(capture_sequences, the_synchronous_exposure_sends_the_letter_of_the_trigger_source_and_the_mode) {
  namespace ts = propvalue::trigger_source;
  // The list depends on the letters held before the switch as well as on the target. With the
  // internal source no ESC line is expected, while the external and software sources each bring
  // their own connector letter.
  struct sync_case {
    int32_t source;
    bool on;
    std::vector<std::string> heard;
  };
  const sync_case cases[] = {
      {ts::external, true, {"ESC B", "EMD L", "TMD F", "AMD E"}},
      {ts::software, true, {"ESC S", "EMD L", "TMD F", "AMD E"}},
      {ts::internal, true, {"EMD L", "TMD F", "AMD E"}},
      {ts::external, false, {"ESC B", "EMD E", "TMD N", "AMD N"}},
  };
  for (const sync_case& each : cases) {
    SCOPED_TRACE(::testing::Message() << "source " << each.source << (each.on ? " on" : " off"));
    test_vexa_view& v = make_view();
    ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6199-03", k_testType, {}), nullptr));
    vexa_camstate& c = v.camera();
    c.m_cmdAMD.allow_letters("NEZ");
    c.m_cmdESC.allow_letters("IBS");
    c.m_cmdEMD.allow_letters("ELS");
    c.m_cmdTMD.allow_letters("NF");
    ASSERT_EQ(v.open(nullptr).code(), ZYRA_OK);
    c.m_externalSourceLetter = 'B';
    c.m_softwareSourceLetter = 'S';
    // Switching on is expected to give the letters of mode 15 and switching off those of mode 13.
    // On the wire the order is EMD, TMD, AMD, whatever the order of the pattern's fields. The slot
    // lookup is dereferenced unchecked, so both mode numbers must have a slot.
    c.m_modePatterns[static_cast<size_t>(*slot_of_mode(13))] = vexa_modepattern{.amd = 'N', .emd = 'E', .tmd = 'N'};
    c.m_modePatterns[static_cast<size_t>(*slot_of_mode(15))] = vexa_modepattern{.amd = 'E', .emd = 'L', .tmd = 'F'};
    if (!each.on) {
      // Off from a running synchronous exposure.
      for (const auto& [cmd, letter] :
           {std::pair<cmd_char*, char>{&c.m_cmdESC, 'S'}, std::pair<cmd_char*, char>{&c.m_cmdEMD, 'L'},
            std::pair<cmd_char*, char>{&c.m_cmdTMD, 'F'}, std::pair<cmd_char*, char>{&c.m_cmdAMD, 'E'}}) {
        // This changes the letter the driver believes the camera holds. Each of the four then
        // differs from its target (S to B, L to E, F to N, E to N), which is why the off case
        // expects all four commands.
        cmd->store_value(letter);
      }
    }
    v.m_properties.device(prop_index::trigger_source)->set_value(each.source);
    // Set after the preparation and directly before the switch, so that the list holds the
    // commands of set_syncexposure alone.
    mark = camera.log().size();
    v.set_syncexposure(each.on);
    EXPECT_EQ(heard(), each.heard);
    v.close(false).ignore();
  }
}

// With the software level allowed, the open gives the grabber the exposure it is to time, and
// switching the synchronous exposure off puts the camera on the level with the grabber timing it.
// A camera without the level letter is never put there: the grabber is told nothing and the off
// switch goes to the plain pattern.
TEST_F(capture_sequences, the_software_level_is_prepared_and_chosen_only_on_a_camera_with_its_letter) {
  // The two rows differ in the letters allowed for EMD, and everything else follows from whether L
  // is among them. With L the target is the pattern of mode 14: ESC goes from S to B and EMD from
  // S to L, AMD is at E already, and TMD has no letter in that pattern. Without L the target is
  // mode 13, and all four letters change.
  struct level_case {
    const char* emdLetters;
    bool grabberTold;
    std::vector<std::string> heard;
    bool grabberTimed;
  };
  const level_case cases[] = {
      {"ELS", true, {"ESC B", "EMD L"}, true},
      {"ES", false, {"ESC B", "EMD E", "TMD N", "AMD N"}, false},
  };
  // The option is set on the fixture before any view is initialised and holds for both rows. The
  // difference between them therefore comes from the camera's letters and not from the option.
  options.m_flags1.set(camera_flags1::enable_softwaretrigger_by_level);
  for (const level_case& each : cases) {
    SCOPED_TRACE(each.emdLetters);
    // The channel's record is shared by the views of the loop. Without clearing it, the item set
    // for the first row would still be found in the second, which expects none.
    channel.setReals.clear();
    test_vexa_view& v = make_view();
    ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6199-03", k_testType, {}), nullptr));
    vexa_camstate& c = v.camera();
    c.m_cmdAMD.allow_letters("NEZ");
    c.m_cmdESC.allow_letters("IBS");
    c.m_cmdEMD.allow_letters(each.emdLetters);
    c.m_cmdTMD.allow_letters("NF");
    c.m_modePatterns[static_cast<size_t>(*slot_of_mode(13))] = vexa_modepattern{.amd = 'N', .emd = 'E', .tmd = 'N'};
    c.m_modePatterns[static_cast<size_t>(*slot_of_mode(14))] = vexa_modepattern{.amd = 'E', .emd = 'L'};
    ASSERT_EQ(v.open(nullptr).code(), ZYRA_OK);
    // Checked before the switch, so an item found here was set while the view was being prepared
    // and opened. Only the item is looked for; the value given with it is not compared.
    EXPECT_EQ(std::ranges::any_of(channel.setReals, [](const auto& set) { return set.first == GRABITEM_01803033; }),
              each.grabberTold);
    c.m_externalSourceLetter = 'B';
    // The camera runs the synchronous exposure.
    for (const auto& [cmd, letter] :
         {std::pair<cmd_char*, char>{&c.m_cmdESC, 'S'}, std::pair<cmd_char*, char>{&c.m_cmdEMD, 'S'},
          std::pair<cmd_char*, char>{&c.m_cmdTMD, 'F'}, std::pair<cmd_char*, char>{&c.m_cmdAMD, 'E'}}) {
      cmd->store_value(letter);
    }
    v.m_properties.device(prop_index::trigger_source)->set_value(propvalue::trigger_source::external);
    mark = camera.log().size();
    v.set_syncexposure(false);
    EXPECT_EQ(heard(), each.heard);
    // The capability has to follow the path taken: on for the level, where the grabber times the
    // exposure, and off for the plain pattern.
    EXPECT_EQ(c.m_capFlags.has(capability::grabber_timed_exposure), each.grabberTimed);
    v.close(false).ignore();
  }
}

// The refusal comes from the setup, so no start is needed. In the second row the source is
// internal, which leaves the calibration as the reason, although the edge setting is the same in
// both rows.
TEST_F(capture_sequences, a_bundled_capture_refuses_an_edge_software_trigger_and_a_calibration) {
  struct bundle_case {
    int32_t source;
    int32_t captureMode;  // 0: no CAPTURE MODE
    int32_t answer;
  };
  const bundle_case cases[] = {
      {.source = propvalue::trigger_source::software, .captureMode = 0, .answer = ZYRAERR_FRAMEBUNDLEON},
      {.source = propvalue::trigger_source::internal,
       .captureMode = propvalue::capture_mode::dark_calibration,
       .answer = ZYRAERR_FRAMEBUNDLEON},
  };
  for (const bundle_case& each : cases) {
    test_vexa_view& v = open_view(capture_kind::default_start);
    v.camera().m_frameBundleKind = frame_bundle_kind::two;
    const auto set = [&v](uint32_t index, int32_t value) {
      zyra_property* p = v.m_properties.device(index);
      // Inside a lambda a failed ASSERT leaves the lambda only, which is enough to keep the null
      // pointer from being used; the test itself goes on.
      ASSERT_NE(p, nullptr);
      p->set_attribute(prop_attr::readable);
      p->set_value(value);
    };
    set(prop_index::framebundle_mode, propvalue::off_on::on);
    set(prop_index::framebundle_number, 4);
    set(prop_index::trigger_source, each.source);
    set(prop_index::trigger_mode, propvalue::trigger_mode::normal);
    set(prop_index::trigger_active, propvalue::trigger_active::edge);
    // For 0 the property is left untouched, neither readable nor set, which is different from
    // giving it the value 0.
    if (each.captureMode != 0) set(prop_index::capture_mode, each.captureMode);
    int32_t frames = 1;
    EXPECT_EQ(v.setup_captureformat(frames).code(), each.answer) << each.source;
    v.close(false).ignore();
  }
}

TEST_F(capture_sequences, a_software_trigger_that_takes_one_frame_counts_one_and_does_not_start_the_camera) {
  test_vexa_view& v = open_view(capture_kind::default_start);
  v.camera().m_triggerOptionBits |= trigger_option::pattern_mode_switch;
  zyra_property* source = v.m_properties.device(prop_index::trigger_source);
  zyra_property* mode = v.m_properties.device(prop_index::trigger_mode);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(mode, nullptr);
  for (zyra_property* p : {source, mode}) p->set_attribute(prop_attr::readable);
  source->set_value(propvalue::trigger_source::software);
  mode->set_value(propvalue::trigger_mode::normal);
  // The count is put at 3, which is neither the 1 expected nor the 7 asked for, so an ACN 1 in the
  // log must be a change made by the start. The heard() that follows drops the ACN 3 line.
  ASSERT_EQ(v.commands().set_command_value(v.camera().m_cmdACN, 3).code(), ZYRA_OK);
  heard();
  int32_t frames = 7;
  v.setup_captureformat(frames).ignore();  // the grabber view's part needs the image-format group
  ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  EXPECT_EQ(heard(), (std::vector<std::string>{"ACN 1"}));
  v.close(false).ignore();
}

// The same kind with 4 frames sends ACN 4 and ACQ in the table above. Here the software source
// holds both back, the count included, because the trigger itself sends the count of one and the
// ACQ.
TEST_F(capture_sequences, a_counted_camera_on_the_software_trigger_starts_nothing_until_triggered) {
  test_vexa_view& v = open_view(capture_kind::count_and_acquire);
  zyra_property* source = v.m_properties.device(prop_index::trigger_source);
  ASSERT_NE(source, nullptr);
  source->set_attribute(prop_attr::readable);
  source->set_value(propvalue::trigger_source::software);
  int32_t frames = 3;
  v.setup_captureformat(frames).ignore();  // the grabber view's part needs the image-format group
  EXPECT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  EXPECT_EQ(heard(), (std::vector<std::string>{}));
  EXPECT_FALSE(v.capture_state().pointTrigger);
  v.close(false).ignore();
}

TEST_F(capture_sequences, an_analysis_region_that_does_not_fit_the_camera_refuses_the_capture) {
  test_vexa_view& v = open_view(capture_kind::default_start);
  cmd_long4& region = v.camera().m_cmdUNQ_50;
  // Each of the four slots accepts 0 to 2048, so 2000 and 100 are both valid taken singly. The
  // refusal has to come from their sum, 2100, against the limit of 2048.
  for (int slot = 0; slot < cmd_long4::k_values; ++slot) region.set_slotrange(slot, 0, 2048, 0);
  region.set_regionmode();
  const auto set_region = [&v](int32_t hpos, int32_t hsize) {
    const std::pair<uint32_t, int32_t> values[] = {{prop_index::analysis_region_hpos, hpos},
                                                   {prop_index::analysis_region_vpos, 0},
                                                   {prop_index::analysis_region_hsize, hsize},
                                                   {prop_index::analysis_region_vsize, 16}};
    for (const auto& [index, value] : values) {
      zyra_property* p = v.m_properties.device(index);
      ASSERT_NE(p, nullptr);
      p->set_value(value);
    }
  };
  int32_t frames = 1;
  set_region(2000, 100);  // 2000 + 100 runs past the sensor
  EXPECT_EQ(v.setup_captureformat(frames).code(), ZYRAERR_WRONGPROPERTYVALUE);
  set_region(1000, 100);
  // The second region ends at 1100 and fits. The check excludes this one error and does not ask
  // for success, because the setup may still fail on the image-format group that this fixture
  // leaves out.
  EXPECT_NE(v.setup_captureformat(frames).code(), ZYRAERR_WRONGPROPERTYVALUE);
  v.close(false).ignore();
}

TEST_F(capture_sequences, a_software_trigger_fires_only_from_its_source_and_a_counted_camera_counts_one) {
  // The answer and the commands sent are checked separately, since success does not imply traffic:
  // argument -1 is answered with success and sends nothing. Each refused row expects an empty
  // list, so the refusal has to come before the ACN 1, not between it and the ACQ.
  struct trigger_case {
    int32_t source;
    int32_t kind;
    int32_t argument;
    int32_t answer;
    std::vector<std::string> sent;
  };
  constexpr int32_t sw = propvalue::trigger_source::software;
  constexpr int32_t internal = propvalue::trigger_source::internal;
  const trigger_case cases[] = {
      {.source = sw, .kind = 0, .argument = 0, .answer = ZYRA_OK, .sent = {"ACN 1", "ACQ"}},
      {.source = internal, .kind = 0, .argument = 0, .answer = ZYRAERR_NOTSUPPORT, .sent = {}},
      // The start hook's first trigger goes out only while the driver emulates the internal trigger.
      {.source = internal, .kind = 1, .argument = 0, .answer = ZYRAERR_NOTSUPPORT, .sent = {}},
      {.source = sw, .kind = 3, .argument = 0, .answer = ZYRA_OK, .sent = {"ACN 1", "ACQ"}},
      {.source = sw, .kind = 5, .argument = 0, .answer = ZYRAERR_NOTSUPPORT, .sent = {}},
      {.source = sw, .kind = 0, .argument = -1, .answer = ZYRA_OK, .sent = {}},
      {.source = sw, .kind = 0, .argument = 1, .answer = ZYRAERR_INVALIDPARAM, .sent = {}},
  };
  for (const trigger_case& each : cases) {
    test_vexa_view& v = open_view(capture_kind::count_and_acquire);
    zyra_property* source = v.m_properties.device(prop_index::trigger_source);
    ASSERT_NE(source, nullptr);
    source->set_attribute(prop_attr::readable);
    source->set_value(each.source);
    // A count of 3 beforehand makes the trigger's ACN 1 a real change; its own line is dropped by
    // the heard() below.
    ASSERT_EQ(v.commands().set_command_value(v.camera().m_cmdACN, 3).code(), ZYRA_OK);
    heard();
    EXPECT_EQ(v.fire_trigger(each.kind, each.argument).code(), each.answer) << each.kind << " " << each.argument;
    EXPECT_EQ(heard(), each.sent) << each.kind << " " << each.argument;
    v.close(false).ignore();
  }
}

TEST_F(capture_sequences, a_trigger_matching_software_trigger_waits_for_the_next_exposure_end) {
  test_vexa_view& v = open_view(capture_kind::trigger_matching);
  zyra_property* source = v.m_properties.device(prop_index::trigger_source);
  ASSERT_NE(source, nullptr);
  source->set_attribute(prop_attr::readable);
  source->set_value(propvalue::trigger_source::software);
  EXPECT_EQ(v.fire_trigger(0, 0).code(), ZYRAERR_NOTSUPPORT);  // not matching: nothing to wait for
  v.set_trigger_matching(true);
  // Atomic because the host thread writes it while the test thread reads it.
  std::atomic<bool> returned{false};
  // The trigger blocks its caller until an exposure end arrives, so it needs a thread of its own;
  // called from the test thread it would keep the test from ever delivering that event. The lambda
  // refers to local variables, so the thread must be joined before they go out of scope.
  std::thread host([&] {
    EXPECT_EQ(v.fire_trigger(0, 0).code(), ZYRA_OK);
    returned = true;
  });
  // The pause gives the host thread time to enter its wait. A trigger that returned at once would
  // have set the flag by then and fail the next check.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  v.on_exposureend(0, 0).ignore();
  // Joining first makes the following read certain: the flag is set before the thread ends, so no
  // further pause is needed.
  host.join();
  EXPECT_TRUE(returned.load());
  v.close(false).ignore();
}

}  // namespace
}  // namespace zyra
