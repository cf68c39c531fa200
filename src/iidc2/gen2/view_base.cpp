#include "iidc2/gen2/view_base.h"

#include "iidc2/common/camera_versions.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_lostframeMarginMs = 100;

// Bits of the acquisition-command capability word and of the source mask built from TRIGGER
// SOURCE's register values.
constexpr uint32_t k_multiframeCommandCap = 0x200;
struct source_row {
  uint32_t registerValue;
  uint32_t bit;
};
constexpr source_row k_triggerSources[] = {{0, 0x1}, {64, 0x2}, {127, 0x4}, {126, 0x8}, {125, 0x10}};
constexpr uint32_t k_ownSoftwareSourceBit = 0x10;
constexpr uint32_t k_tdiFormatCap = 0x20;

// What the map answers for DEVICE STATUS ALL: 1 for bit 0 (a trouble), 2 for bit 1 alone (busy).
constexpr uint32_t k_statusTrouble = 1;

constexpr const char* k_limitedVersionList[] = {"1.00"};

}  // namespace

viewiidc2base::viewiidc2base() : m_options(std::make_unique<camera_options>(default_camera_options())) {
  m_options->m_lostframeMargin = k_lostframeMarginMs;
  m_limitedVersions = k_limitedVersionList;
}

viewiidc2base::~viewiidc2base() = default;

// ---- Identification ----

gen2_cameratype viewiidc2base::lookup_cameratype(std::string_view model, std::string_view version) {
  const gen2_cameratype found = find_gen2_cameratype(model, version);
  m_cameraTypeCode = found.type;
  return found;
}

void viewiidc2base::read_device_options() {
  if (m_regmap == nullptr) return;
  const uint32_t commands = m_regmap->get_acquisition_command_caps().value_or(0);
  if ((commands & k_multiframeCommandCap) != 0) m_quirkFlags |= gen2_quirk::multiframe_command;
  uint32_t sources = 0;
  if (iidc2feature* source = m_regmap->feature(feature_id::trigger_source); source != nullptr && source->present()) {
    m_regmap->reload(*source);
    for (const source_row& row : k_triggerSources) {
      if (m_regmap->allows(feature_id::trigger_source, row.registerValue)) sources |= row.bit;
    }
  }
  // A camera that says nothing of its sources is taken at its command word.
  if (sources == 0) sources = commands;
  if ((sources & k_ownSoftwareSourceBit) != 0) m_softTriggerKind = soft_trigger_kind::own;
  if ((m_regmap->get_image_format_caps() & k_tdiFormatCap) != 0) m_driverWord = propvalue::sensor_mode::tdi;
}

void viewiidc2base::apply_options() {
  if (m_options == nullptr) return;
  if (m_options->m_disableRecording != 0) m_moduleOptions |= module_option::no_recording;
  if (m_options->m_altCamerastampImageattribute != 0) m_altCameraStamp = true;
}

result viewiidc2base::check_requiredversion() {
  if (m_regmap == nullptr || m_grabber == nullptr) return ZYRA_OK;
  return check_required_version(*m_regmap, *m_grabber, *this);
}

result viewiidc2base::check_limitedversion() {
  if (m_regmap == nullptr || m_grabber == nullptr) return ZYRA_OK;
  return apply_limited_version({.regmap = *m_regmap,
                                .grabber = *m_grabber,
                                .cameraVersion = m_identityText.cameraVersion.data(),
                                .newestFirst = m_limitedVersions,
                                .digitVersionsOnly = true});
}

// A refused register access asks the camera why: a cooler trouble, or a handshake it did not
// expect.
result viewiidc2base::translate_error(result fallback) {
  if (m_regmap == nullptr) return fallback;
  switch (m_regmap->m_lastError) {
    case ZYRAERR_NOTIMPLEMENT:
    case ZYRAERR_CAMERAREADFAIL:
    case ZYRAERR_CAMERAWRITEFAIL:
      return m_regmap->m_lastError;
    case IIDC2ERR_REGISTERACCESS: {
      const std::optional<uint32_t> status = m_regmap->get_device_status();
      if (!status.has_value()) return fallback;
      return *status == k_statusTrouble ? result{ZYRAERR_COOLINGTROUBLE} : result{ZYRAERR_WRONGHANDSHAKE};
    }
    default:
      return fallback;
  }
}

}  // namespace zyra
