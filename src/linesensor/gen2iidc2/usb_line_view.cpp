/*
 * Runs a line-sensor camera over USB3: it opens the view on a grabber, works out what the camera
 * can do, starts and stops its acquisition and turns frame footers into stamps. Opening fills the
 * model flags, tables and sizes that later calls rely on. Outside a capture the pixel format and
 * footer size are cached; attach_buffers sizes the footer ring from that cache, and
 * setup_captureformat picks the acquisition mode that start_capture_hook turns into a camera
 * command. During a capture, frame events and catch-up calls both pass ring slots to take_footer,
 * which writes the per-frame tables.
 */
#include "linesensor/gen2iidc2/usb_line_view.h"

#include <algorithm>
#include <atomic>
#include <variant>

#include "base/camera_options.h"
#include "base/module_context.h"
#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/camera_versions.h"
#include "linesensor/gen2iidc2/line_capture.h"
#include "linesensor/gen2iidc2/line_limits.h"
#include "linesensor/gen2iidc2/model_settings.h"
#include "linesensor/gen2iidc2/view_rules.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/lut_data_request.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

namespace pi = prop_index;

// A floor: a module level of 300 is raised to 310, while 400 stays 400.
constexpr int32_t k_leastApiLevel = 310;
constexpr int32_t k_lostframeMarginMs = 100;
// Acquisition-command capabilities: the camera has IMAGE BUFFER MODE, and its extra capability.
constexpr uint32_t k_commandsImageBuffer = 0x400;
// Looked at just where the image-buffer bit is set too; finish_init ignores it otherwise.
constexpr uint32_t k_commandsExtra = 0x800;
constexpr uint32_t k_extraAcquisition = 0x1;
constexpr int32_t k_packedPixelType = 3;  // the register map's 12 bits packed
// The register map's acquisition command that writes the stop (register value 1), and its
// capability bit.
constexpr int32_t k_commandStop = 2;
// The command's type and its capability bit happen to have the same value, but one is sent and the
// other is tested against a mask, so they are not interchangeable.
constexpr uint32_t k_commandStopCap = 0x2;
// The older calls' words of the supported-trigger word, in pairs {trigger bit, function bit}.
struct trigger_caps_row {
  uint32_t trigger;
  uint32_t function;
};
// With trigger bits 0x20001 the first two rows match and give 0x40100. update_capabilities then
// adds k_functionTriggered and the line-sensor bit, which makes 0x170100.
constexpr trigger_caps_row k_triggerFunctions[] = {{0x20000, 0x40000}, {0x1, 0x100}, {0x2, 0x200}, {0x4, 0x800000}};
constexpr uint32_t k_functionTriggered = 0x30000;
constexpr uint32_t k_triggerSourceSoftware = 0x4000000;
constexpr uint32_t k_functionSoftware = 0x1000;
constexpr uint32_t k_functionLineSensor = 0x100000;
constexpr uint32_t k_pixelCapMono8 = 0x1;
// One bit out of the two groups is enough to report 16-bit data.
constexpr uint32_t k_pixelCapDeep = 0x6 | 0x18;
constexpr uint32_t k_datatypeMono8 = 0x1;
constexpr uint32_t k_datatypeMono16 = 0x2;
constexpr uint32_t k_functionFooter = 0x4;
constexpr uint32_t k_footerCameraStamp = 0x4;
constexpr uint32_t k_devicememoryAccess = 0x3000002;
// The grabber copies each frame's footer whole into its slot.
constexpr int32_t k_footerTransferMode = 1;

}  // namespace

// The grabber is attached before the camera is opened, since the register access goes through it.
// Each failure returns null, and the unique_ptr then destroys the half-opened view, so the
// destructor must cope with a view that never got its ring or buffers.
std::unique_ptr<viewbase> viewxline2usb::create(const char* registryPath, grabbase3* grabber) {
  if (grabber == nullptr) return nullptr;
  camera_options options{};
  options.m_lostframeMargin = k_lostframeMarginMs;
  const char* path = registryPath != nullptr ? registryPath : "";
  load_module_options(path, nullptr, options, nullptr, true);
  char channelId[GRABSTR_CHANNEL_ID_BYTES] = {};
  // The buffer starts zeroed and its last byte is cleared after the call, so the identifier is a
  // terminated string even if the grabber filled the whole buffer. An empty or unavailable
  // identifier leaves the options of the general key in force.
  if (grabber->get_string(GRABSTR_CHANNEL_ID, channelId, sizeof channelId).succeeded()) {
    channelId[sizeof channelId - 1] = '\0';
    // The camera's own key stands over the channel's.
    if (channelId[0] != '\0') load_module_options(path, channelId, options, nullptr, false);
  }
  const xline2caminfo info{};
  auto view = std::make_unique<viewxline2usb>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  if (!view->open_camera(&options, info, 0)) return nullptr;
  return view;
}

viewxline2usb::viewxline2usb() = default;

// The calibration worker calls back into this view: it stops before the members go.
viewxline2usb::~viewxline2usb() {
  calibration_worker().cancel();
  release_frame_ring(m_frameRing).ignore();
}

bool viewxline2usb::identify_camera(int32_t flags) {
  // The base class must know the camera first; if it does not, neither the level nor the flags are
  // set.
  if (!viewxline2iidc2::identify_camera(flags)) return false;
  m_apiLevel = std::max(module_context::get().api_level(), k_leastApiLevel);
  if (m_cameraOptions->m_flags6.has(camera_flags6::device_memory_access)) m_usbFlags |= usb_model_flag::device_memory;
  return true;
}

bool viewxline2usb::read_capabilities(int32_t) {
  iidc2feature* gains = m_regmap->feature(feature_id::array_of_gain);
  // get_if gives null when the cached feature is of another kind, so a missing or differently
  // shaped gain array leaves m_gainChannels alone. More than one dimension word is required before
  // the first is taken as the channel count.
  const array_cache* array = gains != nullptr && gains->present() ? std::get_if<array_cache>(&gains->cache) : nullptr;
  if (array != nullptr && array->dimensionWords > 1) m_gainChannels = static_cast<int32_t>(array->dimensions[0]);
  return true;
}

// The ranges of the pattern parameter, by family; the pattern the camera showed is shown again.
bool viewxline2usb::configure_from_caminfo(const xline2caminfo&, const char*, int32_t, int32_t) {
  if (!m_regmap->has_test_pattern_parameter()) return true;
  // The pattern is read before the ranges are loaded, because loading selects other patterns on
  // the camera. If this read fails there is nothing to put back, and the last family selected
  // stays in force.
  const std::optional<int32_t> shown = m_regmap->get_test_pattern();
  m_testPatternTable = load_test_pattern_slots(*m_regmap);
  if (shown) m_regmap->set_test_pattern(*shown);
  return true;
}

bool viewxline2usb::make_id_strings() {
  read_iidc2_line_identity(m_identity, *this, *m_grabber, *m_regmap);
  load_model_features();
  return true;
}

bool viewxline2usb::finish_init() {
  // The model is looked up by its name, an unset name counting as empty. A model without a row
  // keeps the defaults and still opens.
  if (const usb_model_row* row = find_usb_model(m_textModel != nullptr ? m_textModel : "")) {
    m_unitAligned = row->unitAligned;
    m_contrastGainTable.assign(row->contrastGains.begin(), row->contrastGains.end());
    // The flags are added to those identify_camera set; an assignment would lose the device-memory
    // bit.
    m_usbFlags |= row->usbFlags;
    m_rtgcIntervalValues.assign(row->rtgcIntervals.begin(), row->rtgcIntervals.end());
    m_multiLineHeights.assign(row->multiLineHeights.begin(), row->multiLineHeights.end());
    // Kept for load_device_block, which passes the list on, so the model row has to be looked up
    // before that step.
    m_versionList = row->limitedVersions;
  }
  // Unlike an unknown model, an unreadable command word stops the opening: the acquisition mode
  // and the start command are both chosen from these capabilities.
  const std::optional<uint32_t> commands = m_regmap->get_acquisition_command_caps();
  if (!commands) return false;
  if ((*commands & k_commandsImageBuffer) != 0) {
    m_usbFlags |= usb_model_flag::image_buffer_mode;
    if ((*commands & k_commandsExtra) != 0) m_acqCapsExtra |= k_extraAcquisition;
  }
  return true;
}

result viewxline2usb::check_requiredversion() {
  if (m_grabber == nullptr) return ZYRA_OK;
  return check_required_version(*m_regmap, *m_grabber, *this);
}

result viewxline2usb::load_device_block() { return keep_limited_version(m_versionList); }

result viewxline2usb::load_sensor_info() {
  // On a view that is already open the features are loaded again, so that the sizes below are the
  // camera's present ones.
  if (m_opened != 0) m_regmap->load_all_features();
  const std::optional<iidc2regionlimits> info = m_regmap->get_image_size_info();
  if (!info) return ZYRAERR_UNREACH;
  const camera_size_info sizes = size_info_of(*info);
  // The sensor size is the largest image the camera allows, and the unit size is set to the same.
  m_unitWidth = m_sensorWidth = sizes.hsizeMax;
  m_unitHeight = m_sensorHeight = sizes.vsizeMax;
  // An unreadable or zero header size leaves m_headerSize as it was.
  if (const std::optional<uint32_t> header = m_regmap->get_header_size(); header && *header != 0)
    m_headerSize = static_cast<int32_t>(*header);
  finish_sensor_info();
  return ZYRA_OK;
}

// The bundle is as high as the camera's image, within its vertical sizes.
void viewxline2usb::update_bundle_height(const group_changes& changes) {
  zyra_property* bundle = m_properties.device(pi::sensor_mode_line_bundle_height);
  zyra_property* mode = m_properties.device(pi::sensor_mode);
  if (bundle == nullptr || mode == nullptr || !m_opening) return;
  // A bundle height makes sense for a sensor mode that takes lines, so a camera offering neither
  // line nor TDI leaves here with the property untouched.
  const bool lines = mode->is_validvalue(line_sensor_mode::line) || mode->is_validvalue(line_sensor_mode::tdi);
  if (!lines) return;
  if (!changes.attributes.none()) {
    const std::optional<iidc2regionlimits> info = m_regmap->get_image_size_info();
    if (!info) return;
    const camera_size_info sizes = size_info_of(*info);
    // This makes the property readable, which the value pass below tests. When both kinds of
    // change arrive together the range is therefore in place before the value.
    bundle->set_attribute(iidc2_attr::read_write);
    bundle->clear_accessflags();
    bundle->set_longrange(sizes.vsizeMin, sizes.vsizeMax, sizes.vsizeStep);
  }
  if (!changes.values.none() && bundle->is_readable()) {
    const std::optional<iidc2rect> rect = m_regmap->get_image_rect();
    // The larger of the two counts wins: an image of 64 lines with 128 stored lines gives a height
    // of 128. An unreadable image size counts as 0, which leaves the stored count.
    const double height = std::max<double>(rect ? rect->vsize : 0, m_regmap->stored_line_count());
    bundle->set_value(height, 0, true);
    bundle->set_default(height);
  }
}

result viewxline2usb::set_bundle_height(int32_t lines) {
  // The sign is tested before the cast, since -1 would otherwise become 4294967295 lines. A
  // refused height marks no group.
  if (lines < 0 || !m_regmap->set_image_vsize(static_cast<uint32_t>(lines))) return ZYRAERR_INVALIDVALUE;
  m_changes.raise(k_bundleChanges);
  return ZYRA_OK;
}

// While no capture runs the pixel format and the footer size are read again, so that the
// capture path never asks the camera.
result viewxline2usb::update_changedgroups() {
  if ((m_opening || m_changes.peek().values.has(prop_group::image_format)) && !is_capturing()) {
    // A format that cannot be read is cached as 0. So is a footer size that is missing or zero,
    // and that 0 later makes attach_buffers drop the ring and get_frameinfo_kind choose the host's
    // counter.
    m_pixelFormatCache = m_regmap->get_pixel_format().value_or(0);
    const std::optional<uint32_t> footer = m_regmap->get_footer_size();
    m_footerSize = footer && *footer > 0 ? static_cast<int32_t>(*footer) : 0;
  }
  return viewxline2base::update_changedgroups();
}

result viewxline2usb::update_capabilities() {
  const uint32_t triggers = m_regmap->get_trigger_mode_caps().value_or(0);
  uint32_t function = 0;
  for (const trigger_caps_row& row : k_triggerFunctions)
    if ((triggers & row.trigger) != 0) function |= row.function;
  // Set when at least one row of the table matched. The software source is tested after it, so a
  // camera with a software trigger alone does not get this word.
  if (function != 0) function |= k_functionTriggered;
  if ((triggers & k_triggerSourceSoftware) != 0) function |= k_functionSoftware;
  m_legacyCaps = function | k_functionLineSensor;
  m_pixelFormatCaps = m_regmap->get_pixel_format_caps();
  m_datatypeCaps = 0;
  if ((m_pixelFormatCaps & k_pixelCapMono8) != 0) m_datatypeCaps |= k_datatypeMono8;
  if ((m_pixelFormatCaps & k_pixelCapDeep) != 0) m_datatypeCaps |= k_datatypeMono16;
  m_bitstypeCaps = 1;
  m_functionCaps = 1;
  if ((m_footerBits & k_footerCameraStamp) != 0) m_functionCaps |= k_functionFooter;
  if (has_devicememory_access()) m_deviceMemoryCaps |= k_devicememoryAccess;
  // Cleared first, so that a camera without a LUT switch reports no access. With one, the word
  // depends on the LUT mode's present attributes, which must be up to date by then.
  m_lutDataCaps = 0;
  if (m_regmap->has_lut_enable()) {
    const zyra_property* mode = m_properties.device(pi::intensity_lut_mode);
    m_lutDataCaps =
        lut_access_word(mode != nullptr ? mode->get_attribute() : flags<prop_attr>{}, can_setdata_duringcapture());
  }
  return ZYRA_OK;
}

result viewxline2usb::get_device_pixelformat(imageformat& format) {
  format = imageformat{};
  const int32_t type = pixel_format_type();
  // The type comes from the cached pixel format path and is reused for the packing flag below, so
  // code and flag describe the same format.
  format.code = device_format_code(type, {.link = link_kind::usb3});
  // Packed 12-bit rows hold three bytes for every two pixels.
  if (type == k_packedPixelType) format.flags |= imageformat_packed12;
  return ZYRA_OK;
}

result viewxline2usb::get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  limits = subarraylimits{};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (horizontal == 0) vertical = 1;
  if (vertical == 0) return ZYRAERR_UNREACH;
  const std::optional<iidc2regionlimits> info = m_regmap->get_image_size_info();
  if (!info) return ZYRAERR_UNREACH;
  fill_camera_limits(limits, size_info_of(*info), std::nullopt);
  return ZYRA_OK;
}

result viewxline2usb::setup_captureformat(int32_t& frames) {
  // The ring counter and the footer count start again together, before frames of the new capture
  // arrive.
  m_ringIndex = 0;
  m_frameRing.reset_counter();
  // Frame events read no register: the footers of a bundle are counted here, once.
  m_footersOff = is_datareduction_on();
  // The number of footers each frame event accounts for. Without bundling it is 1; with bundling
  // an unreadable or negative bundle number becomes 0.
  m_footerBundle =
      is_framebundle_on() ? std::max(0, truncated_int(m_regmap->get_frame_bundle_number().value_or(0))) : 1;
  const usb_acquisition_words words = usb_acquisition_mode(
      frames, (m_usbFlags & usb_model_flag::image_buffer_mode) != 0, (m_acqCapsExtra & k_extraAcquisition) != 0);
  // The grabber gets the mode before it is stored. If it refuses, m_acqMode keeps its former value
  // and the capture is not set up.
  if (m_grabber != nullptr) ZYRA_TRY(m_grabber->set_item1007051(static_cast<int32_t>(words.mode)));
  m_acqMode = words.mode;
  return viewgrab::setup_captureformat(frames);
}

result viewxline2usb::start_capture_hook(int32_t frames) {
  // The camera's command comes last, so the grabber and the calibration are ready before the first
  // frame can be sent. A failure in either returns with the camera still idle.
  ZYRA_TRY(viewgrab::start_capture_hook(frames));
  ZYRA_TRY(start_calibration_capture());
  // The state follows from the mode setup_captureformat stored, so that call must come first. A
  // mode the camera has no command for ends here with nothing sent.
  const std::optional<int32_t> state =
      usb_acquisition_state(m_acqMode, m_regmap->get_acquisition_command_caps().value_or(0));
  if (!state) return ZYRAERR_CAMERAWRITEFAIL;
  m_regmap->send_acquisition_command(*state, true);
  return ZYRA_OK;
}

result viewxline2usb::stop_capture() {
  // The grabber is stopped before the camera, and if that fails the camera gets no stop command. A
  // camera that lacks the command, or whose capabilities cannot be read, is not treated as an
  // error.
  ZYRA_TRY(viewgrab::stop_capture());
  const std::optional<uint32_t> caps = m_regmap->get_acquisition_command_caps();
  if (caps && (*caps & k_commandStopCap) != 0) m_regmap->send_acquisition_command(k_commandStop, true);
  return ZYRA_OK;
}

// ---- Frame footers ----

// With footers each buffer frame gets a footer slot, which the grabber fills beside the frame.
result viewxline2usb::attach_buffers(uint8_t* const* frames, int32_t count, int32_t kind) {
  ZYRA_TRY(viewgrab::attach_buffers(frames, count, kind));
  if (m_frameIndexRingSize < 0) return ZYRA_OK;
  // A ring left from an earlier attachment is released here, so that on_frametransferred finds it
  // empty and does not read footers of a former format.
  if (m_footerSize <= 0) {
    m_frameRing.release();
    return ZYRA_OK;
  }
  // The byte order is fixed for the whole attachment, and take_footer parses each slot with it.
  const bool little =
      readable_equals(m_properties, pi::image_footer_format, propvalue::image_footer_format::z50117_50u_52);
  m_footerLayout = little ? footer_layout::format3 : footer_layout::big_endian;
  // Failing to make the ring does not fail the attachment: frames are still delivered, without
  // footer stamps.
  if (!m_frameRing.make(static_cast<uint32_t>(m_footerSize), m_frameIndexRingSize)) return ZYRA_OK;
  m_grabber->set_transferbuffer(m_frameRing.table(), m_frameRing.count(), k_footerTransferMode, m_footerSize)
      .ignore();  // a grabber that takes no ring leaves the footers 0
  return ZYRA_OK;
}

result viewxline2usb::release_buffers() {
  // The frames are released before the footer slots, because the grabber was given the slot table
  // and may use it as long as its buffers are attached. The footer ring goes even if the first
  // release fails, and that failure is what the caller gets.
  const result released = viewgrab::release_buffers();
  release_frame_ring(m_frameRing).ignore();
  return released;
}

// The camera's counter stamps the frames that carry footers; the others the host's.
stamp_kind viewxline2usb::get_frameinfo_kind() {
  return m_footerSize > 0 ? stamp_kind::device_micros : stamp_kind::host_counter;
}

// The time counter goes into the stamp ring, the frame number and the second word into the
// per-frame tables of the slot.
void viewxline2usb::take_footer(int32_t slot) {
  const iidc2footerstamp stamp = parse_footer(m_frameRing.footer(slot), m_footerLayout);
  m_frameTimes.put_counter(stamp.timeCounter);
  // The tables can be shorter than the ring, so each is checked by itself. The stores are atomic
  // because other threads may read the entries; being relaxed, they do not promise a reader that
  // both words belong to the same frame.
  const auto at = static_cast<size_t>(slot);
  if (at < m_frameTable2.size()) std::atomic_ref(m_frameTable2[at]).store(stamp.frameNumber, std::memory_order_relaxed);
  if (at < m_frameTable3.size()) std::atomic_ref(m_frameTable3[at]).store(stamp.thirdWord, std::memory_order_relaxed);
  ++m_ringIndex;
}

// A frame event takes its frame's footers; without a ring the frames come with stamps 0.
result viewxline2usb::on_frametransferred(viewbase*, uint32_t, double) {
  if (m_frameTimes.kind() != stamp_kind::device_micros) {
    m_hostStamps.on_event(*this, host_event::frame_transferred);
    return ZYRA_OK;
  }
  // With data reduction on, or without a ring, there are no footers to take and the event is
  // accepted as it is.
  if (m_footersOff || m_frameRing.empty()) return ZYRA_OK;
  // One event may stand for a whole bundle: with a bundle of 4 the ring is told of four frames,
  // and take_footer runs for the slots it hands back.
  m_frameRing.take_reported(m_footerBundle, [this](int32_t slot) { take_footer(slot); });
  return ZYRA_OK;
}

void viewxline2usb::catch_up_devicestamps(int64_t end) {
  if (m_frameTimes.kind() != stamp_kind::device_micros) return m_hostStamps.catch_up(*this, end);
  // The same conditions as in on_frametransferred, so both ways of taking footers agree on when
  // the ring is in use. Here the ring is read up to a given frame and not by bundle.
  if (m_footersOff || m_frameRing.empty()) return;
  m_frameRing.take_through(end, [this](int32_t slot) { take_footer(slot); });
}

// The camera starts its counters again where the host left the stamps to it.
result viewxline2usb::prepare_device_stamps() {
  // The two producers together decide which counters to reset. A result of 0 leaves the camera
  // untouched, and a refused reset is reported as an invalid value.
  const uint32_t reset = footer_resets_for_producers(current_int(m_properties, pi::time_stamp_producer),
                                                     current_int(m_properties, pi::frame_stamp_producer));
  if (reset != 0 && !m_regmap->reset_footer(reset)) return ZYRAERR_INVALIDVALUE;
  return ZYRA_OK;
}

uint8_t* viewxline2usb::get_device_frame(int32_t index) { return m_frameRing.footer_buffer(index); }

}  // namespace zyra
