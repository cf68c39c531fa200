// The colour group: the vivid-colour matrix and the white balance of the colour cameras. The white
// balance is one level of "WBL L": a base that selects flat, a colour temperature or a user
// preset, plus the light-mode and matrix bits. Which bases the camera knows was learned when the
// commands were first read back.
#pragma once

#include "vexa/driver/group_context.h"

namespace zyra {

class colour_group final : public feature_group {
 public:
  explicit colour_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  void update_attributes();
  void update_values();
  // Sends the level with `property` at `value`; the property keeps its old value when the camera
  // refuses it.
  result send_level_with(zyra_property& property, double value);

  group_context m_context;
};

}  // namespace zyra
