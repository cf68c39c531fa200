/*
 * Answers the text commands of a family of line-scan cameras, and derives frame sizes and pixel
 * values from the same state. A table for each model lists its commands with start values, limits
 * and firmware bounds; the camera object looks a command line up there, checks it and keeps
 * accepted settings as text under the command letters. Replies, readout mode, binning and trigger
 * state are worked out from those texts. Injected faults are settled before a command runs, and
 * calibrations advance by status polls, not by time. One lock guards the changing state: the outer
 * calls take it, and the lookup helpers beneath them expect it to be held.
 */
#include "sim/cameras/gen2_line_camera.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace zyra::sim {
namespace {

// The ASCII NAK character, which stands alone as the answer to a refused command; `answer` puts
// the carriage return after it.
constexpr char k_nak = '\x15';
constexpr std::string_view k_accepted = "OK";
constexpr char k_inquiry_mark = '?';
constexpr std::size_t k_letters = 2;
// Status answers of `SR`: running, a dark or shading calibration done, busy after a lookup table.
constexpr std::string_view k_status_running = "0";
constexpr std::string_view k_status_dark_done = "2";
constexpr std::string_view k_status_shading_done = "5";
constexpr std::string_view k_status_busy = "40";
// The same text as the dark-done status, so `SR` reads the same on a fresh camera as after a dark
// calibration.
constexpr std::string_view k_status_idle = "2";
constexpr double k_grid_tolerance = 1e-6;
// `FC` with this index reports every memory.
constexpr int32_t k_memories = 16;
// `GM` reads the sensor as an area; `DC` sends whole lines.
constexpr int32_t k_area_mode = 8;
constexpr int32_t k_whole_lines = 3;
// `GM` starts the lines on the trigger-enable input; `TR` 0 runs them on the camera's own rate.
constexpr int32_t k_enable_started = 18;
constexpr int32_t k_trigger_internal = 0;

using kind = gen2_command_kind;

// Firmware texts compare as texts, without letter case.
int compare_firmware(std::string_view a, std::string_view b) {
  // Characters are compared one by one, so versions order as numbers only while their parts have
  // equal widths: "10.0" would sort before "9.0".
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // The cast is needed because `std::tolower` is undefined for negative values, which a plain
    // char can hold.
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text begins the other, the shorter sorts first: "1.00" comes before "1.00.00".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The whole text must be one number. Empty text, a leading space or plus sign, or trailing
// characters as in "12a" give nullopt, which callers turn into a refusal or a 0.
std::optional<double> read_number(std::string_view text) {
  double value = 0;
  const char* last = text.data() + text.size();
  const auto read = std::from_chars(text.data(), last, value);
  if (read.ec != std::errc{} || read.ptr != last) return std::nullopt;
  return value;
}

// Gives at least one part, which callers of `front()` rely on: empty text yields one empty part,
// and "a,,b" yields three. The parts are views, usable only while the characters of `text` live.
std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos; text.remove_prefix(comma + 1))
    parts.push_back(text.substr(0, comma));
  parts.push_back(text);
  return parts;
}

// Takes a value when it is listed in `also`, even outside the range, or else when it lies in the
// range and on the grid. The `also` test has to come first: a line rate from 200 to 8000 still
// takes 0 that way.
bool field_takes(const gen2_line_field& field, double value) {
  if (std::find(field.also.begin(), field.also.end(), value) != field.also.end()) return true;
  if (value < field.min - k_grid_tolerance || value > field.max + k_grid_tolerance) return false;
  if (field.step <= 0) return true;
  // The grid counts from `min`, not from zero. With min 0 and step 4, the value 8 gives 2 points
  // and passes, while 6 gives 1.5 and is refused.
  const double points = (value - field.min) / field.step;
  // The tolerance grows with the number of points because the rounding error of the division grows
  // with its result.
  return std::fabs(points - std::round(points)) < k_grid_tolerance * std::max(1.0, std::fabs(points));
}

// Rows that every model shares.
gen2_line_field range(double min, double max, double step = 1) { return {.min = min, .max = max, .step = step}; }
gen2_line_field one_of(std::vector<double> values) {
  // With min above max no value passes the range test, so `also` alone decides.
  return {.min = 1, .max = 0, .step = 1, .also = std::move(values)};
}
// A line rate: its range on a grid of 0.001, and 0 for the trigger input where the camera has one.
gen2_line_field line_rate(double min, double max, bool external) {
  return {.min = min, .max = max, .step = 0.001, .also = external ? std::vector<double>{0} : std::vector<double>{}};
}

// None of these rows has a start value, so the constructor stores nothing on their account. An
// inquiry is answered by `query`, which refuses any text after the letters; an action also has to
// arrive as bare letters.
void add_identity(std::vector<gen2_command_row>& rows) {
  for (std::string_view letters : {"CT", "RR", "NS", "SR", "TL", "QR", "AQ", "RG", "MT", "AH", "QF", "II", "WF", "RW"})
    rows.push_back({.letters = letters, .kind = kind::inquiry});
  for (std::string_view letters : {"IT", "SP", "CP", "CI", "DB", "BA"})
    rows.push_back({.letters = letters, .kind = kind::action});
}

void add_pattern(std::vector<gen2_command_row>& rows, std::vector<double> kinds) {
  rows.push_back({.letters = "TP",
                  .start = "0,0,0,0",
                  .fields = {one_of({0, 1}), one_of({0, 1}), one_of(std::move(kinds)), range(0, 255)}});
}

void add_memories(std::vector<gen2_command_row>& rows, int32_t last) {
  // The second value is a correction kind in bits, 1 for dark and 2 for shading, which
  // `apply_corrections` uses for `CL`.
  for (std::string_view letters : {"CL", "CS"})
    rows.push_back({.letters = letters, .start = "0,0", .fields = {range(0, last), range(0, 2)}});
}

void add_tap_memories(std::vector<gen2_command_row>& rows) {
  rows.push_back({.letters = "AI", .start = "0", .fields = {range(0, 3)}});
  rows.push_back({.letters = "GW", .start = "1", .fields = {range(1, 3)}});
}

void add_calibration(std::vector<gen2_command_row>& rows, int32_t samples, gen2_line_field method) {
  // A range from 0 to 0 keeps the value in the command but takes nothing except 0.
  rows.push_back({.letters = "JS", .start = "0,0,7", .fields = {range(0, 0), range(0, 0), range(0, samples)}});
  // With no start text here, `query` answers OK for an index that has nothing stored.
  rows.push_back({.letters = "BJ", .kind = kind::indexed});
  rows.push_back({.letters = "CM", .start = "1", .fields = {std::move(method)}});
}

void add_gain_correction(std::vector<gen2_command_row>& rows, std::vector<double> intervals) {
  rows.push_back({.letters = "RO", .start = "0", .fields = {range(0, 5)}});
  rows.push_back({.letters = "UI", .start = "10", .fields = {one_of(std::move(intervals))}});
}

// Adds one row of four value pairs, eight fields to match the eight zeros of the start text. For a
// width of 6144 the first of a pair goes up to 6140 and the second up to 6144, both in steps of 4.
// An empty `since` leaves the row open to every firmware.
void add_spans(std::vector<gen2_command_row>& rows, int32_t width, std::string_view since = {}) {
  gen2_command_row spans{.letters = "UE", .start = "0,0,0,0,0,0,0,0", .since = since};
  for (int i = 0; i < 4; ++i) {
    spans.fields.push_back(range(0, width - 4, 4));
    spans.fields.push_back(range(0, width, 4));
  }
  rows.push_back(std::move(spans));
}

// The Z50126 lines: `blocks` sensor blocks of 1536 pixels.
gen2_line_model z50126(std::string_view model, std::string_view firmware, int32_t blocks, int32_t bits, double min_rate,
                       double max_rate, bool gain_inquiry, bool gain_correction) {
  const bool sixteen = bits == 16;
  // The width follows from the blocks, so 4 blocks give 6144 pixels. `units` repeats the block
  // count because `query` checks the index of the per-block commands against it.
  gen2_line_model m{.model = model,
                    .firmware = firmware,
                    .width = 1536 * blocks,
                    .lines = 150,
                    .bits = bits,
                    .temperatureValues = 3,
                    .calibrationValues = 2,
                    .units = blocks};
  auto& rows = m.commands;
  add_identity(rows);
  rows.push_back({.letters = "GM", .start = "0", .fields = {one_of({0, 8, 18})}});
  rows.push_back({.letters = "TD", .start = "1", .fields = {range(1, 2)}});
  rows.push_back({.letters = "BG", .start = "1,1", .fields = {range(1, 2), range(1, 2)}});
  rows.push_back({.letters = "SS", .start = "1000", .fields = {line_rate(min_rate, max_rate, true)}});
  rows.push_back({.letters = "FB", .start = "1", .fields = {range(1, 255)}});
  add_pattern(rows, sixteen ? std::vector<double>{0, 1, 3, 8} : std::vector<double>{0, 1, 2, 3, 8});
  add_memories(rows, 15);
  add_tap_memories(rows);
  if (gain_inquiry) rows.push_back({.letters = "GI", .start = "0", .fields = {range(0, 1)}});
  if (gain_correction) add_gain_correction(rows, {10, 30, 50, 100});
  if (sixteen) {
    rows.push_back({.letters = "BS", .start = "8191,8192", .fields = {range(512, 65535), range(4096, 65535)}});
    add_calibration(rows, 10, {.min = 16384, .max = 65535, .also = {1}});
    add_spans(rows, m.width, "1.01.00");
    // Indexed by sensor block. `query` recognises these by their first letter P, so another
    // indexed command starting with P would get the same index limit.
    for (std::string_view letters : {"PS", "PL", "PY", "PO"})
      rows.push_back({.letters = letters, .start = "0", .kind = kind::indexed});
  } else {
    rows.push_back({.letters = "BS", .start = "511,512", .fields = {range(32, 4095), range(256, 4095)}});
    add_calibration(rows, 10, {.min = 32, .max = 4095, .also = {1}});
  }
  // The first limit grows by 6 with each block: 0 to 6 for one block, 0 to 24 for four.
  rows.push_back({.letters = "GT", .start = "0,0", .fields = {range(0, 6 * blocks), range(0, 63)}});
  return m;
}

gen2_line_model z50160(std::string_view model) {
  gen2_line_model m{
      .model = model, .firmware = "1.00.00", .width = 9216, .lines = 110, .bits = 12, .temperatureValues = 3};
  auto& rows = m.commands;
  add_identity(rows);
  rows.push_back({.letters = "GM", .start = "0", .fields = {one_of({0, 8, 18})}});
  // A single value here, unlike the pair of other models, so `frame` applies the one binning to
  // both the pixels and the lines.
  rows.push_back(
      {.letters = "BG", .start = "1", .fields = {model == "Z50160-501" ? one_of({1, 2, 4}) : one_of({1, 2})}});
  rows.push_back({.letters = "SS", .start = "8000", .fields = {line_rate(200, 8000, true)}});
  rows.push_back({.letters = "FB", .start = "1", .fields = {range(1, 255)}});
  add_pattern(rows, {0, 1, 2, 3, 8});
  add_memories(rows, 7);
  add_tap_memories(rows);
  rows.push_back({.letters = "GI", .start = "0", .fields = {range(0, 1)}});
  add_gain_correction(rows, {10, 30, 50, 100});
  rows.push_back({.letters = "BS", .start = "511,512", .fields = {range(32, 4095), range(256, 4095)}});
  add_calibration(rows, 10, {.min = 1024, .max = 4095, .also = {1}});
  rows.push_back({.letters = "GT", .start = "18,0", .fields = {range(0, 24), range(0, 31)}});
  return m;
}

gen2_line_model z50176() {
  gen2_line_model m{.model = "Z50176-16", .firmware = "1.00.00", .width = 2048, .lines = 1, .bits = 14};
  auto& rows = m.commands;
  add_identity(rows);
  // No area mode 8 here: the sensor has one line.
  rows.push_back({.letters = "GM", .start = "0", .fields = {one_of({0, 18})}});
  rows.push_back({.letters = "DV", .start = "0", .fields = {range(0, 1)}});
  // With a single value and a one-line sensor, `frame` bins the pixels and reports a vertical
  // binning of 1.
  rows.push_back({.letters = "BG", .start = "1", .fields = {range(1, 2)}});
  // Value 1 halves the line on top of `BG`: with both at their highest, 2048 pixels become 512.
  rows.push_back({.letters = "OM", .start = "0", .fields = {range(0, 1)}});
  rows.push_back({.letters = "SS", .start = "4166.666", .fields = {line_rate(166.667, 4166.666, true)}});
  add_pattern(rows, {0, 1, 3, 8});
  add_memories(rows, 15);
  rows.push_back({.letters = "GI", .start = "0", .fields = {range(0, 1)}});
  add_gain_correction(rows, {10, 30, 50, 100, 150, 200});
  add_spans(rows, m.width);
  rows.push_back({.letters = "BS", .start = "2047,2048", .fields = {range(128, 16383), range(1024, 16383)}});
  add_calibration(rows, 10, range(4096, 16383));
  rows.push_back({.letters = "GT", .start = "16,4", .fields = {range(16, 16), range(0, 7)}});
  return m;
}

gen2_line_model z50182() {
  gen2_line_model m{.model = "Z50182-30-50A", .firmware = "1.00.00", .width = 4096, .lines = 128, .bits = 12};
  auto& rows = m.commands;
  add_identity(rows);
  rows.push_back({.letters = "GM", .start = "0", .fields = {one_of({0, 8, 18})}});
  rows.push_back({.letters = "BG", .start = "1,1", .fields = {range(1, 2), range(1, 2)}});
  rows.push_back({.letters = "SS", .start = "17500", .fields = {line_rate(200, 17500, true)}});
  rows.push_back({.letters = "FB", .start = "1", .fields = {range(1, 255)}});
  add_pattern(rows, {0, 1, 3, 8});
  add_memories(rows, 15);
  add_tap_memories(rows);
  // Two pairs, and `set` takes them only together, as it refuses any count other than the four
  // fields.
  rows.push_back({.letters = "BS",
                  .start = "511,512,511,512",
                  .fields = {range(32, 4095), range(256, 4095), range(32, 4095), range(256, 4095)}});
  add_calibration(rows, 10, {.min = 1024, .max = 4095, .also = {1}});
  rows.push_back({.letters = "GT", .start = "4,0,0", .fields = {range(0, 4), range(0, 63), range(0, 63)}});
  return m;
}

gen2_line_model z6111() {
  gen2_line_model m{
      .model = "Z6111-VE73720", .firmware = "1.00.00", .width = 1984, .lines = 16, .bits = 14, .calibrationValues = 2};
  auto& rows = m.commands;
  add_identity(rows);
  // Letters that changed with the firmware have two rows that meet at the same version. `before`
  // excludes that version and `since` includes it, so one row of the pair is known at any
  // firmware; an overlap would let the earlier row win in `find`.
  rows.push_back({.letters = "GM", .start = "0", .fields = {one_of({0, 8})}, .before = "0.01.01"});
  rows.push_back({.letters = "GM", .start = "0", .fields = {one_of({0, 8, 18})}, .since = "0.01.01"});
  rows.push_back({.letters = "DC", .start = "4", .fields = {one_of({4})}, .before = "0.01.01"});
  rows.push_back({.letters = "DC", .start = "4", .fields = {one_of({3, 4})}, .since = "0.01.01"});
  rows.push_back({.letters = "TD", .start = "1", .fields = {range(1, 2)}});
  rows.push_back({.letters = "BG", .start = "1,1", .fields = {one_of({1, 2, 4}), one_of({1, 2, 4})}});
  // No 0 for an external trigger in this rate; on this model an external start goes through `TR`
  // or mode 18 of `GM`.
  rows.push_back({.letters = "SS", .start = "10000", .fields = {line_rate(83.334, 10000, false)}});
  rows.push_back({.letters = "TE", .start = "10000", .fields = {line_rate(83.334, 10000, false)}, .since = "0.01.01"});
  rows.push_back({.letters = "AE", .start = "600", .fields = {range(166.667, 600, 0.001)}});
  // Two values, the top line and the height; `frame` tells this form from the four-value `TI` of
  // other models by the count.
  rows.push_back({.letters = "TI", .start = "0,16", .fields = {range(0, 15), range(1, 16)}, .since = "0.01.01"});
  rows.push_back({.letters = "TR", .start = "0", .fields = {one_of({0, 1, 2})}, .since = "0.01.01"});
  rows.push_back({.letters = "DF", .start = "0", .fields = {one_of({0, 1})}, .since = "0.01.01"});
  rows.push_back({.letters = "LD", .start = "-1", .fields = {range(-2343, 2343)}, .since = "0.01.01"});
  rows.push_back({.letters = "OM", .start = "0", .fields = {range(0, 1)}, .since = "0.01.01"});
  rows.push_back({.letters = "LT", .start = "0", .fields = {range(0, 1)}, .since = "0.01.01"});
  rows.push_back({.letters = "LG",
                  .start = "0,16383,0,16383,1.0",
                  .fields = {range(0, 16383), range(0, 16383), range(0, 16383), range(0, 16383), range(0.01, 5, 0.01)},
                  .since = "0.01.01"});
  add_pattern(rows, {0, 1, 3, 8});
  // The correction kind, on or off, and the scan direction; `apply_corrections` reads them in this
  // order.
  rows.push_back({.letters = "CF", .start = "0,0,0", .fields = {range(0, 2), range(0, 1), range(0, 1)}});
  rows.push_back({.letters = "QH", .start = "0", .kind = kind::indexed});
  rows.push_back({.letters = "FC", .start = "0", .kind = kind::indexed});
  add_memories(rows, 15);
  rows.push_back({.letters = "BS", .start = "1024,1024", .fields = {range(10, 16383), range(10, 16383)}});
  add_calibration(rows, 11, range(512, 16383));
  for (std::string_view letters : {"ES", "OE"}) {
    // A count and then up to four pairs, nine fields in all. The start text holds one pair, and
    // `set` lets these two commands send fewer values than there are fields.
    gen2_command_row regions{.letters = letters, .start = "1,0,1983", .fields = {range(0, 4)}};
    for (int i = 0; i < 8; ++i) regions.fields.push_back(range(0, 1983));
    rows.push_back(std::move(regions));
  }
  rows.push_back({.letters = "GT", .start = "0,155", .fields = {range(0, 0), range(0, 255)}});
  return m;
}

gen2_line_model z50190() {
  gen2_line_model m{.model = "Z50190-2510SY04",
                    .firmware = "1.00.00",
                    .width = 2048,
                    .lines = 16,
                    .bits = 14,
                    .calibrationValues = 2};
  auto& rows = m.commands;
  add_identity(rows);
  rows.push_back({.letters = "GM", .start = "0", .fields = {one_of({0, 8})}});
  rows.push_back({.letters = "TD", .start = "1", .fields = {range(1, 2)}});
  // A single permitted value: the command can be queried, and a set to anything else is refused.
  // Value 3 is thus out of reach of a command, and with it the whole-lines readout.
  rows.push_back({.letters = "DC", .start = "0", .fields = {one_of({0})}});
  rows.push_back({.letters = "BG", .start = "1,1", .fields = {one_of({1, 2}), one_of({1, 2})}});
  rows.push_back({.letters = "OM", .start = "0", .fields = {range(0, 1)}});
  rows.push_back({.letters = "LT", .start = "0", .fields = {range(0, 1)}});
  // Both ranges hold one value, so the window stays at the full 16 lines.
  rows.push_back({.letters = "TI", .start = "0,16", .fields = {range(0, 0), range(16, 16)}});
  rows.push_back({.letters = "AE", .start = "600", .fields = {range(166.667, 600, 0.001)}});
  rows.push_back({.letters = "SS", .start = "9583.333", .fields = {line_rate(166.667, 9583.333, false)}});
  rows.push_back({.letters = "GT", .start = "0,155", .fields = {range(0, 0), range(0, 254)}});
  rows.push_back({.letters = "CF", .start = "0,0,0", .fields = {range(0, 2), range(0, 1), range(0, 1)}});
  rows.push_back({.letters = "QH", .start = "0", .kind = kind::indexed});
  rows.push_back({.letters = "FC", .start = "0", .kind = kind::indexed});
  add_memories(rows, 15);
  rows.push_back({.letters = "BS", .start = "1024,1024", .fields = {range(10, 16383), range(10, 16383)}});
  add_calibration(rows, 11, range(512, 16383));
  rows.push_back(
      {.letters = "LG",
       .start = "0,16383,0,16383,1.0",
       .fields = {range(0, 16383), range(0, 16383), range(0, 16383), range(0, 16383), range(0.01, 5, 0.01)}});
  add_pattern(rows, {0, 1, 3, 8});
  return m;
}

gen2_line_model z50206(std::string_view model, int32_t length, std::string_view firmware) {
  // The highest line rate by length, at index `length - 1`, so `length` has to be from 1 to 6.
  // Length 3 gives 8000.
  constexpr double k_rates[] = {8600, 8600, 8000, 6000, 4833, 4000};
  // `threeSamples` makes `frame` size the line by `three_sample_width`: length 6 has 3072 pixels
  // and, at its start values, 9216 samples a line.
  gen2_line_model m{
      .model = model, .firmware = firmware, .width = 512 * length, .lines = 6, .bits = 14, .threeSamples = true};
  auto& rows = m.commands;
  add_identity(rows);
  // The row has no start text; its reply is the value that the constructor stores.
  rows.push_back({.letters = "PP", .kind = kind::inquiry});
  rows.push_back({.letters = "GM", .start = "0", .fields = {one_of({0})}, .before = "0.02.00"});
  rows.push_back({.letters = "GM", .start = "0", .fields = {one_of({0, 8})}, .since = "0.02.00"});
  for (std::string_view letters : {"DV", "AD", "VC"})
    rows.push_back({.letters = letters, .start = "0", .fields = {range(0, 1)}, .since = "0.02.00"});
  rows.push_back({.letters = "MB", .start = "1", .fields = {one_of({1, 2})}, .since = "0.02.00"});
  rows.push_back({.letters = "AE", .start = "600", .fields = {range(166.667, 600, 0.001)}, .since = "0.02.00"});
  // The second limit follows the length: 0 to 7 for length 1 and 0 to 47 for length 6.
  rows.push_back({.letters = "XS",
                  .start = "0,0,512,0",
                  .fields = {range(0, 0), range(0, 8 * length - 1), range(0, 2047), range(0, 0)},
                  .since = "0.02.00"});
  rows.push_back({.letters = "PA", .start = "256", .fields = {range(1, 4095)}, .since = "0.02.00"});
  // With the output mode the camera runs at its fastest rate whatever its length.
  rows.push_back({.letters = "SS",
                  .start = "4000",
                  .fields = {line_rate(166.667, k_rates[length - 1], false)},
                  .before = "0.02.00"});
  rows.push_back({.letters = "SS", .start = "4000", .fields = {line_rate(166.667, 8600, false)}, .since = "0.02.00"});
  add_pattern(rows, {0, 1, 3, 8});
  rows.push_back(
      {.letters = "AG", .start = "0,0,256,256", .fields = {range(0, 1), range(0, 0), range(1, 1023), range(1, 1023)}});
  // Four values here. The last one, from 1 up, stands for a second region of lines and doubles the
  // line in `three_sample_width`.
  rows.push_back({.letters = "TI",
                  .start = "0,6,1,0",
                  .fields = {range(0, 5), range(1, 6), range(1, 5), range(0, 5)},
                  .since = "1.00.00"});
  return m;
}

std::vector<gen2_line_model> make_models() {
  std::vector<gen2_line_model> models;
  // After the firmware come the blocks, the bits and the lowest and highest line rate. The first
  // flag adds `GI`, the second adds `RO` and `UI`.
  models.push_back(z50126("Z50126-121", "1.00.00", 1, 12, 300, 50000, false, false));
  models.push_back(z50126("Z50126-321", "2.00.00", 3, 12, 200, 20000, true, false));
  models.push_back(z50126("Z50126-322", "1.00.00", 3, 12, 200, 30000, true, true));
  models.push_back(z50126("Z50126-461B", "1.01.00", 4, 16, 200, 30000, false, true));

  for (std::string_view model : {"Z50160-501", "Z50160-621"}) models.push_back(z50160(model));
  models.push_back(z50176());
  models.push_back(z50182());
  models.push_back(z6111());
  // The shortest at its early firmware, without the area readout and the output switch.
  models.push_back(z50206("Z50206-150", 1, "0.01.00"));
  models.push_back(z50206("Z50206-460", 3, "1.00.00"));
  models.push_back(z50206("Z50206-900", 6, "1.00.00"));
  models.push_back(z50190());
  return models;
}

}  // namespace

// The table is built on the first call, which the language makes safe across threads, and then
// lives unchanged to the end of the program. Spans and pointers into it therefore stay valid.
std::span<const gen2_line_model> gen2_line_models() {
  static const std::vector<gen2_line_model> models = make_models();
  return models;
}

// The name has to match exactly, letter case included; otherwise the result is null.
const gen2_line_model* find_gen2_line_model(std::string_view model) {
  for (const gen2_line_model& each : gen2_line_models())
    if (each.model == model) return &each;
  return nullptr;
}

// The camera.

gen2_line_camera::gen2_line_camera(const gen2_line_model& model, std::string_view firmware, std::string_view model_text)
    : m_model(model),
      m_modelText(model_text.empty() ? model.model : model_text),
      m_firmware(firmware.empty() ? model.firmware : firmware) {
  // These commands have no start text in the model tables, so their first values are set here,
  // whether or not the model has the command.
  m_values["SR"] = k_status_idle;
  m_values["WF"] = "0";
  m_values["RW"] = "0";
  m_values["NS"] = "00042";
  m_values["II"] = "0,0";
  m_values["PP"] = "10,10";
  // Start texts go in without the checks that `set` makes. Rows the firmware does not know are
  // passed over, so of two rows with the same letters the valid one supplies the value.
  for (const gen2_command_row& row : m_model.commands)
    if (!row.start.empty() && knows_now(row)) m_values[std::string(row.letters)] = row.start;
  // It comes with dark data in every memory and the dark subtraction of the first in force.
  set_correction_start(m_model.calibrationValues == 1 ? "1" : "1,1");
}

// Reads one number for both directions or one for each, in bits: 1 for dark, 2 for shading. "1"
// gives {1, 1} and "1,3" gives {1, 3}; text that is no number counts as 0.
void gen2_line_camera::set_correction_start(std::string_view value) {
  const std::vector<std::string_view> parts = split(value);
  std::array<int32_t, 2> directions{};
  for (std::size_t i = 0; i < directions.size(); ++i) {
    const std::optional<double> n = read_number(parts[std::min(i, parts.size() - 1)]);
    directions[i] = n ? static_cast<int32_t>(*n) : 0;
  }
  m_heldData = directions;
  // With a switch the data is there but nothing is in force until it is switched on.
  m_inForce = has_switch() ? std::array<int32_t, 2>{} : directions;
}

std::string gen2_line_camera::correction_reply(const std::array<int32_t, 2>& directions) const {
  if (m_model.calibrationValues == 1) return std::to_string(directions[0]);
  return std::to_string(directions[0]) + "," + std::to_string(directions[1]);
}

// Works on the numbers of a command already accepted. `CF` changes one direction: "CF2,1,1" sets
// bit 2 for direction 1, and "CF2,0,1" clears it. `CL` without a switch only adds bits, and only
// those held: kind 2 does nothing while just dark data (1) is held. Other letters pass through
// without effect.
void gen2_line_camera::apply_corrections(std::string_view letters, const std::vector<int32_t>& values) {
  constexpr int32_t k_memoryKind = 1;
  constexpr std::size_t k_switchValues = 3;
  if (letters == "CF" && values.size() == k_switchValues) {
    const int32_t kind = values[0];
    const int32_t backward = values[2] == 1 ? 1 : 0;
    if (values[1] == 1) {
      m_inForce[backward] |= kind;
    } else {
      m_inForce[backward] &= ~kind;
    }
  } else if (letters == "CL" && !has_switch() && values.size() > k_memoryKind) {
    // Without the switch a memory chosen is a correction switched on, where the data is there.
    for (std::size_t d = 0; d < m_inForce.size(); ++d) m_inForce[d] |= values[k_memoryKind] & m_heldData[d];
  } else if (letters == "CI") {
    // Takes all corrections out of force but leaves `m_heldData`, so they can be put back without
    // a new calibration.
    m_inForce = {};
  }
}

// A calibration that ends well leaves its data in the camera, in force where nothing switches it.
void gen2_line_camera::finish_calibration_data(std::string_view letters) {
  constexpr int32_t k_dark = 1;
  constexpr int32_t k_shading = 2;
  // The kind follows the command that started the calibration, not the status text it ended with.
  const int32_t kind = letters == "DB" ? k_dark : k_shading;
  for (std::size_t d = 0; d < m_heldData.size(); ++d) {
    // Bits add up: a shading calibration on top of dark data gives 1 | 2 = 3, and repeating one
    // changes nothing.
    m_heldData[d] |= kind;
    if (!has_switch()) m_inForce[d] |= kind;
  }
}

// `since` is inclusive, `before` is exclusive, and an empty bound is open.
bool gen2_line_camera::knows_now(const gen2_command_row& row) const {
  if (!row.since.empty() && compare_firmware(m_firmware, row.since) < 0) return false;
  if (!row.before.empty() && compare_firmware(m_firmware, row.before) >= 0) return false;
  return true;
}

// Returns the first row with these letters that the present firmware knows, or null. Letters known
// to another firmware alone count as unknown.
const gen2_command_row* gen2_line_camera::find(std::string_view letters) const {
  for (const gen2_command_row& row : m_model.commands)
    if (row.letters == letters && knows_now(row)) return &row;
  return nullptr;
}

// Takes one command line without its carriage return, since any text left after the letters is
// read as parameters. nullopt means the camera stays silent, which differs from a refusal. Every
// line goes into the log, also one that meets a fault.
std::optional<std::string> gen2_line_camera::answer(std::string_view line) {
  std::lock_guard lock(m_lock);
  m_log.emplace_back(line);
  // The fault is looked up before the count goes up, because `inject` numbers its faults by the
  // lines received so far.
  const gen2_line_fault fault = fault_for(line);
  ++m_received;
  // Silence and refusal return before `reply_to`, so the command has no effect. The two faults
  // further down let it take effect and spoil only the reply.
  if (fault == gen2_line_fault::silence) return std::nullopt;
  if (fault == gen2_line_fault::refused) return std::string{k_nak, '\r'};
  std::optional<std::string> reply = reply_to(line);
  if (!reply) return std::nullopt;
  if (fault == gen2_line_fault::malformed) {
    // An inquiry's reply loses the echo of its letters and the separator after them.
    const std::string_view echo = line.substr(1);
    // For "?CAI H" the reply "CAI H 6144" loses the five echoed characters and the space, leaving
    // "6144".
    if (line.starts_with(k_inquiry_mark) && reply->starts_with(echo))
      reply->erase(0, std::min(reply->size(), echo.size() + 1));
    // Without commas the values run together: "25,31,22" becomes "253122".
    std::erase(*reply, ',');
  } else if (fault == gen2_line_fault::short_reply) {
    const std::vector<std::string_view> parts = split(*reply);
    std::string kept;
    // Keeps the first half of the values, rounded down but at least one: 8 become 4, 3 become 1,
    // and a single value stays whole.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, parts.size() / 2); ++i)
      kept += (i ? "," : "") + std::string(parts[i]);
    // `parts` points into the old reply, so that text may be replaced only once `kept` is
    // complete.
    reply = kept;
  }
  return *reply + '\r';
}

// Sends the line on by its form: a leading question mark goes to `inquire`, an action runs here, a
// value command with text after its letters goes to `set`, and everything else goes to `query`.
std::optional<std::string> gen2_line_camera::reply_to(std::string_view line) {
  if (line.starts_with(k_inquiry_mark)) {
    std::optional<std::string> reply = inquire(line.substr(1));
    return reply ? reply : std::string(1, k_nak);
  }
  const gen2_command_row* row = find(line.substr(0, k_letters));
  // The length test has to stand before the next line, where `substr` throws for a line shorter
  // than two characters.
  if (!row || line.size() < k_letters) return std::string(1, k_nak);
  const std::string_view rest = line.substr(k_letters);
  if (row->kind == kind::action) {
    if (!rest.empty()) return std::string(1, k_nak);
    if (row->letters == "CI") apply_corrections(row->letters, {});
    if (row->letters == "DB" || row->letters == "BA") {
      // The command is answered at once and the calibration then runs on `SR` polls. The poll
      // count is copied here, so a later `set_calibration_end` leaves a running calibration's
      // length alone, and a new start replaces the old one.
      m_calibrationLeft = m_calibrationQueries;
      // A status set by a test wins; otherwise the command decides between dark done and shading
      // done.
      m_calibrationDone = !m_calibrationStatus.empty() ? m_calibrationStatus
                          : row->letters == "DB"       ? std::string(k_status_dark_done)
                                                       : std::string(k_status_shading_done);
      m_values["SR"] = k_status_running;
      m_calibrationCommand = row->letters;
    }
    return std::string(k_accepted);
  }
  if (row->kind == kind::value && !rest.empty()) return set(*row, rest);
  return query(*row, rest);
}

// The text after the question mark has to match in full, letter case included. nullopt becomes a
// refusal in `reply_to`.
std::optional<std::string> gen2_line_camera::inquire(std::string_view line) const {
  if (line == "VER") return "VER " + m_firmware;
  const std::pair<std::string_view, std::string> answers[] = {
      {"CAI T", m_modelText},
      {"CAI I", std::to_string(m_model.bits)},
      {"CAI H", std::to_string(m_model.width)},
      {"CAI V", std::to_string(m_model.lines)},
      {"CAI B", "0001"},
      {"CAI N", m_modelText},
  };
  for (const auto& [name, text] : answers)
    if (line == name) return std::string(name) + " " + text;
  return std::nullopt;
}

// Answers indexed commands first, then plain ones. Indexed values are stored under the letters
// with the index, such as "FC3", not under the bare letters, and fall back to a default when
// nothing is stored.
std::optional<std::string> gen2_line_camera::query(const gen2_command_row& row, std::string_view index) {
  const std::string letters(row.letters);
  if (row.kind == kind::indexed) {
    const std::optional<double> n = read_number(index);
    if (!n || *n < 0) return std::string(1, k_nak);
    const int32_t at = static_cast<int32_t>(*n);
    if (letters == "BJ") return std::string(stored(letters + std::to_string(at)).value_or(std::string(k_accepted)));
    // The index is a direction, 0 or 1, and the answer comes from the corrections in force rather
    // than from a stored text.
    if (letters == "QH") return at <= 1 ? std::to_string(m_inForce[at]) : std::string(1, k_nak);
    if (letters == "FC" && at == k_memories) {
      std::string all;
      for (int32_t i = 0; i < k_memories; ++i) all += (i ? "," : "") + stored("FC" + std::to_string(i)).value_or("0");
      return all;
    }
    const bool per_unit = letters.size() == k_letters && letters[0] == 'P';
    if (per_unit && at >= m_model.units) return std::string(1, k_nak);
    // The units lie side by side, each an equal share of the line, unless a test says otherwise.
    if (per_unit && (letters == "PS" || letters == "PL") && m_model.units > 0) {
      // For 6144 pixels in 4 units the share is 1536, so `PS3` answers 4608 and `PL3` answers
      // 1536.
      const int32_t share = m_model.width / m_model.units;
      const std::string laid = std::to_string(letters == "PS" ? at * share : share);
      return stored(letters + std::to_string(at)).value_or(laid);
    }
    if (letters == "FC" && at > k_memories) return std::string(1, k_nak);
    return stored(letters + std::to_string(at)).value_or(std::string(row.start));
  }
  // From here on no command takes an index, so leftover text is refused.
  if (!index.empty()) return std::string(1, k_nak);
  if (letters == "CT") return m_modelText;
  if (letters == "RR") return m_firmware;
  // This answer changes state: each poll moves a lookup or a calibration one step on.
  if (letters == "SR") return status_reply();
  // These answers repeat what other commands have set, with 0 for a command that the camera lacks.
  if (letters == "TL") return "0," + stored("SS").value_or("0") + ",0";
  if (letters == "AQ") return stored("AE").value_or("0");
  if (letters == "QR") return stored("RO").value_or("0") + "," + stored("UI").value_or("0");
  if (letters == "RG") return stored("GI").value_or("0");
  if (letters == "AH") return "45";
  if (letters == "MT") return m_model.temperatureValues == 1 ? std::string("25") : std::string("25,31,22");
  // With a switch this reports the data held; without one, the corrections in force.
  if (letters == "QF") return correction_reply(has_switch() ? m_heldData : m_inForce);
  return stored(letters).value_or(std::string(row.start));
}

// Every value is checked before any is stored, so a refused command leaves the old setting whole.
std::optional<std::string> gen2_line_camera::set(const gen2_command_row& row, std::string_view parameters) {
  const std::vector<std::string_view> parts = split(parameters);
  // A region list sends its count and that many regions; every other set sends all its values.
  const bool regions = row.letters == "ES" || row.letters == "OE";
  // This also keeps the loop further down within `fields`, which has one entry for each value.
  if (parts.size() > row.fields.size() || (!regions && parts.size() != row.fields.size())) return std::string(1, k_nak);
  if (regions) {
    const std::optional<double> count = read_number(parts.front());
    // "ES0,0,0" clears the list; otherwise the count says how many pairs follow.
    const std::size_t expected = count && *count >= 1 ? 1 + 2 * static_cast<std::size_t>(*count) : 3;
    // "ES2,0,99,200,299" has 5 parts and the count asks for 1 + 2 * 2 = 5, so it passes.
    if (!count || parts.size() != expected) return std::string(1, k_nak);
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::optional<double> number = read_number(parts[i]);
    if (!number || !field_takes(row.fields[i], *number)) return std::string(1, k_nak);
  }
  // The text is kept as sent, so a later query returns it unchanged, leading zeros included.
  m_values[std::string(row.letters)] = std::string(parameters);
  // Loading the table keeps `SR` busy for the set number of polls.
  if (row.letters == "LG") m_lookupLeft = m_lookupBusy;
  // Has to follow the store, because `numbers_of` reads the stored text.
  apply_corrections(row.letters, numbers_of(row.letters));
  return std::string(k_accepted);
}

// A lookup goes first, and the calibration does not advance while it is busy. Both counts drop by
// one a poll, and a negative count never ends. With 2 calibration polls set, two answers say
// running and the third gives the end status.
std::string gen2_line_camera::status_reply() {
  if (m_lookupLeft != 0) {
    if (m_lookupLeft > 0) --m_lookupLeft;
    return std::string(k_status_busy);
  }
  if (m_calibrationLeft != 0) {
    if (m_calibrationLeft > 0) --m_calibrationLeft;
    return std::string(k_status_running);
  }
  if (!m_calibrationDone.empty()) {
    // Emptying the pending status makes the end happen once; later polls just return the stored
    // `SR`.
    m_values["SR"] = std::exchange(m_calibrationDone, {});
    // Any other end status stands for a calibration that left no data, so the held corrections
    // stay as they were.
    if (m_values["SR"] == k_status_dark_done || m_values["SR"] == k_status_shading_done)
      finish_calibration_data(std::exchange(m_calibrationCommand, {}));
  }
  return m_values["SR"];
}

gen2_line_fault gen2_line_camera::fault_for(std::string_view line) {
  // A fault set for this line number is used up here and returns at once, so the prefix rules
  // neither count the line nor fire on it.
  if (auto numbered = m_faults.find(m_received); numbered != m_faults.end()) {
    const gen2_line_fault fault = numbered->second;
    m_faults.erase(numbered);
    return fault;
  }
  gen2_line_fault met = gen2_line_fault::none;
  for (prefix_fault& each : m_prefixFaults) {
    if (!line.starts_with(each.prefix)) continue;
    // Counts every matching line, also when an earlier rule has already supplied the fault. A rule
    // for the nth match therefore passes its turn if another rule took that line.
    ++each.seen;
    // A count of 0 marks a rule that is used up.
    if (met != gen2_line_fault::none || each.times == 0) continue;
    if (each.nth != 0) {
      if (each.seen == each.nth) met = each.fault;
      continue;
    }
    // A negative count is never lowered, so such a rule fires without end.
    if (each.times > 0) --each.times;
    met = each.fault;
  }
  return met;
}

// `n` counts from the next line: 0 hits the very next one. A second fault for the same line
// replaces the first.
void gen2_line_camera::inject(int32_t n, gen2_line_fault fault) {
  std::lock_guard lock(m_lock);
  m_faults[m_received + n] = fault;
}

void gen2_line_camera::inject_on(std::string_view prefix, gen2_line_fault fault, int32_t times) {
  std::lock_guard lock(m_lock);
  m_prefixFaults.push_back({.prefix = std::string(prefix), .fault = fault, .times = times});
}

// Matches count from 1 and from this call on; earlier lines do not matter.
void gen2_line_camera::inject_nth(std::string_view prefix, int32_t nth, gen2_line_fault fault) {
  std::lock_guard lock(m_lock);
  m_prefixFaults.push_back({.prefix = std::string(prefix), .fault = fault, .nth = nth});
}

// Stores any text under any key without a check, also an indexed key such as "PS1". For `QF` the
// corrections have to be set as well, since its reply is not read from the stored text.
void gen2_line_camera::set_start_value(std::string_view key, std::string_view value) {
  std::lock_guard lock(m_lock);
  if (key == "QF") set_correction_start(value);
  m_values[std::string(key)] = value;
}

// Applies to calibrations started after this call. With 0 queries the first `SR` poll already
// gives the end status, a negative number keeps it running, and an empty status leaves the choice
// to the command.
void gen2_line_camera::set_calibration_end(int32_t queries, std::string_view status) {
  std::lock_guard lock(m_lock);
  m_calibrationQueries = queries;
  m_calibrationStatus = status;
}

void gen2_line_camera::set_lookup_busy(int32_t queries) {
  std::lock_guard lock(m_lock);
  m_lookupBusy = queries;
}

std::optional<std::string> gen2_line_camera::value(std::string_view key) const {
  std::lock_guard lock(m_lock);
  return stored(key);
}

// Takes no lock, so the caller has to hold it. The result is a copy and stays valid after later
// sets.
std::optional<std::string> gen2_line_camera::stored(std::string_view key) const {
  const auto found = m_values.find(key);
  if (found == m_values.end()) return std::nullopt;
  return found->second;
}

std::vector<int32_t> gen2_line_camera::numbers_of(std::string_view key) const {
  std::vector<int32_t> numbers;
  for (std::string_view part : split(stored(key).value_or(""))) {
    const std::optional<double> n = read_number(part);
    // A part that is no number becomes 0 rather than being dropped, so the positions still match
    // the fields; fractions are cut off.
    numbers.push_back(n ? static_cast<int32_t>(*n) : 0);
  }
  return numbers;
}

// The factor that divides the line, at least 1. A camera whose model or firmware lacks `BG` counts
// as unbinned.
int32_t gen2_line_camera::horizontal_binning() const {
  const int32_t binning = find("BG") ? std::max(1, numbers_of("BG").front()) : 1;
  // The digital binning of `OM` halves the line once more.
  return find("OM") && numbers_of("OM").front() == 1 ? 2 * binning : binning;
}

// The samples of a line of `width` pixels: three a pixel in an area readout and unless `MB` asks
// for one, twice as many with a second region of lines, and the pixels `II` adds.
int32_t gen2_line_camera::three_sample_width(int32_t width) const {
  constexpr int32_t k_samples = 3;
  constexpr int32_t k_one_sample = 2;
  const bool area = find("GM") && numbers_of("GM").front() == k_area_mode;
  const std::vector<int32_t> window = find("TI") ? numbers_of("TI") : std::vector<int32_t>{};
  const int32_t regions = window.size() == 4 && window[3] >= 1 ? 2 : 1;
  const bool one = find("MB") && numbers_of("MB").front() == k_one_sample;
  // For 1536 pixels: 4608 samples by default, 1536 with one sample a pixel, and 3072 with one
  // sample and a second region. An area readout gives 4608 whatever the other two say.
  const int32_t line = area ? k_samples * width : (one ? width * regions : k_samples * width * regions);
  int32_t added = 0;
  for (int32_t each : numbers_of("II")) added += std::max(each, 0);
  return line + added;
}

// The area mode wins over whole lines when both are set, and a camera that knows neither command
// reads plain lines.
gen2_line_camera::readout gen2_line_camera::mode() const {
  std::lock_guard lock(m_lock);
  if (find("GM") && numbers_of("GM").front() == k_area_mode) return readout::area;
  if (find("DC") && numbers_of("DC").front() == k_whole_lines) return readout::whole_lines;
  return readout::line;
}

gen2_line_camera::frame_size gen2_line_camera::frame(int32_t bundleLines) const {
  // `mode` takes the lock itself, so it has to be called before this method does.
  const readout how = mode();
  std::lock_guard lock(m_lock);
  const int32_t binH = horizontal_binning();
  const int32_t width = m_model.threeSamples ? three_sample_width(m_model.width) : m_model.width / binH;
  // The window of sensor lines: the second value of a two-value `TI` (top, height), or the sensor.
  const std::vector<int32_t> window = find("TI") ? numbers_of("TI") : std::vector<int32_t>{};
  // With window "4,8" this is 8; a vertical binning of 2 then leaves 4 lines in an area readout.
  const int32_t stages = window.size() == 2 ? std::max(1, window[1]) : m_model.lines;
  // The binning pair bins the lines too; a single binning bins them on a sensor of several lines,
  // where a line sums the stages of the bin.
  const std::vector<int32_t> binning = find("BG") ? numbers_of("BG") : std::vector<int32_t>{1};
  const int32_t vertical = binning.size() > 1  ? std::max(1, binning[1])
                           : m_model.lines > 1 ? std::max(1, binning.front())
                                               : 1;
  switch (how) {
    case readout::area:
      return {.width = width, .lines = stages / vertical, .binH = binH, .binV = vertical};
    case readout::whole_lines:
      // All sensor lines go side by side into one long line: 1984 pixels by 16 lines give 31744.
      return {.width = width * stages, .lines = bundleLines, .binH = binH};
    case readout::line:
      break;
  }
  return {.width = width, .lines = bundleLines, .binH = binH, .binV = vertical};
}

// The same frame and position always give the same value, so a test can compute it. Frame 2, x 3,
// y 1 gives 262 + 7 + 3 = 272; larger values wrap at the bit depth, at 4096 for 12 bits.
uint32_t gen2_line_camera::pixel(int64_t frame, int32_t x, int32_t y) const {
  // Shifting a 32-bit one by 32 is undefined, hence the separate case.
  const uint32_t mask = m_model.bits >= 32 ? 0xFFFFFFFFu : (1u << m_model.bits) - 1;
  const int64_t value = frame * 131 + static_cast<int64_t>(y) * 7 + x;
  return static_cast<uint32_t>(value) & mask;
}

bool gen2_line_camera::waits_for_trigger() const {
  std::lock_guard lock(m_lock);
  // The trigger mode of the cameras that have one; the others take an external trigger as the
  // line rate 0 (or a negative one, the edge), and the enable input as a mode of `GM`.
  auto first = [this](std::string_view letters) -> std::optional<int32_t> {
    if (find(letters) == nullptr) return std::nullopt;
    const std::vector<int32_t> numbers = numbers_of(letters);
    return numbers.empty() ? std::nullopt : std::optional<int32_t>(numbers.front());
  };
  if (first("TR").value_or(k_trigger_internal) != k_trigger_internal) return true;
  // An empty result never equals the mode, so a camera without `GM` falls through to the rate.
  if (first("GM") == k_enable_started) return true;
  const std::optional<std::string> rate = stored("SS");
  if (!rate) return false;
  // Read as a fraction, not through `numbers_of`, which would cut a rate of 0.5 to 0 and make it
  // look like a trigger.
  const std::optional<double> value = read_number(*rate);
  return value && *value <= 0;
}

std::vector<std::string> gen2_line_camera::log() const {
  std::lock_guard lock(m_lock);
  return m_log;
}

}  // namespace zyra::sim
