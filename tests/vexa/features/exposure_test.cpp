// EXPOSURE TIME on a VEXA camera: each exposure kind sends its form of the time and shows what
// the commands give, the grabber's limit caps the range, and refused sends leave the value alone.
#include <gtest/gtest.h>

#include <cmath>

#include "../driver/vexa_view_fixture.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/exposure_set.h"
#include "vexa/features/exposure_update.h"

namespace zyra {
namespace {

// Drives exposure_group against a simulated camera and a timing model that counts in whole lines
// and frames. A test picks an exposure kind with in_kind(), passes seconds through set(), and
// compares the commands logged since a mark with the expected texts. The timing model works both
// ways: it turns a time into counts for sending, and turns the stored command values back into the
// time the property shows. A property reading therefore follows from what was sent, not from what
// was asked. Changes to the timing model or to the channel flags reach the property's range
// through rebuild().
constexpr double k_line = 1e-3;        // one "SHT" count
constexpr double k_frame = 10e-3;      // one "FBL" count
constexpr double k_clock = 1e6;        // Hz of the "HLN" clocks
constexpr double k_cachedLine = 1e-4;  // the line time of the "AET" count kind
constexpr int32_t k_height = 2048;

// A timing model of whole lines and frames; what it reads back depends on the exposure kind, as
// a camera's would on the command that carries the exposure.
class whole_line_timing final : public timinginfo {
 public:
  // Range bounds in seconds. Tests that change them call rebuild() before they look at the
  // property.
  double minimum = k_line;
  double maximum = 10;
  double shortest = k_line;  // what the shortest exposure reads, which a head may give outside the range
  double line = k_line;      // one "SHT" count
  double frame = k_frame;    // one "FBL" count, the model's line time
  bool framesUp = false;     // frames as the timing model counts them: rounded up, no lines

  bool get_exposurerange(const vexa_camstate&, timing_range& range) const override {
    // The step is one line, so a test that changes the line time changes the step of the range
    // with it.
    range = {.min = minimum, .max = maximum, .step = line};
    return true;
  }
  std::optional<double> get_minexposure(const vexa_camstate&) const override { return shortest; }
  std::optional<double> get_linetime(const vexa_camstate&) const override { return frame; }
  timing_status round_exposure(const vexa_camstate&, double time, double& out) const override {
    // Rounds up to whole lines: 12.3 ms at 1 ms per line becomes 13 ms. The 1e-6 taken off keeps
    // floating-point noise on an exact multiple, such as 5.0000000001 lines, from adding a line.
    out = std::ceil(time / line - 1e-6) * line;
    return timing_status::done;
  }
  // Onto the frames of the time, `a` frames on.
  timing_status step_exposure(const vexa_camstate& c, double& time, int32_t a) const override {
    // Without framesUp the base class does the stepping, through this model's own conversions
    // where it uses them.
    if (!framesUp) return timinginfo::step_exposure(c, time, a);
    frames_and_lines split;
    time_to_framecount(c, time, split);
    // Lines are dropped, so the result lies on a whole frame. With 9 ms frames, 2100 s counts up
    // to 233334 frames, and a step of -1 gives 233333 frames or 2099.997 s.
    time = (split.frames + a) * frame;
    return timing_status::done;
  }
  timing_status time_to_shtcount(const vexa_camstate&, double time, int32_t& count) const override {
    // Uses the same rounding and slack as round_exposure(), so a time already rounded there
    // converts to the count it was built from.
    count = static_cast<int32_t>(std::ceil(time / line - 1e-6));
    return timing_status::done;
  }
  timing_status shtcount_to_time(const vexa_camstate&, double& time, int32_t count) const override {
    time = count * line;
    return timing_status::done;
  }
  timing_status time_to_fblcount(const vexa_camstate&, double time, int32_t& count) const override {
    count = static_cast<int32_t>(std::ceil(time / frame - 1e-6));
    return timing_status::done;
  }
  timing_status time_to_hlnclocks(const vexa_camstate& c, double time, int32_t& clocks) const override {
    // Clocks round up as lines do: 2.0005 ms at 1 MHz is 2000.5 clocks and becomes 2001. The clock
    // comes from the camera state, so a test can change it for one case.
    clocks = static_cast<int32_t>(std::ceil(time * c.m_timingClock - 1e-6));
    return timing_status::done;
  }
  timing_status time_to_framecount(const vexa_camstate&, double time, frames_and_lines& out) const override {
    // Applies just above one frame. A time of one frame or less takes the split below, where lines
    // can still carry a short exposure.
    if (framesUp && time > frame) {
      out = {.frames = static_cast<int32_t>(std::ceil(time / frame)), .lines = 0};
      return timing_status::done;
    }
    // Whole frames round down and the remainder rounds up to lines: 25 ms is 2 frames and 5 lines,
    // 4.2 ms is 0 frames and 5 lines. The added 1e-9 keeps a quotient just under a whole number
    // from losing a frame.
    out.frames = static_cast<int32_t>(std::floor(time / frame + 1e-9));
    out.lines = static_cast<int32_t>(std::ceil((time - out.frames * frame) / line - 1e-6));
    return timing_status::done;
  }
  timing_status round_channelexposure(const vexa_camstate& c, double time, int32_t channel,
                                      double& out) const override {
    // Channels count from 1, so zero and negative channels answer out_of_range and leave the
    // output untouched.
    return channel < 1 ? timing_status::out_of_range : round_exposure(c, time, out);
  }
  std::optional<dual_exposure> get_dualexposure(const vexa_camstate& c) const override {
    return dual_exposure{c.m_cmdAETCh.get_channelvalue(1), c.m_cmdAETCh.get_channelvalue(2)};
  }
  // The inverse of the send forms. It reads the command values held in the camera state, so a
  // rounded or capped count shows up as the time it really stands for. A kind that sends a new
  // form needs a matching case here before its shown value can be checked.
  std::optional<double> get_exposuretime(const vexa_camstate& c) const override {
    using enum exposure_kind;
    const double sht = c.m_cmdSHT.get_adjustedvalue() * line;
    const double hln = c.m_cmdHLN.get_adjustedvalue() / c.m_timingClock;
    switch (static_cast<exposure_kind>(c.get_exposurekind())) {
      case sht_lines:
      case marked_sht:
      case sht_count:
        return sht;
      case hln_by_amd_n:
      case hln_by_amd_i: {
        // 10 us units after the first outside the normal letters, else shutter lines or clocks.
        const char* normal = c.get_exposurekind() == static_cast<int32_t>(hln_by_amd_n) ? "N" : "NI";
        // One unit is taken off because the first stands for zero time: "EST 101" reads as 100
        // units of 10 us, which is 1 ms.
        if (!letter_is_any(c.m_cmdAMD, normal)) return (c.m_cmdEST.get_adjustedvalue() - 1) * 1e-5;
        return letter_is(c.m_cmdSMD, 'N') ? sht : hln;
      }
      case est_lines:
        return c.m_cmdEST.get_adjustedvalue() * line;
      case fbl_frames:
      case uncounted_frames:
        return c.m_cmdFBL.get_adjustedvalue() * frame;
      case nmd_frames_or_lines:
        // In frame mode the reading ignores lines beyond the whole frames, so a request of 25 ms
        // that sends "FBL 2" reads back as 20 ms.
        return letter_is(c.m_cmdNMD, 'S') ? sht : c.m_cmdFBL.get_adjustedvalue() * frame;
      case hln_clocks:
        return hln;
      case hln_lines:
        // The count covers one line, so the whole bundle takes 2048 times as long: 1000 clocks at
        // 1 MHz read as 2.048 s.
        return hln * k_height;
      case hln_hlx_lines:
        return c.m_cmdHLX.get_adjustedvalue() * k_height / c.m_timingClock;
      case aet_count_lines:
        // Uses the cached line time of the camera state and not the model's own line, so 11 counts
        // of 0.1 ms read as 1.1 ms.
        return c.m_cmdAET.get_adjustedvalue() * c.m_lineTime;
      case stored_lines:
        return c.m_storedExposureLines * line;
      case frame_time:
        return c.m_frameTimeUs * 1e-6;
      case triple_counts:
        // The first colour stands for the exposure; a ratio set on another colour does not change
        // this reading.
        return c.m_cmdMST.get_values()[0] * line;
      case usw_units:
        return c.m_cmdUSW.get_adjustedvalue() * c.m_uswUnit;
      default:
        // The kinds that send seconds land here. So does any kind without a case above, such as
        // hln_hlx_frames, whose reading would not reflect the "HLN" count it sends.
        return c.m_cmdAETTime.get_value();
    }
  }
};

const sim::vexa_model& camera_model() {
  using sim::vexa_value;
  // Built once and shared by the tests, so it must stay constant. The line, frame and clock counts
  // reach up to INT32_MAX here, which leaves the tighter bounds to the set_range() calls of the
  // fixture and the tests.
  static const sim::vexa_model model{
      .model = "Z6199-05",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-05", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "AMD", .value = "N", .kind = vexa_value::letter, .letters = "NEXTI"},
                   {.name = "SMD", .value = "N", .kind = vexa_value::letter, .letters = "NSDB"},
                   {.name = "NMD", .value = "N", .kind = vexa_value::letter, .letters = "NSF"},
                   {.name = "AET", .value = "0.001", .kind = vexa_value::real, .min = 0.0001, .max = 1e9},
                   {.name = "SHT", .value = "1", .kind = vexa_value::integer, .min = 1, .max = INT32_MAX},
                   {.name = "FBL", .value = "1", .kind = vexa_value::integer, .min = 1, .max = INT32_MAX},
                   {.name = "EST", .value = "1", .kind = vexa_value::integer, .min = 1, .max = INT32_MAX},
                   {.name = "HLN", .value = "1", .kind = vexa_value::integer, .min = 1, .max = INT32_MAX},
                   {.name = "HLX", .value = "1", .kind = vexa_value::integer, .min = 1, .max = INT32_MAX},
                   {.name = "USO", .value = "0", .kind = vexa_value::integer, .min = 0, .max = 100000},
                   {.name = "USW", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 20000},
                   {.name = "RAT", .value = "1000", .kind = vexa_value::integer, .min = 0, .max = 100000000},
                   {.name = "!TGW", .value = "0x1A,0x0001"},
                   {.name = "MST", .value = "1,1,1"},
                   {.name = "WET", .value = "0.01", .kind = vexa_value::real, .min = 0.0001, .max = 100}}};
  return model;
}

struct exposure_group_test : vexa_view_fixture {
  // Opens the view first, then swaps in the timing model and sets support, letters and ranges by
  // hand. The rebuild comes last so that the property is built from these values and not from
  // those that opening left behind.
  exposure_group_test() : vexa_view_fixture(camera_model()) {
    test_vexa_view& v = make_view();
    // The host asks for the grabber's exposure limit; only a channel that announces it applies it.
    options.m_flags1.set(camera_flags1::enable_softwaretrigger_by_level);
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-05", k_testType, ident_flag::cfg), nullptr));
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
    vexa_camstate& c = state();
    auto model = std::make_unique<whole_line_timing>();
    // The raw pointer is taken before the move, since the camera state owns the model afterwards.
    // It is valid as long as that state keeps this model.
    timing = model.get();
    c.m_timing = std::move(model);
    for (command* each : std::initializer_list<command*>{
             &c.m_cmdAMD, &c.m_cmdSMD, &c.m_cmdNMD, &c.m_cmdAETTime, &c.m_cmdAET, &c.m_cmdSHT, &c.m_cmdFBL, &c.m_cmdEST,
             &c.m_cmdHLN, &c.m_cmdHLX, &c.m_cmdUSO, &c.m_cmdUSW, &c.m_cmdMST}) {
      each->set_supported();
    }
    c.m_cmdAMD.allow_letters("NEXT");
    c.m_cmdNMD.allow_letters("NSF");
    c.m_cmdSMD.allow_letters("NSDB");
    c.m_cmdAETTime.set_range(0.0001, 100, 0);
    c.m_cmdAETTime.set_digits(-6);  // plain seconds
    // The low top of 500 is deliberate room for a test: 10 ms in units of 10 us would need 1001,
    // so the count has to stop at the range.
    c.m_cmdEST.set_range(1, 500, 1, 1);
    c.m_cmdSHT.set_range(1, 100000, 1, 1);
    c.m_cmdFBL.set_range(1, 65535, 1, 1);
    c.m_cmdAET.set_range(1, 100000, 1, 1);
    c.m_cmdHLN.set_range(1, 100000000, 1, 1);
    c.m_cmdHLX.set_range(1, 100000000, 1, 1);
    c.m_cmdUSW.set_range(1, 20000, 1, 1);
    c.m_cmdMST.set_range(1, 100000);
    c.m_uswUnit = 1e-6;
    c.m_timingClock = k_clock;
    // Ten times shorter than the model's line, so a mix-up of the two shows in the count: 1.05 ms
    // gives 11 counts of this one but 2 of the other.
    c.m_lineTime = k_cachedLine;
    rebuild(true);
  }
  // Closes the view in the derived destructor, which runs before the base fixture destroys its
  // members.
  ~exposure_group_test() override { view->close(false).ignore(); }

  vexa_camstate& state() { return view->camera(); }
  zyra_property& exposure() { return *view->m_properties.device(prop_index::exposure_time); }
  // Refreshes values and attributes of the exposure group alone. The opening flag is up just for
  // the update, so a test can compare the result at open with the one later on.
  void rebuild(bool opening) {
    view->m_opening = opening;
    exposure_group group(view->context());
    EXPECT_EQ(group.update({.values = prop_group::exposure, .attributes = prop_group::exposure}).code(), ZYRA_OK);
    view->m_opening = false;
  }
  // A new group is made for each call, so anything that must last between calls lives in the view.
  // The option carries what is addressed: 0 for the plain exposure, a view index from bit 24 up,
  // or a colour ratio with the top bit set.
  result set(double t, int32_t option = 0) {
    exposure_group group(view->context());
    return group.set(exposure(), option, t);
  }
  // Sets both the internal and the external kind, so the chosen form holds whichever of the two
  // the driver consults.
  void in_kind(exposure_kind kind, char amd = 'N') {
    state().m_exposureKindInternal = kind;
    state().m_exposureKindExternal = kind;
    state().m_cmdAMD.store_value(amd);
  }
  // Takes the log size noted earlier and returns the entries after it. The mark must come from the
  // same log and be no larger than its present size.
  std::vector<std::string> sent_since(size_t first) const {
    const std::vector<std::string> all = camera.log();
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
  }

  whole_line_timing* timing = nullptr;
};

TEST_F(exposure_group_test, each_kind_sends_its_form_and_shows_what_the_commands_give) {
  using enum exposure_kind;
  // The sent list is compared whole, so an extra command, a missing one or a changed order fails
  // the row.
  struct kind_case {
    const char* what;
    exposure_kind kind;
    char amd;
    double requested;
    std::vector<std::string> sent;
    double shown;
  };
  // Most rows ask for a time off the grid to show the rounding. "RAT" differs by cutting down:
  // 12345.9 us becomes 12345. The register row needs 25.9 lines, rounded to 26, which is 0x001A in
  // the second field.
  const kind_case cases[] = {
      {"counted lines", sht_lines, 'N', 0.0123, {"SHT 13", "NMD S"}, 0.013},
      {"lines of EST", est_lines, 'N', 0.0041, {"EST 5"}, 0.005},
      {"frames of FBL", fbl_frames, 'N', 0.031, {"FBL 4"}, 0.04},
      {"HLN clocks", hln_clocks, 'N', 0.0020005, {"HLN 2001"}, 0.002001},
      {"HLN per line of the bundle", hln_lines, 'T', 2.048, {"HLN 1000"}, 2.048},
      {"HLX lines of the TDI extended mode", hln_hlx_lines, 'X', 0.2047, {"HLX 100"}, 0.2048},
      {"AET counts of line times", aet_count_lines, 'N', 0.00105, {"AET 11"}, 0.0011},
      {"frame time in microseconds", frame_time, 'N', 0.0123459, {"RAT 12345"}, 0.012345},
      {"register count", stored_lines, 'N', 0.0259, {"!TGW 0x1A,0x001A"}, 0.026},
      {"two frames and a half", nmd_frames_or_lines, 'N', 0.025, {"FBL 2", "NMD F"}, 0.02},
      {"less than a frame", nmd_frames_or_lines, 'N', 0.0042, {"SHT 5", "NMD S"}, 0.005},
      {"USW units", usw_units, 'N', 0.0100004, {"USW 10001"}, 0.010001},
      {"AET on lines", aet_lines, 'N', 0.0123, {"AET 0.013"}, 0.013},
      {"AET time", aet_time, 'N', 0.0123, {"AET 0.013"}, 0.013},
      {"AET digits", aet_digits, 'N', 0.0123, {"AET 0.013"}, 0.013},
      {"AET above the line time", above_line_time, 'N', 0.0123, {"AET 0.013"}, 0.013},
      {"AET of the internal sequence", sequence_units, 'N', 0.0123, {"AET 0.013"}, 0.013},
      {"uncounted frames", uncounted_frames, 'N', 0.031, {"FBL 4"}, 0.04},
      {"marked section", marked_sht, 'N', 0.0123, {"SHT 13", "NMD S"}, 0.013},
      {"SHT counts outside SMD D", sht_count, 'N', 0.0123, {"SHT 13"}, 0.013},
      {"shutter form of the normal mode", hln_by_amd_n, 'N', 0.0123, {"SHT 13"}, 0.013},
  };
  for (const kind_case& each : cases) {
    SCOPED_TRACE(each.what);
    in_kind(each.kind, each.amd);
    // Puts letters and counts back to a known start, so the commands expected for one row do not
    // depend on what the row before it left.
    state().m_cmdNMD.store_value('N');
    state().m_cmdSMD.store_value('N');
    state().m_cmdFBL.store_value(1);
    state().m_cmdSHT.store_value(1);
    state().m_cmdAETTime.store_value(0.001);
    // Marked after the preparation, so the comparison covers the traffic of set() alone.
    const size_t before = camera.log().size();
    EXPECT_EQ(set(each.requested).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), each.sent);
    EXPECT_NEAR(exposure().get_value(), each.shown, 1e-9);
  }
}

TEST_F(exposure_group_test, an_aet_time_is_rounded_first_and_one_frame_only_switches_the_mode) {
  in_kind(exposure_kind::aet_time);
  EXPECT_EQ(set(0.0123).code(), ZYRA_OK);
  EXPECT_NEAR(state().m_cmdAETTime.get_value(), 0.013, 1e-12);
  EXPECT_NEAR(exposure().get_value(), 0.013, 1e-12);

  in_kind(exposure_kind::nmd_frames_or_lines);
  // Starts from the line mode, so that one exact frame needs a switch. The answer is the letter N
  // with neither a frame count nor a line count.
  state().m_cmdNMD.store_value('S');
  const size_t before = camera.log().size();
  EXPECT_EQ(set(k_frame).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"NMD N"});
}

TEST_F(exposure_group_test, the_ten_microsecond_form_counts_one_more_and_stays_in_range) {
  in_kind(exposure_kind::hln_by_amd_n, 'E');
  size_t before = camera.log().size();
  EXPECT_EQ(set(0.001).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"EST 101"});
  before = camera.log().size();
  // 10 ms is 1000 units and would be sent as 1001, but the range of "EST" ends at 500. The set
  // still succeeds with the capped count.
  EXPECT_EQ(set(0.01).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"EST 500"});
}

// The two kinds answer with different codes, and the empty log shows that they stop before any
// command goes out.
TEST_F(exposure_group_test, kinds_without_a_form_answer_and_send_nothing) {
  struct kind_case {
    exposure_kind kind;
    int32_t code;
  };
  for (const kind_case& each : {kind_case{exposure_kind::counted_lines, ZYRAERR_NOTSUPPORT},
                                kind_case{exposure_kind::video, ZYRAERR_NOTIMPLEMENT}}) {
    in_kind(each.kind);
    const size_t before = camera.log().size();
    EXPECT_EQ(set(0.02).code(), each.code);
    EXPECT_TRUE(sent_since(before).empty());
  }
}

TEST_F(exposure_group_test, a_refused_send_answers_and_leaves_the_exposure) {
  in_kind(exposure_kind::sht_lines);
  EXPECT_EQ(set(0.005).code(), ZYRA_OK);
  // From here on the camera refuses commands until the fault is lifted, which covers both the line
  // form and the "USW" form below.
  camera.inject_always(sim::vexa_fault::refused);
  EXPECT_TRUE(set(0.009).failed());
  EXPECT_NEAR(exposure().get_value(), 0.005, 1e-12);

  in_kind(exposure_kind::usw_units);
  EXPECT_TRUE(set(0.02).failed());
  camera.inject_always(sim::vexa_fault::none);
  // Still the 5 ms of the one accepted send: neither refused time was stored, even though the kind
  // changed in between.
  EXPECT_NEAR(exposure().get_value(), 0.005, 1e-12);
}

TEST_F(exposure_group_test, three_colour_counts_go_out_together_and_a_ratio_scales_its_colour) {
  in_kind(exposure_kind::triple_counts);
  // The property gets its three elements, one per colour, when it is rebuilt under this kind.
  rebuild(true);
  ASSERT_EQ(exposure().get_elementcount(), 3);
  EXPECT_EQ(set(0.0123).code(), ZYRA_OK);
  EXPECT_EQ(state().m_cmdMST.get_values(), (cmd_rgblong::values{13, 13, 13}));
  EXPECT_TRUE(state().m_mstFlags.has(mst_option::last_written_by_mst));
  EXPECT_NEAR(exposure().get_value(), 0.013, 1e-12);

  // The top bit marks the value as a ratio and the low bits name element 2. The cast is needed
  // because the option is a signed 32-bit number.
  constexpr int32_t k_ratioOfGreen = static_cast<int32_t>(0x80000002U);
  EXPECT_EQ(set(2, k_ratioOfGreen).code(), ZYRA_OK);
  // Ratio 2 doubles the second count from 13 to 26 and leaves its neighbours alone.
  EXPECT_EQ(state().m_cmdMST.get_values(), (cmd_rgblong::values{13, 26, 13}));
  EXPECT_DOUBLE_EQ(exposure().get_elementratio(2), 2);
  // A negative ratio is refused, unlike a negative time, which is held to the shortest exposure.
  EXPECT_EQ(set(-1, k_ratioOfGreen).code(), ZYRAERR_INVALIDPARAM);
}

TEST_F(exposure_group_test, a_line_rate_exposure_goes_to_the_grabber_as_a_line_period) {
  in_kind(exposure_kind::clocks_1200, 'T');
  const size_t before = camera.log().size();
  EXPECT_EQ(set(2.048).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
  // 2.048 s over 2048 lines is a period of 1 ms per line. It is kept in the state for the grabber,
  // and the camera hears nothing.
  EXPECT_DOUBLE_EQ(state().m_grabberLinePeriod, 2.048 / k_height);
}

TEST_F(exposure_group_test, a_split_view_writes_both_halves_and_a_refused_half_keeps_its_old_time) {
  vexa_camstate& c = state();
  // Both halves start from the same stored time, so a later difference between them comes from the
  // sends.
  for (cmd_time* half : {&c.m_cmdWETT, &c.m_cmdWETB}) {
    half->set_supported();
    half->set_range(0.0001, 100, 0);
    half->set_digits(-6);  // plain seconds
    half->store_value(0.01);
  }
  zyra_property& sensor = *view->m_properties.device(prop_index::sensor_mode);
  sensor.set_attribute(prop_attr::readable);
  sensor.set_value(propvalue::sensor_mode::split_view, 0, true);
  in_kind(exposure_kind::sequence_units);
  size_t before = camera.log().size();
  EXPECT_EQ(set(0.0123).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), (std::vector<std::string>{"WET 0.013/T", "WET 0.013/B"}));

  before = camera.log().size();
  // The index counts the coming commands from 0, so the "/T" half goes through and the attempts at
  // "/B" fail.
  camera.inject(1, sim::vexa_fault::refused);  // every attempt at the "/B" half
  camera.inject(2, sim::vexa_fault::refused);
  camera.inject(3, sim::vexa_fault::refused);
  EXPECT_TRUE(set(0.0201).failed());
  // 20.1 ms rounds up to 21 ms and stays in the half that was accepted. The other keeps 13 ms, so
  // after a failed set the two halves may differ.
  EXPECT_DOUBLE_EQ(c.m_cmdWETT.get_value(), 0.021);
  EXPECT_DOUBLE_EQ(c.m_cmdWETB.get_value(), 0.013);
}

TEST_F(exposure_group_test, a_view_exposure_goes_to_its_channel_and_the_output_triggers_follow) {
  in_kind(exposure_kind::aet_per_view);
  vexa_camstate& c = state();
  c.m_cmdAETCh.set_supported();
  c.m_cmdAETCh.set_channelcount(2);
  c.m_cmdAETCh.set_range(0.0001, 100, 0);
  c.m_cmdAETCh.set_digits(-6);  // plain seconds
  // Both channels begin at 20 ms, so a write to the wrong one, or to both, would show.
  for (int32_t channel : {1, 2}) {
    c.m_cmdAETCh.select_channel(channel);
    c.m_cmdAETCh.store_value(0.02);
  }
  // A view index is accepted just on a property with this attribute; without it the set answers
  // ZYRAERR_NOTWRITABLE.
  exposure().add_attribute(prop_attr::has_views);
  exposure().set_value(0.02, 0, true);
  // Empties the pending changes first, so the output trigger group found at the end was marked by
  // this set.
  view->m_changes.take(false);
  const size_t before = camera.log().size();
  EXPECT_EQ(set(0.0123, 1 << 24).code(), ZYRA_OK);
  const std::vector<std::string> sent = sent_since(before);
  ASSERT_EQ(sent.size(), 1U);
  // Checks that the command starts with the rounded time; the text after it is left open.
  EXPECT_EQ(sent[0].rfind("AET 0.013", 0), 0U) << sent[0];
  EXPECT_NEAR(c.m_cmdAETCh.get_channelvalue(1), 0.013, 1e-9);
  EXPECT_NEAR(c.m_cmdAETCh.get_channelvalue(2), 0.02, 1e-9);
  EXPECT_TRUE(view->m_changes.peek().values.has(prop_group::output_trigger));
}

TEST_F(exposure_group_test, the_grabbers_limit_caps_the_range_where_announced) {
  // Well above the grabber's limit, so the maximum shows whether that limit was applied: 7200
  // without the channel flag, the limit with it, both at open and later.
  timing->maximum = 7200;
  rebuild(true);
  EXPECT_DOUBLE_EQ(exposure().get_max(), 7200);
  view->m_channelInfo.flags |= 0x20000000;
  rebuild(true);
  EXPECT_DOUBLE_EQ(exposure().get_max(), k_grabber_exposure_limit);
  rebuild(false);
  EXPECT_DOUBLE_EQ(exposure().get_max(), k_grabber_exposure_limit);
}

// A count that rounds up past the grabber's limit would expose longer than the grabber can time:
// the camera gets the largest count below whose time, as that kind's camera counts it, stays
// within 2100 s, and the exposure shows what that count gives. With a line of 0.9 ms 2100 s is
// 2333333.3 lines, with frames of 9 ms 233333.3 frames, with the cached line of 90 us 23333333.3
// counts, and 1025390.625 counts of 2048 clocks of 1 MHz; a count that lands on the limit stays.
TEST_F(exposure_group_test, a_count_past_the_grabbers_limit_is_taken_one_down) {
  using enum exposure_kind;
  struct limit_case {
    const char* what;
    exposure_kind kind;
    char amd;
    char smd;
    double requested;
    std::vector<std::string> sent;
    double shown;  // < 0: the fake does not read this form back
    double clock = k_clock;
    bool announced = true;
    bool framesUp = false;
  };
  // Chosen so that the limit falls between two clocks: rounding up gives 1909090910, one too many.
  // The plain 1 MHz clock gives exactly 2100000000, which may stay.
  constexpr double odd_clock = 1e6 / 1.1;  // 2100 s is 1909090909.09 of its clocks
  // 1025390 counts of 2048 clocks come to 2099.99872 s. The product is an int and fits in 32 bits,
  // as does the one with 1025391 further down; a larger count would need a wider type.
  const double below = 1025390 * 2048 / k_clock;
  const double lines_below = 2333333 * 0.9e-3;
  // The rows cover three outcomes. A count past the limit drops by one: 2099.999 s needs 1025391
  // counts, which last 2100.000768 s, so 1025390 go out. A count on the limit stays, as with
  // 210000001 units of 10 us, the first of them zero. A count over the request but inside the
  // limit stays too: 1000 s becomes 488282 counts, or 1000.001536 s.
  const limit_case cases[] = {
      {"frames counted down stay", nmd_frames_or_lines, 'N', 'N', 2100, {"FBL 233333", "NMD F"}, 233333 * 9e-3},
      {"frames rounded up past the limit",
       nmd_frames_or_lines,
       'N',
       'N',
       2100,
       {"FBL 233333", "NMD F"},
       233333 * 9e-3,
       k_clock,
       true,
       true},
      {"FBL frames", fbl_frames, 'N', 'N', 2100, {"FBL 233333"}, 233333 * 9e-3},
      {"SHT lines", sht_lines, 'N', 'N', 2100, {"SHT 2333333", "NMD S"}, lines_below},
      {"SHT lines beyond the limit", sht_lines, 'N', 'N', 3000, {"SHT 2333333", "NMD S"}, lines_below},
      {"EST lines", est_lines, 'N', 'N', 2100, {"EST 2333333"}, lines_below},
      {"HLN per line at the limit", hln_lines, 'T', 'N', 2100, {"HLN 1025390"}, below},
      {"HLN per line beyond the limit", hln_lines, 'T', 'N', 3000, {"HLN 1025390"}, below},
      {"HLN clocks", hln_clocks, 'N', 'N', 2100, {"HLN 1909090909"}, 1909090909 / odd_clock, odd_clock},
      {"HLN clocks that land on the limit", hln_clocks, 'N', 'N', 2100, {"HLN 2100000000"}, 2100},
      {"AET counts of line times", aet_count_lines, 'N', 'N', 2100, {"AET 23333333"}, 23333333 * 0.9e-4},
      {"register count", stored_lines, 'N', 'N', 2100, {"!TGW 0x1A,0x239A95"}, lines_below},
      {"shutter form of the normal mode", hln_by_amd_n, 'N', 'N', 2100, {"SHT 2333333"}, lines_below},
      {"clock form of the normal mode",
       hln_by_amd_n,
       'N',
       'S',
       2100,
       {"HLN 1909090909"},
       1909090909 / odd_clock,
       odd_clock},
      {"clock form of the I letter",
       hln_by_amd_i,
       'I',
       'B',
       2100,
       {"HLN 1909090909"},
       1909090909 / odd_clock,
       odd_clock},
      {"10 us form that lands on the limit", hln_by_amd_i, 'E', 'B', 2100, {"EST 210000001"}, 2100},
      {"HLN lines of the TDI mode", hln_hlx_frames, 'T', 'N', 2100, {"HLN 1025390"}, -1},
      {"HLX lines just under the limit", hln_hlx_lines, 'X', 'N', 2099.999, {"HLX 1025390"}, below},
      {"a count whose time stays within the limit",
       hln_hlx_lines,
       'X',
       'N',
       1000,
       {"HLX 488282"},
       488282 * 2048 / k_clock},
      {"no announced limit", hln_lines, 'T', 'N', 2100, {"HLN 1025391"}, 1025391 * 2048 / k_clock, k_clock, false},
  };
  timing->maximum = 7200;
  timing->line = 0.9e-3;
  timing->frame = 9e-3;
  vexa_camstate& c = state();
  c.m_lineTime = 0.9e-4;
  // Opens the ranges fully, since the fixture's tops, such as 500 for "EST", would cap the counts
  // before the grabber's limit could.
  for (cmd_long* each : {&c.m_cmdSHT, &c.m_cmdFBL, &c.m_cmdEST, &c.m_cmdAET, &c.m_cmdHLN, &c.m_cmdHLX})
    each->set_range(1, INT32_MAX, 1, 1);
  for (const limit_case& each : cases) {
    SCOPED_TRACE(each.what);
    // The flag lives in the view and outlasts a row, so it is set or cleared each time.
    if (each.announced) {
      view->m_channelInfo.flags |= 0x20000000;
    } else {
      view->m_channelInfo.flags &= ~0x20000000U;
    }
    in_kind(each.kind, each.amd);
    timing->framesUp = each.framesUp;
    c.m_timingClock = each.clock;
    c.m_cmdSMD.store_value(each.smd);
    c.m_cmdNMD.store_value('N');
    for (cmd_long* each : {&c.m_cmdSHT, &c.m_cmdFBL, &c.m_cmdEST, &c.m_cmdAET, &c.m_cmdHLN, &c.m_cmdHLX})
      each->store_value(1);
    // Must follow the flag, clock and kind of the row, so that the range used by set() belongs to
    // this row.
    rebuild(false);
    const size_t before = camera.log().size();
    EXPECT_EQ(set(each.requested).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), each.sent);
    if (each.shown >= 0) {
      EXPECT_NEAR(exposure().get_value(), each.shown, 1e-9);
    }
  }
}

// "HLN" of the line modes counts the clocks of one line of the bundle, whose lines "TSG" gives:
// 2100 s is 1367187.5 counts of 1536 clocks, and exactly 2100000 counts of 1000 clocks.
TEST_F(exposure_group_test, the_bundle_lines_decide_which_hln_count_stays_within_the_limit) {
  struct bundle_case {
    int32_t lines;
    std::string sent;
  };
  vexa_camstate& c = state();
  timing->maximum = 7200;
  view->m_channelInfo.flags |= 0x20000000;
  in_kind(exposure_kind::hln_lines, 'T');
  // The fixture leaves this command unsupported. Here it is switched on so that the stored number
  // of lines takes the place of 2048.
  c.m_cmdTSG.set_supported();
  c.m_cmdHLN.set_range(1, INT32_MAX, 1, 1);
  for (const bundle_case& each : {bundle_case{1536, "HLN 1367187"}, bundle_case{1000, "HLN 2100000"}}) {
    SCOPED_TRACE(each.lines);
    c.m_cmdTSG.store_value(each.lines);
    c.m_cmdHLN.store_value(1);
    rebuild(false);
    const size_t before = camera.log().size();
    // 1536 lines would round up to 1367188 counts and pass 2100 s, so one is taken off; 1000 lines
    // land exactly on the limit. The shown time is not checked, because the fake reads "HLN" back
    // with its fixed height.
    EXPECT_EQ(set(2100).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), std::vector<std::string>{each.sent});
  }
}

TEST_F(exposure_group_test, the_default_stays_inside_the_range_when_the_shortest_exposure_lies_outside) {
  struct case_row {
    double minimum, maximum, shortest, expected;
  };
  // Shortest exposures below the range, one of them by just 0.7 us, give the minimum; one above it
  // gives the maximum; one inside is used as it is.
  for (const case_row& row : {case_row{3.601, 7200, 0.02, 3.601}, case_row{0.0678918, 10, 0.0678911, 0.0678918},
                              case_row{1e-3, 0.0021845, 0.00258, 0.0021845}, case_row{1e-3, 10, 0.005, 0.005}}) {
    timing->minimum = row.minimum;
    timing->maximum = row.maximum;
    timing->shortest = row.shortest;
    for (bool opening : {true, false}) {
      rebuild(opening);
      EXPECT_DOUBLE_EQ(exposure().get_default(), row.expected) << row.shortest << (opening ? " at open" : " later");
    }
  }
}

TEST_F(exposure_group_test, the_view_index_needs_a_property_with_views) {
  in_kind(exposure_kind::sht_lines);
  // View 2 is asked of a property without the views attribute, so the time itself, though in
  // range, is not what gets refused.
  EXPECT_EQ(set(0.005, 2 << 24).code(), ZYRAERR_NOTWRITABLE);
  // A time below the range is held to its shortest, not refused.
  EXPECT_EQ(set(-1).code(), ZYRA_OK);
}

}  // namespace
}  // namespace zyra
