// The EM-gain warning and protection group of the electron-multiplying cameras: the camera's
// warning state and level, its alarm, and the protection that cuts the gain after a number of
// over-exposed frames. Under the second-generation emulation a camera without these commands
// offers the same properties and only keeps their values.
#pragma once

#include "vexa/driver/group_context.h"

namespace zyra {

class em_protection_group final : public feature_group {
 public:
  explicit em_protection_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  bool is_served() const { return m_context.facts.em_features().has(em_feature::gain_protection); }
  bool is_emulated() const { return m_context.facts.driver_flags().has(vexa_driver_flag::tavix_v2_emulation); }
  void update_status(const group_changes& changes);
  void update_level(const group_changes& changes);
  void update_alarm(const group_changes& changes);
  void update_protection(const group_changes& changes);
  result set_protection(zyra_property& property, double value);

  group_context m_context;
};

}  // namespace zyra
