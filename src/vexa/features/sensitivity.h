// The sensitivity group: the gain of the image intensifier, the high-voltage stage or the EM
// register, the switch that makes it available, the second gain of two-stage cameras and the
// photon-imaging level. An EM-CCD camera with a gain table can show its gain as a factor.
#pragma once

#include <span>

#include "vexa/driver/group_context.h"

namespace zyra {

class sensitivity_group final : public feature_group {
 public:
  explicit sensitivity_group(const group_context& context);
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  // The EM-gain table that identification chose; empty when the model has none. The group is made
  // before the camera is identified, so it asks each time.
  std::span<const double> table() const;
  bool has_table() const { return !table().empty(); }
  bool is_direct_mode() const;
  // SENSITIVITY from "EMG", as codes or, in direct mode, as gains of the table.
  void apply_sensitivity_table(bool attributes, bool values);
  void update_direct_mode(const group_changes& changes);
  void update_mode(zyra_property& mode, sensitivity_kind kind, bool second, const group_changes& changes);
  void update_gain_from_command(zyra_property& gain, cmd_long& cmd, bool is_emg, const group_changes& changes);
  void update_photon_imaging(const group_changes& changes);
  result set_gain(zyra_property& gain, sensitivity_kind kind, double value);
  result set_table_gain(zyra_property& gain, double value);
  result read_gain(zyra_property& gain, sensitivity_kind kind);
  // "IIG", "HVN" or "EMG" by the kind; null for the kinds served otherwise.
  cmd_long* command_of(sensitivity_kind kind) const;

  group_context m_context;
};

}  // namespace zyra
