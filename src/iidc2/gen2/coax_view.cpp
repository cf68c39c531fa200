#include "iidc2/gen2/coax_view.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/model_match.h"
#include "base/model_tables.h"
#include "base/module_context.h"
#include "base/tray.h"
#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/frame_copier.h"
#include "frames/frame_layout.h"
#include "iidc2/common/camera_versions.h"
#include "iidc2/common/version_texts.h"
#include "platform/memory.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace type = gen2_camera_type;

constexpr int32_t k_leastApiLevel = 310;
constexpr int32_t k_lostframeMarginMs = 100;
constexpr double k_exposureEpsilon = 1e-8;
constexpr int32_t k_syncIntervalMs = 2000;

// The camera's link set-up, which both registers must hold alike.
constexpr uint64_t k_linkConfigRegister = 0x4014;
constexpr uint64_t k_linkConfigCopyRegister = 0x4018;
constexpr int32_t k_linkRegisterBytes = 4;
constexpr int32_t k_linkRegisterOption = 1;

// What the tray utility is told when the grabber needs newer firmware.
constexpr uint32_t k_trayGrabberFirmware = 0x3200001;
// The pixel width the grabber must take for 12-bit and high-full-well data.
constexpr int32_t k_grabberPixelBits = 12;
constexpr uint32_t k_twelveBitFormats = 0x6;  // the two 12-bit pixel formats

// Variant bits of a camera-type row.
constexpr int32_t k_variantFrameWait = 0x1;  // the grabber waits longer for a frame
constexpr int32_t k_variantNoCooler = 0x2;   // the cooler offers no list
constexpr int32_t k_grabberFrameWaitMs = 1000;
// DEVICE RESET's value that also resets the camera's time stamp.
constexpr uint32_t k_stampReset = 127;
// SOFTWARE DIPSW ALL bit that makes a type-130 camera stand in for the model it replaces.
constexpr uint32_t k_dipSwitch15 = 1u << 15;
constexpr std::string_view k_substitutedModel = "Z50145-20C";
constexpr size_t k_substitutedKeptFrom = 11;
constexpr size_t k_substitutedLongest = 53;

// Image-format types a coaxial camera sets up; type 5 is never selected.
constexpr int32_t k_formatTypes[] = {1, 2, 3, 4, 6, 7, 8, 9};
constexpr int32_t k_externalFormatType = 9;
constexpr double k_externalTriggerSource = 2;  // TRIGGER SOURCE EXTERNAL
constexpr size_t k_maxWidthWord = 4;
constexpr size_t k_maxHeightWord = 9;

// FOOTER INQ ALL bits the view keeps, and the one that says a bidirectional readout's layout is
// in IMAGE ATTRIBUTE ALL.
constexpr uint32_t k_footerFlagsUsed = 0x47;
constexpr uint32_t k_footerBidirLayout = 0x40;
// FOOTER MODE as the map's switch types: off and on.
constexpr int32_t k_footerModeOff = 1;
constexpr int32_t k_footerModeOn = 2;
// The channel feature bit of a grabber that bundles frames itself.
constexpr uint32_t k_grabberBundlesCap = 0x1000000;

constexpr const char* k_coaxLimitedVersions[] = {"1.00"};

// The frame buffers the view keeps at least, and those it adds.
constexpr int32_t k_leastSequenceBuffers = 100;
constexpr int32_t k_leastRecordingBuffers = 200;
constexpr int32_t k_extraSequenceBuffers = 10;
constexpr int32_t k_extraSnapBuffers = 20;

// The grabber's line buffer for the line format: buffers, bytes each, step, and the lines of
// the region (this many when the region has none).
constexpr int32_t k_lineFormat = 6;
constexpr int32_t k_lineBufferCount = 8;
constexpr int32_t k_lineBufferBytes = 0x10000;
constexpr int32_t k_lineBufferStep = 1;
constexpr int32_t k_lineBufferLeastLines = 128;

// The first whole number of a version text: digits accumulate, any other character ends it.
int32_t leading_version_number(std::string_view version) {
  int64_t number = 0;
  for (const char c : version) {
    if (c < '0' || c > '9') break;
    number = std::min<int64_t>(number * 10 + (c - '0'), INT32_MAX);
  }
  return saturated_int(number);
}

bool equals_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && compare_version_text(a, b) == 0;
}

}  // namespace

std::unique_ptr<viewbase> viewiidc2coax::create(grabbase3* grabber, const camera_options* options) {
  if (grabber == nullptr) return nullptr;
  grab_channel_info info{};
  if (grabber->get_channel_info(&info).failed() || (info.feature_mask & GRABCHANNEL_COAXIAL_IIDC2) == 0) {
    return nullptr;
  }
  auto view = std::make_unique<viewiidc2coax>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  camera_options defaults = default_camera_options();
  defaults.m_lostframeMargin = k_lostframeMarginMs;
  if (view->open_camera(options != nullptr ? *options : defaults).failed()) return nullptr;
  return view;
}

viewiidc2coax::viewiidc2coax() {
  m_syncTimer.set_manualreset(true);
  m_syncTimer.create();
  m_nativePixelType = 5;
  m_releaseOnStop = true;
}

viewiidc2coax::~viewiidc2coax() {
  stop_workers(false);
  stop_pipelink();
}

// ---- Identification ----

result viewiidc2coax::open_camera(const camera_options& options) {
  *m_options = options;
  read_options();
  m_apiLevel = std::max(module_context::get().api_level(), k_leastApiLevel);
  read_grabber_texts();
  m_textModel = m_identityText.model.data();
  m_textCameraVersion = m_identityText.cameraVersion.data();
  load_model_features();
  const gen2_cameratype found = lookup_cameratype(m_identityText.model.data(), m_identityText.cameraVersion.data());
  if (found.type == type::none && !m_options->m_flags6.has(camera_flags6::enable_unknown_iidc2camera)) {
    return ZYRAERR_NOTSUPPORT;
  }
  if ((found.variant & k_variantFrameWait) != 0) m_grabber->set_item2008301(k_grabberFrameWaitMs).ignore();
  if ((found.variant & k_variantNoCooler) != 0) m_quirkFlags |= gen2_quirk::no_cooler_list;
  m_regmap = std::make_unique<iidc2regmap>(*m_grabber, true);
  m_configuring = m_regmap->is_configuration_pending();
  m_limitedVersions = k_coaxLimitedVersions;
  m_optionBits |= view_option_bit::device_exposure_event;
  m_timestampEvent = 1;
  m_exposureEpsilon = k_exposureEpsilon;
  m_quirkFlags |= gen2_quirk::internal_as_software_start;
  read_sync_mode();
  read_buffer_counts();
  if (!m_configuring) {
    apply_type_rules();
    prepare_capture_side();
  }
  read_camera_texts();
  if (m_softTriggerKind == soft_trigger_kind::own) m_softTriggerWait = true;
  apply_subarray_units_of_version();
  return ZYRA_OK;
}

// Each option sets or clears its bit.
void viewiidc2coax::read_options() {
  const flags<camera_flags6> flags6 = m_options->m_flags6;
  m_quirkFlags.set(gen2_quirk::device_memory_access, flags6.has(camera_flags6::device_memory_access));
  m_quirkFlags.set(gen2_quirk::unlimited_features, flags6.has(camera_flags6::unlimited_camera_features));
  m_quirkFlags.set(gen2_quirk::superslow_scanspeed, flags6.has(camera_flags6::v3emulation_use_scanspeed_superslow));
  m_quirkFlags.set(gen2_quirk::photon_resolving_property,
                   m_options->m_flags7.has(camera_flags7::support_idprop_photonnumberresolving_mode));
  m_linkFlags.set(coax_link_flag::extra_primary_buffer, flags6.has(camera_flags6::force_extra_primary_buffer));
  m_quirkFlags.set(gen2_quirk::log_subarray_condition, flags6.has(camera_flags6::enable_log_subarraycondition));
  m_nobufferingOff = m_options->m_flags7.has(camera_flags7::disable_block_nobuffering_recording);
  m_featureQuirks.set(coax_feature_quirk::no_footer,
                      m_options->m_flags8.has(camera_flags8::disable_imagingdevice_footer));
  m_event4IsError = m_options->m_flags1.has(camera_flags1::fifooverflow_signal);
}

// The view's own frame buffers: at least these many for a sequence and for a recording.
void viewiidc2coax::read_buffer_counts() {
  m_seqFramesMin =
      m_options->m_internalallocMincountNormal >= 1 ? m_options->m_internalallocMincountNormal : k_leastSequenceBuffers;
  m_recordFramesMin = m_options->m_internalallocMincountRecording >= 1 ? m_options->m_internalallocMincountRecording
                                                                       : k_leastRecordingBuffers;
  m_seqFramesExtra = k_extraSequenceBuffers;
  m_snapFramesExtra = k_extraSnapBuffers;
}

// A text the bridge hands back without its terminator is cut to its buffer.
void viewiidc2coax::read_grabber_texts() {
  struct row {
    int32_t id;
    std::span<char> text;
  };
  const row rows[] = {
      {GRABSTR_MODEL, m_identityText.model},       {GRABSTR_CAMERAVERSION, m_identityText.cameraVersion},
      {GRABSTR_BUS, m_identityText.bus},           {GRABSTR_0109, m_identityText.text0109},
      {GRABSTR_VENDOR, m_identityText.vendor},     {GRABSTR_DRIVERVERSION, m_identityText.driverVersion},
      {GRABSTR_CAMERAID, m_identityText.cameraId},
  };
  for (const row& r : rows) read_grabber_text(r.id, r.text);
}

// The version the camera asks of the module, and the model it was made as; the camera version
// stays the grabber's.
void viewiidc2coax::read_camera_texts() {
  m_textBus = m_identityText.bus.data();
  m_text0109 = m_identityText.text0109.data();
  m_textVendor = m_identityText.vendor.data();
  m_textDriverVersion = m_identityText.driverVersion.data();
  m_textCameraId = m_identityText.cameraId.data();
  read_register_text(feature_id::minimum_zyra_version, m_identityText.requiredVersion);
  m_textRequiredVersion = m_identityText.requiredVersion.data();
  if (read_register_text(feature_id::original_model_name, m_identityText.originalModel)) {
    m_text012C = m_identityText.originalModel.data();
  }
}

// The grabber keeps the camera's stamps in step by itself, or also resets the camera's stamp.
void viewiidc2coax::read_sync_mode() {
  if (m_grabber->get_item1008322() != 0) return;
  if (m_grabber->get_item1008312() != 0) {
    m_linkFlags |= coax_link_flag::grabber_syncs_stamps;
  } else if (m_regmap->has(feature_id::device_reset) && m_regmap->allows(feature_id::device_reset, k_stampReset)) {
    m_linkFlags |= coax_link_flag::grabber_syncs_stamps | coax_link_flag::device_reset_stamps;
  }
}

void viewiidc2coax::apply_type_rules() {
  const std::string_view model{m_identityText.model.data()};
  const std::string_view version{m_identityText.cameraVersion.data()};
  switch (get_cameratype()) {
    case type::z50159_early:
    case type::z50159:
      m_quirkFlags |= gen2_quirk::extra_presync_line;
      apply_early_firmware_rules();
      if (equals_nocase(version, "1.51") || equals_nocase(version, "1.51.A")) {
        m_quirkFlags2 |= hline_decides_timing;
      }
      break;
    case type::z50159_60:
      m_quirkFlags |= gen2_quirk::extra_presync_line;
      break;
    case type::z50169:
      m_subarrayUnitH = 1;
      if ((m_regmap->get_software_dipsw().value_or(0) & k_dipSwitch15) != 0) substitute_model();
      break;
    case type::z50183:
      m_subarrayUnitH = 1;
      if (compare_version_text(version, "1.20") >= 0) m_quirkFlags |= gen2_quirk::offset_recalib_sweep;
      break;
    case type::z50184:
      m_subarrayUnitH = 1;
      if (model.starts_with("Z50184-23UP")) m_quirkFlags |= gen2_quirk::final_subarray_limits;
      break;
    case type::z50101_535:
      m_quirkFlags.clear(gen2_quirk::internal_as_software_start);
      m_quirkFlags |= gen2_quirk::own_line_rounding | gen2_quirk::rate_rounds_down | gen2_quirk::fixed_full_frame;
      break;
    case type::z50197:
    case type::z50210:
      m_subarrayUnitH = 1;
      break;
    default:
      break;
  }
}

// Firmware before 1.00 lacks high dynamic range, the LUT, the cooler fan and the conversion
// factors, unless the host lifted that; firmware before 2.00 with both HDR values has the switch.
void viewiidc2coax::apply_early_firmware_rules() {
  const std::string_view version{m_identityText.cameraVersion.data()};
  if (compare_version_text(version, "1.00") < 0) {
    m_featureQuirks |= coax_feature_quirk::early_firmware;
  } else if (compare_version_text(version, "2.00") < 0 && m_regmap->has(feature_id::high_dynamic_range_mode)) {
    uint32_t offered = m_regmap->get_high_dynamic_range_mode_caps().value_or(0);
    if (offered == 0) {
      const int32_t current = m_regmap->get_high_dynamic_range_mode().value_or(0);
      offered = current > 0 && current <= 32 ? 1u << (current - 1) : 0;
    }
    if ((offered & 0x3) == 0x3) m_featureQuirks |= coax_feature_quirk::hdr_firmware;
  }
  if (m_quirkFlags.has(gen2_quirk::unlimited_features)) m_featureQuirks.clear(coax_feature_quirk::early_firmware);
}

// The camera stands in for the model it replaces and keeps what follows its own model's name;
// READOUT SPEED may then hold only two values.
void viewiidc2coax::substitute_model() {
  replace_model_text(k_substitutedModel, k_substitutedKeptFrom, k_substitutedLongest);
  m_featureQuirks |= coax_feature_quirk::substituted_model;
  iidc2regmap::readout_speeds speeds{};
  if (get_readoutspeed_list(speeds).failed()) return;
  m_readoutSpeedFast = speeds.highest;
  if (m_quirkFlags.has(gen2_quirk::superslow_scanspeed)) {
    m_readoutSpeedKeep = speeds.first;
  } else {
    m_readoutSpeedKeep = speeds.several ? speeds.highest - 1 : speeds.highest;
  }
}

// The copier's four workers, the camera's acquisition stopped, the device options and the
// grabber's own bundling where the camera has none.
void viewiidc2coax::prepare_capture_side() {
  if (m_copier != nullptr) m_copier->start_workers();
  if (m_regmap->allows(feature_id::acquisition_command, acquisition_stopped)) {
    iidc2feature* command = m_regmap->feature(feature_id::acquisition_command);
    if (command != nullptr && m_regmap->set_int(*command, acquisition_stopped)) {
      m_regmap->m_acqState = acquisition_stopped;
    }
  }
  read_device_options();
  apply_options();
  uint32_t bundles = 0;
  if (get_framebundlemode_caps(bundles).failed() && (m_channelInfo.features & k_grabberBundlesCap) != 0) {
    m_linkFlags |= coax_link_flag::grabber_bundles;
  }
  m_syncInterval = k_syncIntervalMs;
}

// Early cameras of the family place their subarray on a coarse grid.
void viewiidc2coax::apply_subarray_units_of_version() {
  if (!match_model_pattern(m_identityText.model.data(), "Z50159-*")) return;
  if (leading_version_number(m_identityText.cameraVersion.data()) >= 1) return;
  m_subarrayUnitH = 128;
  m_subarrayUnitV = 4;
}

// ---- Open ----

// The refusals come in a fixed order: a configuring camera, a link whose two registers disagree,
// a wide link on a machine too small for it, a limited version the camera does not take, then a
// grabber that needs newer firmware or cannot take the camera's pixels.
result viewiidc2coax::open(callback_fromview* owner) {
  if (m_configuring) return ZYRAERR_CAMERACONFIGMODE;
  if (m_grabber == nullptr || !link_config_matches()) return ZYRAERR_MISMATCHCONFIG;
  if (const result memory = check_link_memory(); memory.failed()) return memory;
  if (const result limited = check_limitedversion(); limited.failed()) return limited;
  if (m_quirkFlags.has(gen2_quirk::features_loaded)) {
    m_regmap->load_all_features();
  } else {
    m_quirkFlags |= gen2_quirk::features_loaded;
  }
  m_opening = true;
  keep_substituted_readout();
  switch_footer_mode();
  if (m_grabber->get_item2002112() != 0) {
    notify_tray_utility(k_trayGrabberFirmware);
    return ZYRAERR_GRABBERFIRMWARE;
  }
  if (const result pixels = take_grabber_pixels(); pixels.failed()) return pixels;
  return viewgrab::open(owner);
}

bool viewiidc2coax::link_config_matches() {
  uint32_t first = 0;
  uint32_t second = 0;
  if (m_grabber->read_register_block(k_linkConfigRegister, &first, k_linkRegisterBytes, 0, k_linkRegisterOption)
          .failed()) {
    return false;
  }
  if (m_grabber->read_register_block(k_linkConfigCopyRegister, &second, k_linkRegisterBytes, 0, k_linkRegisterOption)
          .failed()) {
    return false;
  }
  return first == second;
}

uint32_t viewiidc2coax::read_link_config() {
  uint32_t value = 0;
  if (m_grabber == nullptr) return 0;
  if (m_grabber->read_register_block(k_linkConfigRegister, &value, k_linkRegisterBytes, 0, k_linkRegisterOption)
          .failed()) {
    return 0;
  }
  return value;
}

std::optional<uint64_t> viewiidc2coax::machine_memory_bytes() {
  const std::optional<platform::memory_status> memory = platform::physical_memory();
  if (!memory.has_value()) return std::nullopt;
  return memory->total_physical;
}

// A wide link's frames need more memory than 4 GiB; a machine that cannot say how much it has is
// taken as one that has too little.
result viewiidc2coax::check_link_memory() {
  m_linkConfig = read_link_config();
  if (m_linkConfig < wide_link_first || m_linkConfig > wide_link_last) return ZYRA_OK;
  const std::optional<uint64_t> memory = machine_memory_bytes();
  if (!memory.has_value() || *memory <= wide_link_least_memory) return ZYRAERR_LESSSYSTEMMEMORY;
  m_captureFlags |= capture_flag::device_ring_by_layout;
  m_transferBlockBytes = wide_link_buffer_bytes;
  return ZYRA_OK;
}

// A substituted model runs only at the two readout speeds of the model it stands in for.
void viewiidc2coax::keep_substituted_readout() {
  if (!m_featureQuirks.has(coax_feature_quirk::substituted_model)) return;
  const int32_t speed = m_regmap->get_readout_speed().value_or(0);
  if (speed == m_readoutSpeedKeep || speed == m_readoutSpeedFast) return;
  m_regmap->set_readout_speed(m_readoutSpeedFast);  // a camera that refuses keeps its speed
}

void viewiidc2coax::switch_footer_mode() {
  iidc2feature* mode = m_regmap->feature(feature_id::footer_mode);
  if (mode == nullptr || !mode->present()) return;
  m_regmap->reload(*mode, true);
  const uint32_t offered = m_regmap->get_footer_mode_caps().value_or(0);
  if ((offered & 0x3) == 0) return;
  const bool off = m_featureQuirks.has(coax_feature_quirk::no_footer);
  m_regmap->set_footer_mode(off ? k_footerModeOff : k_footerModeOn);  // a camera that refuses sends no footer
}

bool viewiidc2coax::needs_grabber_12bit() {
  uint32_t caps = 0;
  if (get_pixelformat_caps(caps).failed()) return false;
  return (caps & k_twelveBitFormats) != 0 || m_regmap->has(feature_id::high_full_well_mode);
}

// The grabber must take the camera's 12-bit pixels; a grabber that needs newer firmware for them
// tells the tray utility.
result viewiidc2coax::take_grabber_pixels() {
  if (!needs_grabber_12bit()) return ZYRA_OK;
  const result taken = m_grabber->set_item2002102(k_grabberPixelBits);
  if (taken.succeeded()) return ZYRA_OK;
  if (taken.code() == ZYRAERR_GRABBERFIRMWARE) {
    notify_tray_utility(k_trayGrabberFirmware);
    return ZYRAERR_GRABBERFIRMWARE;
  }
  return ZYRAERR_UNREACH;
}

result viewiidc2coax::init_propertylist() {
  iidc2regionlimits info{};
  if (const result size = get_imagesize_info(info); size.failed()) return size;
  m_regionDataWidth = static_cast<int32_t>(info[k_maxWidthWord]);
  m_regionDataHeight = static_cast<int32_t>(info[k_maxHeightWord]);
  record_mode_settings();
  read_format6_buffer();
  read_footer_state();
  update_properties().ignore();  // a refused camera read leaves its group for the next refresh
  return viewbase::init_propertylist();
}

// Each offered image format is selected once and its settings noted; the camera ends in the
// format it had. A coaxial camera carries 12-bit pixels in 16-bit containers.
void viewiidc2coax::record_mode_settings() {
  uint32_t offered = 0;
  if (get_imageformat_caps(offered).failed()) return;
  const std::optional<int32_t> current = m_regmap->get_image_format();
  bool selected = false;
  for (const int32_t t : k_formatTypes) {
    if ((offered & (1u << (t - 1))) == 0) continue;
    if (!m_regmap->set_image_format(t)) continue;
    selected = true;
    modesettings& record = m_modeSettings[static_cast<size_t>(t - 1)];
    read_format_settings(*m_regmap, t, record, {.twelveBitsAsMono16 = true});
    if (t == k_externalFormatType) record.triggerSource = k_externalTriggerSource;
    if (current == 6 && t == 1) {
      iidc2regionlimits info{};
      if (get_imagesize_info(info).succeeded()) {
        m_regionDataWidth = static_cast<int32_t>(info[k_maxWidthWord]);
        m_regionDataHeight = static_cast<int32_t>(info[k_maxHeightWord]);
      }
    }
  }
  if (selected && current.has_value()) m_regmap->set_image_format(*current);
}

// The camera's footer words count only while FOOTER MODE is on.
void viewiidc2coax::read_footer_state() {
  iidc2feature* footer = m_regmap->feature(feature_id::footer_inq_all);
  if (footer == nullptr || !footer->present()) return;
  m_regmap->reload(*footer, true);
  const uint32_t bits = m_regmap->get_footer_inquiry().value_or(0) & k_footerFlagsUsed;
  if (bits == 0) return;
  if (m_regmap->get_footer_mode().value_or(k_footerModeOff) != k_footerModeOn) {
    m_footerFlags = 0;
    m_bidirLayout = 0;
    return;
  }
  m_footerFlags = bits;
  if ((bits & k_footerBidirLayout) != 0) {
    m_bidirLayout = static_cast<uint8_t>(m_regmap->get_image_attribute().value_or(0) & 0x1);
  }
}

// The grabber's line buffer for the line format, as the grabber can hold it for lines of the
// camera's width; all zero when the grabber cannot say.
void viewiidc2coax::read_format6_buffer() {
  uint32_t offered = 0;
  if (get_imageformat_caps(offered).failed() || (offered & (1u << (k_lineFormat - 1))) == 0) return;
  const int32_t lines = m_regionDataHeight >= 1 ? m_regionDataHeight : k_lineBufferLeastLines;
  m_format6Buffer = {k_lineBufferCount, k_lineBufferBytes, k_lineBufferStep, lines, lines};
  frameregion region{};
  get_device_pixelformat(region.format).ignore();  // always answers a format
  iidc2regionlimits info{};
  if (get_imagesize_info(info).succeeded()) {
    region.width = static_cast<int32_t>(info[k_maxWidthWord]);
    region.height = static_cast<int32_t>(info[k_maxHeightWord]);
  }
  m_grabber->refine_region_settings(&region);
  const int64_t pixels = int64_t{region.width} + region.row_extra_pixels;
  const int64_t lineBytes = imageformat_rowbytes(region.format, pixels);
  std::array<int32_t, 4> layout{k_lineBufferCount, k_lineBufferBytes, k_lineBufferStep,
                                static_cast<int32_t>(std::clamp<int64_t>(lineBytes, 0, INT32_MAX))};
  if (!m_grabber->getblock_item2002042(layout.data())) layout = {};
  m_format6Buffer[format6_least] = layout[0];
  m_format6Buffer[format6_most] = std::min(layout[1], k_lineBufferBytes);
  m_format6Buffer[format6_step] = layout[2];
}

}  // namespace zyra
