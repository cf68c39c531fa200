// The command set and camera model of one first-generation line sensor: every command object the
// driver knows, always all of them, and the model values that the setup fills once the camera is
// known (clock, sensor size, line-count limits, timing parameters and the timing model). The view
// holds one and reaches every command through it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "frames/image_format.h"
#include "linesensor/gen1/commands/line_commands.h"
#include "linesensor/gen1/commands/model_lookup.h"

namespace zyra {

class xtiminginfo;

// How the sensor is read; a value from `tdi` up is a TDI sensor.
enum class sensor_class : int32_t {
  none = 0,
  basic_line = 0x1,
  line = 0x11,
  tdi = 0x10000011,
  tdi_paced = 0x10100011,  // pace control, software trigger, the first-exposure line count
};
inline constexpr int32_t k_tdiClassFrom = 0x10000000;

// The grabber's channel-feature mask that the model asks for, or how the view was found.
enum class connection_code : int32_t {
  none = 0,
  serial_probe = 2,  // also the mask of the oldest models
  grabber_channel = 3,
  features_tdi = 0x200,
  features_line = 0x202,
  features_wide = 0x400,
};

// Bits of the head word.
enum class head_flag : uint32_t { aligned_binning_head = 0x1 };  // a "W50212-11" head is attached
ZYRA_FLAG_ENUM(head_flag);

// The operating-mode bit of the frame modes: exposure counted by "FB", lines from the sensor.
inline constexpr int32_t k_frameModeBit = 0x8;

// The exposure timing of one readout, in seconds, with the pixel count n.
struct line_timing_parameters {
  double ta = 0;
  double tb = 0;
  double tc = 0;
  double te = 0;
  double tf = 0;
  int32_t pixels = 0;
  double th = 0;  // per pixel
  double tl = 0;
};

// A row that replaces the parameters at one vertical binning; key 0 ends the list.
struct binning_timing {
  int32_t binning = 0;
  line_timing_parameters timing;
};

// Line-rate limits for vertical binning 1, 2 and 4 (Hz); 1 or below is no limit.
struct xline_rate_limits {
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};

struct line_count_limits {
  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 0;
  int32_t initial = 0;
};

// A range with its default, as the exposure and timing limits are handed around.
struct range_with_default {
  double min = 0;
  double max = 0;
  double step = 0;
  double initial = 0;
};

class xcmdset {
 public:
  static constexpr size_t k_commandCount = 70;
  static constexpr int32_t k_serialTimeoutMs = 1000;
  static constexpr int32_t k_minApiLevel = 310;
  static constexpr int32_t k_apiLevel320 = 320;

  xcmdset();
  ~xcmdset();
  xcmdset(const xcmdset&) = delete;
  xcmdset& operator=(const xcmdset&) = delete;

  // Every command object in its fixed order.
  std::array<xcommand*, k_commandCount> commands();

  // The answer time-out of a command in ms.
  int32_t get_command_timeout(const xcommand& command) const;
  real_limits get_linerate_range() const;
  // Per second; "LS" is per minute on the wire.
  real_limits get_linespeed_range() const;
  line_direction get_linerate_direction() const { return m_cmdSS.direction(); }
  int32_t get_sensor_lines() const { return m_sensorLines; }
  int32_t get_min_apilevel() const { return m_minApiLevel; }

  // Move a requested value onto the allowed grid, `direction` -1, 0 or +1 grid points away. False,
  // with the value unchanged, when a direction meets a range without a step or the point found
  // leaves the range.
  bool step_linerate(double& value, int32_t direction) const;
  bool step_linespeed(double& value, int32_t direction) const;
  bool step_exposure(double& value, int32_t direction) const;

  // The exposure range of the present mode and binning, with its default.
  range_with_default get_exposure_limits() const;
  real_limits get_exposure_limits_brief() const;
  // Recomputes "ET", "SS" and "LS" after a change of mode, binning or timing; false when the
  // exposure range is none.
  bool update_timingranges();
  // The model's first ranges and defaults.
  void setup_timingranges();

  void get_region_limits(subarraylimits& limits) const;
  // The whole sensor at the default line count of the mode; false when that does not fit.
  bool check_default_frame(frameregion& frame) const;
  static double get_pixelpitch(int32_t code);

  // Sets the commands and model values up for the kind; false for a kind outside the family.
  bool setup_model(std::string_view model, const char* version, line_kind kind);
  bool has_head(std::string_view pattern) const;
  bool is_firmware_304() const;

  // "GM" offered and in a frame mode.
  bool is_frame_mode() const;
  bool is_tdi() const { return static_cast<int32_t>(m_sensorClass) >= k_tdiClassFrom; }
  // The vertical binning: the second value of "BG".
  int32_t vertical_binning() const { return m_cmdBG.value(1); }
  // Two sensor units side by side, each with its own window, gains and limits: the models with the
  // 22-value report, the three-value "GT" or the four-value "BS".
  bool has_two_units() const { return m_cmdMRext.is_available() || m_cmdGT3.is_available() || m_cmdBS4.is_available(); }
  // The exposure unit of "FB" in seconds.
  double frame_count_unit() const;
  // The "MR" object that the view read.
  const cmd_xnoparam& settings_report() const { return m_cmdMR.is_readable() ? m_cmdMR : m_cmdMRext; }

  cmd_xSR m_cmdSR;
  cmd_xnoparam m_cmdCB{"CB", 8, xcmd_mode::queried};
  cmd_xnoparam m_cmdCT{"CT", 64, xcmd_mode::queried};
  cmd_xnoparam m_cmdOT{"OT", 128, xcmd_mode::queried};
  cmd_xnoparam m_cmdRR{"RR", 32, xcmd_mode::queried};
  cmd_xnoparam m_cmdNS{"NS", 64, xcmd_mode::queried};
  cmd_xnoparam m_cmdRM{"RM", 8, xcmd_mode::queried};
  cmd_xnoparam m_cmdFR{"FR", 8, xcmd_mode::queried};
  cmd_xnoparam m_cmdML{"ML", 8, xcmd_mode::queried};
  cmd_xnoparam m_cmdHP{"HP", 8, xcmd_mode::queried};
  cmd_xnoparam m_cmdIT{"IT", 8, xcmd_mode::set_only};
  cmd_xsignedreal m_cmdLS{"LS", cmd_xsignedreal::quantity::line_speed};
  cmd_xsignedreal m_cmdSS{"SS", cmd_xsignedreal::quantity::line_rate};
  cmd_xsignedreal m_cmdET{"ET", cmd_xsignedreal::quantity::exposure};
  cmd_xlong1 m_cmdOM{"OM"};
  cmd_xnoparam m_cmdMR{"MR", 128, xcmd_mode::queried};
  cmd_xnoparam m_cmdMRext{"MR", 128, xcmd_mode::queried};  // the 22-value report of two-unit models
  cmd_xnoparam m_cmdNR{"NR", 128, xcmd_mode::queried};
  cmd_xnoparam m_cmdTL{"TL", 64, xcmd_mode::queried};
  cmd_xTP m_cmdTP;
  cmd_xrangearray m_cmdME{"ME"};
  cmd_xlong2 m_cmdBP{"BP"};
  cmd_xlong2 m_cmdDP2{"DP"};
  cmd_xlong3 m_cmdDP3{"DP"};
  cmd_xlong1 m_cmdVO{"VO"};
  cmd_xnoparam m_cmdST{"ST", 8, xcmd_mode::set_only};
  cmd_xlong1 m_cmdBM{"BM"};
  cmd_xnoparam m_cmdSP{"SP", 8, xcmd_mode::set_only};
  cmd_xlong2 m_cmdGA2{"GA"};
  cmd_xlong3 m_cmdGA3{"GA"};
  cmd_xlong1 m_cmdGW{"GW"};
  cmd_xlong1 m_cmdAI{"AI"};
  cmd_xnoparam m_cmdAA{"AA", 8, xcmd_mode::set_only};
  cmd_xnoparam m_cmdDB{"DB", 8, xcmd_mode::set_only};
  cmd_xlong2 m_cmdGT2{"GT"};
  cmd_xlong3 m_cmdGT3{"GT"};
  cmd_xGL m_cmdGL;
  cmd_xGL m_cmdGLpairs;
  cmd_xnoparam m_cmdGN{"GN", 8, xcmd_mode::queried};
  cmd_xnoparam m_cmdDA{"DA", 8, xcmd_mode::set_only};
  cmd_xnoparam m_cmdBA{"BA", 8, xcmd_mode::set_only};
  cmd_xnoparam m_cmdCI{"CI", 8, xcmd_mode::set_only};
  cmd_xnoparam m_cmdFL{"FL", 8, xcmd_mode::queried};
  cmd_xlong2 m_cmdOW{"OW"};
  cmd_xlong2 m_cmdOR{"OR"};
  cmd_xlongreal m_cmdCW{"CW"};
  cmd_xlong2 m_cmdCR{"CR"};
  cmd_xlong2 m_cmdOU{"OU"};
  cmd_xlongreal m_cmdCU{"CU"};
  cmd_xlong2 m_cmdCS{"CS"};
  cmd_xlong2 m_cmdCL{"CL"};
  cmd_xlong2 m_cmdBS2{"BS"};
  cmd_xlong4 m_cmdBS4{"BS"};
  cmd_xlong3 m_cmdJS{"JS"};
  cmd_xrangearray m_cmdOE{"OE"};
  cmd_xrangearray m_cmdES{"ES"};
  cmd_xCM m_cmdCM;
  cmd_xlong2 m_cmdIL{"IL"};
  cmd_xGM m_cmdGM;
  cmd_xlong3 m_cmdDF{"DF"};
  cmd_xnoparam m_cmdFT{"FT", 8, xcmd_mode::set_only};
  cmd_xnoparam m_cmdCP{"CP", 8, xcmd_mode::set_only};
  cmd_xlong1 m_cmdDT{"DT"};
  cmd_xBG m_cmdBG;
  cmd_xCAI m_cmdCAI;
  cmd_xlong1 m_cmdFB{"FB"};
  cmd_xZigzag m_cmdPS{"PS"};
  cmd_xZigzag m_cmdPL{"PL"};
  cmd_xZigzag m_cmdPY{"PY"};
  cmd_xZigzag m_cmdPO{"PO"};

  double m_pixelClock = 0;  // Hz
  int32_t m_sensorWidth = 0;
  int32_t m_sensorLines = 0;
  int32_t m_outputBits = 0;  // 8 to 16, 0 unknown
  int32_t m_readoutCount = 0;
  int32_t m_pitchCode = 0;
  int32_t m_serialTimeoutMs = k_serialTimeoutMs;
  int32_t m_pixelsPerTap = 0;
  int32_t m_tapCount = 0;
  bool m_timedByParameters = false;  // exposure and line rate follow the timing parameters
  bool m_zigzag = false;             // the per-tap line offsets limit the line count
  flags<head_flag> m_heads;
  int32_t m_minApiLevel = 0;
  line_count_limits m_lines;  // its initial value is the lines per frame of the model
  int32_t m_modelDefaultLines = 0;
  int32_t m_linesPerFrame = 0;  // the view's current value once it runs
  int32_t m_widthDivisor = 0;   // two sensor units share the width
  int32_t m_modelApiLevel = 0;
  line_timing_parameters m_timing;
  double m_maxExposure = 0;  // s
  xline_rate_limits m_rates;
  std::array<binning_timing, 2> m_binningTiming{};
  std::unique_ptr<xtiminginfo> m_timingModel;
  bool m_refreshAll = false;  // a timing command went out; the view updates every group
  bool m_bpFlag = true;       // "BP" carries the defect list; the newer models clear it
  int32_t m_extraReplyWaitMs = 0;
  sensor_class m_sensorClass = sensor_class::none;
  connection_code m_connection = connection_code::none;
  line_kind m_cameraKind = line_kind::unknown;
};

}  // namespace zyra
