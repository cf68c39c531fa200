// The small questions the base view asks while it opens, sizes buffers and captures: which event
// stamps the frames, how the views of a frame lie, what the cooler property is, which triggers the
// model has, and how its samples are binned and carried. Each answers from the camera state and
// the properties as they stand.
#include <algorithm>
#include <array>

#include "base/whole_number.h"
#include "frames/image_format.h"
#include "vexa/driver/vexa_view.h"
#include "vexa/features/corrections_update.h"
#include "viewcore/device_values.h"

namespace zyra {
namespace {

namespace pc = pixelcode;

// Camera types whose frames are stamped at the transfer, whatever the events offer.
constexpr std::array<int32_t, 4> k_typesStampedAtTransfer = {102, 104, 105, 118};
// The type whose two-byte pixels may also travel as a twelve-bit type, when "ADS" offers it.
constexpr int32_t k_typeExtraPixel = 118;
constexpr int32_t k_extraPixelBits = 12;
// View layouts: one image, or the views of a split frame side by side.
constexpr int32_t k_layoutSingle = 1;
constexpr int32_t k_layoutSplit = 3;
// Formats of these layouts stay single images in a split view.
constexpr uint32_t k_layoutSingleFamilies[] = {0x0000'0000, 0xA000'0000};
// Formats of these layouts hold a whole frame bundle in one buffer of their own.
constexpr uint32_t k_bundleLayouts[] = {pc::layout_bundle_rows, pc::layout_bundle_stacked};
// The readout class of the cameras whose frames always hold several views.
constexpr int32_t k_classStackedViews = 42;
// Host frame processing that the driver may offer.
constexpr int32_t k_frameprocSixteen = 16;
// Container widths of the samples.
constexpr int32_t k_containerWide = 16;
constexpr int32_t k_containerNarrow = 8;
constexpr int32_t k_wideFromBits = 9;
// The view events after which the driver's own internal trigger fires the next frame; a frame
// counts only when the exposure end does not fire it already.
constexpr std::array<uint16_t, 4> k_eventsFiringAlways = {2, 3, 6, 7};
// The camera type whose depths follow the links its channel carries, and the channel features
// that tell them: a joined channel needs its wide links, and deep pixels its deep links.
constexpr int32_t k_typeLinkDepths = 93;
constexpr uint32_t k_wideLinks = 0x30000;
constexpr uint32_t k_deepLinks = 0x300000;
constexpr int32_t k_deepBits = 12;
constexpr int32_t k_narrowBits = 8;

bool has_layout(uint32_t code, std::span<const uint32_t> layouts) {
  return std::find(layouts.begin(), layouts.end(), code & pc::layout_mask) != layouts.end();
}

}  // namespace

result viewvexa::get_timestamp_event(int32_t& event) {
  const auto& types = k_typesStampedAtTransfer;
  if (std::find(types.begin(), types.end(), m_typeCode) == types.end()) return viewgrab::get_timestamp_event(event);
  event = static_cast<int32_t>(host_event::frame_transferred);
  return ZYRA_OK;
}

result viewvexa::get_timestamp_kind(stamp_kind& kind) {
  kind = get_frameinfo_kind();
  return ZYRA_OK;
}

result viewvexa::get_viewlayout(int32_t& layout) {
  layout = k_layoutSingle;
  if (!is_splitview() && !is_sensormode_duallightsheet()) return ZYRA_OK;
  imageformat format;
  get_device_pixelformat(format).ignore();  // always fills the record
  if (!has_layout(format.code, k_layoutSingleFamilies)) layout = k_layoutSplit;
  return ZYRA_OK;
}

// A camera whose cooler can only be switched by its fan names the fan.
int32_t viewvexa::get_coolerpropid() {
  const bool cooler = readable_value(m_properties, prop_index::sensor_cooler).has_value();
  const bool fan = readable_value(m_properties, prop_index::sensor_cooler_fan).has_value();
  return static_cast<int32_t>(!cooler && fan ? prop_id::sensor_cooler_fan : prop_id::sensor_cooler);
}

bool viewvexa::is_splitview() {
  if (viewgrab::is_splitview()) return true;
  const flags<output_option> output = m_camstate.m_optionBits;
  return output.has(output_option::normal_as_split_view) &&
         (m_camstate.m_cmdAMD.is_allowed('W') || output.has(output_option::split_view_possible));
}

bool viewvexa::is_multiview() {
  return m_camstate.get_readout_class() == k_classStackedViews || is_twoview_sensormode();
}

bool viewvexa::is_internaltrigger_emulated() {
  return needs_emulationthread() &&
         current_int(m_properties, prop_index::trigger_source) == propvalue::trigger_source::internal;
}

bool viewvexa::uses_firetrigger_emulation() { return false; }
bool viewvexa::supports_syncexposure() { return m_camstate.has_mode15_pattern(); }
bool viewvexa::supports_softwaretrigger() { return m_camstate.has_mode14_pattern(); }

bool viewvexa::needs_emulatedevent(uint32_t event_word) {
  if (!m_vexaFlags.has(vexa_driver_flag::internal_trigger_emulated)) return false;
  const auto code = static_cast<uint16_t>(view_event_code(event_word));
  if (code == static_cast<uint16_t>(view_event::frames_captured)) return !m_eventCaps.has(host_event::exposure_end);
  return std::find(k_eventsFiringAlways.begin(), k_eventsFiringAlways.end(), code) != k_eventsFiringAlways.end();
}

result viewvexa::verify_device() {
  if (m_typeCode != k_typeLinkDepths) return ZYRA_OK;
  grab_channel_info info{};
  if (m_grabber == nullptr || m_grabber->get_channel_info(&info).failed()) return ZYRAERR_NOTSUPPORT;
  const auto features = static_cast<uint32_t>(info.feature_mask);
  cmd_ADS& depth = m_camstate.m_cmdADS;
  if (m_grabberMode != 0) {
    if ((features & k_wideLinks) == 0) return ZYRAERR_NOTSUPPORT;
    depth.clear_values();
    if ((features & k_deepLinks) != 0) {
      depth.set_values({k_deepBits, k_narrowBits});
    } else {
      depth.set_values({k_deepBits});
    }
    return ZYRA_OK;
  }
  if ((features & k_deepLinks) == 0) return ZYRAERR_NOTSUPPORT;
  depth.clear_values();
  depth.set_values({k_narrowBits});
  return ZYRA_OK;
}

result viewvexa::load_highcontrast_table() {
  if (!readable_value(m_properties, prop_index::high_contrast_mode).has_value() ||
      !m_camstate.m_optionBits.has(output_option::high_contrast_emulation)) {
    return ZYRA_OK;
  }
  return apply_high_contrast_filter(feature_context());
}

bool viewvexa::has_extrapixeltype() {
  return m_typeCode == k_typeExtraPixel && m_camstate.m_cmdADS.is_value_allowed(k_extraPixelBits);
}

int32_t viewvexa::get_pixelbits_container(int32_t bits) {
  return m_camstate.m_containerMode == container_mode::always_16bit || bits >= k_wideFromBits ? k_containerWide
                                                                                              : k_containerNarrow;
}

void viewvexa::get_currentbinning(int32_t& horizontal, int32_t& vertical) {
  const binning_factors binning = m_camstate.get_binning_hv();
  horizontal = binning.horizontal;
  vertical = binning.vertical;
}

void viewvexa::get_digitalbinning(int32_t& horizontal, int32_t& vertical) {
  horizontal = readable_int(m_properties, prop_index::digitalbinning_horz).value_or(1);
  vertical = readable_int(m_properties, prop_index::digitalbinning_vert).value_or(1);
}

bool viewvexa::is_directcapture_restricted() {
  return m_camstate.m_areaOptionBits.has(area_option::direct_capture_on_demand);
}

bool viewvexa::is_bundle_inonebuffer() {
  return is_framebundle_on() && !has_layout(m_camstate.get_pixelformat().code, k_bundleLayouts);
}

int32_t viewvexa::get_record_extrabytes() { return 0; }

bool viewvexa::supports_frameproc(int32_t code) {
  return code == k_frameprocSixteen && m_camstate.m_featureOptions.has(feature_option::host_processing16);
}

// A software-triggered START capture that the frame events drive runs on its internal trigger
// once the grabber acquires.
result viewvexa::send_acquisitioncommand(int32_t code) {
  const result sent = viewgrab::send_acquisitioncommand(code);
  if (sent.failed() || !m_viewFlags.has(grab_view_flag::frame_event_mode)) return sent;
  zyra_property* source = m_properties.device(prop_index::trigger_source);
  if (source == nullptr || current_int(m_properties, prop_index::trigger_mode) != propvalue::trigger_mode::start ||
      truncated_int(source->get_elementvalue(0)) != propvalue::trigger_source::software) {
    return sent;
  }
  source->set_value(propvalue::trigger_source::internal);
  source->remove_attribute(prop_attr::is_volatile);
  return sent;
}

}  // namespace zyra
