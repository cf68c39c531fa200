// VEXA camera settings through the module as a host makes them: each trigger source, mode and
// sensor mode that a model offers sends the pattern of mode letters its setup gives and reads
// back; a software trigger gives one frame; the exposure is sent in the form of its kind; and the
// other feature groups send their commands; the image size follows binning, subarray and rotation
// however often it was read before. The camera's request log shows what it was told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "calibration_files.h"
#include "camera_settings.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;
using simulated::check_settings;
using simulated::hex;
using simulated::offered_values;
using simulated::property_setting;
using simulated::reads;
using simulated::setting_case;

enum property_id : int32_t {
  k_triggerSource = 0x00100110,
  k_triggerActive = 0x00100120,
  k_triggerMode = 0x00100210,
  k_triggerTimes = 0x00100240,
  k_triggerEnableActive = 0x00100410,
  k_triggerEnableSource = 0x00100430,
  k_sensorMode = 0x00400210,
  k_exposureTime = 0x001F0110,
  k_readoutSpeed = 0x00400110,
  k_outputDataRotation = 0x00400430,
  k_binning = 0x00401110,
  k_subarrayHsize = 0x00402120,
  k_subarrayVpos = 0x00402130,
  k_subarrayVsize = 0x00402140,
  k_subarrayMode = 0x00402150,
  k_timingReadoutTime = 0x00403010,
  k_contrastGain = 0x00300120,
  k_sensitivity = 0x00200220,
  k_emProtectMode = 0x00200290,
  k_sensorCooler = 0x00200320,
  k_temperatureTarget = 0x00200330,
  k_lightMode = 0x00200110,
  k_whitebalanceMode = 0x00300210,
  k_outputTriggerKind0 = 0x001C0160,
  k_outputTriggerPolarity0 = 0x001C0120,
  k_masterPulseMode = 0x001E0020,
  k_masterPulseInterval = 0x001E0040,
  k_imageWidth = 0x00420210,
  k_imageHeight = 0x00420220,
  k_imageRowbytes = 0x00420230,
  k_imageTopOffset = 0x00420250,
};

// The second view's copy of a per-view property.
constexpr int32_t k_secondView = 0x02000000;

// Property values, as the host writes them.
constexpr double k_internal = 1;
constexpr double k_external = 2;
constexpr double k_software = 3;
constexpr double k_masterPulse = 4;
constexpr double k_level = 2;
constexpr double k_syncReadout = 3;
constexpr double k_normal = 1;
constexpr double k_start = 6;
constexpr double k_progressive = 12;
constexpr double k_splitView = 14;
constexpr double k_enableAlways = 2;
constexpr double k_enableBnc = 5;

// Patterns of the setups; a letter that the camera holds already is not sent again. Z6116-02
// opens on the multi connector with "EMD" 'E': its external edge is "AMD" 'E', the level and the
// sync readout change "EMD" to 'L' and 'S', and its software trigger takes the interface
// connector. Z50101-401 has no TDI edge pattern: its external TDI trigger is the sync-readout one,
// "TMD" 'E'; a TDI pattern sends its sub-mode before "AMD" (Z50101-518). Z50101JIG's trigger enable
// "CSC" is 'S' (always) on the internal trigger and stays so on the external one: the host asked
// for no start enable, and the enable's default is its first value, ALWAYS. Z50178-10E takes a
// triggered line on its own rate letter 'R', 'N' inside. Z50145-20C switches its progressive and
// split modes by "LSM" and "WMD", and takes the master pulse on its own connector letter. A source
// whose pattern does not go with the mode or active left from another source takes its plain edge
// pattern: Z6110-30 has an external start but no software one. Z50117-10C-50 opens accumulating
// ("IPR" 'I'): a trigger from outside ends that before "AMD" takes it, and the exposure is sent
// again; the software trigger only changes the connector; back inside, the accumulating image
// operation that the host left chosen takes "AMD" 'N' and "IPR" 'I' again.
const std::vector<setting_case>& trigger_cases() {
  static const std::vector<setting_case> cases = {
      {"Z6116-02",
       "external edge",
       {{k_triggerSource, k_external}},
       {"AMD E"},
       {{k_triggerSource, k_external}, {k_triggerActive, 1}}},
      {"Z6116-02",
       "external level",
       {{k_triggerSource, k_external}, {k_triggerActive, k_level}},
       {"AMD E", "EMD L"},
       {{k_triggerActive, k_level}}},
      {"Z6116-02",
       "external sync readout",
       {{k_triggerSource, k_external}, {k_triggerActive, k_syncReadout}},
       {"AMD E", "EMD S"},
       {{k_triggerActive, k_syncReadout}}},
      {"Z6116-02",
       "software, then internal again",
       {{k_triggerSource, k_software}, {k_triggerSource, k_internal}},
       {"ESC I", "AMD E", "AMD N"},
       {{k_triggerSource, k_internal}}},
      {"Z50101-401",
       "external in TDI",
       {{k_triggerSource, k_external}},
       {"TMD E"},
       {{k_triggerSource, k_external}, {k_triggerActive, k_syncReadout}, {k_sensorMode, 4}}},
      {"Z50101-401",
       "external in TDI with its count",
       {{k_triggerSource, k_external}, {k_triggerTimes, 4}},
       {"TMD E", "TDN 4"},
       {{k_triggerTimes, 4}}},
      {"Z50101-401",
       "internal in TDI",
       {{k_triggerSource, k_external}, {k_triggerSource, k_internal}},
       {"TMD E", "TMD I"},
       {{k_triggerSource, k_internal}}},
      {"Z50101-518",
       "internal in TDI, the sub-mode first",
       {{k_triggerSource, k_internal}},
       {"TMD I", "AMD T"},
       {{k_triggerSource, k_internal}}},
      {"Z50101JIG",
       "TDI trigger enable follows the source",
       {{k_triggerSource, k_internal}, {k_triggerSource, k_external}},
       {"TMD I", "CSC S", "TMD E"},
       {{k_triggerSource, k_external}, {k_triggerEnableActive, k_enableAlways}, {k_triggerEnableSource, k_enableBnc}}},
      {"Z50178-10E",
       "external in LINE",
       {{k_triggerSource, k_external}, {k_triggerSource, k_internal}},
       {"AMD R", "AMD N"},
       {{k_triggerSource, k_internal}, {k_sensorMode, 3}}},
      {"Z50145-20C",
       "external edge in PROGRESSIVE",
       {{k_sensorMode, k_progressive}, {k_triggerSource, k_external}},
       {"AMD L", "LSM E"},
       {{k_sensorMode, k_progressive}, {k_triggerSource, k_external}}},
      {"Z50145-20C",
       "software start in SPLIT VIEW",
       {{k_sensorMode, k_splitView}, {k_triggerSource, k_software}, {k_triggerMode, k_start}},
       {"AMD W", "ESC I", "WMD E", "WMD S"},
       {{k_sensorMode, k_splitView}, {k_triggerSource, k_software}, {k_triggerMode, k_start}}},
      {"Z50145-20C",
       "master pulse",
       {{k_triggerSource, k_masterPulse}},
       {"ESC P", "AMD E"},
       {{k_triggerSource, k_masterPulse}}},
      {"Z50117-10C-50",
       "triggered, its image processing stops accumulating, and accumulates again inside",
       {{k_triggerSource, k_external}, {k_triggerSource, k_software}, {k_triggerSource, k_internal}},
       {"IPR F", "AMD E", "AET *", "ESC I", "AMD N", "IPR I"},
       {{k_triggerSource, k_internal}}},
      {"Z6110-30",
       "software after an external start, which it has no software pattern for",
       {{k_triggerSource, k_external}, {k_triggerMode, k_start}, {k_triggerSource, k_software}},
       {"AMD S", "ESC I", "AMD E"},
       {{k_triggerSource, k_software}, {k_triggerMode, k_normal}, {k_triggerActive, 1}}},
  };
  return cases;
}

TEST(vexa_settings, each_trigger_setting_sends_its_pattern_and_reads_back) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    return check_settings(host, log, trigger_cases());
  });
}

// A pattern that names a letter its command does not take can neither be sent nor read back, and
// is not offered: Z6118-10 has no "EMD", which every external and software pattern of its setup
// names, and Z6102-20's "EMD" has no 'S' for the sync readout.
TEST(vexa_settings, a_trigger_the_camera_has_no_letters_for_is_not_offered) {
  struct offer_case {
    const char* model;
    int32_t id;
    std::vector<double> offered;
  };
  const offer_case cases[] = {
      {"Z6118-10", k_triggerSource, {k_internal}},
      {"Z6102-20", k_triggerActive, {1, k_level}},
  };
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const offer_case& each : cases) {
      void* camera = simulated::open_only_camera(host, each.model, failure);
      if (camera == nullptr) continue;
      if (offered_values(host, camera, each.id) != each.offered)
        failure += std::string(each.model) + ": " + hex(each.id) + " offers other values; ";
      failure += simulated::close_camera(host, camera);
    }
    return failure;
  });
}

// A grabber that can hold the software trigger for a level keeps the camera's software level
// pattern; with the module option "enable.softwaretrigger.by.level" the software trigger takes it:
// Z6116-02 changes "EMD" from its edge to 'L' on the interface connector.
TEST(vexa_settings, the_software_level_trigger_is_offered_with_its_option) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr int32_t k_on = 1;
    platform::registry_key::create(platform::registry_root::local_machine, k_interfacesKey)
        .set("enable.softwaretrigger.by.level", platform::registry_type::dword,
             std::span(reinterpret_cast<const uint8_t*>(&k_on), sizeof k_on));
    return check_settings(host, log,
                          {{"Z6116-02",
                            "software level",
                            {{k_triggerSource, k_software}},
                            {"ESC I", "EMD L", "AMD E"},
                            {{k_triggerSource, k_software}, {k_triggerActive, k_level}}}});
  });
}

// Every simulated model that opens on its own, each with its own setup. Z50101-504 is left out: it
// offers LINE, which its "SMD" cannot take (it has no 'B'); so is Z50107-34HS, which opens only
// with its calibration files.
constexpr const char* k_walkedModels[] = {
    "Z6113-05C",     "Z6116-02",      "Z6116-56",      "Z6101-98-26KW", "Z6102-20",   "Z6110-20",   "Z50101-401",
    "Z50101-701B",   "Z50101-C01",    "Z50101JIG",     "Z50101-518",    "Z50145-20C", "Z50117-22C", "Z50117-10C-50",
    "Z6110-30",      "Z6125-7A",      "Z50131-11",     "Z50131-51",     "Z50155-01",  "Z50178-10E", "16M_TEMCCD",
    "Z50204-01",     "Z50153-JIG01",  "Z6106-51",      "Z50101-506",    "Z50101-527", "Z50101-528", "Z50101-801",
    "Z6101-95-12HR", "Z6101-98-12ER", "Z6102-52-24DS", "Z6110-10",      "Z6116-03",   "Z6116-51",   "Z6121-201",
    "Z6121-511",     "Z50117-22C-58", "Z50117-22C-63", "Z50143-01CD",   "Z6118-10"};

// Every trigger active and mode offered with the current source is taken and reads back, and so
// is the source and the sensor mode: the letters sent lead back to the same setting. A line map
// chooses no trigger pattern, so in MULTI LINE a trigger setting is refused.
std::string walk_trigger_settings(const sim::zyra_host& host, void* camera, double sensorMode) {
  constexpr double k_multiLine = 8;
  constexpr int32_t k_notInMode = static_cast<int32_t>(0x80000F01u);
  std::string failure;
  for (const double source : offered_values(host, camera, k_triggerSource)) {
    const int32_t answer = host.set_property(camera, k_triggerSource, source);
    if (sensorMode == k_multiLine && answer == k_notInMode) continue;
    std::string here = expect_answer("source", answer, ZYRA_OK);
    for (const int32_t id : {k_triggerActive, k_triggerMode}) {
      for (const double value : offered_values(host, camera, id)) {
        here += expect_answer(hex(id).c_str(), host.set_property(camera, id, value), ZYRA_OK);
        here += reads(host, camera, id, value);
      }
    }
    here += reads(host, camera, k_triggerSource, source);
    here += reads(host, camera, k_sensorMode, sensorMode);
    if (!here.empty())
      failure += "sensor mode " + std::to_string(sensorMode) + ", source " + std::to_string(source) + ": " + here;
  }
  return failure;
}

// A camera with one sensor mode offers no choice of it; with `oneModeToo` its triggers are walked
// in that mode.
std::string walk_modes(const sim::zyra_host& host, const char* model, bool oneModeToo = false) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, model, failure);
  if (camera != nullptr && failure.empty()) {
    std::vector<double> sensorModes = offered_values(host, camera, k_sensorMode);
    const bool chosen = !sensorModes.empty();
    if (!chosen && oneModeToo) sensorModes.push_back(host.get_property(camera, k_sensorMode).value_or(-1));
    for (const double sensorMode : sensorModes) {
      if (chosen) failure += expect_answer("sensor mode", host.set_property(camera, k_sensorMode, sensorMode), ZYRA_OK);
      failure += walk_trigger_settings(host, camera, sensorMode);
      // Back to the internal trigger, so that the next sensor mode starts from it.
      host.set_property(camera, k_triggerSource, k_internal);
    }
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  }
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure.empty() ? failure : std::string(model) + ": " + failure + "\n";
}

// The models between them reach the area, TDI, line, progressive, split-view, light-sheet and
// multi-line branches of the pattern choice.
TEST(vexa_settings, every_offered_sensor_mode_and_trigger_setting_is_taken_and_reads_back) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const char* model : k_walkedModels) failure += walk_modes(host, model, true);
    return failure;
  });
}

// The exposure time at the ends and the middle of its range is taken, reads back inside the range,
// and the value read back, written again, reads back unchanged: the rounding lands on a value the
// camera keeps.
std::string walk_exposure(const sim::zyra_host& host, const char* model) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, model, failure);
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = k_exposureTime};
  if (camera != nullptr && failure.empty() &&
      request(host, camera, ZYRAFN_PROP_GETATTR, k_exposureTime, &attr, sizeof attr) >= 0) {
    for (const double wanted : {attr.min, (attr.min + attr.max) / 2, attr.max}) {
      failure += expect_answer("exposure", host.set_property(camera, k_exposureTime, wanted), ZYRA_OK);
      const std::optional<double> taken = host.get_property(camera, k_exposureTime);
      if (!taken.has_value() || *taken < attr.min * (1 - 1e-9) || *taken > attr.max * (1 + 1e-9)) {
        failure += std::to_string(wanted) + " reads back " + std::to_string(taken.value_or(-1)) + "; ";
        continue;
      }
      host.set_property(camera, k_exposureTime, *taken);
      const std::string again = reads(host, camera, k_exposureTime, *taken);
      if (!again.empty()) failure += std::to_string(wanted) + " then " + again;
    }
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  }
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure.empty() ? failure : std::string(model) + ": " + failure + "\n";
}

TEST(vexa_settings, the_exposure_of_every_kind_rounds_to_a_value_that_reads_back) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const char* model : k_walkedModels) failure += walk_exposure(host, model);
    return failure;
  });
}

// On the software trigger the camera waits: each trigger the host fires gives one frame, and
// none comes between them.
std::string one_frame_per_trigger(const sim::zyra_host& host, const char* model) {
  constexpr int32_t k_triggers = 3;
  constexpr int32_t k_buffers = 4;
  std::string failure;
  void* camera = simulated::open_only_camera(host, model, failure);
  if (camera != nullptr && failure.empty()) {
    failure += expect_answer("software trigger", host.set_property(camera, k_triggerSource, k_software), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
    for (int32_t fired = 1; failure.empty() && fired <= k_triggers; ++fired) {
      if (const int32_t before = simulated::frames_arrived(host, camera); before != fired - 1)
        failure += std::to_string(before) + " frames came before trigger " + std::to_string(fired) + "; ";
      failure += expect_answer("trigger", request(host, camera, ZYRAFN_CAP_FIRETRIGGER), ZYRA_OK);
      simulated::transfer_info info;
      failure += simulated::wait_for_frames(host, camera, fired, info);
      if (info.count != fired)
        failure += std::to_string(info.count) + " frames after trigger " + std::to_string(fired) + "; ";
    }
    failure += simulated::close_camera(host, camera);
  } else {
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  }
  return failure.empty() ? failure : std::string(model) + ": " + failure + "\n";
}

TEST(vexa_settings, a_software_trigger_gives_one_frame) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    return one_frame_per_trigger(host, "Z6116-02") + one_frame_per_trigger(host, "Z50145-20C");
  });
}

// The Z50107 heads open only with their calibration files: each generation walks its sensor modes
// and triggers, its exposure of kind 33 rounds onto the grid that "SMD" gives, and on the software
// trigger the newer one, its capture started by "MON", gives one frame for each trigger fired.
TEST(vexa_settings, the_heads_that_need_their_calibration_files_walk_their_settings_too) {
  if (!simulated::k_calibrationFilesWritable) GTEST_SKIP() << simulated::k_noCalibrationFiles;
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const simulated::calibration_folder wide("Z50107-34WS");
    const simulated::calibration_folder high("Z50107-34HS");
    std::string failure;
    for (const char* model : {"Z50107-34WS@2.4", "Z50107-34WS@2.5", "Z50107-34HS@2.59"}) {
      failure += walk_modes(host, model, true);
      failure += walk_exposure(host, model);
    }
    return failure + one_frame_per_trigger(host, "Z50107-34WS@2.5");
  });
}

// Z6102-80 (kind 43) exposes in whole readout periods and lines of the last: with its area of 480
// lines a period T is 356309 clocks of 0.1 us. 0.5 s is 14 T and 11674 clocks more, which the last
// 30 lines of the period cover (the two closing steps and 14 transfer lines take 1656 clocks, 14 area
// lines of 737 the rest): "AET" 15 periods and "SHT" 30 lines, 14 T + 11974 clocks in all.
// Z50204-01 (kind 45) sends the time on its per-view "AET" in whole steps of 1 ms, and reads it back
// on its grid of 338 clocks at 74.25 MHz past an offset of 4.997 us: 20 ms is 4393 grid lines.
// The Z50177 heads (kind 2) round the time up onto their "AET" grid of 1 us from 20 us to 1 s and
// send it in whole microseconds below 10 ms, whole milliseconds from there: a time on the grid goes
// out as itself, one between two points as the point above.
const std::vector<setting_case>& exposure_cases() {
  constexpr double k_period = 356309e-7;
  constexpr double k_z50204_20ms = 4393.0 * 338 / 74250000 + 4.997e-6;
  static const std::vector<setting_case> cases = {
      {"Z6102-80",
       "kind 43",
       {{k_exposureTime, 0.5}},
       {"AET 15", "SHT 30"},
       {{k_exposureTime, 14 * k_period + 11974e-7}}},
      {"Z50204-01", "kind 45", {{k_exposureTime, 0.02}}, {"AET 20MS"}, {{k_exposureTime, k_z50204_20ms}}},
      {"Z50177-50E-50", "1 ms on the grid", {{k_exposureTime, 0.001}}, {"AET 1000US"}, {{k_exposureTime, 0.001}}},
      {"Z50177-50E-50", "0.5 ms on the grid", {{k_exposureTime, 0.0005}}, {"AET 500US"}, {{k_exposureTime, 0.0005}}},
      {"Z50177-50E-50", "10 ms in milliseconds", {{k_exposureTime, 0.01}}, {"AET 10MS"}, {{k_exposureTime, 0.01}}},
      {"Z50177-50E-50",
       "back to the shortest",
       {{k_exposureTime, 0.001}, {k_exposureTime, 2e-5}},
       {"AET 1000US", "AET 20US"},
       {{k_exposureTime, 2e-5}}},
      {"Z50177-50E-50",
       "between two grid points",
       {{k_exposureTime, 0.0010004}},
       {"AET 1001US"},
       {{k_exposureTime, 0.001001}}},
      {"Z50177-51E-51", "1 ms on the grid", {{k_exposureTime, 0.001}}, {"AET 1000US"}, {{k_exposureTime, 0.001}}},
  };
  return cases;
}

TEST(vexa_settings, the_exposure_is_sent_in_the_form_of_its_kind_and_reads_back) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    return check_settings(host, log, exposure_cases());
  });
}

// The Z6106 writes its three colour counts through "MST" alone, and the open leaves there the
// 1052 lines of its setup: the exposure read at open is the one those counts give, so setting it
// again after another sends the same counts and reads the same time.
TEST(vexa_settings, the_exposure_read_at_open_is_the_one_the_colour_counts_give) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z6106-51", failure);
    if (camera != nullptr && failure.empty()) {
      const double opened = host.get_property(camera, k_exposureTime).value_or(-1);
      failure += expect_answer("another exposure", host.set_property(camera, k_exposureTime, 0.01), ZYRA_OK);
      const size_t from = read_log(log).size();
      failure += expect_answer("the opened exposure", host.set_property(camera, k_exposureTime, opened), ZYRA_OK);
      failure += simulated::sent_in_order(simulated::commands_since(read_log(log), from), {"MST 1052,1052,1052"});
      failure += simulated::reads(host, camera, k_exposureTime, opened);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    }
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

// Z6102-80 reads its sensor as a list of line steps of 0.1 us clocks: a head step of 737, twelve
// fast lines of 13, the lines above the area (each seventh a transfer line of 737, the others fast),
// the area's lines (the last of each bin read at 737, the others fast), the lines below it to line
// 493 as above it, and two fast lines. Its full 480-line area takes 356309 clocks. Binned by 2, half
// the area lines are fast: 182549 clocks. At the slow readout speed each read line takes 31 clocks
// more per column, 737 + 640 x 31 = 20577: 9879509 clocks. A subarray of lines 96 to 295 has 13
// transfer lines above and 28 below: 181825 clocks.
const std::vector<setting_case>& timing_cases() {
  static const std::vector<setting_case> cases = {
      {"Z6102-80", "full area", {}, {}, {{k_timingReadoutTime, 356309e-7}}},
      {"Z6102-80", "binned", {{k_binning, 2}}, {}, {{k_timingReadoutTime, 182549e-7}}},
      {"Z6102-80", "slow readout", {{k_readoutSpeed, 1}}, {}, {{k_timingReadoutTime, 9879509e-7}}},
      {"Z6102-80",
       "subarray",
       {{k_subarrayMode, 2}, {k_subarrayVsize, 200}, {k_subarrayVpos, 96}},
       {},
       {{k_timingReadoutTime, 181825e-7}}},
  };
  return cases;
}

// The Z6121-221 switches its readout by "SMD" and sends each letter at once: binned 'S' after the
// factor, a window 'A', and 'N' for the plain full readout again. Its binned image has half the
// sensor's 640 x 480 pixels each way.
const std::vector<setting_case>& readout_letter_cases() {
  static const std::vector<setting_case> cases = {
      {"Z6121-221",
       "binned",
       {{k_binning, 2}},
       {"SPX 2", "SMD S"},
       {{k_binning, 2}, {k_imageWidth, 320}, {k_imageHeight, 240}}},
      // A window of the whole sensor counts as none on this head.
      {"Z6121-221",
       "window",
       {{k_subarrayHsize, 320}, {k_subarrayMode, 2}},
       {"SMD A"},
       {{k_subarrayMode, 2}, {k_imageWidth, 320}}},
      {"Z6121-221",
       "binned, then plain again",
       {{k_binning, 2}, {k_binning, 1}},
       {"SPX 2", "SMD S", "SMD N"},
       {{k_binning, 1}, {k_imageWidth, 640}}},
  };
  return cases;
}

TEST(vexa_settings, the_readout_letters_go_out_as_the_binning_and_window_change) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    return check_settings(host, log, readout_letter_cases());
  });
}

TEST(vexa_settings, the_readout_time_follows_speed_binning_and_subarray) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    return check_settings(host, log, timing_cases());
  });
}

// The other feature groups: each setting sends its command. At its maximum the cooler aims at -100 degrees. "EMP"
// carries the frames after which the protection acts (1 by default), 0 for none; the flat white balance is the flat
// base of "WBL L" (0) plus 2 for HIGH LIGHT; a connector's output kind and polarity go to its channel of "OSS" and
// "OTP", a programmable one as "P" and its number.
const std::vector<setting_case>& feature_cases() {
  static const std::vector<setting_case> cases = {
      {"Z6116-13", "contrast gain", {{k_contrastGain, 3}}, {"CEG 3"}, {{k_contrastGain, 3}}},
      {"Z6116-13", "EM gain", {{k_sensitivity, 100}}, {"EMG 100"}, {{k_sensitivity, 100}}},
      {"Z6116-13", "EM protection", {{k_emProtectMode, 2}}, {"EMP 1"}, {{k_emProtectMode, 2}}},
      {"Z6116-13",
       "cooler at its maximum",
       {{k_sensorCooler, 4}},
       {"CSW M"},
       {{k_sensorCooler, 4}, {k_temperatureTarget, -100}}},
      {"Z6106-51", "light mode", {{k_lightMode, 1}}, {"LMD L"}, {{k_lightMode, 1}}},
      {"Z6106-51", "white balance", {{k_whitebalanceMode, 1}}, {"WBL L,2"}, {{k_whitebalanceMode, 1}}},
      {"Z50145-20C", "output trigger kind", {{k_outputTriggerKind0, 2}}, {"OSS E/1"}, {{k_outputTriggerKind0, 2}}},
      {"Z50145-20C",
       "output trigger polarity",
       {{k_outputTriggerKind0, 3}, {k_outputTriggerPolarity0, 2}},
       {"OSS P1/1", "OTP P/1"},
       {{k_outputTriggerPolarity0, 2}}},
      {"Z50145-20C",
       "master pulse",
       {{k_triggerSource, k_masterPulse}, {k_masterPulseMode, 2}, {k_masterPulseInterval, 0.5}},
       {"PMD S", "PGI 500000"},
       {{k_masterPulseMode, 2}, {k_masterPulseInterval, 0.5}}},
      // In a split view the second image starts where the first, of 16-bit pixels, ends: after
      // 2048 x 1024 pixels, and after 1024 x 512 once binned.
      {"Z50145-20C",
       "second view's image after the first",
       {{k_sensorMode, k_splitView}},
       {"AMD W"},
       {{k_imageTopOffset, 0}, {k_imageTopOffset | k_secondView, 2048 * 1024 * 2}}},
      {"Z50145-20C",
       "second view's image after the first, binned",
       {{k_sensorMode, k_splitView}, {k_binning, 2}},
       {"AMD W", "SPX 2"},
       {{k_imageTopOffset, 0}, {k_imageTopOffset | k_secondView, 1024 * 512 * 2}}},
  };
  return cases;
}

TEST(vexa_settings, the_feature_groups_send_their_commands) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    return check_settings(host, log, feature_cases());
  });
}

// The image size after each step, read only after plain reads that change nothing: what a step
// changes reaches the size however often it was read before. Z6102-80 keeps its 12 bits in two
// bytes, and a turned image shows the host the sensor's height as its width.
struct size_step {
  const char* name;
  std::vector<property_setting> settings;
  int32_t width;
  int32_t height;
};

const std::vector<size_step>& image_size_steps() {
  static const std::vector<size_step> steps = {
      {"whole sensor", {}, 640, 480},
      {"binned by 2", {{k_binning, 2}}, 320, 240},
      {"binned by 1 again", {{k_binning, 1}}, 640, 480},
      {"subarray", {{k_subarrayMode, 2}, {k_subarrayHsize, 320}, {k_subarrayVsize, 200}}, 320, 200},
      {"an exposure only", {{k_exposureTime, 0.01}}, 320, 200},
      {"subarray off", {{k_subarrayMode, 1}}, 640, 480},
      {"turned a quarter", {{k_outputDataRotation, 90}}, 480, 640},
      {"turned and binned by 2", {{k_binning, 2}}, 240, 320},
      {"binned, turned back", {{k_outputDataRotation, 0}}, 320, 240},
  };
  return steps;
}

constexpr int32_t k_plainReads = 3;
constexpr int32_t k_bytesPerPixel = 2;

std::string check_image_sizes(const sim::zyra_host& host) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, "Z6102-80", failure);
  for (const size_step& step : image_size_steps()) {
    if (camera == nullptr || !failure.empty()) break;
    std::string found;
    for (const property_setting& setting : step.settings)
      found += expect_answer(hex(setting.id).c_str(), host.set_property(camera, setting.id, setting.value), ZYRA_OK);
    for (int32_t read = 0; read < k_plainReads; ++read) host.get_property(camera, k_exposureTime);
    for (int32_t read = 0; read < 2; ++read) {
      found += reads(host, camera, k_imageWidth, step.width);
      found += reads(host, camera, k_imageHeight, step.height);
      found += reads(host, camera, k_imageRowbytes, double(step.width) * k_bytesPerPixel);
    }
    if (!found.empty()) failure += std::string(step.name).append(": ").append(found);
  }
  if (camera != nullptr) failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

TEST(vexa_settings, binning_and_subarray_reach_the_image_size_after_plain_reads) {
  in_fresh_module(k_registryWithBridge,
                  [](const sim::zyra_host& host, const std::string&) { return check_image_sizes(host); });
}

// The cooled heads that correct their own images take the subtraction, its offset and the shading
// from the host while they read an area: "BGC", "BGO" and "SHC" go to the camera, and each value
// reads back.
TEST(vexa_settings, a_camera_that_corrects_itself_takes_its_offset_and_shading) {
  constexpr int32_t k_subtract = 0x00380210;
  constexpr int32_t k_subtractOffset = 0x00380240;
  constexpr int32_t k_shading = 0x00380310;
  constexpr double k_on = 2;
  std::vector<setting_case> cases;
  for (const char* camera : {"Z6116-13", "Z6116-14", "Z6116-23"}) {
    cases.push_back({camera,
                     "corrections",
                     {{k_subtract, k_on}, {k_subtractOffset, 100}, {k_shading, k_on}},
                     {"BGC O", "BGO 100", "SHC O"},
                     {{k_subtract, k_on}, {k_subtractOffset, 100}, {k_shading, k_on}}});
  }
  in_fresh_module(k_registryWithBridge,
                  [&](const sim::zyra_host& host, const std::string& log) { return check_settings(host, log, cases); });
}

}  // namespace
}  // namespace zyra
