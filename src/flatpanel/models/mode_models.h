// The newer flat-panel sensors: four mode records whose presence the mode flags declare, the
// readout chosen by switches 2 and 3, binning through SHB and SVB with per-binning frame-rate
// entries, and a free subarray in the modes that allow one. The vertical-tap and flexible-area
// sensors build on this class.
#pragma once

#include "flatpanel/models/sensor_model.h"

namespace zyra {

// Which end of a frame-rate range an operation answers.
enum class rate_bound { min, max };

class fpssensorinfo_sensormodebase : public fpssensorinfo {
 public:
  static constexpr std::size_t k_records = 4;
  static constexpr std::size_t k_area = 0;
  static constexpr std::size_t k_binned = 1;
  static constexpr std::size_t k_panoramic = 2;
  static constexpr std::size_t k_partial = 3;

  fpssensorinfo_sensormodebase();

  std::optional<fpsmoderecord> get_moderecord() const override { return copy_moderecord(); }
  std::optional<fpsmoderecord> get_default_moderecord() const override { return copy_default_moderecord(); }
  std::optional<int32_t> get_bitdepth() const override;
  std::optional<fps_taps> get_taps() const override;
  bool collect_bitdepths(intset& depths) const override;
  bool set_binning(int32_t factor) override;
  readout get_readout() const override;
  mode_bit get_modebit() const override;
  void set_region(const fps_region& region) override;
  fps_region get_region() const override;
  std::optional<double> get_min_framerate() const override { return framerate_limit(rate_bound::min); }
  std::optional<double> get_max_framerate() const override { return framerate_limit(rate_bound::max); }
  void set_modeflags(flags<mode_bit> bits) override;
  bool has_area() const override { return m_modeFlags.has(mode_bit::area); }
  bool has_binned_area() const override { return m_modeFlags.has(mode_bit::binned_area); }
  bool is_binning_supported(int32_t code) const override;
  bool binning_in_readout() const override;
  bool subarray_in_readout() const override { return m_subarrayModes.has(get_modebit()); }
  int32_t get_binning() const override;

  // SHB takes the horizontal factor and SVB the vertical one (a missing command only 1).
  virtual bool is_binning_allowed(int32_t h, int32_t v) const;
  // The record of the current readout; none when its mode flag is missing.
  virtual std::optional<fpsmoderecord> copy_moderecord() const;
  virtual std::optional<fpsmoderecord> copy_default_moderecord() const;

 protected:
  // The index of the current readout's record and the mode flag it needs.
  struct record_choice {
    std::size_t index;
    mode_bit needs;
  };
  record_choice current_choice() const;
  std::optional<fpsmoderecord> choose(const std::vector<fpsmoderecord>& table) const;
  // The records that `set_region` writes in the current readout.
  void write_region(const fps_region& region);
  // Frame-rate limits as the binning entries give them; `bound` picks the minimum or maximum.
  std::optional<double> framerate_limit(rate_bound bound) const;
  // The binning of the readout as the Z50118DK-44 subarray family tests it.
  bool binning_in_readout_by_record() const;
};

// The line-window sensors: in SMD 'A' the frame rate follows from the lines read.
class fpssensorinfo_Z50118DK_44_SUBARRAY : public fpssensorinfo_sensormodebase {
 public:
  std::optional<double> get_max_framerate() const override;
  std::optional<double> get_min_framerate() const override;
  bool is_binning_allowed(int32_t h, int32_t v) const override;
  bool binning_in_readout() const override { return binning_in_readout_by_record(); }

 private:
  bool line_window_active() const;
};

// The binned area reads 8 sensor pixels more than twice its binned width.
class fpssensorinfo_Z50141D_40 : public fpssensorinfo_sensormodebase {
 public:
  int32_t get_extra_width() const override;
};

// Binning through SPX; no sensor table row builds it.
class fpssensorinfo_Z50138DK_40U : public fpssensorinfo_sensormodebase {
 public:
  bool is_binning_supported(int32_t code) const override;
  bool subarray_in_readout() const override { return false; }
  bool is_binning_allowed(int32_t h, int32_t v) const override;
  bool binning_in_readout() const override { return binning_in_readout_by_record(); }
  std::optional<double> get_min_framerate() const override;
  std::optional<double> get_max_framerate() const override;

 private:
  std::optional<double> spx_limit(rate_bound bound) const;
};

}  // namespace zyra
