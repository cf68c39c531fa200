// What a VEXA camera can leave out of its frames: extraction ("DXO") keeps only the marked
// regions, compression ("DCO") packs the rest. The base view builds EXTRACTION MODE and
// COMPRESSION MODE from these answers; extraction needs a full 16-bit output on some models and a
// window of whole extraction blocks on others.
#include <algorithm>
#include <array>

#include "base/whole_number.h"
#include "vexa/driver/camera_corrections.h"
#include "vexa/driver/vexa_view.h"
#include "viewcore/grab_setters.h"

namespace zyra {
namespace {

namespace pi = prop_index;

constexpr int32_t k_offLetter = 'F';
// The output depths "ADS" carries.
constexpr int32_t k_depth8 = 8;
constexpr int32_t k_depth12 = 12;
constexpr int32_t k_depth16 = 16;
// A single view holds two extraction blocks at the least.
constexpr int32_t k_blocksPerSingleView = 2;

int32_t current_or(const property_table& table, uint32_t index, int32_t otherwise) {
  const zyra_property* property = table.device(index);
  return property != nullptr && property->is_readable() ? property->get_int() : otherwise;
}

}  // namespace

bool viewvexa::get_datareduction_support(uint32_t& bits) {
  flags<datareduction_support> support;
  support.set(datareduction_support::extraction, m_camstate.m_cmdDXO.is_supported());
  support.set(datareduction_support::compression, m_camstate.m_cmdDCO.is_supported());
  bits = support.value();
  return !support.none();
}

bool viewvexa::is_extraction_usable() {
  uint32_t bits = 0;
  get_datareduction_support(bits);
  if ((bits & static_cast<uint32_t>(datareduction_support::extraction)) == 0) return false;
  const vexa_camstate& c = m_camstate;
  const bool subarray_on = current_or(m_properties, pi::subarray_mode, propvalue::off_on::off) == propvalue::off_on::on;
  if (c.m_areaOptionBits.has(area_option::extraction_needs_16bit) &&
      current_or(m_properties, pi::bit_per_channel, 0) != k_depth16) {
    return false;
  }
  if (c.m_areaOptionBits.has(area_option::no_extraction_with_subarray)) return !subarray_on;
  const int32_t block = c.m_extractionLines;
  if (block <= 0 || !subarray_on) return true;
  const int64_t needed = is_multiview() ? block : int64_t{block} * k_blocksPerSingleView;
  return current_or(m_properties, pi::subarray_vsize, 0) >= needed;
}

bool viewvexa::allows_extraction_with_compression() { return false; }

// The lines of one extraction block, as each reduced frame's header carries them.
int32_t viewvexa::get_reduction_blocksize() {
  if (!is_multiview() || !is_extraction_usable()) return 0;
  const int32_t binning = std::max(current_or(m_properties, pi::binning, 1), 1);
  if (m_camstate.m_cmdSMD.is_value('W')) return m_camstate.m_cmdSDV.get_current(cmd_SDHV::first_size) / binning;
  return m_camstate.get_sensorheight() / binning / 2;
}

int32_t viewvexa::get_extraction_mode() {
  const cmd_char& dxo = m_camstate.m_cmdDXO;
  if (!dxo.is_readable()) return 0;
  return dxo.is_value(k_offLetter) ? propvalue::off_on::off : propvalue::off_on::on;
}

int32_t viewvexa::get_compression_mode() {
  const cmd_char& dco = m_camstate.m_cmdDCO;
  if (!dco.is_readable()) return 0;
  return dco.is_value(k_offLetter) ? propvalue::off_on::off : propvalue::off_on::on;
}

result viewvexa::set_compression_mode(int32_t mode) {
  zyra_property* compression = m_properties.device(pi::compression_mode);
  if (compression == nullptr) return ZYRAERR_INVALIDPROPERTY;
  return set_char_command_from_property(m_sends, *compression, m_camstate.m_cmdDCO, mode, k_offOnLetters);
}

// Extraction works on 16-bit samples: the depth goes up first, and back to what the host's pixel
// type asks for when the camera refuses the extraction.
result viewvexa::set_extraction_mode(int32_t mode) {
  vexa_camstate& c = m_camstate;
  zyra_property* extraction = m_properties.device(pi::extraction_mode);
  if (extraction == nullptr) return ZYRAERR_INVALIDPROPERTY;
  if (mode == propvalue::off_on::on && c.m_cmdADS.get_adjustedvalue() != k_depth16) {
    m_commands.set_command_value(c.m_cmdADS, k_depth16).ignore();  // the extraction's refusal tells
  }
  const int32_t before = c.m_cmdDXO.get_effectivevalue();
  const result sent = set_char_command_from_property(m_sends, *extraction, c.m_cmdDXO, mode, k_offOnLetters);
  if (sent.failed()) {
    const zyra_property* type = m_properties.device(pi::image_pixel_type);
    const int32_t wanted = type != nullptr ? truncated_int(type->get_aux_value()) : 0;
    if (wanted == propvalue::image_pixel_type::mono8) m_commands.set_command_value(c.m_cmdADS, k_depth8).ignore();
    if (wanted == propvalue::image_pixel_type::mono12 || wanted == k_depth12) {
      m_commands.set_command_value(c.m_cmdADS, k_depth12).ignore();
    }
  }
  if (c.m_extractionLines > 0 && c.m_cmdDXO.get_effectivevalue() != before) m_changes.raise(prop_group::subarray);
  return sent;
}

}  // namespace zyra
