#include "discovery/driver_table.h"

#include <algorithm>
#include <string>

#include "simpleviews/analog_view.h"
#include "simpleviews/direct_view.h"
#include "simpleviews/file_playback_view.h"
#include "simpleviews/genicam/genicam_view.h"
#include "simpleviews/usb_feature_view.h"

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

// Each driver adds its row here as it is built.
constexpr driver_row k_productRows[] = {
    {.key = driver_key::analog, .create = create_analog},
    {.key = driver_key::direct, .create = create_direct},
    {.key = driver_key::file_playback, .create = create_file_playback},
    {.key = driver_key::usb_features, .create = create_usb_features},
    {.key = driver_key::genicam, .create = create_genicam, .options = options_form::first_only},
};

}  // namespace

const driver_table& product_drivers() {
  static constexpr driver_table k_drivers{k_productRows};
  return k_drivers;
}

}  // namespace zyra
