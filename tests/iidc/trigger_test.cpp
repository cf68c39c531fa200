// The trigger group: the sources, modes and actives a camera's trigger inquiry offers, the legacy
// code of each host setting, and what each write sends to the camera and reads back.
#include <gtest/gtest.h>

#include <vector>

#include "iidc_fixture.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

using trigger = iidc_view_test;
namespace source = propvalue::trigger_source;
namespace tmode = propvalue::trigger_mode;
namespace active = propvalue::trigger_active;

TEST(trigger_codes, each_setting_has_its_legacy_code_and_back) {
  struct code_case {
    int32_t source;
    int32_t mode;
    int32_t active;
    int32_t code;
  };
  // Every code here is a single bit, which is how an inquiry word can hold several offers at once,
  // as the next test builds them. For an external source in normal mode the active alone picks the
  // bit: edge 0x20, level 0x100, syncreadout 0x80.
  const code_case cases[] = {
      {source::internal, tmode::start, active::level, 0x1},
      {source::external, tmode::normal, active::edge, 0x20},
      {source::external, tmode::normal, active::level, 0x100},
      {source::external, tmode::normal, active::syncreadout, 0x80},
      {source::external, tmode::start, active::edge, 0x10},
      {source::master_pulse, tmode::piv, active::level, 0x40},
      {source::external, tmode::multiframe, active::level, 0x800},
      {source::software, tmode::normal, active::edge, 0x200000},
      {source::software, tmode::start, active::edge, 0x100000},
      {source::software, tmode::sequential, active::edge, 0x1000000},
  };
  for (const code_case& c : cases) {
    EXPECT_EQ(iidc_legacy_triggercode(c.source, c.mode, c.active), c.code) << c.source << c.mode << c.active;
  }
  // Back to the host: MULTIFRAME reads EDGE; START leaves the active as it is; unknown codes keep all.
  const iidc_trigger_row& multiframe = iidc_legacytrigger_row(0x800);
  // The way back loses the active: external, multiframe and level gave 0x800 above, yet 0x800
  // comes back as source 2, mode 8 and active 1, which is edge. A round trip through the code
  // therefore does not restore the host's level setting.
  EXPECT_EQ((std::array{multiframe.source, multiframe.mode, multiframe.active}), (std::array{2, 8, 1}));
  const iidc_trigger_row& start = iidc_legacytrigger_row(0x10);
  EXPECT_EQ((std::array{start.source, start.mode, start.active}), (std::array{2, 6, 0}));
  const iidc_trigger_row& none = iidc_legacytrigger_row(0x4);
  // A zero field means that the code says nothing about that setting, so a caller has to keep its
  // own value instead of storing the zero.
  EXPECT_EQ((std::array{none.source, none.mode, none.active}), (std::array{0, 0, 0}));
}

TEST_F(trigger, offers_what_the_inquiry_holds) {
  struct offer_case {
    uint32_t inquiry;
    std::vector<int32_t> sources;
    std::vector<int32_t> modes;
    std::vector<int32_t> actives;
  };
  // The three lists gather different parts of the inquiry. In the second row 0x10 adds START and
  // 0x40 adds PIV to the modes, but neither adds an active, so 0x80 leaves syncreadout as the one
  // entry. In the first row 0x20 and 0x100 share source 2 and normal mode, and it is 0x200000 that
  // adds source 3.
  const offer_case cases[] = {
      {0x1 | 0x20 | 0x100 | 0x200000, {1, 2, 3}, {tmode::normal}, {active::edge, active::level}},
      {0x1 | 0x10 | 0x40 | 0x80, {1, 2}, {tmode::normal, tmode::piv, tmode::start}, {active::syncreadout}},
      // MULTIFRAME needs a multi-channel sync, which these cameras lack.
      {0x1 | 0x20 | 0x800, {1, 2}, {tmode::normal}, {active::edge}},
      {0x1, {1}, {}, {}},
  };
  for (const offer_case& c : cases) {
    sim::iidc_model model = model_row("Z6113-05");
    // The inquiry has to be in the model before the view opens, because the lists checked below
    // are those the view holds straight after opening.
    model.triggerInquiry = c.inquiry;
    open(model);
    EXPECT_EQ(listed(device(prop_index::trigger_source)), c.sources) << std::hex << c.inquiry;
    EXPECT_EQ(listed(device(prop_index::trigger_mode)), c.modes) << std::hex << c.inquiry;
    EXPECT_EQ(listed(device(prop_index::trigger_active)), c.actives) << std::hex << c.inquiry;
    EXPECT_EQ(value(prop_id::trigger_source), source::internal);
    // The fixture's view is used again for the next row, so it is closed here and the next open
    // starts from the new inquiry.
    m_view->close(true).ignore();
  }
}

TEST_F(trigger, each_setting_writes_its_bridge_code_and_reads_back) {
  open(model_row("Z6113-05"));
  struct write_case {
    uint32_t id;
    int32_t value;
    int32_t bridgeCode;
  };
  // The order of the rows matters, since source, mode and active share one bridge code and each
  // write changes one of them on top of what the earlier rows left. Level gives 0x100 only because
  // the source is already external and the mode normal; START then gives 0x10 from the edge
  // setting, and NORMAL goes back to 0x20.
  const write_case cases[] = {
      {prop_id::trigger_source, source::external, 0x20}, {prop_id::trigger_active, active::level, 0x100},
      {prop_id::trigger_active, active::edge, 0x20},     {prop_id::trigger_mode, tmode::start, 0x10},
      {prop_id::trigger_mode, tmode::normal, 0x20},      {prop_id::trigger_source, source::software, 0x200000},
      {prop_id::trigger_source, source::internal, 0x1},
  };
  for (const write_case& c : cases) {
    ASSERT_EQ(set(c.id, c.value), ZYRA_OK) << std::hex << c.id << " " << c.value;
    // The refresh comes between the write and the checks, so a setting that the view would read
    // back differently from the camera's code fails here.
    ASSERT_TRUE(m_view->update_properties().succeeded());
    EXPECT_EQ(m_grabber->camera.item(GRABITEM_TRIGGER_MODE), c.bridgeCode) << std::hex << c.id << " " << c.value;
    EXPECT_EQ(value(c.id), c.value) << std::hex << c.id;
  }
  int32_t legacy = 0;
  ASSERT_TRUE(m_view->get_triggermode(legacy).succeeded());

  // START makes the source volatile; NORMAL clears it.
  ASSERT_EQ(set(prop_id::trigger_source, source::external), ZYRA_OK);
  ASSERT_EQ(set(prop_id::trigger_mode, tmode::start), ZYRA_OK);
  EXPECT_TRUE(device(prop_index::trigger_source).get_attribute().has(prop_attr::is_volatile));
  ASSERT_EQ(set(prop_id::trigger_mode, tmode::normal), ZYRA_OK);
  EXPECT_FALSE(device(prop_index::trigger_source).get_attribute().has(prop_attr::is_volatile));
}

TEST_F(trigger, a_refused_code_leaves_the_setting_and_the_camera) {
  open(model_row("Z6113-05"));
  m_grabber->camera.fail_write(GRABITEM_TRIGGER_MODE, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(set(prop_id::trigger_source, source::external), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(value(prop_id::trigger_source), source::internal);
  // The aux value keeps the host's choice even where the camera has not taken it, as the locked
  // polarity test below shows. A refused write must put back both values, or the refused source
  // would remain as a pending choice.
  EXPECT_EQ(device(prop_index::trigger_source).get_aux_value(), source::internal);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_TRIGGER_MODE), 1);
}

TEST_F(trigger, a_write_inside_an_update_bracket_waits_for_its_end) {
  open(model_row("Z6113-05"));
  ASSERT_TRUE(m_view->begin_update().succeeded());
  // The count is taken inside the bracket, after opening and begin_update, so writes made by those
  // steps cannot be mistaken for the trigger write.
  const size_t before = writes_to(m_grabber->camera, GRABITEM_TRIGGER_MODE).size();
  ASSERT_EQ(set(prop_id::trigger_source, source::external), ZYRA_OK);
  EXPECT_EQ(writes_to(m_grabber->camera, GRABITEM_TRIGGER_MODE).size(), before);
  ASSERT_TRUE(m_view->end_update().succeeded());
  // The held source is sent when the bracket ends, combined with the normal mode and edge active
  // already in force, which gives 0x20.
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_TRIGGER_MODE), 0x20);
}

// The deferred start follows only a software start trigger: with another trigger the camera and
// the view keep what they have.
TEST_F(trigger, software_start_sync_switches_only_with_a_software_start_trigger) {
  sim::iidc_model model = model_row("Z6113-05");
  // Both software bits are needed: the source is switched first, while the mode is still normal
  // (0x200000), and only then does the mode go to START (0x100000).
  model.triggerInquiry = 0x1 | 0x10 | 0x20 | 0x100000 | 0x200000;
  open(model);
  // With the internal trigger in force this call must change nothing: the view's flag stays 0 and
  // the camera stays at 0x1.
  m_view->set_softtriggersync(true);
  EXPECT_EQ(m_view->m_softTrigger, 0);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_TRIGGER_MODE), 0x1);

  ASSERT_EQ(set(prop_id::trigger_source, source::software), ZYRA_OK);
  ASSERT_EQ(set(prop_id::trigger_mode, tmode::start), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  ASSERT_EQ(m_grabber->camera.item(GRABITEM_TRIGGER_MODE), 0x100000);
  // The same call now finds 0x100000 in force. The camera is put back to 0x1, its internal
  // trigger, while the view records the software start in its own two fields, so from here the
  // camera's item alone no longer tells which trigger the host chose.
  m_view->set_softtriggersync(true);
  EXPECT_EQ(m_view->m_softTrigger, 1);
  EXPECT_EQ(m_view->m_softTriggerTarget, 1);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_TRIGGER_MODE), 0x1);
}

// Once the camera has ended its start trigger, a refresh of the volatile trigger reads the
// source back as internal.
TEST_F(trigger, a_refresh_of_the_volatile_trigger_reads_an_ended_start_back) {
  open(model_row("Z6113-05"));
  ASSERT_EQ(set(prop_id::trigger_source, source::external), ZYRA_OK);
  ASSERT_EQ(set(prop_id::trigger_mode, tmode::start), ZYRA_OK);
  ASSERT_TRUE(device(prop_index::trigger_source).get_attribute().has(prop_attr::is_volatile));
  // This goes straight to the grabber and past the view, so the view still holds external and
  // START until the refresh below reads the camera.
  ASSERT_TRUE(m_grabber->set_trigger_mode(0x1).succeeded());  // the camera runs on its own clock now
  m_view->refresh_volatiletrigger();
  EXPECT_EQ(device(prop_index::trigger_source).get_int(), source::internal);
  // The volatile mark goes together with the START setting: once the source reads internal there
  // is no start trigger left whose end has to be watched for.
  EXPECT_FALSE(device(prop_index::trigger_source).get_attribute().has(prop_attr::is_volatile));
}

TEST_F(trigger, polarity_is_inverted_at_the_bridge_and_the_delay_rounds_up) {
  open(model_row("Z6113-05"));
  EXPECT_EQ(value(prop_id::trigger_polarity), propvalue::trigger_polarity::positive);  // the camera holds 1
  ASSERT_EQ(set(prop_id::trigger_polarity, propvalue::trigger_polarity::negative), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_TRIGGER_POLARITY), 2);
  ASSERT_EQ(set(prop_id::trigger_polarity, propvalue::trigger_polarity::positive), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_TRIGGER_POLARITY), 1);

  // The delay is tested under an external source because the internal one forces it to 0, as the
  // end of this test checks.
  ASSERT_EQ(set(prop_id::trigger_source, source::external), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  // The delay moves in steps of 0.1 ms: 0.12 ms is 1.2 steps, which goes up to 2 steps, or 0.0002
  // s. Rounding to the nearest step would give 0.0001 and trigger earlier than asked.
  ASSERT_EQ(set(prop_id::trigger_delay, 0.00012), ZYRA_OK);
  std::vector<sim::iidc_write> delays = writes_to(m_grabber->camera, 257);
  ASSERT_FALSE(delays.empty());
  EXPECT_DOUBLE_EQ(delays.back().value, 0.0002);
  // Three whole steps must stay three. Rounding up a ratio that floating point leaves a hair above
  // 3 would send 0.0004 instead.
  ASSERT_EQ(set(prop_id::trigger_delay, 0.0003), ZYRA_OK);  // on the grid: stays
  delays = writes_to(m_grabber->camera, 257);
  EXPECT_DOUBLE_EQ(delays.back().value, 0.0003);
  // Back to internal: the camera's delay goes to 0.
  ASSERT_EQ(set(prop_id::trigger_source, source::internal), ZYRA_OK);
  delays = writes_to(m_grabber->camera, 257);
  EXPECT_DOUBLE_EQ(delays.back().value, 0);
}

// Two writes only keep the host's choice for later: a polarity an override fixes, and any trigger
// setting of a sub-camera while its combined view captures.
TEST_F(trigger, a_fixed_polarity_or_a_capturing_combined_view_keeps_the_choice_unwritten) {
  open(model_row("Z6113-05"));
  zyra_property& polarity = device(prop_index::trigger_polarity);
  // Locking the property stands for the override. The write still returns ZYRA_OK, but the value
  // goes on showing the positive polarity the camera has, and only the aux value takes the host's
  // negative.
  polarity.change_attribute2(prop_attr2::locked, {});
  ASSERT_EQ(write(prop_index::trigger_polarity, propvalue::trigger_polarity::negative), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_TRIGGER_POLARITY), 1);
  EXPECT_EQ(polarity.get_value(), propvalue::trigger_polarity::positive);
  EXPECT_EQ(polarity.get_aux_value(), propvalue::trigger_polarity::negative);
  // The lock is taken off again so that in the second half the capturing parent is the one thing
  // that holds back the writes.
  polarity.change_attribute2({}, prop_attr2::locked);

  // The grabber is declared before the parent view that is created on its address, so it is
  // destroyed after that view.
  iidc_grabber parentGrabber(model_row("Z6113-05"));
  parentGrabber.values[GRABITEM_CAPTURE_BUSY] = 1;
  std::unique_ptr<viewbase> parent = view1394win_create(&parentGrabber, plain_options(), 300);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(parent->is_capturing());
  m_view->m_parentView = parent.get();
  // Writes to any address are counted, so a setting that reached the camera by another item would
  // show too.
  const size_t before = m_grabber->camera.writes().size();
  ASSERT_EQ(set(prop_id::trigger_source, source::external), ZYRA_OK);
  ASSERT_EQ(set(prop_id::trigger_polarity, propvalue::trigger_polarity::negative), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.writes().size(), before);
  // Unlike the locked polarity, these settings read back as the host's choice at once, although
  // the camera has received nothing.
  EXPECT_EQ(value(prop_id::trigger_source), source::external);
  EXPECT_EQ(value(prop_id::trigger_polarity), propvalue::trigger_polarity::negative);
  // The parent is a local that dies with this test body, while the view belongs to the fixture and
  // lives on into its teardown. Without this reset the view would keep a dangling pointer.
  m_view->m_parentView = nullptr;
}

// The video-mode record a companion camera hands over: checking an identical one writes nothing;
// a check of every field refuses any difference, a check of the format only refuses the binning,
// rectangle and coding and applies the trigger and polarity; only that kind puts the exposure
// back, in whole milliseconds where the model takes them.
TEST_F(trigger, the_video_mode_record_is_checked_or_applied_by_kind) {
  constexpr int32_t k_checkAll = k_videoModeCheckAll;
  constexpr int32_t k_checkFormat = k_videoModeCheckFormat;
  constexpr int32_t k_shutterFeature = 14;
  struct record_case {
    const char* what;
    void (*change)(video_mode_record&);
    int32_t address;  // where applying it writes
    int32_t checkFormat;
  };
  // Each row changes one field of a fresh record, so the result belongs to that field alone.
  // Either trigger code by itself is enough to cause a write to the trigger item. The polarity row
  // swaps the two values by subtracting from 3: 1 becomes 2 and 2 becomes 1.
  const record_case cases[] = {
      {"binning", [](video_mode_record& r) { r.binning = 2; }, GRABITEM_BINNING, ZYRAERR_NOTSAMEPAIR},
      {"rectangle", [](video_mode_record& r) { r.hsize -= 8; }, GRABITEM_SUBARRAY, ZYRAERR_NOTSAMEPAIR},
      {"coding", [](video_mode_record& r) { r.colourCoding = 5; }, GRABITEM_COLORCODING, ZYRAERR_NOTSAMEPAIR},
      {"bridge trigger", [](video_mode_record& r) { r.triggerCode1 = 0x20; }, GRABITEM_TRIGGER_MODE, ZYRA_OK},
      {"legacy trigger", [](video_mode_record& r) { r.triggerCode2 = 0x20; }, GRABITEM_TRIGGER_MODE, ZYRA_OK},
      {"polarity", [](video_mode_record& r) { r.polarity = 3 - r.polarity; }, GRABITEM_TRIGGER_POLARITY, ZYRA_OK},
  };
  open(model_row("Z6113-05"));
  video_mode_record now;
  ASSERT_TRUE(m_view->m_trigger->get_videomode_record(now).succeeded());
  size_t before = m_grabber->camera.writes().size();
  // The baseline: a record just read from the camera passes both kinds of check without a single
  // write, so the writes counted in the loop come from the changed field.
  EXPECT_EQ(m_view->m_trigger->set_videomode_record(now, k_checkAll).code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_trigger->set_videomode_record(now, k_checkFormat).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.writes().size(), before);
  for (const record_case& each : cases) {
    // The record is read again for each row, because the comparison is with the camera's present
    // state and a stale field would count as a second difference.
    ASSERT_TRUE(m_view->m_trigger->get_videomode_record(now).succeeded()) << each.what;
    video_mode_record other = now;
    each.change(other);
    before = m_grabber->camera.writes().size();
    const size_t already = writes_to(m_grabber->camera, each.address).size();
    EXPECT_EQ(m_view->m_trigger->set_videomode_record(other, k_checkAll).code(), ZYRAERR_NOTSAMEPAIR) << each.what;
    EXPECT_EQ(m_grabber->camera.writes().size(), before) << each.what;
    EXPECT_EQ(m_view->m_trigger->set_videomode_record(other, k_checkFormat).code(), each.checkFormat) << each.what;
    // An accepted change is written exactly once, and a refused one not at all, so a refusal
    // leaves no half-applied format behind.
    EXPECT_EQ(writes_to(m_grabber->camera, each.address).size() - already, each.checkFormat == ZYRA_OK ? 1u : 0u)
        << each.what;
    // Kind 0 checks nothing and applies the record, which undoes the trigger or polarity the
    // format check has just set. Unlike that check it leaves the exposure alone, as the end of
    // this test shows.
    m_view->m_trigger->set_videomode_record(now, 0).ignore();  // back as it was
  }
  ASSERT_TRUE(m_view->m_trigger->get_videomode_record(now).succeeded());
  video_mode_record longer = now;
  longer.exposure = 0.0123;
  // The flag is set on the open view, just before the record is applied, so the rounding follows
  // the flag as it stands at that moment.
  m_view->m_modelFlags2.set(iidc_model_flag2::whole_ms_exposure);
  const size_t exposures = writes_to(m_grabber->camera, k_shutterFeature).size();
  EXPECT_EQ(m_view->m_trigger->set_videomode_record(longer, 0).code(), ZYRA_OK);
  EXPECT_EQ(writes_to(m_grabber->camera, k_shutterFeature).size(), exposures);
  // The record differs from the camera in its exposure only, so the format check passes and goes
  // on to write it. The 12.3 ms go up to 13 ms, where rounding to the nearest would give 12.
  EXPECT_EQ(m_view->m_trigger->set_videomode_record(longer, k_checkFormat).code(), ZYRA_OK);
  const std::vector<sim::iidc_write> written = writes_to(m_grabber->camera, k_shutterFeature);
  ASSERT_EQ(written.size(), exposures + 1);
  EXPECT_DOUBLE_EQ(written.back().value, 0.013);
}

}  // namespace
}  // namespace zyra::test
