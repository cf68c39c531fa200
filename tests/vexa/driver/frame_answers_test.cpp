// What an identified VEXA view answers around capture: the frame period the host's watch waits,
// the firmware's module requirement, the readout speed of a camera without one, the mirrored
// pixel format, the binning that the subarray limits refuse, the subarray that an older call's
// binning switches off, the lookup-table points and region-mask units, the events after which the
// driver fires its internal trigger, the high-contrast table it hands the grabber, and the depths
// that the links of a type-93 channel allow.
#include <gtest/gtest.h>

#include <chrono>

#include "vexa_view_fixture.h"

namespace zyra {
namespace {

// The options and the channel that the tests change are inherited. Tests that need an option set
// it before they ask for a view, because identification is what receives the options.
struct frame_answers : vexa_view_fixture {
  frame_answers() : vexa_view_fixture(plain_camera_model()) {}

  // Identifies the view with EXPECT rather than ASSERT, because gtest's ASSERT macros return
  // without a value and so do not compile in a function that returns one. A failed identification
  // is therefore reported, but the test still runs on with the view. Each call asks make_view
  // again, so a test that changes camera state has to keep the reference it got.
  test_vexa_view& identified_view() {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-02", k_testType, {}), nullptr));
    return v;
  }
};

TEST_F(frame_answers, the_frame_period_is_the_expected_frame_and_the_lost_frame_margin) {
  options.m_lostframeMargin = 100;
  test_vexa_view& v = identified_view();
  // Set by hand so that the sum does not depend on the timing calculation: 250 ms expected frame +
  // 100 ms margin = 350 ms, answered in seconds as 0.35.
  v.camera().m_expectedFrameMs = 250;
  EXPECT_DOUBLE_EQ(v.get_frameperiod(), 0.35);
}

TEST_F(frame_answers, without_a_timing_model_only_the_line_time_counts_and_no_readout_time_is_given) {
  test_vexa_view& v = identified_view();
  // The timing model has to go before update_frametiming runs. The expected frame is then the line
  // time alone, 0.004 s, stored as 4 in milliseconds, while the readout time is refused rather
  // than guessed from that same line time.
  v.camera().m_timing.reset();
  v.camera().m_lineTime = 0.004;
  v.update_frametiming();
  EXPECT_EQ(v.camera().m_expectedFrameMs, 4);
  double readout = 0;
  EXPECT_EQ(v.calc_readouttime(readout).code(), ZYRAERR_NOTSUPPORT);
}

TEST_F(frame_answers, a_command_stamped_in_the_paced_mode_makes_the_next_one_wait_the_cameras_pace) {
  test_vexa_view& v = identified_view();
  vexa_camstate& c = v.camera();
  c.m_cmdSHT.set_range(0, 100000, 1, 100);
  c.m_family = 16;  // a family whose internal trigger is "AMD" 'N'
  c.m_cmdAMD.store_value('E');
  c.m_capFlags.set(capability::command_delay_in_e);
  c.m_externalPaceTime = 0.05;
  // Guards the setup: the stored letter 'E' differs from the family's internal 'N', so the camera
  // counts as externally triggered and the external pace time is the one in play.
  ASSERT_FALSE(c.is_internal_mode());
  // Goes up with each send, so a further call of the lambda would not repeat a value.
  int32_t shutter = 200;
  // The camera's frame timer keeps the time of the machine.
  const auto send_and_time = [&] {
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(v.commands().set_command_value(c.m_cmdSHT, shutter++).code(), ZYRA_OK);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
  };
  // The stamp has to come before the timed command, which waits for the pace counted from it. The
  // false answer does not cancel that wait, as the next line shows.
  EXPECT_FALSE(v.stamp_commandtime()) << "no frame timer runs";
  // Only a lower bound is checked, since a loaded machine may take longer. The cast to
  // milliseconds cuts the fraction off, so a wait of 49.9 ms would count as 49 and fail.
  EXPECT_GE(send_and_time(), 50) << "the camera's pace of 50 ms";
}

TEST_F(frame_answers, the_firmware_asks_for_a_module_version_only_when_it_names_one) {
  struct version_case {
    bool readable;
    const char* text;
    int32_t answer;
  };
  // An unreadable command asks for nothing, whatever its text, and a text of zeros names no
  // version however its digits are grouped. A text without dots, "99", still counts as a
  // requirement and is refused like the full form.
  const version_case cases[] = {
      {.readable = false, .text = "99.0.0", .answer = ZYRA_OK},
      {.readable = true, .text = "00.00.0000", .answer = ZYRA_OK},
      {.readable = true, .text = "0.0.0", .answer = ZYRA_OK},  // the module under test has no version
      {.readable = true, .text = "99.0.0", .answer = ZYRAERR_RUNTIMEVERSION},
      {.readable = true, .text = "99", .answer = ZYRAERR_RUNTIMEVERSION},
  };
  test_vexa_view& v = identified_view();
  cmd_text& required = v.camera().m_cmdCAI_D;
  for (const version_case& each : cases) {
    required.store_value(each.text);
    // Set after the text is stored, so the row decides whether the command is readable, whatever
    // storing did to the state. The same view serves all rows, so the bit has to be written both
    // ways.
    required.m_state.set(cmd_state::readable, each.readable);
    EXPECT_EQ(v.check_requiredversion().code(), each.answer) << each.text << (each.readable ? "" : " (unreadable)");
  }
}

TEST_F(frame_answers, a_camera_without_readout_speed_takes_only_the_first_speed) {
  test_vexa_view& v = identified_view();
  // Speeds count from 1. A camera without the feature still accepts that first speed, so a caller
  // that sets it unconditionally gets no error.
  EXPECT_EQ(v.set_readoutspeed(1).code(), ZYRA_OK);
  EXPECT_EQ(v.set_readoutspeed(2).code(), ZYRAERR_OUTOFRANGE);
}

TEST_F(frame_answers, the_mirror_option_mirrors_a_plain_format_and_unmirrors_a_mirrored_one) {
  options.m_flags1.set(camera_flags1::output_mirror);
  test_vexa_view& v = identified_view();
  const uint32_t plain = v.camera().get_pixelformat().code;
  imageformat format;
  ASSERT_EQ(v.get_device_pixelformat(format).code(), ZYRA_OK);
  // The XOR covers both directions in one check: a camera format without the mirrored bit must
  // come back with it, and one that has the bit must come back without it. Other orientation bits
  // have to stay as they were.
  EXPECT_EQ(format.code & pixelcode::orientation_mask, (plain & pixelcode::orientation_mask) ^ pixelcode::mirrored);
}

TEST_F(frame_answers, binned_limits_refuse_a_binning_below_one_and_leave_the_record_cleared) {
  test_vexa_view& v = identified_view();
  subarraylimits limits;
  // A non-zero mark, so that the 0 found after the refused call proves that the record was cleared
  // and not merely left untouched.
  limits.h_size.max = 7;
  EXPECT_EQ(v.get_binned_subarraylimits(limits, 0, 2).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(limits.h_size.max, 0);
  int32_t horizontal = 0;
  int32_t vertical = 2;
  // Both binnings are passed by reference and are written back. The pair is repaired as a whole:
  // from 0 and 2, the vertical 2 becomes 1 as well, although it was not below one.
  EXPECT_EQ(v.get_subarray_limits(limits, horizontal, vertical).code(), ZYRA_OK);
  EXPECT_EQ(horizontal, 1);  // the sensor-pixel form repairs the pair
  EXPECT_EQ(vertical, 1);
}

TEST_F(frame_answers, a_normal_frame_served_as_split_view_needs_a_split_view_letter_or_the_emulation) {
  test_vexa_view& v = identified_view();
  vexa_camstate& c = v.camera();
  // A plain assignment, not an added bit, so options left by the identification cannot decide the
  // answer. The next step adds the one bit that turns it.
  c.m_optionBits = output_option::normal_as_split_view;
  EXPECT_FALSE(v.is_splitview());
  c.m_optionBits |= output_option::split_view_possible;
  EXPECT_TRUE(v.is_splitview());
}

TEST_F(frame_answers, samples_of_nine_bits_or_more_travel_in_sixteen_bit_containers) {
  test_vexa_view& v = identified_view();
  // The limit lies between 8 and 9 bits: 8 still fits one byte, 9 needs two. The always_16bit mode
  // overrides this and widens even the 8-bit samples.
  EXPECT_EQ(v.get_pixelbits_container(8), 8);
  EXPECT_EQ(v.get_pixelbits_container(9), 16);
  v.camera().m_containerMode = container_mode::always_16bit;
  EXPECT_EQ(v.get_pixelbits_container(8), 16);
}

TEST_F(frame_answers, a_model_without_trigger_patterns_offers_only_its_internal_trigger_to_older_calls) {
  test_vexa_view& v = identified_view();
  v.camera().m_modePatterns = {};
  // The older calls' words are checked after update_capabilities, so it has to run again after
  // each change to the patterns or to the view flags.
  ASSERT_EQ(v.update_capabilities().code(), ZYRA_OK);
  EXPECT_EQ(v.get_legacyfunctioncaps(), 0x100000u);
  EXPECT_EQ(v.get_bitstypecaps(), 1u);
  EXPECT_EQ(v.get_lutdatacaps(), 0u);  // no "LTD"
  // Replaces the whole flag word. The base 0x100000 stays and 0x4000000 joins it, which gives
  // 0x4100000.
  v.m_viewFlags = flags<grab_view_flag>::from_word(0x8000000);
  ASSERT_EQ(v.update_capabilities().code(), ZYRA_OK);
  EXPECT_EQ(v.get_legacyfunctioncaps(), 0x4100000u) << "the view option widens the base word";
}

// Each mode the camera can be put in names its trigger in the older calls' word; a mode whose
// letters the camera lacks names none, and the software level only with its option.
constexpr uint32_t k_everyTriggerModeBit = 0x100 | 0x200 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x40000 | 0x800000;

// Empties the pattern table before filling one slot, so the answer comes from that mode alone and
// one view can serve many rows. The mask drops bits that belong to no trigger mode here, such as
// the 0x100000 that is reported even without patterns. The mode code must be one that slot_of_mode
// knows, since its result is dereferenced unchecked.
uint32_t trigger_mode_bits(test_vexa_view& v, int mode_code, const vexa_modepattern& pattern) {
  v.camera().m_modePatterns = {};
  v.camera().m_modePatterns[static_cast<size_t>(*slot_of_mode(mode_code))] = pattern;
  EXPECT_EQ(v.update_capabilities().code(), ZYRA_OK);
  return v.get_legacyfunctioncaps() & k_everyTriggerModeBit;
}

TEST_F(frame_answers, the_trigger_mode_word_names_each_mode_the_camera_has_the_letters_for) {
  struct mode_case {
    const char* what;
    int modeCode;
    vexa_modepattern pattern;
    uint32_t bit;
  };
  // Several modes share a bit: both PIV on the edge and PIV on the sync readout give 0x2000, and
  // both external TDI modes give 0x4000. A zero can have different causes: 'Q' is not among the
  // letters allowed below, while PIV on the level and the software level have all their letters
  // and are still not named.
  const mode_case cases[] = {
      {"edge", 4, {.amd = 'E', .emd = 'E'}, 0x100},
      {"level", 5, {.amd = 'E', .emd = 'L'}, 0x200},
      {"sync readout", 6, {.amd = 'E', .emd = 'S'}, 0x800000},
      {"sync readout without its letter", 6, {.amd = 'E', .emd = 'Q'}, 0},
      {"start", 8, {.amd = 'S'}, 0x40000},
      {"PIV on the edge", 9, {.amd = 'P'}, 0x2000},
      {"PIV on the sync readout", 11, {.amd = 'P', .emd = 'S'}, 0x2000},
      {"PIV on the level", 10, {.amd = 'P', .emd = 'L'}, 0},
      {"software edge", 13, {.amd = 'E', .emd = 'E'}, 0x1000},
      {"software level without its option", 14, {.amd = 'E', .emd = 'L'}, 0},
      {"TDI internal", 28, {.amd = 'T', .tmd = 'I'}, 0x8000},
      {"TDI external", 29, {.amd = 'T', .tmd = 'E'}, 0x4000},
      {"TDI external on the sync readout", 31, {.amd = 'T', .tmd = 'S'}, 0x4000},
  };
  test_vexa_view& v = identified_view();
  v.camera().m_cmdAMD.allow_letters("ESPT");
  v.camera().m_cmdEMD.allow_letters("ELS");
  v.camera().m_cmdTMD.allow_letters("IES");
  for (const mode_case& each : cases) {
    // Names the row also for a failure reported inside trigger_mode_bits, where the row is not
    // visible.
    SCOPED_TRACE(each.what);
    EXPECT_EQ(trigger_mode_bits(v, each.modeCode, each.pattern), each.bit);
  }
}

TEST_F(frame_answers, the_software_level_names_the_software_trigger_with_its_option) {
  options.m_flags1.set(camera_flags1::enable_softwaretrigger_by_level);
  test_vexa_view& v = identified_view();
  v.camera().m_cmdAMD.allow_letters("E");
  v.camera().m_cmdEMD.allow_letters("EL");
  // The same code and pattern gave 0 in the table above. With the option it gives 0x1000, the bit
  // that the software edge also uses, so older callers cannot tell the two apart by this word.
  EXPECT_EQ(trigger_mode_bits(v, 14, {.amd = 'E', .emd = 'L'}), 0x1000u);
}

// A combined view asks its cameras for the software level and the synchronous exposure; a mode
// whose pattern names a letter the camera lacks is not there for it.
TEST_F(frame_answers, the_software_level_and_the_synchronous_exposure_count_only_with_their_letters) {
  struct offer_case {
    const char* what;
    const char* emdLetters;
    const char* tmdLetters;
    std::optional<vexa_modepattern> syncExposure;
    bool softwareLevel;
    bool synchronous;
  };
  const vexa_modepattern sync{.amd = 'E', .emd = 'L', .tmd = 'F'};
  // The synchronous pattern needs 'L' as well as 'F'. Taking 'L' away therefore costs both
  // answers, while taking 'F' away, or the pattern itself, costs only the synchronous exposure.
  const offer_case cases[] = {
      {"every letter", "EL", "NF", sync, true, true},
      {"no level letter", "E", "NF", sync, false, false},
      {"no sync readout letter", "EL", "N", sync, true, false},
      {"no synchronous pattern", "EL", "NF", std::nullopt, true, false},
  };
  for (const offer_case& each : cases) {
    SCOPED_TRACE(each.what);
    // Identified anew for each row, so that letters and patterns of one row do not carry over into
    // the next.
    test_vexa_view& v = identified_view();
    vexa_camstate& c = v.camera();
    c.m_cmdAMD.allow_letters("NE");
    c.m_cmdEMD.allow_letters(each.emdLetters);
    c.m_cmdTMD.allow_letters(each.tmdLetters);
    c.m_modePatterns[static_cast<size_t>(*slot_of_mode(14))] = vexa_modepattern{.amd = 'E', .emd = 'L'};
    c.m_modePatterns[static_cast<size_t>(*slot_of_mode(15))] = each.syncExposure;
    EXPECT_EQ(v.supports_softwaretrigger(), each.softwareLevel);
    EXPECT_EQ(v.supports_syncexposure(), each.synchronous);
  }
}

TEST_F(frame_answers, the_host_starts_no_frame_emulation_when_the_channel_flag_word_says_the_grabber_paces) {
  channel.info.feature_mask = 0x00333703 | 0x20000000;
  EXPECT_FALSE(identified_view().suppresses_emulation()) << "the feature word does not say it";
  // The feature word keeps its bit, so the changed answer is due to the flag word alone. The same
  // bit value counts in one word and not in the other.
  channel.info.link_flags = 0x20000000;
  EXPECT_TRUE(identified_view().suppresses_emulation());
}

TEST_F(frame_answers, only_a_line_calibration_capture_is_reconfigured) {
  test_vexa_view& v = identified_view();
  v.camera().m_captureKind = capture_kind::reconfigured_start;
  EXPECT_FALSE(v.needs_capturereconfig());  // CAPTURE MODE is no calibration
  v.camera().m_captureKind = capture_kind::default_start;
  EXPECT_EQ(v.apply_capturereconfig().code(), 0);
}

TEST_F(frame_answers, a_split_frame_camera_without_split_view_gets_no_per_view_copies) {
  test_vexa_view& v = make_view();
  // Type 102 stands for the split-frame camera of this test; the other tests identify k_testType
  // or a type chosen for their own case.
  ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6199-02", 102, {}), nullptr));
  ASSERT_EQ(v.open(nullptr).code(), ZYRA_OK);
  constexpr size_t k_imageFramebytes = 28;
  v.build_viewproperties();
  EXPECT_EQ(v.m_properties.view_copy(k_imageFramebytes), nullptr);
  // Changes the camera and builds again: the copies follow the option bits only when
  // build_viewproperties runs. Before, position 28 has no copy; afterwards both 28 and 29 have
  // one.
  v.camera().m_optionBits = output_option::split_view_possible;
  v.build_viewproperties();
  ASSERT_NE(v.m_properties.view_copy(k_imageFramebytes + 1), nullptr);
  EXPECT_EQ(v.m_properties.view_copy(k_imageFramebytes)->get_view_count(), 0);
  // The copy at 28 reports no views and the one at 29 reports two. The per-view-bytes mark belongs
  // to the frame bytes and must not spread to other copied properties, which the subarray position
  // below shows.
  const zyra_property& both = *v.m_properties.view_copy(k_imageFramebytes + 1);
  EXPECT_EQ(both.get_view_count(), 2);
  EXPECT_TRUE(both.get_attribute2().has(prop_attr2::per_view_bytes));
  EXPECT_FALSE(v.m_properties.view_copy(12 + 1)->get_attribute2().has(prop_attr2::per_view_bytes));  // SUBARRAY VPOS
}

TEST_F(frame_answers, a_software_start_capture_runs_on_the_internal_trigger_once_acquiring_with_frame_events) {
  test_vexa_view& v = identified_view();
  ASSERT_EQ(v.open(nullptr).code(), ZYRA_OK);
  zyra_property* source = v.m_properties.device(prop_index::trigger_source);
  zyra_property* mode = v.m_properties.device(prop_index::trigger_mode);
  ASSERT_TRUE(source != nullptr && mode != nullptr);
  // The test camera has no letters to trigger by: the software source is offered here.
  const int32_t offered[] = {propvalue::trigger_source::internal, propvalue::trigger_source::software};
  source->set_valuelist(offered);
  source->set_value(propvalue::trigger_source::software, 0, true);
  mode->set_value(propvalue::trigger_mode::start, 0, true);
  // The first of two acquisition commands. The software source and the start mode are already set,
  // so what the second one changes comes from the steps in between.
  ASSERT_EQ(v.send_acquisitioncommand(0).code(), ZYRA_OK);
  EXPECT_EQ(source->get_int(), propvalue::trigger_source::software);  // no frame events: left alone
  // The trigger group shows the camera's own mode: put the camera in its software START pattern.
  vexa_camstate& camera = v.camera();
  camera.m_modePatterns = {};
  camera.m_modePatterns[0] = vexa_modepattern{.amd = 'N'};
  // Takes the letter that the camera holds at this moment, so the pattern fits the camera's
  // present state without a command being sent.
  camera.m_modePatterns[17] = vexa_modepattern{.amd = static_cast<char>(camera.m_cmdAMD.get_effectivevalue())};
  camera.m_triggerState = 4;
  ASSERT_EQ(v.set_frameeventmode(1).code(), ZYRA_OK);
  // The trigger group has to be marked as changed before update_properties, so that the properties
  // are brought in line with the patterns and state written directly above.
  v.m_changes.raise(prop_group::trigger);
  v.update_properties().ignore();  // a model without a timing model answers its timing update
  ASSERT_EQ(v.send_acquisitioncommand(0).code(), ZYRA_OK);
  EXPECT_EQ(source->get_int(), propvalue::trigger_source::internal);
  EXPECT_FALSE(source->get_attribute().has(prop_attr::is_volatile));
}

TEST_F(frame_answers, a_binning_from_the_older_calls_turns_the_subarray_off_only_with_extended_parameters) {
  for (const int32_t type : {k_testType, k_extendedParameterType}) {
    test_vexa_view& v = make_view();
    ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6199-02", type, {}), nullptr));
    ASSERT_EQ(v.open(nullptr).code(), ZYRA_OK);
    zyra_property& mode = *v.m_properties.device(prop_index::subarray_mode);
    // Builds the property by hand: access, then the two list values, then the value "on". The test
    // needs "on" as a starting point, since it looks for the binning call to switch it off.
    mode.set_attribute(prop_attr::readable | prop_attr::writable);
    mode.clear_valuelist();
    mode.add_listvalue(propvalue::off_on::off);
    mode.add_listvalue(propvalue::off_on::on);
    mode.set_value(propvalue::off_on::on);
    // Raising the view to the property's own level lets the list include it. The qualified call
    // that follows runs the viewbase version, even if a derived class overrides it.
    v.m_apiLevel = mode.get_level();
    ASSERT_EQ(v.viewbase::init_propertylist().code(), ZYRA_OK);  // lists SUBARRAY MODE
    EXPECT_EQ(v.finish_setbinning(2).code(), ZYRA_OK) << type;
    // The call succeeds for both types, so the return code does not tell a caller whether the
    // subarray was switched off; only the mode shows it.
    EXPECT_EQ(mode.get_int(), type == k_extendedParameterType ? propvalue::off_on::off : propvalue::off_on::on) << type;
  }
}

TEST_F(frame_answers, the_lookup_table_and_region_mask_units_come_from_their_commands_as_the_setup_left_them) {
  test_vexa_view& v = identified_view();
  // Start values that no answer should leave in place: a refused call still writes both units, as
  // zero.
  int32_t horizontal = -1;
  int32_t vertical = -1;
  EXPECT_EQ(v.get_lutpointcount(), 0);
  EXPECT_FALSE(v.get_regiondataunits(horizontal, vertical));
  EXPECT_EQ(horizontal, 0);
  EXPECT_EQ(vertical, 0);
  v.camera().m_cmdLTD.set_onetable();
  v.camera().m_cmdDXS.set_mapsize(2048);
  EXPECT_EQ(v.get_lutpointcount(), 2);
  EXPECT_TRUE(v.get_regiondataunits(horizontal, vertical));
  EXPECT_EQ(horizontal, 4);
  EXPECT_EQ(vertical, 4);
}

TEST_F(frame_answers, only_a_driver_fired_internal_trigger_fires_after_frame_exposure_error_and_ready_events) {
  struct event_case {
    view_event code;
    bool withExposureEvent;
    bool fires;
  };
  // With an exposure-end event offered, the trigger fires at that event and no longer at the
  // captured frame, so the two do not both fire it. Without one, the captured frame has to do it.
  // Errors and ready events fire it too.
  const event_case cases[] = {
      {.code = view_event::frames_captured, .withExposureEvent = false, .fires = true},
      {.code = view_event::frames_captured, .withExposureEvent = true, .fires = false},
      {.code = view_event::exposure_end, .withExposureEvent = true, .fires = true},
      {.code = view_event::capture_error, .withExposureEvent = false, .fires = true},
      {.code = view_event::trigger_ready, .withExposureEvent = false, .fires = true},
      {.code = static_cast<view_event>(7), .withExposureEvent = false, .fires = true},
      {.code = view_event::grabber_event4, .withExposureEvent = false, .fires = false},
      {.code = view_event::frame_transferred, .withExposureEvent = false, .fires = false},
  };
  test_vexa_view& v = identified_view();
  for (const event_case& each : cases) {
    v.m_eventCaps.set(host_event::exposure_end, each.withExposureEvent);
    const uint32_t word = make_view_event(each.code, 1);
    // Cleared in each round, because the previous round left it set. With the flag off none of the
    // events may fire, including those whose row expects it.
    v.set_driver_flag(vexa_driver_flag::internal_trigger_emulated, false);
    EXPECT_FALSE(v.needs_emulatedevent(word)) << static_cast<int>(each.code);
    v.set_driver_flag(vexa_driver_flag::internal_trigger_emulated, true);
    EXPECT_EQ(v.needs_emulatedevent(word), each.fires) << static_cast<int>(each.code);
  }
}

TEST_F(frame_answers, the_high_contrast_table_goes_to_the_grabber_only_with_the_emulation_and_its_refusal_is_returned) {
  test_vexa_view& v = identified_view();
  // With the request refused, a plain success proves that the grabber was not asked. Once property
  // and emulation are both there, the refusal comes through as ZYRAERR_NOTSUPPORT, and it goes
  // away when the refusal is lifted.
  channel.refusedRequests.insert(GRABREQ_B810);
  EXPECT_EQ(v.load_highcontrast_table().code(), ZYRA_OK) << "no HIGH CONTRAST MODE";
  zyra_property& mode = *v.m_properties.device(prop_index::high_contrast_mode);
  mode.set_attribute(prop_attr::readable | prop_attr::writable);
  EXPECT_EQ(v.load_highcontrast_table().code(), ZYRA_OK) << "no emulation";
  v.camera().m_optionBits.set(output_option::high_contrast_emulation);
  EXPECT_EQ(v.load_highcontrast_table().code(), ZYRAERR_NOTSUPPORT);
  channel.refusedRequests.clear();
  EXPECT_EQ(v.load_highcontrast_table().code(), ZYRA_OK);
}

TEST_F(frame_answers, a_type_93_camera_is_offered_only_on_links_that_carry_it_and_takes_the_depths_they_allow) {
  struct link_case {
    int32_t joined;
    int32_t features;
    bool offered;
    bool deep;
    bool narrow;
  };
  // The first row allows only 8 bits, the third only 12, the fourth both. Rows that are not
  // offered leave deep and narrow at false; those are not checked.
  const link_case cases[] = {
      {.joined = 0, .features = 0x100000, .offered = true, .deep = false, .narrow = true},
      {.joined = 0, .features = 0x30000, .offered = false},
      {.joined = 1, .features = 0x10000, .offered = true, .deep = true, .narrow = false},
      {.joined = 1, .features = 0x220000, .offered = true, .deep = true, .narrow = true},
      {.joined = 1, .features = 0x300000, .offered = false},
  };
  for (const link_case& each : cases) {
    test_vexa_view& v = make_view();
    // The test camera lacks what a line sensor needs later on; its type is known by then.
    v.init_camera_info(options, identity_of("Z6199-02", k_linkDepthType, {}), nullptr);
    // The link has to be in place before verify_device, which judges it and settles the allowed
    // depths.
    v.set_grabberobject(&channel, each.joined);
    channel.info.feature_mask = each.features;
    EXPECT_EQ(v.verify_device().succeeded(), each.offered) << each.features;
    if (!each.offered) continue;
    const cmd_ADS& depth = v.camera().m_cmdADS;
    EXPECT_EQ(depth.is_value_allowed(12), each.deep) << each.features;
    EXPECT_EQ(depth.is_value_allowed(8), each.narrow) << each.features;
    // Where both depths are allowed, the deeper one is the default: the row with 0x220000 takes 8
    // and 12 and starts at 12.
    EXPECT_EQ(depth.get_default(), each.deep ? 12 : 8) << each.features;
  }
}

}  // namespace
}  // namespace zyra
