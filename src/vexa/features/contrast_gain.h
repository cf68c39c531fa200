// The contrast gain group: the camera's video gain and offset, the high-dynamic-range switch of the
// models whose gain 0 means high dynamic range, the gains and offsets of each readout tap, and the
// direct gain mode, in which CONTRAST GAIN shows gain factors from a table in place of the codes.
// Models express the gain through quite different commands; the group picks one form per model.
#pragma once

#include <span>

#include "vexa/driver/group_context.h"

namespace zyra {

class contrast_gain_group final : public feature_group {
 public:
  explicit contrast_gain_group(const group_context& context);
  result update(const group_changes& changes) override;
  // `option`: bits 0-3 a component of the gain, bits 24-27 a view; bit 31 a component ratio.
  result set(zyra_property& property, int32_t option, double value) override;
  result read(zyra_property& property, int32_t option) override;

 private:
  zyra_property& property(size_t index) const { return *m_context.property(index); }
  bool is_direct_mode() const;
  // The gain command of the plain form: the second "CEG" in the slow scan, else the first.
  cmd_long& plain_gain() const;
  // The command whose codes the direct gain table turns into factors.
  cmd_long& table_gain() const;
  int32_t shown_offset(int32_t camera_value) const;
  int32_t sent_offset(double value) const;
  void update_offset(const group_changes& changes);
  void update_taps(cmd_long_ch& taps, uint32_t first, const group_changes& changes);
  void update_gain(const group_changes& changes);
  void update_hdr_gain(const group_changes& changes);
  void update_ab_gain(const group_changes& changes);
  void update_per_view_gain(const group_changes& changes);
  void update_direct_mode(const group_changes& changes);
  // CONTRAST GAIN as codes or, in the direct gain mode, as factors of the table.
  void update_contrastgain_table(bool attributes, bool values, bool convert);
  void show_per_view_gains(int32_t first, int32_t second);
  result set_ratio(zyra_property& gain, int32_t option, double ratio);
  result set_gain(zyra_property& gain, int32_t option, double value);
  result set_direct_gain(zyra_property& gain, int32_t option, double value);
  result set_three_gains(zyra_property& gain, int32_t option, double value);
  result set_ab_gain(zyra_property& gain, int32_t option, double value);
  result set_per_view_gain(zyra_property& gain, int32_t option, double value);
  result set_tap(zyra_property& tap, cmd_long_ch& taps, uint32_t index, double value);
  result set_hdr_mode(zyra_property& hdr, double value);
  result set_direct_mode(zyra_property& mode, double value);
  result read_gain(zyra_property& gain);
  // The direct gain table; empty when the model has none. The group is made before the camera is
  // identified, so it asks each time.
  std::span<const double> table() const;

  group_context m_context;
};

}  // namespace zyra
