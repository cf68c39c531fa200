// The corrections group: what each calibration kind offers of the switches, offsets, calibrations,
// memories and image operations, and how the camera takes the writes and re-reads.
#include "vexa/features/corrections_update.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "../driver/vexa_view_fixture.h"
#include "../state_fixture.h"

namespace zyra {
namespace {

namespace pi = prop_index;
namespace cm = propvalue::capture_mode;

// A readout class whose mode code, without patterns, lies outside the codes 2 to 25 that switch
// the corrections of kinds 3 and 4 off.
constexpr int32_t k_specialReadoutClass = 39;

// The simulated camera shared by the fixture. The commands the tests below expect in the log have
// a row here, while "SMD" has none: tests that need it set it up in the camera state with `give`.
// `with_status` works on a copy, so the shared model is not altered.
const sim::vexa_model& corrections_model() {
  using sim::vexa_value;
  static const sim::vexa_model model{
      .model = "Z6199-07",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-07", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "BGC", .value = "F", .kind = vexa_value::letter, .letters = "FO"},
                   {.name = "SHC", .value = "F", .kind = vexa_value::letter, .letters = "FO"},
                   {.name = "PEC", .value = "F", .kind = vexa_value::letter, .letters = "FODN"},
                   {.name = "LUT", .value = "F", .kind = vexa_value::letter, .letters = "FO"},
                   {.name = "IPR", .value = "F", .kind = vexa_value::letter, .letters = "FI"},
                   {.name = "REC", .value = "S", .kind = vexa_value::letter, .letters = "FOS"},
                   {.name = "BGP", .value = "", .kind = vexa_value::parameterless},
                   {.name = "BGD", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 3, .step = 1},
                   {.name = "SHD", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 3, .step = 1},
                   {.name = "SHP", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 3, .step = 1},
                   {.name = "BGE", .value = "0", .kind = vexa_value::integer, .readOnly = true},
                   {.name = "SHE", .value = "0", .kind = vexa_value::integer, .readOnly = true},
                   {.name = "BGO", .value = "0", .kind = vexa_value::integer, .min = 0, .max = 4095, .step = 1},
                   {.name = "BGQ", .value = "S", .kind = vexa_value::letter, .letters = "FOSPDBAE", .readOnly = true},
                   {.name = "SHQ", .value = "X", .kind = vexa_value::letter, .letters = "FX", .readOnly = true},
                   {.name = "UNQ 50", .value = "0,0,64,64"}}};
  return model;
}

// The tests follow one path: `open` brings up the view on the simulated camera, `give` and direct
// writes shape its state, `build` derives the properties from that state, and the sets are then
// judged by the commands in the camera's log. The model is a parameter so that derived fixtures
// can start from other status letters.
struct corrections : vexa_view_fixture {
  explicit corrections(const sim::vexa_model& model = corrections_model()) : vexa_view_fixture(model) {}
  // A test that never got as far as making its view has nothing to close, hence the check. The
  // result of the close is dropped.
  ~corrections() override {
    if (view) view->close(false).ignore();
  }

  // The options are set before the view is made, and the camera is identified before it is opened.
  // A failed ASSERT leaves only this helper, not the test that called it.
  void open(flags<camera_flags2> options2 = {}) {
    options.m_flags2 = options2;
    test_vexa_view& v = make_view();
    ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6199-07", k_testType, ident_flag::cfg), nullptr));
    ASSERT_EQ(v.open(nullptr).code(), ZYRA_OK);
  }
  vexa_camstate& state() { return view->camera(); }
  zyra_property& property(uint32_t index) { return *view->m_properties.device(index); }
  // One pass of the group with both parts; `rebuild` as while the view opens.
  void build(calib_kind kind, bool rebuild = true) {
    // The kind is set directly in the state for each pass, so one opened view can be built as
    // whichever kind a test needs.
    state().m_calibKind = kind;
    // The flag is up only during the pass and is taken down again afterwards, so that the sets of
    // a test run as on a view that is already open.
    view->m_opening = rebuild;
    update_correction_group(view->context(), true, true);
    view->m_opening = false;
  }
  // The test camera has no letters to trigger by: the host's source is offered here.
  void trigger(int32_t source) {
    // The internal source stays on the list beside the one asked for, and the list is replaced
    // before the value is set, so the value is one that is on offer.
    zyra_property& p = property(pi::trigger_source);
    const int32_t offered[] = {propvalue::trigger_source::internal, source};
    p.set_valuelist(offered);
    p.set_value(source, 0, true);
  }
  // `first` is a position in the whole log, taken by the caller as the log's size before the
  // action. The log is copied once into a local, so both iterators belong to the same vector.
  std::vector<std::string> sent_since(size_t first) const {
    const std::vector<std::string> all = camera.log();
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
  }
};

// What one property shows after a pass.
struct shown {
  // The position of the property in the device's table, through which the test looks it up.
  uint32_t index;
  bool readable;
  bool writable;
  // This field and the two after it are compared only when a case gives them. Cases fill the
  // fields by position, so a `std::nullopt` in between skips one check to reach a later one.
  std::optional<std::vector<int32_t>> list = std::nullopt;
  std::optional<bool> effective = std::nullopt;
  std::optional<int32_t> value = std::nullopt;
};

struct kind_case {
  const char* what;
  // The kind passed to `build` once `prepare` has run.
  calib_kind kind;
  // Runs on an opened view before the pass, so what it puts into commands and properties is the
  // pass's input.
  std::function<void(corrections&)> prepare;
  std::vector<shown> expected;
};

// Both switches can be turned on and off and stand at 'F', that is off. A case that shows a switch
// as on after this has the value from somewhere other than the camera's letter.
void offer_calibration_switches(vexa_camstate& c) {
  give(c.m_cmdBGC, "FO", 'F');
  give(c.m_cmdSHC, "FO", 'F');
}

// Each entry is a description, a kind, a preparation and the properties expected after one
// rebuilding pass. In the off and on lists 1 is off and 2 is on, so a list of only {1} means that
// the switch is held off.
const kind_case k_kindCases[] = {
    {"no calibration kind builds nothing",
     calib_kind::none,
     [](corrections& t) { offer_calibration_switches(t.state()); },
     {{pi::subtract, false, false}, {pi::capture_mode, false, false}}},
    {"kind 14 without lettered calibration starts offers normal data only",
     calib_kind::camera_memories,
     [](corrections& t) {
       offer_calibration_switches(t.state());
       // The numbers are minimum, maximum, step and current value. The current 10 is what the
       // sample count shows; it is writable but not effective, as no calibration mode is on offer.
       give(t.state().m_cmdBGN, 1, 100, 1, 10);
       give(t.state().m_cmdBGDLong, 1, 3, 1, 1);
     },
     {{pi::capture_mode, true, false, std::vector<int32_t>{cm::normal_data}},
      {pi::subtract, true, true, std::vector<int32_t>{1, 2}},
      {pi::darkcalib_samples, true, true, std::nullopt, false, 10},
      {pi::store_subtract_image_to_memory, true, true, std::nullopt, false}}},
    {"kind 1 with only normal data leaves CAPTURE MODE alone",
     calib_kind::recursive_filter,
     [](corrections& t) {
       // The filter stands at 'F', so its frame count of 4 can be read and written but has no
       // effect yet.
       give(t.state().m_cmdREC, "FO", 'F');
       give(t.state().m_cmdRCN, 1, 8, 1, 4);
     },
     {{pi::capture_mode, false, false},
      {pi::recursive_filter, true, true, std::vector<int32_t>{1, 2}},
      {pi::recursive_filter_frames, true, true, std::nullopt, false, 4}}},
    {"kind 5 with 8-bit output shows a sixteenth of the offset; outside its modes the switches are off",
     calib_kind::camera_tdi_lut,
     [](corrections& t) {
       offer_calibration_switches(t.state());
       // The output depth stands at 8 bits, at which the offset is shown divided by 16: the
       // camera's 100 becomes 6, with the remainder dropped.
       give(t.state().m_cmdADS, 8, 16, 4, 8);
       give(t.state().m_cmdBGO, 0, 4095, 1, 100);
       t.state().m_cmdBGSChar.allow_letters("SA");
     },
     {{pi::subtract_offset, true, true, std::nullopt, false, 6},
      {pi::subtract, true, false, std::nullopt, false, 1},
      {pi::shading_correction, true, false, std::nullopt, false, 1},
      {pi::capture_mode, true, false, std::vector<int32_t>{cm::normal_data}}}},
    {"kind 4 calibrates only on the internal trigger",
     calib_kind::camera_tdi_internal_only,
     [](corrections& t) {
       offer_calibration_switches(t.state());
       // The commands are only marked as supported and get no numbers, so each memory property
       // offers the single memory 1.
       t.state().m_cmdBGS.set_supported();
       t.state().m_cmdBGP.set_supported();
       t.state().m_cmdSHS.set_supported();
       t.state().m_cmdSHP.set_supported();
       // This class keeps the mode code from switching the corrections off, which leaves the
       // external trigger as what restricts the capture mode to normal data.
       t.state().m_readoutClass = k_specialReadoutClass;
       t.trigger(propvalue::trigger_source::external);
     },
     {{pi::capture_mode, true, false, std::vector<int32_t>{cm::normal_data}},
      {pi::subtract_image_memory, true, true, std::vector<int32_t>{1}, false},
      {pi::shading_data_memory, true, true, std::vector<int32_t>{1}, false}}},
    {"kind 4 on the internal trigger offers both calibrations",
     calib_kind::camera_tdi_internal_only,
     [](corrections& t) {
       offer_calibration_switches(t.state());
       t.state().m_cmdBGS.set_supported();
       t.state().m_cmdSHS.set_supported();
       t.state().m_readoutClass = k_specialReadoutClass;
       // With the internal source the capture mode's list grows from normal data alone to three
       // entries, and the property becomes writable.
       t.trigger(propvalue::trigger_source::internal);
     },
     {{pi::capture_mode, true, true, std::vector<int32_t>{1, 2, 3}, std::nullopt, cm::normal_data}}},
    {"kind 3 on an external trigger holds the switches read only and shows the host's wish for ON",
     calib_kind::camera_tdi,
     [](corrections& t) {
       vexa_camstate& c = t.state();
       offer_calibration_switches(c);
       c.m_viewFlags.set(view_option::capture_mode_choice);
       c.m_calibOptionBits.set(calib_option::kind3_internal_only);
       // The host's wish decides what is shown, not the camera's letter: the subtraction reads 2
       // although "BGC" stands at 'F'. No wish is set for the shading, which therefore lists and
       // shows only 1.
       c.m_subtractRequested = 1;
       t.trigger(propvalue::trigger_source::external);
     },
     {{pi::subtract, true, false, std::vector<int32_t>{1, 2}, false, 2},
      {pi::shading_correction, true, false, std::vector<int32_t>{1}, false, 1},
      {pi::capture_mode, true, false, std::vector<int32_t>{cm::normal_data}}}},
    {"kind 11 shows the host's wish for the subtraction",
     calib_kind::requested_corrections,
     [](corrections& t) {
       offer_calibration_switches(t.state());
       // Again the wish is shown in place of the 'F'. Kind 11 leaves both switches writable,
       // unlike kind 3 above.
       t.state().m_subtractRequested = 1;
     },
     {{pi::subtract, true, true, std::vector<int32_t>{1, 2}, std::nullopt, 2},
      {pi::shading_correction, true, true, std::nullopt, std::nullopt, 1}}},
    {"kind 10 without calibration files offers the one memory and applies the files always",
     calib_kind::driver_files,
     [](corrections&) {},
     {{pi::subtract, true, false, std::vector<int32_t>{2}, std::nullopt, 2},
      {pi::shading_correction, true, false, std::vector<int32_t>{2}, std::nullopt, 2},
      {pi::subtract_image_memory, true, false, std::vector<int32_t>{1}, std::nullopt, 1}}},
    {"kind 9 offers the hot-pixel levels the camera allows, effective with the defect correction",
     calib_kind::defect_hot_pixel_lut,
     [](corrections& t) {
       // Four letters give the four defect modes, and the two letters of "PCL" give the levels 1
       // and 3. The defect correction stands at 'F', so the level is not effective, while the 'O'
       // of "LUT" shows as 2.
       give(t.state().m_cmdPEC, "FODN", 'F');
       give(t.state().m_cmdPCL, "SA", 'S');
       give(t.state().m_cmdLUT, "FO", 'O');
     },
     {{pi::hot_pixel_correct_level, true, true, std::vector<int32_t>{1, 3}, false, 1},
      {pi::defect_correct_mode, true, true, std::vector<int32_t>{1, 2, 3, 4}, std::nullopt, 1},
      {pi::intensity_lut_mode, true, true, std::vector<int32_t>{1, 2}, std::nullopt, 2},
      {pi::intensity_lut_page, true, false, std::vector<int32_t>{1}, false, 1}}},
    {"kind 8 takes the analysis region from the camera",
     calib_kind::defect_contrast_regions,
     [](corrections& t) {
       // One command holds the whole region in four slots: horizontal position, vertical position,
       // width and height. The four different stored values would reveal two slots that had been
       // swapped.
       cmd_long4& unq = t.state().m_cmdUNQ_50;
       unq.set_supported();
       unq.set_regionmode();
       unq.set_slotrange(0, 0, 2048, 0);
       unq.set_slotrange(1, 0, 2048, 0);
       unq.set_slotrange(2, 1, 2048, 64);
       unq.set_slotrange(3, 1, 2048, 64);
       unq.store_values({16, 32, 64, 128});
     },
     {{pi::analysis_region_hpos, true, true, std::nullopt, true, 16},
      {pi::analysis_region_vpos, true, true, std::nullopt, true, 32},
      {pi::analysis_region_hsize, true, true, std::nullopt, true, 64},
      {pi::analysis_region_vsize, true, true, std::nullopt, true, 128}}},
    {"kind 7 while the camera accumulates: no dark or shading data",
     calib_kind::camera_status_calib,
     [](corrections& t) {
       vexa_camstate& c = t.state();
       offer_calibration_switches(c);
       // The 'I' means that the camera is accumulating, and the off entry is then all that either
       // switch offers.
       give(c.m_cmdIPR, "FI", 'I');
       give(c.m_cmdBGDLong, 1, 3, 1, 1);
       // For kind 14 a finished dark calibration makes the store effective, as a later test shows.
       // Here the store stays without effect all the same while the camera accumulates.
       t.view->m_darkCalibDone = 1;
     },
     {{pi::subtract, true, false, std::vector<int32_t>{1}},
      {pi::shading_correction, true, false, std::vector<int32_t>{1}},
      {pi::store_subtract_image_to_memory, true, true, std::nullopt, false}}},
    {"kind 7 takes the access of a dark or shading property from its command also where it is missing",
     calib_kind::camera_status_calib,
     [](corrections& t) {
       give(t.state().m_cmdIPR, "FI", 'F');
       give(t.state().m_cmdBGN, 1, 100, 1, 10);
       // These properties start as readable and writable although their commands are missing. The
       // pass therefore has to take the access away; leaving the attributes untouched would fail
       // the case.
       for (uint32_t index : {pi::subtract_offset, pi::shading_calib_samples, pi::store_shading_data_to_memory}) {
         t.property(index).set_attribute(prop_attr::readable | prop_attr::writable);
       }
     },
     {{pi::darkcalib_samples, true, true, std::nullopt, false, 10},
      {pi::subtract_offset, false, false},
      {pi::shading_calib_samples, false, false},
      {pi::store_shading_data_to_memory, false, false}}},
    {"kind 7 on an external trigger offers THROUGH only",
     calib_kind::camera_status_calib,
     [](corrections& t) {
       // The command offers both letters, so it is the external trigger that reduces the list to
       // through.
       give(t.state().m_cmdIPR, "FI", 'F');
       t.trigger(propvalue::trigger_source::external);
     },
     {{pi::imageop_mode, true, false, std::vector<int32_t>{propvalue::imageop_mode::through}}}},
    {"kind 13 in the dual readout holds subtraction and defect correction at OFF",
     calib_kind::camera_z6125_49,
     [](corrections& t) {
       vexa_camstate& c = t.state();
       // Both corrections stand at 'O' in the camera, yet the dual readout, 'D' in "SMD", leaves
       // them only the off entry. The offset stays writable and keeps showing 10, without effect.
       give(c.m_cmdBGC, "FO", 'O');
       give(c.m_cmdPEC, "FODN", 'O');
       give(c.m_cmdSMD, "ND", 'D');
       give(c.m_cmdBGO, 0, 255, 1, 10);
       // Support for a dark calibration alone is not enough in this readout: the capture mode
       // still lists normal data only.
       c.m_cmdBGS.set_supported();
     },
     {{pi::subtract, true, false, std::vector<int32_t>{1}},
      {pi::defect_correct_mode, true, false, std::vector<int32_t>{1}},
      {pi::subtract_offset, true, true, std::nullopt, false, 10},
      {pi::capture_mode, true, false, std::vector<int32_t>{cm::normal_data}}}},
    {"kind 6 calibrates in TDI through the device buffer",
     calib_kind::camera_tdi_jig,
     [](corrections& t) {
       vexa_camstate& c = t.state();
       offer_calibration_switches(c);
       // The calibrations appear when several things come together: their start commands, the
       // view's option for choosing a capture mode, TDI as the sensor mode and the device buffer
       // set to through.
       c.m_cmdBGS.set_supported();
       c.m_cmdSHS.set_supported();
       c.m_viewFlags.set(view_option::capture_mode_choice);
       t.property(pi::sensor_mode).add_listvalue(propvalue::sensor_mode::tdi);  // beside the test camera's own
       t.property(pi::sensor_mode).set_value(propvalue::sensor_mode::tdi, 0, true);
       t.property(pi::device_buffer_mode).set_value(propvalue::device_buffer_mode::thru, 0, true);
     },
     {{pi::capture_mode, true, true, std::vector<int32_t>{1, 2, 3}, std::nullopt, cm::normal_data},
      {pi::subtract, true, true, std::vector<int32_t>{1, 2}}}},
    {"kind 6 outside TDI offers normal data only",
     calib_kind::camera_tdi_jig,
     [](corrections& t) {
       // The start command, the view option and the buffer mode are as in the case before, but TDI
       // is not set, and that removes the dark calibration from the list.
       vexa_camstate& c = t.state();
       c.m_cmdBGS.set_supported();
       c.m_viewFlags.set(view_option::capture_mode_choice);
       t.property(pi::device_buffer_mode).set_value(propvalue::device_buffer_mode::thru, 0, true);
     },
     {{pi::capture_mode, true, false, std::vector<int32_t>{cm::normal_data}}}},
    {"kind 15 without accumulation builds no image operation",
     calib_kind::defect_imageop,
     [](corrections& t) { give(t.state().m_cmdIPR, "F", 'F'); },
     {{pi::imageop_mode, false, false}}},
};

// The fixture already derives from gtest's Test, so only the parameter interface is added;
// `TestWithParam` would bring in a second Test base.
struct calibration_kinds : corrections, ::testing::WithParamInterface<kind_case> {};

TEST_P(calibration_kinds, list_their_properties) {
  const kind_case& c = GetParam();
  open();
  // The preparation comes after the opening, which fills the camera state, and before the build,
  // which reads it.
  c.prepare(*this);
  build(c.kind);
  for (const shown& want : c.expected) {
    const zyra_property& p = property(want.index);
    SCOPED_TRACE(std::string(p.get_name()));
    EXPECT_EQ(p.is_readable(), want.readable);
    EXPECT_EQ(p.is_writable(), want.writable);
    if (want.list) {
      // A span has no comparison of its own, so the list is copied into a vector. The comparison
      // covers the order as well as the values.
      const std::span<const int32_t> list = p.get_valuelist();
      EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), *want.list);
    }
    if (want.effective) {
      EXPECT_EQ(p.is_effective(), *want.effective);
    }
    if (want.value) {
      EXPECT_EQ(p.get_int(), *want.value);
    }
  }
}

// The cases are named by their position, as gtest accepts only letters and digits safely in a test
// name and the descriptions contain spaces. Inserting a case renumbers those after it.
INSTANTIATE_TEST_SUITE_P(each, calibration_kinds, ::testing::ValuesIn(k_kindCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(corrections, kind_10_with_the_drivers_own_correction_offers_off_and_on) {
  open(camera_flags2::option_z50107);
  // The same kind without the option lists only 2 for the subtraction and the shading and holds
  // them read only. With the option the three switches can be turned off, and they still start as
  // on.
  build(calib_kind::driver_files);
  for (uint32_t index : {pi::subtract, pi::shading_correction, pi::defect_correct_mode}) {
    const zyra_property& p = property(index);
    SCOPED_TRACE(std::string(p.get_name()));
    EXPECT_TRUE(p.is_writable());
    const std::span<const int32_t> list = p.get_valuelist();
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(p.get_int(), propvalue::off_on::on);
  }
}

TEST_F(corrections, a_store_becomes_effective_once_its_calibration_has_finished) {
  open();
  give(state().m_cmdBGC, "FO", 'F');
  give(state().m_cmdBGDLong, 1, 3, 1, 1);
  build(calib_kind::camera_memories);
  EXPECT_FALSE(property(pi::store_subtract_image_to_memory).is_effective());
  // The end of the calibration is imitated by setting the view's flag directly; the property
  // changes only with the next pass.
  view->m_darkCalibDone = 1;
  // This pass runs without the rebuild, so an ordinary update of an open view must be enough to
  // make the store effective.
  build(calib_kind::camera_memories, false);
  EXPECT_TRUE(property(pi::store_subtract_image_to_memory).is_effective());
}

// ---- writes and reads ----

TEST_F(corrections, the_capture_mode_sets_the_calibration_state_and_marks_the_timing) {
  open();
  state().m_cmdBGS.set_supported();
  give(state().m_cmdBGC, "FO", 'F');
  build(calib_kind::subtract_shading);
  zyra_property& mode = property(pi::capture_mode);
  // The changes recorded so far are taken and dropped, so the timing found below comes from
  // setting the capture mode and not from opening or building.
  view->m_changes.take(false);
  ASSERT_EQ(view->set_imageproc_property(&mode, cm::dark_calibration).code(), ZYRA_OK);
  EXPECT_EQ(view->m_calibState.load(), 0x20000001u);
  EXPECT_TRUE(view->m_changes.take(false).values.has(prop_group::timing));
  // Going back does not clear the state to zero: normal data has its own value, 0x10000001, beside
  // 0x20000001 for the dark calibration. The timing is marked in both directions, looked up once
  // among the values and once among the attributes.
  ASSERT_EQ(view->set_imageproc_property(&mode, cm::normal_data).code(), ZYRA_OK);
  EXPECT_EQ(view->m_calibState.load(), 0x10000001u);
  EXPECT_TRUE(view->m_changes.take(false).attributes.has(prop_group::timing));
  EXPECT_EQ(mode.get_int(), cm::normal_data);
}

TEST_F(corrections, a_calibration_holds_the_interframe_command_at_its_override_letter) {
  open();
  state().m_cmdBGS.set_supported();
  give(state().m_cmdBGC, "FO", 'F');
  give(state().m_cmdREC, "FOS", 'O');
  // The override letter differs from the current 'O', so holding the command there and releasing
  // it are both visible in the log.
  state().m_cmdREC.set_altletter('F');
  trigger(propvalue::trigger_source::internal);
  build(calib_kind::subtract_shading);
  zyra_property& mode = property(pi::capture_mode);
  const size_t first = camera.log().size();
  ASSERT_EQ(view->set_imageproc_property(&mode, cm::dark_calibration).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first), (std::vector<std::string>{"REC F"}));
  ASSERT_EQ(view->set_imageproc_property(&mode, cm::normal_data).code(), ZYRA_OK);
  // The list still starts at `first`, so it shows both steps: 'F' for the length of the
  // calibration, then the letter that stood before it, 'O'.
  EXPECT_EQ(sent_since(first), (std::vector<std::string>{"REC F", "REC O"}));
}

TEST_F(corrections, leaving_accumulation_gives_the_subarray_readout_and_the_asked_corrections_back) {
  open();
  vexa_camstate& c = state();
  give(c.m_cmdIPR, "FI", 'I');
  give(c.m_cmdBGC, "FO", 'F');
  give(c.m_cmdSMD, "NAS", 'S');
  trigger(propvalue::trigger_source::external);
  build(calib_kind::camera_status_calib);
  zyra_property& mode = property(pi::imageop_mode);
  // On an external trigger the pass leaves this property read only, as a case above shows. The
  // access is opened by hand so that the set can be tried.
  mode.set_attribute(prop_attr::readable | prop_attr::writable);
  property(pi::subarray_mode).set_value(propvalue::off_on::on, 0, true);
  // The auxiliary value keeps what the host asked for while accumulation holds the switch off. It
  // is the source of the "BGC O" below, since the camera's own letter stands at 'F'.
  property(pi::subtract).set_aux_value(propvalue::off_on::on, true);
  const size_t first = camera.log().size();
  ASSERT_EQ(view->set_imageproc_property(&mode, propvalue::imageop_mode::through).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first), (std::vector<std::string>{"IPR F", "BGC O"}));
  // The readout change is only noted as pending and is not among the commands sent. Its effective
  // letter is already 'N', although 'S' was stored.
  EXPECT_TRUE(c.m_cmdSMD.is_pending());
  EXPECT_EQ(c.m_cmdSMD.get_effectivevalue(), 'N');  // this readout class has no partial subarray
  EXPECT_EQ(mode.get_int(), propvalue::imageop_mode::through);
}

TEST_F(corrections, a_kind_7_calibration_takes_accumulation_off_and_normal_data_puts_it_back) {
  open();
  vexa_camstate& c = state();
  give(c.m_cmdIPR, "FI", 'I');
  give(c.m_cmdBGC, "FO", 'F');
  give(c.m_cmdSHC, "FO", 'F');
  give(c.m_cmdAMD, "N", 'N');
  give(c.m_cmdSMD, "N", 'N');
  // The commands looked at when accumulation is put back get values that already fit, so that only
  // the image operation and the subtraction have something to send.
  give(c.m_cmdSPX, 1, 4, 1, 1);
  give(c.m_cmdACN, 0, 100, 1, 0);
  c.m_cmdBGS.set_supported();
  c.m_viewFlags.set(view_option::capture_mode_choice);
  build(calib_kind::camera_status_calib);
  zyra_property& mode = property(pi::capture_mode);
  property(pi::subtract).set_aux_value(propvalue::off_on::on, true);
  // The auxiliary values hold the host's two wishes: subtraction on and accumulation. The
  // calibration first ends accumulation, which lets the wished subtraction through as "BGC O".
  property(pi::imageop_mode).set_aux_value(propvalue::imageop_mode::accumulate, true);
  const size_t first = camera.log().size();
  ASSERT_EQ(view->set_imageproc_property(&mode, cm::dark_calibration).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first), (std::vector<std::string>{"IPR F", "BGC O"}));
  // A new mark, so that the way back is checked alone. It runs in the opposite order: the
  // subtraction goes off first, and then accumulation starts.
  const size_t back = camera.log().size();
  ASSERT_EQ(view->set_imageproc_property(&mode, cm::normal_data).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(back), (std::vector<std::string>{"BGC F", "IPR I"}));  // "SMD" and "ACN" stand already
}

TEST_F(corrections, the_image_operation_of_a_kind_without_one_is_only_stored) {
  open();
  build(calib_kind::defect_hot_pixel_lut);
  zyra_property& mode = property(pi::imageop_mode);
  // Kind 9 builds no image operation, so access and list are supplied by hand. The set then
  // succeeds by storing the value, and no command follows.
  mode.set_attribute(prop_attr::readable | prop_attr::writable);
  mode.set_valuelist(std::vector<int32_t>{2, 6});
  const size_t first = camera.log().size();
  EXPECT_EQ(view->set_imageproc_property(&mode, propvalue::imageop_mode::accumulate).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(first).empty());
  EXPECT_EQ(mode.get_int(), propvalue::imageop_mode::accumulate);
}

TEST_F(corrections, the_lookup_table_is_not_switched_while_a_capture_runs) {
  open();
  give(state().m_cmdLUT, "FO", 'F');
  build(calib_kind::defect_hot_pixel_lut);
  zyra_property& mode = property(pi::intensity_lut_mode);
  // The grabber channel now reports a running capture. The set must then answer busy before it
  // sends anything, and the mode must keep its old value.
  channel.values[GRABITEM_CAPTURE_BUSY] = 1;
  const size_t first = camera.log().size();
  EXPECT_EQ(view->set_imageproc_property(&mode, propvalue::intensity_lut_mode::page).code(), ZYRAERR_BUSY);
  EXPECT_TRUE(sent_since(first).empty());
  EXPECT_EQ(mode.get_int(), propvalue::intensity_lut_mode::through);
  // The entry is removed again, so the view is not closed with a capture still reported.
  channel.values.erase(GRABITEM_CAPTURE_BUSY);
}

TEST_F(corrections, the_lookup_table_sends_only_a_change) {
  open();
  give(state().m_cmdLUT, "FO", 'F');
  build(calib_kind::defect_hot_pixel_lut);
  zyra_property& mode = property(pi::intensity_lut_mode);
  const size_t first = camera.log().size();
  // The mode is already through, so the set succeeds without a command. Only the change to page
  // reaches the camera, as 'O'.
  EXPECT_EQ(view->set_imageproc_property(&mode, propvalue::intensity_lut_mode::through).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(first).empty());
  EXPECT_EQ(view->set_imageproc_property(&mode, propvalue::intensity_lut_mode::page).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first), (std::vector<std::string>{"LUT O"}));
  EXPECT_EQ(mode.get_int(), propvalue::intensity_lut_mode::page);
}

// Each test starts from a region of 64 by 64 at the origin, already built into the four
// properties. The positions run from 0 to 2048 and the sizes from 1 to 2048; the region has to be
// in the state before the build, which takes the property values from it.
struct analysis_region : corrections {
  analysis_region() {
    open();
    cmd_long4& unq = state().m_cmdUNQ_50;
    unq.set_supported();
    unq.set_regionmode();
    unq.set_slotrange(0, 0, 2048, 0);
    unq.set_slotrange(1, 0, 2048, 0);
    unq.set_slotrange(2, 1, 2048, 64);
    unq.set_slotrange(3, 1, 2048, 64);
    unq.store_values({0, 0, 64, 64});
    build(calib_kind::defect_contrast_regions);
  }
};

TEST_F(analysis_region, a_region_that_fits_goes_to_the_camera) {
  // The camera's ranges carry no step; every pixel between the ends is a valid offset.
  EXPECT_TRUE(property(pi::analysis_region_hpos).is_validvalue(100));
  const size_t first = camera.log().size();
  EXPECT_EQ(view->set_imageproc_property(&property(pi::analysis_region_hpos), 100).code(), ZYRA_OK);
  // One changed number sends the whole region: the new position goes out together with the three
  // values that stay.
  EXPECT_EQ(sent_since(first), (std::vector<std::string>{"UNQ 50,100,0,64,64"}));
  EXPECT_EQ(state().m_cmdUNQ_50.get_current(0), 100);
}

TEST_F(analysis_region, a_region_past_the_sensor_is_stored_and_not_sent) {
  const size_t first = camera.log().size();
  // 2000 is within the position's own range, but with the width of 64 the region would end at
  // 2064, past 2048. The set still succeeds and keeps the value, so a later size can make the
  // region fit.
  EXPECT_EQ(view->set_imageproc_property(&property(pi::analysis_region_hpos), 2000).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(first).empty());
  EXPECT_EQ(property(pi::analysis_region_hpos).get_int(), 2000);
}

TEST_F(analysis_region, horizontal_binning_leaves_the_region_writable_but_not_effective) {
  state().m_readoutClass = 2;  // "SMD" 'S' bins by 2
  give(state().m_cmdSMD, "NS", 'S');
  // The pass after the mode change runs without a rebuild. Binning takes away only the effect; the
  // properties stay writable so that a region can be prepared meanwhile.
  build(calib_kind::defect_contrast_regions, false);
  for (uint32_t index :
       {pi::analysis_region_hpos, pi::analysis_region_vpos, pi::analysis_region_hsize, pi::analysis_region_vsize}) {
    EXPECT_TRUE(property(index).is_writable()) << index;
    EXPECT_FALSE(property(index).is_effective()) << index;
  }
  // Back at 'N' nothing is binned, and the next pass makes the region effective again without it
  // being set anew.
  give(state().m_cmdSMD, "NS", 'N');
  build(calib_kind::defect_contrast_regions, false);
  EXPECT_TRUE(property(pi::analysis_region_hpos).is_effective());
}

TEST_F(analysis_region, a_refused_transfer_answers_the_failure_and_keeps_the_old_value) {
  // This fault stays until it is replaced, unlike the single one of `inject`. It is lifted
  // straight after the set, so closing the view is not refused as well.
  camera.inject_always(sim::vexa_fault::refused);
  EXPECT_TRUE(view->set_imageproc_property(&property(pi::analysis_region_hpos), 100).failed());
  camera.inject_always(sim::vexa_fault::none);
  EXPECT_EQ(property(pi::analysis_region_hpos).get_int(), 0);
  // Neither the property nor the command's stored value may move on a failure; otherwise the next
  // set would send a region based on a position the camera never took.
  EXPECT_EQ(state().m_cmdUNQ_50.get_current(0), 0);
}

TEST_F(corrections, a_filter_the_grabber_refuses_answers_the_failure_and_keeps_the_old_mode) {
  open();
  state().m_optionBits.set(output_option::high_contrast_emulation);
  build(calib_kind::defect_contrast_regions);
  zyra_property& mode = property(pi::high_contrast_mode);
  ASSERT_EQ(mode.get_int(), 0);
  // The refusal comes from the grabber and not from the camera: the request for the filter is
  // listed as refused, and its failure reaches the caller as not supported.
  channel.refusedRequests.insert(GRABREQ_B800);
  EXPECT_EQ(view->set_imageproc_property(&mode, 2).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(mode.get_int(), 0);
  channel.refusedRequests.clear();
  // The same value is set again once the request is accepted. The first failure has left nothing
  // behind that would block it.
  EXPECT_EQ(view->set_imageproc_property(&mode, 2).code(), ZYRA_OK);
  EXPECT_EQ(mode.get_int(), 2);
}

TEST_F(corrections, the_drivers_own_defect_correction_sends_nothing) {
  open(camera_flags2::option_z50107);
  build(calib_kind::driver_files);
  const size_t first = camera.log().size();
  EXPECT_EQ(
      view->set_imageproc_property(&property(pi::defect_correct_mode), propvalue::defect_correct_mode::off).code(),
      ZYRA_OK);
  EXPECT_TRUE(sent_since(first).empty());
  EXPECT_EQ(property(pi::defect_correct_mode).get_int(), propvalue::defect_correct_mode::off);
}

TEST_F(corrections, kind_1_reads_the_spot_noise_reducer_and_the_recursive_filter_from_one_letter) {
  open();
  give(state().m_cmdREC, "FOS", 'F');
  build(calib_kind::recursive_filter);
  zyra_property& spot = property(pi::spot_noise_reducer);
  // The property is made readable by hand so that the read is accepted.
  spot.set_attribute(prop_attr::readable);
  ASSERT_EQ(view->read_propertyvalue(&spot, spot.get_id()).code(), ZYRA_OK);
  EXPECT_EQ(spot.get_int(), propvalue::off_on::on);
  // One letter answers both properties: 'F' reads as on for the spot noise reducer and as off for
  // the recursive filter.
  EXPECT_EQ(property(pi::recursive_filter).get_int(), propvalue::off_on::off);
}

// ---- the image-processing answers of the camera ----

TEST_F(corrections, a_calibration_status_comes_from_the_cameras_status_letter) {
  open();
  // The state is given 'F' while the simulated camera stands at 'S'. The status found below
  // belongs to 'S', which shows that the camera is asked and the stored letter is not used.
  give(state().m_cmdBGQ, "FOSPDBAE", 'F');
  give(state().m_cmdSHQ, "FX", 'F');
  int32_t status = -1;
  ASSERT_EQ(view->get_calibration_status(host_correction_switch::dark, status).code(), ZYRA_OK);
  EXPECT_EQ(status, 0x10003);  // 'S'
  ASSERT_EQ(view->get_calibration_status(host_correction_switch::shading, status).code(), ZYRA_OK);
  // 'X' has no status of its own and gives 0 with a successful result, so the caller sees no
  // failure. Only a camera that does not answer makes the call fail, as below.
  EXPECT_EQ(status, 0);  // a letter without a status
  camera.inject_always(sim::vexa_fault::silence);
  EXPECT_TRUE(view->get_calibration_status(host_correction_switch::dark, status).failed());
  camera.inject_always(sim::vexa_fault::none);
}

TEST_F(corrections, a_memory_without_a_number_reads_1_and_sends_the_bare_command) {
  open();
  state().m_cmdBGP.set_supported();
  int32_t memory = 0;
  ASSERT_TRUE(view->get_subtractmemory(memory));
  EXPECT_EQ(memory, 1);
  uint32_t attribute = 0;
  intset values;
  // The set starts with a 7 in it, so that it can be seen to be emptied and not just left alone.
  values.insert(7);
  ASSERT_TRUE(view->get_subtractmemory_values(attribute, values));
  EXPECT_TRUE(values.empty());
  const size_t first = camera.log().size();
  EXPECT_EQ(view->set_subtractmemory(3).code(), ZYRA_OK);
  // The command takes no number, so the 3 asked for is dropped and the bare command goes out.
  EXPECT_EQ(sent_since(first), (std::vector<std::string>{"BGP"}));
}

// The corrections camera whose status letters "BGQ" and "SHQ" stand at `dark` and `shading`.
sim::vexa_model with_status(std::string_view dark, std::string_view shading) {
  // A copy is changed, as the model behind the reference is shared by the other tests.
  sim::vexa_model model = corrections_model();
  for (sim::vexa_command_row& row : model.commands) {
    if (row.name == "BGQ") row.value = dark;
    if (row.name == "SHQ") row.value = shading;
  }
  return model;
}

// A numbered memory or store goes out with its number, and the answer waits for the camera's
// status letter: 'F' is done, a letter neither done nor running a failed write.
struct numbered_memories : corrections {
  explicit numbered_memories(const sim::vexa_model& model) : corrections(model) {}
  void check(int32_t expected) {
    open();
    // These stored letters do not decide the outcome. Both derived fixtures run through the same
    // lines, and their results differ by the letters in the camera model.
    give(state().m_cmdBGQ, "FOSPDBAE", 'F');
    give(state().m_cmdSHQ, "FX", 'F');
    // The two error commands are made readable in the state, for the failing fixture as well as
    // the finished one.
    for (cmd_long* error : {&state().m_cmdBGE, &state().m_cmdSHE}) error->m_state.set(cmd_state::readable);
    // Pointers to members let one loop cover the three commands: each row pairs the command's
    // place in the state with the view's setter, the text expected to go out and the status query
    // that must follow.
    struct row {
      cmd_long vexa_camstate::*command;
      result (viewvexa::*set)(int32_t);
      const char* sent;
      const char* status;
    };
    const row rows[] = {{&vexa_camstate::m_cmdBGDLong, &viewvexa::set_subtractstore, "BGD 2", "?BGQ"},
                        {&vexa_camstate::m_cmdSHDLong, &viewvexa::set_shadingstore, "SHD 2", "?SHQ"},
                        {&vexa_camstate::m_cmdSHPLong, &viewvexa::set_shadingmemory, "SHP 2", "?SHQ"}};
    for (const row& each : rows) {
      SCOPED_TRACE(each.sent);
      cmd_long& numbered = state().*each.command;
      numbered.set_values({1, 2, 3});
      numbered.m_state.set(cmd_state::writable);
      // Marked to be sent even when the value is already held, so the number goes out whatever the
      // state remembers.
      numbered.m_state.set(cmd_state::always_send);
      const size_t first = camera.log().size();
      EXPECT_EQ(((*view).*each.set)(2).code(), expected);
      const std::vector<std::string> sent = sent_since(first);
      // At least two commands, not exactly two: the write and its status query must come first and
      // in this order, and others may follow. The ASSERT also guards the two accesses below.
      ASSERT_GE(sent.size(), 2U);
      EXPECT_EQ(sent[0], each.sent);
      EXPECT_EQ(sent[1], each.status);
    }
  }
};

struct finished_memories : numbered_memories {
  // `model` is called before the base class is constructed, which works because it is static. Its
  // local static keeps one model alive for the whole run.
  finished_memories() : numbered_memories(model()) {}
  static const sim::vexa_model& model() {
    static const sim::vexa_model finished = with_status("F", "F");
    return finished;
  }
};

struct failed_memories : numbered_memories {
  failed_memories() : numbered_memories(model()) {}
  static const sim::vexa_model& model() {
    // Neither letter means done or still running: 'E' for the subtraction and 'X' for the shading.
    // Each of the three setters must therefore end as a failed camera write.
    static const sim::vexa_model failed = with_status("E", "X");
    return failed;
  }
};

TEST_F(finished_memories, a_numbered_memory_or_store_answers_done_once_its_status_is_finished) { check(ZYRA_OK); }

TEST_F(failed_memories, a_numbered_memory_or_store_whose_status_is_not_finished_is_a_failed_write) {
  check(ZYRAERR_CAMERAWRITEFAIL);
}

TEST_F(corrections, a_calibration_file_that_cannot_be_loaded_is_no_calibration_data_for_either_memory) {
  open();
  // The kind is set without a build, as the setters look at the state directly. With driver files
  // a memory number selects a file on the host, so the camera hears nothing even when loading
  // fails.
  state().m_calibKind = calib_kind::driver_files;
  const size_t first = camera.log().size();
  EXPECT_EQ(view->set_subtractmemory(4).code(), ZYRAERR_NOCALIBDATA);
  EXPECT_EQ(view->set_shadingmemory(4).code(), ZYRAERR_NOCALIBDATA);
  EXPECT_TRUE(sent_since(first).empty());
}

TEST_F(corrections, an_8_bit_output_sends_the_offset_in_camera_units) {
  open();
  give(state().m_cmdBGO, 0, 4095, 1, 0);
  zyra_property& depth = property(pi::bit_per_channel);
  depth.set_attribute(prop_attr::readable);
  // At 8 bits the offset is multiplied by 16 on its way out, so 3 is sent as 48. This is the
  // reverse of the division by 16 that kind 5 shows above.
  depth.set_value(8, 0, true);
  const size_t first = camera.log().size();
  EXPECT_EQ(view->set_subtractoffset(3).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first), (std::vector<std::string>{"BGO 48"}));
}

TEST_F(corrections, the_drivers_own_dark_correction_sends_nothing_to_the_camera) {
  open(camera_flags2::option_z50107);
  // The camera has a subtraction command that could be used. With the driver's own correction it
  // is left alone, and only the property turns on.
  give(state().m_cmdBGC, "FO", 'F');
  const size_t first = camera.log().size();
  EXPECT_EQ(view->set_subtract(propvalue::off_on::on).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(first).empty());
  EXPECT_EQ(property(pi::subtract).get_int(), propvalue::off_on::on);
}

TEST_F(corrections, a_switch_the_camera_cannot_apply_now_records_the_wish) {
  open();
  give(state().m_cmdBGC, "FO", 'F');
  // With deferring on and an ordinary mode code the set still succeeds, but it leaves a 1 in the
  // request field in place of a command. Kinds 3 and 11 show that field as the subtraction's
  // value.
  state().m_deferCorrections = 1;
  ASSERT_TRUE(view->has_imageproc());  // the ordinary mode code, where the camera defers
  const size_t first = camera.log().size();
  EXPECT_EQ(view->set_subtract(propvalue::off_on::on).code(), ZYRA_OK);
  EXPECT_EQ(state().m_subtractRequested, 1);
  EXPECT_TRUE(sent_since(first).empty());
  state().m_readoutClass = k_specialReadoutClass;  // a mode code beyond them: the camera switches
  EXPECT_EQ(view->set_subtract(propvalue::off_on::on).code(), ZYRA_OK);
  // The log is still counted from before the first set, so the single "BGC O" also proves that the
  // deferred set sent nothing.
  EXPECT_EQ(sent_since(first), (std::vector<std::string>{"BGC O"}));
}

}  // namespace
}  // namespace zyra
