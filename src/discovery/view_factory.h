// The view factory: from the camera kind that a channel's bridge answers, which driver builds the
// channel's view and with which camera options; and for a serial-command camera, the probe and the
// model class that choose its driver on the slot's own thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/camera_options.h"
#include "discovery/camera_slot.h"
#include "discovery/driver_table.h"

namespace zyra {

class view_factory {
 public:
  // The first steps of a query on the enumerating thread: fills the slot, then builds the view of
  // a channel whose kind names its driver, or starts the slot's thread for a serial camera.
  static void create_view_for_channel(qThread_querycamera& slot, const char* keyText, int32_t channelIndex,
                                      grabbase3* grabber, grabbase3* second);
  // The serial branch, on the slot's thread: probe, classify, build.
  static void create_view_for_serial_camera(qThread_querycamera& slot, const camera_options& options);

  // The camera options of a channel in one of the factory's forms.
  static camera_options channel_options(const char* keyText, grabbase3& grabber, int32_t channelIndex,
                                        options_form form, const qXml* document);

  // The kind after the host's options had their say: the extended enumeration's grabber option,
  // else a "GRABBER" item or an item named after the channel, can make any channel direct.
  static int32_t effective_kind(const slot_settings& settings, grabbase3& grabber, int32_t bridgeKind);

 private:
  static std::unique_ptr<viewbase> build(qThread_querycamera& slot, driver_key key, driver_request request);
  static std::unique_ptr<viewbase> build_for_kind(qThread_querycamera& slot);
  static void apply_view_options(qThread_querycamera& slot);
};

// The driver that a channel kind names; none for a serial-command camera.
struct kind_route {
  driver_key key;
  options_form options;
};
std::optional<kind_route> route_for_kind(int32_t kind);

}  // namespace zyra
