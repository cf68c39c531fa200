/*
 * Fills a command set for the Z501xx models, one configure function per model family. Each
 * function first stores the scalars through apply_row, then sets pixel rate and timing, and then
 * gives the commands their limits, partly through the shared steps and partly by direct calls
 * where a model differs. The order matters: the column spans and the Z50126 pixel rate are
 * computed from m_width, and changes to a single command follow the shared step that fills it. The
 * configure functions return nothing and cannot refuse a model, so the Z50176 block count and
 * pixel rate have to be worked out before configure_z50176 is called.
 */
#include <limits>

#include "base/model_match.h"
#include "linesensor/gen2cmd/commands/setup_steps.h"

namespace zyra {

namespace {

constexpr int32_t k_sixteen_bits = 16;
constexpr int32_t k_z50126_block_width = 1536;
constexpr std::string_view k_z50126_spans_firmware = "1.01.00";
// The one Z50126 model with a lower shading target below its calibration-target range.
constexpr int32_t k_z50126_low_target = 32;
constexpr int32_t k_z50126_model_target = 1024;
constexpr std::string_view k_z50160_binning4_model = "Z50160-501";
// Index in the model text where the digits of the block count start; the characters before it are
// not checked here.
constexpr std::size_t k_z50176_blocks_at = 7;

// What tells the Z50126 models apart.
struct z50126_row {
  int32_t code = 0;
  int32_t blocks = 0;  // sensor blocks of 1536 pixels
  // 16 selects the 16-bit limits in configure_z50126; any other value gets the 12-bit ones.
  int32_t bits = 12;
  double minRate = 0;
  // Serves three purposes: upper limit of the line rate, its pending value, and the factor that
  // gives the pixel rate.
  double maxRate = 0;
  bool gainInquiry = false;
  bool gainCorrection = false;
  bool zigzag = false;
  int32_t checkSamples = k_check_samples;
  bool lowTarget = false;
};

// Fields left out keep the defaults of z50126_row, so four of the five models have 12 bits and
// k_check_samples. Designated initializers must follow the order in which the fields are declared.
constexpr z50126_row k_z50126_rows[] = {
    {.code = cmd2_model::z50126_121, .blocks = 1, .minRate = 300, .maxRate = 50000},
    {.code = cmd2_model::z50126_321, .blocks = 3, .minRate = 200, .maxRate = 20000, .gainInquiry = true},
    {.code = cmd2_model::z50126_321_v3,
     .blocks = 3,
     .minRate = 200,
     .maxRate = 20000,
     .gainInquiry = true,
     .lowTarget = true},
    {.code = cmd2_model::z50126_322,
     .blocks = 3,
     .minRate = 200,
     .maxRate = 30000,
     .gainInquiry = true,
     .gainCorrection = true},
    {.code = cmd2_model::z50126_461b,
     .blocks = 4,
     .bits = 16,
     .minRate = 200,
     .maxRate = 30000,
     .gainCorrection = true,
     .zigzag = true,
     .checkSamples = 8},
};

const z50126_row& z50126_row_of(int32_t code) {
  for (const z50126_row& row : k_z50126_rows)
    if (row.code == code) return row;
  // A code without a row gets the first row, one block and 12 bits, so a new model code needs its
  // own row above.
  return k_z50126_rows[0];
}

// One zigzag entry per sensor block: the offsets and starts, and the lengths from 1.
void set_zigzag_tables(xcmd2set& set, int32_t blocks) {
  // Positions count from 0 and end at 1535, while a length runs from 1 to the full 1536.
  const int32_t last_pixel = k_z50126_block_width - 1;
  for (cmd2_xZigzag* table : {&set.m_cmdPO, &set.m_cmdPS, &set.m_cmdPY}) table->set_range(0, last_pixel, 1);
  set.m_cmdPL.set_range(1, k_z50126_block_width, 1);
  // set_count also resets the entries to 0. With 4 blocks the tables take indexes 0 to 3, and a
  // reply for an index outside them is refused.
  for (cmd2_xZigzag* table : {&set.m_cmdPO, &set.m_cmdPS, &set.m_cmdPY, &set.m_cmdPL}) table->set_count(blocks);
}

}  // namespace

// Reads decimal digits from position 7 up to the first other character: "16K" there gives 16
// blocks, a width of 2048. Text that ends before that position, starts there with a non-digit or
// gives 0 yields no value.
std::optional<int32_t> z50176_blocks(std::string_view model) {
  if (model.size() <= k_z50176_blocks_at) return std::nullopt;
  int64_t blocks = 0;
  // The largest count whose width still fits 32 bits: 2147483647 / 128 = 16777215 blocks, or
  // 2147483520 pixels.
  const int64_t most = std::numeric_limits<int32_t>::max() / k_z50176_block_width;
  for (char c : model.substr(k_z50176_blocks_at)) {
    if (c < '0' || c > '9') break;
    blocks = blocks * 10 + (c - '0');
    // Checked after each digit, so a long run of digits stops here before the 64-bit sum can
    // overflow.
    if (blocks > most) return std::nullopt;
  }
  if (blocks < 1) return std::nullopt;
  return static_cast<int32_t>(blocks);
}

// Model code 307: two sensor units.
void configure_z50182(xcmd2set& set) {
  apply_row(set, {.width = 4096,
                  .areaLines = 128,
                  .pitch = 0.0001465,
                  .bits = 12,
                  .heightMin = 1,
                  .heightMax = 65536,
                  .height = 128,
                  .units = 2});
  // Equals the width times the highest line rate, 4096 * 17500; a change to either has to be
  // carried over here.
  set.m_pixelRate = 71680000;
  set.m_timing = make_line_timing(cmd2_model::z50182, 0);
  set.m_cmdGM.add_allowed(0, {0, k_area_sensor_mode, k_trigger_enable_mode});
  init(set.m_cmdGM);
  set_pair_binning_range(set, 2);
  set_line_rate(set, {1, 2}, 200, 17500, 17500);
  set.m_cmdSS.m_binningResync = true;
  set_area_count(set);
  set_test_pattern(set, k_pattern_options_four, false);
  set_actions(set, true);
  set_calibration_memories(set, k_last_memory);
  // Follows set_calibration_memories, which fills the ranges of CL but does not itself choose its
  // access.
  set.m_cmdCL.make_readwrite();
  set_tap_memories(set);
  // Values 0 and 1 carry the limits that the other 12-bit models pass to set_intensity_limits, and
  // values 2 and 3 repeat them, which gives one dark and shading pair for each of the two units.
  set.m_cmdBS4.set_range(0, 32, 4095, 1, 511);
  set.m_cmdBS4.set_range(1, 256, 4095, 1, 512);
  set.m_cmdBS4.set_range(2, 32, 4095, 1, 511);
  set.m_cmdBS4.set_range(3, 256, 4095, 1, 512);
  init(set.m_cmdBS4);
  set_intensity_check(set, k_check_samples);
  set_calibration_method(set, {1, 1024}, 1024, 4095);
  set.m_cmdGT3.set_range(0, 0, 4, 1, 4);
  set.m_cmdGT3.set_range(1, 0, 63);
  set.m_cmdGT3.set_range(2, 0, 63);
  set.m_cmdGT3.make_writeonly();
  init(set.m_cmdGT3);
  // Nothing in this function sets up TD, so the number of values follows from what the set already
  // holds for it.
  set_calibration_inquiry(set, set.m_cmdTD.is_present(), false);
}

// Model code 306: the width comes in blocks from the model text.
void configure_z50176(xcmd2set& set, int32_t blocks, int32_t pixel_rate) {
  // The product fits 32 bits only for counts within the limit that z50176_blocks keeps.
  apply_row(set, {.width = k_z50176_block_width * blocks,
                  .areaLines = 1,
                  .pitch = 0.0004,
                  .bits = 14,
                  .heightMin = 1,
                  .heightMax = 65536,
                  .height = 128});
  // apply_row only adds flags, so a flag that the set already carries has to be cleared
  // explicitly.
  set.m_modelFlags.clear(model_flag::averaged_temperature);
  set.m_pixelRate = pixel_rate;
  set.m_timing = make_line_timing(cmd2_model::z50176, 0);
  set.m_cmdGM.add_allowed(0, {0, k_trigger_enable_mode});
  init(set.m_cmdGM);
  set.m_cmdDV.set_range(0, 0, 1);
  init(set.m_cmdDV);
  set.m_cmdBG.set_range(0, 1, 2, 1, 1);
  init(set.m_cmdBG);
  set.m_cmdOM.set_range(0, 0, 1);
  init(set.m_cmdOM);
  set_line_rate(set, {1, 2}, 166.667, k_z50176_rate, k_z50176_rate);
  set.m_cmdSS.m_binningResync = true;
  set_test_pattern(set, k_pattern_options_four, false);
  set_actions(set, true);
  set_calibration_memories(set, k_last_memory);
  set.m_cmdCL.make_readwrite();
  set_gain_inquiry(set);
  set_gain_correction(set, {10, 30, 50, 100, 150, 200}, 30);
  // Needs the width from apply_row: 16 blocks give positions from 0 to 2044 and sizes up to 2048.
  set_column_spans(set);
  set_intensity_limits(set, {.min = 128, .max = 16383, .pending = 2047}, {.min = 1024, .max = 16383, .pending = 2048});
  set_intensity_check(set, k_check_samples);
  set_calibration_method(set, {1024}, 4096, 16383);
  set_gain_pair(set, blocks, blocks, 7, 4);
  // Narrows the first value to exactly the block count, since its maximum and pending value are
  // blocks too. It must come after set_gain_pair, which sets the minimum to 0.
  set.m_cmdGT.value(0).min = blocks;
  set_calibration_inquiry(set, set.m_cmdTD.is_present(), false);
}

// Model code 304; the 501 bins by 4 as well.
void configure_z50160(xcmd2set& set, std::string_view model) {
  apply_row(set, {.width = 9216,
                  .areaLines = 110,
                  .pitch = 0.000048,
                  .bits = 12,
                  .heightMin = 1,
                  .heightMax = 65536,
                  .height = 110,
                  .modelFlags = model_flag::averaged_temperature});
  // Again width times highest line rate, 9216 * 8000.
  set.m_pixelRate = 73728000;
  set.m_timing = make_line_timing(cmd2_model::z50160, 0);
  set.m_cmdGM.add_allowed(0, {0, k_area_sensor_mode, k_trigger_enable_mode});
  init(set.m_cmdGM);
  if (match_model_pattern(model, k_z50160_binning4_model)) {
    set.m_cmdBG.add_allowed(0, {1, 2, 4});
  } else {
    set.m_cmdBG.add_allowed(0, {1, 2});
  }
  init(set.m_cmdBG);
  set_line_rate(set, {1, 2}, 200, 8000, 8000);
  set.m_cmdSS.m_binningResync = true;
  set_area_count(set);
  set_test_pattern(set, k_pattern_options_five, false);
  set_actions(set, true);
  set_calibration_memories(set, 7);
  set_tap_memories(set);
  set_gain_inquiry(set);
  set.m_cmdQR.make_readable();
  set_gain_correction(set, {10, 30, 50, 100}, 10);
  // RO and UI both take their values from QR, at index 0 and index 1, so QR is made readable
  // first.
  set.m_cmdRO.read_through(set.m_cmdQR, 0);
  set.m_cmdUI.read_through(set.m_cmdQR, 1);
  set_intensity_limits(set, {.min = 32, .max = 4095, .pending = 511}, {.min = 256, .max = 4095, .pending = 512});
  set_intensity_check(set, k_check_samples);
  set_calibration_method(set, {1, 1024}, 1024, 4095);
  set_gain_pair(set, 24, 18, 31, 0);
  set_calibration_inquiry(set, set.m_cmdTD.is_present(), false);
  slow_inquiry(set.m_cmdWF);
}

// Model codes 299 to 303.
void configure_z50126(xcmd2set& set, int32_t code) {
  const z50126_row& row = z50126_row_of(code);
  const bool sixteen_bits = row.bits == k_sixteen_bits;
  apply_row(set, {.width = k_z50126_block_width * row.blocks,
                  .areaLines = 150,
                  .pitch = 0.000048,
                  .bits = row.bits,
                  .heightMin = 1,
                  .heightMax = 65536,
                  .height = 150,
                  .modelFlags = model_flag::averaged_temperature});
  // Uses the width that apply_row has just stored. The result is dereferenced unchecked, which
  // holds as long as each row's product fits 32 bits; the largest now is 6144 * 30000 = 184320000.
  set.m_pixelRate = *pixel_rate(set.m_width, row.maxRate);
  set.m_timing = make_line_timing(code, 0);
  set.m_cmdGM.add_allowed(0, {0, k_area_sensor_mode, k_trigger_enable_mode});
  init(set.m_cmdGM);
  // TD is set up here, which is why the calibration inquiry below is told outright to expect two
  // values.
  set.m_cmdTD.set_range(0, 1, 2, 1, 1);
  init(set.m_cmdTD);
  set_pair_binning_range(set, 2);
  set_line_rate(set, {1, 2}, row.minRate, row.maxRate, row.maxRate);
  set.m_cmdSS.m_binningResync = true;
  set_area_count(set);
  // The 461b gets the table without kind 2; the other Z50126 models get all five kinds.
  set_test_pattern(set,
                   code == cmd2_model::z50126_461b ? std::span<const option_range>(k_pattern_options_four)
                                                   : std::span<const option_range>(k_pattern_options_five),
                   false);
  set_actions(set, true);
  set_calibration_memories(set, k_last_memory);
  set_tap_memories(set);
  if (row.gainInquiry) set_gain_inquiry(set);
  if (row.gainCorrection) set_gain_correction(set, {10, 30, 50, 100}, 10);
  // The flag has to be in the set before this call, because nothing here sets it. The firmware
  // comparison likewise uses the version reply held at this moment.
  if (code == cmd2_model::z50126_461b && !firmware_below(set, k_z50126_spans_firmware) &&
      set.m_modelFlags.has(model_flag::column_spans))
    set_column_spans(set);
  // In both branches the pending dark limit lies one below the pending shading limit: 8191 and
  // 8192, or 511 and 512.
  if (sixteen_bits) {
    set_intensity_limits(set, {.min = 512, .max = 65535, .pending = 8191},
                         {.min = 4096, .max = 65535, .pending = 8192});
  } else {
    set_intensity_limits(set, {.min = 32, .max = 4095, .pending = 511}, {.min = 256, .max = 4095, .pending = 512});
  }
  set_intensity_check(set, row.checkSamples);
  // The target range normally starts at a quarter of full scale: 16384 of 65536 for 16 bits, 1024
  // of 4096 for 12 bits. The low-target model starts at 32 instead and keeps 1024 in m_modelValue.
  if (sixteen_bits) {
    set_calibration_method(set, {1, 1024}, 16384, 65535);
  } else {
    set_calibration_method(set, {1, 1024}, row.lowTarget ? k_z50126_low_target : 1024, 4095);
    if (row.lowTarget) set.m_modelValue = k_z50126_model_target;
  }
  // Six per sensor block, so the three-block models allow 0 to 18 with 18 pending, and the 461b
  // allows 0 to 24.
  set_gain_pair(set, 6 * row.blocks, 6 * row.blocks, 63, 0);
  if (row.zigzag) set_zigzag_tables(set, row.blocks);
  set_calibration_inquiry(set, true, false);
  slow_inquiry(set.m_cmdWF);
}

}  // namespace zyra
