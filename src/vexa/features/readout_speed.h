// The readout speed group: READOUT SPEED, a small number that each model maps onto its own speed
// switch. The scan-speed letter of "SSP" (1 is always the slow scan), the number of "TNS", the
// amplifier's own "SSP" on the EM cameras, or the choice between two progressive readouts.
#pragma once

#include "vexa/driver/group_context.h"

namespace zyra {

class readout_speed_group final : public feature_group {
 public:
  explicit readout_speed_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  // The speed is never read back on request.
  result read(zyra_property& property, int32_t option) override;

 private:
  zyra_property& speed() const { return *m_context.property(prop_index::readout_speed); }
  void update_two_speeds(const group_changes& changes);
  void update_three_speeds(const group_changes& changes);
  void update_tns(const group_changes& changes);
  void update_amplifiers(const group_changes& changes);
  void update_tns_one_or_four(const group_changes& changes);
  void update_progressive(const group_changes& changes);
  // The progressive readouts are offered: "AMD" 'D' and the geometry that serves it.
  bool offers_progressive() const;
  bool in_progressive_mode() const;
  result set_by_kind(int32_t speed_value);
  result set_tns(int32_t speed_value);
  result set_amplifier_speed(int32_t speed_value);
  result set_ultra_speed(int32_t speed_value);
  result set_progressive(int32_t speed_value);
  result set_container_speed(int32_t speed_value);

  group_context m_context;
};

}  // namespace zyra
