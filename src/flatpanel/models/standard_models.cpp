/*
 * Builds the sensors that have one area record, optionally with binned copies of it, and works out
 * the active record from the switch states. The builders go through standard_model or
 * binning_model, which fill the mode table and the switches. From then on set_binning writes
 * switch states, get_binning reads them back, and current_index turns the factor into a table
 * index for the getters. No separate binning value is stored, so the switches are the one source
 * of truth. The fpssensorinfo_Z50104D_70 models leave those switches without binning codes and bin
 * through the SHB and SVB commands instead.
 */
#include "flatpanel/models/standard_models.h"

namespace zyra {

namespace {

constexpr int32_t k_switch_first_code = 1;
constexpr int32_t k_switch_first_state = 2;
constexpr int32_t k_switch_second_code = 2;
constexpr int32_t k_switch_second_state = 1;
constexpr int32_t k_binning_2 = 2;
constexpr int32_t k_binning_4 = 4;
// The indexes used by current_index must be the ones binning_model fills; index 0 is the unbinned
// record.
constexpr std::size_t k_binned_2_record = 1;
constexpr std::size_t k_binned_4_record = 2;

// The index of the last switch that carries the code, if any does.
std::optional<std::size_t> last_switch_with(const fpsswitchset& switches, switch_code code) {
  // Later matches overwrite earlier ones, so a code carried twice resolves to the higher index.
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < fpsswitchset::k_count; ++i) {
    if (switches.m_code[i] == static_cast<int32_t>(code)) found = i;
  }
  return found;
}

bool switch_carries(const fpsswitchset& switches, int32_t i, switch_code code) {
  return switches.m_code[static_cast<std::size_t>(i)] == static_cast<int32_t>(code);
}

// Switches 0 and 1 as every model leaves them; 2 and 3 as the model's readout needs.
void set_switches(fpssensorinfo& model, switch_code low, switch_code high) {
  // Both arrays are replaced as a whole. The states of the last two switches start at 0, so a
  // binning model begins unbinned.
  model.m_switches.m_code = {k_switch_first_code, k_switch_second_code, static_cast<int32_t>(low),
                             static_cast<int32_t>(high)};
  model.m_switches.m_state = {k_switch_first_state, k_switch_second_state, 0, 0};
}

// Returns the derived type so that binning_model and create_standard_area608 can go on adjusting
// it. Only record 0 is filled here.
std::unique_ptr<fpssensorinfo_standard> standard_model(const record_row& area) {
  auto model = std::make_unique<fpssensorinfo_standard>();
  model->m_modeTable[0] = make_record(area);
  model->m_externalTrigger = true;
  set_switches(*model, switch_code::none, switch_code::none);
  return model;
}

// A binned record is the area record with its size and margins divided by the factor.
fpsmoderecord binned_record(const fpsmoderecord& area, int32_t factor, double max_fps) {
  // Starting from a copy keeps the region, the bit depth and the minimum frame rate of the area
  // record. The divisions are integer divisions: 1216 x 1220 with a bottom margin of 28 becomes
  // 304 x 305 with 7 for factor 4. Sizes or margins that do not divide evenly would be cut down.
  fpsmoderecord record = area;
  record.m_width /= factor;
  record.m_height /= factor;
  record.m_marginLeft /= factor;
  record.m_marginRight /= factor;
  record.m_marginTop /= factor;
  record.m_marginBottom /= factor;
  record.m_maxFrameRate = max_fps;
  return record;
}

// The highest frame rates for 2 x 2 and 4 x 4. They are given separately because they do not
// follow from the factor: 2 unbinned goes with 4 and 9.
struct binned_maxima {
  double by2;
  double by4;
};

std::unique_ptr<fpssensorinfo> binning_model(const record_row& area, binned_maxima maxima) {
  auto model = standard_model(area);
  // The reference stays valid because the next two lines assign to other elements and do not
  // resize the table.
  const fpsmoderecord& full = model->m_modeTable[0];
  model->m_modeTable[k_binned_2_record] = binned_record(full, k_binning_2, maxima.by2);
  model->m_modeTable[k_binned_4_record] = binned_record(full, k_binning_4, maxima.by4);
  // Replaces the empty codes set by standard_model. The order matters: is_binning_supported
  // accepts factor 4 only with the code for 2 on the low switch and the code for 4 on the high
  // one.
  set_switches(*model, switch_code::binning_2, switch_code::binning_4);
  return model;
}

}  // namespace

fpssensorinfo_standard::fpssensorinfo_standard() : fpssensorinfo(k_records) { m_sensorModes = sensor_mode_offer::area; }

// Factor 4 needs both binning switches at state 1. The switch for 2 alone gives 2, and the switch
// for 4 alone counts as unbinned. Only state 1 counts as on, so a switch at state 2 is passed
// over.
int32_t fpssensorinfo_standard::get_binning() const {
  bool by2 = false;
  bool by4 = false;
  for (std::size_t i = 0; i < fpsswitchset::k_count; ++i) {
    if (m_switches.m_state[i] != 1) continue;
    by2 = by2 || m_switches.m_code[i] == static_cast<int32_t>(switch_code::binning_2);
    by4 = by4 || m_switches.m_code[i] == static_cast<int32_t>(switch_code::binning_4);
  }
  if (by2 && by4) return k_binning_4;
  return by2 ? k_binning_2 : 1;
}

std::size_t fpssensorinfo_standard::current_index() const {
  switch (get_binning()) {
    case k_binning_4:
      return k_binned_4_record;
    case k_binning_2:
      return k_binned_2_record;
    default:
      return 0;
  }
}

// Checks everything before it writes, so a refused factor leaves the switches as they were. Factor
// 4 turns both switches on, 2 turns on the first and clears the second, and 1 clears both. Factor
// 1 also succeeds on a sensor without binning switches, where there is nothing to change.
bool fpssensorinfo_standard::set_binning(int32_t factor) {
  if (factor != 1 && factor != k_binning_2 && factor != k_binning_4) return false;
  int32_t want2 = factor == 1 ? 0 : 1;
  int32_t want4 = factor == k_binning_4 ? 1 : 0;
  std::optional<std::size_t> by2 = last_switch_with(m_switches, switch_code::binning_2);
  std::optional<std::size_t> by4 = last_switch_with(m_switches, switch_code::binning_4);
  if ((want2 == 1 && !by2) || (want4 == 1 && !by4)) return false;
  if (by2) m_switches.m_state[*by2] = want2;
  if (by4) m_switches.m_state[*by4] = want4;
  return true;
}

void fpssensorinfo_standard::set_region(const fps_region& region) {
  for (fpsmoderecord& record : m_modeTable) {
    // The filled records come first, so the first empty one ends the loop. The filled ones get the
    // same region, which therefore does not change with the binning factor.
    if (record.m_width == 0 || record.m_height == 0) break;
    record.set_region(region);
  }
}

bool fpssensorinfo_standard::is_binning_supported(int32_t code) const {
  constexpr int32_t k_low = fpsswitchset::k_readout_low;
  constexpr int32_t k_high = fpsswitchset::k_readout_high;
  switch (code) {
    case 1:
      return true;
    case k_binning_2:
      // Factor 2 is accepted with its code on either readout switch, whereas factor 4 below
      // depends on the exact order.
      return switch_carries(m_switches, k_low, switch_code::binning_2) ||
             switch_carries(m_switches, k_high, switch_code::binning_2);
    case k_binning_4:
      return switch_carries(m_switches, k_low, switch_code::binning_2) &&
             switch_carries(m_switches, k_high, switch_code::binning_4);
    default:
      return false;
  }
}

// Accepts what the base class accepts, then tries the code as a packed pair: the quotient by the
// base is the horizontal factor and the remainder the vertical one. A direction whose command is
// not supported can only have factor 1. Without the area bit in m_binningModes, as for type 224,
// only the base class decides.
bool fpssensorinfo_Z50104D_70::is_binning_supported(int32_t code) const {
  if (fpssensorinfo_standard::is_binning_supported(code)) return true;
  if (!m_binningModes.has(mode_bit::area)) return false;
  int32_t h = code / binning::k_code_base;
  int32_t v = code % binning::k_code_base;
  const fcmd_long& shb = m_commands.m_SHB;
  const fcmd_long& svb = m_commands.m_SVB;
  bool h_ok = shb.is_supported() ? shb.is_allowed(h) : h == 1;
  bool v_ok = svb.is_supported() ? svb.is_allowed(v) : v == 1;
  return h_ok && v_ok;
}

std::optional<double> fpssensorinfo_Z50104D_70::get_max_framerate() const {
  // These models have no binning switches, so this is record 0, and the factors are read from the
  // commands below.
  const fpsmoderecord& record = current();
  if (!m_binningModes.has(mode_bit::area)) return record.m_maxFrameRate;
  binning bin{.h = value_or_one(m_commands.m_SHB), .v = value_or_one(m_commands.m_SVB)};
  // Only vertical binning changes the line rate; a horizontal factor keeps the record's.
  if (bin.h != 1 || bin.v == 1) return record.m_maxFrameRate;
  // A pair without a slot falls back to the record's own maximum. create_Z50104D_70 fills the slot
  // b1x2: type 190 holds 780 there against 400 in the record.
  std::optional<binrate_slot> slot = binrate_slot_of(bin.code());
  return slot ? record.rate(*slot).m_maxFrameRate : record.m_maxFrameRate;
}

// ---------------------------------------------------------------------------------------------
// Builders

std::unique_ptr<fpssensorinfo> create_standard_line2232() {
  return standard_model(
      {.width = 2232, .height = 60, .margins = {.left = 18, .right = 18}, .fps = {50, 300}, .bits = 14});
}

std::unique_ptr<fpssensorinfo> create_standard_line1480() {
  return standard_model(
      {.width = 1480, .height = 60, .margins = {.left = 16, .right = 16}, .fps = {50, 300}, .bits = 14});
}

std::unique_ptr<fpssensorinfo> create_standard_area608() {
  auto model =
      standard_model({.width = 608, .height = 616, .margins = {.right = 16, .bottom = 8}, .fps = {10, 30}, .bits = 13});
  // standard_model turns the external trigger on, so it has to be cleared after the call.
  model->m_externalTrigger = false;
  return model;
}

std::unique_ptr<fpssensorinfo> create_standard_area2472() {
  return standard_model({.tapsV = 2,
                         .width = 2472,
                         .height = 2184,
                         .margins = {.right = 24, .top = 60, .bottom = 60},
                         .fps = {1, 8},
                         .bits = 12,
                         .regionWidth = 1480,
                         .regionHeight = 60});
}

std::unique_ptr<fpssensorinfo> create_standard_bin1216() {
  return binning_model(
      {.width = 1216, .height = 1220, .margins = {.right = 32, .bottom = 28}, .fps = {0.1, 7}, .bits = 12}, {15, 30});
}

std::unique_ptr<fpssensorinfo> create_standard_bin2316() {
  return binning_model(
      {.width = 2316, .height = 2316, .margins = {.right = 84, .bottom = 84}, .fps = {0.2, 2}, .bits = 12}, {4, 9});
}

std::unique_ptr<fpssensorinfo> create_standard_bin2240() {
  return binning_model(
      {.width = 2240, .height = 2344, .margins = {.right = 160, .bottom = 56}, .fps = {0.1, 2}, .bits = 12}, {4, 9});
}

std::unique_ptr<fpssensorinfo> create_standard_bin1032() {
  return binning_model({.width = 1032, .height = 1012, .fps = {1, 4}, .bits = 12}, {8, 16});
}

namespace {

// What tells one camera-binning line sensor from another: its record, its maximum rate at 1 x 2,
// and whether it gets the SVB range and the extra ACT value.
struct line_binning_row {
  int32_t type;
  record_row area;
  double maxBy1x2;
  bool svbBinning;
  bool actLetters;
};

constexpr record_row k_line1860{
    .width = 1860, .height = 50, .margins = {.left = 6, .right = 6}, .fps = {50, 400}, .bits = 14};
constexpr record_row k_line2232{
    .width = 2232, .height = 60, .margins = {.left = 18, .right = 18}, .fps = {50, 310}, .bits = 14};
constexpr record_row k_line1512{.width = 1512, .height = 60, .fps = {50, 310}, .bits = 14};
constexpr record_row k_line1480{
    .width = 1480, .height = 60, .margins = {.left = 16, .right = 16}, .fps = {50, 310}, .bits = 14};

constexpr line_binning_row k_line_binning_rows[] = {
    {.type = 190, .area = k_line1860, .maxBy1x2 = 780, .svbBinning = true, .actLetters = false},
    {.type = 224, .area = k_line1860, .maxBy1x2 = 780, .svbBinning = false, .actLetters = true},
    {.type = 176, .area = k_line2232, .maxBy1x2 = 500, .svbBinning = true, .actLetters = false},
    {.type = 177, .area = k_line2232, .maxBy1x2 = 500, .svbBinning = true, .actLetters = true},
    {.type = 171, .area = k_line1512, .maxBy1x2 = 500, .svbBinning = true, .actLetters = false},
};
// Used for a type that has no row of its own, such as 170. The type field is not read, because the
// loop does not visit this entry.
constexpr line_binning_row k_line_binning_other{
    .type = 0, .area = k_line1480, .maxBy1x2 = 500, .svbBinning = true, .actLetters = false};

constexpr int32_t k_camera_binning_code = 170;
constexpr int32_t k_svb_max = 2;
constexpr double k_camera_binning_min_fps = 50;

}  // namespace

// Does not fail on an unknown type, since the search starts from k_line_binning_other and moves
// only on a match.
std::unique_ptr<fpssensorinfo> create_Z50104D_70(int32_t type) {
  const line_binning_row* row = &k_line_binning_other;
  for (const line_binning_row& candidate : k_line_binning_rows) {
    if (candidate.type == type) row = &candidate;
  }
  auto model = std::make_unique<fpssensorinfo_Z50104D_70>();
  model->m_modeTable[0] = make_record(row->area);
  // The whole slot is replaced, so its minimum must be given along with the maximum.
  model->m_modeTable[0].rate(binrate_slot::b1x2) = {.m_minFrameRate = k_camera_binning_min_fps,
                                                    .m_maxFrameRate = row->maxBy1x2};
  model->m_externalTrigger = true;
  set_switches(*model, switch_code::none, switch_code::none);
  if (row->svbBinning) {
    // Allows 1 and 2 with a default of 1. The area bit set next has to go with it:
    // is_binning_supported and get_max_framerate look at SVB only when that bit is present.
    model->m_commands.m_SVB.set_range(1, k_svb_max, 1, 1);
    model->m_binningModes = mode_bit::area;
  }
  if (row->actLetters) model->m_commands.m_ACT.add_allowed("SI");
  // Sets the code whatever type was passed in. The row in sensor_types.cpp has code 0, so this
  // value stays.
  model->set_sensortype(k_camera_binning_code);
  return model;
}

}  // namespace zyra
