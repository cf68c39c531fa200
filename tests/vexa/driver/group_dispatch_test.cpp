/*
 * Checks how property work reaches the feature groups: the update pass over all slots, single
 * writes and reads, and the translation of older trigger codes into properties. A fixture installs
 * a recording object in each slot, and all of them append to one shared log, so the order across
 * slots can be compared. A second recorder notes what is passed to the grabber instead. Tests
 * drive the dispatch functions with these, then compare the log or the returned code; a preset
 * answer in a slot shows whether its error gets through. The trigger-code test needs no fixture
 * and calls the translation directly.
 */
#include "vexa/driver/group_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zyra {
namespace {

// What one group object was asked, in the order of the whole pass.
struct call {
  feature_slot slot;
  std::string what;  // "update", "set" or "read"
  // Zero by default, so the entries for "set" and "read", which carry no change words, can be
  // written with two members and still compare equal.
  uint32_t values = 0;
  uint32_t attributes = 0;
  // Compares all members, which lets whole logs be compared with an expected vector.
  bool operator==(const call&) const = default;
};

// Gives the same m_answer to all three requests and notes each before answering, so a failing
// group still shows up in the log. It keeps a reference to the log, which must outlive it.
class recording_group : public feature_group {
 public:
  recording_group(feature_slot slot, std::vector<call>& log) : m_slot(slot), m_log(log) {}
  result update(const group_changes& changes) override {
    m_log.push_back({m_slot, "update", changes.values.value(), changes.attributes.value()});
    return m_answer;
  }
  result set(zyra_property&, int32_t, double) override {
    m_log.push_back({m_slot, "set"});
    return m_answer;
  }
  result read(zyra_property&, int32_t) override {
    m_log.push_back({m_slot, "read"});
    return m_answer;
  }
  // Public, so that a test can make a slot fail after the object has been handed over.
  result m_answer = ZYRA_OK;

 private:
  feature_slot m_slot;
  std::vector<call>& m_log;
};

// Keeps only who was named as the answering part, and succeeds each time; the property and the
// value are not recorded.
class recording_grabber : public grabber_group_requests {
 public:
  result grabber_set(answered_by who, zyra_property&, int32_t, double) override {
    m_log.push_back(who);
    return ZYRA_OK;
  }
  result grabber_read(answered_by who, zyra_property&, int32_t) override {
    m_log.push_back(who);
    return ZYRA_OK;
  }
  std::vector<answered_by> m_log;
};

// The installed groups refer to this object's own log, so a copy of the fixture would still record
// into the original.
struct groups_fixture {
  groups_fixture() {
    for (size_t i = 0; i < k_feature_slots; ++i) {
      auto slot = static_cast<feature_slot>(i);
      auto group = std::make_unique<recording_group>(slot, log);
      // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. It
      // stays valid as long as groups keeps the object, and at() relies on that.
      objects[i] = group.get();
      groups.install(slot, std::move(group));
    }
  }
  recording_group& at(feature_slot slot) { return *objects[static_cast<size_t>(slot)]; }
  // Takes the slot of every log entry, whatever its kind, so it shows the update order only while
  // the log holds nothing but updates.
  std::vector<feature_slot> updated() const {
    std::vector<feature_slot> slots;
    for (const call& c : log) slots.push_back(c.slot);
    return slots;
  }

  // Declared before groups, hence destroyed after it: the recording objects never outlive the log
  // they refer to.
  std::vector<call> log;
  std::array<recording_group*, k_feature_slots> objects{};
  feature_groups groups;
  vexa_camstate camera;
  recording_grabber grabber;
};

// The tests differ only in the group they pass; the other arguments are the same for each
// property, so a difference in dispatch comes from the group.
zyra_propcmd property_in(prop_group group) {
  zyra_propcmd p;
  p.describe("TEST", group, 0x00123410, 310, {}, prop_unit::none, nullptr);
  return p;
}

TEST(group_dispatch, a_pass_runs_every_group_in_order_with_its_own_bits) {
  groups_fixture f;
  // Every bit is offered in both words, so whatever a group does not receive was masked off by the
  // pass.
  const group_changes all{.values = every_prop_group, .attributes = every_prop_group};
  EXPECT_EQ(run_feature_updates(f.groups, f.camera, all).code(), ZYRA_OK);
  using s = feature_slot;
  EXPECT_EQ(f.updated(),
            (std::vector<feature_slot>{s::system,         s::sensor_mode,     s::trigger,        s::light_mode,
                                       s::sensitivity,    s::em_gain_warning, s::temperature,    s::mechanical_shutter,
                                       s::contrast_gain,  s::colour,          s::readout_speed,  s::output_data,
                                       s::binning,        s::corrections,     s::data_reduction, s::exposure,
                                       s::output_trigger, s::master_pulse,    s::frame_bundle,   s::timing,
                                       s::image_format,   s::record_sizes}));
  for (const call& c : f.log) {
    // The expected word applies to values and attributes alike. Three slots share 0x20000, and
    // timing receives 0x10000 together with 0x4. Slots without a case here are checked for their
    // order only.
    uint32_t expected = 0;
    switch (c.slot) {
      case s::binning:
        expected = 0x400;
        break;
      case s::timing:
        expected = 0x10004;
        break;  // exposure changes move the timing too
      case s::frame_bundle:
      case s::image_format:
      case s::record_sizes:
        expected = 0x20000;
        break;
      case s::trigger:
        expected = 0x2;
        break;
      case s::data_reduction:
        expected = 0x2000000;
        break;
      default:
        continue;
    }
    EXPECT_EQ(c.values, expected) << static_cast<int>(c.slot);
    EXPECT_EQ(c.attributes, expected) << static_cast<int>(c.slot);
  }

  // An update runs also when neither of its bits is set.
  f.log.clear();
  EXPECT_EQ(run_feature_updates(f.groups, f.camera, {.values = prop_group::colour, .attributes = {}}).code(), ZYRA_OK);
  EXPECT_EQ(f.log.size(), k_feature_slots);
  // Colour is the tenth slot of the order above. It gets its bit in the values word only, and the
  // system group is still called, with two empty words.
  EXPECT_EQ(f.log[9], (call{s::colour, "update", 0x200, 0}));
  EXPECT_EQ(f.log[0], (call{s::system, "update", 0, 0}));
}

TEST(group_dispatch, only_the_exposure_and_timing_answers_reach_the_caller) {
  groups_fixture f;
  const group_changes all{.values = every_prop_group, .attributes = every_prop_group};
  // The answers stay set from step to step. Colour keeps failing and is never reported; then
  // timing fails and is; then exposure fails too and its code replaces that of timing, which comes
  // later in the pass.
  f.at(feature_slot::colour).m_answer = ZYRAERR_CAMERAREADFAIL;
  EXPECT_EQ(run_feature_updates(f.groups, f.camera, all).code(), ZYRA_OK);
  f.at(feature_slot::timing).m_answer = ZYRAERR_INVALIDSUBARRAY;
  EXPECT_EQ(run_feature_updates(f.groups, f.camera, all).code(), ZYRAERR_INVALIDSUBARRAY);
  f.at(feature_slot::exposure).m_answer = ZYRAERR_INVALIDVALUE;
  EXPECT_EQ(run_feature_updates(f.groups, f.camera, all).code(), ZYRAERR_INVALIDVALUE);
}

TEST(group_dispatch, a_camera_not_ready_for_features_updates_only_its_timing_and_layout) {
  groups_fixture f;
  f.camera.m_capFlags.set(capability::not_ready);
  const group_changes all{.values = every_prop_group, .attributes = every_prop_group};
  EXPECT_EQ(run_feature_updates(f.groups, f.camera, all).code(), ZYRA_OK);
  EXPECT_EQ(f.updated(),
            (std::vector<feature_slot>{feature_slot::timing, feature_slot::image_format, feature_slot::record_sizes}));

  zyra_propcmd exposure = property_in(prop_group::exposure);
  // An exposure object is installed, yet the call is refused before reaching it. The code is
  // ZYRAERR_INVALIDPROPERTY, unlike the ZYRAERR_UNREACH of a group that nobody serves.
  EXPECT_EQ(dispatch_set(f.groups, f.grabber, f.camera, exposure, 0, 0.01).code(), ZYRAERR_INVALIDPROPERTY);
  EXPECT_EQ(dispatch_read(f.groups, f.grabber, f.camera, exposure, 0).code(), ZYRAERR_INVALIDPROPERTY);
}

TEST(group_dispatch, writes_and_reads_go_to_the_owner_of_the_property_group) {
  groups_fixture f;
  zyra_propcmd bundle = property_in(prop_group::frame_bundle);
  zyra_propcmd corrections = property_in(prop_group::corrections);
  zyra_propcmd status = property_in(prop_group::camera_status);
  zyra_propcmd reduction = property_in(prop_group::data_reduction);
  zyra_propcmd unserved = property_in(prop_group::pace_control);

  EXPECT_EQ(dispatch_set(f.groups, f.grabber, f.camera, bundle, 0, 2).code(), ZYRA_OK);
  EXPECT_EQ(dispatch_read(f.groups, f.grabber, f.camera, bundle, 0).code(), ZYRA_OK);
  EXPECT_EQ(f.log, (std::vector<call>{{feature_slot::frame_bundle, "set"}, {feature_slot::frame_bundle, "read"}}));

  EXPECT_EQ(dispatch_set(f.groups, f.grabber, f.camera, corrections, 0, 2).code(), ZYRA_OK);
  EXPECT_EQ(dispatch_read(f.groups, f.grabber, f.camera, corrections, 0).code(), ZYRA_OK);
  EXPECT_EQ(dispatch_read(f.groups, f.grabber, f.camera, status, 0).code(), ZYRA_OK);
  // One property group can have two answering parts: writing corrections goes to
  // grabber_corrections, reading them to correction_status. The log of the feature groups is not
  // involved.
  EXPECT_EQ(f.grabber.m_log, (std::vector<answered_by>{answered_by::grabber_corrections, answered_by::correction_status,
                                                       answered_by::calibration_status}));

  // Being served one way does not imply the other: the camera status was read above but takes no
  // writes, and data reduction has a slot in the update pass but gives no reads. Pace control has
  // neither.
  EXPECT_EQ(dispatch_set(f.groups, f.grabber, f.camera, status, 0, 1).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(dispatch_read(f.groups, f.grabber, f.camera, reduction, 0).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(dispatch_set(f.groups, f.grabber, f.camera, unserved, 0, 1).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(dispatch_read(f.groups, f.grabber, f.camera, unserved, 0).code(), ZYRAERR_UNREACH);

  // A group the model has no object for is not served either.
  feature_groups none;
  EXPECT_EQ(dispatch_set(none, f.grabber, f.camera, bundle, 0, 2).code(), ZYRAERR_UNREACH);
  // Empty slots are passed over in an update, while a write to one is an error.
  EXPECT_EQ(run_feature_updates(none, f.camera, {}).code(), ZYRA_OK);
}

TEST(group_dispatch, older_trigger_codes_follow_the_modes_the_model_offers) {
  namespace sm = propvalue::sensor_mode;
  namespace ts = propvalue::trigger_source;
  namespace tm = propvalue::trigger_mode;
  namespace ta = propvalue::trigger_active;
  struct row {
    int32_t code;
    legacy_trigger_facts facts;
    triggermode_properties expected;
  };
  // The facts settle codes with more than one meaning. Code 128 with sensor TDI offered gives
  // plain TDI on the edge, even when tdiAsExtended is set too; with tdiAsExtended alone it gives
  // the extended mode on the sync readout. An internal source leaves mode and active at 0.
  const row rows[] = {
      {1, {}, {sm::area, ts::internal, 0, 0}},
      {4, {}, {sm::area, ts::external, tm::normal, ta::level}},
      {32, {}, {sm::area, ts::software, tm::normal, ta::edge}},
      {32, {.softwareSyncReadout = true}, {sm::area, ts::software, tm::normal, ta::syncreadout}},
      {64, {}, {sm::area, ts::external, tm::piv, ta::edge}},
      {64, {.offersPivSyncReadout = true}, {sm::area, ts::external, tm::piv, ta::syncreadout}},
      {128, {.offersSensorTdi = true, .tdiAsExtended = true}, {sm::tdi, ts::external, tm::normal, ta::edge}},
      {128, {}, {sm::tdi, ts::external, tm::normal, ta::syncreadout}},
      {128, {.tdiAsExtended = true}, {sm::tdi_extended, ts::external, tm::normal, ta::syncreadout}},
      {256, {.offersInternalTdi = true, .tdiAsExtended = true}, {sm::tdi, ts::internal, 0, 0}},
      {256, {.tdiAsExtended = true}, {sm::tdi_extended, ts::internal, 0, 0}},
      {512, {}, {sm::area, ts::external, tm::start, ta::edge}},
      {1024, {}, {sm::area, ts::external, tm::normal, ta::syncreadout}},
  };
  for (const row& r : rows) {
    triggermode_properties got{};
    // ASSERT, because the fields compared below mean nothing when the translation failed.
    ASSERT_EQ(vexa_triggermode_to_properties(r.code, r.facts, got).code(), ZYRA_OK) << r.code;
    EXPECT_EQ(got.sensor_mode, r.expected.sensor_mode) << r.code;
    EXPECT_EQ(got.source, r.expected.source) << r.code;
    EXPECT_EQ(got.mode, r.expected.mode) << r.code;
    EXPECT_EQ(got.active, r.expected.active) << r.code;
  }
  triggermode_properties got{};
  EXPECT_EQ(vexa_triggermode_to_properties(8, {}, got).code(), ZYRAERR_INVALIDPARAM);

  vexa_camstate camera;
  camera.m_modePatterns[static_cast<size_t>(*slot_of_mode(29))] = vexa_modepattern{.amd = 'N', .lsm = 'T'};
  EXPECT_FALSE(legacy_trigger_facts_of(camera, true, false).offersSensorTdi) << "a mode without its letters";
  camera.m_cmdAMD.allow_letters("N");
  camera.m_cmdLSM.allow_letters("T");
  // Asked again because the first answer was worked out before the letters were allowed. The
  // pattern was already there; its letters make the difference.
  const legacy_trigger_facts facts = legacy_trigger_facts_of(camera, true, false);
  EXPECT_TRUE(facts.offersSensorTdi);
  EXPECT_FALSE(facts.offersInternalTdi);
  EXPECT_FALSE(facts.tdiAsExtended);  // SENSOR MODE does not offer it
}

}  // namespace
}  // namespace zyra
