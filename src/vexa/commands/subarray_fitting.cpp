// Fitting the host's subarray to the camera's grid, the ranges the camera reports for it, and the
// order in which the subarray and mode commands go out: a camera refuses an area that does not
// fit the one it has, so a shrinking size goes before the position that needs it.

#include <algorithm>
#include <set>

#include "vexa/commands/camera_state.h"
#include "vexa/commands/letter_tests.h"

namespace zyra {

namespace {

// On this type code an area that runs past the maximum is treated differently: fit_subarray_v cuts
// the height to whole steps, and fit_subarray_h falls back to the whole width from 0.
constexpr int32_t k_type_fit_from_origin = 53;

// The command's range, or the binning on every side when the camera gave none.
value_range range_or_binning(const cmd_long& command, int32_t binning) {
  // Without a range the result is a single point, so fit_position answers the binning for whatever
  // position it is given.
  std::optional<cmd_long::range> range = command.get_range();
  if (!range) return {.min = binning, .max = binning, .step = binning};
  return {.min = range->min, .max = range->max, .step = range->step};
}

// The position clamped into the range and lowered onto its grid.
int64_t fit_position(int64_t pos, const value_range& range) {
  // The zero-step test also guards the division below.
  if (range.step == 0 || pos < range.min) return range.min;
  if (pos > range.max) return range.max;
  // Integer division drops the remainder: with minimum 1 and step 4, position 10 becomes 1 + 9 / 4
  // * 4 = 9.
  return range.min + (pos - range.min) / range.step * range.step;
}

// Rounds up to origin plus whole steps; a value at or below the origin gives the origin. With
// origin 8 and step 4, 13 becomes 16. The step must not be 0, which both callers rule out first.
int64_t raise_to_grid(int64_t value, int64_t origin, int64_t step) {
  if (value <= origin) return origin;
  return origin + (value - origin + step - 1) / step * step;
}

// Dirty counts as well as pending, so a command that update_binning16_flag marked goes out again
// without a new value from the host.
bool is_due(const command& cmd) { return cmd.m_state.has_any(cmd_state::pending | cmd_state::dirty); }

// Answers the first label whose region encloses the whole area. Regions are fractions of the
// extent: position 1/4 and size 1/2 of 2048 cover 512 to 1536. The text pointer may be null when
// the yes or no is enough.
bool find_region_label(const std::vector<areaentry>& labels, int32_t extent, int32_t pos, int32_t size,
                       std::string* text) {
  constexpr size_t label_characters = 3;
  for (const areaentry& label : labels) {
    // Entries without a usable denominator are passed over, which also protects the divisions
    // below.
    if (label.positionDenominator <= 0 || label.sizeDenominator <= 0) continue;
    int64_t start = int64_t{extent} * label.positionNumerator / label.positionDenominator;
    int64_t length = int64_t{extent} * label.sizeNumerator / label.sizeDenominator;
    if (start > pos || start + length < int64_t{pos} + size) continue;
    if (text) *text = label.label.substr(0, label_characters);
    return true;
  }
  return false;
}

// The pair command that goes first: the size when it shrinks, else the position.
command* first_of_pair(cmd_long& position, cmd_long& size) {
  if (is_due(position)) {
    // Going from position 0, size 2048 to position 1024, size 1024, the position sent first would
    // ask for an area ending at 3072. A growing size waits for the position for the same reason.
    if (is_due(size) && size.get_effectivevalue() < size.get_value()) return &size;
    return &position;
  }
  if (is_due(size)) return &size;
  return nullptr;
}

}  // namespace

// Fits the position first, then measures the size from it, so that the end the host asked for
// stays covered. With position step 4 from 0, size step 4 from 4 and binning 1, position 10 and
// size 100 become 8 and 104. On false both arguments are left untouched.
bool vexa_camstate::fit_subarray_v(int32_t& pos, int32_t& size) const {
  if (pos < 0 || int64_t{pos} + size > m_sensorHeight) return false;
  int32_t binning = get_binning_hv().vertical;
  value_range position = range_or_binning(m_cmdSVO, binning);
  int64_t new_pos = fit_position(pos, position);

  value_range sizes = range_or_binning(m_cmdSVW, binning);
  // Without a size range the limits of the position stand in, and the step comes from the binning.
  if (!m_cmdSVW.get_range()) sizes = {.min = position.min, .max = position.max, .step = binning};
  // The binning is a lower bound for both the step and the smallest size, whatever the camera
  // reports.
  int64_t step = std::max(sizes.step, binning);
  int64_t smallest = std::max(sizes.min, binning);
  int64_t largest = sizes.max;

  int64_t new_size = largest;
  if (step != 0) new_size = raise_to_grid(int64_t{pos} + size - new_pos, smallest, step);
  // The largest size doubles as the farthest end an area may reach.
  if (new_pos + new_size > largest) {
    if (largest - new_pos < smallest) {
      // No size fits behind this position: the area keeps its size and moves up instead.
      new_size = std::min(new_size, largest);
      // With largest 2048 and size 4, position 2046 moves to 2044.
      new_pos = std::max<int64_t>(largest - new_size, 0);
    } else if (m_typeCode == k_type_fit_from_origin) {
      // The room behind the position is cut to whole steps: largest 2048, position 100 and step 8
      // give 1948 / 8 * 8 = 1944.
      new_size = new_pos == 0 ? largest : (largest - new_pos) / step * step;
    } else {
      new_size = largest - new_pos;
    }
  }
  pos = static_cast<int32_t>(new_pos);
  size = static_cast<int32_t>(new_size);
  return true;
}

// Works like fit_subarray_v, but the width grid starts at 0 and an area that runs over moves left
// instead of being cut. On false both arguments are left untouched.
bool vexa_camstate::fit_subarray_h(int32_t& pos, int32_t& size) const {
  if (pos < 0 || int64_t{pos} + size > m_sensorWidth) return false;
  binning_factors binning = get_binning_hv();
  value_range position = range_or_binning(m_cmdSHO, binning.horizontal);
  int64_t new_pos = fit_position(pos, position);

  std::optional<cmd_long::range> widths = m_cmdSHW.get_range();
  int64_t largest = widths ? widths->max : position.max;
  int64_t step = std::max(widths ? widths->step : binning.horizontal, binning.horizontal);
  // A zero step means there is no width grid, and raise_to_grid below could not divide by it.
  if (step == 0) {
    pos = static_cast<int32_t>(new_pos);
    size = static_cast<int32_t>(largest);
    return true;
  }
  int64_t new_size = int64_t{pos} + size - new_pos;
  // smallest_hsize hands back the size it was given when no minimum applies, so the larger of the
  // two is then the size itself.
  new_size = std::max(new_size, smallest_hsize(binning, new_size));
  // The whole width from position 0 is kept as it is, even when the maximum is not a multiple of
  // the step.
  if (!(new_pos == 0 && new_size == largest)) new_size = raise_to_grid(new_size, 0, step);
  if (new_pos + new_size > largest) {
    // A size raised above the maximum leaves no room: the whole width is the fit.
    if (m_typeCode == k_type_fit_from_origin || new_size > largest) {
      new_pos = 0;
      new_size = largest;
    } else {
      // If the minimum raises a width of 100 at position 1900 to 200, a maximum of 2048 moves the
      // area to 1848.
      new_pos = largest - new_size;
    }
  }
  pos = static_cast<int32_t>(new_pos);
  size = static_cast<int32_t>(new_size);
  return true;
}

// The least width for the current output mode, or the given size when there is no minimum to
// apply.
int64_t vexa_camstate::smallest_hsize(const binning_factors& binning, int64_t size) const {
  if (m_minHsizeUnits <= 0) return size;
  int64_t units = int64_t{binning.horizontal} * m_minHsizeUnits;
  if (m_cmdOMD.is_readable() && letter_is(m_cmdOMD, 'L')) {
    // In line output the camera counts pixels of the whole frame: width × height must reach the units.
    readoutarea area;
    // Without a readable area of at least one line there is nothing to divide by, so no minimum is
    // applied.
    if (!get_readout_area(area) || area.vsize <= 0) return size;
    // Rounds up so that the product reaches the units: 64 units at binning 2 by 2 need 256 pixels,
    // and 100 lines then need a width of 3, since 2 would give 200.
    int64_t needed = units * binning.vertical;
    return (needed + area.vsize - 1) / area.vsize;
  }
  return units;
}

// Checks limits, not steps. The end is measured from the lowest position: with minimum 1 and
// largest size 1024, an area may end at 1025.
bool vexa_camstate::fits_vertical_ranges(int32_t pos, int32_t size) const {
  int32_t binning = get_binning_hv().vertical;
  value_range position = range_or_binning(m_cmdSVO, binning);
  value_range sizes = range_or_binning(m_cmdSVW, binning);
  return pos >= position.min && pos <= position.max && size >= sizes.min && size <= sizes.max &&
         int64_t{pos} + size <= int64_t{position.min} + sizes.max;
}

// The command state and the camera's class must both agree. While fix_value has left the command
// without its writable state this answers false, and update_subarray_limits skips the refit.
bool vexa_camstate::can_set_subarray_hsize() const {
  int32_t hclass = get_hsubarray_class();
  return m_cmdSHW.is_writable() &&
         (hclass == 2 || hclass == 4 || hclass == 8 || hclass == 9 || hclass == 14 || hclass == 15);
}

// Class 8 is accepted for the width but not here, so for it update_subarray_limits refits the
// width range alone.
bool vexa_camstate::can_set_subarray_hpos() const {
  int32_t hclass = get_hsubarray_class();
  return m_cmdSHO.is_writable() && (hclass == 2 || hclass == 4 || hclass == 9 || hclass == 14 || hclass == 15);
}

bool vexa_camstate::find_hregion_label(int32_t pos, int32_t size, std::string* label) const {
  return find_region_label(m_hAreaTable, m_sensorWidth, pos, size, label);
}

bool vexa_camstate::find_vregion_label(int32_t pos, int32_t size, std::string* label) const {
  return find_region_label(m_vAreaTable, m_sensorHeight, pos, size, label);
}

// Positions run from the minimum to the extent less one step; sizes from the minimum to the
// extent. A range that collapses to one value leaves the command readable only.
void vexa_camstate::refit_position_range(cmd_long& command, int32_t extent) {
  value_range range = range_or_zero(command);
  // The last position leaves room for one step: extent 2048 and step 4 give 2044.
  int32_t max = extent - range.step;
  if (range.min == max && range.step == 0) {
    fix_value(command, range.min);
    return;
  }
  command.set_range(range.min, max, range.step, range.min);
}

void vexa_camstate::refit_size_range(cmd_long& command, int32_t extent) {
  value_range range = range_or_zero(command);
  if (range.min == extent && range.step == 0) {
    fix_value(command, range.min);
    return;
  }
  command.set_range(range.min, extent, range.step, extent);
}

value_range vexa_camstate::range_or_zero(const cmd_long& command) {
  std::optional<cmd_long::range> range = command.get_range();
  if (!range) return {};
  return {.min = range->min, .max = range->max, .step = range->step};
}

void vexa_camstate::fix_value(cmd_long& command, int32_t value) {
  command.set_range(value, value, 0, value);
  command.m_state.clear(cmd_state::writable);
}

// Takes the sensor size and the binning list from the CAI values, so these must be up to date
// before the call. View options are switched on here and not off.
void vexa_camstate::update_subarray_limits() {
  if (m_cmdAETTime.is_readable() && !letter_is(m_cmdAMD, 'T') && m_timing) {
    if (std::optional<double> minimum = m_timing->get_minexposure(*this)) m_cmdAETTime.set_default(*minimum);
  }
  if (m_capFlags.has(capability::width_from_cai_h)) {
    // The width is stored before the refits that use it; fit_subarray_h and find_hregion_label
    // read the same field.
    m_sensorWidth = m_cmdCAI_H.get_adjustedvalue();
    if (can_set_subarray_hpos()) refit_position_range(m_cmdSHO, m_sensorWidth);
    if (can_set_subarray_hsize()) refit_size_range(m_cmdSHW, m_sensorWidth);
  }
  if (m_capFlags.has(capability::height_from_cai_v)) {
    m_sensorHeight = m_cmdCAI_V.get_adjustedvalue();
    if (m_cmdSVO.is_writable()) refit_position_range(m_cmdSVO, m_sensorHeight);
    if (m_cmdSVW.is_writable()) refit_size_range(m_cmdSVW, m_sensorHeight);
  }
  if (m_binningListMode != 0) rebuild_binning_list();
  if (m_cmdATP.is_supported()) {
    if (offers(m_cmdATP, 'N')) m_viewFlags.set(view_option::atp_negative);
    if (offers(m_cmdATP, 'P')) m_viewFlags.set(view_option::atp_positive);
  }
  if (m_cmdESC.is_supported()) {
    if (offers(m_cmdESC, 'I')) m_viewFlags.set(view_option::esc_internal);
    if (offers(m_cmdESC, 'B')) m_viewFlags.set(view_option::esc_bnc);
    if (offers(m_cmdESC, 'M') || offers(m_cmdESC, 'C') || offers(m_cmdESC, 'D'))
      m_viewFlags.set(view_option::esc_multi);
  }
}

// Merges the binnings of CAI B into the SPX list. The set sorts and drops duplicates: 1, 2, 4 with
// 2, 4, 8 gives 1, 2, 4, 8, so front and back are the extremes. In other modes than 1 the own list
// is replaced.
void vexa_camstate::rebuild_binning_list() {
  constexpr int32_t with_own_list = 1;
  std::set<int32_t> values;
  if (m_binningListMode == with_own_list)
    values.insert(m_cmdSPX.get_valuelist().begin(), m_cmdSPX.get_valuelist().end());
  values.insert(m_cmdCAI_B.get_valuelist().begin(), m_cmdCAI_B.get_valuelist().end());
  // When no values are known, SPX keeps its list, range and default.
  if (values.empty()) return;
  std::vector<int32_t> sorted(values.begin(), values.end());
  std::optional<cmd_long::range> old = m_cmdSPX.get_range();
  // The range can widen but not narrow: an old range of 1 to 16 stays so with values 2, 4, 8.
  int32_t min = old ? std::min(old->min, sorted.front()) : sorted.front();
  int32_t max = old ? std::max(old->max, sorted.back()) : sorted.back();
  m_cmdSPX.clear_values();
  m_cmdSPX.add_values(sorted);
  m_cmdSPX.set_minmax(min, max);
  m_cmdSPX.set_default(sorted.front());
}

// Picks the one command to send next, or null when nothing waits; each call decides afresh from
// the current states. It is not a pure query, because the SAR branch changes state.
command* vexa_camstate::next_subarray_command() {
  if (is_due(m_cmdSHO) || is_due(m_cmdSHW) || is_due(m_cmdSVO) || is_due(m_cmdSVW)) {
    // The current value decides here, not the pending state: SMD comes before the area as long as
    // it is not 'A'.
    if (m_capFlags.has(capability::smd_before_subarray) && m_cmdSMD.get_value() != 'A') return &m_cmdSMD;
    if (m_capFlags.has(capability::tracks_binning16) && m_cmdSMD.is_pending()) return &m_cmdSMD;
    // Null means that neither horizontal command is due, so one of the vertical pair must be.
    if (command* horizontal = first_of_pair(m_cmdSHO, m_cmdSHW)) return horizontal;
    return first_of_pair(m_cmdSVO, m_cmdSVW);
  }
  if (m_cmdMBS.is_pending()) return &m_cmdMBS;
  if (command* mode = next_mode_command()) return mode;
  if (m_cmdSAR.is_pending()) {
    if (m_cmdSAR.m_options.has(cmd_option::shrink_needed) && !m_cmdSAR.m_options.has(cmd_option::shrink_done)) {
      // The mark lets the next call pass this branch and answer SAR itself; without it SARChar
      // would be answered again.
      m_cmdSAR.mark_shrinkdone();
      return &m_cmdSARChar;
    }
    return &m_cmdSAR;
  }
  for (command* cmd : std::initializer_list<command*>{&m_cmdSSM, &m_cmdOBN, &m_cmdAMD, &m_cmdTMD, &m_cmdESC}) {
    if (cmd->is_pending()) return cmd;
  }
  return nullptr;
}

command* vexa_camstate::next_mode_command() {
  constexpr int32_t type_amd_before_smd = 6;
  // Other types handle SMD alone here; their AMD waits for the list at the end of
  // next_subarray_command.
  if (m_typeCode != type_amd_before_smd) return m_cmdSMD.is_pending() ? &m_cmdSMD : nullptr;
  if (m_cmdAMD.is_pending()) {
    // Switching to the external mode with a binning letter needs that letter first.
    bool smd_first = m_cmdSMD.is_pending() && m_cmdSMD.get_pending() != 'I' && m_cmdSMD.get_pending() != 'O' &&
                     m_cmdAMD.get_pending() == 'E';
    // With 'A' pending for SMD and 'E' for AMD, SMD goes first; with 'I' pending for SMD, AMD
    // does.
    return smd_first ? static_cast<command*>(&m_cmdSMD) : &m_cmdAMD;
  }
  if (m_cmdSMD.is_pending()) return &m_cmdSMD;
  if (m_cmdEMD.is_pending()) return &m_cmdEMD;
  return nullptr;
}

// Remembers whether the binning was 16 at the last call, so that leaving it can be noticed. A
// change from 16 to 2 marks the four subarray commands; one from 2 to 4 does nothing.
void vexa_camstate::update_binning16_flag() {
  constexpr int32_t binning16 = 16;
  if (!m_capFlags.has(capability::tracks_binning16)) return;
  if (get_binning_hv().horizontal == binning16) {
    m_capFlags.set(capability::binning16_active);
    return;
  }
  if (!m_capFlags.has(capability::binning16_active)) return;
  // Cleared so that the commands are marked once per change, not on each later call.
  m_capFlags.clear(capability::binning16_active);
  for (cmd_long* cmd : {&m_cmdSHO, &m_cmdSHW, &m_cmdSVO, &m_cmdSVW}) cmd->m_state.set(cmd_state::dirty);
}

// Gives the SMD text to send ahead of a due subarray, or nothing when none is needed.
std::optional<std::string> vexa_camstate::prepare_smd_for_subarray() {
  bool subarray_due = is_due(m_cmdSHO) || is_due(m_cmdSHW) || is_due(m_cmdSVO) || is_due(m_cmdSVW);
  if (!m_capFlags.has(capability::smd_n_for_subarray) || !subarray_due || m_cmdSMD.get_value() != 'A')
    return std::nullopt;
  // Read before 'N' is stored, while it still tells what the host wants.
  int32_t wanted = m_cmdSMD.get_effectivevalue();
  std::string text = m_cmdSMD.format_setvalue('N');
  // Storing 'N' at once makes a repeated call answer nothing, since the value is no longer 'A'.
  m_cmdSMD.store_value('N');
  // The letter the host asked for goes out again once the subarray is in place.
  if (wanted != 'N') m_cmdSMD.set_pending(wanted);
  return text;
}

void vexa_camstate::set_output_flag(bool on) {
  // In these cases the flag keeps the state it had, even when asked to go off.
  if (offers(m_cmdAMD, 'W') || !m_optionBits.has(output_option::split_view_possible)) return;
  m_optionBits.set(output_option::split_view_on, on);
}

}  // namespace zyra
