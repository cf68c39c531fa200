// Identification of a USB 2 IIDC camera: its identity texts as they come, the camera options, then
// the first row of the model table that matches the model text, with its firmware conditions; most
// rows end with the transfer-mode and frame-bundle registers.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>

#include "base/model_match.h"
#include "iidc/identity_texts.h"
#include "iidc/usb/usb_view.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

// Fits an opened view to the camera model it finds. Opening reads the identity texts first,
// because the row search tests the model text and the set-ups compare the firmware text. The
// caller's options go in next, and the matching row may still overwrite them. That row names a
// set-up method, which fills the timing object, readout kinds, flags and calibration fields
// through helpers that several rows share. A register read that fails counts as an absent feature,
// so neither an unknown model nor an unanswered register stops the open.
constexpr int32_t k_cameraStampFromRecords = 2;
constexpr uint16_t k_startSettleMs = 200;
constexpr int32_t k_tapLayout33 = 33;
constexpr int32_t k_item20074a3Value = 4;
constexpr double k_colourExtraReadout = 8.68e-6;
constexpr double k_outputTriggerStep = 0.000001;
constexpr int32_t k_outputTriggerDefaultSource = 8;
constexpr uint32_t k_statusRegisterOffset = 0x1170;
constexpr uint64_t k_register1174 = 0x1174;
// Bit 31 marks the words at 0x1174 and 0x3050 as valid; without it the code ignores the rest of
// the word.
constexpr uint32_t k_validBit = 0x80000000u;
constexpr uint32_t k_lineUnitsBit = 0x400;
constexpr uint32_t k_offset300Bit = 0x100;
constexpr uint32_t k_lowHalf = 0xFFFF;
constexpr uint32_t k_twoViewExposureBit = 0x8000;
constexpr int32_t k_channelFlagWatchdog = 0x2;
constexpr uint32_t k_watchdogEventBit = 8;

// The transfer-mode and frame-bundle registers of the common tail.
constexpr uint64_t k_capabilityRegister = 0x400;
constexpr uint32_t k_hasTransferMode = 1u << 22;
constexpr uint64_t k_transferModeRegister = 0x630;
constexpr uint32_t k_hostOrderBit = 1u << 23;
constexpr uint64_t k_frameBundleRegister = 0x3050;

// The calibration registers' inquiry field and the layout that counts samples as exponents.
constexpr uint32_t k_inquiryBits = 0xF8000000u;
// Shift and mask together pick bits 16 to 19 of the inquiry word.
constexpr uint32_t k_samplesFieldShift = 16;
constexpr uint32_t k_samplesFieldMask = 0xF;
constexpr uint64_t k_offsetScaleRegister = 0xF0E010A4;
constexpr int32_t k_fullScale = 16383;
constexpr uint64_t k_shadingStatusRegister = 0x11A0;

// The bits range of the 12-bit models: which fields, input 0 to 4095, output 0 to 4095.
constexpr std::array<uint32_t, 5> k_bitsRange{0x9000000F, 0, 4095, 0, 4095};

// The contrast gain of the models with 241 steps: 10^(k / 200), three significant digits.
const std::vector<double>& contrast_gain_table_241() {
  // Built on the first call and shared from then on; the language runs this initialisation once
  // even with several threads. Callers get a const reference and copy it when the view needs its
  // own table.
  static const std::vector<double> table = [] {
    constexpr int32_t k_entries = 241;
    constexpr double k_stepsPerDecade = 200;
    std::vector<double> gains;
    // k runs from 0 to 240, so the gains start at 1.00, reach 10.0 at k = 200 and end at 15.8.
    for (int32_t k = 0; k < k_entries; ++k) {
      const double gain = std::pow(10.0, k / k_stepsPerDecade);
      // Two decimals below 10 and one from there up keep three digits: k = 100 gives 3.1623, times
      // 100 rounds to 316, hence 3.16; k = 240 gives 15.849, times 10 rounds to 158, hence 15.8.
      const double scale = gain < 10 ? 100 : 10;
      gains.push_back(std::round(gain * scale) / scale);
    }
    return gains;
  }();
  return table;
}

// Stops at the first pattern that matches; an empty list matches nothing.
bool matches_any(const char* model, std::initializer_list<std::string_view> patterns) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [model](std::string_view pattern) { return match_model_pattern(model, pattern); });
}

}  // namespace

// Returns false only when the open options cannot be applied. A model outside the table still
// opens, without the transfer-mode and frame-bundle steps.
bool viewiidcusb::open_camera(const camera_options& options) {
  read_identity_texts();
  if (apply_open_options(options).failed()) return false;
  // Runs before the model row, so a row's set-up has the last word on shared fields: a tap layout
  // from the options gives way to 33 when setup_s4 picks that layout.
  apply_options(options);
  if (m_grabber->get_channel_flags() & k_channelFlagWatchdog) m_watchdogEventBit = k_watchdogEventBit;
  // Zero stays for a model outside the table; apply_model_row raises it to 2 as soon as a row
  // matches.
  m_stampMode = 0;
  // False means that no common tail follows, not that something failed, hence the true result.
  if (!apply_model_row(options)) return true;
  apply_transfer_mode();
  uint32_t bundles = 0;
  if (read_word(k_frameBundleRegister, bundles).succeeded() && (bundles & k_validBit) != 0) {
    m_modelFlags.set(iidc_model_flag::frame_bundles);
  }
  return true;
}

void viewiidcusb::read_identity_texts() {
  read_identity_text(*m_grabber, GRABSTR_BUS, m_busText);
  read_identity_text(*m_grabber, GRABSTR_0109, m_infoText);
  read_identity_text(*m_grabber, GRABSTR_010B, m_spareText);
  read_identity_text(*m_grabber, GRABSTR_CAMERAID, m_cameraId);
  read_identity_text(*m_grabber, GRABSTR_VENDOR, m_vendor);
  read_identity_text(*m_grabber, GRABSTR_MODEL, m_model);
  read_identity_text(*m_grabber, GRABSTR_CAMERAVERSION, m_cameraVersion);
  read_identity_text(*m_grabber, GRABSTR_DRIVERVERSION, m_driverVersion);
}

void viewiidcusb::apply_options(const camera_options& options) {
  if (options.m_flags5.has(camera_flags5::suppress_lostframe_timer)) {
    m_optionBits.set(view_option_bit::device_exposure_event);
  }
  // Zero or a negative value leaves the view's flags alone; a positive one is cut to its low 16
  // bits.
  if (options.m_enableAdjustmentMode > 0) m_modelFlags5 = static_cast<uint16_t>(options.m_enableAdjustmentMode);
  // Here a negative value counts as well: only zero means that the option was not given.
  if (options.m_enableShrinkImagedata != 0) m_tapLayout = static_cast<uint16_t>(options.m_enableShrinkImagedata);
  if (options.m_flags4.has(camera_flags4::force_disable_pixel_correction)) {
    m_modelFlags3.set(iidc_model_flag3::usb_4);
  }
  // Assigned both ways, so a cleared option also clears the member, unlike the flags above, which
  // are only ever set.
  m_keepModelMinimum = options.m_flags3.has(camera_flags3::disable_shortest_exposure_int);
  if (options.m_lostframeMargin != 0) m_lostFrameMarginMs = options.m_lostframeMargin;
}

// ---- The model table ----

namespace {

// One row: the model texts it takes, its pixel cell (0 leaves the view's), whether the common tail
// of transfer mode and frame bundles follows, and its own set-up.
struct usb_model_row {
  // An initializer_list does not own its elements. The backing arrays live as long as the table
  // because it is a namespace-scope object initialised with braces; a list copied from a temporary
  // row would dangle.
  std::initializer_list<std::string_view> patterns;
  double cell;
  bool commonTail;
  // Set-ups return nothing: a register that refuses must be dealt with inside them, since the row
  // search has no way to report it.
  void (viewiidcusb::*setup)(const camera_options&);
};

// The search takes the first match, so a narrow pattern has to stand above a wider one that also
// covers it. The two rows without the common tail set m_transferModeState to 1 in their own
// set-up, because apply_transfer_mode does not run for them.
const usb_model_row k_modelRows[] = {
    {{"Z50117-22CU-*", "Z50117-22CU02", "Z50117-22CU", "Z50144-01"}, 6.5e-6, true, &viewiidcusb::setup_z50117_22},
    {{"Z50117-42U*"}, 6.5e-6, true, &viewiidcusb::setup_z50117_42},
    {{"Z50117-52U*", "Z50127-*", "Z50139-*"}, 6.5e-6, true, &viewiidcusb::setup_z50117_52},
    {{"Z50117-62U", "Z50189-*"}, 6.5e-6, true, &viewiidcusb::setup_z50117_62},
    {{"Z50117-50U-*", "Z50117-50U"}, 3.63e-6, true, &viewiidcusb::setup_z50117_50},
    {{"Z50117NZ1U", "Slide Scanning Device"}, 0, true, &viewiidcusb::setup_slide_scanner},
    {{"Z50112-505"}, 6.45e-6, false, &viewiidcusb::setup_z50112},
    {{"Z50142-01"}, 1.55e-6, true, &viewiidcusb::setup_z50142},
    {{"Z50117-36U-*", "Z50117-36U"}, 5.86e-6, true, &viewiidcusb::setup_z50117_36},
    {{"Z50131-03-*", "Z50131-03", "Z50131-53-*", "Z50131-53"}, 2e-5, true, &viewiidcusb::setup_z50131_03},
    {{"Z50131-23", "Z50131-52", "Z50154-*"}, 2e-5, true, &viewiidcusb::setup_s4},
    {{"Z50117-57U-*"}, 5.86e-6, true, &viewiidcusb::setup_z50117_57},
    {{"VANTREL IIDC2 Based Camera"}, 0, false, &viewiidcusb::setup_generic},
};

}  // namespace

// The first row whose pattern matches the model text; false for an unknown model and for the
// rows that end at once, without the common tail.
bool viewiidcusb::apply_model_row(const camera_options& options) {
  for (const usb_model_row& row : k_modelRows) {
    if (!matches_any(m_model, row.patterns)) continue;
    // Set before the row's set-up runs, so that a set-up could still choose another mode.
    m_stampMode = k_cameraStampFromRecords;
    // One cell size serves both directions, so the table can describe square pixels only.
    if (row.cell > 0) m_pixelWidth = m_pixelHeight = row.cell;
    (this->*row.setup)(options);
    return row.commonTail;
  }
  return false;  // an unknown model keeps the IIDC defaults
}

// The exact complement of from_version: for one version text, just one of the two is true, so an
// if and its else cover all firmware.
bool viewiidcusb::below_version(std::string_view version) const {
  return compare_version_text(m_cameraVersion, version) < 0;
}

void viewiidcusb::use_usb_readout() {
  m_classes.readoutKind = usb_model::region_readout_kind;
  m_secondReadoutKind = usb_model::region_readout_kind;
}

// The only set-up that looks at the options. Firmware decides in tiers: 2.40 gets timing a, the
// soft trigger and the alternative output trigger; 2.95 gets timing c, the soft trigger and the
// status register; 3.20 gets timing b, the software start and the status register.
void viewiidcusb::setup_z50117_22(const camera_options& options) {
  constexpr size_t k_instanceCBytes = 4;
  const std::string_view firmware(m_cameraVersion);
  if (below_version("2.50")) {
    m_timing = new_usbtiming_Z50117_22(z50117_22_instance::a);
  } else {
    // Compares only the first four characters, so a 2.95 with a suffix also gets instance c. A
    // shorter version text is fine, as substr cuts at the end.
    const bool c = firmware.substr(0, k_instanceCBytes) == "2.95";
    m_timing = new_usbtiming_Z50117_22(c ? z50117_22_instance::c : z50117_22_instance::b);
  }
  m_familyNumber = usb_model::family_50117;
  if (below_version("3.20")) {
    m_softTrigger = 1;
  } else {
    m_softwareStart = 1;
  }
  use_usb_readout();
  m_startSettleMs = k_startSettleMs;
  if (below_version("2.50")) {
    m_outputTriggerAltProgramable = 1;
  } else {
    read_status_register();
    set_output_trigger_defaults();
  }
  m_frameTracking.set(frame_tracking::counters_in_frames);
  // Unlike the below_version tests, this bound is inclusive: 4.00.A itself still counts as old.
  m_oldFirmware = compare_version_text(firmware, "4.00.A") <= 0;
  m_viewModelFlags.set(iidc_view_flag::delay_kept);
  if (options.m_flags6.has(camera_flags6::force_internal_on_area_idle)) {
    m_modelFlags4.set(iidc_model_flag4::area_trigger_interface);
  }
}

void viewiidcusb::setup_z50117_42(const camera_options&) {
  m_timing = new_usbtiming_Z50117_22(z50117_22_instance::d);
  m_familyNumber = usb_model::family_50117;
  use_usb_readout();
  int32_t capability = 0;
  // The two_views flag depends on what the grabber reports, while usb_two_view_model below is set
  // for this row in every case. A failed query leaves two_views unset.
  if (m_grabber->get_item20071a0(&capability).succeeded() && (capability & k_twoViewExposureBit) != 0) {
    m_modelFlags2.set(iidc_model_flag2::two_views);
  }
  read_status_register();
  m_viewModelFlags.set(iidc_view_flag::delay_kept);
  m_viewModelFlags.set(iidc_view_flag::usb_two_view_model);
  set_output_trigger_defaults();
  m_item20074a3 = k_item20074a3Value;
}

void viewiidcusb::setup_z50117_52(const camera_options&) {
  m_timing = new_usbtiming_Z50117_22(z50117_22_instance::a);
  m_familyNumber = usb_model::family_50117;
  if (below_version("2.00")) m_softTrigger = 1;
  use_usb_readout();
  read_status_register();
  set_output_trigger_defaults();
  // Inclusive again: firmware 1.10 is old, while the soft trigger above follows a separate limit
  // of 2.00.
  m_oldFirmware = compare_version_text(m_cameraVersion, "1.10") <= 0;
  m_viewModelFlags.set(iidc_view_flag::delay_kept);
}

void viewiidcusb::setup_z50117_62(const camera_options&) {
  m_timing = new_usbtiming_Z50117_22(z50117_22_instance::a);
  m_familyNumber = usb_model::family_50117;
  use_usb_readout();
  read_status_register();
  set_output_trigger_defaults();
  if (from_version("2.10")) m_modelFlags4.set(iidc_model_flag4::usb_40);
}

// The colour model; its -52 (from firmware 1.10) and -54 have presets and the little-endian records.
void viewiidcusb::setup_z50117_50(const camera_options&) {
  m_modelFlags.set(iidc_model_flag::vendor_processing);
  const iidc_gain_table& contrast = iidc_contrast_gain_table();
  // Copied element by element into the view's own vector, so the shared table stays untouched.
  m_contrastGainTable.assign(contrast.begin(), contrast.end());
  m_extraReadoutTime = k_colourExtraReadout;
  // Replaces the whole struct: a member not named here falls back to its default, so anything set
  // in m_classes earlier is lost.
  m_classes = {.subarrayKind = 1, .frametimeKind = 1, .exposureKind = 1, .readoutKind = 1};
  constexpr int32_t k_footerOld = 1;
  constexpr int32_t k_footerPresets = 3;
  const std::string_view model(m_model);
  // A -52 with firmware 1.10 or later and any -54 give footer code 3; a -52 with 1.00 gives 1.
  // Other models of this row keep the footer code they had, which is why the model is tested again
  // below.
  const bool presets = (model == "Z50117-50U-52" && from_version("1.10")) || model == "Z50117-50U-54";
  if (presets) m_modelFlags3.set(iidc_model_flag3::usb_2);
  if (model == "Z50117-50U-52" || model == "Z50117-50U-54")
    m_footerFormatCode = presets ? k_footerPresets : k_footerOld;
}

void viewiidcusb::setup_slide_scanner(const camera_options&) {
  m_classes.subarrayKind = iidc_narrow_subarray_kind;
  setup_focus_registers();
}

void viewiidcusb::setup_z50112(const camera_options&) {
  m_modelFlags2.set(iidc_model_flag2::usb_4);
  m_modelFlags2.set(iidc_model_flag2::whole_ms_exposure);
  m_modelFlags3.set(iidc_model_flag3::long_exposure_limit);
  set_bits_range();
  // Stated outright, because this row skips the tail that would ask the camera.
  m_transferModeState = 1;
}

void viewiidcusb::setup_z50142(const camera_options&) {
  m_timing = new_usbtiming(usb_timing_model::z50142_01);
  m_familyNumber = usb_model::family_50142;
  m_classes.subarrayKind = iidc_narrow_subarray_kind;
  setup_slide_scanner_v2();
  m_optionBits.set(view_option_bit::no_connection_check);
  set_output_trigger_defaults();
  m_timingFlag = true;
}

void viewiidcusb::setup_z50117_36(const camera_options&) {
  m_timing = new_usbtiming(usb_timing_model::z50117_36);
  set_bits_range();
  // The delay step needs firmware 1.05, whereas the output trigger steps below apply to every
  // version.
  if (from_version("1.05")) m_triggerDelayStep = k_outputTriggerStep;
  m_modelFlags2.set(iidc_model_flag2::usb_4);
  m_outputTriggerTimeStep = m_outputTriggerTimeStep2 = k_outputTriggerStep;
  if (from_version("1.10")) {
    m_modelFlags.set(iidc_model_flag::vendor_processing);
    m_contrastGainTable = contrast_gain_table_241();
  }
}

void viewiidcusb::setup_z50131_03(const camera_options&) {
  // The timing object must exist before setup_s3, which takes the line time from it.
  m_timing = new_usbtiming(usb_timing_model::z50131_03);
  setup_s3(true);
}

void viewiidcusb::setup_z50117_57(const camera_options&) {
  m_timing = new_usbtiming(usb_timing_model::z50117_57);
  m_classes.readoutKind = usb_model::paced_readout_kind;
  set_bits_range();
  m_modelFlags2.set(iidc_model_flag2::usb_4);
  m_postTriggerTimer = true;
}

void viewiidcusb::setup_generic(const camera_options&) {
  m_genericCamera = true;
  m_transferModeState = 1;
}

// The camera sends 16-bit samples in host order once register 0x630 says so.
void viewiidcusb::apply_transfer_mode() {
  // Starts at 2 so that every early return below leaves it there; 1 is reached only when the
  // host-order bit was already set or its write succeeded.
  m_transferModeState = 2;
  uint32_t capability = 0;
  if (read_word(k_capabilityRegister, capability).failed() || (capability & k_hasTransferMode) == 0) return;
  uint32_t mode = 0;
  if (read_word(k_transferModeRegister, mode).failed()) return;
  // Writes only when the bit is missing, and puts back the word just read with that one bit added,
  // so the other mode bits survive.
  if ((mode & k_hostOrderBit) == 0 && write_vendor_register(k_transferModeRegister, mode | k_hostOrderBit).failed()) {
    return;
  }
  m_transferModeState = 1;
}

void viewiidcusb::read_status_register() {
  // Swaps only the bits under the mask for 0x1170 and keeps the others. This holds even if the
  // read of 0x1174 below fails.
  m_statusRegister = (m_statusRegister & ~iidc_status_register_mask) | k_statusRegisterOffset;
  uint32_t word = 0;
  if (read_word(k_register1174, word).failed() || (word & k_validBit) == 0) return;
  // Reached only with a valid word. Otherwise the capabilities and the line-unit flag keep their
  // earlier values.
  m_exposureRegisterCaps = static_cast<int32_t>(word & k_lowHalf);
  m_exposureInLines = (word & k_lineUnitsBit) != 0;
}

void viewiidcusb::set_output_trigger_defaults() {
  m_outputTriggerDefaultSource = k_outputTriggerDefaultSource;
  m_outputTriggerTimeStep = m_outputTriggerTimeStep2 = k_outputTriggerStep;
}

void viewiidcusb::set_bits_range() {
  m_grabber->set_bits_range(k_bitsRange.data()).ignore();  // the camera keeps its range without it
}

// The slide scanner: shading only, and the focus measurement.
void viewiidcusb::setup_focus_registers() {
  iidc_calibration_fields& shading = m_vendorRegs.shading;
  // With no dark correction here, registers 0x1190 and 0x1194 are not written, in contrast to the
  // dark branches of the other set-ups.
  m_vendorRegs.dark.present = false;
  shading.present = shading.levelPresent = shading.calibPresent = true;
  shading.level = 1;
  shading.levelMax = 4095;
  shading.samples = 1;
  shading.samplesMax = 127;
  shading.storeCount = shading.memoryCount = 1;
  shading.busyTimeoutMs = 300000;
  // Identification writes go unchecked: a camera that refuses one keeps its own start value.
  write_reg_1198().ignore();
  write_reg_119c().ignore();
  // Makes set_propertyvalue raise the corrections group after a binning change.
  m_vendorRegs.captureModeExt = true;
  // Must come before write_usbmode_register, which packs its word from m_focus; frames and outputs
  // of 1 contribute 0x101. Focus members not named return to their defaults.
  m_focus = {.frames = 1, .outputs = 1};
  write_usbmode_register(0).ignore();
  build_value_list();
}

void viewiidcusb::setup_slide_scanner_v2() {
  iidc_calibration_fields& dark = m_vendorRegs.dark;
  iidc_calibration_fields& shading = m_vendorRegs.shading;
  // Firmware 1.01 splits the limits: from there on shading starts at 32 within 0 to 4095 and dark
  // subtraction is on; older firmware has no dark part, and shading starts at 10 within 10 to 255.
  dark.present = from_version("1.01");
  if (dark.present) {
    m_modelFlags2.set(iidc_model_flag2::subtract_off_bit23);
    dark.levelMax = 4095;
    dark.on = true;
    dark.levelPresent = true;
    dark.level = 32;
    dark.levelScaled = true;
    write_reg_1190().ignore();
    shading.levelScaled = true;
    shading.level = 32;
    shading.levelMin = 0;
    shading.levelMax = 4095;
  } else {
    shading.level = 10;
    shading.levelMin = 10;
    shading.levelMax = 255;
  }
  shading.levelPresent = shading.present = shading.calibPresent = true;
  shading.samples = 1;
  shading.samplesMax = 127;
  shading.storeCount = shading.memoryCount = 2;
  shading.busyTimeoutMs = 300000;
  m_shadingStatusRegister = k_shadingStatusRegister;
  write_reg_1198().ignore();
  write_reg_119c().ignore();
  build_value_list();
}

bool viewiidcusb::from_version(std::string_view version) const {
  return compare_version_text(m_cameraVersion, version) >= 0;
}

// The line cameras with the defect-column list: readout variant 7, their timing, and the vendor
// correction registers unless the model's firmware does them itself.
void viewiidcusb::setup_s3(bool vendorPath) {
  m_modelFlags4.set(iidc_model_flag4::whole_frame_only);  // also: the defect columns go up at open
  m_readoutVariant = usb_model::clocked_variant;
  constexpr int32_t k_overheadLines = 5;
  // Five line times replace the constructor's fixed overhead. Without a timing object, as with a
  // Z50131-23 outside the early firmware, the fixed value stays.
  if (m_timing) m_transferOverhead = k_overheadLines * m_timing->get_linetime(0);
  if (vendorPath) {
    iidc_calibration_fields& dark = m_vendorRegs.dark;
    dark.present = true;
    // A failed read changes neither field. An inquiry with the top five bits all zero keeps the
    // previous inquiry but still updates the exponent flag: 0xC8010000 stores 0xC8000000 and turns
    // exponents on, since bits 16 to 19 hold 1.
    const auto read_inquiry = [this](uint64_t offset, iidc_calibration_fields& fields) {
      uint32_t word = 0;
      if (read_word(offset, word).failed()) return;
      if ((word & k_inquiryBits) != 0) fields.inquiry = word & k_inquiryBits;
      fields.samplesAsExponent = ((word >> k_samplesFieldShift) & k_samplesFieldMask) == 1;
    };
    read_inquiry(iidc_register::subtract, dark);
    dark.levelPresent = true;
    // Start value in host steps. It stays 1000 if 0x1174 cannot be read or is not valid; otherwise
    // it becomes 300 or is rescaled below.
    dark.level = 1000;
    dark.levelMax = 4095;
    dark.calibPresent = true;
    // Start value and maximum are the same, so these models have no larger sample count to offer.
    dark.samples = dark.samplesMax = 8;
    dark.storeCount = dark.memoryCount = 1;
    dark.busyTimeoutMs = 90000;
    uint32_t word = 0;
    if (read_word(k_register1174, word).succeeded() && (word & k_validBit) != 0) {
      if ((word & k_offset300Bit) != 0) {
        dark.level = 300;
      } else {
        // Needs level and levelMax already filled in, as it rescales both in place.
        build_translation_table();
      }
    }
    // Written only after the level is settled by the branches above.
    write_reg_1190().ignore();
    write_reg_1194().ignore();
    iidc_calibration_fields& shading = m_vendorRegs.shading;
    shading.present = true;
    read_inquiry(iidc_register::shading, shading);
    shading.calibPresent = true;
    shading.samples = shading.samplesMax = 8;
    shading.storeCount = shading.memoryCount = 1;
    shading.busyTimeoutMs = 90000;
    write_reg_1198().ignore();
    write_reg_119c().ignore();
  }
  build_value_list();
  m_modelFlags2.set(iidc_model_flag2::usb_4);
  m_viewModelFlags.set(iidc_view_flag::polarity_after_stop);
}

void viewiidcusb::setup_s4(const camera_options&) {
  const std::string_view model(m_model);
  // Covers firmware from 0.90 up to but not including 1.00.
  const bool early = from_version("0.90") && !from_version("1.00");
  bool vendorPath = true;
  // The -52 never takes the vendor correction path, and early firmware only changes its tap
  // layout. The other models lose that path, and get the z50154 timing, only with early firmware;
  // later ones take the path and create no timing object here.
  if (model == "Z50131-52") {
    m_timing = new_usbtiming(usb_timing_model::z50131_52);
    vendorPath = false;
    if (early) m_tapLayout = k_tapLayout33;
  } else if (early) {
    m_timing = new_usbtiming(usb_timing_model::z50154);
    m_tapLayout = k_tapLayout33;
    vendorPath = false;
  }
  // The -51U has the rate feature with any firmware, other Z50154 models only from 1.90 to just
  // below 2.00.
  if (model == "Z50154-51U" ||
      (match_model_pattern(m_model, "Z50154-*") && from_version("1.90") && !from_version("2.00"))) {
    m_modelFlags4.set(iidc_model_flag4::rate_feature);
    m_preferredRateStep = {.set = true, .step = 1.0};  // the fixed-gain pair
  }
  // Comes last because it needs both the timing object and the vendor path decision made above.
  setup_s3(vendorPath);
}

// SUBTRACT OFFSET in the camera's scale: the register counts A / 16383 of a host step.
void viewiidcusb::build_translation_table() {
  uint32_t word = 0;
  if (read_word(k_offsetScaleRegister, word).failed()) return;
  const auto scale = static_cast<int32_t>(word & k_lowHalf);
  // Guards the divisions below; a zero scale leaves the levels in host steps.
  if (scale == 0) return;
  iidc_calibration_fields& dark = m_vendorRegs.dark;
  m_formatIndexScale = scale;
  // Overwrites the host value, so a second run would scale twice. With a scale of 8000, level 1000
  // becomes 16383000 / 8000 = 2047, the fraction dropped, and levelMax 4095 becomes 8386. The
  // product is formed in 64 bits.
  dark.level = static_cast<int32_t>(int64_t{dark.level} * k_fullScale / scale);
  dark.levelMax = static_cast<int32_t>(int64_t{dark.levelMax} * k_fullScale / scale);
}

}  // namespace zyra
