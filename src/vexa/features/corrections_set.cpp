// The writes and reads of the corrections group that the camera's own commands answer: the capture
// mode with its calibration state, defect and hot-pixel correction, the image operation, the
// lookup table, the analysis region, the capture channel of the shading calibration and the
// high-contrast filter, and the re-read of the recursive filter and the subtraction. The base
// view's image-processing setter checks each request first and stores the value after a success.
#include <array>
#include <optional>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "vexa/driver/camera_corrections.h"
#include "vexa/features/correction_rules.h"
#include "vexa/features/corrections_update.h"
#include "vexa/features/ipr_sequences.h"
#include "vexa/features/shared_commands.h"
#include "viewcore/grab_setters.h"

namespace zyra {
namespace {

namespace pi = prop_index;
namespace cm = propvalue::capture_mode;
namespace io = propvalue::imageop_mode;

// HIGH CONTRAST MODE values and the filter each hands the grabber.
constexpr int32_t k_filterOnPlain = 1;
constexpr int32_t k_filterSmall = 2;
constexpr int32_t k_filterLarge = 3;
constexpr int32_t k_filterOnPlainAlso = 4;
// The fixed words of the grabber's filter switch after the on-flag, the offset and 0.
constexpr int32_t k_filterB810Third = 2;
constexpr int32_t k_filterB810Fourth = 1;

constexpr int32_t k_accumulateLetter = 'I';
constexpr int32_t k_offLetter = 'F';
constexpr int32_t k_onLetter = 'O';
constexpr int32_t k_spotLetter = 'S';

// A write of a volatile setting: the host may write it, with a valid value, while no capture runs.
result check_idle_write(const group_context& context, const zyra_property& property, double value,
                        bool refuse_capturing) {
  ZYRA_TRY(check_set_request(property, value));
  int32_t status = 0;
  ZYRA_TRY(context.view.get_capturestatus(status, true));
  if (refuse_capturing && status == static_cast<int32_t>(capture_status::busy)) return ZYRAERR_BUSY;
  return ZYRA_OK;
}

uint32_t calibration_state_for(int32_t mode) {
  if (mode == cm::dark_calibration) return static_cast<uint32_t>(calib_state::dark_requested);
  if (mode == cm::shading_calibration) return static_cast<uint32_t>(calib_state::shading_requested);
  return static_cast<uint32_t>(calib_state::normal);
}

bool is_readable_property(const group_context& context, uint32_t index) {
  const zyra_property* property = context.property(index);
  return property != nullptr && property->is_readable();
}

// The four values of the analysis region, in the order of "UNQ 50".
constexpr std::array<uint32_t, 4> k_regionProperties{pi::analysis_region_hpos, pi::analysis_region_vpos,
                                                     pi::analysis_region_hsize, pi::analysis_region_vsize};

std::optional<cmd_long4::values> region_values(const group_context& context) {
  cmd_long4::values region{};
  for (size_t slot = 0; slot < k_regionProperties.size(); ++slot) {
    const zyra_property* property = context.property(k_regionProperties[slot]);
    if (property == nullptr) return std::nullopt;
    region[slot] = property->get_int();
  }
  return region;
}

bool is_region_property(const group_context& context, const zyra_property& property) {
  for (uint32_t index : k_regionProperties) {
    if (context.property(index) == &property) return true;
  }
  return false;
}

}  // namespace

result corrections_group::set_capturemode(int32_t mode) {
  vexa_camstate& c = m_context.camera;
  zyra_property& capture_mode = *m_context.property(pi::capture_mode);
  const int32_t old = capture_mode.get_int();
  capture_mode.set_value(mode);
  m_context.view.m_calibState.store(calibration_state_for(mode));
  static_cast<void>(decide_interframe_state(m_context));
  if (c.m_calibKind == calib_kind::camera_status_calib && c.m_cmdIPR.is_supported()) {
    hand_over_accumulation(old, mode);
  }
  if (is_readable_property(m_context, pi::darkcalib_samples) ||
      is_readable_property(m_context, pi::shading_calib_samples)) {
    m_context.changes.raise(prop_group::corrections);
  }
  m_context.changes.raise(prop_group::timing);
  return ZYRA_OK;
}

// Kind 7 cannot accumulate images and correct them with dark or shading data at once: a calibration
// takes the accumulation off and the corrections back to the host's wish, and the return to normal
// data with the host's wish ACCUMULATE switches the corrections off and accumulation on again. Each
// sequence stops at its first refused command; the camera then stays as far as it got.
void corrections_group::hand_over_accumulation(int32_t old, int32_t mode) {
  vexa_camstate& c = m_context.camera;
  const zyra_property* imageop = m_context.property(pi::imageop_mode);
  const bool normal_amd = c.m_cmdAMD.get_effectivevalue() == 'N';
  if (normal_amd && c.m_cmdSPX.get_adjustedvalue() == 1 && old != cm::normal_data && mode == cm::normal_data &&
      imageop != nullptr && truncated_int(imageop->get_aux_value()) == io::accumulate) {
    send_ipr_sequence(m_context, k_accumulate_again).ignore();
    return;
  }
  if (normal_amd && c.m_cmdSMD.is_value('N') && c.m_cmdIPR.is_value(k_accumulateLetter) && old == cm::normal_data &&
      mode != cm::normal_data) {
    if (m_context.commands.set_command_char(c.m_cmdIPR, k_offLetter).failed()) return;
    restore_requested_corrections(m_context).ignore();
  }
}

// Kind 7 leaves accumulation on the internal trigger, unbinned and in normal data by the full
// readout with the corrections off, whatever value the host asks for.
void corrections_group::prepare_accumulation() {
  const zyra_property* binning = m_context.property(pi::binning);
  const zyra_property* capture_mode = m_context.property(pi::capture_mode);
  if (!m_context.view.is_triggersource_internal() || binning == nullptr || binning->get_int() != 1 ||
      capture_mode == nullptr || capture_mode->get_int() != cm::normal_data) {
    return;
  }
  send_ipr_sequence(m_context, k_full_readout_without_corrections).ignore();
}

// Leaving accumulation gives the subarray readout and then the host's corrections back.
void corrections_group::leave_accumulation() {
  if (store_subarray_readout(m_context).failed()) return;
  restore_requested_corrections(m_context).ignore();
}

result corrections_group::set_defectcorrect_mode(zyra_property& property, int32_t value) {
  if (!m_context.facts.options().m_flags2.has(camera_flags2::option_z50107)) {
    return set_char_command_from_property(m_context.sends, property, m_context.camera.m_cmdPEC, value, k_defectLetters);
  }
  if (calibration_file_source* files = m_context.facts.calibration_files()) {
    files->switch_host_correction(host_correction_switch::defect, value == propvalue::defect_correct_mode::on);
  }
  property.set_value(value);
  return ZYRA_OK;
}

result corrections_group::set_hotpixelcorrect_level(zyra_property& property, int32_t value) {
  return set_char_command_from_property(m_context.sends, property, m_context.camera.m_cmdPCL, value, k_hotPixelLetters);
}

result corrections_group::set_imageop_frames(zyra_property& property, int32_t value) {
  const result sent = set_long_command_from_property(m_context.sends, property, 0, m_context.camera.m_cmdIFN, value);
  if (!sent.failed()) m_context.changes.raise(prop_group::corrections | prop_group::timing);
  return sent;
}

result corrections_group::set_imageop_mode(zyra_property& property, int32_t value) {
  vexa_camstate& c = m_context.camera;
  const bool kind7 = c.m_calibKind == calib_kind::camera_status_calib;
  const bool kind15 = c.m_calibKind == calib_kind::defect_imageop;
  if (kind7) prepare_accumulation();
  if (kind7 || kind15) {
    const int32_t letter = value == io::accumulate ? k_accumulateLetter : k_offLetter;
    if (!c.m_cmdIPR.is_allowed(letter)) return ZYRAERR_INVALIDPARAM;
    if (c.m_cmdIPR.needs_send(letter)) ZYRA_TRY(m_context.sends.set_command_char(c.m_cmdIPR, letter, false));
    property.set_value(value);
  }
  if (kind7 && value != io::accumulate) leave_accumulation();
  if (kind7) m_context.changes.raise(prop_group::image_format);
  if (kind15) {
    m_context.changes.raise(prop_group::timing | prop_group::image_format,
                            prop_group::timing | prop_group::image_format | prop_group::exposure);
  }
  m_context.changes.raise(prop_group::corrections);
  return ZYRA_OK;
}

result corrections_group::set_intensitylut(zyra_property& property, double value) {
  ZYRA_TRY(check_idle_write(m_context, property, value, true));
  const int32_t wanted = truncated_int(value);
  if (wanted == property.get_int()) return ZYRA_OK;
  if (&property != m_context.property(pi::intensity_lut_mode)) {
    property.set_value(wanted);
    return ZYRA_OK;
  }
  const int32_t letter = wanted == propvalue::intensity_lut_mode::page ? k_onLetter : k_offLetter;
  const result sent = set_char_command_value(m_context.sends, property, m_context.camera.m_cmdLUT, wanted, letter);
  if (sent.failed()) return sent;  // the property keeps its old value
  return ZYRA_OK;
}

// A region that does not fit is stored all the same: the host writes its four values one at a time,
// and the capture start checks the whole. A transfer the camera refuses takes the value back.
result corrections_group::set_analysisregion(zyra_property& property, int32_t value) {
  ZYRA_TRY(check_idle_write(m_context, property, value, true));
  const int32_t old = property.get_int();
  if (value == old) return ZYRA_OK;
  property.set_value(value);
  cmd_long4& unq = m_context.camera.m_cmdUNQ_50;
  const std::optional<cmd_long4::values> region = region_values(m_context);
  if (!region || !unq.is_valid(*region) || !unq.needs_send(*region)) return ZYRA_OK;
  if (const result sent = m_context.commands.set_command_quad(unq, *region); sent.failed()) {
    property.set_value(old);
    return sent;
  }
  return ZYRA_OK;
}

result corrections_group::set_shadingcalib_capturechannel(zyra_property& property, int32_t value) {
  ZYRA_TRY(check_idle_write(m_context, property, value, true));
  property.set_value(value);
  return ZYRA_OK;
}

result corrections_group::set_highcontrast_mode(zyra_property& property, int32_t value) {
  ZYRA_TRY(check_idle_write(m_context, property, value, false));
  const int32_t old = property.get_int();
  if (value == old) return ZYRA_OK;
  property.set_value(value);
  if (!m_context.camera.m_optionBits.has(output_option::high_contrast_emulation)) return ZYRA_OK;
  if (const result handed = apply_high_contrast_filter(m_context); handed.failed()) {
    property.set_value(old);  // the grabber filters as before
    return handed;
  }
  return ZYRA_OK;
}

result corrections_group::reread_correction_status(zyra_property& property) {
  if (!property.is_readable()) return ZYRAERR_NOTREADABLE;
  vexa_camstate& c = m_context.camera;
  if (&property == m_context.property(pi::recursive_filter_frames)) {
    ZYRA_TRY(m_context.commands.query_command(c.m_cmdRCN));
    property.set_value(c.m_cmdRCN.get_adjustedvalue());
    return ZYRA_OK;
  }
  if (&property == m_context.property(pi::recursive_filter) ||
      &property == m_context.property(pi::spot_noise_reducer)) {
    return reread_recursive_filter(property);
  }
  if (&property == m_context.property(pi::subtract)) {
    ZYRA_TRY(m_context.commands.query_command(c.m_cmdBGC));
    return c.m_cmdBGC.store_in_property(property, k_offOnLetters);
  }
  if (&property == m_context.property(pi::subtract_offset)) {
    ZYRA_TRY(m_context.commands.query_command(c.m_cmdBGO));
    property.set_value(c.m_cmdBGO.get_adjustedvalue());
    return ZYRA_OK;
  }
  return ZYRAERR_NOTSUPPORT;
}

// "REC" carries the recursive filter ('O') and the spot noise reducer ('S') in one letter; a
// camera with "IPR", or the emulation that answers for the camera, is not asked.
result corrections_group::reread_recursive_filter(zyra_property& property) {
  vexa_camstate& c = m_context.camera;
  if (m_context.facts.driver_flags().has(vexa_driver_flag::tavix_v2_emulation) || c.m_cmdIPR.is_readable()) {
    return ZYRA_OK;
  }
  ZYRA_TRY(m_context.commands.query_command(c.m_cmdREC));
  if (c.m_calibKind != calib_kind::recursive_filter) return c.m_cmdREC.store_in_property(property, k_offOnLetters);
  namespace oo = propvalue::off_on;
  const bool recursive = c.m_cmdREC.is_value(k_onLetter);
  const bool spot = c.m_cmdREC.is_value(k_spotLetter);
  m_context.property(pi::recursive_filter)->set_value(recursive ? oo::on : oo::off);
  m_context.property(pi::spot_noise_reducer)->set_value(spot ? oo::on : oo::off);
  return ZYRA_OK;
}

result corrections_group::set(zyra_property& property, int32_t /*option*/, double value) {
  const int32_t whole = truncated_int(value);
  const auto is = [&](uint32_t index) { return &property == m_context.property(index); };
  if (is(pi::capture_mode)) return set_capturemode(whole);
  if (is(pi::defect_correct_mode)) return set_defectcorrect_mode(property, whole);
  if (is(pi::hot_pixel_correct_level)) return set_hotpixelcorrect_level(property, whole);
  if (is(pi::imageop_mode)) return set_imageop_mode(property, whole);
  if (is(pi::imageop_frames)) return set_imageop_frames(property, whole);
  if (is(pi::intensity_lut_mode) || is(pi::intensity_lut_white_clip) || is(pi::intensity_lut_black_clip)) {
    return set_intensitylut(property, value);
  }
  if (is_region_property(m_context, property)) return set_analysisregion(property, whole);
  if (is(pi::shading_calib_capture_channel)) return set_shadingcalib_capturechannel(property, whole);
  if (is(pi::high_contrast_mode)) return set_highcontrast_mode(property, whole);
  return ZYRAERR_UNREACH;
}

result corrections_group::read(zyra_property& property, int32_t /*option*/) {
  return reread_correction_status(property);
}

result apply_high_contrast_filter(const group_context& context) {
  const zyra_property* mode = context.property(pi::high_contrast_mode);
  const zyra_property* binning = context.property(pi::binning);
  grabbase3* grabber = context.view.m_grabber;
  if (mode == nullptr || grabber == nullptr) return ZYRAERR_NOTSUPPORT;
  const filter_set& filters = context.facts.filters();
  const filter_table* table = nullptr;
  bool on = true;
  switch (mode->get_int()) {
    case k_filterOnPlain:
    case k_filterOnPlainAlso:
      break;
    case k_filterSmall:
      table = &filters.tables[0];
      break;
    case k_filterLarge:
      table = &filters.tables[1];
      break;
    default:
      on = false;
      break;
  }
  const int32_t bin = binning != nullptr ? binning->get_int() : 1;
  const int32_t offset = bin * context.camera.m_hcOffset * bin;
  ZYRA_TRY(grabber->request_b810(on ? 1 : 0, offset, 0, k_filterB810Third, k_filterB810Fourth));
  if (table == nullptr || table->weights.empty()) return grabber->request_b800(0, 0, 0);
  return grabber->request_b800(static_cast<int64_t>(reinterpret_cast<intptr_t>(table->weights.data())), table->columns,
                               table->rows);
}

bool decide_interframe_state(const group_context& context) {
  vexa_camstate& c = context.camera;
  if (!c.m_cmdIPR.is_supported() && (!c.m_cmdREC.is_writable() || c.m_cmdREC.m_state.has(cmd_state::volatile_value))) {
    return false;
  }
  const bool disabled = c.m_calibKind != calib_kind::defect_imageop && context.view.viewgrab::update_interframe_state();
  apply_char_command_override(context, c.m_cmdIPR.is_supported() ? c.m_cmdIPR : c.m_cmdREC, disabled);
  return disabled;
}

}  // namespace zyra
