// The command set of a line sensor that takes two-letter commands: one object for every command the
// family knows, all absent until the camera's model code configures them, the facts of the model
// (sensor width, pitch, frame heights, output bits, pixel rate, model flags) and its line timing.
// The view's feature groups read the model through the accessors here; none talks to the camera.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/flags.h"
#include "frames/image_format.h"
#include "linesensor/gen2cmd/commands/command_objects.h"
#include "linesensor/gen2cmd/commands/line_timing.h"
#include "linesensor/gen2cmd/commands/special_commands.h"
#include "linesensor/gen2cmd/commands/time_commands.h"

namespace zyra {

// What a model's configuration tells the feature groups and the timing.
enum class model_flag : uint32_t {
  averaged_temperature = 0x001,      // the temperature inquiry reports the average
  fixed_frame = 0x002,               // the subarray is the whole sensor and binning goes by the pair
  orientation_by_direction = 0x004,  // the output orientation follows the readout direction
  binned_line_time = 0x008,          // line and exposure times are divided by the horizontal binning
  capture_after_mode = 0x010,        // a sensor-mode change is followed by the capture command
  low_target_default = 0x020,        // the view's option: the lower shading target is the default
  column_spans = 0x040,              // the camera information offers the column spans
  single_line_area = 0x080,          // an area frame counts one line (early firmware)
  split_output = 0x100,              // the three-sample output model
  calib_method_resend = 0x200,       // the correction setter sends the calibration method again
};
ZYRA_FLAG_ENUM(model_flag);

// The model codes of the line camera type table that this command set configures.
namespace cmd2_model {
inline constexpr int32_t z50126_121 = 299;
inline constexpr int32_t z50126_321 = 300;
inline constexpr int32_t z50126_321_v3 = 301;  // stored as 300, with its own calibration-target limits
inline constexpr int32_t z50126_322 = 302;
inline constexpr int32_t z50126_461b = 303;
inline constexpr int32_t z50160 = 304;
inline constexpr int32_t unused = 305;
inline constexpr int32_t z50176 = 306;
inline constexpr int32_t z50182 = 307;
inline constexpr int32_t z6111 = 308;
inline constexpr int32_t z50206 = 309;
inline constexpr int32_t z50190 = 310;
}  // namespace cmd2_model

// Options of `configure`: the flag word of the camera's type table row.
enum class line_config : uint32_t {
  output_bits_from_info = 0x4,  // the output bits come from the "?CAI I" inquiry
};
ZYRA_FLAG_ENUM(line_config);

// The value of `GM` that reads the sensor as a small area sensor.
inline constexpr int32_t k_area_sensor_mode = 8;
// The value of `DC` that gives frames of the area-line height.
inline constexpr int32_t k_whole_lines_data_mode = 3;

struct line_binning {
  int32_t horizontal = 1;
  int32_t vertical = 1;
  bool operator==(const line_binning&) const = default;
};

// The full frame in sensor pixels, and whether its height fits the frame-height maximum.
struct sensor_geometry {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool fits = false;
};

class xcmd2set {
 public:
  static constexpr int32_t k_command_count = 87;
  static constexpr int32_t k_default_settle_ms = 15000;

  xcmd2set();
  ~xcmd2set();
  xcmd2set(const xcmd2set&) = delete;
  xcmd2set& operator=(const xcmd2set&) = delete;

  // Configures the commands and scalars of the model code and creates its timing; false, with the
  // model code 0 and nothing else changed, for a code this family does not know. A model whose
  // sensor size cannot be worked out from its text is refused too.
  bool configure(std::string_view model, int32_t code, flags<line_config> options);

  // Every command in set order.
  std::array<xcommand2*, k_command_count> commands();

  line_binning get_binning() const;
  line_binning get_max_binning() const;
  sensor_geometry get_sensor_geometry() const;
  // The raw limits in sensor pixels for a frame-height maximum of `height`; no window alignment.
  void fill_region_limits(subarraylimits& limits, int32_t height) const;
  imageformat get_imageformat() const;
  // The line rate in the last `TL` reply becomes the line-rate command's current value.
  bool read_linerate_reply();

  // The terms of the timing.
  bool is_area_mode() const;
  bool allows_area_mode() const;
  // The vertical binning that the timing divides by, and the horizontal of the binning pair.
  int32_t timing_vertical_binning() const;
  int32_t timing_horizontal_binning() const { return m_cmdBG2.current(0); }
  // Whether the line counts of the area frames enter the timing: the three roundings use it.
  bool counts_area_lines() const;
  // The data mode reads whole lines of area height.
  bool whole_lines() const { return m_cmdDC.is_present() && m_cmdDC.current() == k_whole_lines_data_mode; }

  // How long the transport waits for a command's reply: a second for every whole 100 ms of the
  // command's and the view's extra waits, and five seconds more.
  int32_t reply_timeout_ms(const xcommand2& cmd) const;

  int32_t model_code() const { return m_modelCode; }
  const xcmd2timinginfo* timing() const { return m_timing.get(); }

  // Snaps (n = 0) or moves by n grid points; a positive n lengthens the exposure and lowers the rate
  // and speed. None when there is no timing or the moved value leaves the range.
  std::optional<double> step_exposure(double exposure, int32_t n) const;
  std::optional<double> step_linerate(double rate, int32_t n) const;
  std::optional<double> step_linespeed(double speed, int32_t n) const;
  std::optional<delay_limits> get_linedelay_limits() const;
  std::optional<delay_times> get_linedelay_times() const;

  // The timing model's operations; none without a timing model.
  std::optional<line_range> get_exposure_range() const;
  std::optional<line_range> get_linespeed_range() const;
  std::optional<line_range> get_linerate_range() const;
  std::optional<double> get_exposure() const;
  std::optional<double> get_linerate() const;
  std::optional<double> get_linespeed() const;
  std::optional<int32_t> exposure_to_count(double exposure) const;
  std::optional<double> exposure_to_arearate(double exposure) const;
  std::optional<double> exposure_to_linerate(double exposure) const;
  std::optional<double> exposure_to_edgerate(double exposure) const;
  std::optional<double> linespeed_to_linerate(double speed) const;

  // The commands, in set order.
  cmd2_xlong1 m_cmdAA{"AA"};
  cmd2_xlong1 m_cmdAD{"AD"};  // readout direction: 1 backward
  cmd2_xtime m_cmdAE{"AE"};   // area-mode rate
  cmd2_xAG m_cmdAG{"AG"};
  cmd2_xnoparam m_cmdAH{"AH", cmd2_access::query, 16};  // humidity
  cmd2_xlong1 m_cmdAI{"AI"};                            // tap-calibration data memory
  cmd2_xnoparam m_cmdAQ{"AQ", cmd2_access::query, 64};  // the area rate in force
  cmd2_xnoparam m_cmdBA{"BA", cmd2_access::no_query, 8};
  cmd2_xlong1 m_cmdBG{"BG"};   // binning of both directions
  cmd2_xBG2 m_cmdBG2{"BG"};    // horizontal and vertical binning
  cmd2_xBJ m_cmdBJ{"BJ"};      // intensity check
  cmd2_xlong2 m_cmdBS{"BS"};   // stable intensity limits of dark and shading calibration
  cmd2_xlong4 m_cmdBS4{"BS"};  // the same per calibration and tap
  cmd2_x14inq m_cmdCAIB{"?CAI B"};
  cmd2_x14inq m_cmdCAIH{"?CAI H"};
  cmd2_x14inq m_cmdCAII{"?CAI I"};  // its number is the output bits
  cmd2_x14inq m_cmdCAIN{"?CAI N"};
  cmd2_x14inq m_cmdCAIT{"?CAI T"};
  cmd2_x14inq m_cmdCAIV{"?CAI V"};
  cmd2_xlong3 m_cmdCF{"CF"};
  cmd2_xnoparam m_cmdCI{"CI", cmd2_access::no_query, 8};
  cmd2_xlong2 m_cmdCL{"CL"};  // subtract-image and shading-data memories
  cmd2_xCM m_cmdCM{"CM"};     // shading-calibration method and target
  cmd2_xnoparam m_cmdCP{"CP", cmd2_access::no_query, 8};
  cmd2_xlong2 m_cmdCS{"CS"};                            // stores the subtract image to memory
  cmd2_xnoparam m_cmdCT{"CT", cmd2_access::query, 64};  // camera type
  cmd2_xnoparam m_cmdDB{"DB", cmd2_access::no_query, 8};
  cmd2_xlong1 m_cmdDC{"DC"};  // data mode
  cmd2_xlong1 m_cmdDF{"DF"};  // line-delay mode
  cmd2_xlong1 m_cmdDV{"DV"};  // mirror switch
  cmd2_xregionarray m_cmdES{"ES"};
  cmd2_xlong1 m_cmdFB{"FB"};  // area-mode count
  cmd2_xFC m_cmdFC{"FC"};     // memory status table
  cmd2_xlong1 m_cmdGA{"GA"};
  cmd2_xlong1 m_cmdGI{"GI"};  // read through `RG`
  cmd2_xlong1 m_cmdGM{"GM"};  // sensor mode; 8 is area mode
  cmd2_xnoparam m_cmdGN{"GN", cmd2_access::query, 8};
  cmd2_xlong2 m_cmdGT{"GT"};                            // tap-calibration and contrast gain, write-only
  cmd2_xlong3 m_cmdGT3{"GT"};                           // three-value gain, write-only
  cmd2_xlong1 m_cmdGW{"GW"};                            // stores the tap-calibration data to memory
  cmd2_xnoparam m_cmdII{"II", cmd2_access::query, 32};  // "a,b": columns that widen the frame
  cmd2_xnoparam m_cmdIT{"IT", cmd2_access::no_query, 8};
  cmd2_xlong3 m_cmdJS{"JS"};  // third value: shading-calibration samples
  cmd2_xLD m_cmdLD{"LD"};     // line delay in counts
  cmd2_xLG m_cmdLG{"LG"};     // intensity lookup points and gamma
  cmd2_xlong1 m_cmdLT{"LT"};  // intensity lookup mode
  cmd2_xlong1 m_cmdMB{"MB"};  // output mode: 1 three samples a pixel, 2 one
  cmd2_xnoparam m_cmdMR{"MR", cmd2_access::query, 128};
  cmd2_xnoparam m_cmdMR2{"MR", cmd2_access::query, 128};
  cmd2_xnoparam m_cmdMT{"MT", cmd2_access::query, 64};
  cmd2_xnoparam m_cmdMT2{"MT", cmd2_access::query, 64};  // temperature inquiry
  cmd2_xnoparam m_cmdNS{"NS", cmd2_access::query, 64};
  cmd2_xregionarray m_cmdOE{"OE"};
  cmd2_xlong1 m_cmdOM{"OM"};  // 1 doubles the horizontal binning
  cmd2_xlong1 m_cmdPA{"PA"};  // output trigger active lines
  cmd2_xnoparam m_cmdPP{"PP", cmd2_access::query, 64};
  cmd2_xQFn m_cmdQF{"QF"};                              // calibration data inquiry
  cmd2_xQH m_cmdQH{"QH"};                               // status flags
  cmd2_xnoparam m_cmdQR{"QR", cmd2_access::query, 16};  // carries `RO` and `UI`
  cmd2_xnoparam m_cmdRG{"RG", cmd2_access::query, 16};  // carries `GI`
  cmd2_xlong1 m_cmdRO{"RO"};                            // realtime gain-correction level
  cmd2_xnoparam m_cmdRR{"RR", cmd2_access::query, 32};  // revision
  cmd2_xnoparam m_cmdRW{"RW", cmd2_access::query, 8};
  cmd2_xnoparam m_cmdSP{"SP", cmd2_access::no_query, 8};
  cmd2_xstatus m_cmdSR{"SR"};                           // status, polled during a calibration
  cmd2_xSS m_cmdSS{"SS"};                               // line rate with its trigger-source mode
  cmd2_xtime_sp1 m_cmdSSTime{"SS"};                     // line rate limited by the binning
  cmd2_xlong1 m_cmdTD{"TD"};                            // output data orientation
  cmd2_xtime_sp1 m_cmdTE{"TE"};                         // edge-trigger line rate
  cmd2_xTI m_cmdTI{"TI"};                               // offset and number of stages
  cmd2_xTI2 m_cmdTI4{"TI"};                             // two offset and length pairs
  cmd2_xnoparam m_cmdTL{"TL", cmd2_access::query, 32};  // its second field is the line rate
  cmd2_xTP m_cmdTP{"TP"};
  cmd2_xlong1 m_cmdTR{"TR"};  // trigger mode: 0 internal, 1 synchronous readout, 2 edge
  cmd2_xUE m_cmdUE{"UE"};
  cmd2_xlong1 m_cmdUI{"UI"};  // realtime gain-correction interval
  cmd2_xlong1 m_cmdVC{"VC", cmd2_access::query};
  cmd2_x14inq m_cmdVER{"?VER"};
  cmd2_xnoparam m_cmdWF{"WF", cmd2_access::query, 8};  // 2 reports a temperature trouble
  cmd2_xlong1 m_cmdWO{"WO"};
  cmd2_xnoparam m_cmdXF{"XF", cmd2_access::no_query, 8};
  cmd2_xlong3 m_cmdXO{"XO"};
  cmd2_xlong4 m_cmdXS{"XS"};  // tap-calibration offsets
  cmd2_xZigzag m_cmdPS{"PS"};
  cmd2_xZigzag m_cmdPL{"PL"};
  cmd2_xZigzag m_cmdPY{"PY"};
  cmd2_xZigzag m_cmdPO{"PO"};

  // The model.
  int32_t m_width = 0;      // sensor pixels
  int32_t m_areaLines = 0;  // lines of an area-mode frame
  double m_hPitch = 0;      // metres
  double m_vPitch = 0;
  int32_t m_outputBits = 0;
  int32_t m_pixelRate = 0;                          // pixels per second
  int32_t m_settleTimeoutMs = k_default_settle_ms;  // longest wait for the ready status after a mode change
  int32_t m_modelValue = 0;                         // the lower shading target of the one model that offers it
  flags<model_flag> m_modelFlags;
  int32_t m_frameHeightMin = 0;
  int32_t m_frameHeightMax = 0;
  int32_t m_frameHeightStep = 0;
  int32_t m_frameHeightDefault = 0;
  int32_t m_frameHeight = 0;  // lines of a frame in the line modes
  int32_t m_units = 0;        // sensor units side by side; 0 for one
  int32_t m_modelCode = 0;
  int32_t m_viewWaitMs = 0;  // the camera's extra reply wait, added to every command's

  std::unique_ptr<xcmd2timinginfo> m_timing;
};

}  // namespace zyra
