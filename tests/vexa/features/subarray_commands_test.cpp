// How a subarray reaches the camera for each readout-area class: the sends and their order, the
// pending values, the folded two-view windows and the refusals.
#include "vexa/features/subarray_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../driver/vexa_view_fixture.h"

namespace zyra {
namespace {

using sim::vexa_value;

// Both fixtures in these tests are built on this one model, which is static and so outlives them.
// SHO to SVW count over the whole 2048 sensor, while SDV starts with a height of 1024, one half.
// The entries give ranges but no steps; the steps are set on the view's own commands by the
// fixtures.
const sim::vexa_model& camera_model() {
  static const sim::vexa_model model{
      .model = "Z6199-04",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-04", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "AMD", .value = "N", .kind = vexa_value::letter, .letters = "NLD"},
                   {.name = "SMD", .value = "N", .kind = vexa_value::letter, .letters = "NAWSL"},
                   {.name = "SSM", .value = "A", .kind = vexa_value::letter, .letters = "AN"},
                   {.name = "NMD", .value = "N", .kind = vexa_value::letter, .letters = "NSF"},
                   {.name = "SHO", .value = "0", .kind = vexa_value::integer, .min = 0, .max = 2048},
                   {.name = "SHW", .value = "2048", .kind = vexa_value::integer, .min = 1, .max = 2048},
                   {.name = "SVO", .value = "0", .kind = vexa_value::integer, .min = 0, .max = 2048},
                   {.name = "SVW", .value = "2048", .kind = vexa_value::integer, .min = 1, .max = 2048},
                   {.name = "SHT", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 100000},
                   {.name = "FBL", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 65535},
                   {.name = "SHA", .value = "F"},
                   {.name = "SVA", .value = "F"},
                   {.name = "SDH", .value = "0,0,2048"},
                   {.name = "SDV", .value = "0,0,1024"},
                   {.name = "WET", .value = "0US"},
                   {.name = "AET", .value = "0US"}}};
  return model;
}

constexpr int32_t k_sensor = 2048;

// Letters, ranges and steps are set after the open, so the tests work with these values whatever
// the open has left in the commands. The starting window is the full sensor with AMD and SMD at N.
struct subarray_commands : vexa_view_fixture {
  subarray_commands() : vexa_view_fixture(camera_model()) {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-04", k_testType, ident_flag::cfg), nullptr));
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
    vexa_camstate& c = v.camera();
    c.m_cmdAMD.allow_letters("NLD");
    c.m_cmdSMD.allow_letters("NAWSL");
    c.m_cmdSSM.allow_letters("AN");
    c.m_cmdNMD.allow_letters("NSF");
    // The largest offset, 2044, leaves room for the smallest size, 4, so that the two ranges
    // together end exactly at 2048.
    for (cmd_long* cmd : {&c.m_cmdSHO, &c.m_cmdSVO}) cmd->set_range(0, k_sensor - 4, 4, 0);
    for (cmd_long* cmd : {&c.m_cmdSHW, &c.m_cmdSVW}) cmd->set_range(4, k_sensor, 4, k_sensor);
    // Region offsets go in steps of 8 and sizes in steps of 16, coarser than the 4 of SHO and SHW.
    // That is why the same request, 100 and 1000, goes out unchanged in line mode but as 96 and
    // 1008 in a region.
    c.m_cmdSDH.set_entry(cmd_SDHV::first_offset, 0, k_sensor, 8, 0);
    c.m_cmdSDH.set_entry(cmd_SDHV::second_offset, 0, k_sensor, 8, 0);
    c.m_cmdSDH.set_entry(cmd_SDHV::first_size, 8, k_sensor, 16, k_sensor);
    c.m_cmdSDH.set_entry(cmd_SDHV::second_size, 8, k_sensor, 16, k_sensor);
    // The vertical regions count rows within one half of the sensor, so offsets and sizes end at
    // 1024 and any row can be a start.
    for (int entry : {cmd_SDHV::first_offset, cmd_SDHV::second_offset}) c.m_cmdSDV.set_entry(entry, 0, 1024, 1, 0);
    for (int entry : {cmd_SDHV::first_size, cmd_SDHV::second_size}) c.m_cmdSDV.set_entry(entry, 1, 1024, 1, 1024);
    present('N', 'N', 0, k_sensor, 0, k_sensor);
  }
  ~subarray_commands() override { view->close(false).ignore(); }

  vexa_camstate& state() { return view->camera(); }
  group_context context() { return view->context(); }
  // Sets what the view believes the camera holds, without sending anything. The apply functions
  // compare a request with these values, so a test calls this before each case to fix the window
  // it starts from.
  void present(char amd, char smd, int32_t hpos, int32_t hsize, int32_t vpos, int32_t vsize) {
    vexa_camstate& c = state();
    c.m_cmdAMD.store_value(amd);
    c.m_cmdSMD.store_value(smd);
    c.m_cmdSHO.store_value(hpos);
    c.m_cmdSHW.store_value(hsize);
    c.m_cmdSVO.store_value(vpos);
    c.m_cmdSVW.store_value(vsize);
  }
  // Take the mark right before the call under test; sent_since() then returns the commands logged
  // after it, in order.
  size_t mark() const { return camera.log().size(); }
  std::vector<std::string> sent_since(size_t first) const {
    const std::vector<std::string> all = camera.log();
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
  }
};

// fromPos and fromSize are the window held before the call, pos and size the one asked for. The
// commands are compared in order, and an empty list means that nothing may go out.
struct window_case {
  const char* what;
  char amd, smd;
  int32_t fromPos, fromSize, pos, size;
  std::vector<std::string> sent;
};

// With AMD at L the window goes out as SHO and SHW, with SMD at W as one SDH region. Other modes
// and a window past the sensor send nothing and still return OK, so a caller cannot tell from the
// result whether the camera was told.
TEST_F(subarray_commands, a_two_view_horizontal_window_goes_out_by_the_line_mode_or_as_a_region) {
  state().m_hsubarrayClass = 13;
  // Shrinking from 0,2048 to 100,1000 sends the width first, since offset 100 with the old width
  // would end at 2148, past 2048. Growing from 512 can send the offset first, as 100 + 512 still
  // fits. Offsets round down to their step and sizes up: 102 becomes 100 and 997 becomes 1000. For
  // the region 1050,998 the size grows to 1008, so the offset falls back to 2048 - 1008 = 1040.
  const window_case cases[] = {
      {"line mode, shrinking: width first", 'L', 'N', 0, 2048, 100, 1000, {"SHW 1000", "SHO 100"}},
      {"line mode, growing: offset first", 'L', 'N', 0, 512, 100, 1000, {"SHO 100", "SHW 1000"}},
      {"line mode, aligned to the steps", 'L', 'N', 0, 2048, 102, 997, {"SHW 1000", "SHO 100"}},
      {"region while SMD is W", 'N', 'W', 0, 2048, 100, 1000, {"SDH 96,96,1008"}},
      {"region moved back inside", 'N', 'W', 0, 2048, 1050, 998, {"SDH 1040,1040,1008"}},
      {"no region in another SMD", 'N', 'N', 0, 2048, 100, 1000, {}},
      {"past the sensor: nothing", 'L', 'N', 0, 2048, 1100, 1000, {}},
  };
  for (const window_case& each : cases) {
    SCOPED_TRACE(each.what);
    present(each.amd, each.smd, each.fromPos, each.fromSize, 0, k_sensor);
    const size_t before = mark();
    EXPECT_EQ(apply_subarray_h(context(), each.pos, each.size).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), each.sent);
  }
}

TEST_F(subarray_commands, a_ranged_vertical_window_keeps_valid_on_the_camera) {
  state().m_vsubarrayClass = 11;
  // Again the size decides the order: growing from 512 to 1024 sends the offset first, shrinking
  // sends the width first. Offset 2048 is above the largest one, 2044, and 1200 + 1000 = 2200 ends
  // past the sensor; both leave the camera untouched and return OK.
  const window_case cases[] = {
      {"growing: offset first", 'N', 'N', 100, 512, 0, 1024, {"SVO 0", "SVW 1024"}},
      {"shrinking: width first", 'N', 'N', 0, 1024, 100, 512, {"SVW 512", "SVO 100"}},
      {"beyond the offset range", 'N', 'N', 0, 1024, 2048, 4, {}},
      {"end past the sensor", 'N', 'N', 0, 1024, 1200, 1000, {}},
  };
  for (const window_case& each : cases) {
    SCOPED_TRACE(each.what);
    present(each.amd, each.smd, 0, k_sensor, each.fromPos, each.fromSize);
    const size_t before = mark();
    EXPECT_EQ(apply_subarray_v(context(), each.pos, each.size).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), each.sent);
  }
}

// SDV carries an offset in the upper half, an offset in the lower half and one shared height. The
// two offsets mirror each other about row 1024, so offset + height + other offset makes 1024
// whenever the window lies in one half.
TEST_F(subarray_commands, a_symmetric_sensor_folds_the_window_about_its_centre) {
  state().m_vsubarrayClass = 12;
  struct fold_case {
    int32_t pos, size;
    const char* sent;
  };
  // Window 1100 to 1200 starts 76 rows below the centre, and its mirror starts at 1024 - 76 - 100
  // = 848. Window 1000 to 1100 has 24 rows above the centre and 76 below; the larger part sets the
  // height, giving 1024 - 76 = 948, then 0 and 76. For 1010 to 1030 the 14 rows above win over the
  // 6 below.
  const fold_case cases[] = {
      {1100, 100, "SDV 848,76,100"},  // below the centre: mirrored into the upper half
      {1000, 100, "SDV 948,0,76"},    // across it, the larger part below
      {1010, 20, "SDV 1010,0,14"},    // across it, the larger part above
      {100, 200, "SDV 100,724,200"},  // above the centre
  };
  for (const fold_case& each : cases) {
    SCOPED_TRACE(each.sent);
    present('N', 'W', 0, k_sensor, 0, k_sensor);
    const size_t before = mark();
    EXPECT_EQ(apply_subarray_v(context(), each.pos, each.size).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), std::vector<std::string>{each.sent});
  }
  present('N', 'N', 0, k_sensor, 0, k_sensor);
  const size_t before = mark();
  EXPECT_EQ(apply_subarray_v(context(), 1100, 100).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty()) << "only SMD W reads the folded region";
}

// The table row gives its window as fractions of the sensor: 2048 * 1/4 = 512 for the position and
// 2048 * 1/2 = 1024 for the size. A request that equals this window is sent as the row's label
// instead of as numbers.
TEST_F(subarray_commands, a_labelled_region_is_chosen_by_the_window_it_holds) {
  vexa_camstate& c = state();
  c.m_hsubarrayClass = 3;
  // The centre half of the sensor.
  c.m_hAreaTable = {
      {.positionNumerator = 1, .positionDenominator = 4, .sizeNumerator = 1, .sizeDenominator = 2, .label = "QCX"}};
  c.m_cmdSHA.add_texts({"F", "QCX"});
  size_t before = mark();
  EXPECT_EQ(apply_subarray_h(context(), 512, 1024).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"SHA QCX"});
  before = mark();
  // No row of the table yields the full width, so this request sends nothing and returns OK.
  EXPECT_EQ(apply_subarray_h(context(), 0, 2048).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
}

// Going from 2048 to 1000 shrinks the window, so SHW is the first send. If SHO followed a refused
// SHW, the camera would be asked for offset 100 with its old width of 2048.
TEST_F(subarray_commands, a_refused_first_send_keeps_the_second_back) {
  state().m_hsubarrayClass = 13;
  present('L', 'N', 0, 2048, 0, k_sensor);
  const size_t before = mark();
  // The camera refuses every try of the first send.
  for (int32_t attempt = 0; attempt < command::k_default_retries; ++attempt)
    camera.inject(attempt, sim::vexa_fault::refused);
  EXPECT_TRUE(apply_subarray_h(context(), 100, 1000).failed());
  const std::vector<std::string> tries(command::k_default_retries, "SHW 1000");
  EXPECT_EQ(sent_since(before), tries);
  EXPECT_EQ(camera.value("SHO"), "0");
  // The stored width stays at what the camera still has, so a later call compares with the true
  // window.
  EXPECT_EQ(state().m_cmdSHW.get_value(), 2048);
}

// In these area classes the apply functions only leave the new values in the commands, where
// get_adjustedvalue() shows them. One mark covers the whole test, so the last check also proves
// that neither direction sent anything.
TEST_F(subarray_commands, pending_windows_wait_for_the_flush_and_a_new_height_marks_fbl) {
  vexa_camstate& c = state();
  c.m_hsubarrayClass = 2;
  c.m_capFlags.set(capability::fbl_on_vertical_change);
  const size_t before = mark();
  EXPECT_EQ(apply_subarray_h(context(), 100, 1000).code(), ZYRA_OK);
  EXPECT_EQ(c.m_cmdSHO.get_adjustedvalue(), 100);
  EXPECT_EQ(c.m_cmdSHW.get_adjustedvalue(), 1000);
  struct mark_case {
    int32_t areaClass;
    bool marksFbl;
  };
  for (const mark_case each : {mark_case{2, true}, mark_case{8, false}}) {
    SCOPED_TRACE(each.areaClass);
    c.m_vsubarrayClass = each.areaClass;
    // The mark is cleared and the full height restored for each class, so that a mark left by
    // class 2 cannot pass for one set by class 8, and 400 is a new height both times.
    c.m_cmdFBL.m_state.clear(cmd_state::range_reread);
    present('N', 'N', 0, k_sensor, 0, k_sensor);
    EXPECT_EQ(apply_subarray_v(context(), 200, 400).code(), ZYRA_OK);
    EXPECT_EQ(c.m_cmdSVO.get_adjustedvalue(), 200);
    EXPECT_EQ(c.m_cmdSVW.get_adjustedvalue(), 400);
    EXPECT_EQ(c.m_cmdFBL.m_state.has(cmd_state::range_reread), each.marksFbl);
  }
  EXPECT_TRUE(sent_since(before).empty());
}

// The arguments are the two positions followed by the two sizes. The first call is refused before
// any send, because its second view would end at 2020 + 40 = 2060, past 2048.
TEST_F(subarray_commands, split_views_send_their_regions_and_refuse_one_past_the_sensor) {
  vexa_camstate& c = state();
  c.m_hsubarrayClass = 13;
  c.m_vsubarrayClass = 12;
  present('N', 'W', 0, k_sensor, 0, k_sensor);
  size_t before = mark();
  EXPECT_EQ(apply_split_subarray_h(context(), 100, 2020, 1000, 40).code(), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_TRUE(sent_since(before).empty());
  // Both views share one width, the larger 1000 rounded up to 1008. At that width the second view
  // no longer fits at 1200, so it moves back to 2048 - 1008 = 1040.
  EXPECT_EQ(apply_split_subarray_h(context(), 100, 1200, 1000, 800).code(), ZYRA_OK);
  EXPECT_EQ(apply_split_subarray_v(context(), 10, 20, 100, 200).code(), ZYRA_OK);
  // With this option set, the rows are counted from the other end of the half and the views change
  // places: 1024 - 20 - 100 = 904 comes first, then 1024 - 10 - 100 = 914. Equal heights go out as
  // one number, while the unequal 100 and 200 before were sent as two.
  c.m_areaOptionBits.set(area_option::bottom_exposure_first);
  EXPECT_EQ(apply_split_subarray_v(context(), 10, 20, 100, 100).code(), ZYRA_OK);
  const std::vector<std::string> sent{"SDH 100,1040,1008", "SDV 10,20,100,200", "SDV 904,914,100"};
  EXPECT_EQ(sent_since(before), sent);
}

// Area class 2 is refused, although apply_subarray_v accepts it; class 7 takes the values and
// leaves them pending, with no send.
TEST_F(subarray_commands, the_partial_area_is_left_pending_only_on_its_models) {
  vexa_camstate& c = state();
  c.m_vsubarrayClass = 2;
  EXPECT_EQ(set_partial_area_v(context(), 64, 128).code(), ZYRAERR_NOTSUPPORT);
  c.m_vsubarrayClass = 7;
  const size_t before = mark();
  EXPECT_EQ(set_partial_area_v(context(), 64, 128).code(), ZYRA_OK);
  EXPECT_EQ(c.m_cmdSVO.get_adjustedvalue(), 64);
  EXPECT_EQ(c.m_cmdSVW.get_adjustedvalue(), 128);
  EXPECT_TRUE(sent_since(before).empty());
}

// The grabber is told of a full line only when it fills its own buffers and the window spans the
// sensor's width; the system group follows.
TEST_F(subarray_commands, the_grabber_learns_whether_a_line_spans_the_full_width) {
  zyra_property& target = *view->m_properties.device(prop_index::attach_buffer_target);
  zyra_property& mode = *view->m_properties.device(prop_index::subarray_mode);
  zyra_property& hsize = *view->m_properties.device(prop_index::subarray_hsize);
  // The upper end of this range is the sensor's width, which the cases below reach with k_sensor.
  hsize.set_longrange(4, k_sensor, 4);
  struct width_case {
    int32_t target, mode, hsize, item;
  };
  // With the subarray mode off, the stored width of 1000 does not count and the line is full. With
  // it on, the width decides. For each_frame the item is 0 even at full width.
  const width_case cases[] = {
      {propvalue::attach_buffer_target::every_channel, propvalue::off_on::off, 1000, 1},
      {propvalue::attach_buffer_target::every_channel, propvalue::off_on::on, k_sensor, 1},
      {propvalue::attach_buffer_target::every_channel, propvalue::off_on::on, 1000, 0},
      {propvalue::attach_buffer_target::each_frame, propvalue::off_on::off, k_sensor, 0},
  };
  for (const width_case& each : cases) {
    SCOPED_TRACE(::testing::Message() << each.target << " " << each.mode << " " << each.hsize);
    target.set_value(each.target, 0, true);
    mode.set_value(each.mode, 0, true);
    hsize.set_value(each.hsize, 0, true);
    // Changes noted while the properties were being set are taken out first, so the system group
    // found below comes from the update itself.
    view->m_changes.take(false);
    EXPECT_EQ(update_fullwidth_grabber_item(context()).code(), ZYRA_OK);
    EXPECT_EQ(channel.last_set(GRABITEM_FULLWIDTH_READOUT), each.item);
    EXPECT_TRUE(view->m_changes.peek().values.has(prop_group::system));
  }
}

// A model that counts whole seconds as frames and the rest as milliseconds of lines.
class counting_model final : public timinginfo {
 public:
  // The cast cuts the time down to whole seconds, and the rest is rounded to thousandths: 1.5
  // gives 1 frame and 500 lines, 0.25 gives 0 and 250.
  timing_status time_to_framecount(const vexa_camstate&, double time, frames_and_lines& out) const override {
    out.frames = static_cast<int32_t>(time);
    out.lines = static_cast<int32_t>(std::lround((time - out.frames) * 1000));
    return timing_status::done;
  }
  // The three conversions use different scales, 1000, 10 and 100, so the count in a sent command
  // shows which of them was used. Here 0.7 becomes 7.
  timing_status time_to_fblcount(const vexa_camstate&, double time, int32_t& count) const override {
    count = static_cast<int32_t>(std::lround(time * 10));
    return timing_status::done;
  }
  // Rounding, rather than cutting, keeps a product that falls just under a whole number from
  // losing a count; 0.2 becomes 20.
  timing_status time_to_shtcount(const vexa_camstate&, double time, int32_t& count) const override {
    count = static_cast<int32_t>(std::lround(time * 100));
    return timing_status::done;
  }
};

// For nmd_frames_or_lines the split into frames and lines picks the NMD letter. No whole frame
// gives S with the lines in SHT, no lines left over gives F with the frames in FBL, and a mix such
// as 1.5 gives N with no count at all. The letter goes out before its count.
TEST_F(subarray_commands, the_exposure_goes_out_again_in_the_counts_of_the_exposure_kind) {
  vexa_camstate& c = state();
  c.m_timing = std::make_unique<counting_model>();
  // The three commands are made readable and writable by hand, so the cases do not depend on what
  // the open allowed.
  for (command* cmd : std::initializer_list<command*>{&c.m_cmdNMD, &c.m_cmdSHT, &c.m_cmdFBL}) {
    cmd->m_state.set(cmd_state::readable);
    cmd->m_state.set(cmd_state::writable);
  }
  c.m_cmdSHT.set_range(1, 100000, 1, 1);
  c.m_cmdFBL.set_range(1, 65535, 1, 1);
  zyra_property& exposure = *view->m_properties.device(prop_index::exposure_time);
  struct exposure_case {
    exposure_kind kind;
    double seconds;
    char nmdBefore;
    std::vector<std::string> sent;
  };
  const exposure_case cases[] = {
      {exposure_kind::nmd_frames_or_lines, 0.25, 'N', {"NMD S", "SHT 250"}},
      {exposure_kind::nmd_frames_or_lines, 1.5, 'S', {"NMD N"}},
      {exposure_kind::nmd_frames_or_lines, 3.0, 'N', {"NMD F", "FBL 3"}},
      {exposure_kind::fbl_frames, 0.7, 'N', {"FBL 7"}},
      {exposure_kind::sht_lines, 0.2, 'N', {"SHT 20"}},
      {exposure_kind::aet_time, 0.2, 'N', {}},
  };
  for (const exposure_case& each : cases) {
    SCOPED_TRACE(each.seconds);
    c.m_exposureKindInternal = each.kind;
    // Each nmd_frames_or_lines case starts from a letter other than the one it expects, and both
    // counts start at 1, so every change has to show up as a send.
    c.m_cmdNMD.store_value(each.nmdBefore);
    c.m_cmdSHT.store_value(1);
    c.m_cmdFBL.store_value(1);
    exposure.set_value(each.seconds, 0, true);
    const size_t before = mark();
    EXPECT_EQ(reapply_exposure_counts(context()).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), each.sent);
  }
  // An exposure that the grabber times is left alone.
  c.m_capFlags.set(capability::grabber_timed_exposure);
  // The last case left the exposure at 0.2 and SHT at 1, so this kind would send "SHT 20" as it
  // did above, were it not for the capability.
  c.m_exposureKindInternal = exposure_kind::sht_lines;
  const size_t before = mark();
  EXPECT_EQ(reapply_exposure_counts(context()).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
}

// Type 118 reads 12-bit pixels in pairs; its horizontal window keeps to the steps of that format.
constexpr int32_t k_pairedPixelType = 118;
// ADS offers 12 bits among its values but can be neither read nor written. The tests check
// has_extrapixeltype() on this setup before they rely on its steps.
void setup_paired_pixel_camera(vexa_camstate& camera) {
  setup_test_camera(camera);
  camera.m_cmdADS.set_values({8, 12, 16});
  camera.m_cmdADS.m_state.clear(cmd_state::readable);
  camera.m_cmdADS.m_state.clear(cmd_state::writable);
  camera.m_hsubarrayClass = 2;
}
constexpr model_setup_row k_pairedPixelRows[] = {{.type = k_pairedPixelType, .setup = setup_paired_pixel_camera}};

// The setup rows are handed over before init_camera_info() names the type, and the open comes
// last.
struct paired_pixel_subarray : vexa_view_fixture {
  paired_pixel_subarray() : vexa_view_fixture(camera_model()) {
    test_vexa_view& v = make_view(false);
    v.use_setup_rows(k_pairedPixelRows);
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-04", k_pairedPixelType, ident_flag::cfg), nullptr));
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
  }
  ~paired_pixel_subarray() override { view->close(false).ignore(); }
};

// The format steps of the horizontal window, with "SHO" and "SHW" left pending.
subarraylimits prepare_paired_window(test_vexa_view& view) {
  // The flags and ranges go in before get_subarray_limits() is called, so the limits it returns
  // belong to this setup. Callers take their steps from the result instead of writing them down as
  // numbers.
  vexa_camstate& c = view.camera();
  EXPECT_TRUE(view.has_extrapixeltype());
  c.m_hsubarrayClass = 2;
  for (cmd_long* cmd : {&c.m_cmdSHO, &c.m_cmdSHW}) {
    cmd->m_state.set(cmd_state::readable);
    cmd->m_state.set(cmd_state::writable);
  }
  // The largest offset, 2040, plus the smallest width, 8, again ends at 2048.
  c.m_cmdSHO.set_range(0, k_sensor - 8, 8, 0);
  c.m_cmdSHW.set_range(8, k_sensor, 8, k_sensor);
  subarraylimits limits{};
  int32_t horizontal = 0;
  int32_t vertical = 0;
  EXPECT_EQ(view.get_subarray_limits(limits, horizontal, vertical).code(), ZYRA_OK);
  return limits;
}

TEST_F(paired_pixel_subarray, the_horizontal_window_is_fitted_to_the_format_steps) {
  vexa_camstate& c = view->camera();
  const subarraylimits limits = prepare_paired_window(*view);
  const int32_t pos_step = limits.h_position.step;
  const int32_t size_step = limits.h_size.step;
  // With a step of 1 the values set below would already be aligned, and the test would prove
  // nothing.
  ASSERT_GT(pos_step, 1);
  ASSERT_GT(size_step, 1);
  zyra_property& hpos = *view->m_properties.device(prop_index::subarray_hpos);
  zyra_property& hsize = *view->m_properties.device(prop_index::subarray_hsize);
  // The position lies one below two steps and the width one above two steps. If both steps were 8,
  // that would be 15 and 17, fitted to 8 and 24.
  hpos.set_value(2 * pos_step - 1, 0, true);
  hsize.set_value(2 * size_step + 1, 0, true);
  EXPECT_EQ(fit_subarray_horizontal(view->context()).code(), ZYRA_OK);
  EXPECT_EQ(hpos.get_int(), pos_step) << "the position goes down to its step";
  EXPECT_EQ(hsize.get_int(), 3 * size_step) << "the width up to its step";
  // The highest position leaves room for a window one size step wide.
  EXPECT_EQ(hpos.get_max(), limits.h_size.max - size_step);
  EXPECT_EQ(hsize.get_min(), limits.h_size.min);
  // The fitted values, not the ones first asked for, are what waits in SHO and SHW.
  EXPECT_EQ(c.m_cmdSHO.get_adjustedvalue(), pos_step);
  EXPECT_EQ(c.m_cmdSHW.get_adjustedvalue(), 3 * size_step);
}

// Without a per-view copy of its own, the window is fitted on the property itself, and the
// per-view copies of other properties (here the exposure's) are left alone.
TEST_F(paired_pixel_subarray, a_window_without_view_copies_leaves_the_copies_of_other_properties_alone) {
  vexa_camstate& c = view->camera();
  // W is allowed while SDH can be neither read nor written, which leaves the window without view
  // copies. The view properties are built again afterwards, so that they follow these changes.
  c.m_cmdAMD.allow_letters("W");
  c.m_cmdSDH.m_state.clear(cmd_state::readable);
  c.m_cmdSDH.m_state.clear(cmd_state::writable);
  view->build_viewproperties();
  const view_copies exposure = view_copies_of(view->context(), view_copy_block::exposure_time);
  // The exposure must have copies of its own here, or there would be nothing that the fit could
  // wrongly change.
  ASSERT_TRUE(exposure.exist());
  // Both values are noted before the fit, to be compared with the same copy after it.
  const double exposure_max = exposure.single->get_max();
  const double exposure_value = exposure.single->get_value();
  const subarraylimits limits = prepare_paired_window(*view);
  zyra_property& hpos = *view->m_properties.device(prop_index::subarray_hpos);
  // The id is kept to show that the fit works on this property and leaves its identity as it was.
  const uint32_t hpos_id = hpos.get_id();
  hpos.set_value(2 * limits.h_position.step - 1, 0, true);
  EXPECT_EQ(fit_subarray_horizontal(view->context()).code(), ZYRA_OK);
  EXPECT_EQ(exposure.single->get_max(), exposure_max);
  EXPECT_EQ(exposure.single->get_value(), exposure_value);
  EXPECT_EQ(hpos.get_id(), hpos_id);
  EXPECT_EQ(hpos.get_int(), limits.h_position.step);
}

}  // namespace
}  // namespace zyra
