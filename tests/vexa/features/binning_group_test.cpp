// The binning group on a simulated camera: what each readout class sends for a new binning and a
// new window, the variants of the independent-binning, letter-pair and split-view classes, the
// checks of a window, the line map, and what the update offers.
#include "vexa/features/binning_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "../driver/vexa_view_fixture.h"
#include "vexa/features/subarray_commands.h"

namespace zyra {
namespace {

using sim::vexa_value;

// The values are the state the camera starts in: SMD 'N', SPX 1 and a window of 2048 by 2048 at
// 0,0. SDH and SDV hold one text of three numbers, the offset of view 1, the offset of view 2 and
// the size they share, and the split-frame tests compare sent strings in that form.
const sim::vexa_model& camera_model() {
  static const sim::vexa_model model{
      .model = "Z6199-05",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-05", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "AMD", .value = "N", .kind = vexa_value::letter, .letters = "NLDW"},
                   {.name = "SMD", .value = "N", .kind = vexa_value::letter, .letters = "NSABWIM"},
                   {.name = "SSM", .value = "A", .kind = vexa_value::letter, .letters = "AN"},
                   {.name = "NMD", .value = "N", .kind = vexa_value::letter, .letters = "NSF"},
                   {.name = "SRD", .value = "F", .kind = vexa_value::letter, .letters = "FBCD"},
                   {.name = "SPX", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 16},
                   {.name = "SHB", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 16},
                   {.name = "SVB", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 16},
                   {.name = "SHO", .value = "0", .kind = vexa_value::integer, .min = 0, .max = 2048},
                   {.name = "SHW", .value = "2048", .kind = vexa_value::integer, .min = 1, .max = 2048},
                   {.name = "SVO", .value = "0", .kind = vexa_value::integer, .min = 0, .max = 2048},
                   {.name = "SVW", .value = "2048", .kind = vexa_value::integer, .min = 1, .max = 2048},
                   {.name = "HLN", .value = "600", .kind = vexa_value::integer, .min = 100, .max = 65535},
                   {.name = "OMD", .value = "A", .kind = vexa_value::letter, .letters = "AB"},
                   {.name = "SDH", .value = "0,0,2048"},
                   {.name = "SDV", .value = "0,0,1024"}}};
  return model;
}

// Width and height of the simulated sensor. The window ranges come from it: with a step of 4 the
// largest offset is 2044, which leaves room for the smallest size of 4, and a split frame gives
// each view half, 1024 lines.
constexpr int32_t k_sensor = 2048;

void make_settable(command& cmd) {
  cmd.m_state.set(cmd_state::readable);
  cmd.m_state.set(cmd_state::writable);
}

// Opens the view first and puts in letters, ranges and access bits afterwards, so the open runs
// without them and each test begins from the state set here. The type is a parameter because the
// split-frame fixture below runs the same steps for another camera type.
struct binning_group_test : vexa_view_fixture {
  explicit binning_group_test(int32_t type = k_testType) : vexa_view_fixture(camera_model()) {
    // A grabber that cannot turn the image keeps one table, so the region is the subarray itself.
    options.m_enableRotate = -1;
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-05", type, ident_flag::cfg), nullptr));
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
    vexa_camstate& c = v.camera();
    c.m_cmdAMD.allow_letters("NLDW");
    c.m_cmdSMD.allow_letters("NSABWIM");
    c.m_cmdSSM.allow_letters("AN");
    c.m_cmdNMD.allow_letters("NSF");
    c.m_cmdSRD.allow_letters("FBCD");
    for (cmd_long* cmd : {&c.m_cmdSPX, &c.m_cmdSHB, &c.m_cmdSVB}) cmd->set_range(1, 16, 1, 1);
    // The arguments are lowest, highest, step and default. By default the window starts at 0 and,
    // with the sizes below, covers the full 2048 pixels.
    for (cmd_long* cmd : {&c.m_cmdSHO, &c.m_cmdSVO}) cmd->set_range(0, k_sensor - 4, 4, 0);
    for (cmd_long* cmd : {&c.m_cmdSHW, &c.m_cmdSVW}) cmd->set_range(4, k_sensor, 4, k_sensor);
    c.m_cmdHLN.set_range(100, 65535, 1, 600);
    // The list type is spelled out because the pointers are to different command classes, and a
    // plain braced list would find no common type for them.
    for (command* cmd : std::initializer_list<command*>{&c.m_cmdAMD, &c.m_cmdSMD, &c.m_cmdSSM, &c.m_cmdNMD, &c.m_cmdSRD,
                                                        &c.m_cmdSPX, &c.m_cmdSHB, &c.m_cmdSVB, &c.m_cmdSHO, &c.m_cmdSHW,
                                                        &c.m_cmdSVO, &c.m_cmdSVW, &c.m_cmdHLN}) {
      make_settable(*cmd);
    }
    // Class 0 for both window directions keeps window commands out of the expected strings. Tests
    // that look at the window choose their own class: 2 leaves SHO and SHW pending, while 13 and
    // 12 go with SDH and SDV in the split-frame fixture.
    c.m_hsubarrayClass = 0;
    c.m_vsubarrayClass = 0;
    offer(prop_index::binning, {1, 2, 4});
    offer(prop_index::binning_independent, {1, 2});
    offer(prop_index::subarray_mode, {1, 2});
    for (size_t index : {prop_index::binning_horz, prop_index::binning_vert}) offer(index, {1, 2, 4});
    for (size_t index : {prop_index::subarray_hpos, prop_index::subarray_vpos}) range(index, 0, k_sensor - 4, 4, 0);
    for (size_t index : {prop_index::subarray_hsize, prop_index::subarray_vsize}) {
      range(index, 4, k_sensor, 4, k_sensor);
    }
    start('N', 1);
  }
  // The view is closed here because this destructor runs before that of vexa_view_fixture, while
  // the camera and channel that the view talks to still exist.
  ~binning_group_test() override { view->close(false).ignore(); }

  vexa_camstate& state() { return view->camera(); }
  zyra_property& prop(size_t index) { return *view->m_properties.device(index); }
  // Replaces the list and makes its first entry the current value, so the order matters: {1, 2, 4}
  // starts at 1. The list must not be empty, since the first entry is read without a check.
  void offer(size_t index, std::initializer_list<int32_t> values) {
    zyra_property& p = prop(index);
    p.set_attribute(k_binning_settable);
    p.clear_valuelist();
    for (int32_t v : values) p.add_listvalue(v);
    p.set_value(*values.begin());
  }
  // Counterpart of offer() for a property with a range. The initial value becomes both the default
  // and the current value, and should lie on the grid given by min and step.
  void range(size_t index, int32_t min, int32_t max, int32_t step, int32_t initial) {
    zyra_property& p = prop(index);
    p.set_attribute(k_binning_settable);
    p.set_longrange(min, max, step);
    p.set_default(initial);
    p.set_value(initial);
  }
  // The readout the camera has before a set: its "SMD" letter and binning factor.
  void start(char smd, int32_t binning) {
    // Command copies and the BINNING property are set together, so that the next set() sees one
    // consistent readout. Tests that compare sent commands take mark() after this call. Pending
    // letters are not touched here; loops over several cases clear them on their own.
    vexa_camstate& c = state();
    c.m_cmdSMD.store_value(smd);
    c.m_cmdSSM.store_value('A');
    c.m_cmdSPX.store_value(binning);
    c.m_cmdAMD.store_value('N');
    prop(prop_index::binning).set_value(binning);
  }
  result set(size_t index, double value, int32_t option = 0) {
    // A new group is built for each call, so nothing can carry over inside the group itself. What
    // one set() leaves for the next lives in the view, its properties and the camera's commands.
    binning_group group(view->context());
    return group.set(prop(index), option, value);
  }
  // Together with sent_since() this cuts one action out of the log: keep the length before the
  // action, then take the entries from that index on.
  size_t mark() const { return camera.log().size(); }
  std::vector<std::string> sent_since(size_t first) const {
    // The log is held in a local first because both iterators must come from the same container;
    // two separate calls to log() could give two different copies.
    const std::vector<std::string> all = camera.log();
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
  }
};

// BINNING 1 to 2 with the subarray off, and SUBARRAY MODE "ON" for a window, by readout class.
TEST_F(binning_group_test, each_readout_class_sends_its_binning_commands) {
  struct class_case {
    int32_t readoutClass;
    size_t property;
    double value;
    std::vector<std::string> sent;
    char smdAfter;  // the letter "SMD" goes out with at the flush (its pending one), 0 for none
  };
  // The classes differ in what goes out at once and what waits. For binning 2, class 2 sends
  // nothing and leaves SMD 'S' pending, class 3 sends SPX 2 and leaves 'S' pending, and class 5
  // sends both, so nothing is left. Class 41 uses the letter of SSM instead.
  const class_case cases[] = {
      {2, prop_index::binning, 2, {}, 'S'},
      {3, prop_index::binning, 2, {"SPX 2"}, 'S'},
      {5, prop_index::binning, 2, {"SPX 2", "SMD S"}, 0},
      {14, prop_index::binning, 2, {"SPX 2"}, 0},
      {8, prop_index::binning, 2, {}, 0},
      {36, prop_index::binning, 2, {"SPX 2"}, 'S'},
      {41, prop_index::binning, 2, {"SSM N"}, 0},
      {4, prop_index::binning, 2, {"SPX 2"}, 'S'},
      {4, prop_index::subarray_mode, 2, {}, 'A'},
      {5, prop_index::subarray_mode, 2, {"SMD A"}, 0},
      {40, prop_index::subarray_mode, 2, {}, 0},
      {6, prop_index::binning, 2, {"SPX 2"}, 'S'},
  };
  for (const class_case& each : cases) {
    SCOPED_TRACE(::testing::Message() << "class " << each.readoutClass << " property " << each.property);
    start('N', 1);
    state().m_readoutClass = each.readoutClass;
    // Subarray off makes the rows that set SUBARRAY MODE to 2 a real change, and a width of 1000
    // keeps the window smaller than the sensor, so it cannot be taken for the full frame.
    prop(prop_index::subarray_mode).set_value(1);
    prop(prop_index::subarray_hsize).set_value(1000);
    // Checks that the class forced into the field is the one the camera state reports. Otherwise a
    // row could pass or fail on the commands of a different class.
    ASSERT_EQ(state().get_readout_class(), each.readoutClass);
    const size_t before = mark();
    EXPECT_EQ(set(each.property, each.value).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), each.sent);
    EXPECT_EQ(state().m_cmdSMD.get_pending(), each.smdAfter);
    // Clears the pending letter by hand, since a letter left by one row would otherwise still be
    // there for a row that expects 0.
    state().m_cmdSMD.set_pending(0);
  }
  // This can be read after the loop because the rows clear the pending letter of SMD but not that
  // of SSM, so what the class 40 row left is still there.
  EXPECT_EQ(state().m_cmdSSM.get_pending(), 'A') << "class 40 stores the subarray letter of \"SSM\"";
}

// A camera whose "SMD" has no window letter reads its whole sensor with the subarray on, binned or
// not: the grabber cuts the window out of the frame, and neither a send nor the flush meets a
// letter the camera refuses. Class 15 windows by its window commands and keeps its letter.
TEST_F(binning_group_test, a_camera_without_a_window_letter_keeps_its_full_readout_for_a_subarray) {
  struct window_case {
    int32_t readoutClass;
    double binning;
    std::vector<std::string> sent;
    char smdAfter;
  };
  // With 'A' not allowed, classes 4, 5 and 36 fall back to the letters of the full readout: 'N'
  // for factor 1 and 'S' for factor 2. For factor 1 they send no SPX, although the copy of SPX
  // holds 4. Class 15 sends SPX for both factors and leaves SMD alone.
  const window_case cases[] = {
      {4, 1, {}, 'N'},  {4, 2, {"SPX 2"}, 'S'},  {5, 1, {"SMD N"}, 0},  {5, 2, {"SPX 2", "SMD S"}, 0},
      {36, 1, {}, 'N'}, {36, 2, {"SPX 2"}, 'S'}, {15, 1, {"SPX 1"}, 0}, {15, 2, {"SPX 2"}, 0},
  };
  for (const window_case& each : cases) {
    SCOPED_TRACE(::testing::Message() << "class " << each.readoutClass << " binning " << each.binning);
    // Starting binned by 4 makes both 1 and 2 a change. From a start at 1, the rows with binning 1
    // would be an unchanged value and would test nothing.
    start('S', 4);
    state().m_cmdSMD.clear_letters();
    state().m_cmdSMD.allow_letters("NS");
    state().m_readoutClass = each.readoutClass;
    prop(prop_index::subarray_mode).set_value(2);
    const size_t before = mark();
    EXPECT_EQ(set(prop_index::binning, each.binning).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), each.sent);
    EXPECT_EQ(state().m_cmdSMD.get_pending(), each.smdAfter);
    state().m_cmdSMD.set_pending(0);
  }
}

// Three ways a set can end without a new value: the same value is accepted without a command, a
// refused command puts the property back to 1, and 8 is turned down because the list holds 1, 2
// and 4.
TEST_F(binning_group_test, an_unchanged_value_sends_nothing_and_a_refused_send_restores_the_value) {
  state().m_readoutClass = 3;
  size_t before = mark();
  EXPECT_EQ(set(prop_index::binning, 1).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
  // A refusal is planned for each try the command makes. With fewer of them a later try would get
  // through and the set would succeed.
  for (int32_t attempt = 0; attempt < command::k_default_retries; ++attempt) {
    camera.inject(attempt, sim::vexa_fault::refused);
  }
  EXPECT_TRUE(set(prop_index::binning, 2).failed());
  EXPECT_EQ(prop(prop_index::binning).get_int(), 1);
  EXPECT_EQ(set(prop_index::binning, 8).code(), ZYRAERR_INVALIDPARAM) << "not offered";
}

// Class 1 has no command to send for a new factor. The set still has to raise the groups that
// depend on the readout, or the window, the timing and the image format would keep describing the
// old binning.
TEST_F(binning_group_test, readout_class_1_only_keeps_the_value_and_marks_the_readout_groups) {
  state().m_readoutClass = 1;
  // Takes away the change bits that the open and the fixture left, so that peek() below shows what
  // this one set raised.
  view->m_changes.take(false);
  const size_t before = mark();
  EXPECT_EQ(set(prop_index::binning, 2).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
  EXPECT_EQ(prop(prop_index::binning).get_int(), 2);
  const group_changes raised = view->m_changes.peek();
  const flags<prop_group> readout = prop_group::subarray | prop_group::timing | prop_group::image_format;
  // Values and attributes are compared for equality, so a missing group fails and so does an extra
  // one.
  EXPECT_EQ(raised.values, readout);
  EXPECT_EQ(raised.attributes, readout);
}

// The fixture gives HLN a range of 100 to 65535 and a default of 600. After binning 2 both the
// lowest value and the default are 626, and the upper end stays where it was.
TEST_F(binning_group_test, the_line_cameras_raise_their_shortest_line_period_with_the_binning) {
  vexa_camstate& c = state();
  c.m_readoutClass = 24;
  c.m_hlnOptionBits.set(hln_option::store_while_idle);
  EXPECT_EQ(set(prop_index::binning, 2).code(), ZYRA_OK);
  // An ASSERT, because the next line reads through the result of get_range(), which must hold a
  // range for that.
  ASSERT_TRUE(c.m_cmdHLN.get_range());
  EXPECT_EQ(c.m_cmdHLN.get_range()->min, 626);
  EXPECT_EQ(c.m_cmdHLN.get_default(), 626);
  EXPECT_EQ(c.m_cmdHLN.get_range()->max, 65535);
}

// The window starts at 0 with a height of 2048 and a width of 1000, read with SMD 'A'. Setting the
// width to 2048 makes it equal to the sensor, and with the capability flag set the pending letter
// becomes 'N' although SUBARRAY MODE is still ON.
TEST_F(binning_group_test, a_window_equal_to_the_full_frame_counts_as_no_subarray) {
  vexa_camstate& c = state();
  c.m_readoutClass = 4;
  c.m_capFlags.set(capability::full_frame_is_no_subarray);
  prop(prop_index::subarray_mode).set_value(2);
  prop(prop_index::subarray_hsize).set_value(1000);
  start('A', 1);
  EXPECT_EQ(set(prop_index::subarray_hsize, k_sensor).code(), ZYRA_OK);
  EXPECT_EQ(c.m_cmdSMD.get_pending(), 'N');
}

// Two checks guard a window that is in use. The width of 1000 must divide evenly by the digital
// binning: 1000 / 16 is 62.5 and is refused, 1000 / 8 is 125 and passes. Position plus width must
// stay on the sensor: 1100 + 1000 = 2100 is more than 2048, so the position stays 0.
TEST_F(binning_group_test, a_window_or_digital_binning_must_fit_while_the_subarray_is_on) {
  prop(prop_index::subarray_mode).set_value(2);
  prop(prop_index::subarray_hsize).set_value(1000);
  offer(prop_index::digitalbinning_horz, {1, 8, 16});
  state().m_readoutClass = 3;
  EXPECT_EQ(set(prop_index::digitalbinning_horz, 16).code(), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_EQ(set(prop_index::digitalbinning_horz, 8).code(), ZYRA_OK);
  EXPECT_EQ(set(prop_index::subarray_hpos, 1100).code(), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_EQ(prop(prop_index::subarray_hpos).get_int(), 0);
}

TEST_F(binning_group_test, independent_binning_goes_through_shb_and_svb) {
  vexa_camstate& c = state();
  c.m_readoutClass = 10;
  // With independent binning on, the factors come from the horizontal and vertical properties, 2
  // and 4. The value given to BINNING only sets the change off, and the letter that waits is 'B'.
  prop(prop_index::binning_independent).set_value(2);
  prop(prop_index::binning_vert).set_value(4);
  prop(prop_index::binning_horz).set_value(2);
  size_t before = mark();
  EXPECT_EQ(set(prop_index::binning, 2).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), (std::vector<std::string>{"SHB 2", "SVB 4"}));
  EXPECT_EQ(c.m_cmdSMD.get_pending(), 'B');

  struct window_case {
    int32_t readoutClass;
    std::vector<std::string> sent;
  };
  // Independent binning is off again here. Both classes leave 'A' pending for the window; they
  // differ in whether the factor is sent along with it.
  for (const window_case& each : {window_case{11, {"SPX 1"}}, window_case{10, {}}}) {
    SCOPED_TRACE(each.readoutClass);
    c.m_readoutClass = each.readoutClass;
    prop(prop_index::binning_independent).set_value(1);
    prop(prop_index::subarray_mode).set_value(1);
    start('N', 2);
    // start('N', 2) gave the command and the property a 2; the property alone now goes back to 1.
    // The camera's factor is thus out of step with the property, which class 11 puts right with
    // SPX 1 while class 10 sends nothing.
    prop(prop_index::binning).set_value(1);
    before = mark();
    EXPECT_EQ(set(prop_index::subarray_mode, 2).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), each.sent);
    EXPECT_EQ(c.m_cmdSMD.get_pending(), 'A');
  }
  // Turning the subarray off and going from 2 to 1 covers the way back: neither a window nor a
  // binning is left, so the pending letter has to be 'N' and no longer the 'A' from the loop.
  prop(prop_index::subarray_mode).set_value(1);
  prop(prop_index::binning).set_value(2);
  EXPECT_EQ(set(prop_index::binning, 1).code(), ZYRA_OK);
  EXPECT_EQ(c.m_cmdSMD.get_pending(), 'N');
}

// Class 20 describes its readout by the letters of SMD and NMD together. It has no pair for a
// factor of 2, so the set fails and the value returns to 1, although the property's list offers 2.
TEST_F(binning_group_test, the_letter_pair_class_takes_two_binnings_only) {
  state().m_readoutClass = 20;
  EXPECT_EQ(set(prop_index::binning, 2).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(prop(prop_index::binning).get_int(), 1);
  start('A', 1);
  state().m_cmdNMD.store_value('N');
  // The property is put to 4 by hand so that setting 1 counts as a change. The camera copies hold
  // 'A' and 'N' at that point, and both letters have to go out, SMD first.
  prop(prop_index::binning).set_value(4);
  const size_t before = mark();
  EXPECT_EQ(set(prop_index::binning, 1).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), (std::vector<std::string>{"SMD N", "NMD S"}));
}

// SUBARRAY MODE is off here, so a position of 1000 with a width of 1500 is kept although it ends
// at 2500, past the 2048 pixels. Nothing is sent, and the fit is checked when the subarray is
// switched on.
TEST_F(binning_group_test, split_view_classes_keep_a_window_that_does_not_fit_and_set_the_shift_direction_per_view) {
  vexa_camstate& c = state();
  c.m_readoutClass = 34;
  prop(prop_index::subarray_hsize).set_value(1500);
  size_t before = mark();
  EXPECT_EQ(set(prop_index::subarray_hpos, 1000).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
  EXPECT_EQ(prop(prop_index::subarray_hpos).get_int(), 1000);

  c.m_readoutClass = 33;
  offer(prop_index::shiftroiv_direction, {1, 2});
  c.m_cmdSRD.store_value('F');
  before = mark();
  // The upper bits of the option name view 2. Starting from 'F', turning that view alone gives
  // 'C', the letter for view 1 forward and view 2 backward, so the direction of view 1 must be
  // taken into account as well.
  EXPECT_EQ(set(prop_index::shiftroiv_direction, 2, 2 << 24).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"SRD C"});
  // Class 33 cannot reach a horizontal factor of its own. The error leaves the property at 1, so
  // it does not show a binning the camera never received.
  EXPECT_EQ(set(prop_index::binning_horz, 2).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(prop(prop_index::binning_horz).get_int(), 1);
}

// The line map reaches the camera only in MULTI LINE; "EMP" is no part of it.
TEST_F(binning_group_test, a_multiline_change_marks_the_line_map_in_its_mode_only) {
  vexa_camstate& c = state();
  c.m_readoutClass = 3;
  // The line positions are a row of properties that follow multiline_vpos, so index + 1 is the
  // second line. The fixture does not set these properties up, so they get their ranges here.
  range(prop_index::number_of_multiline, 1, 512, 1, 1);
  range(prop_index::multiline_vpos + 1, 0, k_sensor - 1, 1, 0);
  offer(prop_index::sensor_mode, {1, 8});
  struct line_map_case {
    int32_t sensorMode;
    size_t property;
    double value;
    bool marked;
  };
  const line_map_case cases[] = {
      {propvalue::sensor_mode::area, prop_index::number_of_multiline, 3, false},
      {propvalue::sensor_mode::multi_line, prop_index::number_of_multiline, 4, true},
      {propvalue::sensor_mode::multi_line, prop_index::multiline_vpos + 1, 100, true},
  };
  for (const line_map_case& each : cases) {
    SCOPED_TRACE(each.property);
    // The mark is cleared for each row, since a mark left by the row before would hide a change
    // that fails to set it.
    c.m_cmdMBS.m_state.clear(cmd_state::pending);
    prop(prop_index::sensor_mode).set_value(each.sensorMode);
    EXPECT_EQ(set(each.property, each.value).code(), ZYRA_OK);
    EXPECT_EQ(c.m_cmdMBS.m_state.has(cmd_state::pending), each.marked);
    EXPECT_FALSE(c.m_cmdEMP.m_state.has(cmd_state::pending));
  }
  EXPECT_EQ(c.m_multilineCount, 4);
  // Four lines use the positions at index + 0 to + 3. The entry at + 3 is therefore in effect and
  // the one at + 4 is not, which shows that the count also decides which positions take part.
  EXPECT_TRUE(prop(prop_index::multiline_vpos + 3).is_effective());
  EXPECT_FALSE(prop(prop_index::multiline_vpos + 4).is_effective());
}

// The window must satisfy three limits at once: the offset range of SVO, the size range of SVW,
// and offset plus size within the largest SVW, 1024. Only a class that has the partial subarray,
// such as 32, can pass.
TEST_F(binning_group_test, the_partial_subarray_is_valid_within_the_window_commands) {
  vexa_camstate& c = state();
  c.m_cmdSVO.set_range(0, 1000, 1, 0);
  c.m_cmdSVW.set_range(8, 1024, 1, 1024);
  struct validity_case {
    int32_t readoutClass, vpos, vsize;
    bool valid;
  };
  // 1000 + 24 = 1024 just fits, and 100 + 1000 = 1100 does not. 1001 + 8 would fit as a sum but is
  // above the SVO limit of 1000, and a size of 6 is below the SVW minimum of 8. The last row
  // repeats the first window with class 3, so the class alone makes it fail.
  const validity_case cases[] = {
      {32, 0, 1024, true},  {32, 1000, 24, true}, {32, 100, 1000, false},
      {32, 1001, 8, false}, {32, 10, 6, false},   {3, 0, 1024, false},
  };
  for (const validity_case& each : cases) {
    SCOPED_TRACE(::testing::Message() << each.vpos << "+" << each.vsize);
    c.m_readoutClass = each.readoutClass;
    prop(prop_index::subarray_vpos).set_value(each.vpos, 0, true);
    prop(prop_index::subarray_vsize).set_value(each.vsize, 0, true);
    EXPECT_EQ(is_partial_subarray_valid(view->context()), each.valid);
  }
}

// What the update offers follows from the letters SMD accepts. With 'B' but no 'S' the camera can
// bin only through the independent factors, so BINNING becomes read-only and BINNING INDEPENDENT
// is left with the single choice 2.
TEST_F(binning_group_test, the_update_offers_the_binning_forms_that_smd_allows) {
  vexa_camstate& c = state();
  c.m_cmdSMD.clear_letters();
  c.m_cmdSMD.allow_letters("NB");
  c.m_cmdSPX.set_values({1, 2, 4});
  // Empties the grabber's limits, so that the first half of the test depends on the camera alone.
  // The minimum width is put in later as the one thing that changes besides the letter 'S'.
  view->m_channelInfo = {};
  // Removes the choices that the fixture offered, so the list checked below must have been built
  // by the update.
  prop(prop_index::binning_independent).clear_valuelist();
  binning_group group(view->context());
  const flags<prop_group> groups = prop_group::subarray;
  EXPECT_EQ(group.update({.values = no_groups, .attributes = groups}).code(), ZYRA_OK);
  EXPECT_FALSE(prop(prop_index::binning).is_writable()) << "'B' without 'S': BINNING only shows the factor";
  const std::span<const int32_t> independent = prop(prop_index::binning_independent).get_valuelist();
  EXPECT_EQ(std::vector<int32_t>(independent.begin(), independent.end()), std::vector<int32_t>{2});

  // A factor whose binned width is below the grabber's width for a tap is not offered.
  c.m_cmdSMD.allow_letters("NBS");
  // The sensor is 2048 wide: factor 2 gives 1024 pixels, which is at least 800, and factor 4 gives
  // 512, which is not. So 4 is dropped from the list of SPX.
  view->m_channelInfo.min_tap_line_width = 800;
  EXPECT_EQ(group.update({.values = no_groups, .attributes = groups}).code(), ZYRA_OK);
  const std::span<const int32_t> factors = prop(prop_index::binning).get_valuelist();
  EXPECT_EQ(std::vector<int32_t>(factors.begin(), factors.end()), (std::vector<int32_t>{1, 2}));
}

// Copies the values out, because a span has no comparison of its own and refers to memory of the
// property, which a later update may rebuild.
std::vector<int32_t> list_of(const zyra_property& property) {
  const std::span<const int32_t> values = property.get_valuelist();
  return {values.begin(), values.end()};
}

// The factors come from a different source by type and mode: a fixed choice for types 86 and 84,
// the SVB list for type 88 in LINE, and the SPX list otherwise. A list with one entry mostly makes
// the property read-only; the row with the tap limit is the exception and stays writable.
TEST_F(binning_group_test, the_update_offers_binning_by_camera_type_and_sensor_mode) {
  vexa_camstate& c = state();
  c.m_cmdSPX.set_values({1, 2, 4});
  c.m_cmdSVB.set_values({1, 2, 4, 8});
  c.m_cmdTNS.m_state.set(cmd_state::readable);
  offer(prop_index::sensor_mode, {1, 3, 4});
  view->m_channelInfo = {};
  struct offer_case {
    const char* what;
    int32_t type;
    int32_t sensorMode;
    bool tapLimit;
    std::vector<int32_t> offered;
    bool writable;
  };
  const offer_case cases[] = {
      {"type 86 shows 1 only", 86, propvalue::sensor_mode::tdi, false, {1}, false},
      {"type 84 in TDI", 84, propvalue::sensor_mode::tdi, false, {1, 2}, true},
      {"type 84 in AREA", 84, propvalue::sensor_mode::area, false, {1}, false},
      {"type 88 bins lines", 88, propvalue::sensor_mode::line, false, {1, 102, 104, 108}, true},
      {"the tap count 1 limits the factors", k_testType, propvalue::sensor_mode::area, true, {1}, true},
      {"SPX's factors", k_testType, propvalue::sensor_mode::area, false, {1, 2, 4}, true},
  };
  binning_group group(view->context());
  for (const offer_case& each : cases) {
    SCOPED_TRACE(each.what);
    c.m_typeCode = each.type;
    // Both option bits are written for each row, on or off, so that no row inherits the bit of the
    // one before it.
    c.m_areaOptionBits.set(area_option::line_binning, each.type == 88);
    c.m_optionBits.set(output_option::binning_tap_limit, each.tapLimit);
    // One tap. This matters in the row where the tap limit is set: there it cuts the SPX list of
    // 1, 2 and 4 down to 1.
    c.m_cmdTNS.store_value(1);
    prop(prop_index::sensor_mode).set_value(each.sensorMode);
    EXPECT_EQ(group.update({.values = no_groups, .attributes = prop_group::subarray}).code(), ZYRA_OK);
    EXPECT_EQ(list_of(prop(prop_index::binning)), each.offered);
    EXPECT_EQ(prop(prop_index::binning).is_writable(), each.writable);
  }
  c.m_typeCode = 88;
  c.m_areaOptionBits.set(area_option::line_binning);
  prop(prop_index::sensor_mode).set_value(propvalue::sensor_mode::line);
  // The old list is cleared first, so that 2 is the single factor left for SVB.
  c.m_cmdSVB.clear_values();
  c.m_cmdSVB.set_values({2});
  EXPECT_EQ(group.update({.values = no_groups, .attributes = prop_group::subarray}).code(), ZYRA_OK);
  EXPECT_FALSE(prop(prop_index::binning).is_writable()) << "one SVB factor leaves nothing to choose";
}

// A camera whose readout class never sends "SPX" reads unbinned (class 1) or in pairs by "SMD" 'S'
// (class 2): of "SPX"'s factors, listed or a range, it offers only those it reads.
TEST_F(binning_group_test, the_update_offers_only_the_factors_the_readout_class_reads) {
  vexa_camstate& c = state();
  view->m_channelInfo = {};
  c.m_cmdSPX.set_values({1, 2, 4, 8});
  const std::tuple<int32_t, std::vector<int32_t>> cases[] = {{1, {1}}, {2, {1, 2}}, {3, {1, 2, 4, 8}}};
  binning_group group(view->context());
  for (const auto& [readoutClass, offered] : cases) {
    SCOPED_TRACE(readoutClass);
    c.m_readoutClass = readoutClass;
    EXPECT_EQ(group.update({.values = no_groups, .attributes = prop_group::subarray}).code(), ZYRA_OK);
    EXPECT_EQ(list_of(prop(prop_index::binning)), offered);
  }
  // The list is cleared before the range is set, so the second loop tests a camera that gives its
  // factors as 1 to 16 and not as single values.
  c.m_cmdSPX.clear_values();
  c.m_cmdSPX.set_range(1, 16, 1, 1);
  zyra_property& binning = prop(prop_index::binning);
  for (const auto& [readoutClass, offered] : cases) {
    SCOPED_TRACE(::testing::Message() << "range, class " << readoutClass);
    c.m_readoutClass = readoutClass;
    EXPECT_EQ(group.update({.values = no_groups, .attributes = prop_group::subarray}).code(), ZYRA_OK);
    // With a range there is no list to compare, so single values are tried. Factor 4 needs a class
    // that sends SPX, factor 2 is also read by class 2, and factor 1 is valid for each of the
    // three.
    EXPECT_EQ(binning.is_validvalue(4), readoutClass == 3);
    EXPECT_EQ(binning.is_validvalue(2), readoutClass != 1);
    EXPECT_TRUE(binning.is_validvalue(1));
  }
}

// Factors 1, 2, 4, 8 are no even grid: only they are valid, not each whole number up to 8. An even
// list keeps its grid.
TEST_F(binning_group_test, an_uneven_list_of_factors_takes_only_its_own) {
  vexa_camstate& c = state();
  view->m_channelInfo = {};
  binning_group group(view->context());
  zyra_property& binning = prop(prop_index::binning);
  c.m_cmdSPX.set_values({1, 2, 4, 8});
  EXPECT_EQ(group.update({.values = no_groups, .attributes = prop_group::subarray}).code(), ZYRA_OK);
  EXPECT_EQ(list_of(binning), (std::vector<int32_t>{1, 2, 4, 8}));
  for (const int32_t factor : {1, 2, 4, 8}) EXPECT_TRUE(binning.is_validvalue(factor)) << factor;
  for (const int32_t other : {3, 5, 6, 7}) EXPECT_FALSE(binning.is_validvalue(other)) << other;
  c.m_cmdSPX.clear_values();
  // 1, 2, 3 and 4 are the same distance apart, so they form a grid with step 1. In the list
  // before, the gaps are 1, 2 and 4, and no single step would describe them without letting in 3
  // or 5.
  c.m_cmdSPX.set_values({1, 2, 3, 4});
  EXPECT_EQ(group.update({.values = no_groups, .attributes = prop_group::subarray}).code(), ZYRA_OK);
  EXPECT_EQ(binning.get_step(), 1);
  EXPECT_TRUE(binning.is_validvalue(3));
}

// Two conditions from outside the window decide the choices: the buffer target, which can take the
// subarray away altogether, and an area option that locks the window while the subarray is on. The
// shift ROI modes are built from the letters that SRM allows.
TEST_F(binning_group_test, the_update_builds_the_subarray_and_shift_roi_choices) {
  vexa_camstate& c = state();
  zyra_property& target = prop(prop_index::attach_buffer_target);
  offer(prop_index::attach_buffer_target, {1, 2});
  target.set_value(propvalue::attach_buffer_target::every_channel);
  // The width step is 4, and the default of 1001 falls between 1000 and 1004. It cannot be used as
  // a width, so the property's default has to come from its largest value.
  c.m_cmdSHW.set_range(4, k_sensor, 4, 1001);
  c.m_hsubarrayClass = 2;
  c.m_areaOptionBits.set(area_option::subarray_only_when_off);
  // The three letters appear in the list checked at the end as off, vertical and both.
  c.m_cmdSRM.allow_letters("NVB");
  c.m_cmdSRM.m_state.set(cmd_state::readable);
  c.m_cmdSRD.store_value('C');
  prop(prop_index::subarray_mode).set_value(propvalue::off_on::on);
  binning_group group(view->context());
  // The update runs once as part of an open and once as on an open view. The checks that follow
  // hold for the state after both, so the later pass must not undo what the first one offered.
  view->m_opening = true;
  EXPECT_EQ(group.update({.values = no_groups, .attributes = prop_group::subarray}).code(), ZYRA_OK);
  view->m_opening = false;
  EXPECT_EQ(group.update({.values = no_groups, .attributes = prop_group::subarray}).code(), ZYRA_OK);
  EXPECT_EQ(list_of(prop(prop_index::subarray_mode)), std::vector<int32_t>{propvalue::off_on::off})
      << "the grabber fills every channel: no subarray";
  EXPECT_EQ(prop(prop_index::subarray_hsize).get_default(), prop(prop_index::subarray_hsize).get_max())
      << "an SHW default off the width step gives the largest width";
  target.set_value(propvalue::attach_buffer_target::each_frame);
  // Switched on again after the target changes, because with the earlier target the update offered
  // nothing but off. The locked window position below can only be seen while the mode is on.
  prop(prop_index::subarray_mode).set_value(propvalue::off_on::on);
  EXPECT_EQ(group.update({.values = no_groups, .attributes = prop_group::subarray}).code(), ZYRA_OK);
  EXPECT_EQ(list_of(prop(prop_index::subarray_mode)),
            (std::vector<int32_t>{propvalue::off_on::off, propvalue::off_on::on}));
  EXPECT_FALSE(prop(prop_index::subarray_hpos).is_writable()) << "the window is fixed while the subarray is on";
  EXPECT_EQ(list_of(prop(prop_index::shiftroi_mode)),
            (std::vector<int32_t>{propvalue::shiftroi_mode::off, propvalue::shiftroi_mode::vertical,
                                  propvalue::shiftroi_mode::both}));
  EXPECT_TRUE(prop(prop_index::shiftroi_mode).is_writable());
}

// Once open, the value pass puts the window into "SHO" and "SHW" only while SUBARRAY MODE is ON;
// OFF, the camera reads its full frame, and the window stays in the properties for the next ON.
TEST_F(binning_group_test, the_update_sends_the_window_only_while_the_subarray_is_on) {
  vexa_camstate& c = state();
  c.m_hsubarrayClass = 2;
  prop(prop_index::subarray_hpos).set_value(500);
  prop(prop_index::subarray_hsize).set_value(1000);
  binning_group group(view->context());
  // ON comes first on purpose: SHO and SHW then hold 500 and 1000, and the OFF round has to
  // replace them with 0 and 2048. In the other order the full frame would already be there from
  // the fixture.
  for (const auto& [mode, offset, width] :
       {std::tuple{propvalue::off_on::on, 500, 1000}, std::tuple{propvalue::off_on::off, 0, k_sensor}}) {
    prop(prop_index::subarray_mode).set_value(mode);
    EXPECT_EQ(group.update({.values = prop_group::subarray, .attributes = no_groups}).code(), ZYRA_OK);
    EXPECT_EQ(c.m_cmdSHO.get_adjustedvalue(), offset) << "SUBARRAY MODE " << mode;
    EXPECT_EQ(c.m_cmdSHW.get_adjustedvalue(), width) << "SUBARRAY MODE " << mode;
    // The property is checked in both rounds: the full frame that goes to the commands while the
    // mode is off must not be written back over the user's width.
    EXPECT_EQ(prop(prop_index::subarray_hsize).get_int(), 1000) << "SUBARRAY MODE " << mode;
  }
}

// A split-frame camera with its per-view window and direction copies: a 2048-line sensor read as
// two views of up to 1024 lines, the horizontal window through "SDH", the vertical through "SDV".
struct split_frame_binning : binning_group_test {
  // Passed to the base fixture, which identifies the camera by it. The base has already opened the
  // view and set up the common commands when the body below runs.
  static constexpr int32_t k_splitFrameType = 102;
  split_frame_binning() : binning_group_test(k_splitFrameType) {
    vexa_camstate& c = state();
    c.m_optionBits.set(output_option::split_view_possible);
    c.m_cmdSDH.set_supported();
    c.m_cmdSDV.set_supported();
    for (int entry : {cmd_SDHV::first_offset, cmd_SDHV::second_offset}) {
      // Offsets along a line move in steps of 8, and the width below in steps of 16. Lines have a
      // step of 1, so vertical numbers go out as they are, while a width may be rounded.
      c.m_cmdSDH.set_entry(entry, 0, k_sensor, 8, 0);
      c.m_cmdSDV.set_entry(entry, 0, k_sensor / 2, 1, 0);
    }
    for (int entry : {cmd_SDHV::first_size, cmd_SDHV::second_size}) {
      c.m_cmdSDH.set_entry(entry, 8, k_sensor, 16, k_sensor);
      c.m_cmdSDV.set_entry(entry, 1, k_sensor / 2, 1, k_sensor / 2);
    }
    c.m_readoutClass = 34;
    c.m_hsubarrayClass = 13;
    c.m_vsubarrayClass = 12;
    prop(prop_index::subarray_mode).set_value(propvalue::off_on::on);
    // A width of 1000 is no multiple of 16 (62.5 steps), so the tests below expect it on the wire
    // as 1008. The property itself keeps 1000.
    prop(prop_index::subarray_hsize).set_value(1000);
    prop(prop_index::subarray_vsize).set_value(200);
    // Called after the window has its values, so that the copies for each view begin with the
    // width of 1000 and the height of 200 that the tests expect in SDH and SDV.
    view->build_viewproperties();
    // Replaces the 'N' from the base constructor: the camera counts as already reading two views,
    // so a new window needs no SMD command in front of it.
    start('W', 1);
  }
  // The two-view copies in use (the normal frame served as a split view), or the single-view ones.
  void use_views(bool two) { state().m_optionBits.set(output_option::normal_as_split_view, two); }
  view_copies copies(view_copy_block block) { return view_copies_of(view->context(), block); }
  // Builds the option for set() that names one view, 1 or 2. Without it, option 0 addresses the
  // property as a whole, as when a new width goes to both views.
  static int32_t of_view(int32_t v) { return v << prop_id_bits::view_shift; }
};

// Outside split view the single-view copies are in use: a window goes out as one window, and the
// update that follows keeps it.
TEST_F(split_frame_binning, a_window_set_outside_split_view_reaches_the_copies_the_update_keeps) {
  vexa_camstate& c = state();
  c.m_hsubarrayClass = 2;  // left pending
  use_views(false);
  const size_t before = mark();
  EXPECT_EQ(set(prop_index::subarray_hpos, 100).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty()) << "no two-view region";
  EXPECT_EQ(c.m_cmdSHO.get_adjustedvalue(), 100);
  binning_group group(view->context());
  // This value pass writes the properties again from the copies in use. Had the set reached only
  // the property, the pass would bring back the old position 0 instead of 100.
  EXPECT_EQ(group.update({.values = prop_group::subarray, .attributes = no_groups}).code(), ZYRA_OK);
  EXPECT_EQ(prop(prop_index::subarray_hpos).get_int(), 100);
  EXPECT_EQ(copies(view_copy_block::subarray_hpos).single->get_int(), 100);
}

// In split view each view has its own position and both share one width.
TEST_F(split_frame_binning, each_view_takes_its_own_position_and_one_that_runs_past_the_width_is_refused) {
  use_views(true);
  const view_copies hpos = copies(view_copy_block::subarray_hpos);
  size_t before = mark();
  // Only view 2 moves, but SDH carries both offsets and the shared size in one command, so the
  // unchanged 0 of view 1 goes out with it.
  EXPECT_EQ(set(prop_index::subarray_hpos, 304, of_view(2)).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"SDH 0,304,1008"});
  EXPECT_TRUE(hpos.both->views_differ());
  EXPECT_EQ(hpos.first->get_int(), 0);

  before = mark();
  EXPECT_EQ(set(prop_index::subarray_hpos, 304, of_view(1)).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"SDH 304,304,1008"});
  EXPECT_FALSE(hpos.both->views_differ());
  EXPECT_EQ(hpos.both->get_int(), 304) << "the views agree again: the two-view copy shows their value";

  before = mark();
  // 1200 plus the width of 1000 ends at 2200, past the 2048 pixels. The check comes before the
  // send, so neither the camera nor the copy of view 2, still at 304, has to be put back.
  EXPECT_EQ(set(prop_index::subarray_hpos, 1200, of_view(2)).code(), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_TRUE(sent_since(before).empty());
  EXPECT_EQ(hpos.second->get_int(), 304);

  // A new width is one for both views.
  before = mark();
  EXPECT_EQ(set(prop_index::subarray_hsize, 512).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"SDH 304,304,512"});
  EXPECT_EQ(copies(view_copy_block::subarray_hsize).both->get_int(), 512);

  // Class 33 reads one horizontal window and a vertical window per view.
  state().m_readoutClass = 33;
  before = mark();
  // The vertical window takes the same path through SDV. Here 200 lines go out unrounded because
  // the vertical step is 1, and view 2 keeps its offset of 0.
  EXPECT_EQ(set(prop_index::subarray_vpos, 100, of_view(1)).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"SDV 100,0,200"});
  EXPECT_TRUE(copies(view_copy_block::subarray_vpos).both->views_differ());
}

// "SRD" 'C' reads view 1 forward and view 2 backward; the two-view copy shows forward with the mark
// of views that differ, and the window mode shows it.
TEST_F(split_frame_binning, the_update_shows_each_views_shift_direction) {
  vexa_camstate& c = state();
  c.m_cmdSRD.store_value('C');
  // AMD 'W' puts the camera in its window mode, which decides what the property itself shows after
  // the update; the copies for each view are filled from the letter of SRD.
  c.m_cmdAMD.store_value('W');
  use_views(true);
  prop(prop_index::shiftroiv_direction).set_attribute(k_binning_settable);
  binning_group group(view->context());
  EXPECT_EQ(group.update({.values = prop_group::subarray, .attributes = no_groups}).code(), ZYRA_OK);
  const view_copies direction = copies(view_copy_block::shiftroiv_direction);
  EXPECT_EQ(direction.first->get_int(), propvalue::shiftroiv_direction::forward);
  EXPECT_EQ(direction.second->get_int(), propvalue::shiftroiv_direction::backward);
  EXPECT_EQ(direction.both->get_int(), propvalue::shiftroiv_direction::forward);
  EXPECT_TRUE(direction.both->views_differ());
  EXPECT_TRUE(prop(prop_index::shiftroiv_direction).views_differ()) << "the window mode shows the two-view copy";
}

// A new readout ends a frame bundle: one of kind 1 on the camera, one of kind 2 in the property;
// with no bundle running nothing is sent.
TEST_F(split_frame_binning, a_new_readout_of_class_33_ends_a_running_frame_bundle) {
  vexa_camstate& c = state();
  c.m_readoutClass = 33;
  c.m_cmdOMD.allow_letters("AB");
  // OMD is not among the commands the base fixture makes settable, so it gets its letters and
  // access bits here.
  make_settable(c.m_cmdOMD);
  offer(prop_index::framebundle_mode, {1, 2});
  struct bundle_case {
    frame_bundle_kind kind;
    int32_t bundle;
    bool sendsOmd;
  };
  const bundle_case cases[] = {
      {frame_bundle_kind::one, propvalue::off_on::on, true},
      {frame_bundle_kind::one, propvalue::off_on::off, false},
      {frame_bundle_kind::two, propvalue::off_on::on, false},
  };
  for (const bundle_case& each : cases) {
    SCOPED_TRACE(each.bundle);
    c.m_frameBundleKind = each.kind;
    // The letter follows the bundle state for both kinds. In the third row the camera thus also
    // holds 'B', and the missing OMD command is due to the kind and not to a letter that already
    // fits.
    c.m_cmdOMD.store_value(each.bundle == propvalue::off_on::on ? 'B' : 'A');
    prop(prop_index::framebundle_mode).set_value(each.bundle);
    start('N', 1);
    const size_t before = mark();
    EXPECT_EQ(set(prop_index::binning, 2).code(), ZYRA_OK);
    const std::vector<std::string> sent = sent_since(before);
    // Counts this one command instead of comparing the whole log, because the new binning sends
    // commands of its own around it.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "OMD A"), each.sendsOmd ? 1 : 0);
    EXPECT_EQ(prop(prop_index::framebundle_mode).get_int(), propvalue::off_on::off);
  }
  // After the loop the bundle is off, so the set needs nothing from OMD. A command that cannot be
  // written must then not make the new binning fail.
  c.m_cmdOMD.m_state.clear(cmd_state::writable);
  c.m_frameBundleKind = frame_bundle_kind::one;
  start('N', 1);
  EXPECT_EQ(set(prop_index::binning, 2).code(), ZYRA_OK) << "no bundle to end";
}

// SUBARRAY MODE "ON" checks each view against its half of the sensor; a new binning sends the
// factor, the two-view letter and each view's window again.
TEST_F(split_frame_binning, the_subarray_and_a_new_binning_send_the_window_of_each_view) {
  vexa_camstate& c = state();
  use_views(true);
  const view_copies vpos = copies(view_copy_block::subarray_vpos);
  prop(prop_index::subarray_mode).set_value(propvalue::off_on::off);
  // Each view has 1024 lines and the height is 200. 900 + 200 = 1100 runs past that and is
  // refused, while 800 + 200 = 1000 further down fits. View 1 at 0 would pass both times, so the
  // result shows that view 2 is checked by itself.
  vpos.second->set_value(900);
  size_t before = mark();
  EXPECT_EQ(set(prop_index::subarray_mode, propvalue::off_on::on).code(), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_TRUE(sent_since(before).empty());
  EXPECT_EQ(prop(prop_index::subarray_mode).get_int(), propvalue::off_on::off);

  vpos.second->set_value(800);
  EXPECT_EQ(set(prop_index::subarray_mode, propvalue::off_on::on).code(), ZYRA_OK);
  EXPECT_EQ(c.m_cmdSDV.get_current(cmd_SDHV::second_offset), 800);

  start('N', 1);
  // The camera copies are set back to the full frame of both views. They then differ from the
  // window in the properties, and the new binning has to send SDH and SDV again.
  c.m_cmdSDH.store_values({0, 0, k_sensor, k_sensor});
  c.m_cmdSDV.store_values({0, 0, k_sensor / 2, k_sensor / 2});
  before = mark();
  EXPECT_EQ(set(prop_index::binning, 2).code(), ZYRA_OK);
  // The order is part of the check: factor, letter, then the windows. The window numbers stay in
  // unbinned pixels, so binning 2 leaves the 200 lines as they are, and 1008 is again the width of
  // 1000 rounded up to a multiple of 16.
  EXPECT_EQ(sent_since(before), (std::vector<std::string>{"SPX 2", "SMD W", "SDH 0,0,1008", "SDV 0,800,200"}));
}

}  // namespace
}  // namespace zyra
