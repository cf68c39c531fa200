// The output trigger group: the delay limit of an HSYNC-started programmable pulse in the line
// modes, and the kind of each connector of a camera with several.
#include "vexa/features/output_trigger.h"

#include <gtest/gtest.h>

#include "../driver/vexa_view_fixture.h"

namespace zyra {
namespace {

namespace ot = outputtrigger;
// Checks what the output trigger update makes of the camera state: the longest delay of a pulse
// started by HSYNC, and the kind shown for each connector. The fixture opens a view on a small
// simulated camera whose AMD can be N or L. A test then writes the trigger commands' supported
// state, ranges and values directly into the camera state, runs the update, and reads the
// resulting properties. The update works from what is stored at that moment, so it has to be run
// again after each change of state.
constexpr double k_us = 1e-6;

// The model is a function-local static, so it is built once and outlives the fixtures that are
// constructed from it.
const sim::vexa_model& camera_model() {
  static const sim::vexa_model model{
      .model = "Z6199-07",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-07", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "AMD", .value = "L", .kind = sim::vexa_value::letter, .letters = "NL"}}};
  return model;
}

struct output_trigger_test : vexa_view_fixture {
  output_trigger_test() : vexa_view_fixture(camera_model()) {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-07", k_testType, ident_flag::cfg), nullptr));
    // The letters of AMD are allowed after the camera has been identified and before the view
    // opens.
    v.camera().m_cmdAMD.allow_letters("NL");
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
  }
  ~output_trigger_test() override { view->close(false).ignore(); }

  vexa_camstate& state() { return view->camera(); }
  // The elements of an array property lie one after another from its first index, so i counts from
  // 0 while the commands' channels count from 1: connector 1 is element 0.
  zyra_property& element(size_t first, int32_t i) { return *view->m_properties.device(first + static_cast<size_t>(i)); }
  // One programmable connector started by HSYNC, in the line mode.
  void hsync_programmable_connector() {
    vexa_camstate& c = state();
    c.m_cmdAMD.store_value('L');
    c.m_cmdOSS.set_supported();
    c.m_cmdOSS.allow_letters("LEP");
    c.m_cmdOSS.store_value('P');
    c.m_cmdOTSListCh.set_supported();
    c.m_cmdOTSListCh.add_texts({"VS", "HS"});
    // The channel is selected before the text is stored, so that HS belongs to connector 1.
    c.m_cmdOTSListCh.select_channel(1);
    c.m_cmdOTSListCh.store_value("HS");
    c.m_cmdOTDCh.set_supported();
    c.m_cmdOTDCh.set_channelcount(1);
    c.m_cmdOTDCh.set_range(0, 100 * k_us, 1 * k_us);
  }
  void lines_of(int32_t clocks, double clock) {
    // One line lasts clocks divided by clock, so 10 clocks at 1 MHz give 10 us and 21 clocks at 2
    // MHz give 10.5 us. The range is set first so that the count lies inside it.
    state().m_cmdHLN.set_range(1, 100000, 1, clocks);
    state().m_cmdHLN.store_value(clocks);
    state().m_timingClock = clock;
  }
};

TEST_F(output_trigger_test, an_hsync_started_pulse_ends_before_the_next_line_by_the_shortest_period) {
  hsync_programmable_connector();
  struct limit_case {
    int32_t clocks;
    double clock, shortestPeriod, maxDelay;
  };
  // The limit is the largest step of the delay strictly below the line time less the shortest
  // period. In the first case that is 10 - 2 = 8 us, so the next lower step, 7 us, remains. In the
  // second it is 10.5 us, and the step below it is 10 us.
  const limit_case cases[] = {
      {.clocks = 10, .clock = 1e6, .shortestPeriod = 2 * k_us, .maxDelay = 7 * k_us},  // 8 us would touch it
      {.clocks = 21, .clock = 2e6, .shortestPeriod = 0, .maxDelay = 10 * k_us},        // 10.5 us lines
  };
  for (const limit_case& each : cases) {
    lines_of(each.clocks, each.clock);
    // The update takes the shortest pulse from the minimum of the period property, so this range
    // has to be in place before it runs.
    element(prop_index::output_trigger_period, 0).set_range(each.shortestPeriod, 1, 1 * k_us);
    update_outputtrigger_group(view->context(), true, true);
    EXPECT_EQ(element(prop_index::output_trigger_kind, 0).get_int(), ot::kind_programmable);
    EXPECT_EQ(element(prop_index::output_trigger_source, 0).get_int(), ot::source_hsync);
    EXPECT_NEAR(element(prop_index::output_trigger_delay, 0).get_max(), each.maxDelay, 1e-12) << each.clocks;
  }
  // Outside the line modes HSYNC is not offered, and the delay keeps the command's range.
  state().m_cmdAMD.store_value('N');
  update_outputtrigger_group(view->context(), true, true);
  // The same settings with AMD at N give the full 100 us, which shows that the limit comes from
  // the line mode and does not persist after it.
  EXPECT_NEAR(element(prop_index::output_trigger_delay, 0).get_max(), 100 * k_us, 1e-12);
}

TEST_F(output_trigger_test, each_connector_reads_its_own_programmable_text) {
  cmd_textlist_ch& oss = state().m_cmdOSSListCh;
  oss.set_supported();
  oss.set_threechannels();
  oss.add_texts({"L", "E", "P1", "P2", "P3"});
  const char* texts[] = {"E", "P2", "P1"};  // connector 3 reporting connector 1's text is no pulse of its own
  for (int32_t c = 1; c <= 3; ++c) {
    oss.select_channel(c);
    // A numbered P text counts as programmable only on the connector of that number. Connector 2
    // holds P2 and is programmable; connector 3 holds P1 and falls back to low.
    oss.store_value(texts[c - 1]);
  }
  view->m_opening = true;  // the kinds offered are built as the view opens
  update_outputtrigger_group(view->context(), true, true);
  view->m_opening = false;
  const std::span<const int32_t> offered = element(prop_index::output_trigger_kind, 0).get_valuelist();
  // Five texts give three kinds, since P1, P2 and P3 are one programmable kind to the host. The
  // span is copied into a vector because spans have no equality operator.
  EXPECT_EQ(std::vector<int32_t>(offered.begin(), offered.end()),
            (std::vector<int32_t>{ot::kind_low, ot::kind_exposure, ot::kind_programmable}));
  EXPECT_EQ(element(prop_index::output_trigger_kind, 0).get_int(), ot::kind_exposure);
  EXPECT_EQ(element(prop_index::output_trigger_kind, 1).get_int(), ot::kind_programmable);
  EXPECT_EQ(element(prop_index::output_trigger_kind, 2).get_int(), ot::kind_low);
  EXPECT_TRUE(element(prop_index::output_trigger_kind, 1).get_attribute2().has(prop_attr2::array_further));
}

}  // namespace
}  // namespace zyra
