// The command table of the text-command area camera (Z50186 and Z50192): its seventeen commands
// with the value the camera last accepted, the model's constants, the set and query transactions,
// the start values, and what the table tells about the image region. A command is three characters,
// a blank and a decimal number; the camera answers a line that begins with 'E' when it refuses one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/flags.h"
#include "specialline/command_line.h"
#include "specialline/region_fit.h"

namespace zyra {

// The commands, in the table's order.
enum class text_cmd : int32_t {
  dcg_imaging,         // "S00": DCG IMAGING - 1
  version,             // "Q70": the firmware version query (Z50192)
  dcg_mode,            // "S01": DCG MODE - 1
  dcg_position_x,      // "S02"
  dcg_position_y,      // "S03"
  dcg_skip_top_lines,  // "S04"
  dcg_spi_format,      // "S07": DCG SPI FORMAT - 1
  apply,               // "S08": sent with 1 after every change
  height_groups,       // "S09": image height in groups of three lines
  dcg_param_a,         // "S0B"
  dcg_param_r,         // "S0C"
  dcg_param_w,         // "S0D"
  readout_flags,       // "S10": readout and trigger flag byte
  gain_byte,           // "S20": CONTRAST GAIN in bits 6-7
  exposure,            // "S30": exposure in ticks
  start_group,         // "S31": start group of the image; 0 reads out the overscan frame
  frame_period,        // "S32": frame period in ticks
};
inline constexpr int32_t k_text_cmd_count = 17;

// Units of the camera.
inline constexpr double k_text_tick_seconds = 2.5e-6;  // one count of "S30" and "S32"
inline constexpr int32_t k_lines_per_group = 3;        // one count of "S09" and "S31"
inline constexpr int32_t k_first_start_group = 2;      // the "S31" value whose first line is line 0
inline constexpr int32_t k_overscan_start_group = 0;   // the "S31" value of the overscan readout
inline constexpr int32_t k_apply_value = 1;            // "S08": take the settings sent so far

// The readout flag byte "S10".
inline constexpr int32_t k_readout_global = 0x73;         // global shutter, internal trigger, no ramp
inline constexpr int32_t k_readout_rolling = 0x32;        // rolling shutter (Z50192)
inline constexpr int32_t k_readout_external_trigger = 4;  // added for the external trigger
inline constexpr int32_t k_readout_dcg_ramp = 8;          // added for DCG RAMP ON

// The gain byte "S20": CONTRAST GAIN lies in bits 6 and 7.
inline constexpr int32_t k_gain_shift = 6;
inline constexpr int32_t k_gain_mask = 0x3;

// Image widths: the normal readout and the overscan frame.
inline constexpr int32_t k_text_image_width = 320;
inline constexpr int32_t k_text_overscan_width = 336;

enum class text_entry_flag : uint32_t {
  present = 0x1,  // the command exists on this model; only present entries are sent
  parsed = 0x2,   // the entry's parser accepted a reply ("Q70")
};
ZYRA_FLAG_ENUM(text_entry_flag);

// What a model offers beyond the common commands.
enum class text_model_feature : uint32_t {
  shutter_mode = 0x1,  // SHUTTER MODE GLOBAL or ROLLING (Z50192)
  dcg_ramp = 0x2,      // DCG RAMP (Z50186)
};
ZYRA_FLAG_ENUM(text_model_feature);

// The constants of a model.
struct text_camera_model {
  const char* model = "";
  int32_t maxGroups = 0;       // largest "S09"
  int32_t minStart = 0;        // smallest "S31"
  int32_t maxStart = 0;        // largest "S31"
  int32_t overscanGroups = 0;  // lines / 3 of the overscan frame; 0: the model has none
  int32_t minPeriod = 0;       // smallest "S32"
  int32_t heightCap = 0;       // largest image height in lines; 0: none
  flags<text_model_feature> modelBits;
};

struct commands_entry {
  std::array<char, 4> name{};  // three characters and a terminator
  int32_t value = 0;           // the last value the camera accepted, or that a query read
  ::zyra::flags<text_entry_flag> flags;
  std::function<bool(std::string_view)> parser;  // reads the text after the name and its blank

  std::string_view name_text() const { return {name.data(), 3}; }
};

// The root of the text camera's table: the send routine and the region answers.
class COMMANDS : public region_answers {
 public:
  // Empty until the view installs its send routine; every transaction fails while it is empty.
  command_line m_sendRecv;
};

class COMMANDS_Z50186 : public COMMANDS {
 public:
  // The Z50192 set for the model text "Z50192" in any case, the Z50186 set for any other text.
  explicit COMMANDS_Z50186(std::string_view model);

  const text_camera_model& model() const { return *m_model; }
  commands_entry& entry(text_cmd cmd) { return m_entries[static_cast<std::size_t>(cmd)]; }
  const commands_entry& entry(text_cmd cmd) const { return m_entries[static_cast<std::size_t>(cmd)]; }
  bool is_present(text_cmd cmd) const { return entry(cmd).flags.has(text_entry_flag::present); }
  int32_t value(text_cmd cmd) const { return entry(cmd).value; }

  // Sends "NAME value"; on an answer that is not an error line the entry takes the value. False,
  // the entry unchanged, when nothing was sent or the camera refused it.
  bool commands_set(text_cmd cmd, int32_t value);
  // Sends "NAME" and reads "NAME value" (or hands the text after the blank to the entry's parser).
  bool commands_query(text_cmd cmd);

  // Programs the camera with the start values; a refused step does not stop the rest.
  void apply_start_values();
  // The firmware version as "a.b.c.d" once "Q70" was answered with four numbers.
  std::optional<std::string> version_text() const;

  camera_region get_region() const override;
  subarraylimits get_region_limits() const override;
  int32_t get_width() const override;
  int32_t get_height_max() const override;

 private:
  bool exchange(std::string_view command, std::span<char> reply) const;
  bool parse_version_reply(std::string_view text);
  // maxGroups x 3 or a start group's height, no taller than the model's cap.
  int32_t capped_height(int32_t lines) const;
  bool reads_overscan() const { return value(text_cmd::start_group) == k_overscan_start_group; }

  const text_camera_model* m_model;
  std::array<commands_entry, k_text_cmd_count> m_entries;
  std::array<int32_t, 4> m_version{};
};

}  // namespace zyra
