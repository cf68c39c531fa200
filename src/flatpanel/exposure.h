// The exposure of a flat panel: a setting of the grabber, not of the panel. Its limits follow the
// frame rates of the sensor's current readout, on a grid of 1 us or 1 ms by sensor type. The
// grabber holds the exposure and a second value, half of it, which must never stand above the
// exposure; the pair is written in the order that keeps it so.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "flatpanel/models/sensor_model.h"

namespace zyra {

// The exposure grid of a sensor type code: 1 us for the types timed in microseconds, else 1 ms.
double fps_exposure_unit(int32_t typeCode);

struct fps_exposure_limits {
  double minimum = 0;         // s, as the frame rate gives it
  double roundedMinimum = 0;  // on the grid, rounded up
  double maximum = 0;
  double unit = 0;
};

// Without a sensor model or type code everything is 0. `overrideMax` is the camera option
// "override.exposure.max": a decimal number above 0 and above the minimum replaces the maximum.
fps_exposure_limits fps_exposure_range(const fpssensorinfo* sensor, std::string_view overrideMax);

// The grabber's exposure pair.
class exposure_items {
 public:
  virtual result set_exposure(double seconds) = 0;
  virtual result get_exposure(double& seconds) = 0;
  virtual result set_half(double seconds) = 0;
  virtual result get_half(double& seconds) = 0;
  // Grabbers that must not acquire while the pair changes.
  virtual bool pauses_for_exposure() = 0;
  virtual void suspend() = 0;
  virtual void resume() = 0;

 protected:
  ~exposure_items() = default;
};

struct exposure_pair {
  double requested = 0;  // s
  double requestedHalf = 0;
  double applied = 0;  // as the grabber last reported them
  double appliedHalf = 0;
};

// Writes what differs and reads it back; the last read-back's result, 1 when nothing changed.
result apply_exposure(exposure_items& items, exposure_pair& pair);

}  // namespace zyra
