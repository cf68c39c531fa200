// Who a GenICam camera is: the options it takes over when it is created, its identity texts from
// the bridge and from its own features, whether it is one of the models this driver knows, and
// the two steps that its open rests on: the configuration-mode test and the factory defaults.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/flags.h"
#include "simpleviews/genicam/feature_access.h"
#include "viewcore/toolkit/view_identity.h"

namespace zyra {

class grabbase3;
class viewbase;
struct camera_options;

enum class genicam_device_flag : uint32_t {
  direct_memory = 0x1,              // device memory through the camera's direct-memory features
  show_primary_buffer_bytes = 0x4,  // PRIMARY BUFFER TOTALBYTES is offered to the host
  genicam_bridge = 0x8,             // the channel is a GenICam bridge's
};
ZYRA_FLAG_ENUM(genicam_device_flag)

// The device memory that the direct-memory features reach: bytes from `base`, in words of `unit`.
struct device_memory_window {
  int32_t base = 0;
  int32_t size = 0;
  int32_t unit = 0;
};

// How a capture stop clears the camera: with its image-buffer clear command, or without.
enum class genicam_stop_mode : int32_t { none = 0, plain = 1, clear_buffer = 2 };

struct genicam_device_setup {
  flags<genicam_device_flag> deviceFlags;
  int32_t primaryBufferBytes = 0;
  device_memory_window memory;
};

// Takes over the options that matter to a GenICam camera, sizes the direct-memory window and
// hands the grabber its primary-buffer size. `setup` keeps flags it holds already.
void genicam_take_options(grabbase3& grabber, const camera_options& options, bool genicam_bridge,
                          genicam_device_setup& setup);

// The identity texts: five from the bridge, then model, camera version and camera id from the
// camera's own features. The view's identity pointers are set to those that could be read.
class genicam_identity {
 public:
  void read(viewbase& view, grabbase3& grabber, bool genicam_bridge);
  std::string_view model() const { return text_of(m_model); }

 private:
  view_identity m_bridgeTexts;
  feature_text m_model{};
  feature_text m_cameraVersion{};
  feature_text m_cameraId{};
};

// Whether the model text names a model this driver drives.
bool genicam_is_accepted_model(std::string_view model);
// Whether the camera has a buffer-clear command for its stop.
genicam_stop_mode genicam_read_stop_mode(grabbase3& grabber);
// True in configuration mode: "ConfigurationStatus" reads and is not 0.
bool genicam_is_configured(grabbase3& grabber);
// The factory defaults, then "Width" and "Height" at their maxima where they can be written.
bool genicam_restore_defaults(grabbase3& grabber);

}  // namespace zyra
