// The exposure window of the "USO"/"USW" models, the "OPH" line delay and the step-grid fit.
#include "vexa/features/exposure_window.h"

#include <gtest/gtest.h>

#include "../driver/vexa_view_fixture.h"
#include "vexa/timing/simple_models.h"

namespace zyra {
namespace {

TEST(fit_time_below_limit, stays_strictly_below_the_limit_on_the_grid) {
  struct fit_case {
    double value, limit, margin, min, max, step, expected;
  };
  const fit_case cases[] = {
      {.value = 5e-3, .limit = 1e-3, .margin = 0, .min = 0, .max = 1, .step = 1e-4, .expected = 9e-4},
      {.value = 5e-3, .limit = 1.05e-3, .margin = 0, .min = 0, .max = 1, .step = 1e-4, .expected = 1e-3},
      {.value = 5e-3, .limit = 2e-3, .margin = 5e-4, .min = 0, .max = 1, .step = 1e-4, .expected = 1.4e-3},
      {.value = 3.37e-4, .limit = 1e-3, .margin = 0, .min = 0, .max = 1, .step = 1e-4, .expected = 3e-4},
      {.value = 0, .limit = 1e-3, .margin = 0, .min = 2e-4, .max = 1, .step = 1e-4, .expected = 2e-4},
  };
  for (const fit_case& each : cases) {
    EXPECT_NEAR(fit_time_below_limit(each.value, each.limit, each.margin, each.min, each.max, each.step), each.expected,
                1e-12)
        << each.value << " below " << each.limit;
  }
}

const sim::vexa_model& camera_model() {
  static const sim::vexa_model model{
      .model = "Z6199-03",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-03", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "CFG", .value = "0", .readOnly = true},
                   {.name = "USO", .value = "0", .kind = sim::vexa_value::integer, .min = 0, .max = 100000},
                   {.name = "USW", .value = "1", .kind = sim::vexa_value::integer, .min = 1, .max = 20000},
                   {.name = "AMD", .value = "N", .kind = sim::vexa_value::letter, .letters = "NLD"},
                   {.name = "LSM", .value = "E", .kind = sim::vexa_value::letter, .letters = "ISELX"},
                   {.name = "ESC", .value = "I", .kind = sim::vexa_value::letter, .letters = "IE"},
                   {.name = "OPH", .value = "0,0"}}};
  return model;
}

struct exposure_window : vexa_view_fixture {
  exposure_window() : vexa_view_fixture(camera_model()) {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-03", k_testType, ident_flag::cfg), nullptr));
    vexa_camstate& c = v.camera();
    c.m_cmdUSO.set_range(0, 100000, 1, 0);
    c.m_cmdUSW.set_range(1, 20000, 1, 1);
    c.m_uswUnit = 1e-6;
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
  }
  ~exposure_window() override { view->close(false).ignore(); }

  vexa_camstate& state() { return view->camera(); }
  std::vector<std::string> sent_since(size_t first) const {
    const std::vector<std::string> all = camera.log();
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
  }
  void present(int32_t offset, int32_t width) {
    state().m_cmdUSO.store_value(offset);
    state().m_cmdUSW.store_value(width);
  }
};

TEST_F(exposure_window, a_width_in_units_is_rounded_up_and_clamped) {
  EXPECT_EQ(set_usw_from_real(state(), 10.0000001e-3).code(), ZYRA_OK);
  EXPECT_EQ(state().m_pendingUsw, 10001);
  EXPECT_EQ(set_usw_from_real(state(), 1.0).code(), ZYRA_OK);
  EXPECT_EQ(state().m_pendingUsw, 20000);
  state().m_usoOffset = 1e-6;
  EXPECT_EQ(set_uso_from_real(state(), 50.5e-6).code(), ZYRA_OK);  // 49.5 units
  EXPECT_EQ(state().m_pendingUso, 50);
  // The width's own offset comes off before it is counted; binary fractions keep the sums exact.
  state().m_uswUnit = 1.0 / 1024;
  state().m_uswOffset = 4.0 / 1024;
  EXPECT_EQ(set_usw_from_real(state(), 104.5 / 1024).code(), ZYRA_OK);
  EXPECT_EQ(state().m_pendingUsw, 101);
}

TEST_F(exposure_window, the_window_is_written_in_the_order_that_keeps_it_valid) {
  struct move_case {
    const char* what;
    int32_t fromOffset, fromWidth, toOffset, toWidth, limit;
    std::vector<std::string> sent;
  };
  const move_case cases[] = {
      {"down and wider", 500, 100, 100, 300, 0, {"USO 100", "USW 300"}},
      {"up and narrower", 100, 300, 500, 100, 0, {"USW 100", "USO 500"}},
      {"width only", 100, 300, 100, 400, 0, {"USW 400"}},
      {"offset only", 100, 300, 200, 300, 0, {"USO 200"}},
      {"within the limit", 0, 1, 100, 900, 800, {"USW 700", "USO 100"}},
      {"unchanged", 100, 300, 100, 300, 0, {}},
  };
  for (const move_case& each : cases) {
    SCOPED_TRACE(each.what);
    present(each.fromOffset, each.fromWidth);
    state().m_pendingUso = each.toOffset;
    state().m_pendingUsw = each.toWidth;
    state().m_usoUswLimit = each.limit;
    const size_t before = camera.log().size();
    window_changes changes;
    EXPECT_EQ(apply_uso_usw(view->context(), changes).code(), ZYRA_OK);
    EXPECT_EQ(sent_since(before), each.sent);
    EXPECT_EQ(changes.offset, each.fromOffset != each.toOffset);
  }
}

TEST_F(exposure_window, a_refused_first_send_stops_the_window_and_reports_nothing_sent) {
  present(500, 100);
  state().m_pendingUso = 100;
  state().m_pendingUsw = 300;
  camera.inject_always(sim::vexa_fault::refused);
  window_changes changes;
  EXPECT_TRUE(apply_uso_usw(view->context(), changes).failed());
  EXPECT_FALSE(changes.offset);
  EXPECT_FALSE(changes.width);
  camera.inject_always(sim::vexa_fault::none);
  EXPECT_EQ(camera.value("USW"), "1");
}

// The line delay of "AMD" 'L' in lines of 100 us: with "LSM" 'I' the frame interval less the
// pre-sync lines above the minimum, one line time, the model's own frame interval of 10 ms (not the
// readout cycle around it) and one line; with "LSM" 'E' and "ESC" 'I' no delay at all.
TEST_F(exposure_window, the_line_delay_counts_what_the_frame_interval_leaves) {
  struct delay_case {
    const char* what;
    char lsm;
    int32_t preSync;
    double interval;
    int32_t expected;
    std::string sent;
  };
  const delay_case cases[] = {
      // 20 ms - (1 ms + 10 ms + 0.1 ms) = 89 lines, then the minimum of 2.
      {"frame interval", 'I', 0, 20e-3, ZYRA_OK, "OPH 91,0"},
      // Three pre-sync lines, one above the minimum: 20 ms - (0.1 + 1 + 10 + 0.1) ms = 88 lines.
      {"frame interval after the pre-sync lines", 'S', 3, 20e-3, ZYRA_OK, "OPH 91,3"},
      {"external start", 'E', 3, 20e-3, ZYRA_OK, "OPH 3,3"},
      {"a line-sync letter without a rule", 'X', 0, 20e-3, ZYRAERR_UNREACH, ""},
  };
  vexa_camstate& c = state();
  c.m_timing = std::make_unique<timinginfo_freerun>(fixed_times{.exposure = 10e-3, .readout = 5e-3, .line = 1e-3});
  c.m_lineTime = 1e-3;
  c.m_timingClock = 1e6;
  c.m_cmdHLN.set_range(1, 100000, 1, 100);
  c.m_cmdHLN.store_value(100);
  c.m_cmdOPH.set_range(0, 2, 100000, 1, 2);
  c.m_cmdOPH.set_range(1, 0, 100, 1, 0);
  c.m_cmdAMD.store_value('L');
  c.m_cmdESC.store_value('I');
  zyra_property& interval = *view->m_properties.device(prop_index::internal_frame_interval);
  for (const delay_case& each : cases) {
    SCOPED_TRACE(each.what);
    c.m_cmdLSM.store_value(each.lsm);
    view->m_properties.device(prop_index::output_trigger_pre_hsync_count)->set_value(each.preSync, 0, true);
    const size_t before = camera.log().size();
    EXPECT_EQ(update_oph_command(view->context(), &interval, each.interval).code(), each.expected);
    const std::vector<std::string> sent = sent_since(before);
    EXPECT_EQ(sent.empty() ? std::string{} : sent.back(), each.sent);
  }
}

}  // namespace
}  // namespace zyra
