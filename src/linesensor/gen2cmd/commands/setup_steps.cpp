/*
 * Holds the building blocks from which the model configurations are put together. Most steps give
 * one or a few commands of the set their ranges and pending values, then mark with init those to
 * be applied at initialization and with always_send those that carry that status. The steps work
 * directly on the set passed in and report no errors, so callers must pass consistent limits.
 * set_column_spans also reads the width, so apply_row has to run before it.
 */
#include "linesensor/gen2cmd/commands/setup_steps.h"

#include <cmath>
#include <limits>

#include "base/model_match.h"

namespace zyra {

namespace {

constexpr uint32_t k_slow_query_ms = 60000;  // the temperature and humidity inquiries
constexpr int32_t k_store_wait_ms = 5000;    // storing an image into a camera memory
constexpr int32_t k_last_shading_memory = 2;
constexpr int32_t k_check_samples_max = 10;
constexpr int32_t k_lookup_max = 16383;
constexpr int32_t k_span_grid = 4;
constexpr int32_t k_gain_correction_max = 5;

// The area rate of the models that have an area mode with `AE`.
constexpr rate_limits k_area_rate{.min = 166.667, .max = 600, .step = k_rate_step, .pending = 600};
constexpr int32_t k_area_count_max = 255;

// Each row is kind, lowest option, highest option; kind 8 takes only option 0. The kinds have to
// match the list that set_test_pattern adds for a table of this size.
constexpr option_range k_options_four[] = {{0, 0, 9}, {1, 0, 9}, {3, 0, 255}, {8, 0, 0}};
constexpr option_range k_options_five[] = {{0, 0, 9}, {1, 0, 9}, {2, 0, 8}, {3, 0, 255}, {8, 0, 0}};

}  // namespace

const std::span<const option_range> k_pattern_options_four{k_options_four};
const std::span<const option_range> k_pattern_options_five{k_options_five};

// For example 2048 pixels at 4166.666 lines per second are 8533331.968, which gives 8533331.
std::optional<int32_t> pixel_rate(int64_t width, double rate) {
  const double pixels = std::trunc(static_cast<double>(width) * rate);
  // Written as a negated comparison so that NaN is refused along with negative products. The test
  // has to precede the cast, since converting a double outside the target range is undefined
  // behaviour.
  if (!(pixels >= 0) || pixels > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(pixels);
}

void set_area_count(xcmd2set& set) {
  set.m_cmdFB.set_range(0, 1, k_area_count_max, 1, 1);
  init(set.m_cmdFB);
}

std::string_view firmware(const xcmd2set& set) { return set.m_cmdVER.reply(); }
// Compares with the reply that the VER command holds at the time of the call, so the version has
// to be read before a configuration depends on it.
bool firmware_below(const xcmd2set& set, std::string_view version) {
  return compare_version_text(firmware(set), version) < 0;
}

void init(xcommand2& cmd) { cmd.m_options.set(cmd2_option::apply_at_init); }
void always_send(xcommand2& cmd) { cmd.m_status.set(cmd2_status::always_send); }
// Makes the command readable and sets its minimum query interval to one minute.
void slow_inquiry(xcommand2& cmd) {
  cmd.make_readable();
  cmd.m_minQueryIntervalMs = k_slow_query_ms;
}

void apply_row(xcmd2set& set, const model_row& row) {
  set.m_width = row.width;
  set.m_areaLines = row.areaLines;
  set.m_hPitch = row.pitch;
  // One pitch serves both directions, so a model with unequal pitches would need a further step
  // after this one.
  set.m_vPitch = row.pitch;
  set.m_outputBits = row.bits;
  set.m_frameHeightMin = row.heightMin;
  set.m_frameHeightMax = row.heightMax;
  set.m_frameHeightStep = 1;
  set.m_frameHeight = row.height;
  set.m_units = row.units;
  // Merged, not assigned: flags set earlier survive, and a row cannot remove one.
  set.m_modelFlags |= row.modelFlags;
}

void set_line_rate(xcmd2set& set, std::initializer_list<int32_t> modes, double min, double max, double pending) {
  set.m_cmdSS.add_modes(modes);
  set.m_cmdSS.set_rate_limits(min, max, k_rate_step, pending, k_rate_decimals);
  init(set.m_cmdSS);
}

void set_area_rate(xcmd2set& set) {
  set.m_cmdAE.set_limits(k_area_rate.min, k_area_rate.max, k_area_rate.step, k_area_rate.pending);
  set.m_cmdAE.set_decimals(k_rate_decimals);
  init(set.m_cmdAE);
  set.m_cmdAQ.make_readable();
}

void set_test_pattern(xcmd2set& set, std::span<const option_range> options, bool resend_in_area) {
  cmd2_xTP& pattern = set.m_cmdTP;
  pattern.add_enables({0, 1});
  pattern.add_inverts({0, 1});
  // The number of options alone decides whether kind 2 is offered. A table of any other size gets
  // the four kinds 0, 1, 3 and 8, so another combination of kinds needs a branch of its own.
  if (options.size() == k_pattern_options_five.size()) {
    pattern.add_kinds({0, 1, 2, 3, 8});
  } else {
    pattern.add_kinds({0, 1, 3, 8});
  }
  // Each kind starts with its lowest option pending, which is 0 throughout both tables.
  for (const option_range& option : options) pattern.set_option_range(option.kind, option.min, option.max);
  init(pattern);
  if (resend_in_area) pattern.m_options.set(cmd2_option::resend_in_area);
}

void set_lookup(xcmd2set& set) {
  set.m_cmdLT.set_range(0, 0, 1);
  init(set.m_cmdLT);
  set.m_cmdLG.set_point_range(0, k_lookup_max, 1, {0, k_lookup_max, 0, k_lookup_max});
  set.m_cmdLG.set_gamma_range(0.01, 5, 0.01, 1.0);
  init(set.m_cmdLG);
}

// Takes separate values, such as 1, 2 and 4, for both directions alike; set_pair_binning_range
// takes every whole number from 1 to its maximum.
void set_pair_binning(xcmd2set& set, std::initializer_list<int32_t> values) {
  set.m_cmdBG2.add_allowed(0, values);
  set.m_cmdBG2.add_allowed(1, values);
  init(set.m_cmdBG2);
}

void set_pair_binning_range(xcmd2set& set, int32_t max) {
  set.m_cmdBG2.set_range(0, 1, max, 1, 1);
  set.m_cmdBG2.set_range(1, 1, max, 1, 1);
  init(set.m_cmdBG2);
}

// The memories for the subtract image and the shading data; storing one takes a while.
void set_calibration_memories(xcmd2set& set, int32_t last_memory) {
  for (cmd2_xlong2* memory : {&set.m_cmdCL, &set.m_cmdCS}) {
    memory->set_range(0, 0, last_memory);
    memory->set_range(1, 0, k_last_shading_memory);
    always_send(*memory);
  }
  // Only CL is applied at initialization. CS stores an image, so it is left out, is write-only and
  // gets the long reply wait.
  init(set.m_cmdCL);
  set.m_cmdCS.set_replywait(k_store_wait_ms);
  set.m_cmdCS.make_writeonly();
}

void set_calibration_samples(xcmd2set& set, int32_t max, int32_t pending) {
  // The first two values are fixed at 0; only the third, the number of samples, can vary.
  set.m_cmdJS.set_range(0, 0, 0);
  set.m_cmdJS.set_range(1, 0, 0);
  set.m_cmdJS.set_range(2, 0, max, 1, pending);
  init(set.m_cmdJS);
}

// The samples of the intensity check, which the correction setter follows with the method.
void set_intensity_check(xcmd2set& set, int32_t samples) {
  set_calibration_samples(set, k_check_samples_max, samples);
  set.m_cmdBJ.set_range(0, 0, 1);
  set.m_cmdBJ.m_status.set(cmd2_status::volatile_value);
  // Flags go on after apply_row, whose merge would keep them in any case.
  set.m_modelFlags.set(model_flag::calib_method_resend);
}

void set_tap_memories(xcmd2set& set) {
  set.m_cmdAI.set_range(0, 0, 3);
  always_send(set.m_cmdAI);
  init(set.m_cmdAI);
  // GW starts at 1 where AI starts at 0, and it is not marked for initialization.
  set.m_cmdGW.set_range(0, 1, 3, 1, 1);
  always_send(set.m_cmdGW);
}

void set_calibration_method(xcmd2set& set, std::initializer_list<int32_t> methods, int32_t min, int32_t max) {
  set.m_cmdCM.add_methods(methods);
  // The top of the range is also the pending target, for example 4095 for a range of 1024 to 4095.
  set.m_cmdCM.set_target_range(min, max, 1, max);
  init(set.m_cmdCM);
}

void set_intensity_limits(xcmd2set& set, const int_descriptor& dark, const int_descriptor& shading) {
  set.m_cmdBS.set_range(0, dark.min, dark.max, 1, dark.pending);
  set.m_cmdBS.set_range(1, shading.min, shading.max, 1, shading.pending);
  init(set.m_cmdBS);
}

// Both values start at 0; a model that needs a higher minimum changes it after this call.
void set_gain_pair(xcmd2set& set, int32_t tap_max, int32_t tap_pending, int32_t gain_max, int32_t gain_pending) {
  set.m_cmdGT.set_range(0, 0, tap_max, 1, tap_pending);
  set.m_cmdGT.set_range(1, 0, gain_max, 1, gain_pending);
  set.m_cmdGT.make_writeonly();
  init(set.m_cmdGT);
}

// The actions, and the inquiries every model answers.
void set_actions(xcmd2set& set, bool with_clear) {
  always_send(set.m_cmdDB);
  always_send(set.m_cmdBA);
  if (with_clear) always_send(set.m_cmdCI);
  set.m_cmdCP.make_writeonly();
  set.m_cmdSP.make_writeonly();
  slow_inquiry(set.m_cmdMT2);
  set.m_cmdSR.make_readable();
}

void set_calibration_inquiry(xcmd2set& set, bool two_values, bool combined) {
  set.m_cmdQF.make_readable();
  set.m_cmdQF.m_twoValues = two_values;
  set.m_cmdQF.m_combinedDirections = combined;
}

void set_column_spans(xcmd2set& set) {
  int_descriptor position;
  // The last position leaves room for one grid step: a width of 6144 allows 0 to 6140.
  position.set_range(0, set.m_width - k_span_grid, k_span_grid);
  int_descriptor size;
  // Size 0 is allowed and stands for an unused span. The full width is on the grid only if it is a
  // multiple of 4.
  size.set_range(0, set.m_width, k_span_grid);
  set.m_cmdUE.set_limits(cmd2_xUE::k_max_spans, set.m_width, position, size);
  // The first span covers the whole width and the others are empty, so by default no column is
  // left out.
  set.m_cmdUE.set_pending({int_pair{0, set.m_width}, int_pair{}, int_pair{}, int_pair{}});
  init(set.m_cmdUE);
}

void set_gain_correction(xcmd2set& set, std::initializer_list<int32_t> intervals, int32_t interval) {
  set.m_cmdRO.set_range(0, 0, k_gain_correction_max);
  set.m_cmdUI.add_allowed(0, intervals);
  // The pending interval is set directly and not compared with the list, so the caller has to pass
  // one of the listed values.
  set.m_cmdUI.value().pending = interval;
  init(set.m_cmdRO);
  init(set.m_cmdUI);
}

void set_gain_inquiry(xcmd2set& set) {
  set.m_cmdRG.make_readable();
  set.m_cmdGI.set_range(0, 0, 1);
  // GI gets its value from the reply to RG, at index 0.
  set.m_cmdGI.read_through(set.m_cmdRG, 0);
}

}  // namespace zyra
