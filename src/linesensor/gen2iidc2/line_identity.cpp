/*
 * Collects ten identity texts in fixed slots, seven from the grabber and three from the camera's
 * features, then hands the view the addresses of those slots. Both readers blank a slot before
 * they fill it, so a second pass over the same identity leaves no tail of a longer earlier text.
 */
#include "linesensor/gen2iidc2/line_identity.h"

#include <algorithm>
#include <cstring>

#include "iidc2/common/camera_versions.h"
#include "iidc2/common/version_texts.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

void read_grabber_text(grabbase3& grabber, int32_t id, std::span<char> slot) {
  std::fill(slot.begin(), slot.end(), '\0');
  grabber.get_string(id, slot.data(), static_cast<int32_t>(slot.size())).ignore();  // a text it lacks stays empty
  // An answer that fills the whole slot still ends in a zero here, so a 64-byte slot yields at
  // most 63 characters.
  slot.back() = '\0';
}

// A camera text goes into its slot whole or not at all.
void read_feature_text(iidc2regmap& regmap, grabbase3& grabber, feature_id id, std::span<char> slot) {
  std::fill(slot.begin(), slot.end(), '\0');
  std::array<char, camera_text_buffer_bytes + 1> text{};
  if (!read_camera_text(regmap, grabber, id, text)) return;
  const size_t length = std::strlen(text.data());
  // The terminator needs a byte too: 63 characters fit a 64-byte slot, 64 leave it blank. The copy
  // below brings no zero of its own and relies on the fill above.
  if (length >= slot.size()) return;
  std::copy_n(text.data(), length, slot.data());
}

}  // namespace

void read_iidc2_line_identity(iidc2_line_identity& identity, viewbase& view, grabbase3& grabber, iidc2regmap& regmap) {
  read_grabber_text(grabber, GRABSTR_BUS, identity.bus);
  read_grabber_text(grabber, GRABSTR_0109, identity.text0109);
  read_grabber_text(grabber, GRABSTR_010B, identity.text010B);
  read_grabber_text(grabber, GRABSTR_CAMERAID, identity.cameraId);
  read_grabber_text(grabber, GRABSTR_VENDOR, identity.vendor);
  read_grabber_text(grabber, GRABSTR_MODEL, identity.model);
  read_feature_text(regmap, grabber, feature_id::device_firmware_version, identity.cameraVersion);
  read_grabber_text(grabber, GRABSTR_DRIVERVERSION, identity.driverVersion);
  read_feature_text(regmap, grabber, feature_id::minimum_zyra_version, identity.requiredVersion);
  read_feature_text(regmap, grabber, feature_id::original_model_name, identity.baseModel);
  // These are addresses inside `identity`, so it must stay in place for as long as the view uses
  // them.
  view.m_textBus = identity.bus.data();
  view.m_text0109 = identity.text0109.data();
  view.m_text010B = identity.text010B.data();
  view.m_textCameraId = identity.cameraId.data();
  view.m_textVendor = identity.vendor.data();
  view.m_textModel = identity.model.data();
  view.m_textCameraVersion = identity.cameraVersion.data();
  view.m_textDriverVersion = identity.driverVersion.data();
  view.m_textRequiredVersion = identity.requiredVersion.data();
  view.m_text010D = identity.baseModel.data();
}

}  // namespace zyra
