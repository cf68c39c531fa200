// The sensors whose only readout choice is a binning factor: a line sensor with one record, or an
// area sensor with records for 1 x 1, 2 x 2 and 4 x 4 selected by the switches that carry codes 3
// and 4; and the line sensors that bin on the camera through SHB and SVB.
#pragma once

#include <memory>

#include "flatpanel/models/sensor_model.h"

namespace zyra {

class fpssensorinfo_standard : public fpssensorinfo {
 public:
  static constexpr std::size_t k_records = 3;  // binning 1, 2 and 4

  fpssensorinfo_standard();

  std::optional<fpsmoderecord> get_moderecord() const override { return m_modeTable[current_index()]; }
  std::optional<fpsmoderecord> get_default_moderecord() const override { return default_record(current_index()); }
  std::optional<int32_t> get_bitdepth() const override { return current().m_bitDepth; }
  std::optional<fps_taps> get_taps() const override { return fps_taps{current().m_tapsH, current().m_tapsV}; }
  bool set_binning(int32_t factor) override;
  readout get_readout() const override { return readout::full; }
  mode_bit get_modebit() const override { return mode_bit::area; }
  void set_region(const fps_region& region) override;
  fps_region get_region() const override { return current().region(); }
  std::optional<double> get_min_framerate() const override { return current().m_minFrameRate; }
  std::optional<double> get_max_framerate() const override { return current().m_maxFrameRate; }
  void set_modeflags(flags<mode_bit>) override {}
  bool is_binning_supported(int32_t code) const override;
  int32_t get_binning() const override;

 protected:
  std::size_t current_index() const;
  const fpsmoderecord& current() const { return m_modeTable[current_index()]; }
};

// A line sensor that bins on the camera: SVB (and SHB where present) with per-binning maxima.
class fpssensorinfo_Z50104D_70 : public fpssensorinfo_standard {
 public:
  bool is_binning_supported(int32_t code) const override;
  bool binning_in_readout() const override { return m_binningModes.has(mode_bit::area); }
  std::optional<double> get_max_framerate() const override;
};

std::unique_ptr<fpssensorinfo> create_standard_line2232();
std::unique_ptr<fpssensorinfo> create_standard_line1480();
std::unique_ptr<fpssensorinfo> create_standard_area608();
std::unique_ptr<fpssensorinfo> create_standard_area2472();
std::unique_ptr<fpssensorinfo> create_standard_bin1216();
std::unique_ptr<fpssensorinfo> create_standard_bin2316();
std::unique_ptr<fpssensorinfo> create_standard_bin2240();
std::unique_ptr<fpssensorinfo> create_standard_bin1032();
// The camera-binning line sensors by the sensor table's type code; every one gets the code 170.
std::unique_ptr<fpssensorinfo> create_Z50104D_70(int32_t type);

}  // namespace zyra
