#include "vexa/timing/shutter_time_model.h"

#include "vexa/commands/letter_tests.h"
#include "vexa/timing/base_terms.h"
#include "vexa/timing/model_terms.h"
#include "vexa/timing/shutter_time_tables.h"
#include "vexa/timing/step_table.h"

namespace zyra {

namespace {

bool subarray_or_binned(const vexa_camstate& camera) {
  return letter_is(camera.m_cmdSMD, 'A') || letter_is(camera.m_cmdSMD, 'S');
}

template <size_t N>
constexpr std::array<shutter_table, N> by_binning(const std::array<int32_t, N>& binnings,
                                                  shutter_table (*build)(int32_t binning, size_t index)) {
  std::array<shutter_table, N> tables{};
  for (size_t i = 0; i < N; ++i) tables[i] = build(binnings[i], i);
  return tables;
}

constexpr std::array<int32_t, 5> k_five = timinginfo_aetsht::k_binnings;
constexpr std::array<int32_t, 4> k_four = {1, 2, 4, 8};
constexpr std::array<int32_t, 3> k_three = {1, 2, 4};

// --- Z6123 ---

struct z6123_row {
  int32_t skipLines;  // ahead of vpos / b on 96 clocks a sensor line
  int32_t leadLines;  // counted lines ahead of the area
  int32_t lineClocks;
};
constexpr std::array<z6123_row, 4> k_z6123_rows = {{{4, 8, 1504}, {2, 4, 1620}, {1, 2, 1852}, {1, 1, 2316}}};
constexpr int32_t k_z6123_readout = 48416;
constexpr int32_t k_z6123_skip_clocks = 96;  // per unbinned line
constexpr int32_t k_z6123_end_lines = 30000;

constexpr shutter_table z6123_table(int32_t b, size_t i) {
  const z6123_row& r = k_z6123_rows[i];
  shutter_table list;
  list.add(lines_of(k_readout_step, 0, k_z6123_readout));
  if (b == 8) {
    // At binning 8 the first skipped line is a step of its own.
    list.add(lines_of(k_exposure_step, r.skipLines, k_z6123_skip_clocks * b));
    list.add({k_exposure_step, 0, b, 0, 0, k_z6123_skip_clocks * b});
  } else {
    list.add({k_exposure_step, r.skipLines, b, 0, 0, k_z6123_skip_clocks * b});
  }
  list.add(lines_of(k_counted_step, r.leadLines, r.lineClocks));
  list.add(area_lines(k_counted_section_step, 0, b, r.lineClocks));
  list.add(lines_of(k_end_step, k_z6123_end_lines, r.lineClocks));
  return list;
}
constexpr auto k_z6123 = by_binning(k_four, z6123_table);

// --- Z6101-95 HR (type 6) ---

constexpr std::array<timingstep, 10> k_type6_normal = {{{0x4000000, 0, 0, 0, 0, 11140},
                                                        {0x4000000, 8, 0, 0, 0, 22140},
                                                        {0x4000000, 1312, 0, 0, 0, 22140},
                                                        {0x4000000, 7, 0, 0, 0, 22140},
                                                        {0x5000000, 8, 0, 0, 0, 22140},
                                                        {0x5000000, 1312, 0, 0, 0, 22140},
                                                        {0x5000000, 6, 0, 0, 0, 22140},
                                                        {0x5000000, 1, 0, 0, 0, 33140},
                                                        {0x5300000, 10000, 0, 0, 0, 100000},
                                                        {}}};
constexpr std::array<timingstep, 7> k_type6_binned2 = {{{0x4000000, 0, 0, 0, 0, 11140},
                                                        {0x5000000, 8, 0, 0, 0, 22140},
                                                        {0x5000000, 1312, 0, 0, 0, 22140},
                                                        {0x5000000, 6, 0, 0, 0, 22140},
                                                        {0x5000000, 1, 0, 0, 0, 33140},
                                                        {0x5300000, 10000, 0, 0, 0, 100000},
                                                        {}}};
constexpr std::array<timingstep, 7> k_type6_binned4 = {{{0x4000000, 0, 0, 0, 0, 11140},
                                                        {0x5000000, 8, 0, 0, 0, 22140},
                                                        {0x5000000, 656, 0, 0, 0, 23540},
                                                        {0x5000000, 6, 0, 0, 0, 22140},
                                                        {0x5000000, 1, 0, 0, 0, 33140},
                                                        {0x5300000, 10000, 0, 0, 0, 100000},
                                                        {}}};
constexpr std::array<timingstep, 10> k_type6_subarray2 = {{{0x4000000, 0, 0, 0, 0, 11140},
                                                           {0x5000000, 2, 0, 0, 0, 22140},
                                                           {0x5000000, 0, 2, 0, 0, 1400},
                                                           {0x5000000, 4, 0, 0, 0, 38748},
                                                           {0x5000000, 2, 0, 0, 0, 22140},
                                                           {0x5000000, 0, 0, 2, 0, 22140},
                                                           {0x5000000, 1318, -2, -2, 0, 1400},
                                                           {0x4000000, 1, 0, 0, 0, 33140},
                                                           {0x5300000, 10000, 0, 0, 0, 100000},
                                                           {}}};
constexpr std::array<timingstep, 10> k_type6_subarray4 = {{{0x4000000, 0, 0, 0, 0, 11140},
                                                           {0x5000000, 2, 0, 0, 0, 22140},
                                                           {0x5000000, 0, 2, 0, 0, 1400},
                                                           {0x5000000, 4, 0, 0, 0, 38748},
                                                           {0x5000000, 2, 0, 0, 0, 22140},
                                                           {0x5000000, 0, 0, 4, 0, 23540},
                                                           {0x5000000, 1318, -2, -2, 0, 1400},
                                                           {0x4000000, 0, 0, 0, 0, 33140},
                                                           {0x5300000, 10000, 0, 0, 0, 100000},
                                                           {}}};
// One external frame serves every binning.
constexpr std::array<timingstep, 3> k_type6_external = {
    {{0x5000000, 1, 0, 0, 0, 138750}, {0x5200000, 95039, 0, 0, 0, 113380}, {}}};
constexpr aetsht_count_limits k_type6_limits = {.frames = {17, 34, 63}, .lines = {1327, 1327, 1327}};

// --- Z6115 ---

constexpr std::array<int32_t, 4> k_z6115_area_clocks = {1200, 1285, 1455, 1795};
constexpr int32_t k_z6115_line = 1200;
constexpr int32_t k_z6115_skip = 85;

constexpr shutter_table z6115_table(int32_t b, size_t i) {
  shutter_table list;
  list.add(lines_of(k_readout_step, 0, 13130));
  list.add(lines_before_area(k_counted_step, 2, k_z6115_skip));
  list.add(lines_of(k_counted_step, 8, k_z6115_line));
  list.add(area_lines(k_counted_step, 0, b, k_z6115_area_clocks[i]));
  list.add(lines_below_area(k_counted_step, 1000, k_z6115_skip));
  list.add(lines_of(k_counted_step, 4, k_z6115_line));
  list.add(lines_of(k_end_step, 0, k_z6115_line));
  return list;
}
constexpr auto k_z6115 = by_binning(k_four, z6115_table);
constexpr std::array<timingstep, 2> k_z6115_tdi_line = {{{k_counted_step, 1, 0, 0, 0, k_z6115_line}, {}}};

// --- Z6116-01, -02, -03, -50 ---

constexpr skip_frame k_z6116_01_frame = {
    .readout = 2004, .skipClocks = 13, .prepLines = 8, .prepClocks = 699, .sensorLines = 488, .endClocks = 110};
constexpr skip_frame k_z6116_02_frame = {.readout = 32352,
                                         .skipClocks = 26,
                                         .prepLines = 4,
                                         .prepClocks = 1122,
                                         .areaFlags = k_counted_section_step,
                                         .sensorLines = 1003,
                                         .endClocks = 350};
constexpr skip_frame k_z6116_50_frame = {.readout = 70770,
                                         .skipClocks = 70,
                                         .prepLines = 4,
                                         .prepClocks = 1166,
                                         .areaFlags = k_counted_section_step,
                                         .sensorLines = 1003,
                                         .endClocks = 350};
constexpr std::array<int32_t, 5> k_z6116_01_area = {699, 712, 738, 790, 894};
constexpr std::array<int32_t, 5> k_z6116_02_area = {1122, 1148, 1200, 1304, 1512};
constexpr std::array<int32_t, 5> k_z6116_50_area = {1166, 1236, 1376, 1656, 2216};

constexpr auto k_z6116_01 = by_binning(
    k_five, +[](int32_t b, size_t i) { return skip_frame_table(k_z6116_01_frame, b, k_z6116_01_area[i]); });
constexpr auto k_z6116_02 = by_binning(
    k_five, +[](int32_t b, size_t i) { return skip_frame_table(k_z6116_02_frame, b, k_z6116_02_area[i]); });
constexpr auto k_z6116_50 = by_binning(
    k_five, +[](int32_t b, size_t i) { return skip_frame_table(k_z6116_50_frame, b, k_z6116_50_area[i]); });
constexpr std::array<timingstep, 3> k_z6116_03_line = {
    {{k_counted_step, 1, 0, 0, 0, 26}, {k_counted_step, 1, 0, 0, 0, 1105}, {}}};
constexpr std::array<timingstep, 3> k_z6116_03_second_line = {
    {{k_counted_step, 1, 0, 0, 0, 26}, {k_counted_step, 1, 0, 0, 0, 2174}, {}}};

// --- Z6116-11 and -12: the -12 reads two lines more with its area ---

constexpr std::array<int32_t, 5> k_z6116_11_area = {577, 596, 634, 710, 862};
constexpr int32_t k_z6116_11_line = 577;
constexpr int32_t k_z6116_11_skip = 19;

template <int32_t R>
constexpr shutter_table z6116_11_table(int32_t b, size_t i) {
  shutter_table list;
  list.add(lines_of(k_readout_step, 0, 7406));
  list.add(lines_before_area(k_exposure_step, 4, k_z6116_11_skip));
  list.add(lines_of(k_exposure_step, 4, k_z6116_11_line));
  list.add(area_lines(k_exposure_step, R, b, k_z6116_11_area[i]));
  list.add(lines_below_area(k_exposure_step, 520, k_z6116_11_skip));
  list.add(lines_of(k_exposure_step, 1, k_z6116_11_line));
  list.add(lines_of(k_exposure_step, 1, k_z6116_11_line));
  list.add(lines_of(k_long_end_step, 1000000, 110));
  return list;
}
constexpr auto k_z6116_11 = by_binning(k_five, z6116_11_table<1>);
constexpr auto k_z6116_12 = by_binning(k_five, z6116_11_table<2>);

// --- Z6116-14S, -15S and -16 ---

constexpr std::array<int32_t, 3> k_z6116_14s_area = {1104, 1122, 1158};
constexpr auto k_z6116_14s = by_binning(
    k_three, +[](int32_t b, size_t i) { return z6116_14_frame_table(b, k_z6116_14s_area[i], k_marked_exposure_step); });
constexpr auto k_z6116_14s_external = by_binning(
    k_three, +[](int32_t, size_t i) { return with_trigger_wait(k_z6116_14s[i]); });
constexpr std::array<timingstep, 2> k_z6116_14s_line = {{{k_counted_step, 1, 0, 0, 0, 1104}, {}}};
constexpr std::array<timingstep, 2> k_z6116_14s_second_line = {{{k_counted_step, 1, 0, 0, 0, 2200}, {}}};

constexpr std::array<int32_t, 3> k_z6116_15s_area = {308, 312, 320};
constexpr int32_t k_z6116_15s_skip = 4;

constexpr shutter_table z6116_15s_table(int32_t b, size_t i) {
  shutter_table list;
  list.add(lines_of(k_readout_step, 0, 568));
  list.add(lines_of(k_exposure_step, 4, k_z6116_15s_skip));
  list.add(lines_before_area(k_exposure_step, 2, k_z6116_15s_skip));
  list.add(lines_of(k_exposure_step, 64, k_z6116_15s_skip));
  list.add(lines_of(k_exposure_step, 4, k_z6116_15s_area[i]));
  list.add(area_lines(k_marked_exposure_step, 0, b, k_z6116_15s_area[i]));
  list.add(lines_of(k_exposure_step, 4, k_z6116_15s_skip));
  list.add(lines_below_area(k_exposure_step, 128, k_z6116_15s_skip));
  list.add(lines_of(k_exposure_step, 64, k_z6116_15s_skip));
  list.add(lines_of(k_long_end_step, 0, 220));
  return list;
}
constexpr auto k_z6116_15s = by_binning(k_three, z6116_15s_table);
constexpr auto k_z6116_15s_external = by_binning(
    k_three, +[](int32_t, size_t i) { return with_trigger_wait(k_z6116_15s[i]); });

constexpr marked_frame k_z6116_16_frame = {.readout = 8576, .skip = 16, .line = 640, .turn = 128};
constexpr auto k_z6116_16 = by_binning(
    k_three, +[](int32_t b, size_t) { return marked_frame_table(k_z6116_16_frame, b, k_z6116_16_frame.line); });
// The external frame ends on a readout line in place of its last two lines.
constexpr auto k_z6116_16_external = by_binning(
    k_three,
    +[](int32_t, size_t i) { return with_trigger_wait(with_readout_tail(k_z6116_16[i], 2, k_z6116_16_frame.line)); });
constexpr std::array<timingstep, 2> k_z6116_16_line = {{{k_counted_step, 1, 0, 0, 0, 600}, {}}};
constexpr std::array<timingstep, 2> k_z6116_16_second_line = {{{k_counted_step, 1, 0, 0, 0, 1157}, {}}};

// --- Z6120 ---

constexpr uint32_t k_whole_counted_step = 0x25000000;  // counted lines that a conversion takes whole

struct z6120_row {
  int32_t leadLines;      // p
  int32_t lineClocks;     // c
  int32_t skipClocks;     // g, of a binned line outside the area
  int32_t sensorLines;    // M, binned
  int32_t tailLines;      // q
  int32_t lastClocks;     // e
  int32_t offsetLines;    // s, ahead of an offset subarray
  int32_t externalLines;  // L
};
constexpr std::array<z6120_row, 3> k_z6120_rows = {{
    {.leadLines = 12,
     .lineClocks = 1688,
     .skipClocks = 226,
     .sensorLines = 1024,
     .tailLines = 19,
     .lastClocks = 2512,
     .offsetLines = 8,
     .externalLines = 260663},
    {.leadLines = 6,
     .lineClocks = 1914,
     .skipClocks = 452,
     .sensorLines = 512,
     .tailLines = 9,
     .lastClocks = 2738,
     .offsetLines = 4,
     .externalLines = 230104},
    {.leadLines = 3,
     .lineClocks = 2366,
     .skipClocks = 904,
     .sensorLines = 256,
     .tailLines = 4,
     .lastClocks = 3190,
     .offsetLines = 2,
     .externalLines = 186758},
}};
constexpr int32_t k_z6120_external_first = 2512;

constexpr shutter_table z6120_table(int32_t b, const z6120_row& r, bool offset) {
  shutter_table list;
  list.add(lines_of(k_whole_counted_step, 1, 864));
  list.add(lines_of(k_whole_counted_step, 4, 1688));
  list.add(lines_of(k_counted_step, r.leadLines, r.lineClocks));
  list.add({k_counted_step, 0, b, 0, 0, r.skipClocks});
  if (offset) list.add(lines_of(k_counted_step, r.offsetLines, r.lineClocks));
  list.add(area_lines(k_counted_section_step, 0, b, r.lineClocks));
  list.add({k_counted_step, r.sensorLines, -b, -b, 0, r.skipClocks});
  list.add(lines_of(k_counted_step, r.tailLines, r.lineClocks));
  list.add(lines_of(k_counted_step, 1, r.lastClocks));
  list.add(lines_of(k_end_step, 0, r.lineClocks));
  return list;
}
constexpr auto k_z6120_normal = by_binning(
    k_three, +[](int32_t b, size_t i) { return z6120_table(b, k_z6120_rows[i], false); });
constexpr auto k_z6120_offset = by_binning(
    k_three, +[](int32_t b, size_t i) { return z6120_table(b, k_z6120_rows[i], true); });
constexpr auto k_z6120_external = by_binning(
    k_three, +[](int32_t, size_t i) {
      shutter_table list;
      list.add(lines_of(k_counted_step, 1, k_z6120_external_first));
      list.add(lines_of(k_end_step, k_z6120_rows[i].externalLines, k_z6120_rows[i].lineClocks));
      return list;
    });
constexpr std::array<int32_t, 3> k_z6120_sht_limits = {260664, 230105, 186759};

template <size_t N>
std::array<timing_table, N> tables_of(const std::array<shutter_table, N>& built) {
  std::array<timing_table, N> tables{};
  for (size_t i = 0; i < N; ++i) tables[i] = built[i].table();
  return tables;
}

// The default table of binning 1, and the binned tables of the others.
template <size_t N>
void set_binned(aetsht_tables& tables, const std::array<shutter_table, N>& built) {
  tables.normal = built[0].table();
  for (size_t i = 1; i < N; ++i) tables.binned[i - 1] = built[i].table();
}

template <size_t N>
void set_external(aetsht_tables& tables, const std::array<shutter_table, N>& built) {
  for (size_t i = 0; i < N; ++i) tables.external[i] = built[i].table();
}

}  // namespace

size_t timinginfo_aetsht::binning_index(const vexa_camstate& camera) {
  return subarray_or_binned(camera) ? index_of_binning(camera.m_cmdSPX.get_adjustedvalue(), k_binnings) : 0;
}

timing_table timinginfo_aetsht::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  if (letter_is(camera.m_cmdAMD, 'T')) return m_tables.lineMode;
  if (letter_is(camera.m_cmdAMD, 'X')) return m_tables.secondLineMode;
  bool external =
      letter_is(camera.m_cmdAMD, 'E') && (letter_is(camera.m_cmdEMD, 'E') || letter_is(camera.m_cmdEMD, 'L'));
  if (external && !m_tables.external[0].empty()) return m_tables.external[binning_index(camera)];
  size_t binning = index_of_binning(camera.m_cmdSPX.get_adjustedvalue(), k_binnings);
  if (letter_is(camera.m_cmdSMD, 'A')) {
    if (!m_tables.subarray[binning].empty()) return m_tables.subarray[binning];
    return binning == 0 ? m_tables.normal : m_tables.binned[binning - 1];
  }
  if (letter_is(camera.m_cmdSMD, 'S') && binning > 0) return m_tables.binned[binning - 1];
  return m_tables.normal;
}

std::optional<double> timinginfo_aetsht::get_linetime(const vexa_camstate& camera) const {
  std::optional<double> line = timinginfo::get_linetime(camera);
  if (line && (letter_is(camera.m_cmdAMD, 'T') || letter_is(camera.m_cmdAMD, 'X'))) {
    return *line * camera.m_lineBundleHeight;
  }
  return line;
}

std::optional<double> timinginfo_aetsht::get_lineinterval(const vexa_camstate& camera) const {
  if (!camera.uses_lineinterval()) return std::nullopt;
  return timinginfo::get_linetime(camera);
}

std::optional<double> timinginfo_aetsht::get_minexposure(const vexa_camstate& camera) const {
  // In the line modes the shortest exposure is the shortest line period over the whole sensor.
  if (letter_is(camera.m_cmdAMD, 'T')) {
    return clock_seconds(camera.m_cmdHLN.get_default(), camera) * camera.m_sensorHeight;
  }
  if (letter_is(camera.m_cmdAMD, 'X')) {
    return clock_seconds(camera.m_cmdHLX.get_default(), camera) * camera.m_sensorHeight;
  }
  return timinginfo::get_minexposure(camera);
}

std::optional<double> timinginfo_Z6115TDI::get_minexposure(const vexa_camstate& camera) const {
  if (letter_is(camera.m_cmdAMD, 'T')) {
    return clock_seconds(k_tdi_line_clocks, camera) * camera.m_sensorHeight;
  }
  return timinginfo::get_minexposure(camera);
}

void timinginfo_aetsht::get_countlimits(const vexa_camstate& camera, count_limits& limits) const {
  size_t binning = binning_index(camera);
  limits.maxFrames = m_limits.frames[binning];
  limits.maxLines = m_limits.lines[binning];
}

int32_t timinginfo_aetsht::get_shtcountlimit(const vexa_camstate& camera) const {
  // The fixed lines of the counted steps; the end step's long-exposure lines make most of it.
  int64_t lines = 0;
  for (const timingstep& step : table_steps(get_sequence(sequence_kind::frame, camera))) {
    if (step.has(step_flag::counted)) lines += step.lines;
  }
  return saturate_count(lines);
}

rounding_limits timinginfo_aetsht::get_roundinglimits(const vexa_camstate&) const {
  return {.maxTime = get_maxexposure(), .quantum = m_roundingQuantum};
}

timinginfo_Z6120::timinginfo_Z6120() {
  set_maxexposure(k_max_exposure);
  m_z6120 = {.normal = tables_of(k_z6120_normal),
             .offsetSubarray = tables_of(k_z6120_offset),
             .external = tables_of(k_z6120_external)};
  m_shtLimits = k_z6120_sht_limits;
}

timing_table timinginfo_Z6120::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  size_t binning = index_of_binning(camera.m_cmdSPX.get_adjustedvalue(), k_three);
  if (letter_is(camera.m_cmdAMD, 'E')) return m_z6120.external[binning];
  if (letter_is(camera.m_cmdSMD, 'A') && camera.m_cmdSVO.get_adjustedvalue() > 0) {
    return m_z6120.offsetSubarray[binning];
  }
  if (subarray_or_binned(camera)) return m_z6120.normal[binning];
  return m_z6120.normal[0];
}

int32_t timinginfo_Z6120::get_shtcountlimit(const vexa_camstate& camera) const {
  return m_shtLimits[index_of_binning(camera.get_binning_hv().vertical, k_three)];
}

// --- creation ---

namespace {

template <typename Model = timinginfo_aetsht>
std::unique_ptr<Model> aetsht_with_quantum(double max_exposure) {
  auto model = std::make_unique<Model>();
  model->set_maxexposure(max_exposure);
  model->set_exposurequantum(timinginfo_aetsht::k_rounding_quantum);
  return model;
}

constexpr double k_long_max_exposure = 7200;  // s

}  // namespace

std::unique_ptr<timinginfo> new_timinginfo_aetsht() {
  auto model = std::make_unique<timinginfo_aetsht>();
  set_binned(model->m_tables, k_z6123);
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_type6() {
  auto model = std::make_unique<timinginfo_aetsht>();
  aetsht_tables& tables = model->m_tables;
  tables.normal = k_type6_normal;
  tables.binned = {k_type6_binned2, k_type6_binned4};
  tables.subarray[1] = k_type6_subarray2;
  tables.subarray[2] = k_type6_subarray4;
  tables.external = {k_type6_external, k_type6_external, k_type6_external};
  model->m_limits = k_type6_limits;
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_Z6115TDI() {
  auto model = std::make_unique<timinginfo_Z6115TDI>();
  set_binned(model->m_tables, k_z6115);
  model->m_tables.lineMode = k_z6115_tdi_line;
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6115() {
  auto model = std::make_unique<timinginfo_aetsht>();
  set_binned(model->m_tables, k_z6115);
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_01() {
  auto model = aetsht_with_quantum(timinginfo_aetsht::k_max_exposure);
  set_binned(model->m_tables, k_z6116_01);
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_02() {
  auto model = aetsht_with_quantum(timinginfo_aetsht::k_max_exposure);
  set_binned(model->m_tables, k_z6116_02);
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_03() {
  auto model = aetsht_with_quantum(timinginfo_aetsht::k_max_exposure);
  set_binned(model->m_tables, k_z6116_02);
  model->m_tables.lineMode = k_z6116_03_line;
  model->m_tables.secondLineMode = k_z6116_03_second_line;
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_50() {
  auto model = aetsht_with_quantum(timinginfo_aetsht::k_max_exposure);
  set_binned(model->m_tables, k_z6116_50);
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_11() {
  auto model = aetsht_with_quantum(timinginfo_aetsht::k_max_exposure);
  set_binned(model->m_tables, k_z6116_11);
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_12() {
  auto model = aetsht_with_quantum(timinginfo_aetsht::k_max_exposure);
  set_binned(model->m_tables, k_z6116_12);
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_14S() {
  auto model = aetsht_with_quantum(k_long_max_exposure);
  set_binned(model->m_tables, k_z6116_14s);
  set_external(model->m_tables, k_z6116_14s_external);
  model->m_tables.lineMode = k_z6116_14s_line;
  model->m_tables.secondLineMode = k_z6116_14s_second_line;
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_15S() {
  auto model = aetsht_with_quantum(k_long_max_exposure);
  set_binned(model->m_tables, k_z6116_15s);
  set_external(model->m_tables, k_z6116_15s_external);
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_16() {
  auto model = aetsht_with_quantum(k_long_max_exposure);
  set_binned(model->m_tables, k_z6116_16);
  set_external(model->m_tables, k_z6116_16_external);
  model->m_tables.lineMode = k_z6116_16_line;
  model->m_tables.secondLineMode = k_z6116_16_second_line;
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_Z6120() { return std::make_unique<timinginfo_Z6120>(); }

}  // namespace zyra
