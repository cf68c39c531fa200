// The three readout models of the IIDC cameras. The step tables are generated once from their
// parameter rows: every table of a family has the same shape and differs in a few counts.
#include "iidc/readout_time.h"

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "base/model_match.h"
#include "base/step_rounding.h"

namespace zyra {
namespace {

namespace row_flag = iidc_timing_flag;

// ---- Line clock ----

constexpr double k_lineClockMHz = 74.25;
// Added to the frame's own lines in both frame readout times, and counted alone in
// iidc_line_overhead_time.
constexpr int32_t k_blankLines = 45;
constexpr int32_t k_shortLineClocks = 1100;  // 8-bit samples, and every USB transfer
constexpr int32_t k_longLineClocks = 1666;   // 16-bit and packed 12-bit samples
// Taken off a count of whole microseconds that is then cut to a whole number again, so a longer
// time loses 9 in effect: 100 - 8.68 = 91.32 gives 91.
constexpr double k_settleMicroseconds = 8.68;
constexpr double k_microsecond = 1e-6;

// The flags are compared whole, not tested as bits, so a combination such as 3 matches none of
// them.
constexpr int32_t k_flagMono8 = 1;
constexpr int32_t k_flagMono16 = 2;
constexpr int32_t k_flagPacked12 = 4;

// Bits a sample sends in a packet; 0 for a pixel type the packets do not carry.
int32_t packet_sample_bits(int32_t pixel_flag) {
  switch (pixel_flag) {
    case k_flagMono8:
      return 8;
    case k_flagMono16:
      return 16;
    case k_flagPacked12:
      return 12;
    default:
      return 0;
  }
}

// The upper limit of a packet; iidc_transfer_frame_interval cuts it down to a whole number of
// 8-sample groups.
constexpr int32_t k_packetBytes = 8192;
constexpr double k_cycleSeconds = 0.000125;  // one bus cycle
constexpr int32_t k_leadCycles = 4;
constexpr double k_intervalTrim = 0.0005;

// ---- 5 MHz tables ----

constexpr double k_clock5MHz = 5'000'000;
// A sixteenth of the 5 MHz clock. Sums of the extra tables count steps of this slower rate, so
// they must be divided by it before they are added to a main table's time.
constexpr double k_clockExtra = 312'500;
constexpr double k_tenMicroseconds = 100'000;  // steps a second

// The multiplier of the binned rows, by binning 1, 2, 4 and 8.
constexpr std::array<int32_t, 4> k_5mBinnings{1, 2, 4, 8};
// Each entry is the first one plus 410 for every binned line beyond one: 1471 + 7 * 410 = 4341 at
// binning 8. The fast row takes the same steps from 1491.
constexpr std::array<int32_t, 4> k_5mMainMult{1471, 1881, 2701, 4341};
constexpr std::array<int32_t, 4> k_5mFastMult{1491, 1901, 2721, 4361};

// The slot in each array is the position of the binning in k_5mBinnings, so the three arrays and
// the multiplier rows must keep that order.
struct ccd5m_tables {
  std::array<std::vector<iidc_timing_row>, 4> main;
  std::array<std::vector<iidc_timing_row>, 4> fast;
  std::array<std::vector<iidc_timing_row>, 4> extra;
};

// A slow table carries tag -1, which takes D off the multiplier of its line rows; a fast table has
// tag 0 and does not depend on D. The top A cancels out: it adds A * 48 in the second row and
// takes the same off in the 1024 row. The empty last row has no flags and ends the table.
std::vector<iidc_timing_row> ccd5m_table(int32_t k, bool fast, int32_t binnedMult) {
  const int32_t tag = fast ? 0 : -1;
  const int32_t lineMult = fast ? 1491 : 1471;
  return {{.flags = row_flag::constant, .mult = 50000},
          {.flags = row_flag::ordinary, .divA = 1, .mult = 48},
          {.flags = row_flag::ordinary, .base = 4, .mult = 410},
          {.flags = row_flag::ordinary, .base = 2, .tag = tag, .mult = lineMult},
          {.flags = row_flag::ordinary, .divB = k, .tag = tag, .mult = binnedMult},
          {.flags = row_flag::ordinary, .base = 1024, .divA = -1, .divB = -1, .mult = 48},
          {.flags = row_flag::ordinary, .base = 1, .mult = 1491},
          {}};
}

// Built on the first call and unchanged afterwards, so tables handed out as spans stay valid.
const ccd5m_tables& tables_5m() {
  static const ccd5m_tables k_tables = [] {
    ccd5m_tables made;
    for (size_t i = 0; i < k_5mBinnings.size(); ++i) {
      const int32_t k = k_5mBinnings[i];
      made.main[i] = ccd5m_table(k, false, k_5mMainMult[i]);
      made.fast[i] = ccd5m_table(k, true, k_5mFastMult[i]);
      made.extra[i] = {{.flags = row_flag::ordinary, .base = 2, .tag = 1, .mult = 20},
                       {.flags = row_flag::ordinary, .divB = k, .tag = 1, .mult = 20},
                       {}};
    }
    return made;
  }();
  return k_tables;
}

// An unlisted binning has no slot, and the two ccd5m functions turn that into a time of 0.
std::optional<size_t> binning_slot_5m(int32_t k) {
  for (size_t i = 0; i < k_5mBinnings.size(); ++i) {
    if (k_5mBinnings[i] == k) return i;
  }
  return std::nullopt;
}

// Speeds below this take the main table plus the extra one; this speed and higher ones take the
// fast table alone.
constexpr int32_t k_fastSpeedClass = 2;

// Two endings are in use: the 5 MHz tables close with an all-default row, the 22 MHz tables with
// k_endRow. A table without either ends with its span.
bool ends_table(const iidc_timing_row& row) { return row.flags == 0 || (row.flags & row_flag::table_end) != 0; }

// A zero divisor means the term is absent, so it must be tested before dividing. A divisor of -1
// subtracts the term, and B = 1023 at binning 2 counts 511 lines because the division truncates.
int64_t row_value(const iidc_timing_row& row, int32_t a, int32_t b) {
  int64_t value = row.base;
  if (row.divA != 0) value += a / row.divA;
  if (row.divB != 0) value += b / row.divB;
  return value;
}

// Constant rows are left out here and come from leading_constants, so a caller that wants the
// whole time adds the two.
int64_t sum_5m(iidc_timing_table table, int32_t a, int32_t b, int32_t d) {
  int64_t sum = 0;
  for (const iidc_timing_row& row : table) {
    if (ends_table(row)) break;
    if ((row.flags & row_flag::constant) != 0) continue;
    // The sign of the tag decides how D enters: with D = 1000 a multiplier of 20 becomes 1020
    // under tag 1, and 1471 becomes 471 under tag -1.
    const int64_t mult = row.tag > 0 ? int64_t{row.mult} + d : row.tag < 0 ? int64_t{row.mult} - d : row.mult;
    sum += row_value(row, a, b) * mult;
  }
  return sum;
}

// Stops at the first row that is not constant, so a constant row placed further down would be
// missed. The tables built here have theirs at the front.
int64_t leading_constants(iidc_timing_table table) {
  int64_t sum = 0;
  for (const iidc_timing_row& row : table) {
    if (ends_table(row) || (row.flags & row_flag::constant) == 0) break;
    sum += row.mult;
  }
  return sum;
}

// ---- 22 MHz tables ----

constexpr double k_clock22MHz = 22'000'000;
constexpr uint32_t k_binnedRow = row_flag::ordinary | row_flag::binned;
// This value holds the ordinary bit as well as table_end, so a loop has to test for the end before
// it looks at the kind of row.
constexpr uint32_t k_endRow = 0x5300000;

// The counts of one key's table without the ladder; R by binning 1, 2, 4, 8 and 16.
struct keyed_params {
  int32_t emccd;
  int32_t speed;
  // keyed_table places these. c is the constant row, l and hh are the bases of the two rows
  // multiplied by m, v is the base of the binned row, and e goes into the end row, which is not
  // summed.
  int32_t c, l, m, p4, v, hh, p8, e;
  // Indexed like k_22mBinnings. The zeros in k_1024Params fill the slots of binnings 8 and 16,
  // which add_list does not reach for that list.
  std::array<int32_t, 5> r;
};

constexpr std::array<int32_t, 5> k_22mBinnings{1, 2, 4, 8, 16};

constexpr std::array<keyed_params, 4> k_generalParams{{
    {1, 3, 6572, 7, 12, 224, 7, 512, 224, 220, {588, 608, 652, 732, 892}},
    {1, 2, 8688, 3, 16, 224, 11, 512, 224, 110, {1140, 1164, 1220, 1316, 1508}},
    {1, 1, 8688, 3, 16, 224, 11, 512, 224, 110, {17728, 18240, 18976, 19872, 21024}},
    {0, 1, 17152, 3, 32, 224, 11, 512, 224, 110, {17728, 18272, 19040, 20000, 21280}},
}};
// Binning 1, 2 and 4 only. The last R of the normal-CCD row is 19040 as the camera has it.
constexpr std::array<keyed_params, 4> k_1024Params{{
    {1, 3, 29176, 0, 28, 224, 11, 1024, 224, 220, {1120, 1152, 1220, 0, 0}},
    {1, 2, 29176, 0, 28, 224, 11, 1024, 224, 110, {2192, 2228, 2308, 0, 0}},
    {1, 1, 29176, 0, 28, 252, 11, 1024, 244, 110, {34368, 34912, 35680, 0, 0}},
    {0, 1, 29176, 0, 28, 252, 11, 1024, 244, 110, {34368, 34912, 19040, 0, 0}},
}};
// Keeps the zero R entries out of the list. A 1024-wide sensor asked for binning 8 or 16 therefore
// finds no table and gets a time of 0.
constexpr size_t k_1024Binnings = 3;

// One step of a corner-readout ladder: base, threshold and the clocks taken off R.
struct ladder_step {
  int32_t v;
  int32_t tag;
  int32_t less;
};
// There are ladders for speeds 2 and 3, so a corner key at speed 1 has no table.
struct ladder_params {
  int32_t speed;
  std::vector<ladder_step> steps;
};
constexpr int32_t k_ladderEnd = 220;

// Thresholds must fall from step to step, because sum_22m takes the first one that fits. With a
// small threshold first, the later steps could not be reached.
const std::array<ladder_params, 2>& general_ladders() {
  static const std::array<ladder_params, 2> k_ladders{{
      {3, {{7, 256, 0}, {8, 160, 20}, {9, 112, 112}, {10, 48, 158}, {14, 32, 227}, {18, 16, 250}}},
      {2, {{11, 256, 0}, {12, 160, 296}, {13, 112, 480}, {14, 48, 572}, {18, 32, 710}, {22, 16, 756}}},
  }};
  return k_ladders;
}

const std::array<ladder_params, 2>& ladders_1024() {
  static const std::array<ladder_params, 2> k_ladders{{
      {3, {{11, 512, 0}, {12, 240, 280}, {14, 112, 548}, {18, 48, 682}, {26, 16, 749}}},
      {2, {{11, 512, 0}, {12, 240, 816}, {14, 112, 1352}, {18, 48, 1620}, {26, 16, 1754}}},
  }};
  return k_ladders;
}

// The nine rows of a table; `ladder` replaces the binned fifth row. With a ladder at binning 1 the
// subarray top is not counted.
std::vector<iidc_timing_row> keyed_table(const keyed_params& p, int32_t binning, int32_t r,
                                         const std::vector<ladder_step>* ladder) {
  // The top adds A * m in one row and takes A * m off in another, so the two cancel. Both divisors
  // have to be dropped together, or the sum would start to depend on the top.
  const bool topFree = ladder != nullptr && binning == 1;
  std::vector<iidc_timing_row> rows{
      {.flags = row_flag::constant, .mult = p.c},
      {.flags = row_flag::ordinary, .base = 1, .mult = 12},
      {.flags = row_flag::ordinary, .base = p.l, .divA = topFree ? 0 : 1, .mult = p.m},
      {.flags = row_flag::ordinary, .base = 1, .mult = p.p4},
  };
  // Without a ladder the binned row has tag 0 and is counted whatever the subarray's left edge is.
  if (ladder == nullptr) {
    rows.push_back({.flags = k_binnedRow, .base = p.v, .divB = binning, .mult = r});
  } else {
    for (const ladder_step& step : *ladder) {
      // Each rung repeats the binned row with a larger base and a smaller multiplier: R = 588 with
      // 112 taken off gives 476.
      rows.push_back({.flags = k_binnedRow, .base = step.v, .divB = binning, .tag = step.tag, .mult = r - step.less});
    }
  }
  rows.push_back({.flags = row_flag::ordinary, .base = 1, .mult = 12});
  rows.push_back({.flags = row_flag::ordinary, .base = p.hh, .divA = topFree ? 0 : -1, .divB = -1, .mult = p.m});
  rows.push_back({.flags = row_flag::ordinary, .base = 1, .mult = p.p8});
  rows.push_back({.flags = k_endRow, .mult = ladder != nullptr ? k_ladderEnd : p.e});
  return rows;
}

// The entry owns its rows and ccd22m_table hands out spans on them, so a list must not change once
// it has been built.
struct keyed_entry {
  ccd22m_key key;
  std::vector<iidc_timing_row> rows;
};
using keyed_list = std::vector<keyed_entry>;

// Each parameter row gives one plain table per binning, and EM-CCD rows give a corner table too
// where a ladder has their speed. The general list so gets 20 plain and 10 corner entries.
void add_list(keyed_list& list, std::span<const keyed_params> params, size_t binnings,
              const std::array<ladder_params, 2>& ladders) {
  for (const keyed_params& p : params) {
    for (size_t i = 0; i < binnings; ++i) {
      const int32_t binning = k_22mBinnings[i];
      const ccd22m_key key{.emccd = p.emccd, .speed = p.speed, .binning = binning, .corner = 0};
      list.push_back({key, keyed_table(p, binning, p.r[i], nullptr)});
      if (p.emccd == 0) continue;
      for (const ladder_params& ladder : ladders) {
        if (ladder.speed != p.speed) continue;
        ccd22m_key corner = key;
        corner.corner = 1;
        list.push_back({corner, keyed_table(p, binning, p.r[i], &ladder.steps)});
      }
    }
  }
}

const keyed_list& general_list() {
  static const keyed_list k_list = [] {
    keyed_list made;
    add_list(made, k_generalParams, k_22mBinnings.size(), general_ladders());
    return made;
  }();
  return k_list;
}

const keyed_list& list_1024() {
  static const keyed_list k_list = [] {
    keyed_list made;
    add_list(made, k_1024Params, k_1024Binnings, ladders_1024());
    return made;
  }();
  return k_list;
}

// The Z6116-55B reads area only, and at speed 3 as at speed 2: its keys take the 1024 list's
// tables of another speed.
const keyed_list& list_z6116_55() {
  static const keyed_list k_list = [] {
    struct alias {
      int32_t emccd;
      int32_t speed;
      int32_t tableSpeed;
    };
    // Each row reads as EM-CCD flag, speed asked for, speed whose table is used. Corner entries
    // are passed over below, so a corner key finds nothing in this list.
    constexpr std::array<alias, 4> k_aliases{{{1, 3, 2}, {1, 2, 2}, {1, 1, 1}, {0, 1, 1}}};
    keyed_list made;
    for (const alias& row : k_aliases) {
      for (const keyed_entry& entry : list_1024()) {
        if (entry.key.emccd != row.emccd || entry.key.speed != row.tableSpeed || entry.key.corner != 0) continue;
        // The rows are copied under the new key, so this list does not depend on the entries of
        // the 1024 list after it is built.
        ccd22m_key key = entry.key;
        key.speed = row.speed;
        made.push_back({key, entry.rows});
      }
    }
    return made;
  }();
  return k_list;
}

constexpr int32_t k_narrowSensorWidth = 1024;

// The width must be exactly 1024 for the narrow lists. The model name is looked at for that width
// alone.
const keyed_list& list_for(int32_t width, std::string_view model) {
  if (width != k_narrowSensorWidth) return general_list();
  return match_model_pattern(model, "Z6116-55B") ? list_z6116_55() : list_1024();
}

// The sum of a 22 MHz table. A run of rows with thresholds is a ladder: its first row whose
// threshold is at most W - S counts, and the run's other rows do not.
int64_t sum_22m(iidc_timing_table table, int32_t a, int32_t b, int32_t s, int32_t w, bool withConstants) {
  int64_t sum = 0;
  bool inLadder = false;
  bool ladderTaken = false;
  for (const iidc_timing_row& row : table) {
    if (ends_table(row)) break;
    if ((row.flags & row_flag::constant) != 0) {
      inLadder = false;
      if (withConstants) sum += row.mult;
      continue;
    }
    if (row.tag == 0) {
      inLadder = false;
      sum += row_value(row, a, b) * row.mult;
      continue;
    }
    // The first row with a threshold after one without starts a new ladder, so a table may hold
    // several, each giving at most one row.
    if (!inLadder) {
      inLadder = true;
      ladderTaken = false;
    }
    // With W = 1024 and S = 900 there are 124 columns left: thresholds 512 and 240 are too large
    // and 112 is taken. With fewer than 16 left no rung fits and the ladder adds nothing. The
    // subtraction is done in 64 bits.
    if (ladderTaken || row.tag > int64_t{w} - s) continue;
    ladderTaken = true;
    sum += row_value(row, a, b) * row.mult;
  }
  return sum;
}

double ceil_to_ten_microseconds(double seconds) { return ceil_steps(seconds * k_tenMicroseconds) / k_tenMicroseconds; }

}  // namespace

double round_to_100ns(double seconds) {
  constexpr double k_perSecond = 1e7;
  const double counts = seconds * k_perSecond;
  // A tie is a count exactly halfway between two whole numbers, and it goes to the even one: 2.5
  // gives 2 * floor(1.75) = 2 and 3.5 gives 2 * floor(2.25) = 4.
  const double below = counts - 0.5;
  if (below == std::floor(below)) return 2 * std::floor(counts * 0.5 + 0.5) / k_perSecond;
  return std::floor(counts + 0.5) / k_perSecond;
}

// ---- Line clock ----

int32_t iidc_line_clocks(int32_t pixel_flag, bool usb) {
  // USB is tested first, so a USB view gets the short line even for a pixel type that would
  // otherwise give 0.
  if (usb || pixel_flag == k_flagMono8) return k_shortLineClocks;
  if (pixel_flag == k_flagMono16 || pixel_flag == k_flagPacked12) return k_longLineClocks;
  return 0;
}

// Cut to whole microseconds: 8-bit samples at 1080 lines take 1100 / 74.25 * 1125 = 16666.67,
// which gives 16666 microseconds.
double iidc_frame_readout_time(int32_t pixel_flag, int32_t lines, bool usb) {
  const double clocks = iidc_line_clocks(pixel_flag, usb);
  return std::trunc(clocks / k_lineClockMHz * (lines + k_blankLines)) * k_microsecond;
}

double iidc_frame_readout_time_trimmed(int32_t pixel_flag, int32_t lines, bool usb) {
  const double clocks = iidc_line_clocks(pixel_flag, usb);
  const double microseconds = std::trunc(clocks / k_lineClockMHz * (lines + k_blankLines));
  return std::trunc(microseconds - k_settleMicroseconds) * k_microsecond;
}

// The blank lines alone: 666 microseconds for short lines and 1009 for long ones.
double iidc_line_overhead_time(int32_t pixel_flag, bool usb) {
  if (usb) return 0;
  const double clocks = iidc_line_clocks(pixel_flag, usb);
  return std::trunc(clocks / k_lineClockMHz * k_blankLines) * k_microsecond;
}

// The transfer time is rounded up to whole frame readouts, then trimmed. For 1920 x 1080 in 8
// bits, 253.125 packets become 254 cycles, and 258 cycles with the lead take 32.25 ms. That needs
// two readouts of 16.666 ms, so the result is 33.332 - 0.5 = 32.832 ms.
double iidc_transfer_frame_interval(int32_t pixel_flag, int32_t divisor, int32_t width, int32_t lines, bool packed,
                                    bool usb) {
  const int32_t bits = packet_sample_bits(pixel_flag);
  if (bits == 0 || divisor < 1) return 0;
  // Packets carry whole groups of 8 samples: 12-bit samples fill 85 groups of 96, which is 8160 of
  // the 8192, while 8 and 16 bits use the full size.
  const int64_t payload = int64_t{k_packetBytes / (8 * bits)} * 8 * bits;
  const int64_t streams = packed ? 2 : 1;
  // Width and height are divided separately, each dropping its remainder. The product is in bits,
  // which is why the divisor below has a factor of 8.
  const int64_t samples = int64_t{width / divisor} * (lines / divisor) * bits;
  const double cycles = std::ceil(static_cast<double>(samples) / static_cast<double>(streams * 8 * payload));
  const double line = iidc_frame_readout_time(pixel_flag, lines, usb);
  // Guards the division below, as a readout of 0 or less has no multiple to round up to.
  if (!(line > 0)) return 0;
  return std::ceil((cycles + k_leadCycles) * k_cycleSeconds / line) * line - k_intervalTrim;
}

// ---- 5 MHz ----

double timingtable_duration(iidc_timing_table table, double clock, int32_t a, int32_t b, int32_t d) {
  return static_cast<double>(sum_5m(table, a, b, d)) / clock;
}

double timingtable_fixed_time(iidc_timing_table table, double clock) {
  return static_cast<double>(leading_constants(table)) / clock;
}

// Fast speed, binning 1, A = 0 and B = 1024 count 1640 + 2982 + 1526784 + 0 + 1491 = 1532897
// clocks, or 0.3065794 s, which rounds up to 0.30658 s. The fixed 10 ms are not included.
double ccd5m_readout_time(int32_t speed, int32_t k, int32_t a, int32_t b, int32_t d) {
  const std::optional<size_t> slot = binning_slot_5m(k);
  if (!slot) return 0;
  const ccd5m_tables& tables = tables_5m();
  double seconds = 0;
  if (speed < k_fastSpeedClass) {
    // Rounding waits until both parts are added; rounding each part could add a step too many.
    seconds = timingtable_duration(tables.main[*slot], k_clock5MHz, a, b, d) +
              timingtable_duration(tables.extra[*slot], k_clockExtra, a, b, d);
  } else {
    seconds = timingtable_duration(tables.fast[*slot], k_clock5MHz, a, b, d);
  }
  return ceil_to_ten_microseconds(seconds);
}

// Both table families start with 50000 clocks, so a known binning gives 10 ms at either speed.
double ccd5m_fixed_time(int32_t speed, int32_t k) {
  const std::optional<size_t> slot = binning_slot_5m(k);
  if (!slot) return 0;
  const ccd5m_tables& tables = tables_5m();
  return timingtable_fixed_time(speed < k_fastSpeedClass ? tables.main[*slot] : tables.fast[*slot], k_clock5MHz);
}

// ---- 22 MHz ----

iidc_timing_table ccd22m_table(int32_t width, const ccd22m_key& key, std::string_view model) {
  // The span points into a list that lives as long as the program, so callers may keep it. All
  // four key fields must match.
  for (const keyed_entry& entry : list_for(width, model)) {
    if (entry.key.emccd == key.emccd && entry.key.speed == key.speed && entry.key.binning == key.binning &&
        entry.key.corner == key.corner) {
      return entry.rows;
    }
  }
  return {};
}

double timingtable_duration_keyed(iidc_timing_table table, int32_t a, int32_t b, int32_t s, int32_t w) {
  return static_cast<double>(sum_22m(table, a, b, s, w, false)) / k_clock22MHz;
}

double timingtable_duration_total(iidc_timing_table table, int32_t a, int32_t b, int32_t s, int32_t w) {
  return static_cast<double>(sum_22m(table, a, b, s, w, true)) / k_clock22MHz;
}

double ccd22m_fixed_time(int32_t width, const ccd22m_key& key, std::string_view model) {
  return static_cast<double>(leading_constants(ccd22m_table(width, key, model))) / k_clock22MHz;
}

double ccd22m_readout_time(int32_t width, const ccd22m_key& key, int32_t a, int32_t b, int32_t s,
                           std::string_view model) {
  const iidc_timing_table table = ccd22m_table(width, key, model);
  if (table.empty()) return 0;
  // The constant row leads each table, so this equals timingtable_duration_total apart from
  // floating-point rounding.
  return timingtable_duration_keyed(table, a, b, s, width) + ccd22m_fixed_time(width, key, model);
}

double ccd22m_readout_time_rounded(int32_t width, const ccd22m_key& key, int32_t a, int32_t b, int32_t s,
                                   std::string_view model) {
  return ceil_to_ten_microseconds(timingtable_duration_keyed(ccd22m_table(width, key, model), a, b, s, width));
}

double ccd22m_subarray_time(int32_t width, int32_t speed, int32_t binning, int32_t corner, int32_t s, int32_t a,
                            int32_t b, std::string_view model) {
  // The key is fixed to EM-CCD, so a normal-CCD table cannot be picked here. A key without a table
  // gives 0.
  const ccd22m_key key{.emccd = 1, .speed = speed, .binning = binning, .corner = corner};
  return timingtable_duration_total(ccd22m_table(width, key, model), a, b, s, width);
}

}  // namespace zyra
