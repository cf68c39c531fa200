// The grabber's exposure limit: with the camera option "enable.softwaretrigger.by.level" and a
// channel whose flag word has bit 0x20000000 the exposure time stops at 2100 s, at open and after
// every later update, and a longer time that the host asks for is taken as 2100 s, since the
// driver rounds the exposure itself; the limit holds after that rounding too, and where the normal
// readout takes up the requested time again. A count that the camera's clocks round up past the
// limit is taken one lower. Either alone leaves the camera's own range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "calibration_files.h"
#include "camera_settings.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using simulated::hex;

constexpr int32_t k_exposureTime = 0x001F0110;
constexpr int32_t k_triggerSource = 0x00100110;
constexpr double k_external = 2;
constexpr double k_limit = 2100;  // s
constexpr const char* k_limitingChannel = "0x20000000";

// The Z6101-98 head's own range ends at 2 h; the Z50107 head's at the grid unit past 10797 s.
constexpr double k_z6101Max = 7200;
// The four-tap wide head of firmware 2.5 exposes 2444 clocks of 400 kHz and whole units of 342.
constexpr double k_z50107Offset = 2444.0 / 400000;
constexpr double k_z50107Unit = 342.0 / 400000;
constexpr double k_z50107BelowLimit = k_z50107Offset + 2456133 * k_z50107Unit;  // 2099.999825 s
// The prototype's line mode counts "HLN" clocks of 10 MHz for each of its 688 lines: 2100 s is
// 30523255.8 of them, and the count below is what the camera gets.
constexpr double k_z50113BelowLimit = 30523255.0 * 688 / 1e7;  // 2099.999944 s
// The Z6125-49 counts "SHT" rows of 66 clocks of 1 MHz and 0.3 us each, after 0.6 us: its range
// ends at 150830 rows, far below the limit, which leaves it alone.
constexpr double k_z6125Max = (66 / 1e6 + 3e-7) * 150830 + 6e-7;  // 10.0000296 s

void set_level_option(bool on) {
  const int32_t value = on ? 1 : 0;
  platform::registry_key modules =
      platform::registry_key::create(platform::registry_root::local_machine, k_interfacesKey);
  modules.set("enable.softwaretrigger.by.level", platform::registry_type::dword,
              std::span(reinterpret_cast<const uint8_t*>(&value), sizeof value));
}

std::optional<double> exposure_max(const sim::zyra_host& host, void* camera) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = k_exposureTime};
  if (analog::request(host, camera, ZYRAFN_PROP_GETATTR, k_exposureTime, &attr, sizeof attr) < 0) return std::nullopt;
  return attr.max;
}

// The time a write gives, and the commands it sent.
struct taken_exposure {
  std::optional<double> value;
  std::vector<std::string> sent;
};

taken_exposure take_exposure(const sim::zyra_host& host, void* camera, const std::string& log, double seconds,
                             std::string& failure) {
  const size_t from = read_log(log).size();
  failure += expect_answer("exposure", host.set_property(camera, k_exposureTime, seconds), ZYRA_OK);
  return {host.get_property(camera, k_exposureTime), simulated::commands_since(read_log(log), from)};
}

// No "AET" time that went out is longer than the limit.
std::string check_sent_within_limit(const std::vector<std::string>& sent) {
  std::string failure;
  for (const std::string& text : sent) {
    if (text.starts_with("AET ") && std::strtod(text.c_str() + 4, nullptr) > k_limit)
      failure += "\"" + text + "\" is longer than the limit; ";
  }
  return failure;
}

// A longer time than the limit reaches the camera as the limit does, and reads back as it does:
// never above the limit, also where the camera's grid rounds the limit up.
std::string check_clamped(const sim::zyra_host& host, void* camera, const std::string& log, double readsAtLimit) {
  constexpr double k_beyond = 2500;
  constexpr double k_short = 1;
  std::string failure;
  const taken_exposure beyond = take_exposure(host, camera, log, k_beyond, failure);
  take_exposure(host, camera, log, k_short, failure);
  const taken_exposure limit = take_exposure(host, camera, log, k_limit, failure);
  if (beyond.sent != limit.sent || beyond.value != limit.value) {
    failure += "2500 s sent " + simulated::joined(beyond.sent) + "and reads " +
               std::to_string(beyond.value.value_or(-1)) + ", 2100 s sent " + simulated::joined(limit.sent) +
               "and reads " + std::to_string(limit.value.value_or(-1)) + "; ";
  }
  failure += check_sent_within_limit(limit.sent);
  if (!limit.value.has_value() || std::abs(*limit.value - readsAtLimit) > 1e-9 * readsAtLimit)
    failure +=
        "2100 s reads " + std::to_string(limit.value.value_or(-1)) + ", not " + std::to_string(readsAtLimit) + "; ";
  return failure;
}

// A head that reads non-destructively at its shortest exposure goes back to the requested one
// with its normal readout, and that too within the limit.
std::string check_normal_readout_again(const sim::zyra_host& host, void* camera, const std::string& log) {
  constexpr double k_beyond = 2500;
  constexpr int32_t k_cmosMode = 0x00400350;
  constexpr double k_normal = 1;
  constexpr double k_nonDestructive = 2;
  std::string failure;
  take_exposure(host, camera, log, k_beyond, failure);
  if (host.set_property(camera, k_cmosMode, k_nonDestructive) != ZYRA_OK) return failure;  // no such readout
  const size_t from = read_log(log).size();
  failure += expect_answer("normal readout", host.set_property(camera, k_cmosMode, k_normal), ZYRA_OK);
  return failure + check_sent_within_limit(simulated::commands_since(read_log(log), from));
}

struct limit_case {
  const char* camera;
  bool needsFiles;  // the head opens only with its calibration files
  bool option;
  const char* channelFlags;
  double max;           // below 0: above the limit, the camera's own
  double readsAtLimit;  // what 2100 s reads back as, where the limit holds
};

std::string check_limit(const sim::zyra_host& host, const std::string& log, const limit_case& each) {
  set_level_option(each.option);
  // The channel's link flags are the fourth word of its record.
  platform::set_environment("ZYRA_SIM_CHANNEL_WORDS", (std::string("12=") + each.channelFlags).c_str());
  std::string failure;
  void* camera = simulated::open_only_camera(host, each.camera, failure);
  if (camera != nullptr && failure.empty()) {
    const std::optional<double> max = exposure_max(host, camera);
    const bool limited = max.has_value() && *max == each.max;
    if (!(each.max < 0 ? max.has_value() && *max > k_limit : limited))
      failure += "the exposure ends at " + std::to_string(max.value_or(-1)) + "; ";
    if (each.max == k_limit) {
      failure += check_clamped(host, camera, log, each.readsAtLimit);
      failure += check_normal_readout_again(host, camera, log);
      // A trigger change rebuilds the range from the camera's timing.
      if (host.set_property(camera, k_triggerSource, k_external) == ZYRA_OK && exposure_max(host, camera) != k_limit)
        failure += "on the external trigger the exposure ends at " +
                   std::to_string(exposure_max(host, camera).value_or(-1)) + "; ";
    }
    failure += expect_answer("device close", analog::request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  }
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  platform::set_environment("ZYRA_SIM_CHANNEL_WORDS", nullptr);
  if (failure.empty()) return failure;
  return std::string(each.camera) + (each.option ? " with" : " without") + " the option, channel flags " +
         each.channelFlags + ": " + failure + "\n";
}

TEST(vexa_exposure_limit, the_grabbers_limit_caps_and_clamps_the_exposure_time) {
  const limit_case cases[] = {
      {"Z6101-98-26KW", false, true, k_limitingChannel, k_limit, k_limit},
      {"Z6101-98-26KW", false, false, k_limitingChannel, k_z6101Max, 0},
      {"Z6101-98-26KW", false, true, "0", k_z6101Max, 0},
      // The exposure of kind 33, counted on its grid by "SMD": 2100 s rounds up onto it and one
      // "AET" step more, past the limit, so the head gets 2100 s and exposes the grid point below.
      {"Z50107-34WS@2.5", true, true, k_limitingChannel, k_limit, k_z50107BelowLimit},
      {"Z50107-34WS@2.5", true, true, "0", -1, 0},
      {"Z50113ProtoType", false, true, k_limitingChannel, k_limit, k_z50113BelowLimit},
      {"Z6125-49", false, true, k_limitingChannel, k_z6125Max, 0},
  };
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
    std::optional<simulated::calibration_folder> files;
    if (simulated::k_calibrationFilesWritable) files.emplace("Z50107-34WS");
    std::string failure;
    for (const limit_case& each : cases) {
      if (each.needsFiles && !simulated::k_calibrationFilesWritable) continue;
      failure += check_limit(host, log, each);
    }
    return failure;
  });
}

// The exposure rounds any value onto its range: a time below the shortest, down to minus infinity,
// is taken as the shortest, not answered with success while the camera keeps the time it had.
TEST(vexa_exposure_limit, an_exposure_below_the_shortest_is_taken_as_the_shortest) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const char* model : {"Z6102-85", "Z6103-80"}) {
      void* camera = simulated::open_only_camera(host, model, failure);
      if (camera == nullptr) return failure;
      zyra_propattr attr{.size = sizeof(zyra_propattr), .id = k_exposureTime};
      if (analog::request(host, camera, ZYRAFN_PROP_GETATTR, k_exposureTime, &attr, sizeof attr) < 0)
        return failure + model + " has no exposure range; ";
      for (const double below : {-1.0, 0.0, -std::numeric_limits<double>::infinity()}) {
        const std::string what = std::string(model) + " exposure " + std::to_string(below);
        failure += expect_answer("a longer exposure", host.set_property(camera, k_exposureTime, 1), ZYRA_OK);
        failure += expect_answer(what.c_str(), host.set_property(camera, k_exposureTime, below), ZYRA_OK);
        const double shown = host.get_property(camera, k_exposureTime).value_or(-1);
        if (shown != attr.min) failure += what + " reads back " + std::to_string(shown) + "; ";
      }
      failure += simulated::close_camera(host, camera);
    }
    return failure;
  });
}

}  // namespace
}  // namespace zyra
