// Two small groups: the mechanical shutter with the mirror baffle, and the light mode with the
// CCD's MPP clocking. The shutter goes through "ASH" where the camera has it, else through the
// letter of "ACT", which a running acquisition holds at 'S'.
#pragma once

#include "vexa/driver/group_context.h"

namespace zyra {

class shutter_group final : public feature_group {
 public:
  explicit shutter_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  void update_shutter_attributes(zyra_property& shutter);
  void update_baffle(const group_changes& changes);
  result set_shutter(zyra_property& shutter, double value);

  group_context m_context;
};

class light_mode_group final : public feature_group {
 public:
  explicit light_mode_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  group_context m_context;
};

}  // namespace zyra
