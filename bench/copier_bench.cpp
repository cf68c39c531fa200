// The frame copier's conversions on 2048 x 2048 frames of 16-bit samples, one thread, each frame
// taken from a ring larger than the cache, against memcpy of the same frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frames/frame_copier.h"
#include "ratio_table.h"

namespace zyra::bench {
namespace {

// Times one framecopier over rings of frames held in memory. Each conversion benchmark picks a
// source ring, pixel kind, form bits and row pitch, and hands them to a shared loop, which sets up
// the copier before timing and then steps source and destination together, one frame an iteration.
// The memcpy benchmark walks the same wide rings and gives the time that the ratio rows at the end
// divide by.
constexpr int32_t side = 2048;
constexpr int32_t ring_frames = 8;  // 8 x 8 MiB each way: well beyond a 32 MiB cache
constexpr int32_t wide_row_bytes = side * 2;
constexpr int32_t packed_row_bytes = side * 3 / 2;

struct frame_ring {
  int32_t frame_bytes;
  std::vector<uint8_t> bytes;
  explicit frame_ring(int32_t frame) : frame_bytes(frame), bytes(static_cast<size_t>(frame) * ring_frames) {
    // The product is shifted, then cut to its low byte: i = 1 gives 2654435761 >> 13 = 324027,
    // stored as 187.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  }
  // Wraps round the ring, so n may grow without limit: in a wide ring n = 9 is slot 1, at byte
  // 8388608.
  uint8_t* frame(int64_t n) { return bytes.data() + (n % ring_frames) * frame_bytes; }
};

frame_ring& wide_sources() {
  static frame_ring ring(wide_row_bytes * side);
  return ring;
}
frame_ring& packed_sources() {
  static frame_ring ring(packed_row_bytes * side);
  return ring;
}
frame_ring& destinations() {
  static frame_ring ring(wide_row_bytes * side);
  return ring;
}

// One copier serves every conversion and is set up afresh on each call, so no benchmark depends on
// which ran before it.
framecopier& copier_for(int32_t kind) {
  static framecopier copier;
  copier.set_geometry({.size = 28, .frame_width = side, .frame_height = side, .pixel_kind = kind}).ignore();
  const uint32_t identity = 0x8000000F | static_cast<uint32_t>(packing::low_first);
  copier.build_lut({.flags = identity, .input_high = 4095, .output_high = 4095}).ignore();
  copier.build_display_lut({.flags = 0x8000000F, .input_high = 65535, .output_high = 255}).ignore();
  copier.set_filter(3, {}, 100, 1.0);
  return copier;
}

void run_copies(benchmark::State& state, frame_ring& sources, int32_t source_row_bytes, int32_t kind, uint32_t form,
                int32_t destination_row_bytes, copy_options options = {}) {
  framecopier& copier = copier_for(kind);
  const copy_window window{.width = side, .height = side};
  int64_t n = 0;
  for (auto _ : state) {
    copier.copy_region(form, destinations().frame(n), destination_row_bytes, sources.frame(n), source_row_bytes, window,
                       options);
    // Makes the compiler treat the written frame as read, so the copy cannot be optimised away.
    benchmark::ClobberMemory();
    ++n;
  }
}

constexpr uint32_t plain = static_cast<uint32_t>(frame_path::plain);

void memcpy_frame(benchmark::State& state) {
  frame_ring& sources = wide_sources();
  int64_t n = 0;
  for (auto _ : state) {
    std::memcpy(destinations().frame(n), sources.frame(n), static_cast<size_t>(sources.frame_bytes));
    benchmark::ClobberMemory();
    ++n;
  }
}
void unpack(benchmark::State& state) {
  run_copies(state, packed_sources(), packed_row_bytes, static_cast<int32_t>(pixel_kind::mono12p),
             static_cast<uint32_t>(frame_path::packed12) | static_cast<uint32_t>(unpack_mode::mono12p), wide_row_bytes);
}
void mirror(benchmark::State& state) {
  run_copies(state, wide_sources(), wide_row_bytes, 2, plain | 0x10000, wide_row_bytes);
}
void rotate(benchmark::State& state) {
  run_copies(state, wide_sources(), wide_row_bytes, 2, plain | 0x40000, wide_row_bytes);
}
void filter(benchmark::State& state) {
  run_copies(state, wide_sources(), wide_row_bytes, 2, plain, wide_row_bytes, {.processing = copy_processing::filter});
}
// The pitch of `side` bytes leaves one byte a sample, so a frame fills only the first 4 MiB of its
// 8 MiB slot.
void display(benchmark::State& state) { run_copies(state, wide_sources(), wide_row_bytes, 2, plain | 0x100000, side); }

// The name must stay "memcpy": rows find their baseline by it, and main leaves out a row whose
// name has no time.
BENCHMARK(memcpy_frame)->Name("memcpy")->UseRealTime()->MinTime(0.5);
BENCHMARK(unpack)->UseRealTime()->MinTime(0.5);
BENCHMARK(mirror)->UseRealTime()->MinTime(0.5);
BENCHMARK(rotate)->UseRealTime()->MinTime(0.5);
BENCHMARK(filter)->UseRealTime()->MinTime(0.5);
BENCHMARK(display)->UseRealTime()->MinTime(0.5);

// Unpacking reads 6 MiB a frame where memcpy reads 8; both write 8. Targets are printed beside the
// ratio and do not affect the exit code.
const ratio_registration unpack_row{"unpack", "memcpy", 0.90};
const ratio_registration mirror_row{"mirror", "memcpy", 1.05};
const ratio_registration rotate_row{"rotate", "memcpy", 2.5};
const ratio_registration filter_row{"filter", "memcpy", 1.8};
const ratio_registration display_row{"display", "memcpy", 1.8};

}  // namespace
}  // namespace zyra::bench
