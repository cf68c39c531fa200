// A VEXA camera that never answers on its serial line, as a host meets it: the enumeration gives
// up on it in bounded time, and the module keeps no thread, file or bridge of the attempt.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "analog_camera.h"
#include "platform/process.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;

// The longest that any exchange of the identification may take: the "INI" handshake, repeated
// for at most 21 s. A camera that answers nothing is given up well before.
constexpr auto k_longestHandshake = std::chrono::seconds(21);

// The entries of a folder of this process; -1 where the system does not list them.
int64_t entries_of(const char* folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return -1;
  return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
}

struct process_use {
  int64_t threads;
  int64_t files;
  bool operator==(const process_use&) const = default;
};

process_use measure() { return {entries_of("/proc/self/task"), entries_of("/proc/self/fd")}; }

// A worker that has been told to end may take a moment to go.
bool back_to(const process_use& baseline) {
  for (int32_t attempt = 0; attempt < 100; ++attempt) {
    if (measure() == baseline) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Initialises the module with the camera `model` and enumerates; the cameras found.
int32_t enumerate(const sim::zyra_host& host, const char* model, std::string& failure) {
  platform::set_environment("ZYRA_SIM_CAMERAS", model);
  const zyrainit_record record{24, 0, nullptr, analog::k_modulePath};
  failure += expect_answer("init", host.initialize(record), ZYRA_OK);
  host.enumerate_ex(&record);
  return host.camera_count();
}

TEST(vexa_silent_camera, a_camera_that_never_answers_is_given_up_in_bounded_time_and_leaves_nothing) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    const process_use before = measure();
    platform::set_environment("ZYRA_SIM_VEXA_FAULTS", "*:silence");
    const auto start = std::chrono::steady_clock::now();
    if (enumerate(host, "Z6116-02", failure) != 0) failure += "a silent camera was found; ";
    if (std::chrono::steady_clock::now() - start >= k_longestHandshake) failure += "the enumeration took too long; ";
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    if (!read_log(log).ends_with("unloaded\n")) failure += "the bridge stayed after uninitialisation; ";
    if (!back_to(before)) {
      const process_use after = measure();
      failure += "threads " + std::to_string(before.threads) + " -> " + std::to_string(after.threads) + ", files " +
                 std::to_string(before.files) + " -> " + std::to_string(after.files) + "; ";
    }
    // Once it speaks, the same module finds it: the silent attempt left nothing in the way.
    platform::set_environment("ZYRA_SIM_VEXA_FAULTS", "");
    if (enumerate(host, "Z6116-02", failure) != 1) failure += "the camera is not found once it answers; ";
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

}  // namespace
}  // namespace zyra
