// The area sensors whose readout the SMD letter steers: 'N' the full frame, 'A' a free window whose
// frame rate follows from the lines read, 'S' binning through SPX with per-binning entries, and on
// some sensors a flexible window: a fixed band whose vertical position the host picks, used as the
// panoramic readout.
#pragma once

#include "flatpanel/models/mode_models.h"

namespace zyra {

class fpssensorinfo_flexiblearea : public fpssensorinfo_sensormodebase {
 public:
  // Loads the window record and its offset; none clears the window.
  void set_window(const std::optional<fpsmoderecord>& window, int32_t offset);

  void restore_defaults() override;
  std::optional<fpsmoderecord> get_moderecord() const override;
  fps_region get_region() const override;
  void set_region(const fps_region& region) override;
  bool has_flexiblewindow() const override { return m_hasWindow; }
  bool has_flexiblewindow_record() const override { return m_windowLoaded; }
  void set_flexiblewindow_active(bool on) override { m_windowActive = on; }
  bool is_flexiblewindow_active() const override { return m_windowActive; }
  void set_flexiblewindow_offset(int32_t lines) override { m_windowOffset = lines; }
  int32_t get_flexiblewindow_offset() const override { return m_windowOffset; }
  std::optional<offset_limits> get_flexiblewindow_offsetlimits() const override;
  std::optional<window_frame> get_flexiblewindow_frame() const override;
  bool is_binning_supported(int32_t code) const override;
  bool is_binning_allowed(int32_t h, int32_t v) const override;
  bool binning_in_readout() const override;
  bool subarray_in_readout() const override;
  std::optional<int32_t> get_bitdepth() const override;
  std::optional<double> get_max_framerate() const override;
  std::optional<double> get_min_framerate() const override;
  int32_t get_required_ceg() const override;

  bool m_binningAddsBits = false;  // the bit depth grows with SPX binning
  bool m_hasWindow = false;
  bool m_windowActive = false;
  fpsmoderecord m_window{};
  bool m_windowLoaded = false;
  int32_t m_windowOffset = 0;  // lines
  fpsmoderecord m_defaultWindow{};
  int32_t m_defaultWindowOffset = 0;

 private:
  bool window_in_use() const { return m_hasWindow && m_windowActive; }
  // SMD at 'A' or 'S' in the area readout, where the SPX entry sets depth, rate and gain.
  bool binning_letters_apply() const;
  // The entry of the SPX code for SMD 'S' and for the gain.
  const fpsbinrate& binning_entry(const fpsmoderecord& record) const;
  // 1 / frame time of the area window in SMD 'A'.
  std::optional<double> area_window_rate(const fpsmoderecord& record) const;
};

}  // namespace zyra
