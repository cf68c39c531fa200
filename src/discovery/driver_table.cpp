#include "discovery/driver_table.h"

#include <algorithm>
#include <string>

#include "base/registry.h"
#include "bridge/vexa_identify.h"
#include "flatpanel/described/described_view.h"
#include "flatpanel/panel_view.h"
#include "iidc/iidc_view.h"
#include "iidc/usb/usb_view.h"
#include "iidc2/gen1/view.h"
#include "iidc2/gen2/coax_view.h"
#include "iidc2/gen2/confocal_view.h"
#include "iidc2/gen2/usb_view.h"
#include "linesensor/gen1/bridge_property/bridge_property_view.h"
#include "linesensor/gen1/line_view.h"
#include "linesensor/gen2cmd/cmd_view_factory.h"
#include "linesensor/gen2iidc2/coax_line_view.h"
#include "linesensor/gen2iidc2/usb_line_view.h"
#include "multiview/pairing.h"
#include "simpleviews/analog_view.h"
#include "simpleviews/direct_view.h"
#include "simpleviews/file_playback_view.h"
#include "simpleviews/genicam/genicam_view.h"
#include "simpleviews/usb_feature_view.h"
#include "specialline/dictionary_view.h"
#include "specialline/register_view.h"
#include "specialline/sensor_view.h"
#include "specialline/text_view.h"
#include "vexa/driver/vexa_view.h"

namespace zyra {

const driver_row* driver_table::find(driver_key key) const {
  auto found = std::find_if(m_rows.begin(), m_rows.end(), [key](const driver_row& row) { return row.key == key; });
  return found == m_rows.end() ? nullptr : &*found;
}

namespace {

std::unique_ptr<viewbase> create_analog(const driver_request& request) { return viewanalog_create(request.grabber); }

std::unique_ptr<viewbase> create_file_playback(const driver_request& request) {
  return viewfile_create(request.grabber);
}

std::unique_ptr<viewbase> create_usb_features(const driver_request& request) {
  return view_iusb_create(request.grabber, request.keyText);
}

std::unique_ptr<viewbase> create_iidc2(const driver_request& request) {
  return viewiidc2_create(request.grabber, request.options);
}

std::unique_ptr<viewbase> create_iidc2_usb3(const driver_request& request) {
  return viewiidc2usb::create(request.grabber, request.options);
}

std::unique_ptr<viewbase> create_coaxial_iidc2(const driver_request& request) {
  return viewiidc2coax::create(request.grabber, request.options);
}

std::unique_ptr<viewbase> create_confocal_unit(const driver_request& request) {
  return viewiidc2pelor::create(request.grabber, request.options);
}

std::unique_ptr<viewbase> create_genicam(const driver_request& request) {
  return viewgenicam_create(request.grabber, request.options);
}

// A camera the bridge routes here has no channel text; a sub-channel given a direct view is named
// by the text it brought.
std::unique_ptr<viewbase> create_direct(const driver_request& request) {
  const std::string channelText{request.model};
  return viewdirect_create(request.keyText, request.grabber, channelText.empty() ? nullptr : channelText.c_str(),
                           request.cameraKind);
}

// A VEXA camera is identified on the channel's serial line (on the second grab object when there is
// one), then its view is attached and set up for the model. A two-head camera needs the combined
// view of its heads, which this table does not reach; a camera on a sub-channel needs that
// sub-channel set up for it first.
std::unique_ptr<viewbase> create_vexa(const driver_request& request) {
  if (request.grabber == nullptr || request.options == nullptr) return nullptr;
  grabbase3* serial = vexa_identification_channel(*request.grabber, request.second);
  if (serial == nullptr) return nullptr;
  qRegistry interfaceKey(request.keyText != nullptr ? request.keyText : "");
  camera_identity identity{};
  if (!identify_vexa_camera(interfaceKey, *serial, identity, "")) return nullptr;
  if (identity.type == k_twoHeadCameraType) return nullptr;
  if (identity.type == k_subchannelCameraType && open_vexa_subchannel(*request.grabber) == nullptr) return nullptr;
  auto view = std::make_unique<viewvexa>();
  if (!view->attach_grabber(request.grabber, request.second)) return nullptr;
  if (!view->init_camera_info(*request.options, identity, nullptr)) return nullptr;
  return view;
}

// The simulated camera of a simulated channel: a VEXA view of the fake type, with no serial traffic
// and an option record of zeros.
std::unique_ptr<viewbase> create_fake_camera(const driver_request& request) {
  if (request.grabber == nullptr) return nullptr;
  qRegistry interfaceKey(request.keyText != nullptr ? request.keyText : "");
  const camera_identity identity = simulated_camera_identity(interfaceKey);
  const camera_options zeros{};
  auto view = std::make_unique<viewvexa>();
  if (!view->attach_grabber(request.grabber, nullptr)) return nullptr;
  if (!view->init_camera_info(zeros, identity, nullptr)) return nullptr;
  return view;
}

// An IIDC camera on an IEEE 1394 channel, with the options the factory read for the channel.
std::unique_ptr<viewbase> create_iidc_1394(const driver_request& request) {
  if (request.options == nullptr) return nullptr;
  return view1394win_create(request.grabber, *request.options, request.apiLevel);
}

// An IIDC camera on a USB 2 channel, with the options the factory read for the channel.
std::unique_ptr<viewbase> create_iidc_usb(const driver_request& request) {
  if (request.options == nullptr) return nullptr;
  return viewiidcusb_create(request.grabber, *request.options, request.apiLevel);
}

// The text-command area camera, by the model its channel names.
std::unique_ptr<viewbase> create_special_text(const driver_request& request) {
  return viewdept32::create(request.grabber, request.model);
}

// A register-command line camera, whose dictionary its model chooses.
std::unique_ptr<viewbase> create_special_dictionary(const driver_request& request) {
  return viewdept43_create(request.grabber, request.model);
}

// A register-protocol line camera, identified from its channel key.
std::unique_ptr<viewbase> create_special_registers(const driver_request& request) {
  return viewdept46::create(request.keyText, request.grabber);
}

// The sensor-command camera, with the reply its model query gave.
std::unique_ptr<viewbase> create_command_set(const driver_request& request) {
  return view_cmd::create(request.grabber, request.model, request.commandReply != nullptr ? request.commandReply : "");
}

// A flat panel is identified on the channel's serial line by its view, with the full options.
std::unique_ptr<viewbase> create_flat_panel(const driver_request& request) {
  return viewfps_create(request.keyText, request.options, request.grabber);
}

// A sensor that its bridge describes opens from the bridge's record and description.
std::unique_ptr<viewbase> create_described_sensor(const driver_request& request) {
  return view_arpapi_create(request.keyText, request.grabber);
}

// A second-generation line sensor is identified on the channel's serial line by its own factory.
std::unique_ptr<viewbase> create_line_sensor_gen2(const driver_request& request) {
  return viewxline2cmd_create(request.keyText, request.options, request.grabber, request.apiLevel);
}

// A first-generation line sensor on a channel of its own kind is identified there; one on a serial
// line, by the probe or by a channel that announced it, which then asks for seven data bits.
std::unique_ptr<viewbase> create_line_sensor(const driver_request& request) {
  return viewxline_create(request.keyText, request.grabber);
}
std::unique_ptr<viewbase> create_serial_line_sensor(const driver_request& request) {
  return viewxline_probe_create(request.keyText, request.options, request.grabber, request.lineSensorFromKind);
}

// A line sensor over IIDC2 reads its own options, from the channel's key and, on USB 3, from the
// camera's own key below it.
std::unique_ptr<viewbase> create_coaxial_line_sensor(const driver_request& request) {
  return viewxline2coax::create(request.keyText, request.grabber);
}
std::unique_ptr<viewbase> create_iidc2_line_sensor(const driver_request& request) {
  return viewxline2usb::create(request.keyText, request.grabber);
}

// A camera whose bridge carries its features is made from the bridge alone.
std::unique_ptr<viewbase> create_own_commands(const driver_request& request) {
  return view_bridge_property_create(request.keyText, request.grabber);
}

// Each driver adds its row here as it is built.
constexpr driver_row k_productRows[] = {
    {.key = driver_key::analog, .create = create_analog},
    {.key = driver_key::direct, .create = create_direct},
    {.key = driver_key::file_playback, .create = create_file_playback},
    {.key = driver_key::usb_features, .create = create_usb_features},
    {.key = driver_key::genicam, .create = create_genicam, .options = options_form::first_only},
    {.key = driver_key::simulated, .create = create_fake_camera},
    {.key = driver_key::serial_vexa, .create = create_vexa},
    {.key = driver_key::iidc_1394, .create = create_iidc_1394, .options = options_form::plain},
    {.key = driver_key::iidc_usb, .create = create_iidc_usb, .options = options_form::plain},
    {.key = driver_key::iidc2, .create = create_iidc2, .options = options_form::plain},
    {.key = driver_key::iidc2_usb3, .create = create_iidc2_usb3, .options = options_form::plain},
    {.key = driver_key::coaxial_iidc2, .create = create_coaxial_iidc2, .options = options_form::first_only},
    {.key = driver_key::confocal_unit, .create = create_confocal_unit, .options = options_form::plain},
    {.key = driver_key::serial_special_text, .create = create_special_text},
    {.key = driver_key::serial_special_dictionary, .create = create_special_dictionary},
    {.key = driver_key::serial_special_registers, .create = create_special_registers},
    {.key = driver_key::serial_command_set, .create = create_command_set},
    {.key = driver_key::flat_panel, .create = create_flat_panel, .options = options_form::full},
    {.key = driver_key::described_sensor, .create = create_described_sensor},
    {.key = driver_key::serial_line_sensor_gen2, .create = create_line_sensor_gen2},
    {.key = driver_key::line_sensor, .create = create_line_sensor},
    {.key = driver_key::serial_line_sensor, .create = create_serial_line_sensor},
    {.key = driver_key::own_commands, .create = create_own_commands},
    {.key = driver_key::coaxial_line_sensor, .create = create_coaxial_line_sensor},
    {.key = driver_key::iidc2_line_sensor, .create = create_iidc2_line_sensor},
};

}  // namespace

const driver_table& product_drivers() {
  static constexpr driver_table k_drivers{
      k_productRows,
      {.can_combine = viewmulti_can_combine, .combine_kind = viewmulti_combine_kind, .create = viewmulti_create}};
  return k_drivers;
}

}  // namespace zyra
