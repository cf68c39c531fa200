// The model of one flat-panel sensor: its readouts with one mode record each (geometry, frame-rate
// limits, bit depth, per-binning timing), the binnings and subarrays it allows, its four mode
// switches and its seventeen commands. The view asks it for limits and geometry whenever it
// rebuilds properties and writes the host's binning, sensor mode and region into it; the classes
// differ in how the current readout picks a record and how frame rates follow.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/flags.h"
#include "base/int_set.h"
#include "flatpanel/command_set.h"

namespace zyra {

// The readout the switches select.
enum class readout : int32_t { full = 1, partial = 2, panoramic = 4 };

// One bit per kind of mode record: the layout of the mode, binning and subarray masks.
enum class mode_bit : uint32_t { area = 0x1, binned_area = 0x2, panoramic = 0x4, partial_area = 0x8 };
ZYRA_FLAG_ENUM(mode_bit);

// The host sensor modes a model offers.
enum class sensor_mode_offer : uint32_t { area = 0x1, partial_area = 0x2, panoramic = 0x4 };
ZYRA_FLAG_ENUM(sensor_mode_offer);

enum class panel_sensor_flag : uint32_t {
  extra_width = 0x4,        // the view adds `get_extra_width` to the widest subarray
  restore_fullframe = 0x8,  // after a binning change the view puts the full-frame readout back
  ceg_follows_mode = 0x10,  // the CEG value comes from the record and binning entry in use
};
ZYRA_FLAG_ENUM(panel_sensor_flag);

// A binning as its code: n for n x n, horizontal x 100 + vertical otherwise (102 is 1 x 2).
struct binning {
  static constexpr int32_t k_code_base = 100;

  int32_t h = 1;
  int32_t v = 1;

  static binning from_code(int32_t code);
  // n for equal factors, else h x 100 + v.
  int32_t code() const { return h == v ? h : h * k_code_base + v; }
  // The factors to divide by: an echo "SPX 0" or a code like 100 leaves a factor below 1, which
  // counts as 1.
  binning at_least_one() const { return {.h = h < 1 ? 1 : h, .v = v < 1 ? 1 : v}; }
  bool operator==(const binning&) const = default;
};

// The per-binning entries of a mode record, by binning code.
enum class binrate_slot : std::size_t { b1x1 = 0, b1x2 = 1, b1x3 = 2, b1x4 = 3, b2x2 = 5, b2x4 = 7, b4x4 = 8 };
inline constexpr std::size_t k_binrate_slots = 9;
std::optional<binrate_slot> binrate_slot_of(int32_t code);

struct fpsbinrate {
  double m_minFrameRate = 0;  // frames per second at this binning
  double m_maxFrameRate = 0;
  double m_lineTime = 0;       // s per read line
  double m_skipTime = 0;       // s per skipped line
  double m_frameOverhead = 0;  // s per frame
  int32_t m_ceg = 0;           // CEG value this binning needs

  double min_or_max(bool max) const { return max ? m_maxFrameRate : m_minFrameRate; }
};

struct fps_region {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const fps_region&) const = default;
};

struct fps_taps {
  int32_t horizontal = 0;
  int32_t vertical = 0;
};

// One readout's geometry. The full readout size adds the margins to the active pixels and lines.
struct fpsmoderecord {
  int32_t m_tapsH = 0;
  int32_t m_tapsV = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_marginLeft = 0;
  int32_t m_marginRight = 0;
  int32_t m_marginTop = 0;
  int32_t m_marginBottom = 0;
  int32_t m_windowTop = 0;  // lines added to a flexible window's offset
  double m_minFrameRate = 0;
  double m_maxFrameRate = 0;
  int32_t m_bitDepth = 0;
  int32_t m_ceg = 0;
  std::array<fpsbinrate, k_binrate_slots> m_binRates{};
  int32_t m_regionX = 0;
  int32_t m_regionY = 0;
  int32_t m_regionWidth = 0;
  int32_t m_regionHeight = 0;

  bool is_defined() const { return m_tapsH > 0 && m_tapsV > 0; }
  double min_or_max(bool max) const { return max ? m_maxFrameRate : m_minFrameRate; }
  fpsbinrate& rate(binrate_slot slot) { return m_binRates[static_cast<std::size_t>(slot)]; }
  const fpsbinrate& rate(binrate_slot slot) const { return m_binRates[static_cast<std::size_t>(slot)]; }
  fps_region region() const { return {m_regionX, m_regionY, m_regionWidth, m_regionHeight}; }
  void set_region(const fps_region& region);
  int32_t full_width() const { return m_marginLeft + m_width + m_marginRight; }
  int32_t full_height() const { return m_marginTop + m_height + m_marginBottom; }
};

// A record as the model tables give it: taps 1 x 1 unless stated, the region at 0, 0 and, when
// the table gives no size for it, as large as the record.
struct fps_margins {
  int32_t left = 0;
  int32_t right = 0;
  int32_t top = 0;
  int32_t bottom = 0;
};
struct fps_rate_range {
  double min = 0;
  double max = 0;
};
struct record_row {
  int32_t tapsV = 1;
  int32_t width = 0;
  int32_t height = 0;
  fps_margins margins{};
  fps_rate_range fps{};
  int32_t bits = 0;
  int32_t regionWidth = 0;
  int32_t regionHeight = 0;
  int32_t windowTop = 0;
  int32_t ceg = 0;
};
fpsmoderecord make_record(const record_row& row);

// Stores the default region of a mode record.
void fps_moderecord_set_region(fpsmoderecord& record, const fps_region& region);

// Switch i is the pair of the i-th code and state. Switches 2 and 3 select the readout.
struct fpsswitchset {
  static constexpr std::size_t k_count = 4;
  static constexpr int32_t k_readout_low = 2;   // the switch whose state the grabber gets plus 1
  static constexpr int32_t k_readout_high = 3;  // the switch whose state the grabber gets as it is

  std::array<int32_t, k_count> m_code{};
  std::array<int32_t, k_count> m_state{};
};

// The switch codes that the model classes give their readout switches.
enum class switch_code : int32_t {
  none = 0,
  binning_2 = 3,   // state 1: binning 2 (standard) or the binned / partial readout
  binning_4 = 4,   // standard: with the code-3 switch, binning 4
  partial_5 = 5,   // the readout-switch models whose partial readout is unbinned
  area_select = 6  // state 1: the area readout
};

class fpssensorinfo {
 public:
  virtual ~fpssensorinfo() = default;
  fpssensorinfo(const fpssensorinfo&) = delete;
  fpssensorinfo& operator=(const fpssensorinfo&) = delete;

  // Keeps the mode table and the switches as the factory left them, for `restore_defaults`.
  virtual void save_defaults();
  virtual void restore_defaults();
  // The record of the current readout; none when the model declares it absent.
  virtual std::optional<fpsmoderecord> get_moderecord() const = 0;
  virtual std::optional<fpsmoderecord> get_default_moderecord() const = 0;
  void set_sensortype(int32_t code) { m_sensorType = code; }
  int32_t get_sensortype() const { return m_sensorType; }
  // The saved state of a switch; before `save_defaults` the present one.
  int32_t get_default_switchstate(int32_t i) const;
  int32_t get_switchstate(int32_t i) const;
  void set_switchstate(int32_t i, int32_t state);
  virtual std::optional<int32_t> get_bitdepth() const = 0;
  virtual std::optional<fps_taps> get_taps() const = 0;
  // Adds the bit depth of every defined record; false when none was added.
  virtual bool collect_bitdepths(intset& depths) const;
  // Selects a binning factor through the switches; false when the model refuses it.
  virtual bool set_binning(int32_t factor) = 0;
  virtual readout get_readout() const = 0;
  virtual mode_bit get_modebit() const = 0;
  // The mode of the readout that the switches select; a full readout binned 2 x 2 is the
  // binned area.
  mode_bit switched_modebit() const;
  virtual void set_region(const fps_region& region) = 0;
  virtual fps_region get_region() const = 0;
  virtual std::optional<double> get_min_framerate() const { return std::nullopt; }
  virtual std::optional<double> get_max_framerate() const { return std::nullopt; }
  virtual void set_modeflags(flags<mode_bit> bits) = 0;
  virtual void set_binning_modes(flags<mode_bit> bits) { m_binningModes = bits; }
  virtual void set_subarray_modes(flags<mode_bit> bits) { m_subarrayModes = bits; }
  virtual bool has_area() const { return m_sensorModes.has(sensor_mode_offer::area); }
  virtual bool has_binned_area() const { return m_sensorModes.has(sensor_mode_offer::area); }
  virtual bool has_partialarea() const { return m_sensorModes.has(sensor_mode_offer::partial_area); }
  virtual bool has_panoramic() const { return m_sensorModes.has(sensor_mode_offer::panoramic); }
  virtual bool has_flexiblewindow() const { return false; }
  virtual bool has_flexiblewindow_record() const { return false; }
  virtual bool is_binning_supported(int32_t code) const = 0;
  bool test_binning_modes(flags<mode_bit> bits) const { return (bits & m_binningModes).value() != 0; }
  bool has_binning() const { return !m_binningModes.none(); }
  bool has_subarray() const { return !m_subarrayModes.none(); }
  virtual bool binning_in_readout() const { return false; }
  virtual bool subarray_in_readout() const { return false; }
  virtual void set_flexiblewindow_active(bool) {}
  virtual bool is_flexiblewindow_active() const { return false; }
  virtual int32_t get_flexiblewindow_offset() const { return 0; }
  virtual void set_flexiblewindow_offset(int32_t) {}
  struct offset_limits {
    int32_t min, max, step;
  };
  virtual std::optional<offset_limits> get_flexiblewindow_offsetlimits() const { return std::nullopt; }
  struct window_frame {
    int32_t fho, fhw, fvo, fvw;
  };
  virtual std::optional<window_frame> get_flexiblewindow_frame() const { return std::nullopt; }
  bool has_external_trigger() const { return m_externalTrigger; }
  void set_memorysize(double bytes) { m_memorySize = bytes; }
  double get_memorysize() const { return m_memorySize; }
  // None for an index outside 0 to 3.
  std::optional<int32_t> get_switchcode(int32_t i) const;
  virtual int32_t get_extra_width() const { return 0; }
  virtual int32_t get_required_ceg() const { return 0; }
  // The binning factor of the current readout: 1, 2 or 4.
  virtual int32_t get_binning() const = 0;

  int32_t m_sensorType = 0;
  flags<sensor_mode_offer> m_sensorModes;
  flags<panel_sensor_flag> m_flags;
  double m_memorySize = 0;  // bytes of frame memory; 0 = none
  flags<mode_bit> m_modeFlags;
  flags<mode_bit> m_binningModes;
  flags<mode_bit> m_subarrayModes;
  fpscommandset m_commands;
  std::vector<fpsmoderecord> m_modeTable;
  fpsswitchset m_switches;
  bool m_externalTrigger = false;
  std::optional<std::vector<fpsmoderecord>> m_defaultModeTable;
  std::optional<fpsswitchset> m_defaultSwitches;

 protected:
  explicit fpssensorinfo(std::size_t mode_count) : m_modeTable(mode_count) {}

  // A command's effective value, or 1 when the sensor lacks it: the factor of a missing binning.
  static int32_t value_or_one(const fcmd_long& command);
  // The saved record at an index; none before `save_defaults`.
  std::optional<fpsmoderecord> default_record(std::size_t index) const;
  static bool valid_switch(int32_t i) { return i >= 0 && static_cast<std::size_t>(i) < fpsswitchset::k_count; }
};

}  // namespace zyra
