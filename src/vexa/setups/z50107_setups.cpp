#include "vexa/setups/z50107_setups.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/model_match.h"
#include "base/text_parse.h"
#include "vexa/setups/shared_blocks.h"
#include "vexa/setups/vocabulary.h"
#include "vexa/timing/count_grid_models.h"

namespace zyra {

namespace {

constexpr int32_t k_api_level = 310;
constexpr int32_t k_type_z50107_34hs = 113;
constexpr int32_t k_readout_clocks = 50444;  // of the newer generation's readout delay
constexpr int32_t k_last_patterned_revision = 3;

constexpr vexa_modepattern k_normal = pattern('N', any, any, any, any, 0);
constexpr vexa_modepattern k_open = pattern(any, any, any, any, any, 0);

// The head revision in the "INF" text: the number two characters after its first "-", with
// leading blanks and a sign; a text that ends before it reads 0, and a number too long for the
// integer reads as the largest. None without a "-".
std::optional<int32_t> inf_revision(std::string_view inf) {
  size_t dash = inf.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  size_t start = dash + 2;
  if (start >= inf.size()) return 0;
  return parse_leading_int(inf.substr(start));
}

void offer_newer_generation(vexa_camstate& camera) {
  constexpr double grabber_delay = 0.00031;  // s
  if (firmware_compare(camera, "2.7") <= 0) camera.m_captureOptionBits.set(capture_option::cmos_mode_via_smd);
  offer_letters(camera.m_cmdAMD, "NE");
  offer_letters(camera.m_cmdEMD, "EL");
  offer_letters(camera.m_cmdESC, "BI");
  offer_letters(camera.m_cmdATP, "PN");
  camera.m_startControlBits.set(start_control::track_software_start);
  camera.m_modePatterns[slot_normal] = k_normal;
  set_mode_pattern(camera, 4, pattern('E', 'E', any, any, any, 2));
  set_mode_pattern(camera, 5, pattern('E', 'L', any, any, any, 2));
  set_mode_pattern(camera, 13, pattern('E', 'E', any, any, any, 1));
  set_mode_pattern(camera, 14, pattern('E', 'L', any, any, any, 1));
  set_mode_pattern(camera, 16, k_normal);
  camera.m_fixedExposure = grabber_delay;
  set_trigger_letters(camera, {.software = 'I', .external = 'B', .connector1 = 'I', .connector2 = 'B'});
  camera.m_readoutDelay = k_readout_clocks / camera.m_timingClock;
  camera.m_frameTimer.set_period_pattern(z50107_period_pattern(camera));
}

// The older generation knows one mode, whatever the signature.
void offer_older_generation(vexa_camstate& camera) {
  camera.m_modePatterns[slot_normal] = k_open;
  set_mode_pattern(camera, 13, k_open);
  clear_mode_patterns(camera, {4, 5, 14});
}

// Frames are summed in the work buffers: the HS head reads non-destructively in fours.
void set_work_buffers(vexa_camstate& camera) {
  if (camera.m_typeCode == k_type_z50107_34hs) {
    camera.m_ndReadCount = 1;
    camera.m_restartDelay = 0.1;
    camera.m_ndReadBase = 4;
    camera.m_workBufferMode = 1;
  } else {
    camera.m_workBufferMode = 2;
  }
  camera.m_workSkipFrames = 1;
}

}  // namespace

frame_period_pattern z50107_period_pattern(const vexa_camstate& camera) {
  constexpr frame_period_pattern pattern{.length = 2620, .wait = 130, .guard = 30};
  if (!model_is(camera, "Z50107-34WS")) return pattern;
  std::optional<int32_t> revision = inf_revision(camera.m_cmdINF.get_value());
  if (revision && *revision <= k_last_patterned_revision) return pattern;
  return {};
}

void setup_Z50107_34(vexa_camstate& camera) {
  set_sensor(camera, {.clock = 400000.0, .width = 640, .height = 512, .bits = 12, .minApiLevel = k_api_level});
  camera.m_readoutSpeedKind = readout_speed_kind::tns_one_or_four;
  camera.m_family = 13;
  bool newer = firmware_from(camera, "2.5");
  if (newer) {
    offer_newer_generation(camera);
  } else {
    offer_older_generation(camera);
  }
  camera.m_hostCorrectionBits.set(host_correction::driver_correction);
  set_selectors(camera, {.readoutClass = 1,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .calibKind = calib_kind::driver_files,
                         .captureKind = capture_kind::mon_start,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::range_by_smd,
                         .exposureExternal = exposure_kind::range_by_smd,
                         .exposureTiming = exposure_timing_kind::overlap_by_work_buffer,
                         .channelMask = 1});

  make_write_only(camera.m_cmdACQ);
  make_write_only(camera.m_cmdMON);
  make_write_only(camera.m_cmdCAN);
  if (newer) camera.m_cmdMON.m_busyTime = 0.12;  // s the head needs to start monitoring
  offer_range(camera.m_cmdACN, {.min = 1, .max = 128, .step = 1, .initial = 1});
  if (model_is(camera, "Z50107-34HS")) {
    camera.m_cmdTNS.set_values({1, 4});
  } else {
    camera.m_cmdTNS.set_values({4});
  }
  offer_real_range(camera.m_cmdAETTime, {.min = 1e-5, .max = 11000, .step = 1e-5}, 0.5);
  camera.m_cmdAETTime.set_digits(-5);
  camera.m_hostCorrectionBits.set(host_correction::timing_rounding);
  camera.m_exposureGridLimit = 10797.0;
  set_work_buffers(camera);
  offer_letters(camera.m_cmdCSW, "FO");
  keep_in_memory(camera.m_cmdCSW);
  camera.m_coolerKind = cooler_kind::csw_cooler;
  offer_real_range(camera.m_cmdTMP, {.min = -100, .max = 50, .step = 0.2});
  make_read_only(camera.m_cmdTMP);
  offer_letters(camera.m_cmdSMD, "ND");
  offer_letters(camera.m_cmdSHEChar, "OF");
  offer_read_only_values(camera.m_cmdCAI_H, {camera.m_sensorWidth});
  offer_read_only_values(camera.m_cmdCAI_V, {camera.m_sensorHeight});
  camera.m_timing = new_timinginfo_Z50107_34();
}

void setup_Z50113_PROTO(vexa_camstate& camera) {
  offer_letters(camera.m_cmdAMD, "TN");
  offer_letters(camera.m_cmdTMD, "IE");
  offer_range(camera.m_cmdHLN, {.min = 333, .max = 100000000, .step = 1, .initial = 333});
  offer_range(camera.m_cmdSHT, {.min = 1536, .max = 10000, .step = 1, .initial = 1536});
  set_sensor(camera, {.clock = 1e7, .width = 2048, .height = 688, .bits = 12, .minApiLevel = k_api_level});
  camera.m_channelMask = 8192;
  set_line_bundles(camera, 8, 0x10000, 8, 688);
  camera.m_timing = new_timinginfo_Z50113_PROTO();

  camera.m_modePatterns[slot_normal] = k_normal;
  set_mode_pattern(camera, 28, pattern('T', any, 'I', any, any, 0));
  set_mode_pattern(camera, 31, pattern('T', any, 'E', any, any, 2));
  camera.m_fixedTriggerPolarity = 2;
  clear_mode_patterns(camera, {4, 5, 13, 32, 33});
  set_selectors(camera, {.family = 10,
                         .readoutClass = 1,
                         .hsubarrayClass = 1,
                         .vsubarrayClass = 1,
                         .readoutSpeedKind = readout_speed_kind::none,
                         .calibKind = calib_kind::none,
                         .captureKind = capture_kind::amd_lock_start,
                         .startRearmKind = start_rearm_kind::nothing_sent,
                         .exposureInternal = exposure_kind::hln_or_sht,
                         .exposureExternal = exposure_kind::fixed,
                         .exposureTiming = exposure_timing_kind::minus_line_time});
}

}  // namespace zyra
