// Identification of an IEEE 1394 camera: its identity texts, the model text with its maker prefix,
// accessory and head suffix settled, then the rules of the model table.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/model_match.h"
#include "base/tray.h"
#include "iidc/identity_texts.h"
#include "iidc/iidc_view.h"
#include "platform/text.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

constexpr int32_t k_workModelBytes = 256;

constexpr std::string_view k_lineCameraPrefix = "Z6113-";
constexpr std::string_view k_lineSensorPrefix = "Z6120-";
constexpr std::string_view k_oneNineFourPrefix = "Vantrel 1394 ";
// The trailing blank is part of the prefix, so a name that merely begins with the same letters is
// kept whole.
constexpr std::string_view k_makerPrefix = "Vantrel ";
constexpr std::string_view k_accessoryModel = "Z6116-23B";
constexpr std::string_view k_accessorySuffix = " with W50214-03";
// Together the mask 0x18; one of the two bits is enough, so an inquiry value of 0x10 passes.
constexpr int32_t k_accessoryBits = 0x08 | 0x10;

constexpr uint32_t k_trayFirmwareNotice = 0x4000001;
constexpr std::string_view k_firmwareNoticeBelow = "1.10";
constexpr size_t k_firmwareNoticeBytes = 5;
constexpr std::string_view k_oldTriggerFirmwareBelow = "1.01.00.A";

constexpr int32_t k_apiLevel310 = 310;
constexpr double k_cell645 = 6.45e-6;
constexpr double k_cell363 = 3.63e-6;
constexpr double k_cell130 = 1.3e-5;
constexpr double k_cell160 = 1.6e-5;
constexpr double k_shortestExposure = 5e-5;
constexpr double k_colourExtraReadout = 8.68e-6;
constexpr int32_t k_rotationChoices = 3;
constexpr int32_t k_emccdTimingKind = 2;
constexpr int32_t k_slowTimingKind = 4;
constexpr int32_t k_colourKind = 1;
constexpr int32_t k_exposureKind3 = 3;
constexpr uint32_t k_emccdStatusRegister = 0x11604;
constexpr int32_t k_oldFirmwareSleepMs = 1000;

// The bits range of the colour camera: which fields, input 0 to 4095, output 0 to 4095.
constexpr std::array<uint32_t, 5> k_colourBitsRange{0x9000000F, 0, 0xFFF, 0, 0xFFF};

bool matches(const char* model, std::string_view pattern) { return match_model_pattern(model, pattern); }

// Copies `text` into `field`, cut to fit with its terminator.
template <size_t N>
void put_text(char (&field)[N], std::string_view text) {
  // One byte is held back for the terminator: a field of 8 keeps the first 7 characters of a
  // longer text. The copy is a plain memcpy, so `text` must not lie inside `field`.
  const size_t bytes = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), bytes);
  field[bytes] = '\0';
}

// Adds `text` behind what the field holds, cut to the room left. With N = 8, a field "abcde" and
// the text "/2xyz", used is 5 and bytes is 2, giving "abcde/2". A full field stays as it is.
template <size_t N>
void append_text(char (&field)[N], std::string_view text) {
  const size_t used = strnlen(field, N - 1);
  const size_t bytes = std::min(text.size(), N - 1 - used);
  std::memcpy(field + used, text.data(), bytes);
  field[used + bytes] = '\0';
}

// The model text after its maker prefix: the line camera's and the line sensor's names are found
// anywhere in it, the 1394 prefix is part of the name, the maker's name alone is dropped.
std::string_view model_after_prefix(std::string_view text) {
  // The search runs over the whole text and drops whatever stands before the name: "Vantrel 1394
  // Z6113-10" becomes "Z6113-10". It must come before the prefix tests, which would return that
  // text with its 1394 prefix.
  for (std::string_view name : {k_lineCameraPrefix, k_lineSensorPrefix}) {
    if (size_t at = text.find(name); at != std::string_view::npos) return text.substr(at);
  }
  // Tested before the maker's name, because this prefix begins with it; in the other order the
  // maker part would be cut from a 1394 name too.
  if (platform::starts_with_nocase(text, k_oneNineFourPrefix)) return text;
  if (platform::starts_with_nocase(text, k_makerPrefix)) return text.substr(k_makerPrefix.size());
  return text;
}

}  // namespace

// Fills the identity members that the model rules read. m_model is settled in three steps: maker
// prefix cut, accessory suffix added, head suffix moved out. The rules must not run before the
// last step, since they match patterns against m_model and search m_cameraId for the head suffix.
void view1394::read_model_texts() {
  read_identity_text(*m_grabber, GRABSTR_BUS, m_busText);
  read_identity_text(*m_grabber, GRABSTR_0109, m_infoText);
  read_identity_text(*m_grabber, GRABSTR_CAMERAID, m_cameraId);
  read_identity_text(*m_grabber, GRABSTR_VENDOR, m_vendor);
  char work[k_workModelBytes] = {};
  read_identity_text(*m_grabber, GRABSTR_MODEL, work);
  // The raw text stays in a local buffer, so m_model receives only the name after its prefix. The
  // length is bounded by the buffer, which keeps the view inside it even if no terminator is
  // found.
  put_text(m_model, model_after_prefix(std::string_view(work, strnlen(work, sizeof work))));

  // An exact comparison: a text with anything after this name, a head suffix included, skips the
  // inquiry.
  if (std::string_view(m_model) == k_accessoryModel) {
    int32_t accessory = 0;  // the binning inquiry says whether the accessory is fitted
    // The value is looked at only when the call succeeded; a failed inquiry leaves the model
    // without the accessory suffix.
    if (m_grabber->get_item20070e2(&accessory).succeeded() && (accessory & k_accessoryBits) != 0) {
      append_text(m_model, k_accessorySuffix);
    }
  }
  // The version texts come after the accessory test, in a second call.
  read_identity_text(*m_grabber, GRABSTR_CAMERAVERSION, m_cameraVersion);
  read_identity_text(*m_grabber, GRABSTR_DRIVERVERSION, m_driverVersion);

  // A head suffix ("/2") goes to the camera id; a blank after it, with what follows, back to the
  // model.
  const std::string_view model(m_model);
  // For "Z50116-10B/2 X" the slash is at 10, suffix becomes "/2" and rest " X"; the model ends as
  // "Z50116-10B X" and "/2" is appended to the camera id. Without a slash both texts stay as read.
  const size_t slash = model.find('/');
  if (slash == std::string_view::npos) return;
  // suffix, rest and head are copies, not views, because `model` looks into m_model, which
  // put_text overwrites below.
  std::string suffix(model.substr(slash));
  std::string rest;
  if (const size_t blank = suffix.find(' '); blank != std::string::npos) {
    rest = suffix.substr(blank);
    suffix.resize(blank);
  }
  std::string head(model.substr(0, slash));
  append_text(m_cameraId, suffix);
  put_text(m_model, head + rest);
}

// Runs the identification in its fixed order: texts, options, defaults, then model rules. When the
// options fail it returns false with the texts already read but no model rule applied.
bool view1394::open_camera(const camera_options& options) {
  read_model_texts();
  if (apply_open_options(options).failed()) return false;
  m_seqFramesMin = options.m_internalallocMincountNormal;
  m_recordFramesMin = options.m_internalallocMincountRecording;
  m_keepExposureOption = options.m_disableKeepExposuretime;
  // Cleared before the rules run, since apply_model_rules sets a shortest exposure for some
  // models; clearing it afterwards would lose that value.
  m_minExposureTime = 0;
  m_usbSecond = 0;
  apply_model_rules();
  m_moduleOptions.set(module_option::no_recording, is_model_z6106_or_z50116(m_model));
  return true;
}

// Turns the settled model text into flags, cell sizes and timing kinds. The first three tests are
// independent of each other; from Z50116-10B on they form one else-if chain in which the first
// match wins, so a new narrower pattern has to stand before a broader one.
void view1394::apply_model_rules() {
  // Takes the larger of the two levels, so a rule can lift the API level but not lower one already
  // higher: 300 becomes 310, 320 stays.
  const auto raise_api = [this](int32_t level) { m_apiLevel = std::max(m_apiLevel, level); };
  const char* model = m_model;
  if (matches(model, "Z6113-*")) m_viewModelFlags.set(iidc_view_flag::z6113);
  if (matches(model, "Z6120-*")) {
    m_isZ6120 = 1;
    raise_api(k_apiLevel310);
  }
  if (matches(model, "Z50106-*") || matches(model, "Z50150")) {
    // Only this variant of the Z50106 family shares the exposure limit flag with the Z50150; the
    // settings below hold for the whole family.
    if (matches(model, "Z50106-30B-12BH17*") || matches(model, "Z50150")) {
      m_modelFlags3.set(iidc_model_flag3::long_exposure_limit);
    }
    m_classes.exposureKind = k_exposureKind3;
    m_pixelWidth = m_pixelHeight = k_cell645;
    m_minExposureTime = k_shortestExposure;
    // Two separate version ranges qualify: from 1.3.0 up to but not including 2.0.0, and from
    // 2.2.51 on. Firmware 1.4.0 and 2.2.51 pass, 2.1.0 does not, although it still raises the API
    // level below.
    const bool newFirmware =
        version_at_least(m_cameraVersion, 2, 2, 51) ||
        (!version_at_least(m_cameraVersion, 2, 0, 0) && version_at_least(m_cameraVersion, 1, 3, 0));
    m_modelFlags.set(iidc_model_flag::start_fires_trigger, newFirmware);
    m_modelFlags2.set(iidc_model_flag2::short_exposure_family);
    if (version_at_least(m_cameraVersion, 2, 0, 0)) raise_api(k_apiLevel310);
  }
  if (matches(model, "Z50116-10B*")) {
    m_pixelWidth = m_pixelHeight = k_cell645;
    m_softTrigger = 1;
    m_orientationSupport = k_rotationChoices;
    m_frameTracking.set(frame_tracking::counters_in_frames);
    m_modelFlags.set(iidc_model_flag::start_fires_trigger);
    raise_api(k_apiLevel310);
    // Here the head suffix moved out of the model text is found again; "/1" leads to the firmware
    // notice, "/2" marks the second head.
    const std::string_view id(m_cameraId);
    if (id.find("/1") != std::string_view::npos &&
        iidc_text_below(m_cameraVersion, k_firmwareNoticeBelow, k_firmwareNoticeBytes)) {
      notify_tray_utility(k_trayFirmwareNotice);
    }
    if (id.find("/2") != std::string_view::npos) {
      m_modelFlags.set(iidc_model_flag::second_head);
      m_captureStateFlags.set(capture_state_flag::capturemode_without_imageproc);
      m_secondHead = 1;
    }
    m_modelFlags2.set(iidc_model_flag2::one_head_pair);
    m_modelFlags2.set(iidc_model_flag2::two_head_camera);
  } else if (matches(model, "Z50117-50B*")) {
    m_pixelWidth = m_pixelHeight = k_cell363;
    const iidc_gain_table& contrast = iidc_contrast_gain_table();
    // The gain table is copied into the object's own container.
    m_contrastGainTable.assign(contrast.begin(), contrast.end());
    m_softTrigger = 1;
    m_frameTracking.set(frame_tracking::counters_in_frames);
    m_modelFlags.set(iidc_model_flag::colour_sensor);
    m_modelFlags.set(iidc_model_flag::vendor_processing);
    raise_api(k_apiLevel310);
    m_extraReadoutTime = k_colourExtraReadout;
    m_exposureEndWithFrame = true;                                 // the host may wait for exposure ends
    m_grabber->set_bits_range(k_colourBitsRange.data()).ignore();  // identification writes go unchecked
    if (std::string_view(m_cameraId).find("/2") != std::string_view::npos) m_secondHead = 1;
    // Assigns the whole structure, so a member not named here falls back to its default; the other
    // rules change single members and leave the rest.
    m_classes = {.subarrayKind = k_colourKind,
                 .frametimeKind = k_colourKind,
                 .exposureKind = k_colourKind,
                 .readoutKind = k_colourKind};
    m_modelFlags.set(iidc_model_flag::subarray_in_event_mode, version_at_least(m_cameraVersion, 1, 0, 4));
    m_modelFlags2.set(iidc_model_flag2::one_head_pair);
    m_modelFlags.set(iidc_model_flag::reraises_trigger_group);
  } else if (matches(model, "Z50120") || matches(model, "Z50120-*")) {
    m_viewModelFlags2.set(iidc_view_flag2::independent_binning);
  } else if (matches(model, "Z50121-01*") || matches(model, "Z50121-02*")) {
    raise_api(k_apiLevel310);
    m_orientationSupport = k_rotationChoices;
    m_modelVariant = matches(model, "Z50121-02*") ? 1 : 0;
    m_viewModelFlags2.set(iidc_view_flag2::independent_binning);
  } else if (matches(model, "Z6116-2*") || matches(model, "Z6116-55B*")) {
    apply_emccd_rule();
  } else if (matches(model, "Z50115-2*")) {
    m_modelFlags.set(iidc_model_flag::start_fires_trigger);
    m_modelFlags.set(iidc_model_flag::trigger_register);
    m_pixelWidth = m_pixelHeight = k_cell130;
    // subarrayKind is not among these and keeps its value.
    m_classes.frametimeKind = m_classes.exposureKind = m_classes.readoutKind = k_slowTimingKind;
    m_userBuffers = false;
    init_trigger_register(
        iidc_text_below(m_cameraVersion, k_oldTriggerFirmwareBelow, k_oldTriggerFirmwareBelow.size()));
    write_reg_11e0(true).ignore();  // identification writes go unchecked
  }
}

// The EM-CCD cameras: a gain table and cell by variant, the vendor registers at their start values.
void view1394::apply_emccd_rule() {
  const char* model = m_model;
  // Splits the family in two: these two models get the 1.3e-5 cell and the first gain table, the
  // others that reach this rule, such as Z6116-23B with or without its accessory suffix, the
  // 1.6e-5 cell and the second table.
  if (matches(model, "Z6116-24B*") || matches(model, "Z6116-55B*")) {
    m_pixelWidth = m_pixelHeight = k_cell130;
    const iidc_gain_table& gains = iidc_emgain_table_from10();
    m_sensitivityTable.assign(gains.begin(), gains.end());
    if (matches(model, "Z6116-55B*")) {
      m_modelFlags4.set(iidc_model_flag4::start_trigger_mode_32);
      m_modelFlags4.set(iidc_model_flag4::readout_speeds_1_3);
      m_modelFlags4.set(iidc_model_flag4::exposure_from_interval);
    }
  } else {
    m_pixelWidth = m_pixelHeight = k_cell160;
    const iidc_gain_table& gains = iidc_emgain_table_from4();
    m_sensitivityTable.assign(gains.begin(), gains.end());
    m_viewModelFlags.set(iidc_view_flag::frame_event_object);
    // The parts are passed as numbers, not as text, so 1.9.0 counts as older than 1.10.0 and gets
    // the 1000 ms sleep.
    if (!version_at_least(m_cameraVersion, 1, 10, 0)) {
      m_registerWaitSleepMs = k_oldFirmwareSleepMs;
      m_viewModelFlags.set(iidc_view_flag::slow_register_wait);
    }
  }
  m_captureFlags.set(capture_flag::trigger_emulation);
  m_viewModelFlags.set(iidc_view_flag::emccd);
  // From here on the settings are common to both branches above.
  for (iidc_model_flag bit :
       {iidc_model_flag::start_fires_trigger, iidc_model_flag::emccd_readout_speeds, iidc_model_flag::emccd_gain,
        iidc_model_flag::vendor_processing, iidc_model_flag::emccd_photon, iidc_model_flag::trigger_register}) {
    m_modelFlags.set(bit);
  }
  m_userBuffers = false;
  m_statusRegister = k_emccdStatusRegister;
  m_classes.frametimeKind = m_classes.exposureKind = m_classes.readoutKind = k_emccdTimingKind;
  m_outputTriggerDefaultSource = 1;  // EXPOSURE
  // Repeats the condition of the first branch; a model added to one of the two tests has to be
  // added to the other, or its cell and gain table will not go with its register values.
  init_emccd_vendor_registers(matches(model, "Z6116-24B*") || matches(model, "Z6116-55B*"));
}

}  // namespace zyra
