// The steps that the model configurations share: the scalars of a model as one row, and the
// commands that several models offer alike (test pattern, calibration memories, line rates).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "linesensor/gen2cmd/commands/command_set.h"

namespace zyra {

// The scalars of a model.
struct model_row {
  int32_t width = 0;
  int32_t areaLines = 0;
  double pitch = 0;  // metres, both directions
  int32_t bits = 0;
  int32_t heightMin = 1;
  int32_t heightMax = 0;
  int32_t height = 0;
  int32_t units = 0;
  flags<model_flag> modelFlags;
};

// The range of test-pattern options of a pattern kind.
struct option_range {
  int32_t kind = 0;
  int32_t min = 0;
  int32_t max = 0;
};

inline constexpr double k_rate_step = 0.001;
inline constexpr int32_t k_rate_decimals = 3;
// The sensor mode in which the trigger-enable input starts the lines.
inline constexpr int32_t k_trigger_enable_mode = 18;
inline constexpr int32_t k_last_memory = 15;
inline constexpr int32_t k_check_samples = 7;

// Kinds 0, 1, 3 and 8, and the same with kind 2.
extern const std::span<const option_range> k_pattern_options_four;
extern const std::span<const option_range> k_pattern_options_five;

std::string_view firmware(const xcmd2set& set);
bool firmware_below(const xcmd2set& set, std::string_view version);
// Pixels times lines per second, truncated; none when it does not fit 32 bits.
std::optional<int32_t> pixel_rate(int64_t width, double rate);

void init(xcommand2& cmd);
void always_send(xcommand2& cmd);
void slow_inquiry(xcommand2& cmd);
void apply_row(xcmd2set& set, const model_row& row);

void set_line_rate(xcmd2set& set, std::initializer_list<int32_t> modes, double min, double max, double pending);
void set_area_rate(xcmd2set& set);
void set_area_count(xcmd2set& set);
void set_test_pattern(xcmd2set& set, std::span<const option_range> options, bool resend_in_area);
void set_lookup(xcmd2set& set);
void set_pair_binning(xcmd2set& set, std::initializer_list<int32_t> values);
void set_pair_binning_range(xcmd2set& set, int32_t max);
void set_calibration_memories(xcmd2set& set, int32_t last_memory);
void set_calibration_samples(xcmd2set& set, int32_t max, int32_t pending);
void set_intensity_check(xcmd2set& set, int32_t samples);
void set_tap_memories(xcmd2set& set);
void set_calibration_method(xcmd2set& set, std::initializer_list<int32_t> methods, int32_t min, int32_t max);
void set_intensity_limits(xcmd2set& set, const int_descriptor& dark, const int_descriptor& shading);
void set_gain_pair(xcmd2set& set, int32_t tap_max, int32_t tap_pending, int32_t gain_max, int32_t gain_pending);
void set_actions(xcmd2set& set, bool with_clear);
void set_calibration_inquiry(xcmd2set& set, bool two_values, bool combined);
void set_column_spans(xcmd2set& set);
void set_gain_correction(xcmd2set& set, std::initializer_list<int32_t> intervals, int32_t interval);
void set_gain_inquiry(xcmd2set& set);

// The configurations of the Z501xx models.
void configure_z50182(xcmd2set& set);
void configure_z50176(xcmd2set& set, int32_t blocks, int32_t pixel_rate);
void configure_z50160(xcmd2set& set, std::string_view model);
void configure_z50126(xcmd2set& set, int32_t code);
// The Z50176's width in blocks of 128 pixels, from its model text; none when the text gives none
// or a width that does not fit 32 bits.
std::optional<int32_t> z50176_blocks(std::string_view model);
inline constexpr int32_t k_z50176_block_width = 128;
inline constexpr double k_z50176_rate = 4166.666;

}  // namespace zyra
