// The large sensors read through two vertical taps, the upper and lower halves at once: the full
// area only, binning through SPX, an even number of binned lines, and frame-rate limits from the
// per-binning entry that SPX selects. One model adds a computed rate for its readout letter 'W'.
#pragma once

#include "flatpanel/models/mode_models.h"

namespace zyra {

class fpssensorinfo_verttap : public fpssensorinfo_sensormodebase {
 public:
  std::optional<fpsmoderecord> copy_moderecord() const override;
  std::optional<fpsmoderecord> copy_default_moderecord() const override;
  bool is_binning_supported(int32_t code) const override;
  bool is_binning_allowed(int32_t h, int32_t v) const override;
  std::optional<double> get_max_framerate() const override { return tap_limit(rate_bound::max); }
  std::optional<double> get_min_framerate() const override { return tap_limit(rate_bound::min); }
  // The frame rate of readout letter 'W'; none on a sensor without one.
  virtual std::optional<double> get_mode_w_framerate() const { return std::nullopt; }

 protected:
  // The per-binning entry that SPX's code selects.
  binrate_slot spx_slot() const;

 private:
  std::optional<double> tap_limit(rate_bound bound) const;
  // Keeps the binned line count even, one half per tap.
  void apply_even_lines(fpsmoderecord& record) const;
};

class fpssensorinfo_verttap_Z50166DK_81 : public fpssensorinfo_verttap {
 public:
  static constexpr int32_t k_variant_standard = 1;
  static constexpr int32_t k_variant_low_light = 2;

  std::optional<double> get_mode_w_framerate() const override;

  int32_t m_variant = 0;  // the coefficient set of the 'W' rate
};

}  // namespace zyra
