// The master pulse group: the camera's own pulse generator, which can trigger the exposures. How
// it runs (continuously, after a start signal, in bursts), what starts it, its interval and its
// burst count. The interval goes out in timing-clock counts where the camera has that form of
// "PGI", else in whole microseconds.
#pragma once

#include "vexa/driver/group_context.h"

namespace zyra {

class master_pulse_group final : public feature_group {
 public:
  explicit master_pulse_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  // MASTER PULSE MODE as the camera's "PMD" stands.
  result read(zyra_property& property, int32_t option) override;

 private:
  bool is_served() const { return m_context.camera.m_featureOptions.has(feature_option::esc_p_master_pulse); }
  // The clock-count "PGI" where the camera has it, else the microsecond one.
  bool counts_clocks() const { return m_context.camera.m_cmdPGI2.is_supported(); }
  void offer_mode();
  void offer_source();
  void offer_interval();
  void offer_burst();
  void update_values();
  // The driver holds the generator while the trigger source is not the master pulse: nothing goes
  // to the camera then.
  bool is_held() const;
  result set_interval(zyra_property& interval, double seconds);
  // The change masks after a mode or a source change: the trigger group shows the new state.
  void raise_trigger_group();

  group_context m_context;
};

}  // namespace zyra
