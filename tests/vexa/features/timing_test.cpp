// The timing group of a VEXA camera: what its properties show as the readout changes, the values
// that stay finite where an interval is 0, and how a new interval, rate or count reaches the camera.
#include <gtest/gtest.h>

#include <cmath>

#include "../driver/vexa_view_fixture.h"
#include "vexa/features/timing_update.h"
#include "vexa/setups/shared_blocks.h"
#include "vexa/setups/vocabulary.h"

namespace zyra {
namespace {

constexpr group_changes k_bothPasses{.values = prop_group::timing, .attributes = prop_group::timing};

struct z6113_timing : vexa_view_fixture {
  z6113_timing() : vexa_view_fixture(*sim::find_vexa_model("Z6113-05C")) {
    test_vexa_view& v = make_view(false);
    const flags<ident_flag> announced =
        ident_flag::inf | ident_flag::cai_n | ident_flag::cai_hv | ident_flag::clk | ident_flag::cai_d;
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6113-05C", 41, announced), nullptr));
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
  }
  ~z6113_timing() override { view->close(false).ignore(); }
  zyra_property& at(size_t index) const { return *view->m_properties.device(index); }
};

// The readout time is the camera's line time of the present readout, and the internal frame
// interval spans its exposure range; binning and a smaller window shorten the readout.
TEST_F(z6113_timing, the_readout_time_and_frame_interval_follow_binning_and_subarray) {
  struct readout_case {
    const char* what;
    char smd;
    int32_t binning;
    int32_t lines;
  };
  const readout_case cases[] = {
      {"full frame", 'N', 1, 1024},
      {"binning 2", 'S', 2, 1024},
      {"binning 4", 'S', 4, 1024},
      {"half window", 'A', 1, 512},
  };
  vexa_camstate& c = view->camera();
  timing_group group(view->context());
  double full_frame = 0;
  for (const readout_case& each : cases) {
    c.m_cmdSMD.store_value(each.smd);
    c.m_cmdSPX.store_value(each.binning);
    c.m_cmdSVW.store_value(each.lines);
    c.cache_linetime();
    ASSERT_EQ(group.update(k_bothPasses).code(), ZYRA_OK) << each.what;
    double line = 0;
    ASSERT_TRUE(c.get_cached_linetime(line)) << each.what;
    timing_range exposure;
    ASSERT_TRUE(c.get_exposure_range(exposure)) << each.what;
    const double readout = at(prop_index::timing_readout_time).get_value();
    EXPECT_EQ(readout, line) << each.what;
    const zyra_property& interval = at(prop_index::internal_frame_interval);
    EXPECT_EQ(interval.get_min(), exposure.min) << each.what;
    EXPECT_EQ(interval.get_max(), exposure.max) << each.what;
    EXPECT_DOUBLE_EQ(at(prop_index::internal_frame_rate).get_max(), 1 / exposure.min) << each.what;
    if (full_frame == 0) {
      full_frame = readout;
    } else {
      EXPECT_LT(readout, full_frame) << each.what;
    }
  }
}

TEST_F(z6113_timing, without_a_line_time_no_value_is_stored) {
  view->camera().m_lineTime = 0;
  zyra_property& readout = at(prop_index::timing_readout_time);
  readout.set_value(7, 0, true);
  timing_group group(view->context());
  EXPECT_EQ(group.update({.values = prop_group::timing}).code(), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_EQ(readout.get_value(), 7);
}

// A line-rate model without a timing model has line intervals of 0: no range end or step of the
// rates becomes infinite.
TEST_F(z6113_timing, zero_line_intervals_give_finite_rate_ranges) {
  vexa_camstate& c = view->camera();
  c.m_exposureKindInternal = exposure_kind::triple_or_line_interval;
  c.m_cellWidth = c.m_cellHeight = 6.45e-6;
  c.m_timing.reset();
  timing_group group(view->context());
  group.update({.attributes = prop_group::timing}).ignore();
  for (size_t index : {prop_index::internal_line_rate, prop_index::internal_line_speed, prop_index::internal_frame_rate,
                       prop_index::internal_frame_interval}) {
    const zyra_property& p = at(index);
    EXPECT_TRUE(std::isfinite(p.get_min()) && std::isfinite(p.get_max()) && std::isfinite(p.get_step()))
        << p.get_name();
  }
}

// ---- writes ----

const sim::vexa_model& line_camera() {
  static const sim::vexa_model model{
      .model = "Z6199-05",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-05", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "HLN", .value = "100", .kind = sim::vexa_value::integer, .min = 100, .max = 10000},
                   {.name = "RAT", .value = "100000", .kind = sim::vexa_value::integer, .min = 1, .max = 10000000},
                   {.name = "FSN", .value = "0", .kind = sim::vexa_value::integer, .min = 0, .max = 100},
                   {.name = "OTD", .value = "0"}}};
  return model;
}

struct timing_writes : vexa_view_fixture {
  timing_writes() : vexa_view_fixture(line_camera()) {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-05", k_testType, ident_flag::cfg), nullptr));
    vexa_camstate& c = v.camera();
    c.m_timingClock = 1e6;
    c.m_cmdHLN.set_range(100, 10000, 10, 100);
    c.m_cmdRATLong.set_range(1, 10000000, 1, 100000);
    c.m_cmdFSN.set_range(0, 100, 1, 0);
    offer_channel_real_range(c.m_cmdOTDCh, 1, {.min = 0, .max = 10, .step = 1e-6}, 0);
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
  }
  ~timing_writes() override { view->close(false).ignore(); }

  // The host may write the property within `min` to `max`.
  zyra_property& writable(size_t index, double min, double max, double step = 0) const {
    zyra_property& p = *view->m_properties.device(index);
    p.set_attribute(prop_attr::readable | prop_attr::writable | (p.get_attribute() & prop_attr::type_mask));
    p.clear_valuelist();
    p.set_range(min, max, step);
    return p;
  }
  std::vector<std::string> sent_since(size_t first) const {
    const std::vector<std::string> all = camera.log();
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
  }
  void offer_line_modes() const { view->camera().m_modePatterns[23] = vexa_modepattern{.amd = 'L'}; }
};

TEST_F(timing_writes, a_frame_interval_goes_to_rat_in_whole_microseconds_rounded_to_the_nearest) {
  timing_group group(view->context());
  zyra_property& interval = writable(prop_index::internal_frame_interval, 0, 100);
  const size_t first = camera.log().size();
  EXPECT_EQ(group.set(interval, 0, 0.0333334).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first), std::vector<std::string>{"RAT 33333"});
  // A count that "RAT" does not take is refused, and the property keeps its value.
  EXPECT_EQ(group.set(interval, 0, 20).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_DOUBLE_EQ(interval.get_value(), 0.0333334);
}

// A line rate becomes a line period rounded up to the "HLN" step, so the rate shown is the one the
// count gives; a line interval written directly is only clamped.
TEST_F(timing_writes, line_periods_reach_hln_by_their_rules) {
  struct period_case {
    const char* what;
    size_t index;
    double value;
    bool storeWhileIdle;
    int32_t hlnStep;
    std::vector<std::string> sent;
    double shown;
  };
  const period_case cases[] = {
      {"line rate", prop_index::internal_line_rate, 1 / 123.4e-6, false, 10, {"HLN 130"}, 1 / 130e-6},
      {"line rate while idle", prop_index::internal_line_rate, 1 / 143.4e-6, true, 10, {}, 1 / 150e-6},
      {"line interval", prop_index::internal_line_interval, 123.4e-6, false, 1, {"HLN 124"}, 124e-6},
      {"line interval above the range", prop_index::internal_line_interval, 0.5, false, 1, {"HLN 10000"}, 0.01},
  };
  offer_line_modes();
  vexa_camstate& c = view->camera();
  timing_group group(view->context());
  for (const period_case& each : cases) {
    c.m_hlnOptionBits.set(hln_option::store_while_idle, each.storeWhileIdle);
    c.m_cmdHLN.set_step(each.hlnStep);
    zyra_property& p = writable(each.index, 0, 1e6);
    const size_t first = camera.log().size();
    EXPECT_EQ(group.set(p, 0, each.value).code(), ZYRA_OK) << each.what;
    EXPECT_EQ(sent_since(first), each.sent) << each.what;
    EXPECT_NEAR(p.get_value(), each.shown, each.shown * 1e-12) << each.what;
  }
  EXPECT_EQ(c.m_cmdHLN.get_effectivevalue(), 10000);
}

// A programmable output trigger that the line sync starts must end before the next line: the new
// line interval less the shortest pulse, strictly below, on the delay's grid.
TEST_F(timing_writes, a_new_line_interval_refits_the_line_synced_output_trigger) {
  vexa_camstate& c = view->camera();
  c.m_cmdHLN.set_step(1);
  const auto element = [&](size_t first) -> zyra_property& { return *view->m_properties.device(first); };
  element(prop_index::output_trigger_kind).set_value(propvalue::output_trigger_kind::programmable, 0, true);
  element(prop_index::output_trigger_source).set_value(propvalue::output_trigger_source::hsync, 0, true);
  element(prop_index::output_trigger_delay).set_aux_value(500e-6, true);
  element(prop_index::output_trigger_period).set_value(10e-6, 0, true);
  timing_group group(view->context());
  zyra_property& interval = writable(prop_index::internal_line_interval, 0, 1);
  // Without "HS" among the output trigger sources nothing is refitted.
  size_t first = camera.log().size();
  EXPECT_EQ(group.set(interval, 0, 300e-6).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first), std::vector<std::string>{"HLN 300"});
  offer_connector_texts(c.m_cmdOTSListCh, "RE", {"RE", "HS"});
  first = camera.log().size();
  EXPECT_EQ(group.set(interval, 0, 200e-6).code(), ZYRA_OK);
  const std::vector<std::string> sent = sent_since(first);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "HLN 200");
  EXPECT_EQ(sent[1].rfind("OTD ", 0), 0u);
  c.m_cmdOTDCh.select_channel(1);
  EXPECT_NEAR(c.m_cmdOTDCh.get_value(), 189e-6, 1e-12);
}

// Under line-interval timing a frame is one line bundle; its interval and the line rate are in
// force only on the internal trigger.
TEST_F(timing_writes, a_line_frame_is_the_line_interval_times_the_bundle_height) {
  vexa_camstate& c = view->camera();
  offer_line_modes();
  c.m_readoutClass = 39;
  c.m_lineTime = 1e-4;
  c.m_cmdHLN.set_step(1);
  c.m_cmdHLN.store_value(200);
  view->m_properties.device(prop_index::sensor_mode_line_bundle_height)->set_value(16, 0, true);
  zyra_property& source = *view->m_properties.device(prop_index::trigger_source);
  // The camera has no letters of its own to trigger by: the host's choice is offered here.
  const int32_t offered[] = {propvalue::trigger_source::internal, propvalue::trigger_source::external};
  source.set_valuelist(offered);
  timing_group group(view->context());
  for (const int32_t trigger : {propvalue::trigger_source::internal, propvalue::trigger_source::external}) {
    source.set_value(trigger, 0, true);
    ASSERT_EQ(group.update({.values = prop_group::timing}).code(), ZYRA_OK) << trigger;
    const bool internal = trigger == propvalue::trigger_source::internal;
    const zyra_property& interval = *view->m_properties.device(prop_index::internal_frame_interval);
    const zyra_property& line_rate = *view->m_properties.device(prop_index::internal_line_rate);
    EXPECT_NEAR(interval.get_value(), 16 * 200e-6, 1e-15) << trigger;
    EXPECT_NEAR(view->m_properties.device(prop_index::internal_frame_rate)->get_value(), 1 / (16 * 200e-6), 1e-9)
        << trigger;
    EXPECT_NEAR(line_rate.get_value(), 5000, 1e-9) << trigger;
    EXPECT_EQ(interval.is_effective(), internal) << trigger;
    EXPECT_EQ(line_rate.is_effective(), internal) << trigger;
  }
}

TEST_F(timing_writes, refusals) {
  timing_group group(view->context());
  zyra_property& rate = writable(prop_index::internal_line_rate, 0, 1e6);
  EXPECT_EQ(group.set(rate, 0, 1000).code(), ZYRAERR_NOTSUPPORT);  // no line modes
  offer_line_modes();
  EXPECT_EQ(group.set(rate, 0, 0).code(), ZYRAERR_INVALIDPARAM);
  zyra_property& frame_rate = writable(prop_index::internal_frame_rate, 0, 1e6);
  EXPECT_EQ(group.set(frame_rate, 0, 10).code(), ZYRAERR_NOTSUPPORT);  // neither writable nor a line delay
  zyra_property& readout = *view->m_properties.device(prop_index::timing_readout_time);
  readout.remove_attribute(prop_attr::writable);
  EXPECT_EQ(group.set(readout, 0, 1).code(), ZYRAERR_NOTWRITABLE);
  EXPECT_EQ(group.read(readout, 0).code(), ZYRAERR_NOTIMPLEMENT);
}

TEST_F(timing_writes, the_frame_skip_number_goes_to_fsn) {
  timing_group group(view->context());
  zyra_property& skip = writable(prop_index::timing_frame_skip_number, 0, 100, 1);
  const size_t first = camera.log().size();
  EXPECT_EQ(group.set(skip, 0, 3).code(), ZYRA_OK);
  EXPECT_EQ(sent_since(first), std::vector<std::string>{"FSN 3"});
  EXPECT_EQ(skip.get_value(), 3);
}

}  // namespace
}  // namespace zyra
