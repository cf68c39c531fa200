#include "iidc2/gen1/view.h"
#include "iidc2/gen1/attribute_words.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/module_context.h"
#include "bridge/grab_object.h"
#include "iidc2/common/version_texts.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_leastApiLevel = 310;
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

// A string feature that may be read straight from its data area.
bool is_readable_text(const iidc2feature* entry) {
  if (entry == nullptr || !entry->present() || !entry->has(inquiry_bit::readable)) return false;
  if (entry->kind != IIDC2KIND_STRING) return false;
  const chain_cache& chain = std::get<chain_cache>(entry->cache);
  return chain.dataAddress != 0 && chain.length <= camera_text_buffer_bytes;
}

}  // namespace

uint32_t iidc2devicememory::tag() const {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + 8, sizeof word);
  return word;
}

uint64_t iidc2devicememory::area_address() const {
  uint32_t low = 0;
  uint32_t high = 0;
  std::memcpy(&low, bytes.data() + 16, sizeof low);
  std::memcpy(&high, bytes.data() + 20, sizeof high);
  return (uint64_t{high} << 32) | low;
}

uint32_t iidc2devicememory::area_size() const {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + 24, sizeof word);
  return word;
}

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
  stop_workers(false);
  stop_pipelink();
  // A ring still handed to the grabber is taken back from it before it is freed.
  if (!m_footers.empty()) release_footer_ring().ignore();
}

// ---- Identification ----

result viewiidc2::open_camera(const camera_options& options) {
  *m_options = options;
  m_apiLevel = std::max(module_context::get().api_level(), k_leastApiLevel);
  m_regmap = std::make_unique<iidc2regmap>(*m_grabber, false);
  read_identity_texts();
  read_camera_version();
  m_grabber->get_string(GRABSTR_DRIVERVERSION, m_textDriverVersionBuffer.data(), text_bytes).ignore();
  m_textDriverVersionBuffer.back() = '\0';
  read_required_version();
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
  if (std::string_view{m_textModelBuffer.data()} == k_genericModel) {
    m_modelFlags |= iidc2_model_flag::generic_model;
  } else {
    apply_model_family();
  }
  m_optionBits |= view_option_bit::device_exposure_event;
  if ((m_options->m_triggerSoftwarestart & k_softwareStartBit) != 0) m_quirkBits |= iidc2_quirk::software_start;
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
    std::fill(r.text.begin(), r.text.end(), '\0');
    m_grabber->get_string(r.id, r.text.data(), static_cast<int32_t>(r.text.size())).ignore();
    r.text.back() = '\0';
  }
}

// Reads a string feature's data area straight into a text; false when the feature does not
// qualify or the read failed (recorded as the map's last error).
bool viewiidc2::read_camera_text(feature_id id, std::span<char> text) {
  const iidc2feature* entry = m_regmap->feature(id);
  if (!is_readable_text(entry)) return false;
  const chain_cache& chain = std::get<chain_cache>(entry->cache);
  std::array<uint8_t, camera_text_buffer_bytes + 1> buffer{};
  if (chain.length > 0) {
    const result read =
        m_grabber->read_register_block(chain.dataAddress, buffer.data(), static_cast<int32_t>(chain.length), no_timeout,
                                       static_cast<int32_t>(IIDC2_STRING_TRANSFER));
    if (read.failed()) {
      m_regmap->m_lastError = map_read_error(read.code());
      return false;
    }
  }
  copy_camera_text(text, buffer);
  return true;
}

void viewiidc2::read_camera_version() {
  const iidc2feature* entry = m_regmap->feature(feature_id::device_firmware_version);
  if (is_readable_text(entry) && read_camera_text(feature_id::device_firmware_version, m_textCameraVersionBuffer)) {
    return;
  }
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

result viewiidc2::apply_moduleoptions(uint32_t options) {
  m_viewOptions.set(iidc2_view_option::limited_mode_allowed, (options & k_optionLimitedMode) != 0);
  m_viewOptions.set(iidc2_view_option::device_memory_area, (options & k_optionDeviceMemoryArea) != 0);
  m_viewOptions.set(iidc2_view_option::aux_data_buffers, (options & k_optionAuxDataBuffers) != 0);
  return ZYRA_OK;
}

// ---- Versions ----

result viewiidc2::check_requiredversion() {
  std::array<char, camera_text_buffer_bytes + 1> text{};
  if (!read_camera_text(feature_id::minimum_zyra_version, text)) return ZYRA_OK;
  const std::string_view required{text.data()};
  if (required == no_required_version) return ZYRA_OK;
  if (!is_moduleversion_atleast(parse_required_version(required))) return ZYRAERR_RUNTIMEVERSION;
  return ZYRA_OK;
}

// A model that only runs a limited firmware version is told which one, and must take it.
result viewiidc2::apply_limited_version() {
  std::array<char, camera_text_buffer_bytes + 1> current{};
  const iidc2feature* entry = m_regmap->feature(feature_id::device_limited_version);
  if (!is_readable_text(entry)) return ZYRA_OK;
  if (!read_camera_text(feature_id::device_limited_version, current)) return ZYRA_OK;
  if (m_limitedVersions.empty()) return ZYRA_OK;
  const char* chosen = choose_limited_version(m_textCameraVersionBuffer.data(), m_limitedVersions);
  if (chosen == nullptr) return ZYRA_OK;
  if (text_begins_with(current.data(), chosen)) return ZYRA_OK;
  constexpr size_t k_limitedVersionBytes = 16;
  std::array<uint8_t, k_limitedVersionBytes> block{};
  const std::string_view wanted{chosen};
  std::copy_n(wanted.begin(), std::min(wanted.size(), block.size()), block.begin());
  iidc2feature* writable = m_regmap->feature(feature_id::device_limited_version);
  if (!m_regmap->write_string(*writable, block)) return ZYRAERR_CAMERAWRITEFAIL;
  std::array<char, camera_text_buffer_bytes + 1> taken{};
  read_camera_text(feature_id::device_limited_version, taken);
  if (!text_begins_with(taken.data(), wanted)) return ZYRAERR_FIRMWARELEVEL;
  m_regmap->load_all_features();
  return ZYRA_OK;
}

// ---- Open ----

result viewiidc2::open(callback_fromview* owner) {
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
  if (status.has_value() && *status != 0) {
    if (!limitedAllowed) return ZYRAERR_CAMERACONFIGMODE;
    m_quirkBits |= iidc2_quirk::limited_mode;
  } else if (m_modelFamily == iidc2_family::z50159) {
    if (!limitedAllowed) return ZYRAERR_NOTSUPPORT;
    m_quirkBits |= iidc2_quirk::limited_mode;
  }
  if (const result limited = apply_limited_version(); limited.failed()) return limited;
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
  m_regmap->reload(*entry);
  if (!entry->present() || entry->kind != IIDC2KIND_NUMERIC) return ZYRAERR_NOTSUPPORT;
  std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*entry);
  if (!range) return ZYRAERR_NOTSUPPORT;
  std::optional<double> current = m_regmap->get_real(*entry);
  if (current && *current >= frames) return ZYRA_OK;
  const double target = std::clamp(static_cast<double>(frames), range->minimum, range->maximum);
  if (!m_regmap->set_real(*entry, target)) return ZYRAERR_CAMERAWRITEFAIL;
  return ZYRA_OK;
}

}  // namespace zyra
