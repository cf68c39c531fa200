// What a camera type adds to its view once the model is set up: the extended parameter blocks it
// serves, the sensor mode the view reports before SENSOR MODE can be read, the EM-gain features
// and a few grabber items. One row a type range; a row may go on with the row of another type.
#include <algorithm>
#include <array>

#include "frames/image_format.h"
#include "vexa/driver/extended_block_tables.h"
#include "vexa/driver/vexa_view.h"

namespace zyra {
namespace {

// A block id as the list of supported codes holds it.
constexpr int32_t code_of(uint32_t id) { return static_cast<int32_t>(id); }

// The pixel formats a type-37 camera may deliver, with the output bit each gives.
struct format_bit {
  uint32_t code;
  uint32_t outputBit;
};
constexpr format_bit k_type37Formats[] = {
    {.code = 0x800C, .outputBit = 0x10000},
    {.code = 0x900C, .outputBit = 0x20000},
    {.code = 0x8008, .outputBit = 0x40000},
    {.code = 0x8208, .outputBit = 0x80000},
};

// The smallest width of a type-80 camera, in horizontal binning units, and the grabber's tap width.
constexpr int32_t k_type80Width = 4;
// The sensor exchange of type 86: its word and the lines it exchanges.
constexpr int32_t k_type86Exchange = 1;
constexpr int32_t k_type86ExchangeLines = 10;
// The grabber item that type 139 sets.
constexpr int32_t k_type139LineItem = 1;
// The "trigger.softwarestart" bit that asks for the software start on type 100.
constexpr int32_t k_softwareStartRequest = 0x100;
// "mosaic.control" that keeps type 106's output format as the camera sets it.
constexpr int32_t k_mosaicByCamera = 2;
// Output flags of type 106 by the readout speed.
constexpr uint32_t k_type106FastOutput = 2;
constexpr uint32_t k_type106SlowOutput = 1;

}  // namespace

// One camera type range: the blocks it serves, the further action of the type and the type whose
// row follows.
struct viewvexa::type_hook {
  int32_t first;
  int32_t last;
  std::array<int32_t, 3> codes{};  // 0 ends the list
  bool extendedParameters = false;
  void (viewvexa::*action)() = nullptr;
  int32_t then = 0;  // the type whose row runs next; 0 none
};

const viewvexa::type_hook viewvexa::k_typeHooks[] = {
    {.first = 1, .last = 3, .codes = {code_of(ext_block::trigger)}, .extendedParameters = true},
    {.first = 4,
     .last = 5,
     .codes = {code_of(ext_block::trigger), code_of(ext_block::light_mode_window)},
     .extendedParameters = true},
    {.first = 6,
     .last = 6,
     .codes = {code_of(ext_block::trigger), code_of(ext_block::exposure_window)},
     .extendedParameters = true},
    {.first = 8, .last = 8, .codes = {code_of(ext_block::trigger), code_of(ext_block::timing3)}},
    {.first = 9, .last = 9, .codes = {code_of(ext_block::camera_setup)}},
    {.first = 20, .last = 20, .codes = {code_of(ext_block::camera_setup)}},
    {.first = 10, .last = 17, .codes = {code_of(ext_block::readout_area)}, .then = 25},
    {.first = 25, .last = 25, .action = &viewvexa::hook_readout_gate},
    {.first = 18, .last = 19, .codes = {code_of(ext_block::camera_setup), code_of(ext_block::light_mode_trigger)}},
    {.first = 26, .last = 26, .codes = {code_of(ext_block::dual_exposure2)}, .extendedParameters = true},
    {.first = 27, .last = 27, .codes = {code_of(ext_block::dual_exposure), code_of(ext_block::tdi2)}},
    {.first = 30, .last = 30, .extendedParameters = true},
    {.first = 70, .last = 70, .extendedParameters = true},
    {.first = 32, .last = 34, .codes = {code_of(ext_block::tdi)}},
    {.first = 35, .last = 36, .codes = {code_of(ext_block::trigger)}},
    {.first = 49, .last = 49, .codes = {code_of(ext_block::trigger)}},
    {.first = 37, .last = 37, .extendedParameters = true, .action = &viewvexa::hook_type37_formats},
    {.first = 38, .last = 38, .codes = {code_of(ext_block::line_trigger)}},
    {.first = 39, .last = 39, .codes = {code_of(ext_block::timing)}},
    {.first = 41,
     .last = 42,
     .codes = {code_of(ext_block::trigger), code_of(ext_block::output_mode)},
     .extendedParameters = true},
    {.first = 44,
     .last = 47,
     .codes = {code_of(ext_block::trigger), code_of(ext_block::output_mode)},
     .extendedParameters = true},
    {.first = 53, .last = 53, .extendedParameters = true, .then = 65},
    {.first = 64, .last = 64, .extendedParameters = true, .then = 65},
    {.first = 65, .last = 65, .action = &viewvexa::hook_family_em_gain},
    {.first = 57, .last = 57, .action = &viewvexa::hook_tavix_option, .then = 58},
    {.first = 58, .last = 60, .action = &viewvexa::hook_em_gain_features},
    {.first = 62, .last = 63, .action = &viewvexa::hook_em_gain_features},
    {.first = 67, .last = 67, .action = &viewvexa::hook_em_gain_features},
    {.first = 80, .last = 80, .action = &viewvexa::hook_type80_width},
    {.first = 86, .last = 86, .action = &viewvexa::hook_sensor_exchange, .then = 84},
    {.first = 84, .last = 85, .action = &viewvexa::hook_tdi_em, .then = 82},
    {.first = 82, .last = 82, .action = &viewvexa::hook_tdi_with_atp},
    {.first = 81, .last = 81, .action = &viewvexa::hook_tdi_sensor},
    {.first = 87, .last = 91, .action = &viewvexa::hook_tdi_sensor},
    {.first = 93, .last = 99, .action = &viewvexa::hook_tdi_sensor},
    {.first = 120, .last = 123, .action = &viewvexa::hook_tdi_sensor},
    {.first = 100, .last = 100, .action = &viewvexa::hook_type100_gain},
    {.first = 102, .last = 102, .action = &viewvexa::hook_split_view},
    {.first = 104, .last = 104, .action = &viewvexa::hook_split_view},
    {.first = 118, .last = 118, .action = &viewvexa::hook_split_view},
    {.first = 106, .last = 106, .action = &viewvexa::hook_type106_output},
    {.first = 111, .last = 111, .action = &viewvexa::hook_drift_binning},
    {.first = 125, .last = 125, .action = &viewvexa::hook_line_sensor},
    {.first = 139, .last = 139, .action = &viewvexa::hook_line_sensor_item},
};

void viewvexa::apply_type_hooks() {
  int32_t type = m_typeCode;
  while (type != 0) {
    const auto row = std::find_if(std::begin(k_typeHooks), std::end(k_typeHooks),
                                  [type](const type_hook& r) { return type >= r.first && type <= r.last; });
    if (row == std::end(k_typeHooks)) return;
    if (row->codes[0] != 0) register_supported_codes(row->codes[0], std::span(row->codes).subspan(1));
    if (row->extendedParameters) m_settings.extendedParameters = true;
    if (row->action != nullptr) (this->*row->action)();
    type = row->then;
  }
}

void viewvexa::hook_readout_gate() { m_usesReadoutGate = true; }

void viewvexa::hook_type37_formats() {
  uint32_t output = 0;
  for (const format_bit& format : k_type37Formats) {
    imageformat probe{};
    probe.code = format.code;
    if (m_grabber->test_pixel_format(&probe).succeeded()) output |= format.outputBit;
  }
  if (output == 0) return;
  m_camstate.apply_output_flags(output);
  constexpr int32_t further[] = {code_of(ext_block::colour), code_of(ext_block::colour_gain)};
  register_supported_codes(code_of(ext_block::trigger), further);
}

void viewvexa::hook_family_em_gain() {
  if (m_options.m_flags1.has(camera_flags1::enable_directemgain)) m_directEmGain = direct_gain_table::family;
}

void viewvexa::hook_tavix_option() {
  if (m_options.m_flags1.has(camera_flags1::emulate_tavix_v2)) m_vexaFlags.set(vexa_driver_flag::tavix_v2_emulation);
}

// The EM-CCD cameras that show their gain through the direct table, and the EM-gain features that
// the emulation or the model's capability bits grant.
void viewvexa::hook_em_gain_features() {
  const bool tavix = m_vexaFlags.has(vexa_driver_flag::tavix_v2_emulation);
  const flags<view_option> v = m_camstate.m_viewFlags;
  if (!tavix && !v.has(view_option::direct_em_gain_table)) return;
  const bool short_table = m_typeCode == 59 || m_typeCode == 60;
  m_directEmGain = short_table ? direct_gain_table::types_59_60 : direct_gain_table::em_ccd;
  // On these EM-CCD models the view word's `no_acn_stop` bit also grants the gain protection.
  m_emFlags.set(em_feature::gain_protection, tavix || v.has(view_option::no_acn_stop));
  m_emFlags.set(em_feature::gain_warning, tavix || v.has(view_option::view_capability_0x2000));
  m_emFlags.set(em_feature::protection_reset, tavix || v.has(view_option::view_capability_0x4000));
  m_emFlags.set(em_feature::direct_gain);
}

void viewvexa::hook_type80_width() {
  m_camstate.m_minHsizeUnits = k_type80Width;
  m_channelInfo.min_tap_line_width = k_type80Width;
  m_grabber->set_item2002172(k_type80Width).ignore();
}

void viewvexa::hook_sensor_exchange() {
  m_settings.sensorExchange = k_type86Exchange;
  m_settings.sensorExchangeLines = k_type86ExchangeLines;
}

void viewvexa::hook_tdi_em() { m_emFlags.set(em_feature::tdi_em); }

// The camera starts with a negative "ATP"; the view sets it to its positive polarity once.
void viewvexa::hook_tdi_with_atp() {
  hook_tdi_sensor();
  m_commands.set_command_char(m_camstate.m_cmdATP, 'N').ignore();
  m_commands.set_command_char(m_camstate.m_cmdATP, 'P').ignore();
}

void viewvexa::hook_tdi_sensor() { m_driverWord = propvalue::sensor_mode::tdi; }

void viewvexa::hook_type100_gain() {
  m_emFlags.set(em_feature::direct_gain);
  m_secondGainTable = true;
  if ((m_options.m_triggerSoftwarestart & k_softwareStartRequest) != 0) m_camstate.m_softwareStartMode = 1;
}

void viewvexa::hook_split_view() {
  const cmd_AMD& amd = m_camstate.m_cmdAMD;
  flags<output_option>& options = m_camstate.m_optionBits;
  if (amd.is_allowed('W') && !amd.is_allowed('N') && !options.has(output_option::normal_as_split_view)) {
    m_driverWord = propvalue::sensor_mode::split_view;
  }
  if (options.has(output_option::split_view_possible) && options.has(output_option::normal_as_split_view) &&
      !amd.is_allowed('W')) {
    options.set(output_option::split_view_on);
  }
}

void viewvexa::hook_type106_output() {
  if (m_options.m_mosaicControl == k_mosaicByCamera) return;
  m_camstate.apply_output_flags(m_camstate.m_cmdSSP.is_value('H') ? k_type106FastOutput : k_type106SlowOutput);
}

void viewvexa::hook_drift_binning() { m_settings.driftBinningOffset = m_options.m_driftbinningOffset; }

void viewvexa::hook_line_sensor() { m_driverWord = propvalue::sensor_mode::line; }

void viewvexa::hook_line_sensor_item() {
  hook_line_sensor();
  m_grabber->set_item1800161(k_type139LineItem).ignore();
}

}  // namespace zyra
