/*
 * Builds an IIDC camera view, carries it through opening, and exchanges its configuration record
 * with a companion. For an IEEE 1394 channel, the factory attaches the grabber and then has the
 * view identify its camera. Open options settle model flags and property attributes, `open` adds
 * per-model frame handling around the base open, and `init_propertylist` puts the camera in a
 * known state before the first property refresh. The configuration methods gather the view's
 * settings into one record and write or compare it through `m_trigger`, which may be null.
 * `m_videoModeCopy` carries the one field that cannot be read back between those calls.
 */
#include "iidc/iidc_view.h"

#include "iidc/identity_texts.h"
#include "iidc/iidc_groups.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/model_match.h"
#include "base/module_context.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// Serves twice: as the floor for the view's own API level, and as the level given to properties
// that a host option reveals.
constexpr int32_t k_leastApiLevel = 300;
constexpr int32_t k_property2Level = 310;
// Seconds, so 125 microseconds are added to each frame period.
constexpr double k_1394Overhead = 0.000125;
constexpr int32_t k_1394TraceCode = 0x1000F;
constexpr int32_t k_rotationChoices = 3;
// The horizontal factor of a binning key counts in units of the vertical field's range.
constexpr int32_t k_binningKeyHorizontalUnit = 0x10000;

// "trigger.softwarestart" bits.
constexpr int32_t k_softwareStartSync = 0x1;
constexpr int32_t k_softwareStartSecond = 0x8;
constexpr int32_t k_softwareStartAtStart = 0x100;

// Host option bits of `apply_moduleoptions`.
constexpr uint32_t k_colourModeMask = 0x3;
constexpr uint32_t k_showIntegout = 0x4;
constexpr uint32_t k_showOemCutoff = 0x8;
constexpr uint32_t k_preferredRateInternal = 0x80;
constexpr uint32_t k_highSpeedTiming = 0x4000;

constexpr std::string_view k_usb3Bus = "USB3";
constexpr int32_t k_readoutDirectionPair = 0x1;
constexpr int32_t k_readoutDirectionBothForward = 2;
constexpr int32_t k_triggerModeNormal = 1;
constexpr int32_t k_triggerMode32 = 32;
constexpr int32_t k_bundleModeOn = 1;
constexpr int32_t k_cameraStampBit = 0x4;
constexpr int32_t k_backFocusBankProperty = 0x00804040;
constexpr double k_backFocusBanks = 3;

constexpr std::string_view k_quirkModelOldFirmware = "1.03.00";
// The seven characters of "1.03.00" and the terminating zero.
constexpr size_t k_quirkVersionBytes = 8;

// Raised after a configuration write. The rebuild mask is the re-read mask plus bit 0x8, so that
// one group has its attributes rebuilt without its values being read again.
constexpr flags<prop_group> k_configRereads = flags<prop_group>::from_word(0x30506);
constexpr flags<prop_group> k_configRebuilds = flags<prop_group>::from_word(0x3050E);

// Each index goes through `property_at`, which dereferences the lookup directly, so each must
// exist in the device list by the time `apply_open_options` runs.
constexpr std::array<uint32_t, 12> k_derivedSizes{
    prop_index::image_width,      prop_index::image_height,           prop_index::image_rowbytes,
    prop_index::image_framebytes, prop_index::image_top_offset_bytes, prop_index::frame_width,
    prop_index::frame_height,     prop_index::frame_rowbytes,         prop_index::frame_framebytes,
    prop_index::buffer_rowbytes,  prop_index::buffer_framebytes,      prop_index::buffer_top_offset_bytes};
constexpr flags<prop_attr> k_derivedSizeAttributes = prop_attr::readable | prop_attr::not_fixed;
constexpr flags<prop_attr> k_readOnlyChoice = prop_attr::readable | prop_attr::needs_device;

}  // namespace

// The answer of a group that has no volatile values and therefore does not override this.
result iidc_group::read(zyra_property&, int32_t) { return ZYRAERR_NOTIMPLEMENT; }

// An empty optional means the group has no rounding of its own. That differs from a failed result,
// which is an answer and would stop the view from applying its own rounding.
std::optional<result> iidc_group::query(zyra_property&, double&, int32_t) { return std::nullopt; }

// Equal factors give the plain factor: 2 by 2 is 2. Unequal ones are packed: 4 horizontal by 2
// vertical is 0x40002, and 1 by 2 is 0x10002. Keys above 0x10000 are thus the split ones, which is
// what `is_variant_split_binning` tests. The vertical factor must stay below 0x10000 or it would
// run into the horizontal field.
int32_t iidc_binning_key(int32_t horizontal, int32_t vertical) {
  return horizontal == vertical ? vertical : horizontal * k_binningKeyHorizontalUnit + vertical;
}

// The sweep is given a reference to this view, so it must not outlive it; the destructors reset it
// explicitly.
viewiidc::viewiidc() {
  m_apiLevel = std::max(module_context::get().api_level(), k_leastApiLevel);
  install_core_groups(*this);
  m_backFocus = std::make_unique<iidc_backfocus_sweep>(*this);
}

// The workers and the pipe go before the members they call into.
viewiidc::~viewiidc() {
  // For a `view1394win` these three steps have already run in its own destructor, so each must
  // tolerate being run twice.
  stop_workers(false);
  stop_pipelink();
  m_backFocus.reset();
  // Closed only after the workers have stopped. It is null on models that do not wait for frames.
  if (m_frameEvent) m_frameEvent->close();
}

view1394::view1394() {
  m_userBuffers = true;
  m_transferOverhead = k_1394Overhead;
}

view1394win::view1394win() { m_triggerTraceCode = k_1394TraceCode; }

// The workers call into the whole view: they stop before any part of it goes.
view1394win::~view1394win() {
  // Once this body returns, the object counts as a `view1394`, and a virtual call from a worker
  // still running would no longer reach the overrides of the full type.
  stop_workers(false);
  stop_pipelink();
  m_backFocus.reset();
}

// Returns null for a null grabber, a failed attach or a failed identification. The half-built view
// is then destroyed by its `unique_ptr`, so the destructors must also cope with a view that never
// opened.
std::unique_ptr<viewbase> view1394win_create(grabbase3* grabber, const camera_options& options, int32_t apiLevel) {
  if (grabber == nullptr) return nullptr;
  auto view = std::make_unique<view1394win>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  if (options.m_property2Level >= k_property2Level) {
    // Done before `open_camera`, so identification already sees the final level. With both levels
    // at 300 the result is 310; a caller's 320 stays 320. Below the option threshold, `apiLevel`
    // is not used at all.
    view->m_apiLevel = std::max({view->m_apiLevel, apiLevel, k_property2Level});
  }
  if (!view->open_camera(options)) return nullptr;
  return view;
}

void viewiidc::set_identity_pointers() {
  m_textBus = m_busText;
  m_text0109 = m_infoText;
  m_text010B = m_spareText;
  m_textCameraId = m_cameraId;
  m_textVendor = m_vendor;
  m_textModel = m_model;
  m_textCameraVersion = m_cameraVersion;
  m_textDriverVersion = m_driverVersion;
}

// Must run before `open`, which consults the corner-readout flag set here.
result viewiidc::apply_open_options(const camera_options& options) {
  if ((options.m_triggerSoftwarestart & k_softwareStartAtStart) != 0) m_softwareStart = 1;
  // The sync bit counts only together with this one: 0x9 sets both fields, 0x8 only
  // `m_softTrigger`, and 0x1 alone sets neither.
  if ((options.m_triggerSoftwarestart & k_softwareStartSecond) != 0) {
    m_softTrigger = 1;
    if ((options.m_triggerSoftwarestart & k_softwareStartSync) != 0) m_softTriggerMode = 1;
  }
  // Three-way option: positive offers the rotation choices, negative removes orientation support,
  // and zero leaves it as it was.
  if (options.m_enableRotate > 0) m_orientationSupport = k_rotationChoices;
  if (options.m_enableRotate < 0) m_orientationSupport = 0;
  if (options.m_flags4.has(camera_flags4::disable_auto_cornerreadout)) {
    m_modelFlags.set(iidc_model_flag::no_auto_corner_readout);
  }
  if (options.m_flags5.has(camera_flags5::sensormode_normal_work_as_splitview)) {
    m_modelFlags2.set(iidc_model_flag2::normal_as_splitview);
  }
  m_internalEmulation = options.m_flags1.has(camera_flags1::internal_emulation);
  // The bus text must match exactly; on another bus the host's option is ignored.
  if (std::string_view(m_busText) == k_usb3Bus) m_digitalBinningSupport = options.m_supportDigitalBinning;
  set_identity_pointers();
  load_model_features();
  property_at(prop_index::bit_per_channel).set_attribute(k_readOnlyChoice);
  property_at(prop_index::colortype).set_attribute(prop_attr::readable);
  for (uint32_t index : k_derivedSizes) property_at(index).set_attribute(k_derivedSizeAttributes);
  property_at(prop_index::bit_per_channel).clear_accessflags();
  property_at(prop_index::colortype).clear_accessflags();
  return ZYRA_OK;
}

result viewiidc::open(callback_fromview* owner) {
  // Set before anything else, so that `is_initialising` already answers true for whatever the base
  // open calls.
  m_opening = true;
  if (match_model_pattern(m_model, "Z6116-2*") && !m_modelFlags.has(iidc_model_flag::no_auto_corner_readout)) {
    m_modelFlags.set(iidc_model_flag::auto_corner_readout);
  }
  // The result is held rather than returned at once: the bridge hint, the frame tracking and the
  // frame event below are set up either way, and a failure is reported after them.
  const result opened = viewgrab::open(owner);
  if (is_keeppriority()) m_grabber->set_item2002132(1).ignore();  // a hint to the bridge
  if (match_model_pattern(m_model, "Z50116-10B*")) {
    subarraylimits limits{};
    int32_t horizontal = 1;
    int32_t vertical = 1;
    constexpr int32_t k_fullWidth = 1392;
    constexpr int32_t k_fullHeight = 1040;
    // Both maxima must match. `get_subarray_limits` takes the binning by reference, so the two
    // factors are variables and not literals.
    if (get_subarray_limits(limits, horizontal, vertical).succeeded() && limits.h_size.max == k_fullWidth &&
        limits.v_size.max == k_fullHeight) {
      m_frameTracking.clear(frame_tracking::counters_in_frames);
    }
  }
  if (match_model_pattern(m_model, "Z6116-2*") || match_model_pattern(m_model, "Z6116-55B*") ||
      match_model_pattern(m_model, "Z50115-2*")) {
    int32_t extra = 0;
    // Three outcomes: a positive count marks frames as carrying a stamp, a zero count records only
    // that the question was answered, and a failed call leaves both flags alone.
    if (m_grabber->get_frame_extrabytes(&extra).succeeded()) {
      if (extra > 0) {
        m_frameTracking.set(frame_tracking::embedded_stamp);
        m_frameHeaderFlag = true;
      }
      m_captureFlags.set(capture_flag::frame_extras_known);
    }
  }
  if (m_viewModelFlags.has(iidc_view_flag::frame_event_object) && !m_frameEvent) {
    // Made once: an exposure write may wait on it while the host opens the camera again.
    m_frameEvent = std::make_unique<syncEvent>();
    m_frameEvent->create();  // auto-reset: each wait is for the next frame; without a handle waits answer at once
  }
  if (opened.failed()) return opened;
  if (m_colorMode == 1 || m_colorMode == 2) set_datatype(m_datatype).ignore();  // the camera keeps its coding
  return ZYRA_OK;
}

result viewiidc::finish_open() {
  apply_trigger_settings(false).ignore();  // a camera that keeps its trigger still opens
  return ZYRA_OK;
}

// A missing trigger group counts as success here, because such a camera simply keeps its own
// trigger and must still open. The configuration methods answer ZYRAERR_NOTSUPPORT in the same
// case.
result viewiidc::apply_trigger_settings(bool force) {
  return m_trigger ? m_trigger->apply_trigger_settings(force) : result{ZYRA_OK};
}

// The camera is written first and the properties refreshed afterwards, so the groups read the
// state set here. Optional features may refuse their writes without harm; only the refresh and the
// base's own step can fail the call.
result viewiidc::init_propertylist() {
  int32_t directions = 0;
  if (m_grabber->get_item2007460(&directions).succeeded() && (directions & k_readoutDirectionPair) != 0) {
    m_grabber->set_item2007473(k_readoutDirectionBothForward).ignore();  // a camera without it reads one way
  }
  const int32_t firstMode =
      m_modelFlags4.has(iidc_model_flag4::start_trigger_mode_32) ? k_triggerMode32 : k_triggerModeNormal;
  // With a trigger group the mode goes through it, which leaves the host's trigger and its held
  // legacy code as they are. Otherwise the bridge is written directly.
  if (m_trigger) {
    m_trigger->apply_bridgemode(firstMode).ignore();  // the trigger group reads the mode back
  } else {
    m_grabber->set_trigger_mode(firstMode).ignore();
  }
  // Key 1 is the 1 by 1 binning key, so this is the unbinned size. Without an answer the stored
  // sensor size stays.
  if (const std::optional<std::pair<int32_t, int32_t>> size = get_bridge_imagesize(1)) {
    m_sensorWidth = size->first;
    m_sensorHeight = size->second;
  }
  int32_t pixelMaximum = 0;
  // A zero or negative answer is dropped, leaving the optional empty, so readers can tell that the
  // grabber gave no usable maximum.
  if (m_grabber->get_item1001371(&pixelMaximum).succeeded() && pixelMaximum > 0) m_pixelMaximum = pixelMaximum;
  // With null outputs the call serves purely as a test that the camera has the property.
  if (m_grabber->get_property_attr(prop_id::timing_frame_skip_number, nullptr, nullptr, nullptr, nullptr).succeeded()) {
    m_grabber->set_property_value(prop_id::timing_frame_skip_number, 0).ignore();  // the timing group reads it back
  }
  if (m_modelFlags.has(iidc_model_flag::frame_bundles)) {
    double initial = 0;
    // The bundle length is put back to its initial value before bundling is switched on. The mode
    // is switched on even when the length cannot be read.
    if (m_grabber->get_property_attr(prop_id::framebundle_number, nullptr, nullptr, nullptr, &initial).succeeded()) {
      m_grabber->set_property_value(prop_id::framebundle_number, initial).ignore();  // unchecked at open
    }
    m_grabber->set_framebundle_mode(k_bundleModeOn).ignore();
  }
  int32_t extended = 0;
  if (m_grabber->get_extfeature_inq(&extended).succeeded() && (extended & k_cameraStampBit) != 0) {
    m_grabber->set_property_value(prop_id::image_camera_stamp, 0).ignore();  // stamps stay off until asked
  }
  init_outputtrigger_channels().ignore();  // a camera without output triggers has nothing to set
  publish_stamp_producers();
  // Comes after all the writes above, whose effects the refresh picks up.
  if (const result updated = update_properties(); updated.failed()) return updated;
  // Looked up after the refresh, so the test sees the attributes the refresh left. The pointer is
  // null when the device list lacks the property.
  if (const zyra_property* target = m_properties.device(prop_index::back_focus_position_target);
      target != nullptr && target->is_writable()) {
    m_grabber->set_property_value(k_backFocusBankProperty, k_backFocusBanks).ignore();
  }
  return viewbase::init_propertylist();
}

// Bits add up: 0x4081 selects colour mode 1, the internal preferred rate and high-speed timing. A
// clear bit undoes nothing that was set earlier.
result viewiidc::apply_moduleoptions(uint32_t options) {
  const uint32_t colour = options & k_colourModeMask;
  // Colour values 0 and 3 leave the present mode unchanged.
  if (colour == 1 || colour == 2) m_colorMode = static_cast<int32_t>(colour);
  // The constructor never starts `m_apiLevel` below this level.
  if ((options & k_showIntegout) != 0) property_at(prop_index::timing_integout).set_level(k_leastApiLevel);
  if ((options & k_showOemCutoff) != 0) {
    property_at(prop_index::oem_cut_off_image_width).set_level(k_leastApiLevel);
    property_at(prop_index::oem_cut_off_image_height).set_level(k_leastApiLevel);
  }
  if ((options & k_preferredRateInternal) != 0) m_modelFlags2.set(iidc_model_flag2::preferred_rate_internal);
  if ((options & k_highSpeedTiming) != 0) m_modelFlags4.set(iidc_model_flag4::high_speed_timing);
  return ZYRA_OK;
}

// The quirk code is ignored; the answer depends on the model alone, or on the model and the
// present settings.
bool viewiidc::has_modelquirk(int32_t) {
  if (match_model_pattern(m_model, "Z50106-*") || match_model_pattern(m_model, "Z50150")) {
    return true;  // both firmware generations have it; the answer's kind is `modelquirk_kind`
  }
  if (match_model_pattern(m_model, "Z50117-22CU")) {
    // Depends on settings as well as the model: a software start together with a software trigger
    // does not have the quirk, so the answer can differ between two opens of one camera.
    return m_modelFlags.has(iidc_model_flag::start_fires_trigger) && m_softwareStart == 1 && m_softTrigger == 0;
  }
  return false;
}

int32_t viewiidc::modelquirk_kind() {
  if (match_model_pattern(m_model, "Z50106-*") || match_model_pattern(m_model, "Z50150")) {
    // The firmware version decides only between kinds 1 and 2; these models never answer 0.
    return iidc_text_below(m_cameraVersion, k_quirkModelOldFirmware, k_quirkVersionBytes) ? 2 : 1;
  }
  return has_modelquirk(0) ? 1 : 0;
}

// ---- Camera configuration ----

result viewiidc::fill_cameraconfig(video_mode_record& record) {
  int32_t horizontal = 1;
  int32_t vertical = 1;
  // Replaces the 1 by 1 defaults with the current factors.
  get_currentbinning(horizontal, vertical);
  record.binning = iidc_binning_key(horizontal, vertical);
  iidc_rect rect;
  // On this failure the record already holds the binning, so callers must discard it.
  if (!calc_subarray_rect(rect)) return ZYRAERR_INVALIDSUBARRAY;
  record.hpos = rect.left;
  record.vpos = rect.top;
  record.hsize = rect.width;
  record.vsize = rect.height;
  record.colourCoding = datatype_to_colorcoding(m_datatype);
  // Both codes stay 0 when there is no trigger group to derive them.
  record.triggerCode1 = record.triggerCode2 = 0;
  if (m_trigger) ZYRA_TRY(m_trigger->derive_triggermode(record.triggerCode1, record.triggerCode2));
  // The record numbers polarity the other way round from the property: property value 2 is stored
  // as 1, and anything else as 2.
  record.polarity = current_int(m_properties, prop_index::trigger_polarity) == 2 ? 1 : 2;
  // A property that cannot be read gives 0 instead of failing the whole record.
  record.exposure = readable_value(m_properties, prop_index::exposure_time).value_or(0);
  record.exposureControl = readable_int(m_properties, prop_index::exposure_time_control).value_or(0);
  return ZYRA_OK;
}

// `companion_status` is one of the `k_videoMode` values and decides how far a differing camera may
// be changed.
result viewiidc::write_cameraconfig(int32_t companion_status) {
  if (!m_trigger) return ZYRAERR_NOTSUPPORT;
  video_mode_record record;
  ZYRA_TRY(fill_cameraconfig(record));
  ZYRA_TRY(m_trigger->set_videomode_record(record, companion_status));
  // Remembered only after a successful write, since `check_cameraconfig` takes it as what the
  // camera holds.
  m_videoModeCopy.exposureControl = record.exposureControl;
  // Marks the affected groups for the next refresh, which brings the properties in line with the
  // written record.
  m_changes.raise(k_configRereads, k_configRebuilds);
  return ZYRA_OK;
}

// False covers both a real difference and a comparison that could not be made, whether for lack of
// a trigger group or because either record could not be obtained.
bool viewiidc::check_cameraconfig() {
  if (!m_trigger) return false;
  video_mode_record camera;
  video_mode_record mine;
  if (m_trigger->get_videomode_record(camera).failed() || fill_cameraconfig(mine).failed()) return false;
  // The bridge has no exposure control to read: the camera has the one last written with the
  // configuration.
  camera.exposureControl = m_videoModeCopy.exposureControl;
  // Polarity takes part only while the property is effective; otherwise a difference in it does
  // not count as a mismatch.
  const zyra_property* polarity = m_properties.device(prop_index::trigger_polarity);
  const bool comparePolarity = polarity != nullptr && polarity->get_attribute().has(prop_attr::effective);
  return camera.binning == mine.binning && camera.hpos == mine.hpos && camera.vpos == mine.vpos &&
         camera.hsize == mine.hsize && camera.vsize == mine.vsize && camera.colourCoding == mine.colourCoding &&
         camera.triggerCode1 == mine.triggerCode1 && camera.triggerCode2 == mine.triggerCode2 &&
         (!comparePolarity || camera.polarity == mine.polarity) && camera.exposureControl == mine.exposureControl &&
         camera.exposure == mine.exposure;
}

// The companion gets what this camera runs, read back from the bridge in the form the companion's
// own record apply compares and writes.
result viewiidc::get_videomode(video_mode_record& record) {
  if (!m_trigger) return ZYRAERR_NOTSUPPORT;
  // Read into the kept copy rather than straight into `record`, so the exposure control remembered
  // there can go along to the companion. On failure `record` is left untouched.
  ZYRA_TRY(m_trigger->get_videomode_record(m_videoModeCopy));
  record = m_videoModeCopy;
  return ZYRA_OK;
}

result viewiidc::set_videomode(const video_mode_record& record) {
  if (!m_trigger) return ZYRAERR_NOTSUPPORT;
  // Applies without the checks for a busy companion, so every differing setting may be written,
  // whereas `write_cameraconfig` passes on the status it is given.
  return m_trigger->set_videomode_record(record, k_videoModeApply);
}

}  // namespace zyra
