// A frame saved as a picture that any viewer opens: binary PGM for a grey frame, PPM for a colour
// one, with the camera's own largest value as the picture's maximum, so that the frame shows at
// its real brightness. The pixel values are written as the camera gave them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "zyra/host.h"

namespace zyra::capture {

// How a frame of one pixel type holds a pixel: its samples (one grey, or three colours), their
// bytes, and whether blue comes first.
struct pixel_layout {
  int32_t samples = 1;
  int32_t sampleBytes = 1;
  bool blueFirst = false;
};

// The layout of a pixel type, by the text the camera gives it ("MONO16", "BGR24", ...); nothing
// for a type that no picture holds as it stands, such as packed or YUV pixels.
std::optional<pixel_layout> layout_of_pixel_type(std::string_view typeText);

struct written_picture {
  const char* kind;  // "PGM" or "PPM"
  int32_t maxValue;
  uint64_t bytes;
};

// Writes the frame, whose samples hold `bits` bits each, to `path`; or says why not.
std::variant<written_picture, std::string> write_picture(const std::string& path, const zyraframe& frame,
                                                         const pixel_layout& layout, int32_t bits);

}  // namespace zyra::capture
