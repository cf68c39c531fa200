// Setting the sensor mode group's properties. SENSOR MODE is the driver's mode switch: with the
// present trigger source, mode and active it becomes the letters of "AMD", "SMD", "EMD", "TMD",
// "LSM", "WMD" and "ESC" by the rules of the camera's family, and the split-frame families then fit
// the subarray, the trigger or line delay and the HSYNC output triggers to the new mode.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "vexa/driver/group_context.h"

namespace zyra {

// `option`: bits 24-27 the view of a per-view property (0 for all).
result set_sensormode_property(const group_context& context, zyra_property& property, int32_t option, double value);

// A device property's whole value and requested value, 0 where the view has none; and a value
// forced into it.
int32_t device_int(const group_context& context, size_t index);
double device_requested(const group_context& context, size_t index);
void force_device_value(const group_context& context, size_t index, double value);

// The results of a sequence of sends: the last one, and the first refused mode letter, which stands
// for the whole (a letter the model does not allow is not one of those). Once the letters are out,
// `lettersDone` is set and the fit that follows only counts as the last send.
struct send_record {
  result last = ZYRA_OK;
  result firstFailure = ZYRA_OK;
  bool anyFailure = false;
  bool lettersDone = false;

  // True when the camera took it.
  bool note(result sent) {
    last = sent;
    if (sent.succeeded()) return true;
    if (lettersDone) return false;
    anyFailure = true;
    if (firstFailure.succeeded() && sent.code() != ZYRAERR_INVALIDPARAM) firstFailure = sent;
    return false;
  }
  result outcome() const { return firstFailure.failed() ? firstFailure : last; }
};

// The letters of the switch to sensor mode `mode`, sent by the camera's family; `record` keeps
// every send of the letters and of the fit that follows.
void switch_sensor_mode(const group_context& context, int32_t mode, send_record& record);

}  // namespace zyra
