// What a host reads of the image against the frame it gets: the lock of a frame gives its width,
// height, row bytes and pixel type, and IMAGE WIDTH, HEIGHT, ROWBYTES, FRAMEBYTES, PIXEL TYPE and
// the BUFFER copies must say the same, or a host sizes its copies wrongly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra::simulated {

inline constexpr int32_t k_imageWidthId = 0x00420210;
inline constexpr int32_t k_imageHeightId = 0x00420220;
inline constexpr int32_t k_imageRowbytesId = 0x00420230;
inline constexpr int32_t k_imageFramebytesId = 0x00420240;
inline constexpr int32_t k_imagePixelTypeId = 0x00420270;
inline constexpr int32_t k_bufferRowbytesId = 0x00420330;
inline constexpr int32_t k_bufferFramebytesId = 0x00420340;
inline constexpr int32_t k_bufferPixelTypeId = 0x00420360;

// Each property that reads differently from the frame `record` a lock gave; empty when all agree.
inline std::string geometry_agrees(const sim::zyra_host& host, void* camera, const zyraframe& record) {
  const int64_t frameBytes = int64_t{record.rowBytes} * record.height;
  const struct {
    int32_t id;
    const char* name;
    int64_t frame;
  } expected[] = {
      {k_imageWidthId, "IMAGE WIDTH", record.width},
      {k_imageHeightId, "IMAGE HEIGHT", record.height},
      {k_imageRowbytesId, "IMAGE ROWBYTES", record.rowBytes},
      {k_imageFramebytesId, "IMAGE FRAMEBYTES", frameBytes},
      {k_imagePixelTypeId, "IMAGE PIXEL TYPE", record.pixelType},
      {k_bufferRowbytesId, "BUFFER ROWBYTES", record.rowBytes},
      {k_bufferFramebytesId, "BUFFER FRAMEBYTES", frameBytes},
      {k_bufferPixelTypeId, "BUFFER PIXEL TYPE", record.pixelType},
  };
  std::string failure;
  for (const auto& each : expected) {
    const std::optional<double> value = host.get_property(camera, each.id);
    if (!value) continue;  // a camera without the BUFFER copies
    if (*value != static_cast<double>(each.frame))
      failure += std::string(each.name) + " reads " + std::to_string(*value) + " for a frame of " +
                 std::to_string(each.frame) + "; ";
  }
  if (record.pixelType == 0) failure += "the frame has no pixel type; ";
  return failure;
}

}  // namespace zyra::simulated
