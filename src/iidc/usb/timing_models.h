// The readout timing of the USB 2 IIDC camera models: each model knows its line clock and a few
// line or clock counts, and answers the line time, the shortest exposure, the invalid-exposure
// period of the trigger set-up with its range, the readout time of a region and the time a level
// trigger adds to the trigger interval. The models hold constants only; the view makes one at
// identification and asks it under its property lock or from the capture thread.
#pragma once

#include <cstdint>
#include <memory>

namespace zyra {

// The current acquisition settings as the timing models read them, from the view's properties;
// enumerated values as the catalogue has them.
struct timingsettings {
  double sensorMode = 0;
  double shutterMode = 0;  // 0 on a camera without SHUTTER MODE
  double readoutSpeed = 0;
  double triggerSource = 0;
  double triggerMode = 0;
  double triggerActive = 0;
  double triggerGlobalExposure = 0;
  double exposureTime = 0;  // seconds
};

struct modedelay_range {
  double min = 0;
  double max = 0;
  double step = 0;
};

// The lines read of a span of `count` lines from `first` when the sensor is read from line 1024
// outwards in two halves at once: the longer half; the span itself when it lies on one side.
int32_t clip_span_1024(int32_t first, int32_t count);

class _timinginfo {
 public:
  virtual ~_timinginfo() = default;
  // Seconds of one sensor line at a readout speed.
  virtual double get_linetime(double speed) const = 0;
  // The shortest exposure; 0 where the model sets none.
  virtual double get_minexposure(double speed) const = 0;
  // TIMING INVALID EXPOSURE PERIOD with the readout time `readout` of the current region.
  virtual double get_modedelay(const timingsettings& settings, double readout) const = 0;
  virtual modedelay_range get_modedelayrange(const timingsettings& settings) const = 0;
  // Region in sensor pixels and lines, binning applied.
  virtual double get_regionreadouttime(const timingsettings& settings, int32_t left, int32_t width, int32_t first,
                                       int32_t count) const = 0;
  // What a level trigger adds to the minimum trigger interval.
  virtual double get_minframetime(double speed) const = 0;
};

// The Z50117-22 family: a fast and, from firmware 2.50, a slow line clock by readout speed.
struct z50117_22_row {
  double clock = 0;            // Hz
  double threshold = 0;        // seconds: exposures from here on no longer hide the readout
  int32_t edgeLevelLines = 0;  // lines of the mode delay under EDGE and LEVEL
  int32_t syncReadoutLines = 0;
  int32_t globalResetLines = 0;
  double fastClocksPerLine = 0;
  double slowClocksPerLine = 0;  // 0: one clock for every speed
  double fastMinExposure = 0;    // seconds
  double slowMinExposure = 0;
};

// Instances A to D of the family.
enum class z50117_22_instance { a, b, c, d };
std::unique_ptr<_timinginfo> new_usbtiming_Z50117_22(z50117_22_instance instance);

// The models whose constants are line counts, and those whose constants are clock counts.
enum class usb_timing_model { z50117_36, z50117_57, z50142_01, z50154, z50131_03, z50131_52 };
std::unique_ptr<_timinginfo> new_usbtiming(usb_timing_model model);

}  // namespace zyra
