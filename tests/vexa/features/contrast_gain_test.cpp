// The contrast gain group: type 100's direct gain factors, the high dynamic range of gain code 0,
// the A and B gains, a tap's own gain and an offset that runs the other way.
#include "vexa/features/contrast_gain.h"

#include "small_groups_fixture.h"

namespace zyra {
namespace {

namespace oo = propvalue::off_on;
constexpr int32_t k_directGainType = 100;
// The split-view type whose two views keep a gain each.
constexpr int32_t k_viewGainsType = 126;

// The plain gain camera: gain 1 and offset 10, both from 0 to 255. Other setups build on it, and
// the mirrored offset test counts on the 10.
void gain_camera(vexa_camstate& c) {
  setup_test_camera(c);
  offer(c.m_cmdCEG, 0, 255, 1);
  offer(c.m_cmdCEO, 0, 255, 10);
}

// Each test opens its own type and camera setup, so the group is made in `open` and not in a
// constructor. The view has a group of its own as well; the direct gain test sets values through
// that one and then through this one.
struct contrast_gain : small_groups_view {
  void open(int32_t type, void (*setup)(vexa_camstate&)) {
    open_as(type, setup);
    group = std::make_unique<contrast_gain_group>(context());
  }
  zyra_property& gain() { return property(prop_index::contrast_gain); }
  std::unique_ptr<contrast_gain_group> group;
};

TEST_F(contrast_gain, direct_gains_are_factors_from_one_to_eight) {
  open(k_directGainType, gain_camera);
  zyra_property& mode = property(prop_index::direct_gain_mode);
  ASSERT_TRUE(mode.is_writable());
  // Through the view's own group, which exists before the camera is identified and its table chosen.
  EXPECT_EQ(view->set_propertyvalue(&mode, 0, oo::on).code(), ZYRA_OK);
  EXPECT_EQ(gain().get_type(), prop_type::real);
  EXPECT_DOUBLE_EQ(gain().get_min(), 1.00);
  EXPECT_DOUBLE_EQ(gain().get_max(), 8.00);
  EXPECT_DOUBLE_EQ(gain().get_step(), 0.01);
  const size_t before = mark();
  // A factor is sent as a gain code, and the property then shows the factor of that code, not the
  // number asked for: 2.0 goes out as 37, which reads 2.02.
  EXPECT_EQ(view->set_propertyvalue(&gain(), 0, 2.0).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"CEG 37"});
  EXPECT_DOUBLE_EQ(gain().get_value(), 2.02);
  EXPECT_EQ(group->set(mode, 0, oo::off).code(), ZYRA_OK);
  // Leaving the direct mode sends nothing, so the count stays at the one "CEG 37". Only the
  // property changes, back to an integer showing the code 37 that the camera already holds.
  EXPECT_EQ(sent_since(before).size(), 1u);
  EXPECT_EQ(gain().get_type(), prop_type::integer);
  EXPECT_EQ(gain().get_max(), 255);
  EXPECT_EQ(gain().get_value(), 37);
}

void hdr_camera(vexa_camstate& c) {
  gain_camera(c);
  c.m_capFlags.set(capability::high_dynamic_range);
  // The range has to include 0, because 0 is the code that stands for the high dynamic range here.
  // The stored 0 below makes the mode start as on.
  c.m_cmdCEG.set_range(0, 255, 1, 0);
  c.m_cmdCEG.store_value(0);
}

TEST_F(contrast_gain, gain_zero_is_the_high_dynamic_range_and_holds_the_gain_asked_for) {
  // The simulated camera is put at 0 as well, before the view opens, so that it agrees with the
  // state the setup stores.
  camera.answer("CEG 0");
  open(k_testType, hdr_camera);
  zyra_property& hdr = property(prop_index::high_dynamic_range_mode);
  ASSERT_EQ(hdr.get_value(), oo::on);
  EXPECT_FALSE(gain().is_effective());
  const size_t before = mark();
  // While code 0 stands, sending 12 would end the high dynamic range. The gain is therefore only
  // kept in the property and goes out when the mode is switched off.
  EXPECT_EQ(group->set(gain(), 0, 12).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
  EXPECT_EQ(gain().get_value(), 12);
  camera.inject(0, sim::vexa_fault::cooling_error);
  EXPECT_EQ(group->set(hdr, 0, oo::off).code(), ZYRAERR_COOLINGTROUBLE);
  EXPECT_EQ(hdr.get_value(), oo::on);
  EXPECT_EQ(group->set(hdr, 0, oo::off).code(), ZYRA_OK);
  // The fault hits one command only. The first attempt sends "CEG 12", fails and leaves the mode
  // on; the second sends the same held gain and succeeds, hence two equal entries.
  EXPECT_EQ(sent_since(before), (std::vector<std::string>{"CEG 12", "CEG 12"}));
  EXPECT_EQ(hdr.get_value(), oo::off);
}

// Two separate gain commands, A at 3 and B at 4. Different values let a test tell which of them
// the property shows.
void ab_camera(vexa_camstate& c) {
  setup_test_camera(c);
  offer(c.m_cmdCEGA, 0, 255, 3);
  offer(c.m_cmdCEGB, 0, 255, 4);
}

TEST_F(contrast_gain, the_b_gain_alone_changes_and_the_larger_one_shows) {
  open(k_testType, ab_camera);
  state().m_cmdCEGA.store_value(3);
  state().m_cmdCEGB.store_value(4);
  EXPECT_EQ(group->update(pass(prop_group::contrast_gain)).code(), ZYRA_OK);
  EXPECT_EQ(gain().get_value(), 4);
  const size_t before = mark();
  // The option 2 selects the B gain, and the command carries it as "/B". A stays at 3, so the
  // property shows the larger of 3 and 9, while elements 1 and 2 keep the single gains.
  EXPECT_EQ(group->set(gain(), 2, 9).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"CEG 9/B"});
  EXPECT_EQ(group->update(pass(prop_group::contrast_gain)).code(), ZYRA_OK);
  EXPECT_EQ(gain().get_value(), 9);
  EXPECT_EQ(gain().get_elementvalue(1), 3);
  EXPECT_EQ(gain().get_elementvalue(2), 9);
}

void reversed_offset_camera(vexa_camstate& c) {
  gain_camera(c);
  c.m_capFlags.set(capability::offset_reversed);
}

TEST_F(contrast_gain, an_offset_that_runs_the_other_way_is_mirrored_both_ways) {
  open(k_testType, reversed_offset_camera);
  zyra_property& offset = property(prop_index::contrast_offset);
  EXPECT_EQ(offset.get_value(), 245);  // the camera holds 10
  const size_t before = mark();
  EXPECT_EQ(group->set(offset, 0, 200).code(), ZYRA_OK);
  // The mirror is taken within 0 to 255: the camera's 10 shows as 255 - 10 = 245, and 200 goes out
  // as 255 - 200 = 55.
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"CEO 55"});
  EXPECT_EQ(offset.get_value(), 200);
  // The read turns the camera's 55 back into 200. Mirroring in one direction only would show 55
  // here.
  EXPECT_EQ(group->read(offset, 0).code(), ZYRA_OK);
  EXPECT_EQ(offset.get_value(), 200);
}

// Two channels stand for two taps, which is where the maximum of 2 for the tap count comes from.
void tap_camera(vexa_camstate& c) {
  setup_test_camera(c);
  c.m_cmdCEGCh.set_channelcount(2);
  c.m_cmdCEGCh.set_supported();
  c.m_cmdCEGCh.set_range(0, 255, 1, 0);
}

TEST_F(contrast_gain, a_tap_gain_goes_to_the_channel_of_its_tap) {
  open(k_testType, tap_camera);
  EXPECT_EQ(property(prop_index::number_of_tapcalib).get_max(), 2);
  zyra_property& first = property(prop_index::tapcalib_gain);
  ASSERT_TRUE(first.is_writable());
  const size_t before = mark();
  EXPECT_EQ(group->set(first, 0, 17).code(), ZYRA_OK);
  // 300 lies above the range's 255, so the second tap's gain is refused before anything is sent.
  // The log below holds only the first tap's command.
  EXPECT_EQ(group->set(property(prop_index::tapcalib_gain + 1), 0, 300).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(sent_since(before), std::vector<std::string>{"CEG 17/1"});
  EXPECT_EQ(first.get_value(), 17);
}

// One gain command with a channel for each of the two views, from 0 to 90, with `m_allChannels`
// set to 1.
void per_view_camera(vexa_camstate& c) {
  setup_test_camera(c);
  c.m_cmdCEGCh2.set_channelcount(2);
  c.m_cmdCEGCh2.set_supported();
  c.m_cmdCEGCh2.set_range(0, 90, 1, 0);
  c.m_cmdCEGCh2.m_allChannels = 1;
}

// The option word's view field: 0 both views, 1 and 2 one of them.
int32_t in_view(int32_t view) { return static_cast<int32_t>(static_cast<uint32_t>(view) << prop_id_bits::view_shift); }

TEST_F(contrast_gain, views_with_different_gains_show_the_larger_and_say_they_differ) {
  open(k_viewGainsType, per_view_camera);
  const view_copies copies = view_copies_of(context(), view_copy_block::contrast_gain);
  ASSERT_TRUE(copies.exist());
  ASSERT_TRUE(gain().is_writable());
  EXPECT_EQ(group->set(gain(), in_view(1), 5).code(), ZYRA_OK);
  // The views now hold 5 and 9. The copy for both shows the larger, 9, and carries the mark that
  // they differ.
  EXPECT_EQ(group->set(gain(), in_view(2), 9).code(), ZYRA_OK);
  EXPECT_EQ(copies.first->get_value(), 5);
  EXPECT_EQ(copies.second->get_value(), 9);
  EXPECT_EQ(copies.both->get_value(), 9);
  EXPECT_TRUE(copies.both->views_differ());
  // The pass must rebuild the property with the same 9 and the same mark, not reset either.
  EXPECT_EQ(group->update(pass(prop_group::contrast_gain)).code(), ZYRA_OK);
  EXPECT_EQ(gain().get_value(), 9);
  EXPECT_TRUE(gain().views_differ());
  // With 9 in both views the mark goes away with the set itself, without another pass.
  EXPECT_EQ(group->set(gain(), in_view(1), 9).code(), ZYRA_OK);
  EXPECT_FALSE(copies.both->views_differ());
  EXPECT_EQ(gain().get_value(), 9);
}

}  // namespace
}  // namespace zyra
