// Reading recorded frames back while the record file is open: a frame of the current session is
// located in the file, read through the writer (so that it works during recording) and converted
// by the record file's frame copier, into the record file's image buffer (lock) or a region of
// the host's buffer (copy).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyra {

// One lock or copy request, as the host's frame access block gives it.
struct frame_access {
  int32_t option = 0;  // view bits 20 to 23; bits 4 to 11 a format request; 0x10 the session's processing
  int32_t frameIndex = 0;
  std::byte* buffer = nullptr;  // copy: destination; lock: receives the image
  int32_t rowBytes = 0;
  int32_t pixelType = 0;
  int32_t width = 0;  // copy: the region; lock: receives the image's
  int32_t height = 0;
  int32_t left = 0;
  int32_t top = 0;
  int64_t timeStamp = 0;
  int32_t frameStamp = 0;
};

inline constexpr int32_t access_format_mask = 0xFF0;
inline constexpr int32_t access_processing = 0x10;

// Bytes of one pixel of an image read back, by IMAGE PIXEL TYPE; 0 for a type whose rows are
// handed on unchanged.
int32_t readback_pixel_bytes(int32_t pixel_type);

}  // namespace zyra
