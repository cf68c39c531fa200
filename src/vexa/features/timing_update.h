// The timing group of a VEXA camera: readout time, trigger periods, the exposure timing kind, the
// invalid exposure period, and the internal frame and line rates of the camera's own timing. The
// update rebuilds them from the command states and the timing model on every pass that touches
// the timing or the exposure; the set sends a new frame interval, line rate, speed or interval.
#pragma once

#include "vexa/driver/group_context.h"

namespace zyra {

class timing_group final : public feature_group {
 public:
  explicit timing_group(const group_context& context) : m_context(context) {}
  // ZYRAERR_INVALIDSUBARRAY when a value needs the line time and none is cached.
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  // The timing values are not read again on demand.
  result read(zyra_property&, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }

 private:
  // ---- attributes ----
  result publish_attributes();
  void publish_count(size_t index, const cmd_long& cmd, bool extra_default);
  void publish_trigger_periods();
  void publish_global_delay();
  void publish_timing_exposure();
  void publish_line_rates();
  void publish_frame_rates();
  void publish_two_view_line_interval();
  result publish_invalid_period();
  void publish_integout();
  // ---- values ----
  result store_values();
  void store_global_delay(double line);
  void store_trigger_periods();
  void store_rates();
  void store_line_timing();
  void store_two_view_line_interval();
  result store_invalid_period();
  void store_integout();

  // ---- writes ----
  result set_frame_interval(zyra_property& property, double value);
  result set_frame_rate(zyra_property& property, double value);
  result set_through_exposure(zyra_property& property, double interval, double value);
  // `over_lock`: the asked property's requested value changes even under an override.
  result set_through_line_delay(double interval, zyra_property& asked, double asked_value, bool over_lock);
  result set_line_period(zyra_property& property, double value);
  result set_line_interval(zyra_property& property, double value);
  result refit_line_sync_triggers(double period, result last);
  result set_count(zyra_property& property, cmd_long& cmd, double value);

  // Metres of the line speed per line: the cell height, times the vertical binning outside the mode
  // codes that read the sensor without it; 0 without both cell sizes.
  static double speed_numerator(const vexa_camstate& camera);
  bool writes_line_interval() const;
  // The line interval in force: the grabber's timing item on kinds 29 and 39, else the camera's.
  bool line_interval_now(double& seconds) const;
  zyra_property& at(size_t index) const { return *m_context.property(index); }

  group_context m_context;
};

}  // namespace zyra
