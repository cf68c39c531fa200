// The view of the Z50206 three-sample line sensors: the command-set driver with a fixed subarray,
// capture hooks around `VC` instead of a calibration start, the two-channel contrast gain of `AG`,
// and builders of their own for the sensor mode, binning, gain and orientation groups.
#pragma once

#include "linesensor/gen2cmd/cmd_view.h"

namespace zyra {

class viewxline2cmd_Z50206 : public viewxline2cmd {
 public:
  using viewxline2cmd::viewxline2cmd;

  result start_capture(int32_t frames) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  result start_capture_hook(int32_t frames) override;
  result stop_capture_hook(int32_t reason) override;

 protected:
  bool detect_sensor_mode() override;
  result load_sensor_info() override;
  result set_gain_property(zyra_property& property, uint32_t element, double value) override;

  result update_system_general(xcmd2set& set, const group_changes& changes) override;
  result update_sensormode_general(xcmd2set& set, const group_changes& changes) override;
  result update_gain_general(xcmd2set& set, const group_changes& changes) override;
  result update_orientation_general(xcmd2set& set, const group_changes& changes) override;
  result update_binning_general(xcmd2set& set, const group_changes& changes) override;
  // The model has no correction commands: the group stays as the table holds it.
  result update_correction_general(xcmd2set&, const group_changes&) override { return ZYRA_OK; }

 private:
  void offer_regions(const cmd2_xTI2& windows, zyra_property& regions);
};

}  // namespace zyra
