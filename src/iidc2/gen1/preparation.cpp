// Bringing the camera into a known state when the property list is built, the record of every
// image format the camera offers, and the capability words of the older host calls.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/binning_value.h"
#include "iidc2/common/camera_data_requests.h"
#include "iidc2/common/frame_period.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Image format types in the order of the format records, and the formats with two image areas.
constexpr int32_t k_recordTypes[] = {1, 2, 4, 3};
constexpr int32_t k_progressiveType = 2;
constexpr int32_t k_dualLightSheetType = 3;

// Pixel format types and what each becomes in a format record.
constexpr int32_t k_pixelMono8 = 1;
constexpr int32_t k_pixelMono12 = 2;
constexpr int32_t k_pixelMono12Packed = 3;
constexpr int32_t k_pixelMono16 = 4;

// The register map's identity LUT: two points over the whole 16-bit range, in bank 1.
constexpr iidc2lutpoint k_identityLut[] = {{.input = 0, .output = 0}, {.input = 0xFFFF, .output = 0xFFFF}};
constexpr int32_t k_firstLutBank = 1;

// FOOTER INQ ALL bits the driver uses.
constexpr uint32_t k_footerInquiryUsed = 0x47;
constexpr uint32_t k_footerHasFrameNumber = 0x4;

// Timer and IO line routing of the family-1 firmware: a timer triggered by the exposure (type 3)
// is tied to its own source 109; the first IO line follows source 106.
constexpr int32_t k_timerSourceExposure = 3;
constexpr uint32_t k_timerSourceOwn = 109;
constexpr uint32_t k_ioLineSourceOwn = 106;
constexpr uint32_t k_firstIoLine = 1;
constexpr int32_t k_inverterNormal = 1;
constexpr int32_t k_inverterReversed = 2;

// The master pulse interval family-1 cameras start with, seconds.
constexpr double k_masterPulseStart = 0.1;

// Capability words of the older calls.
namespace caps {
constexpr uint32_t fixed_trigger = 0x7010003;     // family 5's trigger capabilities
constexpr uint32_t checked_triggers = 0x2 | 0x4;  // withheld by the command-checking models
constexpr uint32_t trigger_start = 0x20000;       // camera word bits
constexpr uint32_t trigger_edge = 0x1;
constexpr uint32_t trigger_level = 0x2;
constexpr uint32_t trigger_syncreadout = 0x4;
constexpr uint32_t trigger_software = 0x4000000;
constexpr uint32_t legacy_start = 0x40000;  // and what the older calls see
constexpr uint32_t legacy_edge = 0x100;
constexpr uint32_t legacy_level = 0x200;
constexpr uint32_t legacy_syncreadout = 0x800000;
constexpr uint32_t legacy_external = 0x30000;
constexpr uint32_t legacy_software = 0x1000;
constexpr uint32_t legacy_internal = 0x100000;
constexpr uint32_t datatype_8 = 0x1;
constexpr uint32_t datatype_16 = 0x2;
constexpr uint32_t pixel_deep = 0x2 | 0x4 | 0x8;
constexpr uint32_t function_base = 0x1;
constexpr uint32_t function_timestamp = 0x2;
constexpr uint32_t function_framestamp = 0x4;
constexpr uint32_t lut_base = 0x1;
constexpr uint32_t lut_busy = 0x3000001;
constexpr uint32_t lut_ready = 0x1000001;
constexpr uint32_t setdata_capturing = 0x2000000;
constexpr uint32_t region_base = 0x3;
constexpr uint32_t region_busy = 0x3000003;
constexpr uint32_t region_ready = 0x1000003;
constexpr uint32_t region_views = 0x10000000;
constexpr uint32_t memory_area = 0x3000001;
constexpr uint32_t memory_access = 0x3000002;
constexpr uint32_t user_memory = 0x3000001;
constexpr uint32_t fixed_pixel_formats = 0x8;
}  // namespace caps

// Binning factors by their mask bit.
constexpr std::pair<uint32_t, int32_t> k_binningFactors[] = {{0x1, 1}, {0x2, 2}, {0x4, 4}, {0x8, 8}};

// Groups that follow a change of the pixel format.
constexpr flags<prop_group> k_pixelFormatGroups = prop_group::data_reduction | prop_group::system |
                                                  prop_group::image_format | prop_group::timing |
                                                  prop_group::corrections | prop_group::subarray | prop_group::exposure;

// Parameter blocks the grabber answers itself.

constexpr int32_t k_frameprocHost16 = 16;

}  // namespace

// ---- Property list ----

result viewiidc2::init_propertylist() {
  if (m_quirkBits.has(iidc2_quirk::limited_mode)) {
    update_properties().ignore();  // limited mode refreshes nothing
    return viewbase::init_propertylist();
  }
  m_regmap->get_acquisition_command_caps();  // reads the commands into the map's cache
  std::optional<iidc2regionlimits> size = m_regmap->get_image_size_info();
  if (!size) return ZYRAERR_NOTSUPPORT;
  m_sensorWidth = static_cast<int32_t>((*size)[4]);
  m_sensorHeight = static_cast<int32_t>((*size)[9]);
  // From here on the camera keeps whatever a step cannot change.
  m_regmap->clear_user_area();
  if (m_sensorWidth != 0 && m_sensorHeight != 0) clear_extraction_data(m_sensorWidth, m_sensorHeight).ignore();
  if (m_quirkBits.has(iidc2_quirk::region_extraction)) {
    constexpr int32_t k_fromTop[] = {0};
    write_region_rows(k_fromTop).ignore();
  }
  if (m_modelFamily == iidc2_family::z50145 && m_regmap->has(feature_id::lut_enable) &&
      !m_quirkBits.has(iidc2_quirk::fixed_capabilities)) {
    m_regmap->set_lut_segments(k_firstLutBank, k_identityLut, false);
  }
  if (!m_deviceMemoryArea) read_device_memory_record();
  record_image_formats();
  if (iidc2feature* header = m_regmap->feature(feature_id::header_size); header != nullptr) {
    if (std::optional<uint32_t> bytes = m_regmap->get_int(*header); bytes && *bytes != 0) {
      m_headerSize = saturated_int(*bytes);
    }
  }
  // A camera that writes no footer (FOOTER SIZE 0) stamps nothing, whatever its inquiry offers: the
  // module then stamps the frames itself.
  iidc2feature* footer = get_footer_size() > 0 ? m_regmap->feature(feature_id::footer_inq_all) : nullptr;
  if (footer != nullptr && footer->present()) {
    m_regmap->reload(*footer, true);
    if (footer->has(inquiry_bit::readable)) {
      if (std::optional<uint32_t> bits = m_regmap->get_int(*footer); bits && (*bits & k_footerInquiryUsed) != 0) {
        m_footerInquiry = *bits & k_footerInquiryUsed;
      }
    }
  }
  if (m_quirkBits.has_any(iidc2_quirk::fixed_capabilities | iidc2_quirk::command_check)) route_first_io_line();
  if (m_firmwareFlags.has(iidc2_firmware_flag::early_inverters)) set_up_early_inverters();
  if (m_modelFamily == iidc2_family::z50145) apply_master_pulse_interval();
  update_properties().ignore();  // a refused camera read leaves its group for the next refresh
  return viewbase::init_propertylist();
}

// A record that cannot be read carries no valid tag.
void viewiidc2::read_device_memory_record() {
  auto record = std::make_unique<iidc2devicememory>();
  if (read_register_header(record->bytes).failed()) record->bytes.fill(0);
  m_deviceMemoryArea = std::move(record);
}

// Each offered format is selected once and recorded; the camera ends in the format it had.
void viewiidc2::record_image_formats() {
  uint32_t offered = m_regmap->get_image_format_caps();
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) offered = 1;
  const std::optional<int32_t> current = m_regmap->get_image_format();
  bool selected = false;
  for (size_t i = 0; i < std::size(k_recordTypes); ++i) {
    const int32_t type = k_recordTypes[i];
    if ((offered & (1u << (type - 1))) == 0) continue;
    if (!m_regmap->set_image_format(type)) continue;
    selected = true;
    fill_format_record(m_formatInfo[i], type);
  }
  if (selected && current) m_regmap->set_image_format(*current);
}

void viewiidc2::fill_format_record(iidc2formatinfo& record, int32_t type) {
  read_format_settings(*m_regmap, type, record);
  if ((type == k_progressiveType || type == k_dualLightSheetType) &&
      m_firmwareFlags.has(iidc2_firmware_flag::family1)) {
    route_timers_to_exposure();
  }
}

// A timer that the exposure triggers runs from its own source in the progressive formats.
void viewiidc2::route_timers_to_exposure() {
  uint32_t lines = 1;
  if (!m_quirkBits.has(iidc2_quirk::fixed_capabilities)) {
    lines = m_regmap->get_io_line_count().value_or(0);
  }
  for (uint32_t j = 0; j < lines; ++j) {
    if (m_regmap->get_timer_trigger_source(j) == k_timerSourceExposure) route_timer_to_own(j);
  }
}

// Timer j triggers itself (plain source 109); what it had before, for a caller that puts it back.
std::optional<viewiidc2::timer_route> viewiidc2::route_timer_to_own(uint32_t timer) {
  iidc2feature* source = m_regmap->feature(feature_id::timer_trigger_source);
  iidc2feature* expanded = m_regmap->feature(feature_id::timer_trigger_source_expanded);
  if (source == nullptr || !source->present() || expanded == nullptr || m_regmap->m_timerCount < timer + 1) {
    return std::nullopt;
  }
  if (!m_regmap->select_timer(timer)) return std::nullopt;
  m_regmap->reload(*source, true);
  m_regmap->reload(*expanded, true);
  timer_route before{.timer = timer, .source = m_regmap->get_int(*source), .expanded = m_regmap->get_int(*expanded)};
  if (before.expanded && *before.expanded != 0) m_regmap->set_int(*expanded, 0);
  if (!m_regmap->set_int(*source, k_timerSourceOwn) && before.expanded) m_regmap->set_int(*expanded, *before.expanded);
  return before;
}

void viewiidc2::restore_timer_route(const timer_route& route) {
  iidc2feature* source = m_regmap->feature(feature_id::timer_trigger_source);
  iidc2feature* expanded = m_regmap->feature(feature_id::timer_trigger_source_expanded);
  if (source == nullptr || expanded == nullptr || !m_regmap->select_timer(route.timer)) return;
  if (route.expanded) m_regmap->set_int(*expanded, *route.expanded);
  if (route.source) m_regmap->set_int(*source, *route.source);
}

void viewiidc2::route_first_io_line() {
  if (!m_regmap->get_io_line_source_caps(0)) return;
  iidc2feature* source = m_regmap->feature(feature_id::io_line_source);
  iidc2feature* selector = m_regmap->feature(feature_id::io_line_selector);
  iidc2feature* expanded = m_regmap->feature(feature_id::io_line_source_expanded);
  if (source == nullptr || !source->present() || m_regmap->m_ioLineCount == 0 || selector == nullptr) return;
  if (!m_regmap->set_int(*selector, k_firstIoLine) || expanded == nullptr) return;
  std::optional<uint32_t> before = m_regmap->get_int(*expanded);
  if (!before) return;
  if (*before != 0) m_regmap->set_int(*expanded, 0);
  if (!m_regmap->set_int(*source, k_ioLineSourceOwn)) m_regmap->set_int(*expanded, *before);
}

// The early firmware takes the inverters only after each has been switched once.
void viewiidc2::set_up_early_inverters() {
  iidc2feature* inverters = m_regmap->feature(feature_id::io_line_inverter_all);
  if (inverters != nullptr) {
    if (std::optional<uint32_t> word = m_regmap->get_int(*inverters)) m_regmap->set_int(*inverters, *word | 1u);
    if (std::optional<uint32_t> word = m_regmap->get_int(*inverters)) m_regmap->set_int(*inverters, *word & ~1u);
  }
  m_regmap->set_all_io_lines_inverted(k_inverterNormal);
  m_regmap->set_all_io_lines_inverted(k_inverterReversed);
}

void viewiidc2::apply_master_pulse_interval() {
  iidc2feature* entry = m_regmap->feature(feature_id::master_pulse_interval);
  if (entry == nullptr || !entry->present() || entry->kind != IIDC2KIND_NUMERIC) return;
  std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*entry);
  if (!range) return;
  const double wanted = std::clamp(k_masterPulseStart, range->minimum, range->maximum);
  const double cached =
      entry->has(inquiry_bit::current_value) ? std::get<numeric_cache>(entry->cache).value : range->minimum;
  if (std::clamp(cached, range->minimum, range->maximum) == wanted) return;
  if (!m_regmap->set_real(*entry, wanted)) return;
  m_masterPulseInterval = m_regmap->get_real(*entry).value_or(wanted);
}

// ---- Capabilities of the older calls ----

result viewiidc2::update_capabilities() {
  m_legacyCaps = 0;
  m_datatypeCaps = 0;
  m_bitstypeCaps = 0;
  if (m_quirkBits.has(iidc2_quirk::limited_mode)) return ZYRA_OK;
  if (std::optional<uint32_t> camera = m_regmap->get_trigger_mode_caps()) {
    uint32_t c = *camera;
    if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) c = caps::fixed_trigger;
    if (m_quirkBits.has(iidc2_quirk::command_check)) c &= ~caps::checked_triggers;
    uint32_t word = 0;
    if ((c & caps::trigger_start) != 0) word |= caps::legacy_start;
    if ((c & caps::trigger_edge) != 0) word |= caps::legacy_edge;
    if ((c & caps::trigger_level) != 0) word |= caps::legacy_level;
    if ((c & caps::trigger_syncreadout) != 0) word |= caps::legacy_syncreadout;
    if (word != 0) word |= caps::legacy_external;
    if ((c & caps::trigger_software) != 0) word |= caps::legacy_software;
    m_legacyCaps = word | caps::legacy_internal;
  }
  update_binning_choices(false).ignore();  // the map always answers its binning masks
  if (std::optional<uint32_t> mask = get_pixelformat_caps()) {
    m_pixelFormatCaps = *mask;
    if ((*mask & 0x1) != 0) m_datatypeCaps |= caps::datatype_8;
    if ((*mask & caps::pixel_deep) != 0) m_datatypeCaps |= caps::datatype_16;
  }
  m_bitstypeCaps = 1;
  m_functionCaps = caps::function_base;
  int32_t stampEvent = 0;
  if (get_timestamp_event(stampEvent).succeeded() && stampEvent != 0 &&
      (m_eventCaps.value() & static_cast<uint32_t>(stampEvent)) != 0) {
    m_functionCaps |= caps::function_timestamp;
  }
  if ((m_footerInquiry & k_footerHasFrameNumber) != 0) m_functionCaps |= caps::function_framestamp;
  m_regionDataCaps = 0;
  m_lutDataCaps = 0;
  if (has_lut()) {
    const flags<prop_attr> lutMode = property_at(prop_index::intensity_lut_mode).get_attribute();
    m_lutDataCaps = caps::lut_base;
    if (lutMode.has(prop_attr::busy_access)) {
      m_lutDataCaps = caps::lut_busy;
    } else if (lutMode.has(prop_attr::ready_access)) {
      m_lutDataCaps = caps::lut_ready | (can_setdata_duringcapture() ? caps::setdata_capturing : 0);
    }
  }
  if (has_extraction()) {
    const flags<prop_attr> extraction = property_at(prop_index::extraction_mode).get_attribute();
    m_regionDataCaps |= caps::region_base;
    if (extraction.has(prop_attr::busy_access)) {
      m_regionDataCaps |= caps::region_busy;
    } else if (extraction.has(prop_attr::ready_access)) {
      m_regionDataCaps |= caps::region_ready;
    }
    if (is_readable(prop_index::number_of_view) && value_of(prop_index::number_of_view) > 1) {
      m_regionDataCaps |= caps::region_views;
    }
  }
  m_deviceMemoryCaps = 0;
  if (has_devicememory_area()) m_deviceMemoryCaps |= caps::memory_area;
  if (has_devicememory_access()) m_deviceMemoryCaps |= caps::memory_access;
  m_userMemoryCaps = 0;
  if (uses_auxdatabuffer() && is_readable(prop_index::aux_data_buffer_count) &&
      is_readable(prop_index::aux_data_buffer_size)) {
    m_userMemoryCaps = caps::user_memory;
  }
  update_capability_bits();
  return ZYRA_OK;
}

// The choices come from the horizontal binning alone: the camera bins alike in both directions.
result viewiidc2::update_binning_choices(bool publish) {
  m_binningCaps = 0;
  std::optional<std::array<uint32_t, 2>> masks = get_binning_caps();
  if (!masks) return ZYRAERR_NOTSUPPORT;
  std::vector<int32_t> choices;
  for (const auto& [bit, factor] : k_binningFactors) {
    if (((*masks)[0] & bit) == 0) continue;
    choices.push_back(factor);
    if (factor > 1) m_binningCaps |= bit;
  }
  if (publish) {
    zyra_property& binning = property_at(prop_index::binning);
    binning.set_attribute(choices.size() >= 2 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
    if (choices.empty()) choices.push_back(1);
    binning.clear_accessflags();
    binning.set_valuelist(choices);
  }
  return ZYRA_OK;
}

std::optional<uint32_t> viewiidc2::get_pixelformat_caps() {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return caps::fixed_pixel_formats;
  return m_regmap->get_pixel_format_caps();
}

std::optional<std::array<uint32_t, 2>> viewiidc2::get_binning_caps() {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return std::array<uint32_t, 2>{1, 1};
  return m_regmap->get_binning_caps();
}

bool viewiidc2::has_extraction() {
  return m_regmap->has(feature_id::extraction_mode) &&
         !m_quirkBits.has_any(iidc2_quirk::fixed_capabilities | iidc2_quirk::region_extraction);
}

bool viewiidc2::has_lut() {
  return m_regmap->has(feature_id::lut_enable) && !m_quirkBits.has(iidc2_quirk::fixed_capabilities);
}

bool viewiidc2::has_extrapixeltype() {
  return m_modelFamily == iidc2_family::z50145 && (m_pixelFormatCaps & 0x4) != 0 &&
         !m_quirkBits.has(iidc2_quirk::fixed_capabilities);
}

// The older calls' data type: 1 8 bits, 2 the deepest unpacked format, 4 packed 12 bits.
result viewiidc2::set_datatype(uint32_t type) {
  int32_t status = 0;
  if (const result asked = get_capturestatus(status, true); asked.failed()) return asked;
  if (status == 1) return ZYRAERR_BUSY;
  if (status == 2) return ZYRAERR_NOTSTABLE;
  constexpr uint32_t k_type8 = 1;
  constexpr uint32_t k_type16 = 2;
  constexpr uint32_t k_typePacked = 4;
  int32_t pixel = 0;
  if (type == k_typePacked) {
    if (!has_extrapixeltype()) return ZYRAERR_INVALIDPARAM;
    pixel = k_pixelMono12Packed;
  } else {
    if ((m_datatypeCaps & type) == 0) return ZYRAERR_INVALIDPARAM;
    if (type == k_type8) {
      pixel = k_pixelMono8;
    } else if (type == k_type16) {
      if ((m_pixelFormatCaps & 0x8) != 0) {
        pixel = k_pixelMono16;
      } else if ((m_pixelFormatCaps & 0x4) != 0) {
        pixel = k_pixelMono12Packed;
      } else if ((m_pixelFormatCaps & 0x2) != 0) {
        pixel = k_pixelMono12;
      } else {
        return ZYRAERR_UNREACH;
      }
    } else {
      return ZYRAERR_UNKNOWNDATATYPE;
    }
  }
  if (is_datareduction_on() && pixel != k_pixelMono16) {
    set_extraction_mode(propvalue::off_on::off).ignore();  // a camera that keeps extraction refuses the format below
  }
  if (!m_regmap->set_pixel_format(pixel)) return ZYRAERR_CAMERAWRITEFAIL;
  m_changes.raise(k_pixelFormatGroups);
  m_datatype = type;
  return ZYRA_OK;
}

// BINNING holds both factors as hundreds and ones (102 is 1 by 2) unless they are set apart.
void viewiidc2::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  if (is_readable_as(prop_index::binning_independent, propvalue::off_on::on)) {
    horizontal = value_of(prop_index::binning_horz);
    vertical = value_of(prop_index::binning_vert);
    if (horizontal == 0 || vertical == 0) horizontal = vertical = 1;
    return;
  }
  const std::array<int32_t, 2> factors = split_binning_value(value_of(prop_index::binning));
  horizontal = factors[0];
  vertical = factors[1];
}

bool viewiidc2::is_freerun() {
  return value_of(prop_index::trigger_source) == propvalue::trigger_source::internal || is_triggermode_start();
}

// What a frame may take at most: exposure, the camera's dead time, readout twice and the delay.
double viewiidc2::get_frameperiod() {
  if (is_readable(prop_index::capture_mode) &&
      value_of(prop_index::capture_mode) != propvalue::capture_mode::normal_data) {
    return 0;
  }
  if (m_captureOptions.has(iidc2_capture_option::expanded) || uses_auxdatabuffer()) return 0;
  frame_period_figures figures = frame_period_figures_of(*this, m_options->m_lostframeMargin, bundle_number());
  if (figures.bundled)
    figures.frameInterval = m_regmap->get_real(*m_regmap->feature(feature_id::acquisition_frame_interval));
  return lost_frame_period(figures);
}

result viewiidc2::prepare_firetrigger() { return ZYRA_OK; }

result viewiidc2::fire_trigger(int32_t /*mode*/, int32_t /*argument*/) {
  const auto waitMs = static_cast<uint32_t>(std::max(0, truncated_int(get_frameperiod() * 1000)));
  return m_regmap->fire_software_trigger(waitMs) ? result{ZYRA_OK} : result{ZYRAERR_NOTRIGGER};
}

result viewiidc2::access_extparam(std::span<uint8_t> block, int32_t request) {
  return forward_iidc2_paramblock(*m_grabber, block, request);
}

bool viewiidc2::can_capturedirect(bool /*asked*/) {
  return m_modelFamily == iidc2_family::z50145 && !m_captureFlags.has(capture_flag::host_buffers_attached);
}

bool viewiidc2::supports_frameproc(int32_t code) {
  return code == k_frameprocHost16 && m_modelFlags.has(iidc2_model_flag::frameproc16);
}

result viewiidc2::get_frameproc_params(int32_t code, frameproc_params& params) {
  const result base = viewgrab::get_frameproc_params(code, params);
  return base.code() > 0 ? result{ZYRA_OK} : result{0};
}

bool viewiidc2::is_datareduction_on() { return is_compression_on() || is_extraction_on(); }

// The legacy request: a camera with one readout speed takes only that one.
result viewiidc2::set_readoutspeed(int32_t speed) {
  zyra_property& property = property_at(prop_index::readout_speed);
  if (property.is_writable()) return prop_setvalue(prop_id::readout_speed, speed, 0, true);
  return speed == 1 ? result{ZYRA_OK} : result{ZYRAERR_OUTOFRANGE};
}

}  // namespace zyra
