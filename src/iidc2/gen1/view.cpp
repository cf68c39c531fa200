/*
 * Creates the view of one camera, identifies the camera and opens it for use. The factory attaches
 * the grabber first, because identification builds the register map on it and reads the camera's
 * texts through both. Identification then settles the model flags, quirks and fixed property
 * attributes that the open step and the property groups test later. Module options must be applied
 * before the open, which consults them to decide whether a camera may run in limited mode. The
 * open can be repeated on the same view, and a later one reloads the features first.
 */
#include "iidc2/gen1/view.h"
#include "iidc2/common/attribute_words.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/module_context.h"
#include "bridge/grab_object.h"
#include "iidc2/common/camera_versions.h"
#include "iidc2/common/version_texts.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_leastApiLevel = 310;
// Reaches a view only through default options: a caller's own options replace the whole structure,
// margin included.
constexpr uint32_t k_lostframeMarginMs = 100;
constexpr const char* k_genericModel = "VANTREL IIDC2 Based Camera";

// The module options the enumeration hands the view.
constexpr uint32_t k_optionLimitedMode = 0x400;
constexpr uint32_t k_optionDeviceMemoryArea = 0x800;
constexpr uint32_t k_optionAuxDataBuffers = 0x1000;

// The older calls' trigger-start option that makes every internal capture start with a software trigger.
constexpr int32_t k_softwareStartBit = 0x100;

// Attribute words of the properties the view fixes at identification.

constexpr uint32_t k_geometryFigures[] = {
    prop_index::image_width,      prop_index::image_height,           prop_index::image_rowbytes,
    prop_index::image_framebytes, prop_index::image_top_offset_bytes, prop_index::frame_width,
    prop_index::frame_height,     prop_index::frame_rowbytes,         prop_index::frame_framebytes,
    prop_index::buffer_rowbytes,  prop_index::buffer_framebytes,      prop_index::buffer_top_offset_bytes,
};

}  // namespace

// The caller owns the result, and null stands for each kind of failure: no grabber, a refused
// attachment or a failed identification. In the last two cases the half-built view is destroyed on
// return.
std::unique_ptr<viewbase> viewiidc2_create(grabbase3* grabber, const camera_options* options) {
  if (grabber == nullptr) return nullptr;
  auto view = std::make_unique<viewiidc2>();
  if (!view->attach_grabber(grabber, nullptr)) return nullptr;
  camera_options zeros = default_camera_options();
  zeros.m_lostframeMargin = k_lostframeMarginMs;
  if (view->open_camera(options != nullptr ? *options : zeros).failed()) return nullptr;
  return view;
}

viewiidc2::viewiidc2() : m_options(std::make_unique<camera_options>(default_camera_options())) {
  m_options->m_lostframeMargin = k_lostframeMarginMs;
}

viewiidc2::~viewiidc2() {
  // Shutdown happens here because, once this body ends, the members of this class are destroyed
  // and virtual calls no longer reach its overrides.
  stop_workers(false);
  stop_pipelink();
  // A ring still handed to the grabber is taken back from it before it is freed.
  if (!m_footers.empty()) release_footer_ring().ignore();
}

// ---- Identification ----

result viewiidc2::open_camera(const camera_options& options) {
  *m_options = options;
  // The level is raised to the floor, never lowered: 300 becomes 310, while 400 stays 400.
  m_apiLevel = std::max(module_context::get().api_level(), k_leastApiLevel);
  // Must exist before the two version reads below, which dereference it.
  m_regmap = std::make_unique<iidc2regmap>(*m_grabber, false);
  read_identity_texts();
  read_camera_version();
  m_grabber->get_string(GRABSTR_DRIVERVERSION, m_textDriverVersionBuffer.data(), text_bytes).ignore();
  m_textDriverVersionBuffer.back() = '\0';
  read_required_version();
  // These pointers refer to arrays inside this object, so they are valid only as long as the view
  // lives.
  m_textBus = m_textBusBuffer.data();
  m_text0109 = m_text0109Buffer.data();
  m_text010B = m_text010BBuffer.data();
  m_textCameraId = m_textCameraIdBuffer.data();
  m_textVendor = m_textVendorBuffer.data();
  m_textModel = m_textModelBuffer.data();
  m_textCameraVersion = m_textCameraVersionBuffer.data();
  m_textDriverVersion = m_textDriverVersionBuffer.data();
  m_textRequiredVersion = m_textRequiredVersionBuffer.data();
  load_model_features();
  // The whole text must match. A generic model skips the family step, so a new view keeps the
  // family `other`.
  if (std::string_view{m_textModelBuffer.data()} == k_genericModel) {
    m_modelFlags |= iidc2_model_flag::generic_model;
  } else {
    apply_model_family();
  }
  m_optionBits |= view_option_bit::device_exposure_event;
  if ((m_options->m_triggerSoftwarestart & k_softwareStartBit) != 0) m_quirkBits |= iidc2_quirk::software_start;
  // Placed after the model branch so that the forced option overrides whatever that branch left in
  // these two; a minimum of 0 lifts the line limit on extracted subarrays.
  if (m_options->m_flags6.has(camera_flags6::force_disable_extraction_limitation)) {
    m_quirkBits.clear(iidc2_quirk::early_firmware);
    m_extractionMinVsize = 0;
  }
  publish_fixed_attributes();
  m_stampMode = 2;
  return ZYRA_OK;
}

// A text the bridge hands back without its terminator is cut to its buffer.
void viewiidc2::read_identity_texts() {
  struct row {
    int32_t id;
    std::span<char> text;
  };
  const row rows[] = {
      {GRABSTR_BUS, m_textBusBuffer},       {GRABSTR_0109, m_text0109Buffer},
      {GRABSTR_010B, m_text010BBuffer},     {GRABSTR_CAMERAID, m_textCameraIdBuffer},
      {GRABSTR_VENDOR, m_textVendorBuffer}, {GRABSTR_MODEL, m_textModelBuffer},
  };
  for (const row& r : rows) {
    // Cleared first, so a read that writes nothing leaves an empty text; its failure does not stop
    // identification.
    std::fill(r.text.begin(), r.text.end(), '\0');
    // The size comes from the span because the buffers differ: 32 bytes for the camera id, 64 for
    // the others.
    m_grabber->get_string(r.id, r.text.data(), static_cast<int32_t>(r.text.size())).ignore();
    r.text.back() = '\0';
  }
}

// Reads a string feature's data area straight into a text; false when the feature does not
// qualify or the read failed (recorded as the map's last error).
bool viewiidc2::read_camera_text(feature_id id, std::span<char> text) {
  // The qualifier is needed: the bare name would find this member, not the namespace function.
  return zyra::read_camera_text(*m_regmap, *m_grabber, id, text);
}

// The camera's own firmware feature is preferred, and the grabber's string is the fallback. The
// buffer is cleared in between so that nothing from the first attempt remains.
void viewiidc2::read_camera_version() {
  if (read_camera_text(feature_id::device_firmware_version, m_textCameraVersionBuffer)) return;
  m_textCameraVersionBuffer.fill('\0');
  m_grabber->get_string(GRABSTR_CAMERAVERSION, m_textCameraVersionBuffer.data(), text_bytes).ignore();
  m_textCameraVersionBuffer.back() = '\0';
}

void viewiidc2::read_required_version() {
  m_textRequiredVersionBuffer.fill('\0');
  read_camera_text(feature_id::minimum_zyra_version, m_textRequiredVersionBuffer);
}

// The image geometry is the driver's to compute; the host only reads it.
void viewiidc2::publish_fixed_attributes() {
  for (uint32_t index : {prop_index::bit_per_channel, prop_index::colortype}) {
    zyra_property& property = property_at(index);
    property.set_attribute(index == prop_index::bit_per_channel ? iidc2_attr::device_fixed : iidc2_attr::readable);
    property.clear_accessflags();
  }
  for (uint32_t index : k_geometryFigures) property_at(index).set_attribute(iidc2_attr::figure);
}

// Each option is set or cleared, so a later call fully replaces these three: 0x1400 turns on
// limited mode and auxiliary buffers and turns off the device memory area.
result viewiidc2::apply_moduleoptions(uint32_t options) {
  m_viewOptions.set(iidc2_view_option::limited_mode_allowed, (options & k_optionLimitedMode) != 0);
  m_viewOptions.set(iidc2_view_option::device_memory_area, (options & k_optionDeviceMemoryArea) != 0);
  m_viewOptions.set(iidc2_view_option::aux_data_buffers, (options & k_optionAuxDataBuffers) != 0);
  return ZYRA_OK;
}

// ---- Versions ----

result viewiidc2::check_requiredversion() { return check_required_version(*m_regmap, *m_grabber, *this); }

// A model that only runs a limited firmware version is told which one, and must take it.
result viewiidc2::apply_limited_version() {
  return zyra::apply_limited_version({.regmap = *m_regmap,
                                      .grabber = *m_grabber,
                                      .cameraVersion = m_textCameraVersionBuffer.data(),
                                      .newestFirst = m_limitedVersions});
}

// ---- Open ----

result viewiidc2::open(callback_fromview* owner) {
  // The mark is set before anything can fail, so a retry after a failed open also reloads the
  // features.
  if (m_quirkBits.has(iidc2_quirk::opened_before)) {
    m_regmap->load_all_features();
  } else {
    m_quirkBits |= iidc2_quirk::opened_before;
  }
  m_opening = true;
  const bool limitedAllowed = m_viewOptions.has(iidc2_view_option::limited_mode_allowed);
  iidc2feature* configuring = m_regmap->feature(feature_id::configuration_status);
  std::optional<uint32_t> status;
  if (configuring != nullptr && configuring->present()) status = m_regmap->get_int(*configuring);
  // An absent or unreadable status counts as not configuring, and the decision then falls to the
  // model family.
  if (status.has_value() && *status != 0) {
    if (!limitedAllowed) return ZYRAERR_CAMERACONFIGMODE;
    m_quirkBits |= iidc2_quirk::limited_mode;
  } else if (m_modelFamily == iidc2_family::z50159) {
    if (!limitedAllowed) return ZYRAERR_NOTSUPPORT;
    m_quirkBits |= iidc2_quirk::limited_mode;
  }
  // A failure here ends the open before the buffer count is touched or the base class opens.
  if (const result limited = apply_limited_version(); limited.failed()) return limited;
  // With a default of 0 the option is not consulted at all. With a default of 8, an option of 0
  // asks for 8 frames and an option of 16 asks for 16.
  if (m_defaultBufferFrames != 0) {
    const int32_t target =
        m_options->m_expandDeviceBuffercount != 0 ? m_options->m_expandDeviceBuffercount : m_defaultBufferFrames;
    ensure_buffer_framecount(target).ignore();  // the camera keeps its own count when it refuses
  }
  return viewgrab::open(owner);
}

// The camera's own frame buffer holds at least `frames` frames, within what it allows.
result viewiidc2::ensure_buffer_framecount(int32_t frames) {
  iidc2feature* entry = m_regmap->feature(feature_id::internal_buffer_frame_count);
  if (entry == nullptr) return ZYRAERR_NOTSUPPORT;
  // Reloaded first so that presence, kind and range are judged on fresh data.
  m_regmap->reload(*entry);
  if (!entry->present() || entry->kind != IIDC2KIND_NUMERIC) return ZYRAERR_NOTSUPPORT;
  std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*entry);
  if (!range) return ZYRAERR_NOTSUPPORT;
  std::optional<double> current = m_regmap->get_real(*entry);
  // The count is only ever raised here. If the current value cannot be read, the write goes ahead.
  if (current && *current >= frames) return ZYRA_OK;
  // Success does not promise the full request: 10 frames with a range of 1 to 8 writes 8 and still
  // returns ZYRA_OK.
  const double target = std::clamp(static_cast<double>(frames), range->minimum, range->maximum);
  if (!m_regmap->set_real(*entry, target)) return ZYRAERR_CAMERAWRITEFAIL;
  return ZYRA_OK;
}

}  // namespace zyra
