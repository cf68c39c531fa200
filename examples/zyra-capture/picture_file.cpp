#include "examples/zyra-capture/picture_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "examples/zyra-capture/host_system.h"

namespace zyra::capture {
namespace {

struct pixel_type_row {
  std::string_view text;
  pixel_layout layout;
};

constexpr int32_t k_colours = 3;

// A colour filter mosaic is saved as the grey picture of its samples.
constexpr std::array<pixel_type_row, 8> k_pixelTypes{{
    {"MONO8", {}},
    {"MONO16", {.sampleBytes = 2}},
    {"BGGR8", {}},
    {"BGGR16", {.sampleBytes = 2}},
    {"RGB24", {.samples = k_colours}},
    {"RGB48", {.samples = k_colours, .sampleBytes = 2}},
    {"BGR24", {.samples = k_colours, .blueFirst = true}},
    {"BGR48", {.samples = k_colours, .sampleBytes = 2, .blueFirst = true}},
}};

constexpr int32_t k_largestByte = 255;
constexpr int32_t k_largestSample = 65535;
constexpr int32_t k_widestSample = 16;

// The largest value a sample of the camera's depth can hold; a one-byte sample is 8-bit whatever
// the camera's depth.
int32_t largest_value(const pixel_layout& layout, int32_t bits) {
  if (layout.sampleBytes == 1) return k_largestByte;
  if (bits <= 8 || bits > k_widestSample) return k_largestSample;
  return (1 << bits) - 1;
}

uint32_t sample_at(const uint8_t* sample, int32_t bytes) {
  return bytes == 2 ? static_cast<uint32_t>(sample[0] | (sample[1] << 8)) : sample[0];
}

// The picture's rows, each in the order the file wants: red first, two-byte samples high byte
// first. Answers the largest sample met.
uint32_t picture_row(const uint8_t* source, int32_t width, const pixel_layout& layout, uint8_t* out) {
  const int32_t bytes = layout.sampleBytes;
  uint32_t largest = 0;
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* pixel = source + static_cast<std::ptrdiff_t>(x) * layout.samples * bytes;
    for (int32_t s = 0; s < layout.samples; ++s) {
      const int32_t from = layout.blueFirst ? layout.samples - 1 - s : s;
      const uint32_t value = sample_at(pixel + static_cast<std::ptrdiff_t>(from) * bytes, bytes);
      largest = std::max(largest, value);
      if (bytes == 2) *out++ = static_cast<uint8_t>(value >> 8);
      *out++ = static_cast<uint8_t>(value);
    }
  }
  return largest;
}

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::optional<pixel_layout> layout_of_pixel_type(std::string_view typeText) {
  for (const pixel_type_row& row : k_pixelTypes) {
    if (equal_nocase(row.text, typeText)) return row.layout;
  }
  return std::nullopt;
}

std::variant<written_picture, std::string> write_picture(const std::string& path, const zyraframe& frame,
                                                         const pixel_layout& layout, int32_t bits) {
  const int64_t rowBytes = int64_t{frame.width} * layout.samples * layout.sampleBytes;
  if (frame.data == nullptr || frame.width <= 0 || frame.height <= 0 || frame.rowBytes < rowBytes) {
    return std::string("the camera handed out no whole frame to save");
  }
  // The rows are made before the file is written: a sample above the camera's depth, which no
  // viewer would show as it is, makes the picture's maximum the largest of two bytes.
  std::vector<uint8_t> pixels(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(frame.height));
  uint32_t largest = 0;
  const auto* rows = static_cast<const uint8_t*>(frame.data);
  for (int32_t y = 0; y < frame.height; ++y) {
    uint8_t* out = pixels.data() + int64_t{y} * rowBytes;
    largest = std::max(largest, picture_row(rows + int64_t{y} * frame.rowBytes, frame.width, layout, out));
  }
  int32_t maxValue = largest_value(layout, bits);
  if (largest > static_cast<uint32_t>(maxValue)) maxValue = k_largestSample;

  const bool colour = layout.samples == k_colours;
  char header[64];
  const int headerBytes = std::snprintf(header, sizeof header, "%s\n%d %d\n%d\n", colour ? "P6" : "P5", frame.width,
                                        frame.height, maxValue);
  std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "wb"));
  if (!file) return "cannot create " + path;
  const bool written = std::fwrite(header, 1, static_cast<std::size_t>(headerBytes), file.get()) ==
                           static_cast<std::size_t>(headerBytes) &&
                       std::fwrite(pixels.data(), 1, pixels.size(), file.get()) == pixels.size();
  if (std::fclose(file.release()) != 0 || !written) return "cannot write " + path;
  return written_picture{.kind = colour ? "PPM" : "PGM",
                         .maxValue = maxValue,
                         .bytes = static_cast<uint64_t>(headerBytes) + pixels.size()};
}

}  // namespace zyra::capture
