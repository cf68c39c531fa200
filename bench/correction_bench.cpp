// The correction chain on 2048 x 2048 frames of 16-bit pixels, one thread, each frame taken from a
// ring larger than the cache, against memcpy of the same frame. The dark and gain images are of
// double pixels, as cameras make them.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "imageops/correction_chain.h"
#include "ratio_table.h"

namespace zyra::bench {
namespace {

constexpr int32_t side = 2048;
constexpr int32_t ring_frames = 8;  // 8 x 8 MiB each way: well beyond a 32 MiB cache
constexpr int32_t row_bytes = side * 2;
constexpr int32_t defect_count = 1000;

struct frame_ring {
  std::vector<uint16_t> pixels = std::vector<uint16_t>(static_cast<size_t>(side) * side * ring_frames);
  frame_ring() {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i * 2654435761u >> 17);
  }
  imagebuf frame(int64_t n) {
    imagebuf image;
    image.init(pixels.data() + (n % ring_frames) * side * side, row_bytes, side, side, IMGTYPE_U16);
    return image;
  }
};

std::shared_ptr<calibimage> f64_image(double (*value)(int32_t x, int32_t y)) {
  auto image = std::make_shared<calibimage>();
  image->alloc_f64(side, side).ignore();
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) store_pixel<double>(image->row(y) + 8 * x, value(x, y));
  return image;
}

std::shared_ptr<calibimage> dark_image() {
  return f64_image([](int32_t x, int32_t y) { return 90.0 + ((x * 7 + y * 13) % 64) * 0.37; });
}
std::shared_ptr<calibimage> gain_image() {
  return f64_image([](int32_t x, int32_t y) { return 0.8 + ((x * 5 + y * 3) % 41) * 0.01; });
}

// Defects spread over the sensor, none beside another.
defectmap spread_defects() {
  std::vector<defect_point> points;
  for (int32_t i = 0; i < defect_count; ++i) points.push_back({.x = (i * 389 + 17) % side, .y = (i * 2 + 1) % side});
  return *defectmap_from_points(points, side, side);
}

void run_chain(benchmark::State& state, correction_chain& chain) {
  static frame_ring sources;
  static frame_ring destinations;
  if (chain.build().failed()) {
    state.SkipWithError("the chain could not be built");
    return;
  }
  int64_t n = 0;
  for (auto _ : state) {
    chain.run(destinations.frame(n), sources.frame(n)).ignore();
    benchmark::ClobberMemory();
    ++n;
  }
}

void dark(benchmark::State& state) {
  correction_chain chain;
  chain.set_dark(dark_image(), 100.0);
  run_chain(state, chain);
}

void correct(benchmark::State& state) {
  correction_chain chain;
  chain.set_dark(dark_image(), 100.0);
  chain.set_gain(gain_image());
  const defectmap defects = spread_defects();
  if (!chain.set_defectmap_region(&defects, 0, 0)) state.SkipWithError("no defect on the sensor");
  run_chain(state, chain);
}

// The bare loops' frames and the 16-bit image they subtract, one set for all of them.
struct bare_images {
  frame_ring sources;
  frame_ring destinations;
  frame_ring subtracted;
};
bare_images& shared_bare_images() {
  static bare_images images;
  return images;
}

// Each frame's 16-bit samples through a bare rule of the sample, the subtracted image's sample at the
// same place and the place, without the correction's arithmetic rules: the traffic alone.
template <class Rule>
void run_bare(benchmark::State& state, Rule rule) {
  bare_images& images = shared_bare_images();
  constexpr size_t samples = size_t{side} * side;
  const uint16_t* dark = images.subtracted.pixels.data();
  int64_t n = 0;
  for (auto _ : state) {
    const uint16_t* in = images.sources.pixels.data() + (n % ring_frames) * samples;
    uint16_t* out = images.destinations.pixels.data() + (n % ring_frames) * samples;
    for (size_t i = 0; i < samples; ++i) out[i] = rule(in[i], dark[i], i);
    benchmark::ClobberMemory();
    ++n;
  }
}

// The dark subtraction's traffic: a 16-bit image subtracted, wrapping, as the dark image read in
// whole numbers of two bytes is.
void bare_subtraction(benchmark::State& state) {
  run_bare(state, [](uint16_t pixel, uint16_t dark, size_t) { return static_cast<uint16_t>(pixel - dark); });
}

// The correction's traffic: the same times a gain image of doubles, as the correction reads its whole
// dark values and its gains.
void bare_correction(benchmark::State& state) {
  static const std::vector<double> gains(size_t{side} * side, 1.25);
  const double* gain = gains.data();
  run_bare(state, [gain](uint16_t pixel, uint16_t dark, size_t i) {
    return static_cast<uint16_t>(static_cast<int32_t>(static_cast<uint16_t>(pixel - dark) * gain[i]));
  });
}

BENCHMARK(dark)->UseRealTime()->MinTime(0.5);
BENCHMARK(bare_subtraction)->Name("bare-subtraction")->UseRealTime()->MinTime(0.5);
BENCHMARK(correct)->UseRealTime()->MinTime(0.5);
BENCHMARK(bare_correction)->Name("bare-correction")->UseRealTime()->MinTime(0.5);

const ratio_registration dark_row{"dark", "memcpy", 1.25};
const ratio_registration correct_row{"correct", "memcpy", 3.0};

}  // namespace
}  // namespace zyra::bench
