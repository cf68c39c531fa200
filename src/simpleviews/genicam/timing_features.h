// Exposure time, line interval and line rate of a GenICam line camera, in seconds and lines per
// second, and their rounding onto the camera's grid. The line interval is an integer count of
// steps of Mult / Div seconds; the exposure time is a float in the unit its description names.
// Which of the two the camera lets lead is INTERNAL LINE RATE CONTROL: SYNC EXPOSURETIME runs the
// line at the exposure, PRIORITIZE LINERATE frees it.
#pragma once

#include <cstdint>
#include <optional>

#include "base/int_set.h"
#include "base/result.h"

namespace zyra {

class grabbase3;

// INTERNAL LINE RATE CONTROL codes.
namespace line_rate_control {
inline constexpr int32_t sync_exposure = 1;
inline constexpr int32_t prioritize_linerate = 2;
}  // namespace line_rate_control

// The value of INTERNAL LINE RATE CONTROL while it is effective, none while it is not: a write of
// the exposure or the rate under SYNC EXPOSURETIME first switches the camera's own control.
using rate_control_state = std::optional<int32_t>;

// The line interval in seconds; a raw count below 1 is a failed read.
bool genicam_set_line_interval(grabbase3& grabber, double seconds);
bool genicam_get_line_interval(grabbase3& grabber, double& seconds);
bool genicam_line_interval_range(grabbase3& grabber, double& min, double& max, double& step);
// Whether the line interval is there and writable; false for an absent feature. The line-mode
// form answers only on a line sensor.
bool genicam_line_interval_access(grabbase3& grabber, bool& available, bool& writable);
bool genicam_line_interval_access_linemode(grabbase3& grabber, bool line_sensor, bool& available, bool& writable);

// The same feature as a rate in Hz.
bool genicam_set_line_rate(grabbase3& grabber, rate_control_state control, double hertz);
bool genicam_get_line_rate(grabbase3& grabber, double& hertz);
bool genicam_line_rate_range(grabbase3& grabber, double& min, double& max, double& step);

// INTERNAL FRAME INTERVAL: a bundle of lines. Only on a line sensor whose bundle height is readable.
struct bundle_height {
  double value = 0;
  double min = 0;
  double max = 0;
};
bool genicam_get_bundle_time(grabbase3& grabber, const bundle_height& bundle, int32_t vertical_binning,
                             double& seconds);
bool genicam_bundle_time_range(grabbase3& grabber, const bundle_height& bundle, double& min, double& max, double& step);

bool genicam_set_linerate_control(grabbase3& grabber, int32_t code);
bool genicam_get_linerate_control(grabbase3& grabber, int32_t& code);
bool genicam_linerate_control_values(grabbase3& grabber, intset& values);

// EXPOSURE TIME in seconds. The step is ExposureTimeMult / ExposureTimeDiv as the camera gives it;
// a Mult of 0 is a range with step 0, on which no grid can be laid.
bool genicam_set_exposure_time(grabbase3& grabber, rate_control_state control, double seconds);
bool genicam_get_exposure_time(grabbase3& grabber, double& seconds);
bool genicam_exposure_time_range(grabbase3& grabber, double& min, double& max, double& step);

// The value moved onto the camera's grid by the host's query option. ZYRAERR_NOTSUPPORT when the
// grid cannot be read, ZYRAERR_OUTOFRANGE when a step leaves it.
result genicam_query_exposure_time(grabbase3& grabber, double& seconds, int32_t option);
// Rounds and steps as the rate of the interval would.
result genicam_query_line_interval(grabbase3& grabber, double& seconds, int32_t option);
result genicam_query_line_rate(grabbase3& grabber, double& hertz, int32_t option);

}  // namespace zyra
