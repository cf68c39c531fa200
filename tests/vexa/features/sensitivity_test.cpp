// The sensitivity and EM-gain protection groups on an EM-CCD camera: gains shown as factors of the
// EM table, a code from the camera beyond the table, a gain kept back while the EM register is not
// in use, and the protection's two views of "EMP".
#include "vexa/features/sensitivity.h"

#include "small_groups_fixture.h"
#include "vexa/features/em_protection.h"
#include "vexa/features/gain_tables.h"

namespace zyra {
namespace {

namespace oo = propvalue::off_on;
// Checks the EM gain and its protection as the host sees them against the EMG and EMP codes the
// camera receives. In direct mode a table stands between the two: its index is the code and its
// entry is the gain shown. The protection mode and its frame count are two properties over the
// single EMP command, so a write to one depends on the state of the other. The fixtures build both
// or one of the groups over an opened view and call them directly. A second fixture opens a type
// on which the protection is emulated without any command.
constexpr int32_t k_emCcdType = 58;
// The type whose driver can emulate the second-generation EM protection.
constexpr int32_t k_emulatingType = 57;

void em_camera(vexa_camstate& c) {
  setup_test_camera(c);
  c.m_viewFlags.set(view_option::direct_em_gain_table).set(view_option::no_acn_stop);
  c.m_sensitivityKind = sensitivity_kind::emg;
  c.m_sensitivityModeKind = sensitivity_kind::fixed_on_or_hvn;
  offer(c.m_cmdEMG, 0, 255, 0);
  offer(c.m_cmdEMP, 0, 255, 0);
  offer(c.m_cmdASL, "GN", 'G');
}

// Both groups share one context, so they see the same camera state and properties.
struct sensitivity : small_groups_view {
  sensitivity() {
    open_as(k_emCcdType, em_camera);
    gains = std::make_unique<sensitivity_group>(context());
    protection = std::make_unique<em_protection_group>(context());
  }
  zyra_property& gain() { return property(prop_index::sensitivity); }
  // Through the view's own group, which exists before the camera is identified and its table chosen.
  void direct(bool on) {
    zyra_property& mode = property(prop_index::direct_em_gain_mode);
    ASSERT_TRUE(mode.is_writable());
    ASSERT_EQ(view->set_propertyvalue(&mode, 0, on ? oo::on : oo::off).code(), ZYRA_OK);
  }
  std::unique_ptr<sensitivity_group> gains;
  std::unique_ptr<em_protection_group> protection;
};

TEST_F(sensitivity, in_direct_mode_a_gain_takes_the_first_code_not_below_it) {
  direct(true);
  const std::span<const double> table = em_gain_table(direct_gain_table::em_ccd);
  EXPECT_DOUBLE_EQ(gain().get_min(), 4);
  EXPECT_DOUBLE_EQ(gain().get_max(), 1200);
  const int32_t code = table_index_for(table, 100);
  // These two checks pin the index from both sides: its entry is at least 100 and the one before
  // it is less. The code is therefore the first that reaches the requested gain.
  ASSERT_GE(table[static_cast<size_t>(code)], 100);
  ASSERT_LT(table[static_cast<size_t>(code - 1)], 100);
  const size_t before = mark();
  EXPECT_EQ(gains->set(gain(), 0, 100).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"EMG " + std::to_string(code)});
  // The property shows the table's factor for the code that was sent, which may be a little above
  // the 100 requested.
  EXPECT_DOUBLE_EQ(gain().get_value(), table[static_cast<size_t>(code)]);
  EXPECT_EQ(gains->set(gain(), 0, 1200).code(), ZYRA_OK);
  // The mark is still the one from before the first write, so both commands are in the list and
  // the last belongs to the gain of 1200, the table's final entry.
  EXPECT_EQ(sent_since(before).back(), "EMG 255");
}

TEST_F(sensitivity, a_code_beyond_the_table_shows_the_tables_end) {
  direct(true);
  // The command's range is widened so that 400 can be held. The table ends at index 255, and a
  // higher code has to show that last entry instead of reading past it.
  state().m_cmdEMG.set_range(0, 511, 1, 0);
  state().m_cmdEMG.store_value(400);
  EXPECT_EQ(gains->update(pass(prop_group::sensitivity)).code(), ZYRA_OK);
  EXPECT_DOUBLE_EQ(gain().get_value(), 1200);
  EXPECT_DOUBLE_EQ(gain().get_max(), 1200);
}

TEST_F(sensitivity, direct_mode_off_shows_the_raw_codes_unsent) {
  direct(true);
  // The mark comes after direct mode is switched on, so the empty list speaks for switching it off
  // alone.
  const size_t before = mark();
  direct(false);
  EXPECT_TRUE(sent_since(before).empty());
  EXPECT_EQ(gain().get_min(), 0);
  EXPECT_EQ(gain().get_max(), 255);
  EXPECT_FALSE(gain().get_attribute().has(prop_attr::irregular));
}

TEST_F(sensitivity, a_gain_waits_while_the_em_register_is_not_in_use) {
  // With ASL at N the gain is accepted and held as pending; nothing reaches the camera, while the
  // effective value is already 40.
  state().m_cmdASL.store_value('N');
  const size_t before = mark();
  EXPECT_EQ(gains->set(gain(), 0, 40).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
  EXPECT_TRUE(state().m_cmdEMG.is_pending());
  EXPECT_EQ(state().m_cmdEMG.get_effectivevalue(), 40);
}

TEST_F(sensitivity, the_protection_mode_and_its_frame_count_share_emp) {
  zyra_property& mode = property(prop_index::em_gain_protect_mode);
  zyra_property& frames = property(prop_index::em_gain_protect_after_frames);
  ASSERT_TRUE(mode.is_writable());
  ASSERT_EQ(mode.get_value(), oo::off);
  // A count is stored while the mode is off, so the write of the frame count has something to
  // correct: it sends EMP 0 and keeps 9 in the property. Turning the mode on then sends that kept
  // 9.
  state().m_cmdEMP.store_value(5);
  const size_t before = mark();
  EXPECT_EQ(protection->set(frames, 0, 9).code(), ZYRA_OK);
  EXPECT_EQ(frames.get_value(), 9);
  EXPECT_EQ(protection->set(mode, 0, oo::on).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), (std::vector<std::string>{"EMP 0", "EMP 9"}));
  camera.inject(0, sim::vexa_fault::cooling_error);
  EXPECT_EQ(protection->set(mode, 0, oo::off).code(), ZYRAERR_COOLINGTROUBLE);
  // The refused EMP 0 must leave the mode on, as the camera has not given up its protection.
  EXPECT_EQ(mode.get_value(), oo::on);
}

TEST_F(sensitivity, a_reported_count_turns_protection_on_only_at_open) {
  zyra_property& mode = property(prop_index::em_gain_protect_mode);
  zyra_property& frames = property(prop_index::em_gain_protect_after_frames);
  state().m_cmdEMP.store_value(5);
  // The opening flag decides whether a count from the camera is adopted. During opening, 5 turns
  // the mode on and becomes the frame count; later a 7 leaves the host's 5 alone.
  view->m_opening = true;
  EXPECT_EQ(protection->update(pass(prop_group::em_gain_warning)).code(), ZYRA_OK);
  view->m_opening = false;
  EXPECT_EQ(mode.get_value(), oo::on);
  EXPECT_EQ(frames.get_value(), 5);
  state().m_cmdEMP.store_value(7);
  EXPECT_EQ(protection->update(pass(prop_group::em_gain_warning)).code(), ZYRA_OK);
  EXPECT_EQ(mode.get_value(), oo::on);
  EXPECT_EQ(frames.get_value(), 5);
  // A reported 0 turns the mode off even after opening.
  state().m_cmdEMP.store_value(0);
  EXPECT_EQ(protection->update(pass(prop_group::em_gain_warning)).code(), ZYRA_OK);
  EXPECT_EQ(mode.get_value(), oo::off);
}

TEST_F(sensitivity, the_host_gets_the_em_table_behind_sensitivity_only) {
  int32_t kind = 0;
  void* pointer = nullptr;
  int32_t count = 0;
  ASSERT_EQ(view->get_propertyarray(prop_id::sensitivity, kind, pointer, count).code(), ZYRA_OK);
  EXPECT_EQ(kind, 3);  // 64-bit reals
  // The count has to be confirmed before the last entry is read through the untyped pointer.
  ASSERT_EQ(count, 256);
  EXPECT_DOUBLE_EQ(static_cast<const double*>(pointer)[255], 1200);
  EXPECT_EQ(view->get_propertyarray(prop_id::contrast_gain, kind, pointer, count).code(), ZYRAERR_INVALIDPROPERTY);
}

void plain_em_camera(vexa_camstate& c) { setup_test_camera(c); }

struct emulated_protection : small_groups_view {
  emulated_protection() {
    // The emulation option must be set before the view opens, and it goes together with the camera
    // type used here.
    options.m_flags1.set(camera_flags1::emulate_tavix_v2);
    open_as(k_emulatingType, plain_em_camera);
    protection = std::make_unique<em_protection_group>(context());
  }
  std::unique_ptr<em_protection_group> protection;
};

TEST_F(emulated_protection, every_write_is_kept_unsent_and_the_status_is_normal) {
  const size_t before = mark();
  for (auto [index, value] :
       {std::pair{prop_index::em_gain_warning_level, 2.0}, std::pair{prop_index::em_gain_warning_alarm, double{oo::on}},
        std::pair{prop_index::em_gain_protect_mode, double{oo::on}},
        std::pair{prop_index::em_gain_protect_after_frames, 40.0}}) {
    zyra_property& target = property(index);
    ASSERT_TRUE(target.is_writable()) << index;
    EXPECT_EQ(protection->set(target, 0, value).code(), ZYRA_OK);
    EXPECT_EQ(target.get_value(), value);
  }
  zyra_property& status = property(prop_index::em_gain_warning_status);
  EXPECT_EQ(protection->read(status, 0).code(), ZYRA_OK);
  EXPECT_EQ(status.get_value(), propvalue::em_gain_warning_status::normal);
  // The mark precedes both the writes and the status read, so neither the four settings nor the
  // normal status involved the camera.
  EXPECT_TRUE(sent_since(before).empty());
}

}  // namespace
}  // namespace zyra
