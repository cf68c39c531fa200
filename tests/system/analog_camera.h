// What the system tests know of the analog camera behind the simulated grabber: where the module
// finds the bridge, the camera's image and its pixel rule, and the plain form of a camera request.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "module_process.h"
#include "sim/bridge/sensor_pattern.h"
#include "sim/host/zyra_host.h"

namespace zyra::analog {

inline constexpr std::initializer_list<interface_key> k_registryWithBridge = {{"sim", "brgsim.dll"}};
inline constexpr const char* k_modulePath = "HKLM\\Software\\Vantrel\\ZYRA\\Modules\\DIGITAL";

inline constexpr int32_t k_width = 640;
inline constexpr int32_t k_height = 480;
inline constexpr int32_t k_rowBytes = 1280;
inline constexpr int32_t k_bufferFrames = 3;
inline constexpr int32_t k_waitMs = 5000;
inline constexpr int32_t k_sequence = -1;

inline constexpr int32_t k_cameraBits = 10;

// The simulated camera's pixel: frame n at sensor position (x, y), 10 bits.
inline uint16_t expected_pixel(int64_t frame, int32_t x, int32_t y) {
  return static_cast<uint16_t>(sim::sensor_value(frame, x, y, k_cameraBits));
}

// One camera request with a buffer and its size; its answer.
inline int32_t request(const sim::zyra_host& host, void* camera, int32_t code, int32_t arg = 0, void* buf = nullptr,
                       int32_t bufsize = 0, void* buf2 = nullptr) {
  return host.call(camera, code, arg, buf, bufsize, buf2);
}

}  // namespace zyra::analog
