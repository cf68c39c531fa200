// What the module costs in memory, counted and never timed: a frame of a running sequence makes no
// allocation; an open camera without buffers holds little; and opening, capturing and closing
// again and again leaves the heap, the threads and the open files where they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "analog_camera.h"
#include "platform/handle.h"
#include "platform/library.h"
#include "sim/bridge/brgsim.h"
#include "simulated_camera.h"
#include "tests/imageops/allocation_counter.h"
#include "zyra/host.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zyra {
namespace {

using analog::request;

constexpr uint64_t k_onlyChannel = 0x5A000001;
constexpr int32_t k_warmFrames = 5;
constexpr int32_t k_countedFrames = 20;
constexpr int64_t k_openCameraBytes = 8 << 20;
constexpr int32_t k_cycles = 5;
constexpr int64_t k_cycleSlackBytes = 64 << 10;  // the allocator's own bookkeeping may move a little

template <typename Entry>
Entry bridge_entry(const char* name) {
  const platform::os_library bridge = platform::load_library((k_binDir + "/brgsim.dll").c_str());
  return bridge != nullptr ? reinterpret_cast<Entry>(platform::find_entry(bridge, name)) : nullptr;
}

// Bytes the process's heap hands out now, the large blocks it maps of its own included.
std::optional<int64_t> heap_in_use() {
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#else
  return std::nullopt;
#endif
}

// Entries of a folder of /proc/self: the threads, or the open files.
int64_t entries_of(const char* folder) {
  std::error_code error;
  int64_t count = 0;
  for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::end(it);
       it.increment(error))
    ++count;
  return error ? -1 : count;
}

// One frame stepped by hand and waited for; what went wrong.
std::string step_and_wait(const sim::zyra_host& host, void* camera, brgsim_step_frames_fn step) {
  if (step(k_onlyChannel, 1) != 1) return "a frame was not delivered; ";
  int32_t mask = ZYRAEVENT_FRAMEREADY;
  return expect_answer("wait", request(host, camera, ZYRAFN_LEGACY_WAIT, analog::k_waitMs, &mask, sizeof mask),
                       ZYRA_OK);
}

TEST(memory, a_frame_of_a_running_sequence_allocates_nothing) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const auto manual = bridge_entry<brgsim_manual_frames_fn>(BRGSIM_MANUAL_FRAMES_ENTRY);
    const auto step = bridge_entry<brgsim_step_frames_fn>(BRGSIM_STEP_FRAMES_ENTRY);
    std::string failure;
    void* camera = simulated::open_only_camera(host, "analog", failure);
    if (camera == nullptr || manual == nullptr || step == nullptr) return failure + "no camera or no bridge entries";
    manual(1);
    {
      // The count sees the module's own allocations, or a frame's nothing would prove nothing. A
      // Windows DLL carries its own allocator, which this program's count does not see.
      const test::allocation_count count;
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, analog::k_bufferFrames), ZYRA_OK);
#ifndef _WIN32
      if (count.made() == 0) failure += "the count saw none of the allocations that the buffers need; ";
#endif
    }
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
    // The first frames round the buffers once; from then on each frame takes the same road.
    for (int32_t frame = 0; frame < k_warmFrames && failure.empty(); ++frame)
      failure += step_and_wait(host, camera, step);
    int made = 0;
    {
      const test::allocation_count count;
      for (int32_t frame = 0; frame < k_countedFrames && failure.empty(); ++frame)
        failure += step_and_wait(host, camera, step);
      made = count.made();
    }
    if (made != 0) failure += std::to_string(made) + " allocations in " + std::to_string(k_countedFrames) + " frames; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// A worker may first wait on its events only once frames flow, when a busy machine starts it late:
// those first waits, on one event or on several, take nothing from the heap.
TEST(memory, the_first_waits_on_new_events_allocate_nothing) {
  const platform::os_handle work = platform::create_event(false);
  const platform::os_handle stop = platform::create_event(true);
  ASSERT_NE(work, nullptr);
  ASSERT_NE(stop, nullptr);
  const platform::os_handle both[] = {work, stop};
  int made = 0;
  {
    const test::allocation_count count;
    platform::wait_one(work, 0);
    platform::wait_any(both, 0);
    made = count.made();
  }
  platform::close_handle(work);
  platform::close_handle(stop);
  EXPECT_EQ(made, 0);
}

// Cameras of each kind of driver, the largest sensors among them.
constexpr const char* k_openedCameras[] = {"analog", "replay", "genicam", "Z50117-22C", "usb13"};

TEST(memory, an_open_camera_without_buffers_holds_at_most_8_mb) {
  if (!heap_in_use()) GTEST_SKIP() << "the heap cannot be measured here";
  for (const char* model : k_openedCameras) {
    SCOPED_TRACE(model);
    in_fresh_module(analog::k_registryWithBridge, [model](const sim::zyra_host& host, const std::string&) {
      const int64_t before = *heap_in_use();
      std::string failure;
      void* camera = simulated::open_only_camera(host, model, failure);
      if (camera == nullptr) return failure;
      const int64_t held = *heap_in_use() - before;
      if (held > k_openCameraBytes) failure += "the open camera holds " + std::to_string(held) + " bytes; ";
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// One life of the camera, from initialisation to uninitialisation, with a short sequence.
std::string open_capture_close(const sim::zyra_host& host) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, "analog", failure);
  if (camera == nullptr) return failure;
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, analog::k_bufferFrames), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, analog::k_bufferFrames, info);
  return failure + simulated::close_camera(host, camera);
}

struct process_use {
  int64_t heap;
  int64_t threads;
  int64_t files;
};

process_use measure() {
  return {heap_in_use().value_or(0), entries_of("/proc/self/task"), entries_of("/proc/self/fd")};
}

TEST(memory, opening_capturing_and_closing_again_and_again_leaves_heap_threads_and_files_alone) {
  if (!heap_in_use() || entries_of("/proc/self/task") < 0) GTEST_SKIP() << "the process cannot be measured here";
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    // The first life loads what stays loaded: the bridge, the registry, the trace settings.
    std::string failure = open_capture_close(host);
    const process_use before = measure();
    for (int32_t cycle = 0; cycle < k_cycles && failure.empty(); ++cycle) failure += open_capture_close(host);
    const process_use after = measure();
    if (after.heap - before.heap > k_cycleSlackBytes)
      failure += "the heap grew by " + std::to_string(after.heap - before.heap) + " bytes; ";
    if (after.threads != before.threads)
      failure += std::to_string(before.threads) + " threads became " + std::to_string(after.threads) + "; ";
    if (after.files != before.files)
      failure += std::to_string(before.files) + " open files became " + std::to_string(after.files) + "; ";
    return failure;
  });
}

}  // namespace
}  // namespace zyra
