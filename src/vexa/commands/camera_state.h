// The serial-command state of one VEXA camera: one command object per camera command, the
// constants of the identified model, its mode pattern slots and the selectors that the driver's
// feature groups switch on. The view embeds exactly one; nothing here touches the serial channel.
// The state has no lock of its own: the view serialises command transactions, and the few words
// that the frame thread writes are atomic.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frames/image_format.h"
#include "vexa/commands/command.h"
#include "vexa/commands/flag_map_command.h"
#include "vexa/commands/frame_timer.h"
#include "vexa/commands/integer_command.h"
#include "vexa/commands/letter_command.h"
#include "vexa/commands/line_map_command.h"
#include "vexa/commands/mode_lock_command.h"
#include "vexa/commands/mode_patterns.h"
#include "vexa/commands/multi_value_commands.h"
#include "vexa/commands/real_command.h"
#include "vexa/commands/state_bits.h"
#include "vexa/commands/text_command.h"
#include "vexa/commands/timinginfo.h"

namespace zyra {

// One value the camera reported, sorted by key and subkey.
struct vexa_keyedvalue {
  int32_t value = 0;
  int32_t key = 0;
  int32_t subkey = 0;
};

// A named region of the sensor ("QL", "QR"): position and size as fractions of the full extent.
struct areaentry {
  int32_t positionNumerator = 0;
  int32_t positionDenominator = 0;
  int32_t sizeNumerator = 0;
  int32_t sizeDenominator = 0;
  std::string label;
};

// Horizontal and vertical binning factors.
struct binning_factors {
  int32_t horizontal = 1;
  int32_t vertical = 1;
};

// Pixels (or lines) added before and after the readout area.
struct line_padding {
  int32_t lead = 0;
  int32_t trail = 0;
};

// Minimum, maximum and step of one subarray value.
struct value_range {
  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 0;
};

// The limits of the subarray properties; the output width modulus closes the record.
struct subarray_limits {
  value_range hpos;
  value_range vpos;
  value_range hsize;
  value_range vsize;
  int32_t outputWidthModulus = 0;
};

// What an output format code asks of the camera: the bit depth and the "OMD" letter (0 none).
struct output_bits {
  int32_t bits = 0;
  char omdLetter = 0;
};

class vexa_camstate {
 public:
  static constexpr size_t k_command_count = 263;
  static constexpr int32_t k_serial_timeout_ms = 1000;
  static constexpr double k_default_readout_delay = 0.0005;
  static constexpr size_t k_keyed_values = 8;
  static constexpr size_t k_inf_part1 = 15;  // characters of the three "INF" parts
  static constexpr size_t k_inf_part2 = 31;
  static constexpr size_t k_inf_part3 = 15;

  vexa_camstate();
  ~vexa_camstate();
  vexa_camstate(const vexa_camstate&) = delete;
  vexa_camstate& operator=(const vexa_camstate&) = delete;

  // How long the view waits for the reply to a command, in ms.
  int32_t get_reply_timeout(const command& cmd) const;
  // Refreshes the readout delay from the scan speed on the models whose delay follows it.
  void update_readoutdelay_by_scanspeed();
  // Splits the "INF" text at its first two "-", each part cut to its size.
  void split_inf_text(std::string_view text);

  // Every command object, in member order.
  std::array<command*, k_command_count> commands();

  // --- mode classification; every answer reads the effective letters, so a pending letter counts ---
  vexa_modepattern get_modepattern() const;
  int32_t get_modecode() const;
  // The head whose unbinned readout ("SMD" 'I') runs on its internal timing alone, whatever
  // trigger letters it holds.
  bool reads_unbinned_on_its_own_timing() const;
  bool is_modecode_2to25() const;
  bool is_modecode_28to33() const;
  bool is_modecode_36to41() const;
  bool is_internal_mode() const;
  bool is_external_mode() const;  // externally timed by the edge
  bool is_external_level_mode() const;
  bool is_sync_mode() const;
  bool is_start_mode() const;
  bool is_usw_mode() const;
  bool is_external_level() const;  // the level trigger of the models that give it its own floor
  bool is_lsm_internal_or_start() const;
  bool counts_overlap_part() const;
  bool keeps_command_minimum() const;
  int32_t get_exposurekind() const;
  int32_t get_internal_exposurekind() const;
  int32_t get_external_exposurekind() const;
  void set_triggerstate(int32_t state) { m_triggerState = state; }
  bool has_mode14_pattern() const;
  void clear_mode14_pattern();
  bool can_use_smd_a() const;
  bool is_smd_a() const;
  bool is_smd_b() const;
  bool is_smd_m() const;
  bool is_sar_writable() const { return m_cmdSAR.is_writable(); }
  bool is_ceg_slowmode() const;
  bool has_sag_slowscan() const;
  bool is_not_slowscan() const;
  bool has_type_125_or_139() const { return m_typeCode == 125 || m_typeCode == 139; }
  // "FBL" when the setup marked it to be sent again with its range; else none.
  cmd_long* get_fbl_command();
  // 2 when the first letter is 'H', plus 1 when the second is 'O'.
  static int32_t letter_pair_code(int32_t first, int32_t second);

  // --- readout geometry ---
  int32_t get_readout_class() const;
  int32_t get_hsubarray_class() const;
  int32_t get_vsubarray_class() const;
  bool get_readout_area(readoutarea& area) const;
  binning_factors get_binning_hv() const;
  // One binning factor; false where the class has no single factor.
  bool get_binning(int32_t& factor) const;
  line_padding get_line_padding() const;
  int32_t get_hmargin() const;
  int32_t get_vmargin() const;
  int32_t get_split_margin(int32_t size) const;
  line_padding get_extra_lines() const;
  subarray_limits get_subarray_ranges(int32_t vsize_limit) const;
  bool fit_subarray_v(int32_t& pos, int32_t& size) const;
  bool fit_subarray_h(int32_t& pos, int32_t& size) const;
  bool fits_vertical_ranges(int32_t pos, int32_t size) const;
  bool can_set_subarray_hsize() const;
  bool can_set_subarray_hpos() const;
  // The first label whose region holds [pos, pos + size); its text goes to label when given.
  bool find_hregion_label(int32_t pos, int32_t size, std::string* label) const;
  bool find_vregion_label(int32_t pos, int32_t size, std::string* label) const;
  void update_subarray_limits();
  // The subarray or mode command that must go out next; none when nothing is due.
  command* next_subarray_command();
  void update_binning16_flag();
  // The "SMD" 'N' text that must precede a subarray change while "SMD" is 'A'; none otherwise.
  std::optional<std::string> prepare_smd_for_subarray();
  void set_output_flag(bool on);
  // Whether the line interval replaces the vertical subarray; the timing services answer it.
  bool uses_lineinterval() const;

  // --- frame timer, command pacing and work buffers ---
  // Frame timing from the present exposure, overhead and line time; a camera without a timing
  // model counts them as 0.
  void start_frame_timer();
  void restart_frame_timer(int64_t start_ms);
  void set_fixed_frameinterval(double seconds);
  // A timed operation of a kind (1, 2 dark or 4 shading) is pending.
  void begin_timed_frame(int32_t kind);
  // Ms of one frame cycle, also kept as the expected frame time.
  int32_t compute_frame_cycle();
  // A command went out: the frames are measured afresh, or the command delay starts.
  void note_command_sent();
  int32_t set_command_delay(int64_t start_ms);
  // S from the end of the exposure to the frame, or the fixed pace outside internal modes.
  double get_command_overhead() const;
  void rearm_frame_timer() { m_frameTimer.rearm(); }
  // Ms until the next expected frame; 0 when it is due.
  int32_t get_ms_to_next_frame();
  void wait_next_frame();
  // The frame thread's notes; both return the area options with the frame mark cleared.
  flags<area_option> note_first_frame();
  flags<area_option> note_periodic_frame();
  void open_timer_gate() { m_frameTimer.open_gate(); }
  bool close_timer_gate() { return m_frameTimer.close_gate(); }
  void clear_capturing() { m_frameTimer.set_capturing(false); }
  bool is_capturing() const { return m_frameTimer.is_capturing(); }
  // True when a first frame was still awaited; the timer then fires at once.
  bool stop_timed_frames();
  bool is_timedframe_pending() const { return m_captureArmed != 0; }
  // The time a pending timed operation adds to a frame; false without one.
  bool get_pending_time(double& out) const;
  void wait_command_delay() { m_frameTimer.wait_command_delay(); }
  // A command that keeps the camera busy after it was sent.
  void update_busy_until(const command& sent) { m_frameTimer.note_busy(sent.get_busytime()); }
  void wait_until_ready() { m_frameTimer.wait_until_ready(); }
  // Set commands that need "AMD Z" first while the camera captures.
  bool needs_amd_lock(std::string_view text) const;
  std::optional<std::string> format_amd_lock() const;
  std::string format_amd_command() const;
  // False when the buffers cannot be had; the old ones are then gone.
  bool alloc_work_buffers(int32_t width, int32_t height, int32_t bits);
  void clear_work_buffers();

  // --- small answers of the timing block ---
  struct tap_counts {
    int32_t horizontal = 1;
    int32_t vertical = 1;
  };
  tap_counts get_tapcount() const;
  std::optional<int32_t> get_vsize_step() const;
  struct fullframe_geometry {
    int32_t width = 0;
    int32_t leadPadding = 0;
    int32_t height = 0;
  };
  std::optional<fullframe_geometry> get_fullframe_geometry() const;
  struct pixel_pitch {
    double horizontal = 0;  // metres
    double vertical = 0;
  };
  std::optional<pixel_pitch> get_pixel_pitch() const;
  bool has_dco_dxo_option_o() const;
  bool has_emp_active() const;
  void disable_esp_by_esn();
  void apply_type102_output();
  int32_t get_firmwarelimit() const { return m_minApiLevel; }
  int32_t get_sensorheight() const { return m_sensorHeight; }
  double get_maxframerate() const { return m_pacingTime; }

  // --- output format ---
  int32_t get_bitdepth() const;
  imageformat get_pixelformat() const;
  bool supports_outputmode(uint32_t mode) const;
  void apply_output_flags(uint32_t flags);
  std::optional<output_bits> get_output_bits(int32_t bits) const;
  static std::optional<output_bits> decode_output_format(int32_t code);
  void set_output_format(int32_t code) { m_outputFormat = code; }
  void set_sensor_size(int32_t width, int32_t height);
  void set_output_trigger_defaults();

  // --- keyed values ---
  void set_keyedvalue(int32_t value, int32_t key, int32_t subkey);
  bool get_keyedvalue_range(double& min, double& max, double& step) const;
  bool has_keyedvalue_key(int32_t key) const;
  // The value of the first entry with this key and subkey.
  std::optional<int32_t> find_keyedvalue(int32_t key, int32_t subkey) const;

  // --- timing services: what the host sees of the timing model; false where there is no model or
  // the present mode cannot express the value ---
  bool to_internal_exposure(double host_time, double& out) const;
  bool from_internal_exposure(double internal_time, double& out) const;
  bool get_exposure_range(timing_range& range) const;
  bool get_timing_exposurerange(timing_range& range) const;
  double get_min_exposure() const;
  // The model's rounding, kept within the "AET" time range.
  bool round_exposure(double time, double& out) const;
  bool round_channelexposure(double time, int32_t channel, double& out) const;
  // A model without a rule for the present state leaves the time settable as it is.
  bool step_exposure(double& time, int32_t step) const;
  bool step_linerate(double& rate, int32_t step) const;
  bool exposure_to_shtcount(double time, int32_t& count) const;
  bool time_to_shtcount(double time, int32_t& count) const;
  bool exposure_to_hlnclocks(double time, int32_t& clocks) const;
  bool exposure_to_fblcount(double time, int32_t& count) const;
  bool exposure_to_framecount(double time, frames_and_lines& out) const;

  bool get_exposuretime(double& out) const;
  bool get_dualexposure(dual_exposure& out) const;
  bool get_timetriple(time_triple& out) const;
  bool get_readouttime(double& out) const;
  bool get_sequence3time(double& out) const;
  bool get_markedtime(double& out) const;
  bool get_extraframetime(double& out) const;
  bool get_extratimerange(timing_range& range) const;
  bool cache_linetime();
  bool get_cached_linetime(double& out) const;
  // The cached line time, or the fallback while none is known.
  double cached_line_or(double fallback) const;
  bool calc_frameinterval(double& out) const;
  // The grabber or the camera fixes the frame interval, and the exposure is that interval.
  bool has_fixed_frame_interval() const;
  bool calc_cycletime(double& out) const;
  bool calc_frame_overhead(double& out) const;
  bool get_lineinterval(double& out) const;
  bool get_lineinterval_range(timing_range& range) const;
  bool get_hln_period(double& out) const;
  bool get_hln_period_range(timing_range& range) const;
  bool has_modepatterns() const;
  bool is_internal_kind_29_39() const;
  bool is_exposureconv3() const { return m_exposureTimingKind == exposure_timing_kind::minus_line_time; }

  // "USW" pulse widths and "USO" offsets in seconds.
  bool get_uswtime(double& out) const;
  bool get_usotime(double& out) const;
  bool get_min_uswtime(double& out) const;
  bool get_min_usotime(double& out) const;
  bool get_uswtime_range(timing_range& range) const;
  bool get_usotime_range(timing_range& range) const;
  bool usotime_to_count(double time, int32_t& count) const;
  bool uswtime_to_count(double time, int32_t& count) const;

  // Gives the count commands the ranges that the timing model allows.
  void update_countranges();

  // --- commands, in the camera's member order ---
  cmd_char m_cmdACT{"ACT", no_groups};
  cmd_char m_cmdASL{"ASL", prop_group::sensor_mode | prop_group::contrast_gain | prop_group::readout_speed};
  cmd_AMD m_cmdAMD;
  cmd_char m_cmdEMD{"EMD", prop_group::trigger};
  cmd_char m_cmdTDI{"TDI", no_groups};
  cmd_char m_cmdTMD{"TMD", prop_group::trigger};
  cmd_char m_cmdATP{"ATP", prop_group::trigger};
  cmd_long m_cmdATN{"ATN", prop_group::trigger};
  cmd_long m_cmdTDN{"TDN", prop_group::trigger};
  cmd_char m_cmdESC{"ESC", prop_group::trigger};
  cmd_long m_cmdACN{"ACN", no_groups};
  cmd_long m_cmdUSO{"USO", prop_group::trigger};
  cmd_long m_cmdUSW{"USW", prop_group::exposure};
  cmd_long m_cmdUSX{"USX", prop_group::exposure};
  cmd_long m_cmdMGS{"MGS", prop_group::trigger};
  cmd_noparam m_cmdMON{"MON", no_groups};
  cmd_noparam m_cmdACQ{"ACQ", no_groups};
  cmd_noparam m_cmdCAN{"CAN", no_groups};
  cmd_char m_cmdASH{"ASH", prop_group::mechanical_shutter};
  cmd_long m_cmdIIG{"IIG", prop_group::sensitivity};
  cmd_char m_cmdHVC{"HVC", prop_group::sensitivity};
  cmd_long m_cmdHVN{"HVN", prop_group::sensitivity};
  cmd_long m_cmdEMG{"EMG", prop_group::sensitivity};
  cmd_char m_cmdLMD{"LMD", prop_group::light_mode};
  cmd_char m_cmdCSW{"CSW", prop_group::temperature};
  cmd_real m_cmdTMP{"TMP", prop_group::temperature};
  cmd_long m_cmdTST{"TST", prop_group::temperature};
  cmd_real m_cmdTMH{"TMH", prop_group::temperature};
  cmd_char m_cmdNMD{"NMD", prop_group::exposure};
  cmd_long m_cmdFBL{"FBL", prop_group::exposure};
  cmd_long m_cmdSHT{"SHT", prop_group::exposure};
  cmd_long m_cmdEST{"EST", prop_group::exposure};
  cmd_long m_cmdHLN{"HLN", prop_group::exposure | prop_group::timing};
  cmd_long m_cmdHLX{"HLX", prop_group::exposure | prop_group::timing};
  cmd_long m_cmdAET{"AET", prop_group::exposure};
  cmd_long m_cmdFCN{"FCN", prop_group::exposure};
  cmd_time m_cmdAETTime{"AET", prop_group::exposure};
  cmd_time_ch m_cmdAETCh{"AET", prop_group::exposure, "/"};
  cmd_time m_cmdRAT{"RAT", no_groups};
  cmd_time m_cmdPET{"PET", no_groups};
  cmd_char m_cmdFMD{"FMD", prop_group::sensor_mode};
  cmd_char m_cmdSSP{"SSP",
                    prop_group::exposure | prop_group::readout_speed | prop_group::timing | prop_group::image_format};
  cmd_char m_cmdSSP2{"SSP",
                     prop_group::exposure | prop_group::readout_speed | prop_group::timing | prop_group::image_format};
  cmd_long m_cmdTNS{"TNS", prop_group::exposure | prop_group::readout_speed | prop_group::timing};
  cmd_char m_cmdSMD{"SMD", prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format};
  cmd_char m_cmdSSM{"SSM", prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format};
  cmd_long m_cmdSPX{"SPX", prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format};
  cmd_long m_cmdSHB{"SHB", prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format};
  cmd_long m_cmdSVB{"SVB", prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format};
  cmd_long m_cmdSHO{"SHO", prop_group::subarray};
  cmd_long m_cmdSHW{"SHW", prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format};
  cmd_long m_cmdSVO{"SVO", prop_group::subarray};
  cmd_long m_cmdSVW{"SVW", prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format};
  cmd_SAR m_cmdSAR;
  cmd_char m_cmdSARChar{"SAR",
                        prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format};
  cmd_textlist m_cmdSHA{"SHA",
                        prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format, 3};
  cmd_textlist m_cmdSVA{"SVA",
                        prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format, 3};
  cmd_char m_cmdSHAChar{"SHA", prop_group::subarray | prop_group::image_format};
  cmd_long m_cmdLVW{"LVW", prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format};
  cmd_long m_cmdLHB{"LHB", prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format};
  cmd_long m_cmdLVB{"LVB", prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format};
  cmd_long m_cmdFRW{"FRW", prop_group::subarray | prop_group::image_format};
  cmd_char m_cmdSFD{"SFD", prop_group::subarray | prop_group::image_format};
  cmd_char m_cmdSOP{"SOP", prop_group::subarray | prop_group::image_format};
  cmd_char m_cmdCEC{"CEC", prop_group::contrast_gain};
  cmd_long m_cmdCEG{"CEG", prop_group::contrast_gain};
  cmd_long m_cmdCEG2{"CEG", prop_group::contrast_gain};
  cmd_long_ch m_cmdCEGCh{"CEG", prop_group::contrast_gain};
  cmd_long_ch m_cmdCEGCh2{"CEG", prop_group::contrast_gain};
  cmd_long m_cmdCEO{"CEO", prop_group::contrast_gain};
  cmd_long_ch m_cmdCEOCh{"CEO", prop_group::contrast_gain};
  cmd_long m_cmdCVG{"CVG", prop_group::contrast_gain};
  cmd_long m_cmdCVO{"CVO", prop_group::contrast_gain};
  cmd_char m_cmdSAG{"SAG", prop_group::contrast_gain};
  cmd_long m_cmdCEGA{"CEG", prop_group::contrast_gain, "/A"};
  cmd_long m_cmdCEGB{"CEG", prop_group::contrast_gain, "/B"};
  cmd_ADS m_cmdADS;
  cmd_char m_cmdREC{"REC", prop_group::corrections};
  cmd_long m_cmdRCN{"RCN", prop_group::corrections};
  cmd_char m_cmdBGC{"BGC", prop_group::corrections};
  cmd_long m_cmdBGO{"BGO", prop_group::corrections};
  cmd_noparam m_cmdBGS{"BGS", prop_group::corrections};
  cmd_char m_cmdBGSChar{"BGS", prop_group::corrections};
  cmd_char m_cmdSYO{"SYO", prop_group::corrections};
  cmd_char m_cmdMTX{"MTX", prop_group::colour};
  cmd_long m_cmdWBL_L{"WBL L", prop_group::colour};
  cmd_long m_cmdWBL_S{"WBL S", prop_group::colour};
  cmd_char m_cmdWBL{"WBL", prop_group::colour};
  cmd_long m_cmdTPS{"TPS", no_groups};
  cmd_char m_cmdOMD{"OMD", prop_group::frame_bundle | prop_group::timing | prop_group::image_format};
  cmd_long m_cmdCAI_I{"CAI I", no_groups};
  cmd_long m_cmdCAI_S{"CAI S", no_groups};
  cmd_long m_cmdCAI_H{"CAI H", no_groups};
  cmd_long m_cmdCAI_V{"CAI V", no_groups};
  cmd_long m_cmdCAI_A{"CAI A", no_groups};
  cmd_long m_cmdCAI_B{"CAI B", no_groups};
  cmd_text m_cmdCAI_D{"CAI D", no_groups, 64};
  cmd_time m_cmdFRT{"FRT", no_groups};
  cmd_long m_cmdSCA{"SCA", no_groups};
  cmd_long m_cmdPLP{"PLP", no_groups};
  cmd_char m_cmdPLS{"PLS", no_groups};
  cmd_long m_cmdCOS{"COS", no_groups};
  cmd_char m_cmdPSW{"PSW", no_groups};
  cmd_rgblong m_cmdMST{"MST", prop_group::exposure};
  cmd_long m_cmdSHTR{"SHT", prop_group::exposure, "/R"};
  cmd_long m_cmdSHTG{"SHT", prop_group::exposure, "/G"};
  cmd_long m_cmdSHTB{"SHT", prop_group::exposure, "/B"};
  cmd_time m_cmdAETR{"AET", prop_group::exposure, "/R"};
  cmd_time m_cmdAETG{"AET", prop_group::exposure, "/G"};
  cmd_time m_cmdAETB{"AET", prop_group::exposure, "/B"};
  cmd_time m_cmdRATR{"RAT", no_groups, "/R"};
  cmd_time m_cmdRATG{"RAT", no_groups, "/G"};
  cmd_time m_cmdRATB{"RAT", no_groups, "/B"};
  cmd_rgblong m_cmdMCG{"MCG", prop_group::contrast_gain};
  cmd_long m_cmdYGNR{"YGN", no_groups, "/R"};
  cmd_long m_cmdYGNG{"YGN", no_groups, "/G"};
  cmd_long m_cmdYGNB{"YGN", no_groups, "/B"};
  cmd_long m_cmdYOFR{"YOF", no_groups, "/R"};
  cmd_long m_cmdYOFG{"YOF", no_groups, "/G"};
  cmd_long m_cmdYOFB{"YOF", no_groups, "/B"};
  cmd_long m_cmdYOPR{"YOP", no_groups, "/R"};
  cmd_long m_cmdYOPG{"YOP", no_groups, "/G"};
  cmd_long m_cmdYOPB{"YOP", no_groups, "/B"};
  cmd_long m_cmdYGWR{"YGW", no_groups, "/R"};
  cmd_long m_cmdYGWG{"YGW", no_groups, "/G"};
  cmd_long m_cmdYGWB{"YGW", no_groups, "/B"};
  cmd_long m_cmdADJ_ST{"ADJ ST", no_groups};
  cmd_text m_cmdCAI_O{"CAI O", no_groups, 64};
  cmd_text m_cmdCAI_C{"CAI C", no_groups, 64};
  cmd_text m_cmdCAI_N{"CAI N", no_groups, 64};
  cmd_text m_cmdCAI_N1{"CAI N", no_groups, 64, "/1"};
  cmd_text m_cmdINF{"INF", no_groups, 64};
  cmd_char m_cmdEMC{"EMC", prop_group::sensitivity};
  cmd_char m_cmdFAN{"FAN", prop_group::temperature};
  cmd_noparam m_cmdBGD{"BGD", prop_group::corrections};
  cmd_long m_cmdBGDLong{"BGD", prop_group::corrections};
  cmd_noparam m_cmdBGP{"BGP", prop_group::corrections};
  cmd_long m_cmdBGPLong{"BGP", prop_group::corrections};
  cmd_char m_cmdBGQ{"BGQ", prop_group::corrections};
  cmd_long m_cmdBGE{"BGE", prop_group::corrections};
  cmd_char m_cmdSHC{"SHC", prop_group::corrections};
  cmd_noparam m_cmdSHM{"SHM", prop_group::corrections};
  cmd_long m_cmdSHMLong{"SHM", prop_group::corrections};
  cmd_noparam m_cmdSHS{"SHS", prop_group::corrections};
  cmd_char m_cmdSHSChar{"SHS", prop_group::corrections};
  cmd_noparam m_cmdSHD{"SHD", prop_group::corrections};
  cmd_long m_cmdSHDLong{"SHD", prop_group::corrections};
  cmd_noparam m_cmdSHP{"SHP", prop_group::corrections};
  cmd_long m_cmdSHPLong{"SHP", prop_group::corrections};
  cmd_char m_cmdSHQ{"SHQ", prop_group::corrections};
  cmd_long m_cmdSHE{"SHE", prop_group::corrections};
  cmd_long m_cmdSHV{"SHV", prop_group::corrections};
  cmd_long m_cmdLLS{"LLS", prop_group::sensitivity};
  cmd_char m_cmdOTP{"OTP", prop_group::output_trigger};
  cmd_char_ch m_cmdOTPCh{"OTP", prop_group::output_trigger, "/"};
  cmd_time m_cmdOTD{"OTD", prop_group::output_trigger};
  cmd_time_ch m_cmdOTDCh{"OTD", prop_group::output_trigger, "/P"};
  cmd_time m_cmdOTW{"OTW", prop_group::output_trigger};
  cmd_time_ch m_cmdOTWCh{"OTW", prop_group::output_trigger, "/P"};
  cmd_char m_cmdIPR{"IPR", prop_group::corrections};
  cmd_long m_cmdAVN{"AVN", prop_group::corrections};
  cmd_char m_cmdEMW{"EMW", prop_group::em_gain_warning};
  cmd_long m_cmdEML{"EML", prop_group::em_gain_warning};
  cmd_char m_cmdEMA{"EMA", prop_group::em_gain_warning};
  cmd_long m_cmdEMP{"EMP", prop_group::em_gain_warning};
  cmd_text m_cmdORG{"ORG", no_groups, 32};
  cmd_text m_cmdCAI_T{"CAI T", no_groups, 32};
  cmd_text m_cmdCAI_T1{"CAI T", no_groups, 32, "/1"};
  cmd_text m_cmdVER{"VER", no_groups, 16};
  cmd_text m_cmdVER1{"VER", no_groups, 16, "/1"};
  cmd_text m_cmdUNQ_1{"UNQ 1", no_groups, 8};
  cmd_long m_cmdRATLong{"RAT", prop_group::timing};
  cmd_long m_cmdATT{"ATT", prop_group::trigger};
  cmd_char m_cmdATI{"ATI", prop_group::trigger};
  cmd_char m_cmdTTP{"TTP", prop_group::trigger};
  cmd_long m_cmdTTT{"TTT", prop_group::trigger};
  cmd_char m_cmdTTI{"TTI", prop_group::trigger};
  cmd_long m_cmdBFL{"BFL", prop_group::mechanical_shutter};
  cmd_char m_cmdTRD{"TRD", prop_group::trigger};
  cmd_textlist m_cmdTRDList{"TRD", prop_group::trigger, 3};
  cmd_char m_cmdMSL{"MSL", prop_group::light_mode};
  cmd_long m_cmdCLK{"CLK", no_groups};
  cmd_MBS m_cmdMBS;
  cmd_char m_cmdLIX{"LIX", prop_group::subarray | prop_group::image_format};
  cmd_long m_cmdFSN{"FSN", prop_group::timing};
  cmd_char m_cmdROR{"ROR", prop_group::corrections};
  cmd_char m_cmdSHEChar{"SHE", prop_group::sensor_mode | prop_group::readout_speed};
  cmd_char m_cmdATG{"ATG", prop_group::trigger};
  cmd_char m_cmdATC{"ATC", prop_group::trigger};
  cmd_time m_cmdATD{"ATD", prop_group::exposure};
  cmd_long m_cmdATDLong{"ATD", prop_group::exposure};
  cmd_char m_cmdOSS{"OSS", prop_group::output_trigger};
  cmd_textlist m_cmdOSSList{"OSS", prop_group::output_trigger, 3};
  cmd_textlist_ch m_cmdOSSListCh{"OSS", prop_group::output_trigger, 3, "/"};
  cmd_char m_cmdPEC{"PEC", prop_group::corrections};
  cmd_long m_cmdBGN{"BGN", prop_group::corrections};
  cmd_noparam m_cmdBGM{"BGM", no_groups};
  cmd_long m_cmdSHN{"SHN", prop_group::corrections};
  cmd_noparam m_cmdCC1{"CC1", no_groups};
  cmd_long m_cmdOBN{"OBN", prop_group::frame_bundle | prop_group::timing | prop_group::image_format};
  cmd_long m_cmdIFN{"IFN", prop_group::corrections};
  cmd_char m_cmdDCE{"DCE", prop_group::exposure};
  cmd_SDHV m_cmdSDV{"SDV"};
  cmd_SDHV m_cmdSDH{"SDH"};
  cmd_long m_cmdDPC{"DPC", no_groups};
  cmd_char m_cmdCSC{"CSC", prop_group::trigger};
  cmd_char m_cmdACP{"ACP", prop_group::trigger};
  cmd_long m_cmdDVI{"DVI", no_groups};
  cmd_long m_cmdTSG{"TSG", prop_group::subarray | prop_group::image_format};
  cmd_long m_cmdCPN{"CPN", prop_group::subarray | prop_group::image_format};
  cmd_noparam m_cmdTRG{"TRG", no_groups};
  cmd_noparam m_cmdCST{"CST", no_groups};
  cmd_char m_cmdCSS{"CSS", prop_group::temperature};
  cmd_char_ch m_cmdOTS{"OTS", prop_group::output_trigger, "/P"};
  cmd_textlist_ch m_cmdOTSListCh{"OTS", prop_group::output_trigger, 5, "/P"};
  cmd_char m_cmdPSC{"PSC", prop_group::master_pulse};
  cmd_char m_cmdPMD{"PMD", prop_group::master_pulse};
  cmd_long m_cmdPGN{"PGN", prop_group::master_pulse};
  cmd_char m_cmdPGO{"PGO", prop_group::master_pulse};
  cmd_long m_cmdPGI{"PGI", prop_group::master_pulse};
  cmd_long m_cmdPGI2{"PGI", prop_group::master_pulse};
  cmd_char m_cmdFRD{"FRD", prop_group::trigger};
  cmd_char m_cmdWRD{"WRD", prop_group::sensor_mode};
  cmd_char m_cmdLSM{"LSM", prop_group::trigger};
  cmd_long2 m_cmdOPH{"OPH", prop_group::trigger};
  cmd_long_real m_cmdECP;
  cmd_long5 m_cmdECP2;
  cmd_char m_cmdRGB{"RGB", prop_group::trigger};
  cmd_hexlong m_cmdSSW;
  cmd_hexlong m_cmdSSW1{"/1"};
  cmd_hexlong m_cmdSSW2{"/2"};
  cmd_long m_cmdHSW{"HSW", no_groups};
  cmd_time m_cmdWETT{"WET", prop_group::exposure, "/T"};
  cmd_time m_cmdWETB{"WET", prop_group::exposure, "/B"};
  cmd_char m_cmdWMD{"WMD", prop_group::trigger};
  cmd_long4 m_cmdUNQ_50;
  cmd_char m_cmdESP{"ESP", prop_group::trigger};
  cmd_long m_cmdESN{"ESN", no_groups};
  cmd_char m_cmdOTF{"OTF", prop_group::output_trigger};
  cmd_char m_cmdSRM{"SRM", prop_group::subarray};
  cmd_long m_cmdSRN{"SRN", prop_group::subarray};
  cmd_long m_cmdSRS{"SRS", prop_group::subarray};
  cmd_char m_cmdSRD{"SRD", prop_group::subarray};
  cmd_long m_cmdSRT{"SRT", prop_group::subarray};
  cmd_char m_cmdDCO{"DCO", prop_group::data_reduction};
  cmd_char m_cmdDXO{"DXO", prop_group::data_reduction};
  cmd_noparam m_cmdDXC{"DXC", prop_group::corrections};
  cmd_DXS m_cmdDXS;
  cmd_long2 m_cmdDXW{"DXW", prop_group::corrections};
  cmd_long m_cmdDXA{"DXA", prop_group::corrections};
  cmd_char m_cmdLUT{"LUT", prop_group::corrections};
  cmd_LTD m_cmdLTD;
  cmd_long m_cmdLTP{"LTP", prop_group::corrections};
  cmd_char m_cmdPCL{"PCL", prop_group::corrections};
  cmd_textlist_ch m_cmdOSE{"OSE", prop_group::output_trigger, 4, "/"};
  cmd_long m_cmdCFG{"CFG", no_groups};
  cmd_char m_cmdDEM{"DEM", prop_group::trigger};
  cmd_char m_cmdDEP{"DEP", prop_group::trigger};
  cmd_long m_cmdDEN{"DEN", prop_group::trigger};
  cmd_char m_cmdWPT{"WPT", prop_group::temperature};
  cmd_long m_cmdBLN{"BLN", prop_group::timing};
  cmd_DMX m_cmdDMX;
  cmd_text m_cmdLTV{"LTV", no_groups, 16};

  // --- the "INF" text in three parts ---
  std::string m_infPart1;
  std::string m_infPart2;
  std::string m_infPart3;

  // --- model constants and option words ---
  double m_timingClock = 0;  // Hz; every clock count of the timing model is divided by it
  int32_t m_sensorWidth = 0;
  int32_t m_sensorHeight = 0;  // 1 for line sensors
  int32_t m_bitDepth = 0;
  int32_t m_bitDepthBinned = 0;
  int32_t m_bitDepthIpr = 0;  // while "IPR" is 'I'
  double m_cellWidth = 0;     // metres
  double m_cellHeight = 0;
  int32_t m_extraColumns = 0;  // pixels the camera adds to the width
  int32_t m_linePaddingLead = 0;
  int32_t m_linePaddingTrail = 0;
  int32_t m_serialTimeoutMs = k_serial_timeout_ms;
  int32_t m_replyTimeoutMode = 0;  // 1: a command's reply time-out adds the frame interval
  int32_t m_requeryMode = 0;       // 1: "SHT", "EST", "NMD" and "AMD" are read back after sends
  flags<capability> m_capFlags;
  flags<setup_option> m_setupOptionBits;
  int32_t m_triggerEmulation = 0;
  int32_t m_binningListMode = 0;                    // the "SPX" values come from the "CAI B" list
  int32_t m_hsizeModulus = 0;                       // horizontal sizes in binned pixels are cut to a multiple; 0 none
  int32_t m_lineWidthMultiple = 0;                  // output lines are padded to a multiple, in binned pixels; 0 none
  double m_readoutDelay = k_default_readout_delay;  // s, when the timing model gives none
  int32_t m_minHsizeUnits = 0;                      // smallest horizontal size in units of the horizontal binning
  double m_externalPaceTime = 0;                    // s the frame timer uses outside internal modes when positive
  int32_t m_suspendActLetter = 0;                   // the "ACT" letter that suspends acquisition; 0 none
  int32_t m_vposOffset = 0;
  int32_t m_margin = 0;  // border pixels on each side while "RGB" is 'F'
  int32_t m_lineIntervalMode = 0;
  double m_lineIntervalScale = 0;   // s per "HLN" or "SVB" unit
  double m_lineIntervalOffset = 0;  // s added to that line interval
  double m_pacingTime = 0;          // s; the grabber's item time at capture start, when positive
  int32_t m_useTimestamp = 0;
  int32_t m_estFollowsSht = 0;    // "EST" takes the "SHT" count range
  int32_t m_packedThreshold = 0;  // link value between it and twice it selects the packed layout
  int32_t m_shtFromZero = 0;      // the "SHT" count range starts at 0
  flags<mst_option> m_mstFlags;
  int32_t m_deferCorrections = 0;
  int32_t m_subtractRequested = 0;
  int32_t m_shadingRequested = 0;
  int32_t m_memoryResendFlag = 0;
  flags<size_option> m_sizeOptionBits;
  double m_maxFramesExposure = 0;  // s, cap of the frames-and-lines exposure kind
  flags<amd_restore> m_amdRestoreBits;
  double m_darkCalibExtraTime = 0;  // s added to the frame timing during a dark calibration capture
  double m_shadingCalibExtraTime = 0;
  flags<hln_option> m_hlnOptionBits;
  double m_stopDelay = 0;
  flags<readout_option> m_readoutOptions;
  int32_t m_clockDivisor = 0;
  double m_exposureGridLimit = 0;
  flags<host_correction> m_hostCorrectionBits;
  double m_restartDelay = 0;
  flags<readback_option> m_readbackFlags;
  int32_t m_inputClipLevel = 0;
  flags<calib_option> m_calibOptionBits;
  double m_amdRestoreDelay = 0;  // s slept after the AMD lock ends while "AMD" is 'E'
  flags<count_range> m_countRangeFlags;
  std::array<double, 5> m_tdiParams{};  // line clocks, row clocks, row time, line extra time, exposure scale
  int32_t m_postReadbackAction = 0;
  flags<trigger_option> m_triggerOptionBits;
  int32_t m_polarityOnlyProgrammable = 0;
  int32_t m_softwareStartMode = 0;
  int32_t m_startSleepMs = 0;
  flags<start_control> m_startControlBits;
  double m_fixedExposure = 0;
  flags<capture_option> m_captureOptionBits;
  int32_t m_fanSetting = 0;
  flags<output_option> m_optionBits;
  int32_t m_hcOffset = 0;
  int32_t m_hcFilterType = 0;
  atomic_flags<area_option> m_areaOptionBits;  // rewritten by the frame thread
  int32_t m_extractionLines = 0;               // extraction block height in lines; smallest height while "DXO" is 'O'
  int32_t m_extraLines = 0;
  container_mode m_containerMode = container_mode::none;
  double m_maxExposureFirmware = 0;  // s
  flags<view_option> m_viewFlags;
  int32_t m_minApiLevel = 0;
  int32_t m_channelCount = 0;
  int32_t m_lineBundleMin = 0;
  int32_t m_lineBundleMax = 0;
  int32_t m_lineBundleStep = 0;
  int32_t m_lineBundleDefault = 0;
  int32_t m_lineBundleHeight = 0;  // lines per frame of the line modes
  int32_t m_multilineCount = 0;
  int32_t m_heightBeforeLineMap = 0;  // SUBARRAY VSIZE before MULTI LINE held it at the map's lines
  flags<timing_option> m_timingFlags;
  int32_t m_frameSkipDefault = 0;
  int32_t m_captureBundleHeight = 0;
  flags<feature_option> m_featureOptions;

  std::array<vexa_keyedvalue, k_keyed_values> m_keyedValues{};
  // Slot 0 holds the normal pattern; a slot left empty is a mode the model does not offer.
  mode_pattern_slots m_modePatterns{};
  std::array<std::span<const int32_t>, 3> m_readoutLists{};  // no reader: stay empty

  sensitivity_kind m_sensitivityModeKind = sensitivity_kind::none;
  sensitivity_kind m_sensitivityKind = sensitivity_kind::none;
  sensitivity_kind m_sensitivity2ModeKind = sensitivity_kind::none;
  sensitivity_kind m_sensitivity2Kind = sensitivity_kind::none;

  // --- classification and selectors ---
  readout_speed_kind m_readoutSpeedKind = readout_speed_kind::none;
  int32_t m_family = 0;  // selects the mode predicates
  int32_t m_readoutClass = 0;
  cooler_kind m_coolerKind = cooler_kind::none;
  int32_t m_hsubarrayClass = 0;
  int32_t m_vsubarrayClass = 0;
  calib_kind m_calibKind = calib_kind::none;
  int32_t m_outputFormat = 0;
  uint32_t m_identFlags = 0;  // the identification's flag word
  capture_kind m_captureKind = capture_kind::none;
  start_rearm_kind m_startRearmKind = start_rearm_kind::none;
  frame_bundle_kind m_frameBundleKind = frame_bundle_kind::none;
  timestamp_kind m_timestampKind = timestamp_kind::none;
  exposure_kind m_exposureKindInternal = exposure_kind::none;
  exposure_kind m_exposureKindExternal = exposure_kind::none;
  exposure_timing_kind m_exposureTimingKind = exposure_timing_kind::none;
  int32_t m_globalExposureOption = 0;
  int32_t m_typeCode = 0;  // camera type code 1-145; 0 before setup
  int32_t m_modelVariantCode = 0;
  uint32_t m_channelMask = 0;  // the channels the model needs; 0 is never enumerated
  int32_t m_progressiveVariant = 0;

  double m_minExposure = 0;  // s; 0: the timing model gives it
  int32_t m_storedExposureLines = 0;
  int32_t m_frameTimeUs = 0;

  // --- trigger letters ---
  char m_softwareSourceLetter = 0;  // internal and software trigger
  char m_externalSourceLetter = 0;
  char m_escMasterPulse = 0;
  std::array<char, 5> m_connectorLetters{};  // by connector number 1-4; entry 0 unused
  int32_t m_fixedTriggerPolarity = 0;

  // --- frame timer, pacing and work buffers ---
  // The frame timer's times, its gate and its lock; the period pattern of a model is set on it.
  frame_timer m_frameTimer;
  double m_fixedFrameInterval = 0;
  double m_grabberLinePeriod = 0;  // s, the line period last given to the grabber's timing item
  int32_t m_triggerState = 1;
  double m_lineRate = 0;  // Hz of line-scan models
  int32_t m_uswMode = 0;
  int32_t m_emdExposureControl = 0;
  double m_usoOffset = 0;
  double m_uswOffset = 0;
  double m_uswUnit = 0;
  int32_t m_pendingUso = 0;
  int32_t m_pendingUsw = 0;
  int32_t m_usoUswLimit = 0;
  int64_t m_expectedFrameMs = 0;
  int32_t m_workBufferMode = 0;
  int32_t m_workFrameCount = 0;
  int32_t m_workSkipFrames = 0;
  int32_t m_workPixels = 0;
  int32_t m_ndReadCount = 0;
  int32_t m_ndReadBase = 0;
  std::vector<uint32_t> m_workSumFirst;
  std::vector<uint32_t> m_workSumSecond;
  int32_t m_workFrameBytes = 0;
  std::vector<uint8_t> m_workFrame;
  std::array<double, 4> m_fakeTimes{};      // the fake camera's fixed times; the last is its frame interval
  std::atomic<int32_t> m_captureArmed = 0;  // cleared by a stop while the event thread reads it
  std::atomic<int32_t> m_captureCalibKind = 0;

  std::unique_ptr<timinginfo> m_timing;  // replaced only at identification and open
  // s, the cached one-line time; a host's set refreshes it while a worker's send reads it
  std::atomic<double> m_lineTime = 0;

  std::vector<areaentry> m_hAreaTable;
  std::vector<areaentry> m_vAreaTable;

 private:
  // --- steps of the readout geometry ---
  int32_t refine_subarray_class(int32_t stored) const;
  bool unbinned_by_ssm() const;
  bool split_view_by_half() const;
  void read_split_view_v(readoutarea& area) const;
  void read_split_view_hv(readoutarea& area) const;
  void read_subarray_area(readoutarea& area) const;
  void horizontal_ranges(subarray_limits& limits) const;
  void vertical_ranges(subarray_limits& limits) const;
  void adjust_ranges_by_mode(subarray_limits& limits, int32_t vsize_limit) const;
  int64_t smallest_hsize(const binning_factors& binning, int64_t size) const;
  void refit_position_range(cmd_long& command, int32_t extent);
  void refit_size_range(cmd_long& command, int32_t extent);
  static value_range range_or_zero(const cmd_long& command);
  static void fix_value(cmd_long& command, int32_t value);
  void rebuild_binning_list();
  command* next_mode_command();

  // --- steps of the timing services ---
  int32_t frame_multiplier(bool with_start_mode) const;
  int32_t internal_frame_multiplier() const;
  double timing_value(std::optional<double> value) const { return value.value_or(0); }
  double model_exposure() const;
  double model_readoutdelay() const;
  double cycle_line_time() const;
  double line_extension_time(double sum) const;
  int32_t usw_count_limit(int32_t count) const;

  // --- steps of the output format ---
  uint32_t tdi_pixel_code() const;
  uint32_t area_pixel_code() const;
  uint32_t type37_pixel_code() const;
  uint32_t type100_pixel_code(int32_t depth) const;
  uint32_t window_pixel_code(int32_t depth) const;
};

}  // namespace zyra
