// The output data group and the frame-bundle writes: the bit depth sent by the model's depth
// options, a depth the host keeps, the colour type, and a bundle number that waits for the capture.
#include "vexa/features/output_data.h"

#include "small_groups_fixture.h"

namespace zyra {
namespace {

// Checks how a host's bit depth and frame bundle settings turn into ADS, OMD and OBN commands, and
// what the properties show when a request is refused or held back. The setup offers ADS and OMD
// before the view opens, and the fixture then makes the depth property writable. Depth requests go
// through the output data group, bundle requests through a separate writer that the tests build
// over the same context. Both work on the one camera state, so the options and stored command
// values have to be in place before the call.
void output_camera(vexa_camstate& c) {
  setup_test_camera(c);
  offer(c.m_cmdADS, 8, 16, 16);
  offer(c.m_cmdOMD, "ABPS", 'A');
}

// The depth property is given its access and a range of 8 to 16 in steps of 1 by hand, so that 12
// is a valid request whatever the opened camera would offer.
struct output_data : small_groups_view {
  output_data() {
    open_as(k_testType, output_camera);
    group = std::make_unique<output_data_group>(context());
    depth().set_attribute(prop_attr::readable | prop_attr::writable);
    depth().set_longrange(8, 16, 1);
  }
  zyra_property& depth() { return property(prop_index::bit_per_channel); }
  std::unique_ptr<output_data_group> group;
};

struct depth_case {
  const char* what;
  uint32_t options;
  int32_t bits;
  std::vector<std::string> sent;
  int32_t answer;
};

TEST_F(output_data, the_model_s_depth_options_decide_what_is_sent) {
  // The order of the two commands depends on the options: a packed output is selected before the
  // depth, while 0x20000 alone sends the depth first and then OMD S. With 0x80000 a request for 8
  // bits sends ADS 12, yet the host still sees 8. Where no option fits the depth, the request
  // fails before anything is sent.
  const depth_case cases[] = {
      {"8 bits packed", 0x40000 | 0x2, 8, {"OMD P", "ADS 8"}, ZYRA_OK},
      {"8 bits from 12 packed", 0x80000, 8, {"OMD P", "ADS 12"}, ZYRA_OK},
      {"8 bits plain", 0x2, 8, {"ADS 8"}, ZYRA_OK},
      {"12 bits packed", 0x10000 | 0x20000, 12, {"OMD P", "ADS 12"}, ZYRA_OK},
      {"12 bits, then the standard output", 0x20000, 12, {"ADS 12", "OMD S"}, ZYRA_OK},
      {"12 bits plain", 0x2, 16, {"ADS 12"}, ZYRA_OK},
      {"no option for 8 bits", 0x10000, 8, {}, ZYRAERR_INVALIDPARAM},
      {"no options at all", 0, 12, {}, ZYRAERR_INVALIDPARAM},
  };
  for (const depth_case& each : cases) {
    SCOPED_TRACE(each.what);
    vexa_camstate& c = state();
    c.m_identFlags = each.options;
    // Each case starts from the same stored depth, output letter and property value, so a result
    // cannot be inherited from the case before it.
    c.m_cmdADS.store_value(16);
    c.m_cmdOMD.store_value('A');
    depth().set_value(16);
    const size_t before = mark();
    EXPECT_EQ(group->set(depth(), 0, each.bits).code(), each.answer);
    EXPECT_EQ(sent_since(before), each.sent);
    // An accepted request shows the depth the host asked for, even if ADS received another number;
    // a refused one leaves the 16 set above.
    EXPECT_EQ(depth().get_value(), each.answer == ZYRA_OK ? each.bits : 16);
  }
}

TEST_F(output_data, a_depth_the_host_keeps_reaches_ads_only_at_binning_two) {
  state().m_readbackFlags.set(readback_option::host_keeps_bit_depth);
  zyra_property& binning = property(prop_index::binning);
  for (auto [bins, sent] : {std::pair{1, std::vector<std::string>{}}, {2, std::vector<std::string>{"ADS 12"}}}) {
    binning.clear_valuelist();  // the test camera itself offers no binning
    // The binning values have to be in the list before one of them is selected.
    for (int32_t offered : {1, 2}) binning.add_listvalue(offered);
    binning.set_value(bins, 0, true);
    state().m_cmdADS.store_value(16);
    const size_t before = mark();
    EXPECT_EQ(group->set(depth(), 0, 12).code(), ZYRA_OK);
    // At binning 1 the new depth changes only the host's property; at binning 2 the same request
    // also sends ADS 12.
    EXPECT_EQ(sent_since(before), sent) << bins;
    EXPECT_EQ(depth().get_value(), 12);
  }
}

TEST_F(output_data, a_bundle_number_waits_for_the_capture) {
  vexa_camstate& c = state();
  c.m_frameBundleKind = frame_bundle_kind::one;
  offer(c.m_cmdOBN, 1, 100, 1);
  frame_bundle_writes writes{context()};
  zyra_property& number = property(prop_index::framebundle_number);
  number.set_attribute(prop_attr::readable | prop_attr::writable);
  number.set_longrange(1, 100, 1);
  const size_t before = mark();
  EXPECT_EQ(writes.set(number, 0, 8).code(), ZYRA_OK);
  EXPECT_TRUE(sent_since(before).empty());
  // The number is accepted but left pending in the command, whose effective value is already 8. A
  // caller that needs the coming number must therefore use the effective value.
  EXPECT_TRUE(c.m_cmdOBN.is_pending());
  EXPECT_EQ(c.m_cmdOBN.get_effectivevalue(), 8);
  EXPECT_EQ(number.get_value(), 8);
  // The writer handles only the write side of this property; a read is answered as not
  // implemented.
  EXPECT_EQ(writes.read(number, 0).code(), ZYRAERR_NOTIMPLEMENT);
}

TEST_F(output_data, a_bundle_mode_goes_through_omd_and_a_refusal_keeps_the_mode) {
  vexa_camstate& c = state();
  c.m_frameBundleKind = frame_bundle_kind::one;
  frame_bundle_writes writes{context()};
  zyra_property& mode = property(prop_index::framebundle_mode);
  mode.set_attribute(prop_attr::readable | prop_attr::writable);
  mode.set_valuelist(std::vector<int32_t>{propvalue::off_on::off, propvalue::off_on::on});
  mode.set_value(propvalue::off_on::off);
  view->m_changes.take(false);
  // The fault hits the first command of the mode change. The property must stay off, while the
  // change masks are raised in spite of the failure.
  camera.inject(0, sim::vexa_fault::cooling_error);
  EXPECT_EQ(writes.set(mode, 0, propvalue::off_on::on).code(), ZYRAERR_COOLINGTROUBLE);
  EXPECT_EQ(mode.get_value(), propvalue::off_on::off);
  // The layout may have changed on the camera's side all the same.
  const group_changes pending = view->m_changes.peek();
  EXPECT_TRUE(pending.values.has(prop_group::image_format));
  EXPECT_TRUE(pending.attributes.has(prop_group::trigger));
  const size_t before = mark();
  writes.set(mode, 0, propvalue::off_on::on).ignore();  // the subarray's answer depends on the model
  // This has to stop the test on an empty list, because taking the front of an empty vector is
  // undefined.
  ASSERT_FALSE(sent_since(before).empty());
  EXPECT_EQ(sent_since(before).front(), "OMD B");
  EXPECT_EQ(mode.get_value(), propvalue::off_on::on);
}

}  // namespace
}  // namespace zyra
