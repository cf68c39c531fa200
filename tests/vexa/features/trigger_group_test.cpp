// The trigger group: a trigger setting sends the letters of the model's pattern for it, a refused
// letter is the answer, MULTI LINE takes no setting, and the line-mode delay reads in lines past
// the pre-sync floor.
#include "vexa/features/trigger_group.h"

#include <gtest/gtest.h>

#include "../driver/vexa_view_fixture.h"
#include "tests/viewcore/test_grab.h"

namespace zyra {
namespace {

namespace src = propvalue::trigger_source;
namespace act = propvalue::trigger_active;
namespace tmode = propvalue::trigger_mode;
namespace smode = propvalue::sensor_mode;

// Describes the simulated camera. Some tests depend on what it lacks: "EMD" takes no 'F', and
// there is no "ATP" command for the polarity.
const sim::vexa_model& camera_model() {
  using sim::vexa_value;
  // The model is static, so the reference handed out stays valid for as long as a fixture uses it.
  static const sim::vexa_model model{
      .model = "Z6199-06",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-06", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "AMD", .value = "N", .kind = vexa_value::letter, .letters = "NEPL"},
                   {.name = "EMD", .value = "S", .kind = vexa_value::letter, .letters = "ELS"},
                   {.name = "ESC", .value = "I", .kind = vexa_value::letter, .letters = "IBM"},
                   {.name = "ATN", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 100},
                   {.name = "ATT", .value = "0", .kind = vexa_value::integer, .min = 0, .max = 2000},
                   {.name = "OPH", .value = "0,0"},
                   {.name = "PGI", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 1000000}}};
  return model;
}

constexpr int32_t k_familyPlain = 12;
// These are values of m_triggerState. The tests further down also use 3, the external edge.
constexpr int32_t k_stateInternal = 1;
constexpr int32_t k_stateSoftware = 4;

// Opens a view on the simulated camera and then gives it a small, known table of trigger patterns.
// A test starts from that table and adds or replaces slots where it needs others.
struct trigger_group_test : vexa_view_fixture {
  trigger_group_test() : vexa_view_fixture(camera_model()) {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-06", k_testType, ident_flag::cfg), nullptr));
    vexa_camstate& c = v.camera();
    c.m_cmdAMD.allow_letters("NEPL");
    c.m_cmdEMD.allow_letters("ELS");
    c.m_cmdESC.allow_letters("IBM");
    c.m_cmdATN.set_range(1, 100, 1, 1);
    c.m_cmdATT.set_range(0, 2000, 1, 0);
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
    c.m_family = k_familyPlain;
    // These are the letters that "ESC" carries for the external and the software source, seen
    // below as "ESC B" and "ESC M".
    c.m_externalSourceLetter = 'B';
    c.m_softwareSourceLetter = 'M';
    // The table is emptied after open(), so that the slots listed here are the only patterns the
    // choice can find.
    c.m_modePatterns = {};
    // Slot 0 is the internal trigger, 5 to 7 are the external edge, level and sync readout, 9 and
    // 10 are PIV by edge and by level, and 14 is the software edge. Slot 11, the sync-readout PIV,
    // and a software start are left out on purpose of the tests that need a fallback.
    offer(0, {.amd = 'N'});
    offer(5, {.amd = 'E', .emd = 'E'});
    offer(6, {.amd = 'E', .emd = 'L'});
    offer(7, {.amd = 'E', .emd = 'S'});
    offer(9, {.amd = 'P', .emd = 'E'});
    offer(10, {.amd = 'P', .emd = 'L'});
    offer(14, {.amd = 'E', .emd = 'L'});
  }
  // The view is closed while the simulated camera in the base class still exists. A destructor has
  // nobody to report to, so the result is dropped.
  ~trigger_group_test() override { view->close(false).ignore(); }

  vexa_camstate& state() { return view->camera(); }
  zyra_property& property(size_t index) { return *view->m_properties.device(index); }
  // Puts a pattern into its slot and replaces what was there. The slot number is not checked, so
  // it must lie inside the table.
  void offer(int slot, vexa_modepattern pattern) { state().m_modePatterns[static_cast<size_t>(slot)] = pattern; }
  // The camera back on its internal trigger, and the group showing it.
  void internal_again() {
    // These calls change what the driver holds, not the simulated camera. The letters a test then
    // expects to be sent are those that differ from 'N', 'S' and 'I'.
    state().m_cmdAMD.store_value('N');
    state().m_cmdEMD.store_value('S');
    state().m_cmdESC.store_value('I');
    state().m_triggerState = k_stateInternal;
    // The update brings the properties into line with the letters and the state just stored.
    update_trigger_group(view->context(), true, true);
  }
  // Returns the log from position first onward, queries with a leading '?' included. The argument
  // must be a size the log had earlier, since a larger one would start past its end.
  std::vector<std::string> sent_since(size_t first) const {
    const std::vector<std::string> all = camera.log();
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
  }
  // Goes through the group's full setting path, whereas some tests below call apply_trigger_mode
  // directly.
  result set(size_t index, double value) { return set_trigger_property(view->context(), property(index), value); }
};

TEST_F(trigger_group_test, each_trigger_setting_sends_the_letters_of_its_pattern) {
  struct setting_case {
    const char* what;
    int32_t mode, active, source;
    std::vector<std::string> sent;
  };
  // The lists are compared in order: the source letter comes first, "AMD" is the last of the
  // letters, and the count follows them. The sync-readout case has no "EMD S" because
  // internal_again() has already stored 'S'.
  const setting_case cases[] = {
      {"external edge (slot 5)", tmode::normal, act::edge, src::external, {"ESC B", "EMD E", "AMD E"}},
      {"external level (slot 6)", tmode::normal, act::level, src::external, {"ESC B", "EMD L", "AMD E"}},
      // Without the sync-readout PIV pattern the edge one is taken, never the level one.
      {"external PIV (slot 9)", tmode::piv, act::level, src::external, {"ESC B", "EMD E", "AMD P"}},
      {"software edge (slot 14)", tmode::normal, act::edge, src::software, {"ESC M", "EMD L", "AMD E"}},
      {"external sync readout (slot 7) with the count",
       tmode::normal,
       act::syncreadout,
       src::external,
       {"ESC B", "AMD E", "ATN 5"}},
  };
  // The count is in place for all the cases, yet only the sync-readout setting sends it.
  property(prop_index::trigger_times).set_value(5, 0, true);
  for (const setting_case& each : cases) {
    SCOPED_TRACE(each.what);
    internal_again();
    // Mode and active are placed in the properties without a command, so that setting the source
    // afterwards has to send the whole combination at once.
    property(prop_index::trigger_mode).set_value(each.mode, 0, true);
    property(prop_index::trigger_active).set_value(each.active, 0, true);
    const size_t before = camera.log().size();
    EXPECT_EQ(set(prop_index::trigger_source, each.source).code(), ZYRA_OK);
    std::vector<std::string> sent = sent_since(before);
    // The queries are dropped because this test is about the letters written and their order.
    std::erase_if(sent, [](const std::string& text) { return text.starts_with('?'); });
    EXPECT_EQ(sent, each.sent);
    EXPECT_EQ(property(prop_index::trigger_source).get_int(), each.source);
  }
}

TEST_F(trigger_group_test, the_pattern_choice_follows_sensor_mode_source_mode_and_active) {
  // The field slots lists the whole pattern table of the case. The fields count and delay are the
  // two flags expected beside the chosen slot.
  struct choice_case {
    const char* what;
    trigger_request request;
    std::vector<int> slots;
    int chosen;
    bool count, delay;
  };
  // The cases offer more than one slot where a preference is tested. PIV takes 11 over 9 and
  // passes over 10 even when level is asked for, TDI takes 20 over 22, and the internal source
  // stays at 0 unless it is emulated, when 2 wins although 0 is offered too.
  const choice_case cases[] = {
      {"TDI edge without its own pattern counts on the sync one",
       {.sensorMode = smode::tdi, .source = src::external, .mode = tmode::normal, .active = act::edge},
       {22},
       22,
       true,
       false},
      {"TDI edge with its own pattern",
       {.sensorMode = smode::tdi, .source = src::external, .mode = tmode::normal, .active = act::edge},
       {20, 22},
       20,
       false,
       false},
      {"PIV prefers the sync-readout pattern",
       {.sensorMode = smode::area, .source = src::external, .mode = tmode::piv, .active = act::level},
       {9, 10, 11},
       11,
       false,
       true},
      {"PIV never takes the level pattern",
       {.sensorMode = smode::area, .source = src::external, .mode = tmode::piv, .active = act::level},
       {9, 10},
       9,
       false,
       true},
      {"split-view software burst",
       {.sensorMode = smode::split_view, .source = src::software, .mode = tmode::shiftroi_burst},
       {62},
       62,
       false,
       false},
      {"progressive external level",
       {.sensorMode = smode::progressive, .source = src::external, .mode = tmode::normal, .active = act::level},
       {43},
       43,
       false,
       true},
      {"internal without emulation", {.sensorMode = smode::area, .source = src::internal}, {0, 2, 3}, 0, false, false},
      {"internal, emulated",
       {.sensorMode = smode::area, .source = src::internal, .emulated = true},
       {0, 2},
       2,
       false,
       false},
  };
  for (const choice_case& each : cases) {
    SCOPED_TRACE(each.what);
    // The slots offered by the fixture must not take part in the choice.
    state().m_modePatterns = {};
    // All the slots get the same letter, so the result can depend only on which slots are present.
    for (int slot : each.slots) offer(slot, {.amd = 'E'});
    const trigger_choice choice = choose_trigger_pattern(view->context(), each.request);
    // An empty choice must end the test here, because the next line dereferences it.
    ASSERT_TRUE(choice.slot.has_value());
    EXPECT_EQ(slot_index(*choice.slot), each.chosen);
    EXPECT_EQ(choice.count, each.count);
    EXPECT_EQ(choice.delay, each.delay);
  }
}

TEST_F(trigger_group_test, a_refused_letter_is_the_answer_and_the_source_shows_what_the_camera_kept) {
  internal_again();
  property(prop_index::trigger_active).set_value(act::edge, 0, true);
  // The fault stays on for every command until it is lifted below, so no later letter of the
  // pattern can get through either.
  camera.inject_always(sim::vexa_fault::refused);
  EXPECT_TRUE(set(prop_index::trigger_source, src::external).failed());
  camera.inject_always(sim::vexa_fault::none);
  EXPECT_EQ(camera.value("AMD"), "N");
  // The property goes back to the internal source that the camera is still on, and does not keep
  // the requested one.
  EXPECT_EQ(property(prop_index::trigger_source).get_int(), src::internal);
}

TEST_F(trigger_group_test, the_master_pulse_interval_goes_in_clock_counts_where_the_camera_counts_them) {
  vexa_camstate& c = state();
  offer(63, {.amd = 'E', .emd = 'E'});  // the master pulse starting the exposure
  c.m_escMasterPulse = 'M';
  c.m_featureOptions.set(feature_option::esc_p_master_pulse);
  // At 2 MHz the interval of 1.5e-3 s is 3000 clock counts but 1500 microseconds. A clock of 1 MHz
  // would give the same number for both and prove nothing.
  c.m_timingClock = 2e6;
  property(prop_index::master_pulse_interval).set_value(1.5e-3, 0, true);
  struct interval_case {
    const char* what;
    bool counts;
    const char* sent;
  };
  const interval_case cases[] = {{"clock counts", true, "PGI 3000"}, {"microseconds", false, "PGI 1500"}};
  for (const interval_case& each : cases) {
    SCOPED_TRACE(each.what);
    internal_again();
    // Both forms are sent under the name "PGI" and differ in their unit. They are switched off
    // first, so that the one enabled below is the only one the group can use.
    for (cmd_long* form : {&c.m_cmdPGI, &c.m_cmdPGI2}) {
      form->m_state.clear(cmd_state::readable);
      form->m_state.clear(cmd_state::writable);
    }
    cmd_long& form = each.counts ? c.m_cmdPGI2 : c.m_cmdPGI;
    form.set_supported();
    form.set_range(1, 1000000, 1, 1);
    const size_t before = camera.log().size();
    // Only the interval is of interest here, so the result of the whole switch is not checked.
    apply_trigger_mode(view->context(), property(prop_index::trigger_source), src::master_pulse).ignore();
    const std::vector<std::string> sent = sent_since(before);
    // The interval must go out exactly once. The other commands of the switch are left open.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string{each.sent}), 1);
  }
}

TEST_F(trigger_group_test, the_driver_fires_the_internal_trigger_itself_until_another_source_is_set) {
  test::counting_owner owner;
  // The owner counts the events that the view raises, which is how the stop of the firing is seen.
  view->m_owner = &owner;
  state().m_capFlags.set(capability::emulation_thread);  // the camera needs its internal trigger fired
  internal_again();
  property(prop_index::trigger_active).set_value(act::edge, 0, true);
  const auto emulated = [this] { return view->driver_flags().has(vexa_driver_flag::internal_trigger_emulated); };
  // The owner records the event as a plain number, so the expected one is brought into the same
  // form.
  const auto stop_word = static_cast<int32_t>(make_view_event(view_event::watchdog_cancel));
  ASSERT_EQ(set(prop_index::trigger_source, src::external).code(), ZYRA_OK);
  EXPECT_FALSE(emulated());
  EXPECT_EQ(owner.viewEvents, 0);  // nothing was fired, so nothing stops
  // Coming back to the internal source starts the firing, which raises the flag.
  ASSERT_EQ(set(prop_index::trigger_source, src::internal).code(), ZYRA_OK);
  EXPECT_TRUE(emulated());
  ASSERT_EQ(set(prop_index::trigger_source, src::external).code(), ZYRA_OK);
  EXPECT_FALSE(emulated());
  // Leaving the internal source while the driver is firing raises one event, and it is the cancel
  // word.
  EXPECT_EQ(owner.viewEvents, 1);
  EXPECT_EQ(owner.lastViewEvent, stop_word);
  ASSERT_EQ(set(prop_index::trigger_source, src::software).code(), ZYRA_OK);
  // Going from external to software stops nothing more, so the count stays at 1.
  EXPECT_EQ(owner.viewEvents, 1);
  // The owner is a local of this test and is gone before the fixture's destructor closes the view,
  // so the view must let go of it here.
  view->m_owner = nullptr;
}

TEST_F(trigger_group_test, software_triggers_are_matched_to_exposures_exactly_while_the_source_is_software) {
  internal_again();
  property(prop_index::trigger_active).set_value(act::edge, 0, true);
  // The flag is read afresh at each call, so the same lambda serves after every switch of the
  // source.
  const auto matching = [this] { return view->capture_sync().m_enabled.load(); };
  ASSERT_EQ(set(prop_index::trigger_source, src::software).code(), ZYRA_OK);
  EXPECT_FALSE(matching());  // a camera that waits for its frames has no need of it
  // Matching needs this capability and the software source together. The steps below change the
  // source with the capability left on.
  state().m_capFlags.set(capability::no_frame_wait);
  // The detour over the internal source makes the next setting a real change of source, so that
  // the new capability is taken into account.
  ASSERT_EQ(set(prop_index::trigger_source, src::internal).code(), ZYRA_OK);
  EXPECT_FALSE(matching());
  ASSERT_EQ(set(prop_index::trigger_source, src::software).code(), ZYRA_OK);
  EXPECT_TRUE(matching());
  ASSERT_EQ(set(prop_index::trigger_source, src::external).code(), ZYRA_OK);
  EXPECT_FALSE(matching());
}

// The model has no software start pattern. A source switched to under the start left from the
// external one takes the software edge pattern; a count set on that setting moves nothing.
TEST_F(trigger_group_test, only_a_new_source_without_a_pattern_takes_its_plain_edge_pattern) {
  struct leftover_case {
    const char* what;
    size_t index;
    double value;
    std::vector<std::string> sent;
    int32_t source, mode;  // a mode of 0 is not looked at
  };
  // Both cases begin with the same leftover properties and differ in what is set. The new source
  // falls back on slot 14 and sends its letters. The count finds no pattern for the start and
  // sends nothing, not even "ATN 7".
  const leftover_case cases[] = {
      {"the source",
       prop_index::trigger_source,
       src::software,
       {"ESC M", "EMD L", "AMD E"},
       src::software,
       tmode::normal},
      {"the count", prop_index::trigger_times, 7, {}, src::internal, 0},
  };
  state().m_startControlBits.set(start_control::track_software_start);
  for (const leftover_case& each : cases) {
    SCOPED_TRACE(each.what);
    internal_again();
    // The properties now claim a software start by level, while the driver's letters still say
    // internal. No slot of the table fits that combination.
    property(prop_index::trigger_source).set_value(src::software, 0, true);
    const int32_t modes[] = {tmode::normal, tmode::start};  // as the external source offers them
    // The mode must offer START before it can be set to it.
    property(prop_index::trigger_mode).set_valuelist(modes);
    property(prop_index::trigger_mode).set_value(tmode::start, 0, true);
    property(prop_index::trigger_active).set_value(act::level, 0, true);
    const size_t before = camera.log().size();
    EXPECT_EQ(apply_trigger_mode(view->context(), property(each.index), each.value).code(), ZYRA_OK);
    std::vector<std::string> sent = sent_since(before);
    std::erase_if(sent, [](const std::string& text) { return text.starts_with('?'); });
    EXPECT_EQ(sent, each.sent);
    // After the count the source reads internal, since that is what the camera is really on.
    EXPECT_EQ(property(prop_index::trigger_source).get_int(), each.source);
    if (each.mode != 0) {
      // The camera is on the software trigger, and in no software start.
      EXPECT_EQ(property(prop_index::trigger_mode).get_int(), each.mode);
      EXPECT_EQ(state().m_triggerState, k_stateSoftware);
      EXPECT_FALSE(state().m_startControlBits.has(start_control::software_start));
    }
  }
}

// Under frame events a software edge that the host asked to start reads as START. The model has no
// frame-event start pattern: a software source set under the start left from the external one
// takes the software edge, and the mode reads NORMAL, as the camera runs, also at later updates.
TEST_F(trigger_group_test, a_software_edge_taken_for_a_frame_event_start_reads_normal) {
  offer(17, {.amd = 'L', .emd = 'E'});  // a software start, which frame events do not run on
  // Frame events must be on before the source is set, as they rule out the start pattern in slot
  // 17.
  ASSERT_EQ(view->set_frameeventmode(1).code(), ZYRA_OK);
  internal_again();
  zyra_property& mode = property(prop_index::trigger_mode);
  const int32_t modes[] = {tmode::normal, tmode::start};  // as the external source offers them
  mode.set_valuelist(modes);
  mode.set_value(tmode::start, 0, true);
  // The host's wish for START is recorded beside the value. It is this record that could make a
  // software edge read as START.
  mode.set_aux_value(tmode::start);
  property(prop_index::trigger_active).set_value(act::edge, 0, true);
  const size_t before = camera.log().size();
  // The source is set by its property id through the view, the way a host does it, and not through
  // the group's own function.
  ASSERT_EQ(view->prop_setvalue(prop_id::trigger_source, src::software, 0, true).code(), ZYRA_OK);
  property(prop_index::trigger_source).set_aux_value(src::software);  // as a host's request records it
  std::vector<std::string> sent = sent_since(before);
  std::erase_if(sent, [](const std::string& text) { return text.starts_with('?'); });
  EXPECT_EQ(sent, (std::vector<std::string>{"ESC M", "EMD L", "AMD E"}));
  // A second update must not turn the mode back to START, although the recorded wish is still
  // there.
  update_trigger_group(view->context(), true, true);
  EXPECT_EQ(property(prop_index::trigger_source).get_int(), src::software);
  EXPECT_EQ(mode.get_int(), tmode::normal);
}

// The internal trigger that the driver fires runs the camera on an external letter; a camera
// without that letter takes the plain internal pattern instead of refusing the letter.
TEST_F(trigger_group_test, a_driver_fired_internal_pattern_needs_letters_the_camera_has) {
  state().m_capFlags.set(capability::emulation_thread);
  offer(3, {.amd = 'E', .emd = 'F'});  // "EMD" takes no 'F'
  internal_again();
  property(prop_index::trigger_active).set_value(act::edge, 0, true);
  // The camera is moved off the internal trigger first, so that the way back has to choose a
  // pattern.
  ASSERT_EQ(set(prop_index::trigger_source, src::external).code(), ZYRA_OK);
  const size_t before = camera.log().size();
  EXPECT_EQ(set(prop_index::trigger_source, src::internal).code(), ZYRA_OK);
  const std::vector<std::string> sent = sent_since(before);
  // The unusable letter must not even be tried. The fallback is slot 0, which puts "AMD" back to
  // 'N'.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string{"EMD F"}), 0);
  EXPECT_EQ(camera.value("AMD"), "N");
  EXPECT_EQ(property(prop_index::trigger_source).get_int(), src::internal);
}

TEST_F(trigger_group_test, multi_line_takes_no_trigger_setting_and_keeps_the_old_value) {
  internal_again();
  zyra_property& sensor = property(prop_index::sensor_mode);
  // The sensor mode is made writable and set by hand, because the simulated camera has no such
  // readout of its own.
  sensor.set_attribute(prop_attr::readable | prop_attr::writable);
  sensor.set_value(smode::multi_line, 0, true);
  const size_t before = camera.log().size();
  EXPECT_EQ(set(prop_index::trigger_source, src::external).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(property(prop_index::trigger_source).get_int(), src::internal);
  // The queries are not filtered out here: the refusal comes before any traffic at all.
  EXPECT_TRUE(sent_since(before).empty());
}

TEST_F(trigger_group_test, single_commands_take_their_own_units_and_refuse_a_connector_without_letter) {
  internal_again();
  size_t before = camera.log().size();
  // 1.2345 V are 1234.5 mV, so the value also tells flooring, which gives 1234, from rounding to
  // the nearest.
  EXPECT_EQ(set(prop_index::trigger_threshold, 1.2345).code(), ZYRA_OK);  // volts, floored to millivolts
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"ATT 1234"});
  EXPECT_EQ(set(prop_index::trigger_threshold, 1.2345).code(), ZYRA_OK);  // unchanged: nothing goes out
  EXPECT_EQ(camera.log().size(), before + 1);
  // A 0 means that the connector has no "ESC" letter. The multi connector falls on such an entry.
  state().m_connectorLetters = {0, 'I', 'B', 0, 0};
  before = camera.log().size();
  EXPECT_EQ(set(prop_index::trigger_connector, propvalue::trigger_connector::multi).code(), ZYRAERR_INVALIDVALUE);
  // The missing letter is noticed before anything is sent.
  EXPECT_EQ(camera.log().size(), before);
}

TEST_F(trigger_group_test, reading_the_source_follows_an_internal_mode_letter_only) {
  zyra_property& source = property(prop_index::trigger_source);
  internal_again();
  // The letter is sent to the camera itself, so that the read below finds 'E' there.
  ASSERT_EQ(view->context().commands.set_command_char(state().m_cmdAMD, 'E').code(), ZYRA_OK);
  source.set_value(src::external, 0, true);
  // The volatile mark stays for as long as the letter names no source. It is dropped once 'N'
  // settles that the source is internal.
  source.add_attribute(prop_attr::is_volatile);
  EXPECT_EQ(read_trigger_property(view->context(), source).code(), ZYRA_OK);
  EXPECT_EQ(source.get_int(), src::external);  // 'E' without the master-pulse rule names no source
  EXPECT_TRUE(source.get_attribute().has(prop_attr::is_volatile));
  ASSERT_EQ(view->context().commands.set_command_char(state().m_cmdAMD, 'N').code(), ZYRA_OK);
  EXPECT_EQ(read_trigger_property(view->context(), source).code(), ZYRA_OK);
  EXPECT_EQ(source.get_int(), src::internal);
  EXPECT_FALSE(source.get_attribute().has(prop_attr::is_volatile));
  EXPECT_EQ(read_trigger_property(view->context(), property(prop_index::trigger_mode)).code(), ZYRAERR_NOTIMPLEMENT);
}

TEST_F(trigger_group_test, a_fixed_polarity_and_the_configured_connector_letter_are_shown) {
  state().m_fixedTriggerPolarity = propvalue::trigger_polarity::positive;  // the model has no "ATP"
  // 'I' differs from the 'B' configured for the external source, so the connector shown below
  // proves which of the two letters was used.
  state().m_cmdESC.store_value('I');                                       // what the camera reported last
  internal_again();
  state().m_cmdAMD.store_value('E');
  state().m_cmdEMD.store_value('E');
  state().m_triggerState = 3;  // external edge: the connector letter configured for it is 'B'
  update_trigger_group(view->context(), true, true);
  const zyra_property& polarity = property(prop_index::trigger_polarity);
  // With one fixed polarity there is nothing to choose: the list holds that single value and the
  // host cannot write it.
  EXPECT_FALSE(polarity.is_writable());
  EXPECT_EQ(std::vector<int32_t>(polarity.get_valuelist().begin(), polarity.get_valuelist().end()),
            std::vector<int32_t>{propvalue::trigger_polarity::positive});
  EXPECT_EQ(polarity.get_int(), propvalue::trigger_polarity::positive);
  EXPECT_EQ(property(prop_index::trigger_connector).get_int(), propvalue::trigger_connector::bnc);
}

TEST_F(trigger_group_test, the_line_mode_delay_counts_the_lines_past_the_pre_sync_floor) {
  vexa_camstate& c = state();
  // The letters of this slot have to agree with the ones stored below, by which the camera counts
  // as running in it.
  offer(42, {.amd = 'L', .emd = 'E'});  // the line-scan readout, external edge
  c.m_cmdAMD.store_value('L');
  c.m_cmdEMD.store_value('E');
  c.m_triggerState = 3;
  c.m_cmdATD.set_supported();  // the delay's attributes follow the camera after open
  // The first element of "OPH" is the line count, from 2 to 100, and the second is the pre-sync
  // count, from 0 to 50. They are stored as 12 and 5.
  c.m_cmdOPH.set_range(0, 2, 100, 1, 2);
  c.m_cmdOPH.set_range(1, 0, 50, 1, 0);
  c.m_cmdOPH.store_values(12, 5);
  c.m_cmdHLN.set_range(1, 100000, 1, 1000);
  // 1000 clock counts at 1 MHz make one line of 1 ms, so the expected delays can be read as lines.
  c.m_cmdHLN.store_value(1000);
  c.m_timingClock = 1e6;  // 1 ms lines
  update_trigger_group(view->context(), true, true);
  const zyra_property& delay = property(prop_index::trigger_delay);
  ASSERT_TRUE(delay.is_effective());
  // 12 lines, of which the larger of the minimum (2) and the pre-sync count (5) come first.
  EXPECT_NEAR(delay.get_value(), 7e-3, 1e-12);
  // The floor is 5 lines here too, written as the minimum of 2 and the 3 by which the pre-sync
  // count exceeds it. That leaves 95 of the 100 lines, or 95 ms.
  EXPECT_NEAR(delay.get_max(), (100 - 2 - 3) * 1e-3, 1e-12);
}

}  // namespace
}  // namespace zyra
