// The command-set driver with its feature groups left out, for tests of the driver's own steps:
// every group operation answers at once and changes nothing.
#pragma once

#include <atomic>

#include "linesensor/gen2cmd/cmd_view.h"

namespace zyra::test {

// Makes chosen members of viewxline2cmd public so that tests can call single driver steps and set
// the unit fields directly. The using declarations only change access: they override nothing, so a
// call made through this class runs the driver's own code on the driver's own state. A name added
// here must be protected or public in the base, since a private one cannot be republished this
// way.
class test_cmd_view : public viewxline2cmd {
 public:
  using viewxline2cmd::m_cameraOptions;
  using viewxline2cmd::m_modelText;
  using viewxline2cmd::m_unitCount;
  using viewxline2cmd::m_unitHeight;
  using viewxline2cmd::m_units;
  using viewxline2cmd::m_unitWidth;
  using viewxline2cmd::query_exposuretime;
  using viewxline2cmd::query_linerate;
  using viewxline2cmd::query_linespeed;
  using viewxline2cmd::read_temperature_property;
  using viewxline2cmd::reread_correction_status;
  using viewxline2cmd::restore_operating_mode;
  using viewxline2cmd::send_calibregions;
  using viewxline2cmd::send_capture_calibregions;
  using viewxline2cmd::send_lut;
  using viewxline2cmd::send_multiline_regions;
  using viewxline2cmd::set_binning_property;
  using viewxline2cmd::set_correction_property;
  using viewxline2cmd::set_exposure_property;
  using viewxline2cmd::set_gain_property;
  using viewxline2cmd::set_intensitylut;
  using viewxline2cmd::set_linedelay_property;
  using viewxline2cmd::set_sensormode_code;
  using viewxline2cmd::set_sensormode_property;
  using viewxline2cmd::set_system_property;
  using viewxline2cmd::set_temperature_property;
  using viewxline2cmd::set_timing_property;
  using viewxline2cmd::set_trigger_property;
  using viewxline2cmd::time_to_counts;

  explicit test_cmd_view(line_clock clock) : viewxline2cmd(std::move(clock)) {}
  // Runs before the base class destructor, so the thread object is told to cancel while the
  // driver's members still exist. The pointer is used without a check and must be set by then.
  ~test_cmd_view() override { m_CalibStatThread->cancel(); }

 protected:
};

}  // namespace zyra::test
