// The VEXA models whose setups name no sensor size, as a host meets them: they open with no image
// size, refuse the buffers and the capture that would need one, and close cleanly.
#include <gtest/gtest.h>

#include <string>

#include "analog_camera.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;

constexpr int32_t k_snap = 0;
constexpr int32_t k_buffers = 2;

// The models whose setups give them no sensor size.
constexpr const char* k_sensorless[] = {"Z6118-10", "Z6105-10-12NRK", "Z6113-00C", "BOARD01",
                                        "BOARD02",  "Universal",      "Z6115-0586"};

std::string expect_refused(const char* what, int32_t answer) {
  return answer == ZYRA_OK ? std::string(what) + " answered success; " : std::string();
}

TEST(vexa_sensorless_models, a_model_without_a_sensor_size_refuses_to_capture_and_closes_cleanly) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const char* model : k_sensorless) {
      std::string found;
      void* camera = simulated::open_only_camera(host, model, found);
      if (camera != nullptr) {
        found += expect_refused("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers));
        found += expect_refused("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap));
        found += simulated::close_camera(host, camera);
      }
      if (!found.empty()) failure += std::string(model) + ": " + found + "\n";
    }
    return failure;
  });
}

}  // namespace
}  // namespace zyra
