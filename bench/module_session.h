// The module loaded as a host loads it, with the simulated bridge behind it: four replaying cameras
// of 2048 x 2048 frames at 16 bits (the last of them also cut to a tiny subarray for the latency),
// an analog camera, a replaying line sensor of each generation, a replaying register dictionary
// camera, a replaying IEEE 1394 camera, a replaying IIDC2 register camera of each generation, a
// replaying flat panel and a replaying IIDC2 line sensor; each is opened once for every benchmark
// of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/bridge/brgsim.h"
#include "sim/host/zyra_host.h"

namespace zyra::bench {

inline constexpr int32_t k_sessionCameras = 4;  // the replaying cameras, from index 0
inline constexpr int32_t k_analogCamera = 4;    // after them
// A replaying command-set line sensor after the analog camera, its line bundles of 4096 x 1024
// pixels at 16 bits as large as the other replaying cameras' frames.
inline constexpr int32_t k_lineCamera = 5;
// A register dictionary camera replaying 2048 x 2048 frames of 16-bit samples.
inline constexpr int32_t k_dictionaryCamera = 6;
// A replaying IEEE 1394 IIDC camera of 1024 x 1024 pixels, its frames at 16 bits.
inline constexpr int32_t k_iidcCamera = 7;
// An IIDC2 register camera replaying 2048 x 2048 frames of 16 bits, each with its footer.
inline constexpr int32_t k_iidc2Camera = 8;
// A 16-bit flat panel replaying its 1344 x 1324 readout.
inline constexpr int32_t k_panelCamera = 9;
// A first-generation TDI line sensor at its widest line, 1520 pixels of 12 bits in 16, replaying
// bundles of 2760 lines, as large as the other frames.
inline constexpr int32_t k_gen1LineCamera = 10;
// A second-generation IIDC2 camera on USB 3 replaying 2048 x 2048 frames of 16 bits, each with the
// footer the grabber hands over beside it.
inline constexpr int32_t k_usb3Camera = 11;
// A USB 3 IIDC2 line sensor replaying its 4096 x 256 frames of 16 bits, each with its footer.
inline constexpr int32_t k_iidc2LineCamera = 12;
inline constexpr int32_t k_cameraCount = 13;

struct module_session {
  module_session() = default;
  module_session(const module_session&) = delete;
  module_session& operator=(const module_session&) = delete;
  // Closes the cameras and uninitialises the module before the library goes.
  ~module_session();

  std::optional<sim::zyra_host> host;
  std::vector<void*> cameras;
  std::string folder;  // where record files go
  brgsim_manual_frames_fn manualFrames = nullptr;
  brgsim_step_frames_fn stepFrames = nullptr;
  std::string failure;  // why the session is not usable; empty when it is

  // The bridge channel of camera `index`.
  static uint64_t channel(int32_t index);
  // One camera request with a buffer and its size; its answer.
  int32_t request(int32_t camera, int32_t code, int32_t arg = 0, void* buf = nullptr, int32_t bufsize = 0,
                  void* buf2 = nullptr) const;
  // Frames that have arrived at camera `camera` since its capture started; -1 when it does not say.
  int32_t frames_arrived(int32_t camera) const;
  // Waits until camera `camera` has more than `count` frames; the new count, or -1.
  int32_t wait_beyond(int32_t camera, int32_t count) const;
};

// Loaded on first use and kept for the whole run.
module_session& session();

}  // namespace zyra::bench
