// VEXA calibrations and stops driven by a host through the module: each calibration kind lists
// its properties; a dark or shading calibration that the camera runs itself ends, whatever the
// camera answers and also when the host stops it; a frame whose transfer never comes holds the
// host's stop only for a while.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analog_camera.h"
#include "camera_settings.h"
#include "platform/process.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;
using simulated::hex;

constexpr int32_t k_captureMode = 0x00380410;
constexpr int32_t k_storeSubtract = 0x00380230;
constexpr int32_t k_storeShading = 0x00380330;
constexpr int32_t k_subtract = 0x00380210;
constexpr int32_t k_shadingCorrection = 0x00380310;
constexpr int32_t k_readoutTime = 0x00403010;
constexpr int32_t k_on = 2;
constexpr int32_t k_darkCalibration = 2;
constexpr int32_t k_shadingCalibration = 3;
constexpr int32_t k_snap = 0;
// How long a host waits for a calibration's end that its camera brings.
constexpr auto k_endBound = std::chrono::seconds(10);

// One calibration: the camera, the calibration, what the camera is told to do wrong, whether the
// host stops it before its end, and whether its end stops the acquisition ("ACT" 'S') before the
// host does.
struct calibration_case {
  const char* name;
  const char* camera;
  int32_t mode;
  const char* faults;
  const char* values;
  bool hostStops;
  bool endStops = true;
};

// Z50178-10E starts its calibration with a letter and reports it through "BGQ" or "SHQ": 'S' for
// a while, then what it was given ('F' unless told otherwise); a status watch follows it.
constexpr calibration_case k_calibrationCases[] = {
    {"a finished dark calibration", "Z50178-10E", k_darkCalibration, "", "", false},
    {"a finished shading calibration", "Z50178-10E", k_shadingCalibration, "", "", false},
    {"a dark calibration the camera reports failed", "Z50178-10E", k_darkCalibration, "", "BGQ=E", false},
    {"a shading calibration the camera reports failed", "Z50178-10E", k_shadingCalibration, "", "SHQ=E", false},
    {"a dark calibration whose status the camera never answers", "Z50178-10E", k_darkCalibration, "calibrating:silence",
     "", false},
    {"a shading calibration whose status the camera never answers", "Z50178-10E", k_shadingCalibration,
     "calibrating:silence", "", false},
    {"a dark calibration the host stops", "Z50178-10E", k_darkCalibration, "", "", true},
    {"a shading calibration the host stops", "Z50178-10E", k_shadingCalibration, "", "", true},
    // 16M_TEMCCD starts its calibration with a bare command and ends a shading one with its frame.
    {"a shading calibration that its frame ends", "16M_TEMCCD", k_shadingCalibration, "", "", false, false},
    // Z50131-11 counts 256 calibration frames: the host's stop comes first, and nothing but the
    // stop follows the calibration.
    {"a counted dark calibration the host stops", "Z50131-11@0.3", k_darkCalibration, "", "", true},
    {"a counted shading calibration the host stops", "Z50131-11@0.3", k_shadingCalibration, "", "", true},
};

// Whether `later` was sent after `first`, each the beginning of a command.
bool sent_after(const std::vector<std::string>& commands, std::string_view first, std::string_view later) {
  const auto begins = [](std::string_view text) {
    return [text](const std::string& command) { return command.rfind(text, 0) == 0; };
  };
  const auto started = std::find_if(commands.begin(), commands.end(), begins(first));
  return started != commands.end() && std::find_if(started, commands.end(), begins(later)) != commands.end();
}

// The camera, told to correct, calibrates: the correction goes off for the calibration, and once
// the calibration has ended the correction is on again.
std::string calibrate(const sim::zyra_host& host, const std::string& log, const calibration_case& each) {
  platform::set_environment("ZYRA_SIM_VEXA_FAULTS", each.faults);
  platform::set_environment("ZYRA_SIM_VEXA_VALUES", each.values);
  std::string failure;
  void* camera = simulated::open_only_camera(host, each.camera, failure);
  if (camera == nullptr || !failure.empty()) return failure;
  const bool dark = each.mode == k_darkCalibration;
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
  failure +=
      expect_answer("correction", host.set_property(camera, dark ? k_subtract : k_shadingCorrection, k_on), ZYRA_OK);
  failure += expect_answer("capture mode", host.set_property(camera, k_captureMode, each.mode), ZYRA_OK);
  const size_t from = read_log(log).size();
  failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  if (!failure.empty()) return failure;
  if (each.hostStops) failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  const std::string start = dark ? "BGS" : "SHS";
  const std::string correctionOn = dark ? "BGC O" : "SHC O";
  const auto deadline = std::chrono::steady_clock::now() + k_endBound;
  while (!sent_after(simulated::commands_since(read_log(log), from), start, correctionOn) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<std::string> commands = simulated::commands_since(read_log(log), from);
  if (!sent_after(commands, dark ? "BGC F" : "SHC F", start))
    failure += "the correction did not go off for the calibration; ";
  if (each.endStops && !sent_after(commands, start, "ACT S")) failure += "the acquisition was not stopped; ";
  if (!sent_after(commands, start, correctionOn)) failure += "the correction is not on again; ";
  return failure + simulated::close_camera(host, camera);
}

TEST(vexa_calibration, a_calibration_the_camera_runs_ends_whatever_the_camera_answers_and_when_the_host_stops) {
  for (const calibration_case& each : k_calibrationCases) {
    in_fresh_module(k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      const std::string failure = calibrate(host, log, each);
      return failure.empty() ? failure : std::string(each.name) + ": " + failure;
    });
  }
}

// ---- a calibration status that changes from read to read ----

// The replies of the camera's "?BGQ" queries from the dark calibration's start until the module
// turned the correction on again.
std::vector<std::string> status_replies_of_calibration(const std::string& log, size_t from) {
  std::vector<std::string> replies;
  bool started = false;
  for (const logged_request& each : logged_requests(read_log(log).substr(from))) {
    if (each.code != simulated::k_serialCommand) continue;
    if (each.text().starts_with("BGS")) started = true;
    if (started && each.text() == "BGC O") break;
    if (started && each.text() == "?BGQ") replies.push_back(each.reply());
  }
  return replies;
}

// While the calibration runs its status answers 'S' twice, then the replies it was given, one a
// read. The module watches it while it reads 'B' (busy) and ends it on the first other letter:
// done on 'F', failed on anything else, such as 'D'; either way the correction goes on again.
TEST(vexa_calibration, a_busy_status_is_watched_until_it_clears_and_another_letter_ends_the_watch) {
  struct status_case {
    const char* values;
    std::vector<std::string> replies;
  };
  const status_case cases[] = {
      {"BGQ=B,B,F", {"BGQ S", "BGQ S", "BGQ B", "BGQ B", "BGQ F"}},
      {"BGQ=D,D,F", {"BGQ S", "BGQ S", "BGQ D"}},
  };
  for (const status_case& each : cases) {
    in_fresh_module(k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      const calibration_case dark{"", "Z50178-10E", k_darkCalibration, "", each.values, false};
      const size_t from = read_log(log).size();
      std::string failure = calibrate(host, log, dark);
      const std::vector<std::string> replies = status_replies_of_calibration(log, from);
      if (replies != each.replies) failure += "the watch read " + simulated::joined(replies);
      return failure.empty() ? failure : std::string(each.values) + ": " + failure;
    });
  }
}

// ---- how a calibration ended, as a host reads it ----

constexpr int32_t k_statusCalibration = 0x004D1130;
constexpr int32_t k_darkSamples = 0x003803D0;
constexpr int32_t k_shadingSamples = 0x00380370;
constexpr int32_t k_statusDone = 1;
constexpr int32_t k_statusNotYet = 2;

// A calibration of a camera that reports its calibration status, and what the status reads once
// the calibration has ended: done after its last sample, not yet after the host stopped it.
struct ending_case {
  const char* name;
  int32_t mode;
  bool hostStops;
  int32_t status;
};

constexpr ending_case k_endingCases[] = {
    {"a dark calibration that takes its samples", k_darkCalibration, false, k_statusDone},
    {"a dark calibration the host stops", k_darkCalibration, true, k_statusNotYet},
    {"a shading calibration that takes its samples", k_shadingCalibration, false, k_statusDone},
    {"a shading calibration the host stops", k_shadingCalibration, true, k_statusNotYet},
};

// Z50117-10C-50 counts its calibration samples in frames and offers CAMERA STATUS CALIBRATION.
std::string calibrate_and_read_status(const sim::zyra_host& host, const ending_case& each) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, "Z50117-10C-50", failure);
  if (camera == nullptr || !failure.empty()) return failure;
  const bool dark = each.mode == k_darkCalibration;
  const int32_t samples = dark ? k_darkSamples : k_shadingSamples;
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = samples};
  failure += expect_answer("samples", request(host, camera, ZYRAFN_PROP_GETATTR, samples, &attr, sizeof attr),
                           static_cast<int32_t>(sizeof attr));
  // The fewest samples end soon; the most leave the host time to stop first.
  failure +=
      expect_answer("samples", host.set_property(camera, samples, each.hostStops ? attr.max : attr.min), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
  failure += expect_answer("capture mode", host.set_property(camera, k_captureMode, each.mode), ZYRA_OK);
  failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  if (!failure.empty()) return failure;
  if (each.hostStops) failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  std::optional<double> status;
  const auto deadline = std::chrono::steady_clock::now() + k_endBound;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    status = host.get_property(camera, k_statusCalibration);
  } while (!each.hostStops && status != k_statusDone && std::chrono::steady_clock::now() < deadline);
  if (status != each.status)
    failure += "the calibration status reads " + (status ? std::to_string(*status) : std::string("nothing")) +
               ", not " + std::to_string(each.status) + "; ";
  return failure + simulated::close_camera(host, camera);
}

TEST(vexa_calibration, a_host_reads_whether_a_calibration_ended_done_or_not) {
  for (const ending_case& each : k_endingCases) {
    in_fresh_module(k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string&) {
      platform::set_environment("ZYRA_SIM_VEXA_FAULTS", "");
      platform::set_environment("ZYRA_SIM_VEXA_VALUES", "");
      const std::string failure = calibrate_and_read_status(host, each);
      return failure.empty() ? failure : std::string(each.name) + ": " + failure;
    });
  }
}

// ---- the properties of the calibration kinds ----

constexpr int32_t k_triggerSource = 0x00100110;
constexpr int32_t k_internal = 1;
constexpr int32_t k_absent = -1;

// A property as a host lists it: its highest value, or absent.
struct listed {
  int32_t id;
  int32_t max;
};

// A camera of a calibration kind, the settings a host makes, and the properties it then lists.
struct kind_case {
  const char* name;
  const char* camera;
  std::vector<std::pair<int32_t, int32_t>> settings;
  std::vector<listed> expected;
};

const std::vector<kind_case>& kind_cases() {
  static const std::vector<kind_case> cases = {
      // Kind 4 calibrates only on the internal trigger; its memories and stores have the one value 1.
      {"kind 4 on the external trigger",
       "Z50101-518@2.1",
       {},
       {{k_captureMode, 1}, {k_storeSubtract, 1}, {k_storeShading, 1}}},
      {"kind 4 on the internal trigger", "Z50101-518@2.1", {{k_triggerSource, k_internal}}, {{k_captureMode, 3}}},
      // Kind 2 is served by the base view's image processing, which offers both calibrations.
      {"kind 2", "Z6116-13@2.0", {}, {{k_captureMode, 3}, {k_subtract, 2}, {k_shadingCorrection, 2}}},
      // Kind 14 calibrates with the lettered starts and keeps its data in the camera's memories.
      {"kind 14", "Z50178-10E", {}, {{k_captureMode, 3}, {k_subtract, 2}, {k_shadingCorrection, 2}}},
      // Kind 17 offers the two corrections and no calibration.
      {"kind 17", "Z50117NZ1", {}, {{k_subtract, 2}, {k_shadingCorrection, 2}, {k_captureMode, k_absent}}},
  };
  return cases;
}

std::string list_kind(const sim::zyra_host& host, const kind_case& each) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, each.camera, failure);
  if (camera == nullptr || !failure.empty()) return failure;
  for (const auto& [id, value] : each.settings)
    failure += expect_answer("a setting", host.set_property(camera, id, value), ZYRA_OK);
  for (const listed& want : each.expected) {
    zyra_propattr attr{.size = sizeof(zyra_propattr), .id = want.id};
    const bool present = request(host, camera, ZYRAFN_PROP_GETATTR, want.id, &attr, sizeof attr) == sizeof attr;
    const int32_t max = present ? static_cast<int32_t>(attr.max) : k_absent;
    if (max != want.max)
      failure +=
          "property " + hex(want.id) + " ends at " + std::to_string(max) + ", not " + std::to_string(want.max) + "; ";
  }
  return failure + simulated::close_camera(host, camera);
}

TEST(vexa_calibration, each_calibration_kind_lists_its_properties) {
  for (const kind_case& each : kind_cases()) {
    in_fresh_module(k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string&) {
      const std::string failure = list_kind(host, each);
      return failure.empty() ? failure : std::string(each.name) + ": " + failure;
    });
  }
}

// Z6102-20 guards a frame in readout from its exposure end to its transfer. Its second frame ends
// its exposure and never arrives: the host's stop waits for it at most three readout times and a
// second, then goes on.
TEST(vexa_calibration, a_stop_after_an_exposure_end_without_its_transfer_ends_in_bounded_time) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    platform::set_environment("ZYRA_SIM_VEXA_FAULTS", "f1:untransferred");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z6102-20", failure);
    if (camera == nullptr || !failure.empty()) return failure;
    const double readout = host.get_property(camera, k_readoutTime).value_or(0.0);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
    if (!failure.empty()) return failure;
    // Long enough for the second exposure to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300) + std::chrono::duration<double>(2 * readout));
    const auto before = std::chrono::steady_clock::now();
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - before;
    // The wait's bound, with room for the stop's own commands.
    const double bound = 3 * readout + 1.0 + 2.0;
    if (took.count() > bound) failure += "the stop took " + std::to_string(took.count()) + " s; ";
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
