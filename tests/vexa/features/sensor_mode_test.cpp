// SENSOR MODE on a VEXA camera: the modes a model's pattern slots offer, the mode its letters
// show, and the letters each family sends for a new mode, also when the camera refuses one.
#include <gtest/gtest.h>

#include "../driver/vexa_view_fixture.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/sensor_mode_set.h"
#include "vexa/features/sensor_mode_update.h"

namespace zyra {
namespace {

namespace smode = propvalue::sensor_mode;
namespace src = propvalue::trigger_source;

// The returned reference is to a function-local static, built on the first call and shared by the
// tests of this file, so it stays valid for as long as a view uses it. The SMD letters are wider
// here than those the fixture allows the driver, "NSMDAB" against "NSD": a test that has M or B
// sent must allow that letter itself.
const sim::vexa_model& camera_model() {
  using sim::vexa_value;
  static const sim::vexa_model model{
      .model = "Z6199-06",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-06", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "AMD", .value = "N", .kind = vexa_value::letter, .letters = "NESTXLWD"},
                   {.name = "SMD", .value = "N", .kind = vexa_value::letter, .letters = "NSMDAB"},
                   {.name = "EMD", .value = "E", .kind = vexa_value::letter, .letters = "ELS"},
                   {.name = "TMD", .value = "I", .kind = vexa_value::letter, .letters = "IES"},
                   {.name = "ESC", .value = "I", .kind = vexa_value::letter, .letters = "IEBP"},
                   {.name = "LSM", .value = "I", .kind = vexa_value::letter, .letters = "IES"},
                   {.name = "WMD", .value = "I", .kind = vexa_value::letter, .letters = "IELS"},
                   {.name = "WRD", .value = "F", .kind = vexa_value::letter, .letters = "FBCD"},
                   {.name = "FRD", .value = "F", .kind = vexa_value::letter, .letters = "FB"},
                   {.name = "TRD", .value = "F", .kind = vexa_value::letter, .letters = "FRM"},
                   {.name = "ACT", .value = "I", .kind = vexa_value::letter, .letters = "ISM"},
                   {.name = "SPX", .value = "2", .kind = vexa_value::integer, .min = 1, .max = 4},
                   {.name = "HLN", .value = "1000", .kind = vexa_value::integer, .min = 1, .max = 100000},
                   {.name = "SVW", .value = "8", .kind = vexa_value::integer, .min = 8, .max = 4096},
                   {.name = "ATN", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 1000},
                   {.name = "TDN", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 1000}}};
  return model;
}

// The helpers fall into three kinds. offer() and trigger() prepare slots and properties directly,
// without the group; update() and set() run the group under test; offered() and sent_since() read
// what came of it.
struct sensor_mode : vexa_view_fixture {
  // The letters, ranges and properties are stored after open(), so a test starts from these values
  // whatever open() read from the simulated camera. A store moved ahead of open() would lose that
  // guarantee.
  sensor_mode() : vexa_view_fixture(camera_model()) {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-06", k_testType, ident_flag::cfg), nullptr));
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
    vexa_camstate& c = state();
    // These are the letters the driver may choose from. The refusals in the slot tests rest on
    // this table: 'Z' is in no set here, and 'Q' is missing from AMD and EMD, so a slot naming one
    // of them cannot be used.
    const std::pair<cmd_char*, const char*> letters[] = {
        {&c.m_cmdAMD, "NESTXLWD"}, {&c.m_cmdSMD, "NSD"}, {&c.m_cmdEMD, "ELS"},  {&c.m_cmdTMD, "IES"},
        {&c.m_cmdESC, "IEBP"},     {&c.m_cmdLSM, "IES"}, {&c.m_cmdWMD, "IELS"}, {&c.m_cmdWRD, "FBCD"},
        {&c.m_cmdFRD, "FB"},       {&c.m_cmdACT, "ISM"}};
    for (const auto& [cmd, allowed] : letters) {
      cmd->set_supported();
      cmd->allow_letters(allowed);
    }
    for (cmd_long* each : {&c.m_cmdSPX, &c.m_cmdHLN, &c.m_cmdSVW}) each->set_supported();
    c.m_cmdSPX.set_range(1, 4, 1, 2);
    c.m_cmdSPX.store_value(2);
    // The lower limit of 100 is the driver's own, above the 1 that the simulated HLN takes. The
    // line scan test expects a mode switch to replace both this minimum and the default.
    c.m_cmdHLN.set_range(100, 100000, 1, 1000);
    c.m_cmdSVW.set_range(8, 4096, 8, 8);
    c.m_cmdAMD.store_value('N');
    c.m_cmdSMD.store_value('N');
    c.m_cmdEMD.store_value('E');
    c.m_cmdTMD.store_value('I');
    c.m_cmdESC.store_value('I');
    c.m_cmdLSM.store_value('I');
    c.m_cmdWMD.store_value('I');
    // No slot is filled at the start, so a test sees only the modes of the slots it offers itself.
    c.m_modePatterns = {};
    // These three letters are what ESC is expected to carry in the switch table below: "ESC E" for
    // the external source, "ESC B" for software and "ESC P" for the master pulse.
    c.m_externalSourceLetter = 'E';
    c.m_softwareSourceLetter = 'B';
    c.m_escMasterPulse = 'P';
    for (size_t index :
         {prop_index::sensor_mode, prop_index::trigger_source, prop_index::trigger_mode, prop_index::trigger_active}) {
      property(index).set_attribute(prop_attr::readable | prop_attr::writable);
    }
    // The list is set by hand so that set() can be tried without an update() that builds it from
    // slots. multi_line is left out, and the test that switches to it adds it first.
    sensor().set_valuelist(std::vector<int32_t>{smode::area, smode::line, smode::tdi, smode::tdi_extended,
                                                smode::progressive, smode::split_view, smode::dual_light_sheet});
    // The current mode must be known before a switch is tested, because asking for the mode
    // already set is answered without a command.
    sensor().set_value(smode::area, 0, true);
    trigger(src::internal, propvalue::trigger_mode::normal, propvalue::trigger_active::edge);
  }
  // A derived destructor runs before those of its base, so the view is closed while the simulated
  // camera of the base fixture still exists. The result is dropped on purpose, as a destructor has
  // no caller to hand it to.
  ~sensor_mode() override { view->close(false).ignore(); }

  vexa_camstate& state() { return view->camera(); }
  // The index must name a property that the device has, since the pointer is dereferenced as it
  // comes.
  zyra_property& property(size_t index) { return *view->m_properties.device(index); }
  zyra_property& sensor() { return property(prop_index::sensor_mode); }
  // The default pattern names only AMD 'N', a letter the fixture allows, so a plain offer(21)
  // counts as a filled and usable slot. The slot number must not be negative: callers that use
  // k_byRule for "no slot" test for it before they call.
  void offer(int slot, vexa_modepattern pattern = {.amd = 'N'}) {
    state().m_modePatterns[static_cast<size_t>(slot)] = pattern;
  }
  // Writes the three trigger properties straight into the view rather than through a group. A
  // later set() picks its slot or its ESC letter from them, so this has to come before the switch.
  void trigger(int32_t source, int32_t mode, int32_t active) {
    property(prop_index::trigger_source).set_value(source, 0, true);
    property(prop_index::trigger_mode).set_value(mode, 0, true);
    property(prop_index::trigger_active).set_value(active, 0, true);
  }
  // The two flags drive separate halves: attributes rebuilds the list of offered modes and whether
  // it can be written, values reads the current mode back from the stored letters. A test passes
  // just the half it checks, or both.
  void update(bool values, bool attributes) {
    sensor_mode_group group(view->context());
    EXPECT_EQ(group
                  .update({.values = values ? flags<prop_group>(prop_group::sensor_mode) : flags<prop_group>{},
                           .attributes = attributes ? flags<prop_group>(prop_group::sensor_mode) : flags<prop_group>{}})
                  .code(),
              ZYRA_OK);
  }
  // The result is handed back unchecked because some tests expect a failure. A new group is made
  // for each call, so whatever carries over from one switch to the next lives in the view and its
  // state, not in the group.
  result set(double mode) {
    sensor_mode_group group(view->context());
    return group.set(sensor(), 0, mode);
  }
  // Copies the values out of the span, so the result stays usable after a later update() has
  // rebuilt the list.
  std::vector<int32_t> offered() {
    const std::span<const int32_t> values = sensor().get_valuelist();
    return {values.begin(), values.end()};
  }
  // The argument is the log size taken before the action. With 12 entries before and 15 after, the
  // last three are returned. It must not exceed the present size, or the range would start past
  // the end.
  std::vector<std::string> sent_since(size_t first) const {
    const std::vector<std::string> all = camera.log();
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
  }
};

TEST_F(sensor_mode, the_filled_slots_decide_the_modes_offered) {
  struct offer_case {
    const char* what;
    std::vector<int> slots;
    std::vector<int32_t> modes;
  };
  // Most rows pair a slot that gives area with one that gives another mode. The last needs a
  // single slot, because 50 brings both area and split view. The expected order is that of the
  // list itself, as the vectors are compared element by element.
  const offer_case cases[] = {
      {"area and TDI", {0, 21}, {smode::area, smode::tdi}},
      {"TDI of slot 69", {5, 69}, {smode::area, smode::tdi}},
      {"line", {2, 33}, {smode::area, smode::line}},
      {"TDI extended", {14, 27}, {smode::area, smode::tdi_extended}},
      {"progressive", {8, 44}, {smode::area, smode::progressive}},
      {"dual light sheet", {0, 57}, {smode::area, smode::dual_light_sheet}},
      {"split view with area", {50}, {smode::area, smode::split_view}},
  };
  for (const offer_case& each : cases) {
    SCOPED_TRACE(each.what);
    // Emptied on every pass, otherwise the slots of the rows before would go on adding their
    // modes.
    state().m_modePatterns = {};
    for (int slot : each.slots) offer(slot);
    update(false, true);
    EXPECT_EQ(offered(), each.modes);
    // Each row yields two modes, so there is a choice and the property must be writable. The test
    // of a single mode checks the opposite.
    EXPECT_TRUE(sensor().is_writable());
  }
}

// A slot that names a letter its command does not take offers no mode: the camera could not be
// switched into it, nor could its trigger settings, which the trigger group leaves out alike.
TEST_F(sensor_mode, a_slot_whose_letters_the_camera_lacks_offers_no_mode) {
  struct lacking_case {
    const char* what;
    int slot;
    vexa_modepattern pattern;
  };
  // In the first, second and fourth rows the AMD letter is one the camera takes and only the
  // second letter is not, so one unusable letter must be enough to rule out the slot. The third
  // row fails on AMD itself.
  const lacking_case cases[] = {
      {"line without its LSM letter", 33, {.amd = 'L', .lsm = 'Z'}},
      {"TDI without its TMD letter", 21, {.amd = 'T', .tmd = 'Z'}},
      {"progressive without its AMD letter", 42, {.amd = 'Q'}},
      {"split view without its WMD letter", 49, {.amd = 'W', .wmd = 'Z'}},
  };
  for (const lacking_case& each : cases) {
    SCOPED_TRACE(each.what);
    state().m_modePatterns = {};
    // Slot 0 keeps area on offer, so the expected list is not empty and a slot wrongly accepted
    // would show up as a second entry.
    offer(0);
    offer(each.slot, each.pattern);
    update(false, true);
    EXPECT_EQ(offered(), std::vector<int32_t>{smode::area});
  }
}

TEST_F(sensor_mode, a_single_mode_is_read_only_and_split_models_may_lack_area) {
  offer(0);
  update(false, true);
  EXPECT_EQ(offered(), std::vector<int32_t>{smode::area});
  EXPECT_FALSE(sensor().is_writable());

  state().m_modePatterns = {};
  offer(48);
  // Clearing first drops 'N' and the other letters of the constructor, which leaves AMD with E and
  // W. Slot 48 then gives split view with no area beside it.
  state().m_cmdAMD.clear_letters();
  state().m_cmdAMD.allow_letters("EW");
  update(false, true);
  EXPECT_EQ(offered(), std::vector<int32_t>{smode::split_view});

  // With this option the same slot and the same letters are reported as area. The mode takes the
  // place of split view and is not added to it, so the list still has one entry.
  state().m_optionBits.set(output_option::normal_as_split_view);
  update(false, true);
  EXPECT_EQ(offered(), std::vector<int32_t>{smode::area});
}

TEST_F(sensor_mode, the_nondestructive_readout_rolls_and_area_mode_diverges) {
  state().m_cmdASH.set_supported();
  state().m_cmdASH.allow_letters("GR");
  state().m_cmdASH.store_value('G');
  // SMD 'D' outranks the shutter letter: ASH still holds 'G', yet the shutter must read rolling,
  // be the sole value offered and be read-only.
  state().m_cmdSMD.store_value('D');
  // With its state flags cleared, WRD offers no choice of readout direction. AMD is still 'N', and
  // the area readout then shows diverge as its one value, read-only.
  state().m_cmdWRD.m_state = flags<cmd_state>{};
  update(true, true);
  zyra_property& shutter = property(prop_index::shutter_mode);
  EXPECT_EQ(std::vector<int32_t>(shutter.get_valuelist().begin(), shutter.get_valuelist().end()),
            std::vector<int32_t>{propvalue::shutter_mode::rolling});
  EXPECT_FALSE(shutter.is_writable());
  EXPECT_EQ(shutter.get_int(), propvalue::shutter_mode::rolling);

  zyra_property& direction = property(prop_index::readout_direction);
  EXPECT_EQ(std::vector<int32_t>(direction.get_valuelist().begin(), direction.get_valuelist().end()),
            std::vector<int32_t>{propvalue::readout_direction::diverge});
  EXPECT_FALSE(direction.is_writable());
  EXPECT_EQ(direction.get_int(), propvalue::readout_direction::diverge);

  // Only SMD changes back. The stored 'G' counts again, so the shutter reads global, and the two
  // ASH letters "GR" give two values to choose from.
  state().m_cmdSMD.store_value('N');
  update(true, true);
  EXPECT_EQ(shutter.get_valuelist().size(), 2U);
  EXPECT_TRUE(shutter.is_writable());
  EXPECT_EQ(shutter.get_int(), propvalue::shutter_mode::global);
}

TEST_F(sensor_mode, the_letters_show_the_mode_and_its_readout_unit) {
  struct shown_case {
    char amd;
    char smd;
    bool ampleDGeometry;
    int32_t mode;
    int32_t unit;
  };
  constexpr int32_t frame = propvalue::readout_unit::frame;
  constexpr int32_t lines = propvalue::readout_unit::bundled_line;
  // The pair of letters decides the mode, with one exception: 'D' means dual light sheet, or
  // progressive when the geometry option is set. 'M' in SMD turns an AMD of 'N' from area into
  // multi-line. The readout unit is the bundled line for T and X and the frame in the other rows.
  const shown_case cases[] = {
      {'N', 'N', false, smode::area, frame},         {'T', 'N', false, smode::tdi, lines},
      {'X', 'N', false, smode::tdi_extended, lines}, {'W', 'N', false, smode::split_view, frame},
      {'L', 'N', false, smode::progressive, frame},  {'D', 'N', false, smode::dual_light_sheet, frame},
      {'D', 'N', true, smode::progressive, frame},   {'N', 'M', false, smode::multi_line, frame},
  };
  for (const shown_case& each : cases) {
    SCOPED_TRACE(testing::Message() << each.amd << each.smd);
    state().m_cmdAMD.store_value(each.amd);
    state().m_cmdSMD.store_value(each.smd);
    // Set from the row on each pass, so the true of the seventh row is cleared again for the
    // eighth.
    state().m_areaOptionBits.set(area_option::amd_d_geometry, each.ampleDGeometry);
    update(true, false);
    EXPECT_EQ(sensor().get_int(), each.mode);
    EXPECT_EQ(property(prop_index::readout_unit).get_int(), each.unit);
  }
}

TEST_F(sensor_mode, a_split_view_with_two_views_puts_both_images_in_one_buffer_entry) {
  struct entry_case {
    char amd;
    bool viewsReadable;
    uint32_t images;
  };
  // Both conditions are needed for 2 images: AMD 'W' and a readable number_of_view. The second and
  // third rows each drop one of them and expect 0.
  const entry_case cases[] = {{'W', true, 2}, {'W', false, 0}, {'N', true, 0}};
  for (const entry_case& each : cases) {
    SCOPED_TRACE(testing::Message() << each.amd << each.viewsReadable);
    // 7 is neither of the expected results, so the check fails if update() leaves the cached count
    // alone, also in the rows that expect 0.
    view->m_imageFormatCache.frames_per_entry = 7;
    property(prop_index::number_of_view)
        .set_attribute(each.viewsReadable ? flags<prop_attr>(prop_attr::readable) : flags<prop_attr>{});
    state().m_cmdAMD.store_value(each.amd);
    update(true, false);
    EXPECT_EQ(view->m_imageFormatCache.frames_per_entry, each.images);
  }
}

// Runs one switch per row and compares the first commands sent, in order. Families 118 and 102
// differ in that order when a slot is used: 118 sends EMD before ESC, 102 sends ESC before EMD.
TEST_F(sensor_mode, each_split_frame_switch_sends_the_letters_of_its_slot_or_rule) {
  constexpr int32_t start = propvalue::trigger_mode::start;
  constexpr int32_t normal = propvalue::trigger_mode::normal;
  constexpr int k_byRule = -1;
  struct switch_case {
    const char* what;
    int32_t type;
    int32_t mode;
    int32_t source;
    int32_t triggerMode;
    // The EMD letter held before the switch, which is also part of the choice: the rows that use a
    // slot start from 'S' or 'E', so that the slot's 'L' is a change and is sent.
    char emd;
    int slot;  // the slot whose letters go out, or none for the rule families; slot 62 stays empty
    std::vector<std::string> sent;
    int32_t triggerState;
    int lackingSlot = k_byRule;  // a slot filled with a letter the camera lacks, passed over
  };
  // The expected trigger state follows the source in these rows, whatever the mode or family: 1
  // for internal, 3 for external, 4 for software and 5 for the master pulse.
  const switch_case cases[] = {
      {"118 master pulse", 118, smode::area, src::master_pulse, normal, 'S', 64, {"AMD E", "EMD L", "ESC P"}, 5},
      {"118 external", 118, smode::area, src::external, normal, 'E', 5, {"AMD E", "EMD L", "ESC E"}, 3},
      {"118 sheets", 118, smode::dual_light_sheet, src::software, normal, 'E', 59, {"AMD E", "EMD L", "ESC B"}, 4},
      {"118 progressive", 118, smode::progressive, src::internal, normal, 'E', 44, {"AMD E", "EMD L"}, 1},
      {"102 no slot 62", 102, smode::split_view, src::software, start, 'E', 54, {"AMD E", "ESC B", "EMD L"}, 4},
      {"102 slot 61 without its letters",
       102,
       smode::split_view,
       src::external,
       start,
       'E',
       52,
       {"AMD E", "ESC E", "EMD L"},
       3,
       61},
      {"102 start", 102, smode::area, src::external, start, 'E', 8, {"AMD E", "ESC E", "EMD L"}, 3},
      {"105 rule, progressive",
       105,
       smode::progressive,
       src::external,
       normal,
       'L',
       k_byRule,
       {"AMD L", "ESC E", "LSM E"},
       3},
      {"102 rule, split view",
       102,
       smode::split_view,
       src::software,
       start,
       'L',
       k_byRule,
       {"AMD W", "ESC B", "WMD S"},
       4},
      {"102 rule, area", 102, smode::area, src::external, normal, 'L', k_byRule, {"AMD E", "ESC E"}, 3},
      {"102 rule, software", 102, smode::area, src::software, normal, 'L', k_byRule, {"AMD E", "ESC B", "EMD E"}, 4},
  };
  for (const switch_case& each : cases) {
    SCOPED_TRACE(each.what);
    state().m_typeCode = each.type;
    // The option is switched off for the rows marked k_byRule, and no slot is filled for them.
    // Their letters then come from mode and source alone, as in "AMD W", "ESC B", "WMD S" for a
    // split view started by software.
    state().m_triggerOptionBits.set(trigger_option::pattern_mode_switch, each.slot != k_byRule);
    state().m_modePatterns = {};
    if (each.slot != k_byRule) offer(each.slot, {.amd = 'E', .emd = 'L'});
    // 'Q' is not an EMD letter, so the slot is filled but unusable. In the row with slot 61 the
    // search must go on to 52, whose "EMD L" is then seen in the log.
    if (each.lackingSlot != k_byRule) offer(each.lackingSlot, {.amd = 'E', .emd = 'Q'});
    state().m_cmdEMD.store_value(each.emd);
    // Each expected sequence begins with an AMD letter other than 'N', so starting from 'N' makes
    // that command a real change in every row.
    state().m_cmdAMD.store_value('N');
    // Back to 'I' each time, or a letter left by the row before could already match the new one.
    for (cmd_char* idle : {&state().m_cmdESC, &state().m_cmdLSM, &state().m_cmdWMD}) idle->store_value('I');
    trigger(each.source, each.triggerMode, propvalue::trigger_active::edge);
    // The mode held must differ from the one asked for, as an equal one is answered at once. Rows
    // that ask for area start from progressive, the others from area.
    sensor().set_value(each.mode == smode::area ? smode::progressive : smode::area, 0, true);
    // Taken after the setup and right before the switch, so that only commands of the switch are
    // counted.
    const size_t before = camera.log().size();
    static_cast<void>(set(each.mode));  // what the fit that follows sends is the binning group's
    const std::vector<std::string> sent = sent_since(before);
    // This has to be an ASSERT, which ends the test here: with fewer entries, the iterator range
    // below would run past the end of the log.
    ASSERT_GE(sent.size(), each.sent.size());
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(each.sent.size())),
              each.sent);
    EXPECT_EQ(state().m_triggerState, each.triggerState);
  }
}

// Stands in for the binning group and counts the rebuilds of its offer.
struct counting_binning final : feature_group {
  int rebuilds = 0;
  result update(const group_changes& changes) override {
    if (changes.attributes.has(prop_group::subarray)) ++rebuilds;
    return ZYRA_OK;
  }
  result set(zyra_property&, int32_t, double) override { return ZYRA_OK; }
  result read(zyra_property&, int32_t) override { return ZYRA_OK; }
};

TEST_F(sensor_mode, a_first_two_view_switch_builds_the_binning_offer_before_the_regions) {
  state().m_typeCode = 102;
  state().m_triggerOptionBits.set(trigger_option::pattern_mode_switch, false);
  // A readable number_of_view is what makes the split view count as two views, as in the test of
  // images per buffer entry.
  property(prop_index::number_of_view).set_attribute(prop_attr::readable);
  const auto first = static_cast<size_t>(view_copy_block::subarray_vpos);
  // Gives the view four fresh subarray copies, from subarray_vpos onwards, on which no default has
  // been set. The missing default is what marks the offer as not yet built.
  for (size_t i = 0; i < 4; ++i) view->m_properties.set_view_copy(first + i, std::make_unique<zyra_property>());
  auto counter = std::make_unique<counting_binning>();
  // The reference is taken before the pointer is moved into the group table. Moving a unique_ptr
  // does not move the object, so the count can still be read afterwards.
  const counting_binning& binning = *counter;
  view->groups().install(feature_slot::binning, std::move(counter));
  trigger(src::internal, propvalue::trigger_mode::normal, propvalue::trigger_active::edge);

  static_cast<void>(set(smode::split_view));  // the regions sent are the binning group's
  EXPECT_EQ(binning.rebuilds, 1);
  // Once the two-view copy has its default, the switch uses the offer as it stands.
  view->m_properties.view_copy(first + 1)->set_default(0);
  // Puts the mode back without a switch, so that the second set() is a real change and not a
  // request for the current mode.
  sensor().set_value(smode::area, 0, true);
  static_cast<void>(set(smode::split_view));
  EXPECT_EQ(binning.rebuilds, 1);
}

TEST_F(sensor_mode, the_line_scan_models_switch_amd_then_smd_and_refit_hln) {
  struct line_case {
    const char* what;
    int32_t type;
    int32_t mode;
    const char* smdLetters;
    std::vector<std::string> sent;
    int32_t answer;
    int32_t hlnMinimum;
  };
  // The first row shows a partial switch. SMD has no 'B', so the answer is an error, but "AMD T"
  // has gone out by then, and the HLN minimum and subarray size are still refitted. The minimum
  // depends on type and mode: type 82 expects 575 for TDI and 1200 for line.
  const line_case cases[] = {
      {"84 line, no SMD B", 84, smode::line, "NSA", {"AMD T"}, ZYRAERR_INVALIDPARAM, 319},
      {"84 line", 84, smode::line, "NSAB", {"AMD T", "SMD B"}, ZYRA_OK, 319},
      {"82 TDI binned", 82, smode::tdi, "NSA", {"AMD T", "SMD S", "SPX 2"}, ZYRA_OK, 575},
      {"82 line", 82, smode::line, "NSAB", {"AMD T", "SMD B"}, ZYRA_OK, 1200},
  };
  // The bundle limit far exceeds the 64 lines of the sensor; the subarray gets the sensor's lines.
  state().m_lineBundleMax = 65528;
  state().m_sensorHeight = 64;
  property(prop_index::subarray_vsize).set_attribute(prop_attr::readable | prop_attr::writable);
  for (const line_case& each : cases) {
    SCOPED_TRACE(each.what);
    state().m_typeCode = each.type;
    state().m_cmdSMD.clear_letters();
    state().m_cmdSMD.allow_letters(each.smdLetters);
    state().m_cmdSMD.store_value('N');
    state().m_cmdAMD.store_value('N');
    sensor().set_value(smode::area, 0, true);
    // Starts at 1 so that the 64 expected below must come from the switch: the smaller of the
    // bundle limit 65528 and the sensor height 64.
    property(prop_index::subarray_vsize).set_value(1, 0, true);
    const size_t before = camera.log().size();
    EXPECT_EQ(set(each.mode).code(), each.answer);
    // The whole list is compared here, not just its beginning, so an extra command fails the test
    // too.
    EXPECT_EQ(sent_since(before), each.sent);
    EXPECT_EQ(state().m_cmdHLN.get_range()->min, each.hlnMinimum);
    EXPECT_EQ(state().m_cmdHLN.get_default(), each.hlnMinimum);
    EXPECT_EQ(property(prop_index::subarray_vsize).get_int(), 64);
  }
}

TEST_F(sensor_mode, leaving_external_tdi_for_area_rearms_with_two_pulses) {
  state().m_areaOptionBits.set(area_option::tdi_rearm);
  state().m_cmdAMD.store_value('T');
  // TDI with 'E' in both TMD and ESC is the externally triggered state that calls for the rearm.
  // The trigger_source property stays at the constructor's internal.
  state().m_cmdTMD.store_value('E');
  state().m_cmdESC.store_value('E');
  sensor().set_value(smode::tdi, 0, true);
  const int64_t started = nowMs;
  const size_t before = camera.log().size();
  EXPECT_EQ(set(smode::area).code(), ZYRA_OK);
  const std::vector<std::string> sent = sent_since(before);
  ASSERT_GE(sent.size(), 3U);
  // ESC goes to internal before AMD changes and back to external after it, so the mode changes
  // while the external source is off.
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 3),
            (std::vector<std::string>{"ESC I", "AMD N", "ESC E"}));
  // The fixture's clock must have moved on by at least 200 during the switch, so the rearm
  // includes waiting and not just commands.
  EXPECT_GE(nowMs - started, 200);
}

// The line map is read in the area readout: a camera left in TDI would go on reading TDI lines,
// and the mode would read back as TDI.
TEST_F(sensor_mode, a_switch_from_tdi_to_multi_line_brings_the_camera_back_to_its_area_readout) {
  // The constructor allows SMD only "NSD", so 'M' has to be added for the switch to send it.
  state().m_cmdSMD.allow_letters("M");
  sensor().add_modevalue(smode::multi_line);
  state().m_cmdAMD.store_value('T');
  sensor().set_value(smode::tdi, 0, true);
  const size_t before = camera.log().size();
  EXPECT_EQ(set(smode::multi_line).code(), ZYRA_OK);
  const std::vector<std::string> sent = sent_since(before);
  ASSERT_GE(sent.size(), 3U);
  // AMD leaves TDI first, then SPX goes from the stored 2 to 1, and 'M' comes last. Reading back
  // afterwards finds 'N' with 'M', the pair that shows as multi-line.
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 3),
            (std::vector<std::string>{"AMD N", "SPX 1", "SMD M"}));
  update(true, false);
  EXPECT_EQ(sensor().get_int(), smode::multi_line);
}

TEST_F(sensor_mode, a_line_bundle_goes_to_svw_within_its_range_and_is_kept_whole) {
  zyra_property& bundle = property(prop_index::sensor_mode_line_bundle_height);
  bundle.set_attribute(prop_attr::readable | prop_attr::writable);
  bundle.set_longrange(1, 10000, 1);
  bundle.set_value(8, 0, true);
  sensor_mode_group group(view->context());
  size_t before = camera.log().size();
  // 5000 is valid for the property, which goes up to 10000, but above the SVW limit of 4096. The
  // command gets the limited value while the state keeps the 5000 that was asked for.
  EXPECT_EQ(group.set(bundle, 0, 5000).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"SVW 4096"});
  EXPECT_EQ(state().m_lineBundleHeight, 5000);

  state().m_cmdACT.clear_letters();
  // Without 'M' among the ACT letters the height is accepted but not sent. 2000 lies within the
  // SVW range and differs from the 4096 sent before, so neither limit nor repetition explains the
  // silence.
  state().m_cmdACT.allow_letters("IS");
  before = camera.log().size();
  EXPECT_EQ(group.set(bundle, 0, 2000).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
}

TEST_F(sensor_mode, the_line_bundle_default_is_raised_onto_its_step) {
  struct default_case {
    int32_t initial;
    int32_t shown;
  };
  offer(0);
  offer(21);
  state().m_lineBundleMin = 8;
  state().m_lineBundleStep = 8;
  state().m_lineBundleMax = 4096;
  // Steps are counted from the minimum of 8. 1000 is 8 + 124 * 8 and stays, 1001 goes up to 8 +
  // 125 * 8 = 1008, and 3 lies below the minimum and becomes 8. The height in use follows the
  // default.
  for (const default_case& each : {default_case{1000, 1000}, default_case{1001, 1008}, default_case{3, 8}}) {
    state().m_lineBundleDefault = each.initial;
    update(false, true);
    EXPECT_EQ(property(prop_index::sensor_mode_line_bundle_height).get_default(), each.shown);
    EXPECT_EQ(state().m_lineBundleHeight, each.shown);
  }
}

TEST_F(sensor_mode, a_tdi_switch_starts_on_the_external_start) {
  // The start mode is what turns the TMD letter into 'S'. The trigger state is still 3, as for the
  // external source in the switch table.
  trigger(src::external, propvalue::trigger_mode::start, propvalue::trigger_active::edge);
  const size_t before = camera.log().size();
  EXPECT_EQ(set(smode::tdi).code(), ZYRA_OK);
  const std::vector<std::string> sent = sent_since(before);
  ASSERT_GE(sent.size(), 2U);
  EXPECT_EQ(sent[0], "AMD T");
  EXPECT_EQ(sent[1], "TMD S");
  EXPECT_EQ(state().m_triggerState, 3);
}

TEST_F(sensor_mode, leaving_area_for_tdi_moves_the_trigger_count_between_its_commands) {
  vexa_camstate& c = state();
  for (cmd_long* count : {&c.m_cmdATN, &c.m_cmdTDN}) {
    count->set_supported();
    count->set_range(1, 1000, 1, 1);
  }
  // Three different numbers show which way each count travels: the 7 of the property must go out
  // through ATN, the area command, and the 40 held by TDN must then appear in the property. The 1
  // in ATN makes the 7 a change.
  c.m_cmdATN.store_value(1);
  c.m_cmdTDN.store_value(40);
  zyra_property& times = property(prop_index::trigger_times);
  times.set_attribute(prop_attr::readable | prop_attr::writable);
  times.set_longrange(1, 1000, 1);
  times.set_value(7, 0, true);
  const size_t before = camera.log().size();
  EXPECT_EQ(set(smode::tdi).code(), ZYRA_OK);
  const std::vector<std::string> sent = sent_since(before);
  EXPECT_NE(std::find(sent.begin(), sent.end(), "ATN 7"), sent.end());
  EXPECT_EQ(times.get_int(), 40);
}

TEST_F(sensor_mode, a_mode_switch_sends_the_requested_direction_outside_the_sequences) {
  struct direction_case {
    const char* what;
    int32_t mode;
    const char* sent;
  };
  // The area letters give a sequence mode code, which reads forward; the TDI slot's code does not.
  const direction_case cases[] = {{"sequence", smode::area, "TRD F"}, {"TDI", smode::tdi, "TRD R"}};
  state().m_typeCode = 81;
  state().m_triggerOptionBits.set(trigger_option::direction_by_mode);
  state().m_cmdTRD.set_supported();
  state().m_cmdTRD.allow_letters("FRM");
  offer(20, {.amd = 'T'});
  // Backward is the direction asked for. The TDI switch honours it with "TRD R", while the area
  // switch must send "TRD F" in spite of it.
  property(prop_index::readout_direction).set_aux_value(propvalue::readout_direction::backward, true);
  for (const direction_case& each : cases) {
    SCOPED_TRACE(each.what);
    state().m_cmdAMD.store_value('N');
    // 'M' is neither of the letters expected, so F and R are both changes and reach the log.
    state().m_cmdTRD.store_value('M');
    sensor().set_value(smode::progressive, 0, true);
    // Empties the pending changes, so that the flag checked after the switch can only come from
    // that switch.
    view->m_changes.take(false);
    const size_t before = camera.log().size();
    EXPECT_EQ(set(each.mode).code(), ZYRA_OK);
    const std::vector<std::string> sent = sent_since(before);
    EXPECT_NE(std::find(sent.begin(), sent.end(), each.sent), sent.end());
    EXPECT_TRUE(view->m_changes.peek().attributes.has(prop_group::sensor_mode));
  }
}

TEST_F(sensor_mode, the_cmos_mode_leaves_the_external_start_for_the_nondestructive_readout) {
  namespace cmos = propvalue::cmos_mode;
  state().m_captureOptionBits.set(capture_option::cmos_mode_via_smd);
  zyra_property& mode = property(prop_index::cmos_mode);
  mode.set_attribute(prop_attr::readable | prop_attr::writable);
  mode.set_valuelist(std::vector<int32_t>{cmos::normal, cmos::non_destructive});
  mode.set_value(cmos::normal, 0, true);
  property(prop_index::trigger_source).set_aux_value(src::external, true);
  state().m_cmdAMD.store_value('E');
  sensor_mode_group group(view->context());
  size_t before = camera.log().size();
  EXPECT_EQ(group.set(mode, 0, cmos::non_destructive).code(), ZYRA_OK);
  // AMD leaves 'E' before SMD takes 'D', and the way back runs in reverse, SMD first. The camera
  // thus never holds the nondestructive readout together with the external start.
  EXPECT_EQ(sent_since(before), (std::vector<std::string>{"AMD N", "SMD D"}));
  before = camera.log().size();
  EXPECT_EQ(group.set(mode, 0, cmos::normal).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), (std::vector<std::string>{"SMD N", "AMD E"}));
}

TEST_F(sensor_mode, the_same_mode_answers_at_once) {
  const size_t before = camera.log().size();
  EXPECT_EQ(set(smode::area).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
}

TEST_F(sensor_mode, a_refused_letter_is_the_answer_and_the_later_letters_still_go_out) {
  state().m_typeCode = 118;
  offer(5, {.amd = 'E', .emd = 'L'});
  trigger(src::external, propvalue::trigger_mode::normal, propvalue::trigger_active::edge);
  sensor().set_value(smode::progressive, 0, true);
  view->m_changes.take(false);
  const size_t first = camera.log().size();
  // "AMD E" is the first command of the switch, so refusing the first k_default_retries exchanges
  // uses up its attempts and nothing else. The commands that follow are answered normally.
  for (int32_t attempt = 0; attempt < command::k_default_retries; ++attempt) {
    camera.inject(attempt, sim::vexa_fault::refused);  // every attempt at "AMD E"
  }
  // The failure of the first letter has to survive the success of the later ones and be the final
  // answer.
  EXPECT_TRUE(set(smode::area).failed());
  const std::vector<std::string> sent = sent_since(first);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "AMD E"), command::k_default_retries);
  EXPECT_NE(std::find(sent.begin(), sent.end(), "EMD L"), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), "ESC E"), sent.end());
  EXPECT_TRUE(letter_is(state().m_cmdEMD, 'L'));
  // The mode reads again from the letters the camera holds.
  EXPECT_TRUE(view->m_changes.peek().values.has(prop_group::sensor_mode));
  EXPECT_TRUE(view->m_changes.peek().attributes.has(prop_group::sensor_mode));
  update(true, false);
  EXPECT_EQ(sensor().get_int(), smode::area);  // "AMD" is still 'N'
}

TEST_F(sensor_mode, a_refused_direction_letter_gives_every_view_its_old_value_back) {
  zyra_property& direction = property(prop_index::readout_direction);
  direction.set_attribute(prop_attr::readable | prop_attr::writable);
  direction.set_valuelist(
      std::vector<int32_t>{propvalue::readout_direction::forward, propvalue::readout_direction::backward});
  direction.set_value(propvalue::readout_direction::forward, 0, true);
  state().m_cmdAMD.store_value('W');
  // Starting from 'C' makes the 'B' of the first request a change, so the command is sent.
  state().m_cmdWRD.store_value('C');
  sensor_mode_group group(view->context());
  size_t first = camera.log().size();
  EXPECT_EQ(group.set(direction, 1 << 24, propvalue::readout_direction::backward).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first), std::vector<std::string>{"WRD B"});

  first = camera.log().size();
  camera.inject_always(sim::vexa_fault::refused);
  // The value to come back is backward, the last one the camera accepted, and not the forward set
  // at the start of the test.
  EXPECT_TRUE(group.set(direction, 0, propvalue::readout_direction::forward).failed());
  // Lifted before the test ends, so that closing the view in the destructor finds a camera that
  // answers again.
  camera.inject_always(sim::vexa_fault::none);
  EXPECT_EQ(direction.get_int(), propvalue::readout_direction::backward);
}

}  // namespace
}  // namespace zyra
