/*
 * Answers timing questions for cameras whose timing comes from fixed numbers or a small set of
 * step tables. For the table-driven models, get_sequence maps the trigger, subarray, binning or
 * speed commands of the camera state to a constexpr step table. The shutter-count model feeds that
 * table to the marked-line conversions to go between counts and seconds, so its table choice,
 * count limit and minimum count have to agree on binning. The free-running and Z6104-20 models
 * answer from stored seconds instead. The factories at the end build the models, and one of them
 * also hands its clock to the caller.
 */
#include "vexa/timing/simple_models.h"

#include <algorithm>
#include <string_view>

#include "vexa/timing/base_terms.h"
#include "vexa/timing/step_table.h"
#include "vexa/timing/table_selection.h"

namespace zyra {

namespace {

// The binnings of the tables; any other binning reads as 1.
constexpr std::array<int32_t, 4> k_binnings = {1, 2, 4, 8};
constexpr std::array<int32_t, 5> k_binnings_to_16 = {1, 2, 4, 8, 16};

bool effectively(const cmd_char& command, char letter) { return command.get_effectivevalue() == letter; }

// --- shutter-count model ---

// The VGA frame at one binning: a readout line, the leading lines of the area, lines around the
// marked block of the area's height, and the lines below the area.
struct vga_frame {
  int32_t binning;
  int32_t linesBefore;
  int32_t lineClocks;
  int32_t linesAfter;
  int32_t sensorLines;  // of the binned sensor
};
constexpr int32_t k_vga_readout_clocks = 24000;
constexpr int32_t k_vga_skip_clocks = 48;  // per skipped sensor line
constexpr int32_t k_vga_end_clocks = 1478;

// The internal frame has six steps and the external one eight: a trigger wait ahead of the readout
// line and an end step behind the frame. The five steps between are the same in both, and the
// three added ones have no lines, so both variants have the same length in lines. A builder of
// nine entries holds the longer frame; another step has to fit in that size.
constexpr table_builder<9> vga_table(vga_frame f, bool external) {
  table_builder<9> list;
  list.add({external ? k_trigger_wait_step : k_readout_step, 0, 0, 0, 0, k_vga_readout_clocks});
  if (external) list.add({k_readout_step, 0, 0, 0, 0, k_vga_readout_clocks});
  // Skipped lines are counted in binned lines, but their clocks grow by the same factor, so the
  // time spent skipping does not depend on binning. With a vertical position of 100 at binning 2
  // this is 50 lines of 96 clocks, 4800 in all, the same as 100 lines of 48.
  list.add({k_exposure_step, 0, f.binning, 0, 0, k_vga_skip_clocks * f.binning});
  list.add({k_exposure_step, f.linesBefore, 0, 0, 0, f.lineClocks});
  list.add({k_marked_exposure_step, 0, 0, f.binning, 0, f.lineClocks});
  list.add({k_exposure_step, f.linesAfter, 0, 0, 0, f.lineClocks});
  // The negative divisors take the position and height off the binned sensor lines. At binning 2,
  // position 100 and height 200 leave 240 - 50 - 100 = 90 lines of 96 clocks.
  list.add({k_exposure_step, f.sensorLines, -f.binning, -f.binning, 0, k_vga_skip_clocks * f.binning});
  if (external) list.add({k_end_step, 0, 0, 0, 0, k_vga_end_clocks});
  return list;
}

constexpr std::array<vga_frame, 3> k_vga_frames = {{
    {.binning = 1, .linesBefore = 10, .lineClocks = 1478, .linesAfter = 10, .sensorLines = 480},
    {.binning = 2, .linesBefore = 5, .lineClocks = 1548, .linesAfter = 5, .sensorLines = 240},
    {.binning = 4, .linesBefore = 3, .lineClocks = 1694, .linesAfter = 2, .sensorLines = 120},
}};
constexpr std::array<table_builder<9>, 3> k_vga_internal = {
    vga_table(k_vga_frames[0], false), vga_table(k_vga_frames[1], false), vga_table(k_vga_frames[2], false)};
constexpr std::array<table_builder<9>, 3> k_vga_external = {
    vga_table(k_vga_frames[0], true), vga_table(k_vga_frames[1], true), vga_table(k_vga_frames[2], true)};

// The shutter limits: normal, binning 2, binning 4.
constexpr int32_t k_sht_limit = 16695;
constexpr int32_t k_sht_limit_bin2 = 15726;
constexpr int32_t k_sht_limit_bin4 = 14273;

// Binnings 8 and 16 have no table; the model offers 1, 2 and 4.
timing_table vga_by_binning(const std::array<table_builder<9>, 3>& group, int32_t binning) {
  // The list up to 16 is used on purpose: 8 and 16 get the indices 3 and 4, which the size test
  // turns into an empty table. With the shorter list 16 would read as binning 1 and get a table it
  // should not have.
  size_t index = index_of_binning(binning, k_binnings_to_16);
  if (index >= group.size()) return {};
  return group[index].table();
}

}  // namespace

timing_table timinginfo_shtonly::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  bool subarray = effectively(camera.m_cmdSMD, 'A') || effectively(camera.m_cmdSMD, 'S');
  int32_t binning = subarray ? camera.m_cmdSPX.get_adjustedvalue() : 1;
  // A camera with the emulation_thread capability takes this branch in every trigger mode, so it
  // gets the external frame unless "EMD" is 'S'.
  if (effectively(camera.m_cmdAMD, 'E') || camera.m_capFlags.has(capability::emulation_thread)) {
    // The synchronous frames read out as the internal ones.
    bool synchronous = effectively(camera.m_cmdEMD, 'S');
    return vga_by_binning(synchronous ? k_vga_internal : k_vga_external, binning);
  }
  return vga_by_binning(k_vga_internal, binning);
}

// Sums the lines of the frame that get_sequence picks, so the shortest count equals one whole
// frame. An external trigger has no such bound and gives 1. Position and height cancel out: at
// binning 2 the sum is 5 + 5 + 240 = 250, at binning 1 it is 500 and at binning 4 it is 125.
int32_t timinginfo_shtonly::get_minshtcount(const vexa_camstate& camera) const {
  if (effectively(camera.m_cmdAMD, 'E')) return 1;
  // The frame length in lines, whatever the subarray.
  int64_t lines = 0;
  int32_t svo = camera.m_cmdSVO.get_adjustedvalue();
  int32_t svw = camera.m_cmdSVW.get_adjustedvalue();
  for (const timingstep& step : table_steps(get_sequence(sequence_kind::frame, camera))) {
    if (!step.has(step_flag::exposure_part)) continue;
    lines += step.lines;
    // Integer division truncates toward zero for either sign, so an odd position still cancels
    // exactly: 101 / 2 adds 50 and 101 / -2 takes 50 away. A divisor of 0 marks a step that does
    // not depend on the position and must not be divided by.
    if (step.vposdiv != 0) lines += svo / step.vposdiv;
    if (step.vsizediv != 0) lines += svw / step.vsizediv;
  }
  // An empty table, as for binning 8 or 16, leaves the sum at 0 and gives the count 1.
  return lines > 0 ? saturate_count(lines) : 1;
}

// Binning matters only outside "SMD" 'N'; there, binnings other than 2 and 4 get the unbinned
// limit. The result is never 0, which time_to_shtcount would take to mean that there is no limit.
int32_t timinginfo_shtonly::get_shtcountlimit(const vexa_camstate& camera) const {
  if (!effectively(camera.m_cmdSMD, 'N')) {
    int32_t binning = camera.m_cmdSPX.get_adjustedvalue();
    if (binning == 2) return k_sht_limit_bin2;
    if (binning == 4) return k_sht_limit_bin4;
  }
  return k_sht_limit;
}

timing_status timinginfo_shtonly::shtcount_to_time(const vexa_camstate& camera, double& time, int32_t count) const {
  timing_context context = read_timing_context(camera);
  timing_table table = get_sequence(sequence_kind::frame, camera);
  // An empty table, as for binning 8 or 16, is reported like a missing area, and time is left as
  // the caller passed it.
  if (!context.area || table.empty()) return timing_status::no_area;
  time = timingseq_lines_to_time_marked(context.conversion(*context.area), table, count);
  return timing_status::done;
}

timing_status timinginfo_shtonly::time_to_shtcount(const vexa_camstate& camera, double time, int32_t& count) const {
  // Set first, so that the caller has the lowest "SHT" count even when there is no area or the
  // conversion finds no count. In the latter case the status is still done.
  count = range_or_empty(camera.m_cmdSHT).min;
  timing_context context = read_timing_context(camera);
  if (!context.area) return timing_status::no_area;
  timing_table table = get_sequence(sequence_kind::frame, camera);
  int32_t limit = get_shtcountlimit(camera);
  // Just one side is clamped. With a count limit the time goes through unchanged and the resulting
  // count is cut, so 20000 becomes 16695 at binning 1; without one, the time itself is cut to the
  // longest exposure.
  double wanted = limit != 0 ? time : std::min(time, get_maxexposure());
  if (std::optional<int32_t> n = timingseq_time_to_lines_marked(context.conversion(*context.area), table, wanted)) {
    count = limit != 0 ? std::min(*n, limit) : *n;
  }
  return timing_status::done;
}

// --- free-running ---

namespace {

constexpr fixed_times k_freerun_times{.exposure = 0.0321, .readout = 1.0 / 30, .line = 1.0 / 30};
// One line, followed by a zeroed step as in the other tables written out by hand here.
// get_sequence returns it whatever m_times holds, so a model built with other times still has this
// frame.
constexpr std::array<timingstep, 2> k_freerun_frame = {{{0x4000000, 1, 0, 0, 0, 33333}, {}}};

// A fixed time counts only when it is there.
std::optional<double> if_positive(double value) {
  if (value > 0) return value;
  return std::nullopt;
}

}  // namespace

std::optional<double> timinginfo_freerun::get_exposuretime(const vexa_camstate&) const {
  return if_positive(m_times.exposure);
}
std::optional<double> timinginfo_freerun::get_readouttime(const vexa_camstate&) const {
  return if_positive(m_times.readout);
}
bool timinginfo_freerun::get_exposurerange(const vexa_camstate&, timing_range& range) const {
  // Both bounds are the one exposure there is. The range is written even when the result is false,
  // so callers have to test the result before using it.
  range = {m_times.exposure, m_times.exposure, 0};
  return m_times.exposure > 0;
}
std::optional<double> timinginfo_freerun::get_linetime(const vexa_camstate&) const { return if_positive(m_times.line); }
std::optional<double> timinginfo_freerun::get_minexposure(const vexa_camstate&) const {
  return if_positive(m_times.exposure);
}
std::optional<double> timinginfo_freerun::get_sequence3time(const vexa_camstate&) const { return std::nullopt; }
timing_table timinginfo_freerun::get_sequence(sequence_kind, const vexa_camstate&) const { return k_freerun_frame; }

// --- Z6110-10 ---

namespace {

// Clocks of one frame at a readout speed and binning: the full frame, and the subarray frame's
// leading line and per-line clocks.
struct z6110_frame {
  int32_t fullFrame;
  int32_t subarrayLead;
  int32_t subarrayLine;
};

// By speed ('S', 'M', other) and binning 1, 2, 4, 8.
constexpr std::array<std::array<z6110_frame, 4>, 3> k_z6110_frames = {{
    {{{6128000, 664240, 11146}, {3264000, 606960, 5418}, {1832000, 585648, 2554}, {1124928, 577392, 1122}}},
    {{{3064000, 332120, 5573}, {1632000, 303480, 2709}, {916000, 292824, 1277}, {562464, 288696, 561}}},
    {{{1532000, 301480, 2509}, {816000, 287160, 1077}, {458000, 281832, 361}, {281232, 279624, 3}}},
}};

struct z6110_tables {
  std::array<std::array<std::array<timingstep, 2>, 4>, 3> full{};
  std::array<std::array<std::array<timingstep, 3>, 4>, 3> subarray{};
};

constexpr z6110_tables make_z6110_tables() {
  z6110_tables tables;
  for (size_t s = 0; s < 3; ++s) {
    for (size_t b = 0; b < 4; ++b) {
      const z6110_frame& f = k_z6110_frames[s][b];
      tables.full[s][b] = {{{k_exposure_step, 1, 0, 0, 0, f.fullFrame}, {}}};
      // The area step divides the height by 1 at each binning, so subarrayLine is the clocks per
      // unit of height and not per binned line. At the speed used for letters other than 'S' and
      // 'M', binning 1 and height 100 give 301480 + 100 * 2509 = 552380 clocks.
      tables.subarray[s][b] = {
          {{k_exposure_step, 1, 0, 0, 0, f.subarrayLead}, {k_exposure_step, 0, 0, 1, 0, f.subarrayLine}, {}}};
    }
  }
  return tables;
}
constexpr z6110_tables k_z6110_tables = make_z6110_tables();

// The speed the camera reads out at now; a pending letter counts once it is sent.
size_t z6110_speed(const vexa_camstate& camera) {
  int32_t speed = camera.m_cmdSSP.get_value();
  if (speed == 'S') return 0;
  if (speed == 'M') return 1;
  return 2;
}

constexpr int32_t k_aet_counts_slow = 7;
constexpr int32_t k_aet_counts_medium = 15;
constexpr int32_t k_aet_counts = 30;

}  // namespace

timing_table timinginfo_Z6110_10::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  size_t speed = z6110_speed(camera);
  size_t binning = index_of_binning(camera.m_cmdSPX.get_value(), k_binnings);
  if (is_letter(camera.m_cmdSMD, 'A')) return k_z6110_tables.subarray[speed][binning];
  // Without a subarray or binning mode the "SPX" value is ignored, so a leftover binning of 4
  // still gives the unbinned full frame. Modes other than 'A' and 'N' get the full frame at their
  // binning.
  if (is_letter(camera.m_cmdSMD, 'N')) return k_z6110_tables.full[speed][0];
  return k_z6110_tables.full[speed][binning];
}

// Writes only the step and the maximum; whatever else the range holds stays as the caller set it.
void timinginfo_Z6110_10::get_aetcountrange(const vexa_camstate& camera, aet_count_range& range) const {
  int32_t speed = camera.m_cmdSSP.get_value();
  range.step = 1;
  range.max = speed == 'M' ? k_aet_counts_medium : speed == 'S' ? k_aet_counts_slow : k_aet_counts;
}

// --- Z6104-20 custom ---

namespace {

struct custom_setting {
  double exposure;  // s
  double frame;     // s, also the line time
};

// By binning 1, 2, 4, 8, each for the full frame and the regions "HC", "QC", "EC".
constexpr std::array<custom_setting, timinginfo_Z6104_20_custom::k_settings> k_custom_settings = {{
    {0.0321, 1.0 / 30},
    {0.018, 1.0 / 52},
    {0.0102, 1.0 / 87},
    {0.00636, 1.0 / 131},
    {0.0176, 1.0 / 53},
    {0.0106, 1.0 / 84},
    {0.00648, 1.0 / 129},
    {0.00475, 1.0 / 166},
    {0.0109, 1.0 / 82},
    {0.00693, 1.0 / 122},
    {0.00483, 1.0 / 164},
    {0.00371, 1.0 / 201},
    {0.00743, 1.0 / 115},
    {0.0049, 1.0 / 162},
    {0.00366, 1.0 / 203},
    {0.00293, 1.0 / 238},
}};

constexpr std::array<std::string_view, 4> k_custom_regions = {"", "HC", "QC", "EC"};

int32_t binning_offset(int32_t binning) {
  switch (binning) {
    case 2:
      return 4;
    case 4:
      return 8;
    case 8:
      return 12;
    default:
      return 0;
  }
}

// get_index yields a region of 0 to 3 plus an offset of 0, 4, 8 or 12, so the result lies in 0 to
// 15 and the lookup needs no bounds test. A new region or binning has to keep that sum inside
// k_settings.
const custom_setting& custom_setting_of(const vexa_camstate& camera) {
  return k_custom_settings[static_cast<size_t>(timinginfo_Z6104_20_custom::get_index(camera))];
}

}  // namespace

// The table has four rows of binning with four regions each. "SMD" 'S' uses the first column of
// its binning row, 'A' adds the region named by "SVA", and other modes give entry 0 whatever the
// binning. With 'A', binning 4 and "QC" the index is 2 + 8 = 10, which is 0.00483 s of exposure in
// a frame of 1/164 s.
int32_t timinginfo_Z6104_20_custom::get_index(const vexa_camstate& camera) {
  int32_t binning = camera.m_cmdSPX.get_adjustedvalue();
  if (is_letter(camera.m_cmdSMD, 'S')) return binning_offset(binning);
  if (!is_letter(camera.m_cmdSMD, 'A')) return 0;
  int32_t region = 0;
  // Starts at 1 because region 0, the full frame, is the default that a name matching none of the
  // others keeps.
  for (size_t i = 1; i < k_custom_regions.size(); ++i) {
    if (camera.m_cmdSVA.get_value() == k_custom_regions[i]) region = static_cast<int32_t>(i);
  }
  return region + binning_offset(binning);
}

std::optional<double> timinginfo_Z6104_20_custom::get_exposuretime(const vexa_camstate& camera) const {
  return if_positive(custom_setting_of(camera).exposure);
}
std::optional<double> timinginfo_Z6104_20_custom::get_readouttime(const vexa_camstate& camera) const {
  const custom_setting& setting = custom_setting_of(camera);
  // What the exposure leaves of the frame time: for entry 0, 1/30 - 0.0321, about 0.00123 s.
  return if_positive(setting.frame - setting.exposure);
}
bool timinginfo_Z6104_20_custom::get_exposurerange(const vexa_camstate& camera, timing_range& range) const {
  double exposure = custom_setting_of(camera).exposure;
  range = {exposure, exposure, 0};
  return exposure > 0;
}
std::optional<double> timinginfo_Z6104_20_custom::get_linetime(const vexa_camstate& camera) const {
  return if_positive(custom_setting_of(camera).frame);
}
std::optional<double> timinginfo_Z6104_20_custom::get_minexposure(const vexa_camstate& camera) const {
  return if_positive(custom_setting_of(camera).exposure);
}
std::optional<double> timinginfo_Z6104_20_custom::get_sequence3time(const vexa_camstate&) const { return std::nullopt; }

// --- Z6106 ---

namespace {

constexpr double k_z6106_line_interval = 0.00015;  // s
constexpr int32_t k_z6106_sht_limit = 95694;

// A full frame: a leading line, `lines` counted lines of `lineClocks`, a last longer line.
constexpr std::array<timingstep, 5> z6106_frame(int32_t lines, int32_t line_clocks) {
  return {{{k_exposure_step, 0, 0, 0, 0, 81100},
           {k_counted_step, lines, 0, 0, 0, line_clocks},
           {k_counted_step, 1, 0, 0, 0, 127900},
           {k_end_step, 0, 0, 0, 0, 104500},
           {}}};
}

// The binned frames of the sensor mode 'S' lose lines in odd steps.
constexpr std::array<timingstep, 10> z6106_output_binned(int32_t skipped, int32_t longer_clocks) {
  // Binnings 4 and 8 share this list and differ in two numbers, the count of the third step and
  // the clocks of the longer line: 263 with 118500, and 131 with 146500.
  return {{{k_exposure_step, 0, 0, 0, 0, 81100},
           {k_counted_step, 2, 0, 0, 0, 104500},
           {0x80000000, skipped, 0, 0, 0, 3},
           {k_counted_step, 1, 0, 0, 0, 104500},
           {k_counted_step, 1, 0, 0, 0, 104500},
           {k_counted_step, 1, 0, 0, 0, longer_clocks},
           {k_counted_step, 2, 0, 0, 0, 104500},
           {k_counted_step, 1, 0, 0, 0, 127900},
           {k_end_step, 0, 0, 0, 0, 104500},
           {}}};
}

constexpr std::array<timingstep, 5> k_z6106_output[] = {z6106_frame(3152, 104500), z6106_frame(1580, 104500)};
constexpr std::array<timingstep, 10> k_z6106_output_binned[] = {z6106_output_binned(263, 118500),
                                                                z6106_output_binned(131, 146500)};
constexpr std::array<timingstep, 5> k_z6106_normal[] = {z6106_frame(1050, 104500), z6106_frame(525, 104500),
                                                        z6106_frame(263, 118500), z6106_frame(132, 146500)};

// The subarray frames: vpos / 8 skipped lines, the area, the lines below it.
constexpr std::array<timingstep, 7> k_z6106_subarray1 = {{{0x4000000, 0, 0, 0, 0, 123100},
                                                          {0x5000000, 1, 8, 0, 0, 56000},
                                                          {0x5000000, 4, 0, 1, 0, 104500},
                                                          {0x5000000, 129, -8, -8, 0, 56000},
                                                          {0x5000000, 1, 0, 0, 0, 127900},
                                                          {0x5200000, 0, 0, 0, 0, 104500},
                                                          {}}};
// Differs from the unbinned frame only in the clocks of the first step and in the height divisor.
// Position 80 and height 160 give 1 + 10 = 11 skipped lines, 4 + 80 = 84 area lines and 129 - 10 -
// 20 = 99 lines below. The skipped lines go by eighths at every binning; only the area follows the
// binning.
constexpr std::array<timingstep, 7> k_z6106_subarray2 = {{{0x4000000, 0, 0, 0, 0, 95100},
                                                          {0x5000000, 1, 8, 0, 0, 56000},
                                                          {0x5000000, 4, 0, 2, 0, 104500},
                                                          {0x5000000, 129, -8, -8, 0, 56000},
                                                          {0x5000000, 1, 0, 0, 0, 127900},
                                                          {0x5200000, 0, 0, 0, 0, 104500},
                                                          {}}};
// The area has fewer but longer lines, 2 + 160 / 4 = 42 of 118500 clocks for height 160, and two
// more single lines follow: one right after the area and one ahead of the last.
constexpr std::array<timingstep, 9> k_z6106_subarray4 = {{{0x4000000, 0, 0, 0, 0, 81100},
                                                          {0x5000000, 1, 8, 0, 0, 56000},
                                                          {0x5000000, 2, 0, 4, 0, 118500},
                                                          {0x5000000, 1, 0, 0, 0, 104500},
                                                          {0x5000000, 128, -8, -8, 0, 56000},
                                                          {0x5000000, 1, 0, 0, 0, 70000},
                                                          {0x5000000, 1, 0, 0, 0, 127900},
                                                          {0x5200000, 0, 0, 0, 0, 104500},
                                                          {}}};
// Has no extra line ahead of the area, unlike the other three, and one line fewer below it than
// binning 4. Height 160 gives 2 + 20 = 22 area lines of 146500 clocks.
constexpr std::array<timingstep, 9> k_z6106_subarray8 = {{{0x4000000, 0, 0, 0, 0, 81100},
                                                          {0x5000000, 0, 8, 0, 0, 56000},
                                                          {0x5000000, 2, 0, 8, 0, 146500},
                                                          {0x5000000, 1, 0, 0, 0, 104500},
                                                          {0x5000000, 127, -8, -8, 0, 56000},
                                                          {0x5000000, 1, 0, 0, 0, 98000},
                                                          {0x5000000, 1, 0, 0, 0, 127900},
                                                          {0x5200000, 0, 0, 0, 0, 104500},
                                                          {}}};

// Takes the index of the binning, 0 to 3, and not the factor. The frames of binning 4 and 8 have
// ten entries instead of five and so sit in an array of their own, hence the shift by 2: factor 4
// is index 2 and reads entry 0 there.
timing_table z6106_output_table(size_t binning) {
  if (binning < 2) return k_z6106_output[binning];
  return k_z6106_output_binned[binning - 2];
}

timing_table z6106_subarray_table(size_t binning) {
  // The cases are indices too: 1, 2 and 3 stand for binning 2, 4 and 8.
  switch (binning) {
    case 1:
      return k_z6106_subarray2;
    case 2:
      return k_z6106_subarray4;
    case 3:
      return k_z6106_subarray8;
    default:
      return k_z6106_subarray1;
  }
}

}  // namespace

std::optional<double> timinginfo_Z6106::get_lineinterval(const vexa_camstate&) const { return k_z6106_line_interval; }
int32_t timinginfo_Z6106::get_shtcountlimit(const vexa_camstate&) const { return k_z6106_sht_limit; }

timing_table timinginfo_Z6106::get_sequence(sequence_kind, const vexa_camstate& camera) const {
  size_t binning = index_of_binning(camera.m_cmdSPX.get_adjustedvalue(), k_binnings);
  bool smd_a = effectively(camera.m_cmdSMD, 'A');
  bool smd_s = effectively(camera.m_cmdSMD, 'S');
  // "OMD" 'S' is tested first and overrides the subarray: with "SMD" 'A' it still reads
  // full-height frames, and the mode only decides whether the binning counts. Moving this test
  // below the others would give such a camera the subarray tables.
  if (is_letter(camera.m_cmdOMD, 'S')) return z6106_output_table(smd_a || smd_s ? binning : 0);
  if (smd_a) return z6106_subarray_table(binning);
  if (smd_s) return k_z6106_normal[binning];
  return k_z6106_normal[0];
}

// --- creation ---

std::unique_ptr<timinginfo> new_timinginfo_shtonly() { return std::make_unique<timinginfo_shtonly>(); }
std::unique_ptr<timinginfo> new_timinginfo_freerun() { return std::make_unique<timinginfo_freerun>(k_freerun_times); }
std::unique_ptr<timinginfo> new_timinginfo_Z6110_10() { return std::make_unique<timinginfo_Z6110_10>(); }
// A flag of 0 gives the plain free-running model, whose single exposure ignores binning and
// region; any other value gives the table of 16 settings.
std::unique_ptr<timinginfo> new_timinginfo_Z6104_20_custom(int32_t flag) {
  if (flag == 0) return new_timinginfo_freerun();
  return std::make_unique<timinginfo_Z6104_20_custom>();
}
// Overwrites the caller's clock with the one of this model as well as returning the model, so the
// argument has to be the variable that the caller goes on to use as its timing clock.
std::unique_ptr<timinginfo> new_timinginfo_Z6106(double& timing_clock) {
  timing_clock = timinginfo_Z6106::k_clock;
  return std::make_unique<timinginfo_Z6106>();
}

}  // namespace zyra
