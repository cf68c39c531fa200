// The register dictionaries of the register-command line cameras (Z50191-10C, -20C, -30C, -40C and
// Z50201-10C): each camera register as an entry with the value last written or read, the command
// that carries one register, the start values, and every operation the view needs of the camera,
// so that the view never spells a register itself. One class serves the five models; each model is
// a row of registers, start writes, timing, gain rule and features.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "base/result.h"
#include "frames/image_format.h"
#include "specialline/command_line.h"
#include "specialline/dictionary_timing.h"
#include "specialline/region_fit.h"

namespace zyra {

// Register numbers.
namespace d43reg {
inline constexpr uint16_t trigger_polarity = 0x0005;   // 1 NEGATIVE, 0 POSITIVE
inline constexpr uint16_t external_trigger = 0x0006;   // 1 on
inline constexpr uint16_t vertical_subarray = 0x0008;  // 1 on
inline constexpr uint16_t line_time_select = 0x000A;   // non-zero doubles line time and exposure unit
inline constexpr uint16_t pixel_depth = 0x000B;        // 0: 8 bits, else 12 bits
inline constexpr uint16_t start_zero_a = 0x0018;       // written 0 at start
inline constexpr uint16_t global_exposure = 0x0019;    // 1 on
inline constexpr uint16_t gain_select = 0x001C;        // which gain register holds the contrast gain
inline constexpr uint16_t binning = 0x001F;            // 0 none, 9 two, 11 four
inline constexpr uint16_t sensor_temperature = 0x002E;
inline constexpr uint16_t subarray_start = 0x0040;  // first line of the vertical sub-array
inline constexpr uint16_t subarray_lines = 0x0050;  // lines of the vertical sub-array
inline constexpr uint16_t readout_speed = 0x0013;   // Z50191-20C: code 0, 1, 2
inline constexpr uint16_t start_zero_b = 0x0014;    // written 0 at start
inline constexpr uint16_t trigger_kind = 0x0080;    // 4 internal, software or START; 1 EDGE; 2 LEVEL
inline constexpr uint16_t exposure_mode = 0x0081;   // 15: exposure by count
inline constexpr uint16_t count_low = 0x0082;
inline constexpr uint16_t count_high = 0x0084;
inline constexpr uint16_t gain_a = 0x0087;
inline constexpr uint16_t gain_b = 0x0088;
inline constexpr uint16_t gain_c = 0x0089;
inline constexpr uint16_t gain_speed1_a = 0x008A;
inline constexpr uint16_t gain_speed1_b = 0x008B;
inline constexpr uint16_t gain_speed2 = 0x008C;
inline constexpr uint16_t acquisition = 0x015A;  // 1 running
inline constexpr uint16_t trigger_enable = 0x015C;
// The Z50191-10C's own registers.
inline constexpr uint16_t gain_10c_a = 0x0036;        // select value other than 1
inline constexpr uint16_t gain_10c_b = 0x0037;        // select value 1
inline constexpr uint16_t trigger_kind_10c = 0x0140;  // 1 internal, software or EDGE; 2 LEVEL
inline constexpr uint16_t exposure_mode_10c = 0x0141;
inline constexpr uint16_t count_low_10c = 0x0142;
inline constexpr uint16_t count_high_10c = 0x0144;
}  // namespace d43reg

// Register values the operations write.
inline constexpr int32_t k_exposure_by_count = 15;
inline constexpr int32_t k_kind_internal = 4;  // trigger kind: internal, software or START
inline constexpr int32_t k_kind_edge = 1;
inline constexpr int32_t k_kind_level = 2;
inline constexpr int32_t k_kind_internal_10c = 1;  // Z50191-10C: internal, software or EDGE
inline constexpr int32_t k_kind_reset_10c = 0;     // Z50191-10C: written before internal

// The trigger states the view last set.
inline constexpr int32_t k_source_internal = 0;
inline constexpr int32_t k_source_software = 1;
inline constexpr int32_t k_source_external = 2;
inline constexpr int32_t k_mode_normal = 0;
inline constexpr int32_t k_mode_start = 1;
inline constexpr int32_t k_active_edge = 0;
inline constexpr int32_t k_active_level = 1;

// The sensor, full width always read out.
inline constexpr int32_t k_d43_sensor_size = 2048;
inline constexpr int32_t k_d43_line_step = 4;

struct register_entry {
  std::array<char, 8> name{};  // "sR0005" or "gR0005" and a terminator
  int32_t value = 0;           // the last value written to the camera or parsed from its reply
  int32_t width = 0;           // bytes: 1 or 2

  std::string_view name_text() const { return {name.data()}; }
};

enum class entry_side : uint32_t { set = 0x1, get = 0x2, both = 0x3 };
ZYRA_FLAG_ENUM(entry_side);

struct dictionary_register {
  uint16_t number = 0;
  int32_t width = 1;
  flags<entry_side> sides = entry_side::both;
};

struct register_write {
  uint16_t number = 0;
  int32_t value = 0;
};

enum class d43_feature : uint32_t {
  acquisition_register = 0x1,  // 015A starts and stops acquisition
  start_trigger = 0x2,         // TRIGGER MODE START
  binning = 0x4,               // BINNING 2 and 4
  binning_register = 0x8,      // binning codes are written to 001F
  readout_speed = 0x10,        // READOUT SPEED (Z50191-20C)
  horizontal_position = 0x20,  // SUBARRAY HPOS may be set
  format_by_line_time = 0x40,  // 000A = 1 selects the 0x2000xx format codes
  trigger_enable = 0x80,       // 015C enables the trigger; the trigger kinds of 0080
};
ZYRA_FLAG_ENUM(d43_feature);

// Where a model keeps its contrast gain.
enum class gain_rule : int32_t { single_register, by_select, by_speed_and_select, select_read_first };

struct dictionary_model {
  const char* model = "";
  std::span<const dictionary_register> registers;  // the model's own, after the common ones
  std::span<const register_write> startWrites;     // after the common start writes
  std::span<const timing_row> timing;
  count_rule counts;
  std::span<const double> presets;         // exposure times outside count mode, 000A zero
  std::span<const double> presetsDoubled;  // and non-zero
  uint16_t modeRegister = d43reg::exposure_mode;
  uint16_t countLowRegister = d43reg::count_low;
  uint16_t countHighRegister = d43reg::count_high;
  uint16_t triggerKindRegister = d43reg::trigger_kind;
  gain_rule gain = gain_rule::by_select;
  std::span<const double> gainTable;
  double gainPerCode = 0;  // gain = 1 + code x this
  double gainStep = 0;     // of CONTRAST GAIN
  flags<d43_feature> features;
};

// The root of the family: the send routine and the region answers.
class COMMANDSd43 : public region_answers {
 public:
  // Empty until the view installs its send routine; every transaction fails while it is empty.
  command_line m_sendRecv;
};

class COMMANDS_Z50191 : public COMMANDSd43 {
 public:
  explicit COMMANDS_Z50191(const dictionary_model& model);

  const dictionary_model& model() const { return *m_model; }
  bool has(d43_feature feature) const { return m_model->features.has(feature); }

  register_entry* set_entry(uint16_t number);
  register_entry* get_entry(uint16_t number);
  // One command for one entry: a set entry writes `value`, a get entry reads.
  bool commands_register_transaction(register_entry& entry, int32_t value);
  // Through the model's set entry (its own before the common one); false when it has none.
  bool write(uint16_t number, int32_t value);
  // Through the get entry; the value read, or none.
  std::optional<int32_t> read(uint16_t number);
  // The set entry's value: what the camera was last told.
  int32_t written(uint16_t number) const;

  camera_region get_region() const override;
  subarraylimits get_region_limits() const override;
  int32_t get_width() const override { return k_d43_sensor_size; }
  int32_t get_height_max() const override { return get_height(); }
  int32_t get_height() const { return k_d43_sensor_size; }

  imageformat get_pixelformat() const;
  std::span<const double> get_gain_table() const { return m_model->gainTable; }
  double get_gain_min() const { return m_model->gainTable.front(); }
  double get_gain_max() const { return m_model->gainTable.back(); }
  double get_gain_step() const { return m_model->gainStep; }
  // The contrast gain a gain code stands for.
  double gain_of_code(int32_t code) const { return get_gain_min() + code * m_model->gainPerCode; }

  exposure_timing get_timing() const;
  bool in_count_mode() const { return written(m_model->modeRegister) == k_exposure_by_count; }
  // The exposure the count registers stand for.
  double get_exposure() const;
  exposure_words split_exposure(double seconds) const;
  // Moves the time onto the exposure grid; ZYRAERR_OUTOFRANGE, with the nearer end, outside it.
  result round_exposure(double& seconds, int32_t option) const;
  // ZYRAERR_INVALIDVALUE when a count write was refused.
  result set_exposure(double seconds);

  int32_t get_gain_code() const;
  bool set_gain(double gain);

  int32_t get_speed_code() const;
  result set_speed_code(int32_t code);
  result set_readout_speed(int32_t speed);
  result get_readout_speed_attr(uint32_t& attribute) const;
  result get_readout_speed_range(int32_t& min, int32_t& max, int32_t& step) const;
  // Nothing is read unless the value is wanted.
  result get_readout_speed(bool wanted, int32_t& speed) const;

  int32_t get_trigger_source() const;
  int32_t get_trigger_mode() const;
  int32_t get_trigger_active() const;
  // ZYRAERR_CAMERAWRITEFAIL at the first refused write; the trigger states then stay as they were.
  result set_trigger_source(int32_t source);
  result set_trigger_mode(int32_t mode);
  result set_trigger_active(int32_t active);

  // Which of width, horizontal position, height and vertical position may be set.
  std::array<bool, 4> get_subarray_caps() const;
  result set_binning(int32_t binning);
  bool has_readout_speed() const { return has(d43_feature::readout_speed); }
  bool has_start_trigger() const { return has(d43_feature::start_trigger); }
  bool has_binning() const { return has(d43_feature::binning); }

  bool is_acquiring() const;
  // ZYRAERR_CAMERAWRITEFAIL when the camera refused the start.
  result start_acquisition();
  // Best effort: a refused stop is not reported.
  void stop_acquisition();

  // The start values, each write sent whatever the one before answered; the last one's outcome.
  bool init_registers();

  uint8_t m_lastOk = 0;  // 1 when the last transaction succeeded
  int32_t m_triggerMode = k_mode_normal;
  int32_t m_triggerSource = k_source_internal;

 private:
  // The writes of one sequence, stopping at the first refused one.
  result write_sequence(std::initializer_list<register_write> writes);
  uint16_t gain_register(bool forWrite) const;
  int32_t kind_for_active() const;

  const dictionary_model* m_model;
  std::vector<register_entry> m_setEntries;  // the common ones, then the model's
  std::vector<register_entry> m_getEntries;
};

// The dictionary of the first of the five models whose text the model text matches; none for
// another model.
std::unique_ptr<COMMANDS_Z50191> make_dictionary(std::string_view modelText);
// The rows of the five models, in the order they are tried.
std::span<const dictionary_model* const> dictionary_models();

}  // namespace zyra
