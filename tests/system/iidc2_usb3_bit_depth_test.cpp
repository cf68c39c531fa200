// BIT PER CHANNEL on a second-generation IIDC2 camera on USB 3, through the module: each depth
// its 16-bit pixel type offers reaches the camera as its pixel size and reads back as set.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "analog_camera.h"
#include "iidc2_register_log.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using namespace iidc2_log;

constexpr uint32_t k_bitPerChannel = 0x00420130;
constexpr uint64_t k_pixelSize = group_base(2) + 0xE0 + 28;

TEST(iidc2_usb3_bit_depth, each_depth_reaches_the_camera_as_its_pixel_size) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50179-1", failure);
    if (camera == nullptr) return failure;
    for (const uint32_t bits : {12u, 16u}) {
      failure += expect_answer("depth", host.set_property(camera, k_bitPerChannel, bits), ZYRA_OK);
      failure += expect_written(log, "PIXEL SIZE", k_pixelSize, bits);
      failure += expect_value(host, camera, "BIT PER CHANNEL", k_bitPerChannel, bits);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
