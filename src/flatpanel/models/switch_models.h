// The sensors that choose between full-area, binned-area, partial-area and panoramic readouts
// through mode switches 2 and 3. Which readouts and binnings a sensor offers comes from model
// flags of the sensor table, handed to the constructor.
#pragma once

#include <memory>

#include "flatpanel/models/sensor_model.h"

namespace zyra {

// The sensor table's model flags of these sensors.
enum class switch_model_flag : uint32_t {
  area = 0x1,              // unbinned area readout
  binned_area = 0x2,       // binned area readout
  panoramic = 0x4,         // panoramic readout
  partial_binned = 0x8,    // partial area with binning 2
  partial_unbinned = 0x10  // partial area without binning
};
ZYRA_FLAG_ENUM(switch_model_flag);

// What the four classes share: records area, binned area, then (partial area and) panoramic.
class fpssensorinfo_readoutswitch : public fpssensorinfo {
 public:
  static constexpr std::size_t k_area = 0;
  static constexpr std::size_t k_binned = 1;
  static constexpr std::size_t k_second = 2;  // panoramic with three records, partial with four

  std::optional<fpsmoderecord> get_moderecord() const override { return m_modeTable[current_index()]; }
  std::optional<fpsmoderecord> get_default_moderecord() const override { return default_record(current_index()); }
  std::optional<int32_t> get_bitdepth() const override { return current().m_bitDepth; }
  std::optional<fps_taps> get_taps() const override { return fps_taps{current().m_tapsH, current().m_tapsV}; }
  bool set_binning(int32_t factor) override;
  readout get_readout() const override;
  mode_bit get_modebit() const override;
  void set_region(const fps_region& region) override;
  fps_region get_region() const override { return current().region(); }
  std::optional<double> get_min_framerate() const override { return current().m_minFrameRate; }
  std::optional<double> get_max_framerate() const override { return current().m_maxFrameRate; }
  void set_modeflags(flags<mode_bit>) override {}
  int32_t get_binning() const override;

  flags<switch_model_flag> m_modelFlags;

 protected:
  fpssensorinfo_readoutswitch(std::size_t records, flags<switch_model_flag> model_flags);

  bool has_partial_record() const { return m_modeTable.size() > k_second + 1; }
  std::size_t panoramic_index() const { return m_modeTable.size() - 1; }
  std::size_t current_index() const;
  const fpsmoderecord& current() const { return m_modeTable[current_index()]; }
  // The binning of the full and panoramic readouts as the model flags allow it.
  bool area_or_panoramic_binning(int32_t code) const;
};

class fpssensorinfo_Z50111D_40 : public fpssensorinfo_readoutswitch {
 public:
  explicit fpssensorinfo_Z50111D_40(flags<switch_model_flag> model_flags);
  bool is_binning_supported(int32_t code) const override { return area_or_panoramic_binning(code); }
};

// No builder creates this sensor; it keeps its three records empty.
class fpssensorinfo_Z50118CK : public fpssensorinfo_readoutswitch {
 public:
  explicit fpssensorinfo_Z50118CK(flags<switch_model_flag> model_flags);
  bool is_binning_supported(int32_t code) const override;
  bool collect_bitdepths(intset& depths) const override;
};

class fpssensorinfo_Z50110D : public fpssensorinfo_readoutswitch {
 public:
  explicit fpssensorinfo_Z50110D(flags<switch_model_flag> model_flags);
  bool is_binning_supported(int32_t code) const override;
};

class fpssensorinfo_Z50119CK : public fpssensorinfo_readoutswitch {
 public:
  explicit fpssensorinfo_Z50119CK(flags<switch_model_flag> model_flags);
  bool is_binning_supported(int32_t code) const override;
  void set_modeflags(flags<mode_bit> bits) override;
};

std::unique_ptr<fpssensorinfo> create_Z50111D_40(flags<switch_model_flag> model_flags);
std::unique_ptr<fpssensorinfo> create_Z50110D(flags<switch_model_flag> model_flags);
std::unique_ptr<fpssensorinfo> create_Z50110D_1400();
// The partial record's height and its maximum frame rate vary with the model.
std::unique_ptr<fpssensorinfo> create_Z50110D_partial(int32_t height, double max_fps);
std::unique_ptr<fpssensorinfo> create_Z50110D_1240(int32_t type, flags<switch_model_flag> model_flags);
std::unique_ptr<fpssensorinfo> create_Z50119CK(flags<switch_model_flag> model_flags);
std::unique_ptr<fpssensorinfo> create_Z50119CK_1096();
std::unique_ptr<fpssensorinfo> create_Z50119CK_1216(flags<switch_model_flag> model_flags);
std::unique_ptr<fpssensorinfo> create_Z50119CK_43();
// Replaces the partial record of a four-record sensor.
void set_Z50119CK_partial(fpssensorinfo_Z50119CK& model, const fpsmoderecord& record);

}  // namespace zyra
