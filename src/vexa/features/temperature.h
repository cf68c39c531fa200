// The temperature group: the sensor temperature and its target, the cooler switch and fan, and the
// cooler's and the sensor's state. Which of the cooler properties a model has, and what its target
// shows while the cooler runs at full power, depends on its cooler kind.
#pragma once

#include "vexa/driver/group_context.h"

namespace zyra {

class temperature_group final : public feature_group {
 public:
  explicit temperature_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  // "TMP", else "TMH"; null when the camera has neither.
  cmd_real* temperature_command() const;
  void update_temperature(const group_changes& changes);
  void update_target(const group_changes& changes);
  void update_cooler_status(const group_changes& changes);
  void update_sensor_status(const group_changes& changes);
  void update_cooler(const group_changes& changes);
  // What SENSOR TEMPERATURE TARGET shows instead of the plain "TST" value; none to keep it.
  std::optional<double> shown_target() const;

  group_context m_context;
};

}  // namespace zyra
