// The option words of the VEXA camera state and the kinds that select how the driver treats a
// model. The model setups store them; the timing models, the camera-state services and the view's
// feature groups test them by these names.
#pragma once

#include <cstdint>

#include "base/flags.h"

namespace zyra {

// What the camera model can do and how its timing behaves (`m_capFlags`).
enum class capability : uint32_t {
  offset_reversed = 0x2,                  // "CEO" runs the other way: a value c is shown as min + max - c
  command_floor_internal = 0x4,           // in internal or start modes the exposure range keeps the command's minimum
  command_floor_external = 0x8,           // the same in the other modes
  overlap_uncounted_internal = 0x10,      // the overlapped exposure part is not counted in internal or start modes
  overlap_uncounted_no_usw = 0x20,        // nor outside sync modes while USW is not in use
  fbl_while_capturing = 0x40,             // "FBL" is sent only while capture runs, else only stored
  smd_before_subarray = 0x80,             // the subarray commands are preceded by "SMD"
  smd_n_for_subarray = 0x100,             // a subarray change while "SMD" is 'A' switches it to 'N' first
  section3_time = 0x200,                  // the timing model adds the section-3 time
  model_block_0x400 = 0x400,              // set with the model block of the base setups; tested by the view
  subarray_mode_on = 0x800,               // "SUBARRAY MODE" starts at "ON"
  width_from_cai_h = 0x1000,              // sensor width and horizontal ranges come from "CAI H"
  height_from_cai_v = 0x2000,             // sensor height and vertical ranges come from "CAI V"
  amd_lock_while_capturing = 0x4000,      // set commands other than "ACT" and "AMD" need the AMD lock while capturing
  high_dynamic_range = 0x8000,            // the model has HIGH DYNAMIC RANGE MODE
  hdr_needs_ssp_u = 0x10000,              // high dynamic range only with the first "SSP" away from 'U'
  grabber_named_size = 0x20000,           // the grabber's "Width" and "Height" parameters follow the area
  emulation_thread = 0x40000,             // the mode signature looks at ESC, PMD and PSC; the trigger is emulated
  no_frame_wait = 0x80000,                // waiting for the next frame returns at once
  line_rate_camera = 0x100000,            // as emulation_thread for AMD 'T': a line-rate camera
  fixed_frame_interval = 0x200000,        // the exposure time is the fixed frame interval
  grabber_timed_exposure = 0x400000,      // the same, and every exposure kind is the fixed-interval kind
  emp_in_frame_timing = 0x800000,         // "EMP" counts in the frame timing and stops capture
  full_frame_is_no_subarray = 0x1000000,  // a subarray equal to the full frame counts as none
  fbl_on_vertical_change = 0x2000000,     // vertical changes mark "FBL" to be re-sent
  tracks_binning16 = 0x4000000,           // binning 16 is tracked in binning16_active
  binning16_active = 0x8000000,           // state: the current binning is 16
  ini_handshake = 0x10000000,             // the camera answers "INI" before feature access
  not_ready = 0x20000000,                 // the camera is not ready for feature access
  pulse_cc2_after_read = 0x40000000,      // after the first read of all commands the grabber's CC2 line is pulsed
  command_delay_in_e = 0x80000000,        // while AMD is 'E', a sent command starts the command delay
};
ZYRA_FLAG_ENUM(capability);

// Options that the setups give the model (`m_setupOptionBits`).
enum class setup_option : uint32_t {
  view_mark = 0x1,            // tested by the view
  smd_a_internal_only = 0x2,  // "SMD" 'A' only in internal modes
  preset_grabber_1181 = 0x4,  // at open the grabber's item 01001181 is set to 0x10002
  no_subarray_variant = 0x8,  // set by the view at identification: the model variant has no subarray
  inf_percent_part = 0x10,    // the second "INF" part begins with '%'
};
ZYRA_FLAG_ENUM(setup_option);

// Model options that the view's groups test (`m_viewFlags`).
enum class view_option : uint32_t {
  internal_trigger_handling = 0x1,  // the model serves INTERNAL TRIGGER HANDLING
  line_rate_mode = 0x2,             // the camera is timed by lines; sets capability line_rate_camera
  atp_positive = 0x8,               // "ATP" offers 'P'
  atp_negative = 0x10,              // "ATP" offers 'N'
  esc_internal = 0x20,              // "ESC" offers 'I'
  esc_bnc = 0x40,                   // "ESC" offers 'B'
  esc_multi = 0x80,                 // "ESC" offers 'M', 'C' or 'D'
  capture_mode_choice = 0x100,      // the model has the capture-mode choice
  format_table_a = 0x200,           // the grabber's format answers of the first kind
  format_table_b = 0x400,           // and of the second
  direct_em_gain_table = 0x800,     // the EM gain goes through the 256-entry table
  no_acn_stop = 0x1000,             // the camera does not stop by itself after "ACN" frames
  view_capability_0x2000 = 0x2000,  // capability words of the identification
  view_capability_0x4000 = 0x4000,
};
ZYRA_FLAG_ENUM(view_option);

// Options of the readout area and frame path (`m_areaOptionBits`).
enum class area_option : uint32_t {
  direct_capture_on_demand = 0x1,        // direct capture only while recording or when asked
  internal_on_area_idle = 0x2,           // the area mode idles on the internal trigger: "AMD" is locked to 'N'
                                         // and the exposure time waits in its default mode
  tdi_rearm = 0x4,                       // TDI with "AMD" 'T' and "TMD" 'E' re-arms the trigger; the grabber
                                         // is started once and triggered twice while the list is built
  pmd_source_external = 0x8,             // "PMD" 'S' keeps an external trigger source; the next frame clears it
  single_capture_mode = 0x10,            // CAPTURE MODE has the one value 1
  line_binning = 0x20,                   // binning by lines (type 88)
  vertical_binning_by_svb = 0x40,        // vertical binning goes to "SVB"; it has no effect in the area mode
  bottom_exposure_first = 0x100,         // the "/B" exposure comes first
  no_wide_bundle_channel = 0x200,        // the channel lacks the wide frame-bundle feature (type 118): "ADS"
                                         // offers 16 bits only
  amd_d_geometry = 0x400,                // AMD 'D' geometry of readout class 33
  tdi_stage_by_lvw = 0x800,              // with lvw_in_sensor_mode: "LVW" takes the TDI stage
  lvw_in_sensor_mode = 0x1000,           // "LVW" follows the sensor mode
  split_view_trigger_handling = 0x2000,  // INTERNAL TRIGGER HANDLING in its split-view form
  exposure_per_view = 0x4000,            // INDIVIDUAL EXPOSURE TIME selected
  extraction_needs_16bit = 0x8000,       // "ADS" reads 16 while "DXO" or "DCO" is 'O'; extraction needs 16 bits
  no_extraction_with_subarray = 0x10000,
  smd_n_collapses_ranges = 0x20000,  // "SMD" 'N' collapses the subarray ranges
  corrections_off_smd_d = 0x40000,   // no background or shading correction while "SMD" is 'D'
  subarray_only_when_off = 0x80000,  // subarray position and size writable only while SUBARRAY MODE is OFF
  exposure_busy_by_ipr = 0x100000,   // the exposure copies are busy unless "IPR" is 'I'

  // Set by the Z50117-22 setups.
  window_only = 0x80,  // the 2.90 firmware: window mode only, timed by "WET/T" and "WET/B"
};
ZYRA_FLAG_ENUM(area_option);

// Capture options (`m_captureOptionBits`).
enum class capture_option : uint32_t {
  bundle_by_binning = 0x1,       // digital binning runs as a frame bundle (type 102)
  cmos_mode_via_smd = 0x2,       // CMOS MODE goes through "AMD" and "SMD"
  sensor_switch_option = 0x4,    // tested by the sensor-mode and trigger groups
  fast_readout_on_switch = 0x8,  // "FRD" is 'F' while the sensor mode switches
  calib_repeat_counting = 0x10,  // calibration captures are counted in repeats
  calib_continuous = 0x20,       // calibration captures run continuously
};
ZYRA_FLAG_ENUM(capture_option);

// Calibration options (`m_calibOptionBits`).
enum class calib_option : uint32_t {
  kind3_internal_only = 0x1,       // calibration kind 3 only with the internal trigger
  hln_minimum_during_calib = 0x2,  // calibration runs at the "HLN" minimum outside sequence modes
  one_frame_normal = 0x4,          // a trigger in TRIGGER MODE NORMAL takes one frame
  device_frame_switch = 0x8,       // the view sets the base view's device-frame switch at identification
};
ZYRA_FLAG_ENUM(calib_option);

// "HLN" options (`m_hlnOptionBits`).
enum class hln_option : uint32_t {
  store_while_idle = 0x1,  // while not capturing, a new HLN count is only stored
};
ZYRA_FLAG_ENUM(hln_option);

// Readout options (`m_readoutOptions`).
enum class readout_option : uint32_t {
  writable_frame_rate = 0x1,      // the internal frame rate is writable
  fixed_mode_letter_order = 0x2,  // the mode letters go out in one fixed order

  // Set by the VEXA2 setups; tested by the view.
  vexa2_subarray_readout = 0x4,  // readout class 4 with both subarray classes 2
};
ZYRA_FLAG_ENUM(readout_option);

// What the view restores around the AMD lock (`m_amdRestoreBits`).
enum class amd_restore : uint32_t {
  restore_e_after_s = 0x1,  // stopping "AMD" 'E' with "EMD" 'S' parks at 'N' and keeps 'E' pending
  restore_e_after_u = 0x2,  // the same with "EMD" 'U'
};
ZYRA_FLAG_ENUM(amd_restore);

// Output options (`m_optionBits`).
enum class output_option : uint32_t {
  extended_pixel_correction = 0x1,  // "PEC" also offers 'D' and 'N'
  split_view_possible = 0x2,        // a split view may be switched on
  split_view_on = 0x4,
  normal_as_split_view = 0x8,  // the normal frame is served as a split view
  stop_in_window_mode = 0x10,  // stopping in "AMD" 'W' sends "ACT" 'S'
  readout_direction_choice = 0x20,
  binning_tap_limit = 0x40,  // the tap count limits BINNING
  high_contrast_emulation = 0x80,
};
ZYRA_FLAG_ENUM(output_option);

// Trigger options (`m_triggerOptionBits`).
enum class trigger_option : uint32_t {
  tdi_forces_smd_n = 0x1,  // TDI modes force "SMD" 'N', other modes take "SMD" from the binning
  output_mirror = 0x2,
  resend_pending_amd = 0x4,     // a pending AMD letter is re-sent
  resend_nmd_internal = 0x8,    // "NMD" is sent again in internal modes
  smd_s_with_binning = 0x10,    // binning sends "SMD" 'S'
  timer_armed_at_setup = 0x20,  // the frame timer is armed at set-up
  direction_by_mode = 0x40,     // the readout direction follows the mode code
  no_clock_check = 0x80,        // type 100 from firmware 1.1 or the -50 head: the channel's highest clock is
                                // not checked
  integration_output = 0x100,   // integration output modes
  force_software_trigger = 0x200,
  pattern_mode_switch = 0x400,  // the pattern-driven mode switch of type 102; the normal pattern is mode 13's
  model_0x800 = 0x800,          // set by the Z6101 setups; tested by the view
};
ZYRA_FLAG_ENUM(trigger_option);

// Feature options (`m_featureOptions`).
enum class feature_option : uint32_t {
  exposure_time_control = 0x1,  // EXPOSURE TIME CONTROL through "NMD", effective with the internal trigger
  mono_format_mark = 0x2,       // the format answer marks monochrome codes in type106_format
  hsync_every_mode = 0x4,       // output-trigger HSYNC in every mode
  esc_p_master_pulse = 0x8,     // "ESC" 'P' gives trigger state 3; the master pulse is a trigger source
  host_processing16 = 0x10,     // host frame processing 16 is supported
};
ZYRA_FLAG_ENUM(feature_option);

// Start control (`m_startControlBits`).
enum class start_control : uint32_t {
  track_software_start = 0x1,  // software_start follows the trigger source and mode
  software_start = 0x2,        // software START selected
  keep_output_defaults = 0x4,  // `apply_output_flags` sets no "OMD" and "ADS" defaults; fixed format codes
  type106_format = 0x8,        // the type-106 pixel format
};
ZYRA_FLAG_ENUM(start_control);

// Read-back options of the output bits (`m_readbackFlags`).
enum class readback_option : uint32_t {
  subarray_readback = 0x1,     // the subarray values are read back from "SHO", "SHW", "SVO", "SVW"
  host_keeps_bit_depth = 0x2,  // the output bit depth is kept by the host
};
ZYRA_FLAG_ENUM(readback_option);

// Corrections of the host side (`m_hostCorrectionBits`).
enum class host_correction : uint32_t {
  timing_rounding = 0x1,    // read by the timing models
  driver_correction = 0x2,  // the driver applies its calibration-file correction to every frame
};
ZYRA_FLAG_ENUM(host_correction);

// Subarray size options (`m_sizeOptionBits`).
enum class size_option : uint32_t {
  fixed_origin = 0x1,  // the region keeps a fixed origin
};
ZYRA_FLAG_ENUM(size_option);

// Exposure planes through "MST" (`m_mstFlags`).
enum class mst_option : uint32_t {
  last_written_by_mst = 0x1,  // also: the triple-exposure kinds take their counts from "MST"
  always_mst = 0x2,           // the model always writes the three exposures through "MST"
};
ZYRA_FLAG_ENUM(mst_option);

// Timing options (`m_timingFlags`).
enum class timing_option : uint32_t {
  svb_line_interval = 0x1,  // the line interval comes from "SVB"
  grabber_line_rate = 0x2,  // the grabber gets the internal line-rate item
  grabber_row_block = 0x4,  // the grabber gets the row-bytes and line-interval block item
};
ZYRA_FLAG_ENUM(timing_option);

// Count ranges (`m_countRangeFlags`).
enum class count_range : uint32_t {
  aet_from_timing = 0x1,  // the "AET" count range comes from the timing model
};
ZYRA_FLAG_ENUM(count_range);

// How the readout-speed property maps onto "SSP" and its companions.
enum class readout_speed_kind : int32_t {
  none = 0,
  ssp_two_speed = 1,     // the first "SSP", 'S' 1 and 'H' 2
  ssp_two_speed_b = 2,   // the same table
  tns_value = 4,         // READOUT SPEED is the "TNS" value itself
  amplifier_speeds = 5,  // "ASL" picks the first or the second "SSP"
  ssp_three_speed = 6,   // the first "SSP", 'S' 1, 'M' 2 and 'H' 3
  tns_one_or_four = 7,   // READOUT SPEED 1 and 2 are "TNS" 1 and 4
  ssp_two_speed_c = 8,   // as ssp_two_speed; no setup chooses it yet

  // The kinds of the area-sensor, Z50117 and Z50131 setups.
  ssp_three_letters = 3,          // the first "SSP", 'S' 1, 'M' 2 and 'H' 3, as ssp_three_speed
  progressive_form = 9,           // "AMD" 'L' or 'D' in the progressive sensor mode; otherwise as ssp_two_speed
  ssp_two_speed_containers = 10,  // as ssp_two_speed, only with container mode 1 or 2
};
// Cooling and fan handling.
enum class cooler_kind : int32_t {
  none = 0,
  fan_only = 1,            // SENSOR COOLER FAN from "FAN"; no cooler switch
  target_only = 2,         // no cooler property; the target from "TST"
  csw_cooler = 3,          // SENSOR COOLER from "CSW"; the target from "TST"
  csw_cooler_b = 4,        // the same, on the models with "CSW" alone
  csw_switch = 5,          // SENSOR COOLER from "CSW" as an off/on switch
  csw_and_fan = 6,         // "CSW" and "FAN"; the target is the "TST" default
  csw_target_default = 7,  // "CSW" alone; the target is the "TST" default
  csw_cooler_c = 8,        // as csw_cooler
  csw_and_fan_b = 9,       // as csw_and_fan; no setup chooses it yet
};
// Calibration data kind of the model.
enum class calib_kind : int32_t {
  none = 0,
  driver_files = 10,
  // The calibration kinds of the TDI, Z6125 and cooled Z6116 setups.
  host_imageproc = 2,  // the base view's image processing serves the corrections
  camera_tdi = 3,      // the background and shading commands of the TDI cameras
  // The Z50101-518's: off in mode codes 2 to 25, calibrated with the internal trigger only.
  camera_tdi_internal_only = 4,
  camera_tdi_lut = 5,    // those of the C01 and E01; a calibration capture never starts the grabber
  camera_tdi_jig = 6,    // the test jig's
  camera_z6125_69 = 12,  // the Z6125-69's
  camera_z6125_49 = 13,  // the Z6125-49's

  // The calibration kinds of the area-sensor, Z50117 and Z50131 setups.
  camera_status_calib = 7,         // CAMERA STATUS CALIBRATION; no dark or shading data while "IPR" accumulates
  recursive_filter = 1,            // the recursive filter; CAPTURE MODE offers dark calibration with "BGS"
  defect_contrast_regions = 8,     // defect correction, HIGH CONTRAST MODE and the "UNQ 50" analysis regions
  defect_hot_pixel_lut = 9,        // defect correction, hot-pixel level and the intensity LUT
  requested_corrections = 11,      // subtraction and shading follow what the host requested
  camera_memories = 14,            // the lettered "BGS" and "SHS" with the camera's image memories
  defect_imageop = 15,             // defect correction and the "IPR" image operation
  subtract_shading = 16,           // "BGS" and "SHS" calibration, subtraction and shading
  subtract_shading_switches = 17,  // subtraction and shading switched on and off only
  host_imageproc_defect = 18,      // the base view's image processing with defect correction
};
// Capture control, sensor and transfer kind.
enum class capture_kind : int32_t {
  none = 0,
  amd_lock_start = 1,         // a locked "AMD" is released before the default start
  default_start = 2,          // the default start sequence
  ash_shutter_start = 3,      // the default start; MECHANICAL SHUTTER goes through "ASH"
  shutter_sequence = 4,       // "ACT" carries the mechanical shutter's letter
  count_and_acquire = 5,      // a software trigger is "ACN" 1 and "ACQ"
  host_counted_calib = 7,     // calibration frames counted by the host
  host_counted_calib_b = 8,   // the same sequence
  act_first = 9,              // "ACT" goes first
  reconfigured_start = 10,    // its own start; a calibration capture is reconfigured
  host_counted_calib_c = 11,  // host-counted calibration; the cable status is checked at open
  counted_start = 14,         // the counted start sequence

  // The capture kinds of the area-sensor, Z50117 and Z50131 setups.
  trigger_matching = 6,                // nothing is sent at start; a software trigger waits for the next exposure end
  sampled_calib = 12,                  // the default start; calibration counts samples; "CC1" is the software trigger
  bgs_dark_calib = 13,                 // a dark-calibration capture starts with "BGS"
  mon_start = 15,                      // "MON" starts the capture
  counted_start_extra_time = 16,       // the counted start; the frame's extra time is the global exposure delay
  counted_start_stop_if_running = 17,  // the counted start; "ACT" 'S' only while the grabber runs
  calib_first = 18,                    // the calibration-first start sequence
  letter_calib = 19,                   // the letter-calibration start sequence
  plain_default_start = 20,            // the default start sequence, one calibration frame
  default_start_amd_lock_stop = 21,    // the default start; stopping sends the AMD lock letter
  default_start_act_stop = 22,         // the default start; stopping sends "ACT" 'S'
};
// Trigger handling and re-arming.
enum class start_rearm_kind : int32_t {
  none = 0,
  nothing_sent = 1,    // nothing is re-sent before a start
  nmd_restart = 2,     // "NMD" is toggled, or the count of its mode re-sent
  aet_time = 3,        // the "AET" time is re-sent
  aet_time_b = 4,      // the same
  aet_count = 5,       // the "AET" count is re-sent
  amd_normal = 6,      // "AMD" 'N' is re-sent
  amd_normal_aet = 7,  // "AMD" 'N', then the "AET" time
};
// Frame bundles: 1 or 2, anything else none.
enum class frame_bundle_kind : int32_t { none = 0, one = 1, two = 2 };
// Time stamps.
enum class timestamp_kind : int32_t {
  none = 0,
  lix_time_stamp = 2,  // "LIX" serves the time stamp of the line modes
};
// How exposure values convert between the host and the camera, and the TIMING EXPOSURE values.
enum class exposure_timing_kind : int32_t {
  none = 0,
  minus_line_time = 3,    // in mode codes 2-25 the camera's exposure is the host's less one line time
  internal_or_start = 1,  // TIMING EXPOSURE 2 in internal modes or with "AMD" 'S'
  overlap_by_ssp_h = 2,   // TIMING EXPOSURE 2 in internal modes while "SSP" is 'H'
  fixed_five = 4,         // TIMING EXPOSURE offers 5 only
  shown_as_two = 5,       // TIMING EXPOSURE offers 2 only
  by_smd_d = 11,          // TIMING EXPOSURE 2 while "SMD" is 'D'
  overlap_internal = 12,  // TIMING EXPOSURE 2 in internal modes
  line_time_only = 13,    // the frame is the line time; the camera's exposure does not translate

  // The kinds of the area-sensor, Z50117 and Z50131 setups.
  overlap_only = 6,            // TIMING EXPOSURE offers 2 only, as shown_as_two
  rolling = 7,                 // TIMING EXPOSURE offers 3 (ROLLING) only
  overlap_by_work_buffer = 8,  // TIMING EXPOSURE 2 with work-buffer mode 2, and shown while "SMD" is 'D'
  rolling_or_ash_g = 9,        // TIMING EXPOSURE 3, or 1 while "ASH" is 'G'
  rolling_only = 10,           // as rolling
  after_or_overlap = 14,       // TIMING EXPOSURE 2 in internal modes or with "AMD" 'S', as internal_or_start
  overlap_by_ipr_i = 15,       // TIMING EXPOSURE 2 while "IPR" is 'I'
};
// Pixel containers: 1 pixels always in 16 bits, 3 output of 8 or 12 bits.
enum class container_mode : int32_t { none = 0, always_16bit = 1, second_table = 2, packed_8_12 = 3 };
// The handling modes of the sensitivity properties.
// The same number means another command in each of the four members.
enum class sensitivity_kind : int32_t {
  none = 0,             // SENSITIVITY2 MODE: fixed "INTERLOCK"; the others: not served
  hvc_or_iig = 1,       // the modes from "HVC"; the values from "IIG"
  fixed_on_or_hvn = 2,  // SENSITIVITY MODE fixed "ON"; the values from "HVN"
  emg = 3,              // the values from "EMG"
  emg_table = 4,        // SENSITIVITY from "EMG" through the EM-gain table
};
// How a mode expresses its exposure, and so how the timing model computes, converts and steps it.
// The kinds with two names map to another kind by the present letters.
enum class exposure_kind : int32_t {
  none = 0,
  fixed = 1,                     // the camera's exposure cannot be changed
  aet_lines = 2,                 // "AET" time on whole counted lines
  aet_time = 3,                  // "AET" time within its range
  nmd_frames_or_lines = 4,       // "NMD" picks "SHT" lines or "FBL" frames
  fbl_frames = 5,                // "FBL" frames of one line time
  sht_lines = 6,                 // "SHT" counted lines
  est_lines = 7,                 // "EST" counted lines
  hln_lines = 8,                 // "HLN" line periods of the line modes
  hln_clocks = 9,                // "HLN" timing clocks
  fixed_interval = 10,           // the fixed frame interval; no value of its own
  aet_count_lines = 11,          // "AET" count of line times
  aet_digits = 12,               // "AET" time on its significant digits
  stored_lines = 13,             // the line count the exposure group last set
  frame_time = 14,               // the frame time in microseconds
  hln_or_fbl = 15,               // line mode: hln_lines; else fbl_frames
  hln_aet_or_frames = 16,        // line mode: hln_lines; "SMD" 'A': aet_time; with "FBL": uncounted_frames
  hln_or_sht = 17,               // line mode: hln_lines; else sht_lines
  hln_by_amd_n = 18,             // "HLN" with the floor of "SVB" in the normal mode
  hln_by_amd_i = 19,             // as hln_by_amd_n, stepped by the "AMD" 'I' rule; kept only with "SMD" 'B'
  hln_or_line_time = 20,         // line mode: hln_lines; else line_time
  hln_or_fbl_b = 21,             // as hln_or_fbl
  hln_or_aet = 22,               // line mode: hln_lines; else aet_time
  triple_counts = 23,            // three exposures by "SHT/R", "SHT/G", "SHT/B" or "MST"
  sht_or_fixed = 24,             // "SMD" 'N': sht_lines; else fixed
  counted_lines = 25,            // line-count stepping over the line time
  uncounted_frames = 26,         // line-count stepping, no exposure value
  line_time = 27,                // the line time; not steppable
  hln_hlx_frames = 28,           // line modes: "HLN" or "HLX" frames; "AMD" 'N': aet_lines
  triple_or_line_interval = 29,  // as triple_counts; in the line mode the line interval less USO and USW
  usw_units = 30,                // "USW" units
  above_line_time = 31,          // steps above the line time
  hln_hlx_lines = 32,            // line modes: "HLN" or "HLX" lines; "AMD" 'N': aet_time
  range_by_smd = 33,             // the exposure range, stepped by "SMD"
  range_steps = 34,              // the exposure range's own step
  range_by_smd_b = 35,           // as range_by_smd
  sht_count = 36,                // "SHT" counts
  aet_emd_min = 37,              // "AET" time with the floor of "EMD"; 'S' letters: aet_time
  sequence_units = 38,           // whole units of the line sequence
  clocks_1200 = 39,              // steps of 1200 clocks above the sensor time in the line mode; else aet_lines
  video = 40,                    // one thirtieth of a second
  marked_sht = 41,               // "SHT" counts of the marked section
  fake_times = 42,               // the fake camera's fixed frame interval
  readout_periods = 43,          // whole readout periods and lines of the last
  hln_or_sht_b = 44,             // as hln_or_sht
  aet_per_view = 45,             // the per-channel "AET" time of each view; the two-view copy takes the longer
};

}  // namespace zyra
