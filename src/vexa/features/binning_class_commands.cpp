// The commands that carry a new binning to the camera, by readout class: the binning factor "SPX",
// the readout-form letter "SMD" (or "SSM") that goes with it, and on the line cameras the shortest
// line period "HLN" that the binning allows. A stored letter goes out with the pending commands;
// a sent one goes now.
#include <array>
#include <string_view>

#include "bridge/grab_object.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/binning_group.h"
#include "vexa/features/ipr_sequences.h"
#include "vexa/features/subarray_commands.h"

namespace zyra {
namespace {

// The shortest "HLN" line period for binning 1, 2, 4, 8, 16 and any other factor; 0 where the
// binning keeps the present minimum.
struct hln_minimums {
  int32_t readoutClass;
  std::array<int32_t, 6> byBinning;
};
constexpr std::array<hln_minimums, 6> k_hlnMinimums = {{
    {24, {600, 626, 626, 626, 626, 626}},
    {25, {300, 350, 350, 350, 350, 350}},
    {26, {600, 626, 690, 0, 0, 0}},
    {28, {300, 310, 354, 442, 618, 0}},
    {29, {600, 630, 690, 810, 0, 0}},
    {30, {1506, 1814, 2410, 0, 0, 0}},
}};
// Class 27 always uses its table; binning 1 of its 4096-pixel, 12-bit form is longer.
constexpr int32_t k_classAlwaysHln = 27;
// Class 29 takes the minimum of its vertical factor.
constexpr int32_t k_classLineBinningHln = 29;
constexpr std::array<int32_t, 6> k_hln27 = {160, 180, 180, 180, 180, 180};
constexpr int32_t k_hln27Wide = 320;
constexpr int32_t k_wideSensor = 4096;
constexpr int32_t k_wideBits = 12;

size_t binning_column(int32_t binning) {
  switch (binning) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 4:
      return 2;
    case 8:
      return 3;
    case 16:
      return 4;
    default:
      return 5;
  }
}

// The classes that send nothing for a binning.
constexpr std::array<int32_t, 9> k_classesNothing = {8, 13, 16, 17, 21, 30, 38, 39, 42};
// The classes whose letter 'N' or 'S' follows the factor, with "HLN" after it.
constexpr std::array<int32_t, 5> k_classesSymmetricHln = {3, 24, 25, 26, 28};

// Models whose "CAI T" names these keep the vertical offset of binning 16.
constexpr std::array<std::string_view, 2> k_fixedOffsetModels = {"Z6121-511", "Z6121-512"};
constexpr int32_t k_binning16Offset = 2;
constexpr int32_t k_binning16 = 16;

template <typename T, size_t N>
bool is_in(const T& value, const std::array<T, N>& set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

}  // namespace

void binning_group::apply_hln_minimum(int32_t readout_class, int32_t binning) {
  vexa_camstate& c = m_context.camera;
  if (readout_class != k_classAlwaysHln && !c.m_hlnOptionBits.has(hln_option::store_while_idle)) return;
  int32_t minimum = 0;
  if (readout_class == k_classAlwaysHln) {
    minimum = k_hln27[binning_column(binning)];
    if (binning == 1 && c.m_cmdCAI_H.get_adjustedvalue() == k_wideSensor &&
        c.m_cmdADS.get_adjustedvalue() == k_wideBits) {
      minimum = k_hln27Wide;
    }
  } else {
    const auto* row = std::find_if(k_hlnMinimums.begin(), k_hlnMinimums.end(),
                                   [readout_class](const hln_minimums& r) { return r.readoutClass == readout_class; });
    if (row == k_hlnMinimums.end()) return;
    minimum = row->byBinning[binning_column(binning)];
  }
  if (minimum <= 0) return;
  const std::optional<cmd_long::range> range = c.m_cmdHLN.get_range();
  const int32_t maximum = range ? range->max : minimum;
  const int32_t step = range ? range->step : 1;
  c.m_cmdHLN.set_range(minimum, maximum, step, minimum);
}

// 'N' unbinned, else the factor and 'S'.
result binning_group::store_symmetric(int32_t binning) {
  vexa_camstate& c = m_context.camera;
  if (binning == 1) {
    m_context.commands.store_command_char(c.m_cmdSMD, 'N');
    return ZYRA_OK;
  }
  ZYRA_TRY(m_context.commands.set_command_value(c.m_cmdSPX, binning));
  m_context.commands.store_command_char(c.m_cmdSMD, 'S');
  return ZYRA_OK;
}

// `skip_window` is set where the class has sent the full window itself.
result binning_group::apply_binning_commands(bool in_subarray, bool& skip_window) {
  vexa_camstate& c = m_context.camera;
  command_execution& commands = m_context.commands;
  const int32_t readout = c.get_readout_class();
  const int32_t binning = value_of(prop_index::binning);
  if (is_in(readout, k_classesNothing)) return ZYRA_OK;
  if (is_in(readout, k_classesSymmetricHln)) {
    ZYRA_TRY(store_symmetric(binning));
    apply_hln_minimum(readout, binning);
    return ZYRA_OK;
  }
  switch (readout) {
    case 2:
      commands.store_command_char(c.m_cmdSMD, binning == 1 ? 'N' : 'S');
      return ZYRA_OK;
    case 5: {
      const bool window = reads_window(in_subarray);
      if (window || binning != 1) {
        ZYRA_TRY(commands.set_command_value(c.m_cmdSPX, binning));
        return commands.set_command_char(c.m_cmdSMD, window ? 'A' : 'S');
      }
      return commands.set_command_char(c.m_cmdSMD, 'N');
    }
    case 6:
    case 7:
      return apply_binning_class6(in_subarray, binning);
    case 14:
    case 35:
      return commands.set_command_value(c.m_cmdSPX, binning);
    case 15:
      return apply_binning_class15(in_subarray, binning, skip_window);
    case 19:
      ZYRA_TRY(store_symmetric(binning));
      if (!is_in(std::string_view{c.m_cmdCAI_T.get_value()}, k_fixedOffsetModels)) {
        c.m_vposOffset = binning == k_binning16 ? k_binning16Offset : 0;
      }
      return ZYRA_OK;
    case k_classAlwaysHln:
      ZYRA_TRY(store_symmetric(binning));
      apply_hln_minimum(readout, binning);
      m_context.changes.raise(prop_group::exposure | prop_group::timing, prop_group::exposure | prop_group::timing);
      return ZYRA_OK;
    case k_classLineBinningHln:
      apply_binning_class29(binning);
      return ZYRA_OK;
    case 32:
      return apply_binning_class32(in_subarray, binning);
    case 36:
      if (binning == 2) {
        ZYRA_TRY(commands.set_command_value(c.m_cmdSPX, 2));
        commands.store_command_char(c.m_cmdSMD, 'S');
      } else {
        commands.store_command_char(c.m_cmdSMD, reads_window(in_subarray) ? 'A' : 'N');
      }
      return ZYRA_OK;
    case 40:
      commands.store_command_char(c.m_cmdSSM, in_subarray ? 'A' : 'N');
      return ZYRA_OK;
    case 41:
      return commands.set_command_char(c.m_cmdSSM, in_subarray ? 'A' : 'N');
    default:
      if (!reads_window(in_subarray)) return store_symmetric(binning);
      ZYRA_TRY(commands.set_command_value(c.m_cmdSPX, binning));
      if (c.m_triggerOptionBits.has(trigger_option::smd_s_with_binning)) {
        ZYRA_TRY(commands.set_command_char(c.m_cmdSMD, 'S'));
      }
      commands.store_command_char(c.m_cmdSMD, 'A');
      return ZYRA_OK;
  }
}

// Unbinned the camera reads 'I'; binned, 'A' where it may window the binned frame.
result binning_group::apply_binning_class6(bool in_subarray, int32_t binning) {
  vexa_camstate& c = m_context.camera;
  command_execution& commands = m_context.commands;
  m_context.changes.raise(prop_group::trigger, no_groups);
  if (binning == 1) {
    commands.store_command_char(c.m_cmdSMD, 'I');
    return ZYRA_OK;
  }
  ZYRA_TRY(commands.set_command_value(c.m_cmdSPX, binning));
  const bool window = in_subarray && c.m_cmdSMD.is_writable() && offers(c.m_cmdSMD, 'A') &&
                      (!c.m_setupOptionBits.has(setup_option::smd_a_internal_only) || c.is_internal_mode());
  commands.store_command_char(c.m_cmdSMD, window ? 'A' : 'S');
  return ZYRA_OK;
}

// Out of the subarray the full window goes with the factor.
result binning_group::apply_binning_class15(bool in_subarray, int32_t binning, bool& skip_window) {
  vexa_camstate& c = m_context.camera;
  command_execution& commands = m_context.commands;
  ZYRA_TRY(commands.set_command_value(c.m_cmdSPX, binning));
  if (!in_subarray) {
    ZYRA_TRY(commands.set_command_value(c.m_cmdSHW, c.m_cmdSHW.get_default()));
    ZYRA_TRY(commands.set_command_value(c.m_cmdSVW, c.m_cmdSVW.get_default()));
    skip_window = true;
  }
  if (c.m_cmdSMD.is_writable() && c.m_cmdSMD.is_allowed('A')) commands.store_command_char(c.m_cmdSMD, 'A');
  return ZYRA_OK;
}

// A camera without a window form of "SMD" reads its whole sensor also with the subarray on: the
// window is cut from the frame by the grabber, and the letter the camera refuses is never sent.
bool binning_group::reads_window(bool in_subarray) const {
  return in_subarray && m_context.camera.m_cmdSMD.is_allowed('A');
}

// Line binning: BINNING 1 x n on type 88, else the independent vertical factor.
void binning_group::apply_binning_class29(int32_t binning) {
  vexa_camstate& c = m_context.camera;
  command_execution& commands = m_context.commands;
  int32_t vertical = 1;
  constexpr int32_t k_lineFactorBase = 100;
  if (c.m_areaOptionBits.has(area_option::line_binning)) {
    const bool lines = binning == propvalue::binning::v1x2 || binning == propvalue::binning::v1x4 ||
                       binning == propvalue::binning::v1x8;
    commands.store_command_char(c.m_cmdSMD, lines ? 'B' : 'N');
    vertical = binning % k_lineFactorBase;
  } else if (value_of(prop_index::binning_independent) != propvalue::off_on::on) {
    commands.store_command_char(c.m_cmdSMD, 'N');
  } else {
    commands.store_command_char(c.m_cmdSMD, 'B');
    vertical = value_of(prop_index::binning_vert);
  }
  apply_hln_minimum(k_classLineBinningHln, vertical);
}

}  // namespace zyra

namespace zyra {

// Class 32 models accumulate images in the camera ("IPR" 'I'). Binning 2 leaves accumulation
// first; binning 1 from 2 goes back to it when the host asked for accumulation; the output bit
// depth follows the binning and the accumulation.
result binning_group::apply_binning_class32(bool in_subarray, int32_t binning) {
  vexa_camstate& c = m_context.camera;
  command_execution& commands = m_context.commands;
  const int32_t before = c.m_cmdSPX.get_value();
  const bool accumulating = c.m_cmdIPR.is_readable() && letter_is(c.m_cmdIPR, 'I');
  bool switched = false;
  result sent = ZYRA_OK;
  if (accumulating && letter_is(c.m_cmdAMD, 'N') && before == 1 && binning == 2) {
    sent = commands.set_command_char(c.m_cmdIPR, 'F');
    if (sent.succeeded()) sent = commands.set_command_value(c.m_cmdSPX, binning);
    switched = true;
  } else if (before != binning) {
    sent = commands.set_command_value(c.m_cmdSPX, binning);
  }
  const bool window = in_subarray && is_partial_subarray_valid(m_context);
  int32_t letter = window ? 'A' : 'S';
  if (binning == 1) letter = window && !accumulating ? 'A' : 'N';
  if (sent.succeeded() && !letter_is(c.m_cmdSMD, static_cast<char>(letter))) {
    if (letter == 'N') {
      sent = commands.set_command_char(c.m_cmdSMD, 'N');
    } else {
      commands.store_command_char(c.m_cmdSMD, letter);
    }
  }
  if (c.m_cmdIPR.is_supported() && letter_is(c.m_cmdIPR, 'F')) {
    sent = return_to_accumulation(sent, before, binning, switched);
  }
  offer_bit_depths(binning);
  if (sent.failed()) return sent;
  imageformat format{};
  if (m_context.view.get_device_pixelformat(format).succeeded() && m_context.view.m_grabber != nullptr) {
    m_context.view.m_grabber->set_pixel_format(&format).ignore();
  }
  flags<prop_group> groups = prop_group::image_format;
  if (offers(c.m_cmdIPR, 'I')) groups |= prop_group::corrections;
  m_context.changes.raise(groups, groups);
  return ZYRA_OK;
}

// Back at binning 1 the camera accumulates again when the host asked for it; otherwise the
// corrections that leaving accumulation switched off come back.
result binning_group::return_to_accumulation(result sent, int32_t before, int32_t binning, bool switched) {
  const vexa_camstate& c = m_context.camera;
  const bool back_to_accumulation =
      letter_is(c.m_cmdAMD, 'N') && before == 2 && binning == 1 && value_of(prop_index::capture_mode) == binning;
  if (back_to_accumulation) {
    if (value_of(prop_index::imageop_mode) != propvalue::imageop_mode::accumulate || sent.failed()) return sent;
    return send_ipr_sequence(m_context, k_accumulate_again);
  }
  if (!switched || sent.failed()) return sent;
  return restore_requested_corrections(m_context);
}

void binning_group::offer_bit_depths(int32_t binning) {
  const vexa_camstate& c = m_context.camera;
  zyra_property& bits = prop(prop_index::bit_per_channel);
  bits.clear_valuelist();
  update_property_attribute(bits, c.m_cmdADS);
  if (binning != 1) {
    bits.set_attribute(k_binning_settable);
    bits.add_listvalue(c.m_bitDepth);
    bits.add_listvalue(c.m_bitDepthBinned);
    return;
  }
  bits.set_attribute(k_binning_shown);
  const bool accumulating = c.m_cmdIPR.is_readable() && letter_is(c.m_cmdIPR, 'I');
  bits.add_listvalue(accumulating ? c.m_bitDepthIpr : c.m_bitDepth);
}

}  // namespace zyra
