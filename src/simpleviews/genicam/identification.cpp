/*
 * Gathers what the driver needs to know about a GenICam camera around its opening: device flags
 * and memory window from the options, identity texts, model acceptance, stop mode and
 * configuration status. Camera features are read by name, and one that cannot be read leaves its
 * target alone or yields false or the plain mode. The identity texts live in genicam_identity and
 * the view gets only pointers into them, so that object must stay in place as long as the view
 * uses them.
 */
#include "simpleviews/genicam/identification.h"

#include <cstring>

#include "base/camera_options.h"
#include "base/model_match.h"
#include "bridge/grab_object.h"
#include "simpleviews/genicam/feature_tables.h"
#include "viewcore/view_base.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

constexpr std::string_view k_acceptedModels[] = {"Z50178-10E03", "Z50178-10E04", "Z50203-040E-50", "Z50203-040E##"};

constexpr int32_t k_textBytes = feature_record::short_text_bytes;
constexpr identity_row k_bridgeTexts[] = {
    {.stringId = GRABSTR_BUS, .text = identity_text::bus, .bytes = k_textBytes},
    {.stringId = GRABSTR_0109, .text = identity_text::text_0109, .bytes = k_textBytes},
    {.stringId = GRABSTR_VENDOR, .text = identity_text::vendor, .bytes = k_textBytes},
    {.stringId = GRABSTR_DRIVERVERSION, .text = identity_text::driver_version, .bytes = k_textBytes},
    {.stringId = GRABSTR_010E, .text = identity_text::text_010e, .bytes = k_textBytes},
};

constexpr std::string_view k_serialPrefix = "S/N: ";
// The longest "DeviceID" that fits the prefix and the terminator.
constexpr std::size_t k_deviceIdChars = feature_record::short_text_bytes - 1 - k_serialPrefix.size();

constexpr int32_t k_memoryBase = 4;
constexpr int32_t k_memoryUnit = 4;

}  // namespace

void genicam_take_options(grabbase3& grabber, const camera_options& options, bool genicam_bridge,
                          genicam_device_setup& setup) {
  setup.deviceFlags.set(genicam_device_flag::direct_memory, options.m_flags6.has(camera_flags6::device_memory_access));
  setup.deviceFlags.set(genicam_device_flag::show_primary_buffer_bytes,
                        options.m_flags8.has(camera_flags8::visible_primarybuffer_totalbytes));
  setup.primaryBufferBytes = options.m_initializePrimarybufferTotalbytes;
  int64_t memory_size = 0;
  // The window is sized only when all three hold: the options ask for direct memory, the channel
  // is a GenICam bridge and the camera reports a size. Otherwise setup.memory keeps what it held,
  // though the direct_memory flag may still be set.
  if (setup.deviceFlags.has(genicam_device_flag::direct_memory) && genicam_bridge &&
      genicam_get_int(grabber, "PlrDirectMemoryAccessDataSizeMax", memory_size)) {
    setup.memory = {.base = k_memoryBase, .size = static_cast<int32_t>(memory_size), .unit = k_memoryUnit};
  }
  // The grabber keeps its own size unless the options name one; its answer changes nothing here.
  if (setup.primaryBufferBytes > 0) grabber.set_item1001433(setup.primaryBufferBytes).ignore();
  if (genicam_bridge) setup.deviceFlags |= genicam_device_flag::genicam_bridge;
}

void genicam_identity::read(viewbase& view, grabbase3& grabber, bool genicam_bridge) {
  m_bridgeTexts.read(view, grabber, k_bridgeTexts);
  if (genicam_get_string(grabber, "DeviceModelName", m_model)) view.m_textModel = m_model.data();
  feature_text version{};
  if (genicam_get_string(grabber, "DeviceVersion", version)) {
    // Behind a GenICam bridge the version is followed by build words the host does not show.
    std::string_view shown = text_of(version);
    // Without a space, find gives npos and substr keeps the whole text; "1.20 B7" is shown as
    // "1.20".
    if (genicam_bridge) shown = shown.substr(0, shown.find(' '));
    set_text(m_cameraVersion, shown);
    view.m_textCameraVersion = m_cameraVersion.data();
  }
  feature_text device_id{};
  if (genicam_get_string(grabber, "DeviceID", device_id)) {
    // The id is cut before the prefix goes on, so that prefix, id and terminator fit together: 5
    // characters of prefix and 1 of terminator leave short_text_bytes - 6 for the id.
    const std::string_view id = text_of(device_id).substr(0, k_deviceIdChars);
    set_text(m_cameraId, std::string(k_serialPrefix).append(id));
    view.m_textCameraId = m_cameraId.data();
  }
}

bool genicam_is_accepted_model(std::string_view model) { return match_any_model_pattern(model, k_acceptedModels); }

genicam_stop_mode genicam_read_stop_mode(grabbase3& grabber) {
  feature_description description;
  return genicam_feature_info(grabber, "PlrImageBufferClear", feature_type::command, description)
             ? genicam_stop_mode::clear_buffer
             : genicam_stop_mode::plain;
}

bool genicam_is_configured(grabbase3& grabber) {
  int64_t status = 0;
  // A failed read counts as not configured, the same answer as a status of 0.
  return genicam_get_int(grabber, "ConfigurationStatus", status) && status != 0;
}

bool genicam_restore_defaults(grabbase3& grabber) {
  if (!genicam_execute(grabber, "PlrSetDefault")) return false;
  feature_description width;
  feature_description height;
  // The limits are asked for after the reset, so they describe the camera in its default state. A
  // false from here on does not mean that nothing changed: the defaults have already been
  // executed.
  if (!genicam_feature_info(grabber, genicam::width.name, feature_type::integer, width) ||
      !genicam_feature_info(grabber, genicam::height.name, feature_type::integer, height)) {
    return false;
  }
  // The camera may refuse the full size; the defaults stand either way.
  if (width.access == feature_mode::read_write) genicam_set_int(grabber, genicam::width.name, width.intMax);
  if (height.access == feature_mode::read_write) genicam_set_int(grabber, genicam::height.name, height.intMax);
  return true;
}

}  // namespace zyra
