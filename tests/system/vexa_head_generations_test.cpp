// The two generations of the Z50107 heads as a host sees them. Below firmware 2.5 a head knows one
// mode whatever the letters: it offers the internal and the software trigger and sends no letter
// for either. From 2.5 it takes an external edge and level trigger by "AMD" and "EMD", a software
// trigger on its interface connector ("ESC" 'I') and a software start; up to firmware 2.7 its
// non-destructive readout goes through "AMD" too, which the camera leaves on 'N' for it. The newer
// generation also waits 0.12611 s after each readout, stays busy for 0.12 s after "MON", and takes
// no software trigger in the first 130 ms of each 2.62 s period that its last frame begins.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "calibration_files.h"
#include "camera_settings.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using simulated::hex;
using simulated::property_setting;
using simulated::setting_case;

constexpr int32_t k_triggerSource = 0x00100110;
constexpr int32_t k_triggerActive = 0x00100120;
constexpr int32_t k_triggerMode = 0x00100210;
constexpr int32_t k_cmosMode = 0x00400350;
constexpr int32_t k_exposureTime = 0x001F0110;
constexpr int32_t k_readoutTime = 0x00403010;
constexpr int32_t k_triggerBlanking = 0x00403030;

constexpr double k_internal = 1;
constexpr double k_external = 2;
constexpr double k_software = 3;
constexpr double k_edge = 1;
constexpr double k_level = 2;
constexpr double k_normal = 1;
constexpr double k_start = 6;
constexpr double k_nonDestructive = 2;

// The head's settings folder holds its calibration files, or it is refused.
struct head_files {
  simulated::calibration_folder wide{"Z50107-34WS"};
  simulated::calibration_folder high{"Z50107-34HS"};
};

// The values the host may choose, per firmware.
struct offer_case {
  const char* camera;
  std::vector<double> sources;
  std::vector<double> actives;
  std::vector<double> modes;
};

std::string as_text(const std::vector<double>& values) {
  std::string text = "{";
  for (const double value : values) text.append(" ").append(std::to_string(static_cast<int32_t>(value)));
  return text + " }";
}

std::string check_offers(const sim::zyra_host& host, const offer_case& each) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, each.camera, failure);
  if (camera != nullptr && failure.empty()) {
    for (const auto& [id, expected] :
         {std::pair{k_triggerSource, &each.sources}, std::pair{k_triggerActive, &each.actives},
          std::pair{k_triggerMode, &each.modes}}) {
      const std::vector<double> offered = simulated::offered_values(host, camera, id);
      if (offered != *expected)
        failure += hex(id) + " offers " + as_text(offered) + ", not " + as_text(*expected) + "; ";
    }
    failure += expect_answer("device close", analog::request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  }
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure.empty() ? failure : std::string(each.camera) + ": " + failure + "\n";
}

// The older generation's one mode has no signature, so it offers a single active and mode, which
// the host cannot change. The newer adds the external edge and level and the software start.
TEST(vexa_head_generations, each_firmware_offers_its_trigger_sources_and_modes) {
  if (!simulated::k_calibrationFilesWritable) GTEST_SKIP() << simulated::k_noCalibrationFiles;
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const head_files files;
    const offer_case cases[] = {
        {"Z50107-34WS@2.4", {k_internal, k_software}, {}, {}},
        {"Z50107-34WS@2.5", {k_internal, k_external, k_software}, {k_edge, k_level}, {k_normal, k_start}},
        {"Z50107-34WS@2.8", {k_internal, k_external, k_software}, {k_edge, k_level}, {k_normal, k_start}},
        {"Z50107-34HS@2.59", {k_internal, k_external, k_software}, {k_edge, k_level}, {k_normal, k_start}},
    };
    std::string failure;
    for (const offer_case& each : cases) failure += check_offers(host, each);
    return failure;
  });
}

const std::vector<setting_case>& trigger_cases() {
  static const std::vector<setting_case> cases = {
      {"Z50107-34WS@2.5",
       "external edge",
       {{k_triggerSource, k_external}},
       {"AMD E"},
       {{k_triggerSource, k_external}, {k_triggerActive, k_edge}}},
      {"Z50107-34WS@2.5",
       "external level",
       {{k_triggerSource, k_external}, {k_triggerActive, k_level}},
       {"AMD E", "EMD L"},
       {{k_triggerActive, k_level}}},
      {"Z50107-34WS@2.5",
       "software edge after the level, then external again",
       {{k_triggerSource, k_external},
        {k_triggerActive, k_level},
        {k_triggerSource, k_software},
        {k_triggerSource, k_external}},
       {"AMD E", "EMD L", "ESC I", "EMD E", "ESC B"},
       {{k_triggerSource, k_external}, {k_triggerActive, k_edge}}},
      {"Z50107-34WS@2.5",
       "software start",
       {{k_triggerSource, k_software}, {k_triggerMode, k_start}},
       {"ESC I", "AMD E", "AMD N"},
       {{k_triggerSource, k_software}, {k_triggerMode, k_start}}},
      {"Z50107-34WS@2.8",
       "external and back",
       {{k_triggerSource, k_external}, {k_triggerSource, k_internal}},
       {"AMD E", "AMD N"},
       {{k_triggerSource, k_internal}}},
      {"Z50107-34WS@2.4", "software", {{k_triggerSource, k_software}}, {}, {{k_triggerSource, k_software}}},
  };
  return cases;
}

TEST(vexa_head_generations, each_trigger_of_a_generation_sends_its_letters_and_reads_back) {
  if (!simulated::k_calibrationFilesWritable) GTEST_SKIP() << simulated::k_noCalibrationFiles;
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const head_files files;
    return simulated::check_settings(host, log, trigger_cases());
  });
}

// The exposure grid of the normal scan, counted in clocks of 400 kHz: one tap from 3406 clocks in
// units of 1304, four taps in units of 342 from 2444 clocks, or from 522 on the external trigger
// and from firmware 2.59 on (the firmware text compared as text).
struct grid_case {
  const char* camera;
  double source;
  double offsetClocks;
  double unitClocks;
};

std::string check_grid(const sim::zyra_host& host, const std::string& log, const grid_case& each) {
  constexpr double k_clock = 400000;
  constexpr double k_tolerance = 1e-12;
  return simulated::with_settings(
      host, log, each.camera, {{k_triggerSource, each.source}},
      [&](const sim::zyra_host& h, void* camera, const std::vector<std::string>&) {
        zyra_propattr attr{.size = sizeof(zyra_propattr), .id = k_exposureTime};
        if (analog::request(h, camera, ZYRAFN_PROP_GETATTR, k_exposureTime, &attr, sizeof attr) < 0)
          return std::string("no exposure attributes; ");
        if (std::abs(attr.min - each.offsetClocks / k_clock) <= k_tolerance &&
            std::abs(attr.step - each.unitClocks / k_clock) <= k_tolerance)
          return std::string();
        return "the exposure starts at " + std::to_string(attr.min) + " s in steps of " + std::to_string(attr.step) +
               " s; ";
      });
}

TEST(vexa_head_generations, each_firmware_counts_the_exposure_on_its_grid) {
  if (!simulated::k_calibrationFilesWritable) GTEST_SKIP() << simulated::k_noCalibrationFiles;
  const grid_case cases[] = {
      {"Z50107-34WS@2.4", k_internal, 2444, 342},  {"Z50107-34WS@2.5", k_internal, 2444, 342},
      {"Z50107-34WS@2.5", k_external, 522, 342},   {"Z50107-34WS@2.58", k_internal, 2444, 342},
      {"Z50107-34WS@2.59", k_internal, 522, 342},  {"Z50107-34WS@2.8", k_internal, 522, 342},
      {"Z50107-34HS@2.4", k_internal, 3406, 1304}, {"Z50107-34HS@2.59", k_internal, 3406, 1304},
  };
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
    const head_files files;
    std::string failure;
    for (const grid_case& each : cases) failure += check_grid(host, log, each);
    return failure;
  });
}

// The readout letters a setting sent, "AMD" and "SMD" alone, in order.
std::vector<std::string> readout_letters(const std::vector<std::string>& sent) {
  std::vector<std::string> letters;
  for (const std::string& text : sent) {
    if (text.starts_with("AMD ") || text.starts_with("SMD ")) letters.push_back(text);
  }
  return letters;
}

struct cmos_case {
  const char* camera;
  double mode;
  std::vector<std::string> letters;
  std::vector<property_setting> readBack;
};

// On the external trigger up to firmware 2.7 the non-destructive readout takes "AMD" 'N' before
// its "SMD" 'D', and the normal readout gives the trigger its 'E' back after "SMD" 'N'; later
// firmware switches the readout by "SMD" alone. A wide head reads non-destructively at its one
// exposure, the offset of 342 clocks of 400 kHz a line over 512 lines and 64342 clocks more.
TEST(vexa_head_generations, the_readout_mode_sends_the_trigger_letters_of_its_firmware) {
  if (!simulated::k_calibrationFilesWritable) GTEST_SKIP() << simulated::k_noCalibrationFiles;
  constexpr double k_nonDestructiveExposure = (342.0 * 512 + 64342) / 400000;
  const cmos_case cases[] = {
      {"Z50107-34WS@2.5", k_nonDestructive, {"AMD N", "SMD D"}, {{k_exposureTime, k_nonDestructiveExposure}}},
      {"Z50107-34WS@2.5", k_normal, {"SMD N", "AMD E"}, {{k_triggerSource, k_external}}},
      {"Z50107-34WS@2.7", k_nonDestructive, {"AMD N", "SMD D"}, {}},
      // Firmware texts compare as text: "2.70" comes after "2.7".
      {"Z50107-34WS@2.70", k_nonDestructive, {"SMD D"}, {}},
      {"Z50107-34WS@2.8", k_nonDestructive, {"SMD D"}, {{k_exposureTime, k_nonDestructiveExposure}}},
      {"Z50107-34WS@2.8", k_normal, {"SMD N"}, {{k_triggerSource, k_external}}},
  };
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
    const head_files files;
    std::string failure;
    for (const cmos_case& each : cases) {
      // The normal readout is asked for coming from the non-destructive one.
      std::vector<property_setting> before = {{k_triggerSource, k_external}};
      if (each.mode == k_normal) before.push_back({k_cmosMode, k_nonDestructive});
      failure += simulated::with_settings(
          host, log, each.camera, before, [&](const sim::zyra_host& h, void* camera, const std::vector<std::string>&) {
            const size_t from = read_log(log).size();
            std::string found = expect_answer("cmos mode", h.set_property(camera, k_cmosMode, each.mode), ZYRA_OK);
            const std::vector<std::string> letters = readout_letters(simulated::commands_since(read_log(log), from));
            if (letters != each.letters) found += "sent " + simulated::joined(letters) + "; ";
            for (const property_setting& value : each.readBack)
              found += simulated::reads(h, camera, value.id, value.value);
            return found.empty() ? found : "CMOS MODE " + std::to_string(each.mode) + ": " + found;
          });
    }
    return failure;
  });
}

// The blanking between two triggers is the readout and the delay after it: the older heads keep
// the driver's 0.5 ms, the newer wait 50444 clocks of 400 kHz.
TEST(vexa_head_generations, the_newer_heads_wait_their_readout_delay_between_triggers) {
  if (!simulated::k_calibrationFilesWritable) GTEST_SKIP() << simulated::k_noCalibrationFiles;
  constexpr double k_olderDelay = 0.0005;
  constexpr double k_newerDelay = 50444 / 400000.0;
  const std::pair<const char*, double> cases[] = {{"Z50107-34HS@2.4", k_olderDelay},
                                                  {"Z50107-34HS@2.5", k_newerDelay},
                                                  {"Z50107-34WS@2.4", k_olderDelay},
                                                  {"Z50107-34WS@2.8", k_newerDelay}};
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
    const head_files files;
    std::string failure;
    for (const auto& [model, delay] : cases) {
      std::string found;
      void* camera = simulated::open_only_camera(host, model, found);
      if (camera != nullptr && found.empty()) {
        const std::optional<double> readout = host.get_property(camera, k_readoutTime);
        const std::optional<double> blanking = host.get_property(camera, k_triggerBlanking);
        if (!readout || !blanking || std::abs(*blanking - *readout - delay) > 1e-9)
          found += "the blanking is " + std::to_string(blanking.value_or(-1)) + " s after a readout of " +
                   std::to_string(readout.value_or(-1)) + " s; ";
        found += expect_answer("device close", analog::request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      }
      found += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      if (!found.empty()) failure += std::string(model) + ": " + found + "\n";
    }
    return failure;
  });
}

using steady = std::chrono::steady_clock;

double ms_between(steady::time_point from, steady::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double ms_since(steady::time_point start) { return ms_between(start, steady::now()); }

constexpr uint64_t k_onlyChannel = 0x5A000001;

// A newer head starts monitoring with "MON" and is busy for 0.12 s after it: the start returns
// only then; what went wrong, or nothing.
std::string check_monitor_start(const sim::zyra_host& host, void* camera, const std::string& log) {
  constexpr double k_monitorBusyMs = 120;
  const size_t from = read_log(log).size();
  const steady::time_point start = steady::now();
  std::string failure =
      expect_answer("sequence", analog::request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
  if (const double took = ms_since(start); took < k_monitorBusyMs)
    failure += "the start returned after " + std::to_string(took) + " ms; ";
  return failure + simulated::sent_in_order(simulated::commands_since(read_log(log), from), {"MON"});
}

// A software trigger waits out the last 30 ms of each 2.62 s period that the last frame began and
// the first 130 ms of the next. The frame is delivered by hand, so the period begins while the
// bridge delivers it; a trigger that the host fires inside the window goes out only at its end.
// Where the host comes too late for a window, it tries the next period's.
std::string check_trigger_window(const sim::zyra_host& host, void* camera, const simulated::bridge_controls& bridge) {
  constexpr double k_periodMs = 2620;
  constexpr double k_windowEndMs = k_periodMs + 130;
  constexpr double k_aimMs = k_periodMs + 20;  // inside the window, past its guard
  constexpr double k_clockSlackMs = 2;         // the camera's pacing counts whole milliseconds
  constexpr int32_t k_periodsTried = 4;
  std::string failure = expect_answer("first trigger", analog::request(host, camera, ZYRAFN_CAP_FIRETRIGGER), ZYRA_OK);
  const steady::time_point before = steady::now();
  if (bridge.step(k_onlyChannel, 1) != 1) return failure + "the first frame was not delivered; ";
  const steady::time_point after = steady::now();
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, 1, info);
  for (int32_t period = 0; period < k_periodsTried; ++period) {
    const double aim = k_aimMs + period * k_periodMs;
    std::this_thread::sleep_until(after + std::chrono::duration<double, std::milli>(aim));
    const steady::time_point fired = steady::now();
    failure += expect_answer("trigger", analog::request(host, camera, ZYRAFN_CAP_FIRETRIGGER), ZYRA_OK);
    const steady::time_point out = steady::now();
    const double windowEnd = k_windowEndMs + period * k_periodMs - k_clockSlackMs;
    if (ms_between(before, fired) >= windowEnd) continue;  // the host fired after the window
    if (ms_between(before, out) < windowEnd)
      failure += "a trigger fired " + std::to_string(ms_between(after, fired) - period * k_periodMs) +
                 " ms into a period went out " + std::to_string(ms_between(fired, out)) + " ms later; ";
    return failure;
  }
  return failure;
}

std::string check_newer_pacing(const sim::zyra_host& host, const std::string& log, const char* model) {
  constexpr int32_t k_buffers = 4;
  const simulated::bridge_controls bridge;
  std::string failure;
  void* camera = simulated::open_only_camera(host, model, failure);
  if (camera == nullptr || !failure.empty() || !bridge.complete()) {
    if (!bridge.complete()) failure += "the bridge's test entries are missing; ";
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  }
  bridge.manual(1);
  failure += expect_answer("allocate", analog::request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  const size_t from = read_log(log).size();
  failure += check_monitor_start(host, camera, log);
  failure += expect_answer("stop", analog::request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure += simulated::sent_in_order(simulated::commands_since(read_log(log), from), {"MON", "CAN"});

  failure += expect_answer("software trigger", host.set_property(camera, k_triggerSource, k_software), ZYRA_OK);
  if (const std::string found = check_monitor_start(host, camera, log); !found.empty())
    failure += "on the software trigger " + found;
  failure += check_trigger_window(host, camera, bridge);
  bridge.manual(0);
  return failure + simulated::close_camera(host, camera);
}

TEST(vexa_head_generations, the_newer_heads_pace_their_start_and_triggers) {
  if (!simulated::k_calibrationFilesWritable) GTEST_SKIP() << simulated::k_noCalibrationFiles;
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const head_files files;
    std::string failure;
    for (const char* model : {"Z50107-34HS@2.5", "Z50107-34WS@2.8"}) {
      const std::string found = check_newer_pacing(host, log, model);
      if (!found.empty()) failure += std::string(model) + ": " + found + "\n";
    }
    return failure;
  });
}

}  // namespace
}  // namespace zyra
