/*
 * Turns the data sheet rows of each two-tap variant into step tables at compile time and serves
 * them according to the camera's letters. The rows go through build_variant into constants, the
 * constructor picks the tables that exist into one record per tap count, and the model's methods
 * look up that record by tap count and binning. Every row is indexed by the position of a binning
 * in one of two lists, so the lists and the rows must stay in the same order. A zero in a row
 * marks something the variant lacks. The factories at the end pair each variant with its class.
 */
#include "vexa/timing/two_tap_model.h"

#include "vexa/commands/letter_tests.h"
#include "vexa/timing/base_terms.h"
#include "vexa/timing/model_terms.h"
#include "vexa/timing/step_table.h"
#include "vexa/timing/table_selection.h"

namespace zyra {

namespace {

// The position here is the column in the frame, limit and delay rows: binning 8 is index 4.
// Inserting a value means adding a column to each of those rows.
constexpr std::array<int32_t, two_tap_record::k_binnings> k_binnings = {1, 2, 4, 6, 8, 12, 16};
// Binning 8 is index 3 here but index 4 in the full list, so an index into one list can't be used
// on the other.
constexpr std::array<int32_t, two_tap_record::k_subarray_binnings> k_subarray_binnings = {1, 2, 4, 8};
constexpr uint32_t k_counted_section_step = 0x5800000;  // the counted lines that the area reads
constexpr timingstep k_510_third_step = {k_exposure_step, 0, 0, 0, 0, 1500};

// A full frame: a first line of `lead` clocks, `lines` lines of `lineClocks`, a last line, and the
// end of the readout at the line clocks. A frame of no line clocks is one the variant lacks.
struct two_tap_frame {
  int32_t lead = 0;
  int32_t lines = 0;
  int32_t lineClocks = 0;
  // Not read when the variant has the short third step, which is why the "510" rows leave it 0.
  int32_t last = 0;
};

// A subarray frame of binning d: the first line, `skipLines` + vpos / d fast lines of `skipClocks`,
// `extraLines` + vsize / d area lines, the `sensorLines` − vpos / d − vsize / d fast lines below the
// area and a last line. The first line and the area lines take the full frame's clocks.
struct two_tap_window {
  int32_t skipLines = 0;
  int32_t skipClocks = 0;
  int32_t extraLines = 0;
  // With `skipLines` and `extraLines` this makes up the line count of the whole subarray frame,
  // since the vpos and vsize terms cancel out. For k_0xx at binning 1 that is 16 + 0 + 2055 =
  // 2071, the same as its full frame.
  int32_t sensorLines = 0;
  int32_t last = 0;  // 0: the variant has no subarray table here
};

using frame_row = std::array<two_tap_frame, two_tap_record::k_binnings>;
using window_row = std::array<two_tap_window, two_tap_record::k_subarray_binnings>;
using count_row = std::array<int32_t, two_tap_record::k_binnings>;

// One tap count of a variant, as its data sheet lists it.
struct two_tap_tap {
  frame_row frames{};
  window_row windows{};
  count_row shtLimits{};
  count_row delays{};
};

// Members that a variant's initializer leaves out stay zero, which the lookups treat as absent: no
// table, no count limit, no delay.
struct two_tap_params {
  // Index 0 is one tap and index 1 two taps, the order that tap() relies on.
  std::array<two_tap_tap, 2> taps{};
  bool shortThirdStep = false;  // "Z6121-510": the third step is a fixed pause
  // Applies unless the variant names its own, as k_221 does with 10; the "1##" factory replaces it
  // after construction.
  double maxExposure = timinginfo_aetsht_2tap::k_max_exposure;
};

// Gives four steps in readout order. A row of zeros is built as well, and the constructor then
// leaves it out.
constexpr table_builder<5> full_frame_table(const two_tap_frame& f, bool short_third_step) {
  table_builder<5> list;
  list.add({k_counted_step, 1, 0, 0, 0, f.lead});
  list.add({k_counted_section_step, f.lines, 0, 0, 0, f.lineClocks});
  // The fixed pause takes the place of the last line, so `f.last` has no effect on such a variant.
  list.add(short_third_step ? k_510_third_step : timingstep{k_counted_step, 1, 0, 0, 0, f.last});
  list.add({k_end_step, 0, 0, 0, 0, f.lineClocks});
  return list;
}

// Only the area lines cost full line clocks; the rest run at `skipClocks`. With k_024, one tap,
// binning 1, vpos 512 and vsize 1024, the steps before the end are 3094, 528 × 810, 1024 × 4594,
// 519 × 810 and 2310, in all 5,557,730 clocks against 9,523,362 for the full frame.
constexpr table_builder<7> subarray_table(const two_tap_frame& f, const two_tap_window& w, int32_t d) {
  table_builder<7> list;
  list.add({k_counted_step, 1, 0, 0, 0, f.lead});
  // The third field divides vpos and the fourth divides vsize; the quotients are added to the
  // fixed count in the second field.
  list.add({k_counted_step, w.skipLines, d, 0, 0, w.skipClocks});
  list.add({k_counted_section_step, w.extraLines, 0, d, 0, f.lineClocks});
  // Negative divisors subtract the same quotients that the two steps above added, which keeps the
  // total number of lines constant wherever the area lies.
  list.add({k_counted_step, w.sensorLines, -d, -d, 0, w.skipClocks});
  list.add({k_counted_step, 1, 0, 0, 0, w.last});
  list.add({k_end_step, 0, 0, 0, 0, f.lineClocks});
  return list;
}

}  // namespace

// The rows of a variant and the tables built from them.
struct two_tap_variant {
  // Kept beside the tables because the constructor still needs the limits, the delays, the maximum
  // exposure and the zeros that mark absent rows.
  two_tap_params params;
  // Indexed by tap count, then by the position in the full binning list; `subarray` below uses the
  // shorter list for its second index.
  std::array<std::array<table_builder<5>, two_tap_record::k_binnings>, 2> full{};
  std::array<std::array<table_builder<7>, two_tap_record::k_subarray_binnings>, 2> subarray{};
};

namespace {

// The full frame whose first line and area lines a subarray of the i-th subarray binning shares.
constexpr size_t full_index_of_subarray(size_t i) { return index_of_binning(k_subarray_binnings[i], k_binnings); }

// Builds a table for every tap count and binning, present or not, so that the arrays keep their
// fixed shape and the choice is left to the constructor.
constexpr two_tap_variant build_variant(const two_tap_params& params) {
  two_tap_variant v{.params = params};
  for (size_t t = 0; t < 2; ++t) {
    const two_tap_tap& tap = params.taps[t];
    for (size_t b = 0; b < k_binnings.size(); ++b)
      v.full[t][b] = full_frame_table(tap.frames[b], params.shortThirdStep);
    for (size_t b = 0; b < k_subarray_binnings.size(); ++b) {
      // The frame and the window come from different positions: at binning 8, b is 3 and the
      // window is windows[3], while the frame is frames[4].
      v.subarray[t][b] = subarray_table(tap.frames[full_index_of_subarray(b)], tap.windows[b], k_subarray_binnings[b]);
    }
  }
  return v;
}

// --- the full frames: A / N / B / C, by binning 1, 2, 4, 6, 8, 12, 16 ---

constexpr frame_row k_510_one = {
    {{3094, 2072, 4594, 0}, {3476, 1036, 4976, 0}, {4228, 518, 5728, 0}, {}, {5732, 259, 7232, 0}}};
// The empty braces hold the place of binning 6, so that the next entry lands on binning 8.
// Binnings 12 and 16 are left out at the end and are therefore zero, hence absent.
constexpr frame_row k_510_two = {
    {{1022, 2072, 2522, 0}, {1400, 1036, 2900, 0}, {2156, 518, 3656, 0}, {}, {3684, 259, 5184, 0}}};
// The clocks within an entry are evenly spaced: 3094, 4594 and 6094 are 1500 apart. The step is
// 504 in the "2xx" and "5xx" rows other than "510", and 3000 in the "1xx" rows, which gives a
// quick check on an edited entry.
constexpr frame_row k_024_one = {
    {{3094, 2071, 4594, 6094}, {3476, 1035, 4976, 6476}, {4228, 517, 5728, 7228}, {}, {5732, 258, 7232, 8732}}};
constexpr frame_row k_024_two = {
    {{1022, 2071, 2522, 4022}, {1400, 1035, 2900, 4400}, {2156, 517, 3656, 5156}, {}, {3684, 258, 5184, 6684}}};
constexpr frame_row k_024early_one = {
    {{3100, 2071, 4600, 6100}, {3478, 1035, 4978, 6478}, {4232, 518, 5732, 7232}, {}, {5748, 258, 7248, 8748}}};
constexpr frame_row k_024early_two = {
    {{1052, 2071, 2552, 4052}, {1400, 1035, 2900, 4400}, {2154, 517, 3654, 5154}, {}, {3670, 258, 5170, 6670}}};
constexpr frame_row k_0xx_one = {
    {{3100, 2071, 4600, 6100}, {3478, 1035, 4978, 6478}, {4232, 517, 5732, 7232}, {}, {5748, 258, 7248, 8748}}};
constexpr frame_row k_0xx_two = {
    {{1022, 2071, 2522, 4022}, {1400, 1035, 2900, 4400}, {2154, 517, 3654, 5154}, {}, {3670, 258, 5170, 6670}}};
constexpr frame_row k_0xxearly_one = {
    {{3096, 2071, 4596, 6096}, {3476, 1035, 4976, 6476}, {4236, 517, 5736, 7236}, {}, {5756, 258, 7256, 8756}}};
constexpr frame_row k_0xxearly_two = {
    {{1016, 2071, 2516, 4016}, {1396, 1035, 2896, 4396}, {2158, 517, 3658, 5158}, {}, {3678, 258, 5178, 6678}}};
constexpr frame_row k_2xx_one = {
    {{980, 491, 1484, 1988}, {1058, 245, 1562, 2066}, {1220, 122, 1724, 2228}, {}, {1544, 62, 2048, 2552}}};
constexpr frame_row k_2xx_two = {
    {{304, 491, 808, 1312}, {382, 245, 886, 1390}, {544, 122, 1048, 1552}, {}, {868, 62, 1372, 1876}}};
// With one tap only binning 1 exists; the other binnings have no table, a limit of 0 and a delay
// of 0.
constexpr frame_row k_511_one = {{{978, 491, 1482, 1986}}};
constexpr frame_row k_511_two = {{{302, 491, 806, 1310},
                                  {366, 245, 870, 1374},
                                  {490, 122, 994, 1498},
                                  {},
                                  {746, 62, 1250, 1754},
                                  {},
                                  {899, 32, 1403, 1907}}};
// Differs from k_511_two only at binning 2, with 246 lines instead of 245.
constexpr frame_row k_512_two = {{{302, 491, 806, 1310},
                                  {366, 246, 870, 1374},
                                  {490, 122, 994, 1498},
                                  {},
                                  {746, 62, 1250, 1754},
                                  {},
                                  {899, 32, 1403, 1907}}};
constexpr frame_row k_511early_one = {{{980, 491, 1484, 1988},
                                       {1056, 245, 1560, 2064},
                                       {1224, 122, 1728, 2232},
                                       {1404, 82, 1908, 2412},
                                       {1560, 62, 2064, 2568}}};
constexpr frame_row k_511early_two = {{{304, 491, 808, 1312},
                                       {388, 245, 892, 1396},
                                       {552, 122, 1056, 1560},
                                       {732, 82, 1236, 1740},
                                       {888, 62, 1392, 1896}}};
// The only pair of rows, with its two-tap counterpart, that fills all seven binnings.
constexpr frame_row k_502_one = {{{984, 491, 1488, 1992},
                                  {1060, 245, 1564, 2068},
                                  {1224, 122, 1728, 2232},
                                  {1392, 82, 1896, 2400},
                                  {1560, 62, 2064, 2568},
                                  {1872, 42, 2376, 2880},
                                  {2232, 32, 2736, 3240}}};
constexpr frame_row k_502_two = {{{308, 491, 812, 1316},
                                  {388, 245, 892, 1396},
                                  {552, 122, 1056, 1560},
                                  {720, 82, 1224, 1728},
                                  {888, 62, 1392, 1896},
                                  {1224, 42, 1728, 2232},
                                  {1560, 32, 2064, 2568}}};
constexpr frame_row k_1xx_one = {
    {{5956, 2719, 8956, 11956}, {6934, 1359, 9934, 12934}, {8888, 679, 11888, 14888}, {}, {12804, 339, 15804, 18804}}};
constexpr frame_row k_1xx_two = {
    {{1886, 2719, 4886, 7886}, {2864, 1359, 5864, 8864}, {4818, 679, 7818, 10818}, {}, {8734, 339, 11734, 14734}}};

// --- the subarray frames: k / G / r / M / C', by binning 1, 2, 4, 8 ---

constexpr window_row k_024_windows = {
    {{16, 810, 0, 2055, 2310}, {8, 1530, 0, 1027, 3030}, {4, 2970, 0, 513, 4470}, {2, 5850, 0, 256, 7350}}};
constexpr window_row k_0xx_windows = {
    {{16, 810, 0, 2055, 2310}, {8, 1530, 0, 1027, 3030}, {4, 2970, 0, 513, 4470}, {2, 5849, 0, 256, 7349}}};
// The tap counts need separate rows because the last line at binning 8 equals that of the full
// frame, 2552 clocks with one tap and 1876 with two. The other entries are the same in both.
constexpr window_row k_221_windows_one = {
    {{7, 60, 1, 483, 564}, {3, 120, 1, 241, 624}, {1, 240, 1, 120, 744}, {0, 480, 1, 60, 2552}}};
constexpr window_row k_221_windows_two = {
    {{7, 60, 1, 483, 564}, {3, 120, 1, 241, 624}, {1, 240, 1, 120, 744}, {0, 480, 1, 60, 1876}}};
constexpr window_row k_2xx_windows = {
    {{7, 60, 1, 483, 564}, {3, 120, 1, 241, 624}, {1, 240, 1, 120, 744}, {0, 480, 1, 60, 984}}};
constexpr window_row k_1xx_windows = {
    {{24, 1050, 0, 2695, 4050}, {12, 2010, 0, 1347, 5010}, {6, 3930, 0, 673, 6930}, {2, 7770, 0, 337, 10770}}};

// --- shutter-count limits and readout delays, by binning 1, 2, 4, 6, 8, 12, 16 ---

constexpr two_tap_params k_510 = {
    .taps = {{{.frames = k_510_one, .windows = k_024_windows, .shtLimits = {34813, 32155, 27933, 0, 22124}},
              {.frames = k_510_two, .windows = k_024_windows, .shtLimits = {63391, 55172, 43764, 0, 30864}}}},
    .shortThirdStep = true};
// Limit times line clocks stays near 60 million here: 13055 × 4594 = 59,974,670 and 23809 × 2522 =
// 60,046,298. A longer line therefore goes with a smaller limit.
constexpr two_tap_params k_024 = {
    .taps = {{{.frames = k_024_one, .windows = k_024_windows, .shtLimits = {13055, 12063, 10471, 0, 8299}},
              {.frames = k_024_two, .windows = k_024_windows, .shtLimits = {23809, 20704, 16420, 0, 11574}}}}};
// 12603 is what the early firmware reports at binning 2.
constexpr two_tap_params k_024early = {
    .taps = {{{.frames = k_024early_one, .windows = k_024_windows, .shtLimits = {13055, 12603, 10460, 0, 8272}},
              {.frames = k_024early_two, .windows = k_024_windows, .shtLimits = {23866, 20704, 16394, 0, 11588}}}}};
// Without limits the shutter count limit is 0 at each binning, and the maximum exposure is what
// remains as a bound.
constexpr two_tap_params k_0xx = {
    .taps = {{{.frames = k_0xx_one, .windows = k_0xx_windows}, {.frames = k_0xx_two, .windows = k_0xx_windows}}}};
constexpr two_tap_params k_0xxearly = {.taps = {{{.frames = k_0xxearly_one, .windows = k_0xx_windows},
                                                 {.frames = k_0xxearly_two, .windows = k_0xx_windows}}}};
// Shares its frames with k_2xx, but each limit is ten times as large, in step with its own maximum
// exposure.
constexpr two_tap_params k_221 = {
    .taps = {{{.frames = k_2xx_one, .windows = k_221_windows_one, .shtLimits = {404320, 384130, 348030, 0, 292970}},
              {.frames = k_2xx_two, .windows = k_221_windows_two, .shtLimits = {742580, 677210, 572520, 0, 437320}}}},
    .maxExposure = 10};
constexpr two_tap_params k_2xx = {
    .taps = {{{.frames = k_2xx_one, .windows = k_2xx_windows, .shtLimits = {40432, 38413, 34803, 0, 29297}},
              {.frames = k_2xx_two, .windows = k_2xx_windows, .shtLimits = {74258, 67721, 57252, 0, 43732}}}}};
// Each delay is the first line of the same binning plus 664 clocks, as in 978 + 664 = 1642;
// k_511early follows the same rule. There are no windows, so a subarray has no table.
constexpr two_tap_params k_511 = {.taps = {{{.frames = k_511_one, .shtLimits = {53980}, .delays = {1642}},
                                            {.frames = k_511_two,
                                             .shtLimits = {99254, 91953, 80482, 0, 63999, 0, 57020},
                                             .delays = {966, 1030, 1154, 0, 1410, 0, 1563}}}}};
// Takes the one-tap frames, the limits and the delays of k_511 unchanged.
constexpr two_tap_params k_512 = {.taps = {{{.frames = k_511_one, .shtLimits = {53980}, .delays = {1642}},
                                            {.frames = k_512_two,
                                             .shtLimits = {99254, 91953, 80482, 0, 63999, 0, 57020},
                                             .delays = {966, 1030, 1154, 0, 1410, 0, 1563}}}}};
constexpr two_tap_params k_511early = {.taps = {{{.frames = k_511early_one,
                                                  .shtLimits = {53909, 51283, 46297, 41929, 38760},
                                                  .delays = {1644, 1720, 1888, 2068, 2224}},
                                                 {.frames = k_511early_two,
                                                  .shtLimits = {99010, 89687, 75758, 64725, 57472},
                                                  .delays = {968, 1052, 1216, 1396, 1552}}}}};
// The delays here are the first line plus 624 clocks, as in 984 + 624 = 1608.
constexpr two_tap_params k_502 = {.taps = {{{.frames = k_502_one,
                                             .shtLimits = {40323, 38364, 34723, 31646, 29070, 25253, 21930},
                                             .delays = {1608, 1684, 1848, 2016, 2184, 2496, 2856}},
                                            {.frames = k_502_two,
                                             .shtLimits = {73892, 67265, 56819, 49020, 43104, 34723, 29070},
                                             .delays = {932, 1012, 1176, 1344, 1512, 1848, 2184}}}}};
// The "1##" limits follow the factory's longest exposure.
constexpr two_tap_params k_1xx = {
    .taps = {{{.frames = k_1xx_one, .windows = k_1xx_windows}, {.frames = k_1xx_two, .windows = k_1xx_windows}}}};

// Put into a finished "1##" model by its factory, so that one set of tables serves three exposure
// ranges.
struct exposure_limits {
  count_row one;
  count_row two;
  double maxExposure;  // 0: the limits alone bound the exposure
};
// Each count is 30 times its counterpart in k_1xx_1s: 6700 × 30 = 201000.
constexpr exposure_limits k_1xx_30s = {
    .one = {201000, 181200, 151440, 0, 113910}, .two = {368400, 306960, 230250, 0, 153420}, .maxExposure = 0};
// The count is the same at each binning offered, so unlike the other two sets it doesn't follow
// the line clocks.
constexpr exposure_limits k_1xx_10s = {
    .one = {65490, 65490, 65490, 0, 65490}, .two = {61425, 61425, 61425, 0, 61425}, .maxExposure = 0};
constexpr exposure_limits k_1xx_1s = {.one = {6700, 6040, 5048, 0, 3797},
                                      .two = {12280, 10232, 7675, 0, 5114},
                                      .maxExposure = timinginfo_aetsht_2tap::k_max_exposure};

// These constants have static storage, so the tables that models take from them stay valid for the
// whole run, however many models share one.
constexpr two_tap_variant k_variant_510 = build_variant(k_510);
constexpr two_tap_variant k_variant_024 = build_variant(k_024);
constexpr two_tap_variant k_variant_024early = build_variant(k_024early);
constexpr two_tap_variant k_variant_0xx = build_variant(k_0xx);
constexpr two_tap_variant k_variant_0xxearly = build_variant(k_0xxearly);
constexpr two_tap_variant k_variant_221 = build_variant(k_221);
constexpr two_tap_variant k_variant_2xx = build_variant(k_2xx);
constexpr two_tap_variant k_variant_511 = build_variant(k_511);
constexpr two_tap_variant k_variant_512 = build_variant(k_512);
constexpr two_tap_variant k_variant_511early = build_variant(k_511early);
constexpr two_tap_variant k_variant_502 = build_variant(k_502);
constexpr two_tap_variant k_variant_1xx = build_variant(k_1xx);

}  // namespace

// Fills both tap records at once, so a later change of "TNS" only switches records and nothing is
// rebuilt.
timinginfo_aetsht_2tap::timinginfo_aetsht_2tap(const two_tap_variant& variant) {
  set_maxexposure(variant.params.maxExposure);
  for (size_t t = 0; t < m_taps.size(); ++t) {
    const two_tap_tap& rows = variant.params.taps[t];
    two_tap_record& record = m_taps[t];
    for (size_t b = 0; b < k_binnings.size(); ++b) {
      record.fullFrame[b] = table_if(rows.frames[b].lineClocks != 0, variant.full[t][b].table());
    }
    for (size_t b = 0; b < k_subarray_binnings.size(); ++b) {
      // Both parts are needed: the window gives the fast lines, and the full frame of the same
      // binning gives the first line and the area lines.
      bool present = rows.windows[b].last != 0 && rows.frames[full_index_of_subarray(b)].lineClocks != 0;
      record.subarray[b] = table_if(present, variant.subarray[t][b].table());
    }
    // Copied rather than referred to, so the "1##" factory can replace the limits of one model
    // without touching the shared variant.
    record.shtLimits = rows.shtLimits;
    record.readoutDelays = rows.delays;
  }
}

const two_tap_record& timinginfo_aetsht_2tap::tap(const vexa_camstate& camera) const {
  // Any "TNS" value other than 2 selects the one-tap record.
  return m_taps[camera.m_cmdTNS.get_adjustedvalue() == 2 ? 1 : 0];
}

// Resolves the plain frame kind by "AMD" first, then picks the table by "SMD", and cuts it down
// last. A binning the variant lacks gives an empty table, which callers must expect.
timing_table timinginfo_aetsht_2tap::get_sequence(sequence_kind kind, const vexa_camstate& camera) const {
  if (kind == sequence_kind::frame) {
    kind = letter_is(camera.m_cmdAMD, 'E') ? sequence_kind::variant : sequence_kind::line;
  }
  const two_tap_record& record = tap(camera);
  int32_t binning = camera.m_cmdSPX.get_adjustedvalue();
  timing_table table;
  if (letter_is(camera.m_cmdSMD, 'A')) {
    table = record.subarray[index_of_binning(binning, k_subarray_binnings)];
  } else if (letter_is(camera.m_cmdSMD, 'S')) {
    table = record.fullFrame[index_of_binning(binning, k_binnings)];
  } else {
    // With any other "SMD" letter the frame is unbinned, whatever "SPX" holds.
    table = record.fullFrame[0];
  }
  // The externally triggered frame starts with the end of the readout.
  if (kind == sequence_kind::variant && !table.empty()) return table.subspan(end_index(table));
  // An empty table also ends up here for the externally triggered kind, since the test above keeps
  // it from being searched for an end step.
  return table;
}

// Returns 0 for no count limit. Models whose maximum exposure is 0 must keep their limit in a
// subarray as well, because nothing else bounds their exposure.
int32_t timinginfo_aetsht_2tap::get_shtcountlimit(const vexa_camstate& camera) const {
  // A subarray shortens the frame, so only the long-exposure objects keep a limit there.
  if (get_maxexposure() > 0 && letter_is(camera.m_cmdSMD, 'A')) return 0;
  // Uses the vertical binning and the full list even for a subarray, as the limits have no
  // separate subarray row.
  return tap(camera).shtLimits[index_of_binning(camera.get_binning_hv().vertical, k_binnings)];
}

std::optional<double> timinginfo_aetsht_2tap::get_readoutdelay(const vexa_camstate& camera) const {
  // Only this type reports a delay; for others the result is empty, which is different from a
  // delay of 0 s.
  if (camera.m_typeCode != k_delay_type_code) return std::nullopt;
  bool binned = letter_is(camera.m_cmdSMD, 'A') || letter_is(camera.m_cmdSMD, 'S');
  // The delays are laid out by the full list, so a subarray looks them up there too. With k_502,
  // two taps and binning 4, the index is 2 and the delay 1176 clocks.
  size_t index = binned ? index_of_binning(camera.m_cmdSPX.get_adjustedvalue(), k_binnings) : 0;
  return clock_seconds(tap(camera).readoutDelays[index], camera);
}

// Lets the shutter count go down to zero.
int32_t timinginfo_Z6121_510::get_minshtcount(const vexa_camstate&) const { return 0; }

std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap(double max_exposure) {
  // The values are compared exactly: 30 and 10 select their own sets, and any other value, 20 for
  // instance, gets the one-second set.
  const exposure_limits& limits = max_exposure == 30 ? k_1xx_30s : max_exposure == 10 ? k_1xx_10s : k_1xx_1s;
  auto model = std::make_unique<timinginfo_aetsht_2tap>(k_variant_1xx);
  model->m_taps[0].shtLimits = limits.one;
  model->m_taps[1].shtLimits = limits.two;
  // Has to replace the value set by the constructor: a 0 here is what makes the 30 and 10 sets
  // keep their count limit in a subarray.
  model->set_maxexposure(limits.maxExposure);
  return model;
}

// Needs its own class for the minimum shutter count; the other factories differ only in the
// variant they pass.
std::unique_ptr<timinginfo> new_timinginfo_Z6121_510() { return std::make_unique<timinginfo_Z6121_510>(k_variant_510); }
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_024() {
  return std::make_unique<timinginfo_aetsht_2tap>(k_variant_024);
}
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_024early() {
  return std::make_unique<timinginfo_aetsht_2tap>(k_variant_024early);
}
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_0xx() {
  return std::make_unique<timinginfo_aetsht_2tap>(k_variant_0xx);
}
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_0xxearly() {
  return std::make_unique<timinginfo_aetsht_2tap>(k_variant_0xxearly);
}
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_221() {
  return std::make_unique<timinginfo_aetsht_2tap>(k_variant_221);
}
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_2xx() {
  return std::make_unique<timinginfo_aetsht_2tap>(k_variant_2xx);
}
// For this model and the three after it, "SMD" 'A' gives an empty sequence.
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_511() {
  return std::make_unique<timinginfo_aetsht_2tap>(k_variant_511);
}
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_511early() {
  return std::make_unique<timinginfo_aetsht_2tap>(k_variant_511early);
}
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_512() {
  return std::make_unique<timinginfo_aetsht_2tap>(k_variant_512);
}
// The only variant with a table at binning 12.
std::unique_ptr<timinginfo> new_timinginfo_aetsht_2tap_502() {
  return std::make_unique<timinginfo_aetsht_2tap>(k_variant_502);
}

}  // namespace zyra
