// A USB camera whose bridge does all the camera talk: it answers a small image-geometry block and
// two numbered features, exposure and gain, as blocks of real values. It keeps what it was last
// sent, starts away from its defaults (so a driver that resets them shows), and refuses gains
// above what its firmware takes even where its range says more.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "zyra/bridge.h"

namespace zyra::sim {

struct usb_feature_description {
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;  // the default it reports
  double atPowerOn = 0;
};

struct usb_camera_description {
  std::string_view modelName;  // the sim model it belongs to
  usb_feature_description exposure;
  usb_feature_description gain;
  double highestGainTaken = 0;  // a write above it is refused
};

// The description of a sim model, or none when it is no USB feature camera.
const usb_camera_description* find_usb_camera(std::string_view modelName);

class sim_usb_camera {
 public:
  static constexpr int32_t feature_gain = 2;
  static constexpr int32_t feature_exposure = 14;

  sim_usb_camera(const usb_camera_description& description, int32_t width, int32_t height, int32_t bits);

  // Block requests of the geometry and the two features; none for any other item.
  std::optional<int32_t> get_block(grab_block& request);
  std::optional<int32_t> set_block(grab_block& request);

 private:
  const usb_feature_description* feature(int32_t index) const;
  double& value_of(int32_t index);

  const usb_camera_description& m_description;
  const int32_t m_geometry[3];
  std::mutex m_lock;  // the features' values
  double m_exposure;
  double m_gain;
};

}  // namespace zyra::sim
