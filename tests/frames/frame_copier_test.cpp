#include "frames/frame_copier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace zyra {
namespace {

constexpr uint32_t plain_form = static_cast<uint32_t>(frame_path::plain);
constexpr uint32_t unpack_form =
    static_cast<uint32_t>(frame_path::packed12) | static_cast<uint32_t>(unpack_mode::mono12p);
constexpr uint32_t identity_low_first = 0x8000000F | static_cast<uint32_t>(packing::low_first);

// A frame whose every sample tells where it lies: row r, column c holds r * 100 + c.
struct test_frame {
  int32_t width, height, sample_bytes;
  std::vector<uint8_t> bytes;
  test_frame(int32_t w, int32_t h, int32_t sample) : width(w), height(h), sample_bytes(sample) {
    bytes.resize(static_cast<size_t>(w) * h * sample);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) put(r, c, static_cast<uint16_t>(r * 100 + c));
  }
  int32_t row_bytes() const { return width * sample_bytes; }
  void put(int32_t r, int32_t c, uint16_t v) {
    uint8_t* p = bytes.data() + static_cast<size_t>(r) * row_bytes() + c * sample_bytes;
    if (sample_bytes == 1)
      *p = static_cast<uint8_t>(v);
    else
      store_u16(p, v);
  }
};

// Packs 12-bit values two to three bytes, the even pixel's low byte first.
std::vector<uint8_t> pack_low_first(const std::vector<uint16_t>& values) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < values.size(); i += 2) {
    const uint16_t a = values[i], b = i + 1 < values.size() ? values[i + 1] : 0;
    out.push_back(static_cast<uint8_t>(a));
    out.push_back(static_cast<uint8_t>((a >> 8 & 0xF) | (b & 0xF) << 4));
    out.push_back(static_cast<uint8_t>(b >> 4));
  }
  return out;
}

uint16_t word(const std::vector<uint8_t>& v, size_t index) { return load_u16(v.data() + 2 * index); }

struct copier_test : ::testing::Test {
  framecopier copier;
  void geometry(int32_t kind, int32_t width, int32_t height) {
    ASSERT_EQ(copier.set_geometry({.size = 28, .frame_width = width, .frame_height = height, .pixel_kind = kind}),
              ZYRA_OK);
  }
};

TEST_F(copier_test, GeometryRecordShorterThanItsFieldsIsRefused) {
  EXPECT_EQ(copier.set_geometry({.size = 27}), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(copier.set_geometry({.size = 28, .frame_height = 8}), ZYRA_OK);
  EXPECT_EQ(copier.geometry().frame_height, 8);
}

// Each orientation places each window pixel as the orientation rule says, for 8 and 16-bit samples,
// in a small window and in windows of several 8 x 8 blocks with ragged ends.
TEST_F(copier_test, WindowsLandByOrientation) {
  for (int32_t bytes : {1, 2})
    for (const copy_window window :
         {copy_window{.x = 2, .y = 1, .width = 5, .height = 3}, copy_window{.x = 1, .y = 2, .width = 19, .height = 13},
          copy_window{.x = 1, .y = 1, .width = 21, .height = 45}}) {
      geometry(bytes == 1 ? 1 : 2, 24, 48);
      const test_frame frame(24, 48, bytes);
      const int32_t w = window.width, h = window.height, pitch = 128;
      // Destinations on 16 bytes and 6 past them: the turned blocks' stores meet rows that start on
      // 16 bytes and rows that do not, both for rows that run forward and back.
      for (const int32_t shift : {0, 6})
        for (uint32_t code = 0; code < 8; ++code) {
          const int32_t dest_width = code >= 4 ? h : w;
          std::vector<uint8_t> storage(pitch * 48 + 16, 0xEE);
          const size_t start = (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16 + shift;
          uint8_t* const dest = storage.data() + start;
          copier.copy_region(plain_form | code << 16, dest, pitch, frame.bytes.data(), frame.row_bytes(), window);
          for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c) {
              const int32_t rows[] = {r, r, h - 1 - r, h - 1 - r, c, w - 1 - c, w - 1 - c, c};
              const int32_t cols[] = {c, w - 1 - c, c, w - 1 - c, h - 1 - r, h - 1 - r, r, r};
              const uint8_t* p = dest + rows[code] * pitch + cols[code] * bytes;
              const uint16_t got = bytes == 1 ? *p : load_u16(p);
              const int32_t value = (r + window.y) * 100 + c + window.x;
              ASSERT_EQ(got, static_cast<uint16_t>(value & (bytes == 1 ? 0xFF : 0xFFFF)))
                  << "code " << code << " bytes " << bytes << " width " << w << " at " << r << "," << c;
            }
          EXPECT_EQ(dest[dest_width * bytes], 0xEE) << "nothing beyond the window's row, code " << code;
        }
    }
}

// Two-half sensors: output rows below H/2 come from the first part, the rest from the second, and a
// window across H/2 continues without a gap.
TEST_F(copier_test, SplitArrangementsReorderRows) {
  const int32_t h = 8;
  geometry(2, 4, h);
  const test_frame frame(4, h, 2);
  struct row {
    uint32_t code;
    int32_t first[4], second[4];
  };
  for (const row& a :
       {row{1, {6, 4, 2, 0}, {1, 3, 5, 7}}, row{2, {0, 2, 4, 6}, {7, 5, 3, 1}}, row{3, {0, 2, 4, 6}, {1, 3, 5, 7}},
        row{4, {6, 4, 2, 0}, {7, 5, 3, 1}}, row{5, {0, 1, 2, 3}, {4, 5, 6, 7}}}) {
    std::vector<uint8_t> out(8 * 6);
    copier.copy_region(plain_form | a.code << 28, out.data(), 8, frame.bytes.data(), 8,
                       {.x = 0, .y = 1, .width = 4, .height = 6});
    for (int32_t r = 0; r < 6; ++r) {
      const int32_t output = r + 1;
      const int32_t source = output < 4 ? a.first[output] : a.second[output - 4];
      EXPECT_EQ(word(out, r * 4 + 1), source * 100 + 1) << "arrangement " << a.code << " row " << r;
    }
  }
}

TEST_F(copier_test, PackedPlainCopyTakesWholeGroups) {
  geometry(5, 8, 2);
  std::vector<uint8_t> frame(24);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> out(12, 0xEE);
  copier.copy_region(plain_form, out.data(), 6, frame.data(), 12, {.x = 3, .y = 0, .width = 5, .height = 2});
  // Start column 3 converts to byte 3, five pixels to two groups.
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), (std::vector<uint8_t>{3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(out[6], 15);
}

TEST(sample_tables, RampMapsRangesAndHoldsEnds) {
  std::vector<uint16_t> table(65536);
  fill_ramp(std::span<uint16_t, 65536>(table.data(), 65536),
            {.flags = 0x8000000F, .input_low = 100, .input_high = 199, .output_low = 0, .output_high = 99});
  EXPECT_EQ(table[99], 0);
  EXPECT_EQ(table[150], 50);
  EXPECT_EQ(table[200], 99);
  EXPECT_EQ(table[65535], 99);
  // Ranges of any int32: only the 65,536 entries are written, differences do not overflow.
  fill_ramp(std::span<uint16_t, 65536>(table.data(), 65536), {.flags = 0x8000000F,
                                                              .input_low = INT32_MIN,
                                                              .input_high = INT32_MAX,
                                                              .output_low = INT32_MIN,
                                                              .output_high = INT32_MAX});
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[1000], 1000);
  fill_ramp(std::span<uint16_t, 65536>(table.data(), 65536),
            {.flags = 0x8000000F, .input_low = 70000, .input_high = -5, .output_low = 7, .output_high = 0x12345});
  EXPECT_EQ(table[0], 7);
  EXPECT_EQ(table[65535], 7);
}

// 12-bit packed samples unpack through the tables: an odd window start and an odd width.
TEST_F(copier_test, UnpacksPackedWindows) {
  geometry(5, 10, 2);
  std::vector<uint16_t> values(20);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(4000 - 97 * i);
  const std::vector<uint8_t> packed = pack_low_first(values);
  ASSERT_EQ(copier.build_lut({.flags = identity_low_first, .input_high = 4095, .output_high = 4095}), ZYRA_OK);
  std::vector<uint8_t> out(2 * 2 * 5 + 2, 0xEE);
  copier.copy_region(unpack_form, out.data(), 10, packed.data(), 15, {.x = 3, .y = 0, .width = 5, .height = 2});
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 5; ++c) EXPECT_EQ(word(out, r * 5 + c), values[r * 10 + 3 + c]) << r << "," << c;
  EXPECT_EQ(out[20], 0xEE);

  // A ramp that is not the identity goes through the tables: 0..4095 onto 0..255.
  ASSERT_EQ(copier.build_lut({.flags = identity_low_first, .input_high = 4095, .output_high = 255}), ZYRA_OK);
  copier.copy_region(unpack_form, out.data(), 10, packed.data(), 15, {.x = 3, .y = 0, .width = 5, .height = 2});
  EXPECT_EQ(word(out, 0), values[3] / 16);
}

TEST_F(copier_test, ChangeOfPackingAloneRebuildsTheTables) {
  geometry(5, 2, 1);
  const std::vector<uint8_t> group{0x12, 0x34, 0x56};
  std::vector<uint8_t> out(4);
  ASSERT_EQ(copier.build_lut({.flags = identity_low_first, .input_high = 4095, .output_high = 4095}), ZYRA_OK);
  copier.copy_region(unpack_form, out.data(), 4, group.data(), 3, {.width = 2, .height = 1});
  EXPECT_EQ(word(out, 0), 0x412);
  EXPECT_EQ(word(out, 1), 0x563);
  const uint32_t high_first = 0x8000000F | static_cast<uint32_t>(packing::high_first);
  ASSERT_EQ(copier.build_lut({.flags = high_first, .input_high = 4095, .output_high = 4095}), ZYRA_OK);
  copier.copy_region(unpack_form, out.data(), 4, group.data(), 3, {.width = 2, .height = 1});
  EXPECT_EQ(word(out, 0), 0x124);
  const uint32_t split_odd = 0x8000000F | static_cast<uint32_t>(packing::split_odd);
  ASSERT_EQ(copier.build_lut({.flags = split_odd, .input_high = 4095, .output_high = 4095}), ZYRA_OK);
  copier.copy_region(unpack_form, out.data(), 4, group.data(), 3, {.width = 2, .height = 1});
  EXPECT_EQ(word(out, 1), 0x356);
  // Switched off under another packing and on again with it: the tables follow.
  ASSERT_EQ(copier.build_lut({.flags = 0x0F | static_cast<uint32_t>(packing::low_first)}), ZYRA_OK);
  ASSERT_EQ(copier.build_lut({.flags = identity_low_first, .input_high = 4095, .output_high = 4095}), ZYRA_OK);
  copier.copy_region(unpack_form, out.data(), 4, group.data(), 3, {.width = 2, .height = 1});
  EXPECT_EQ(word(out, 1), 0x563);
}

TEST_F(copier_test, UnpackingWithoutTablesCopiesNothing) {
  geometry(5, 2, 1);
  const std::vector<uint8_t> group{0x12, 0x34, 0x56};
  std::vector<uint8_t> out(4, 0xEE);
  copier.copy_region(unpack_form, out.data(), 4, group.data(), 3, {.width = 2, .height = 1});
  ASSERT_EQ(copier.build_lut({.flags = 0x0F, .input_high = 4095, .output_high = 4095}), ZYRA_OK);
  EXPECT_FALSE(copier.lut_on());
  copier.copy_region(unpack_form, out.data(), 4, group.data(), 3, {.width = 2, .height = 1});
  EXPECT_EQ(out, std::vector<uint8_t>(4, 0xEE));
}

// Two-half packing: group k holds pixel k of the left half and pixel half + k of the right half.
TEST_F(copier_test, TwoHalfUnpackingInterleavesTheHalves) {
  geometry(3, 8, 1);
  const std::vector<uint16_t> values{10, 50, 11, 51, 12, 52, 13, 53};  // (left k, right k) pairs
  const std::vector<uint8_t> packed = pack_low_first(values);
  ASSERT_EQ(copier.build_lut({.flags = identity_low_first, .input_high = 4095, .output_high = 4095}), ZYRA_OK);
  std::vector<uint8_t> out(12);
  copier.copy_region(static_cast<uint32_t>(frame_path::packed12) | static_cast<uint32_t>(unpack_mode::two_half),
                     out.data(), 12, packed.data(), 12, {.x = 2, .y = 0, .width = 6, .height = 1});
  const std::vector<uint16_t> expected{12, 13, 50, 51, 52, 53};
  for (size_t c = 0; c < expected.size(); ++c) EXPECT_EQ(word(out, c), expected[c]) << c;
}

// Bitmaps: 16-bit samples through the display table, bottom-up; once or three times a pixel.
TEST_F(copier_test, DisplayConversionWritesBottomUp) {
  geometry(2, 3, 2);
  test_frame frame(3, 2, 2);
  ASSERT_EQ(copier.build_display_lut({.flags = 0x8000000F, .input_high = 255, .output_high = 255}), ZYRA_OK);
  std::vector<uint8_t> grey(8, 0xEE);
  copier.copy_region(plain_form | 0x100000, grey.data(), 4, frame.bytes.data(), 6, {.width = 3, .height = 2});
  EXPECT_EQ(grey, (std::vector<uint8_t>{100, 101, 102, 0xEE, 0, 1, 2, 0xEE}));
  copier.copy_region(plain_form | 0x110000, grey.data(), 4, frame.bytes.data(), 6, {.width = 3, .height = 2});
  EXPECT_EQ(grey, (std::vector<uint8_t>{102, 101, 100, 0xEE, 2, 1, 0, 0xEE})) << "mirrored, then bottom-up";
  std::vector<uint8_t> rgb(18);
  copier.copy_region(plain_form | 0x200000, rgb.data(), 9, frame.bytes.data(), 6, {.width = 3, .height = 2});
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 9),
            (std::vector<uint8_t>{100, 100, 100, 101, 101, 101, 102, 102, 102}));

  // A packed frame converts to the bitmap too, never to 16-bit samples in an 8-bit destination.
  geometry(5, 2, 1);
  const std::vector<uint8_t> packed = pack_low_first({200, 7});
  ASSERT_EQ(copier.build_lut({.flags = identity_low_first, .input_high = 4095, .output_high = 4095}), ZYRA_OK);
  std::vector<uint8_t> two(4, 0xEE);
  copier.copy_region(unpack_form | 0x100000, two.data(), 4, packed.data(), 3, {.width = 2, .height = 1});
  EXPECT_EQ(two, (std::vector<uint8_t>{200, 7, 0xEE, 0xEE}));

  std::vector<uint8_t> none(8, 0xEE);
  copier.copy_region(plain_form | 0x300000, none.data(), 4, frame.bytes.data(), 6, {.width = 3, .height = 2});
  EXPECT_EQ(none, std::vector<uint8_t>(8, 0xEE));
}

TEST_F(copier_test, DisplayTableIsRebuiltOnlyOnAChange) {
  geometry(1, 1, 1);
  const uint8_t sample = 128;
  uint8_t out = 0;
  ASSERT_EQ(copier.build_display_lut({.flags = 0x8000000F, .input_high = 255, .output_high = 255}), ZYRA_OK);
  copier.copy_region(plain_form | 0x100000, &out, 1, &sample, 1, {.width = 1, .height = 1});
  EXPECT_EQ(out, 128);
  // Only the output low changes (bit 2): the cached high stays, the ramp is rebuilt from the setting.
  ASSERT_EQ(copier.build_display_lut({.flags = 0x80000004, .input_high = 255, .output_low = 100, .output_high = 255}),
            ZYRA_OK);
  copier.copy_region(plain_form | 0x100000, &out, 1, &sample, 1, {.width = 1, .height = 1});
  EXPECT_EQ(out, 100 + 156 * 128 / 256);
  // A value whose bit is clear is no change.
  ASSERT_EQ(copier.build_display_lut({.flags = 0x80000004, .input_high = 10, .output_low = 100, .output_high = 20}),
            ZYRA_OK);
  copier.copy_region(plain_form | 0x100000, &out, 1, &sample, 1, {.width = 1, .height = 1});
  EXPECT_EQ(out, 100 + 156 * 128 / 256);
}

TEST_F(copier_test, NullPointersAndForeignBlocksAreRefused) {
  uint8_t byte = 0;
  EXPECT_EQ(copier.copy_frame(nullptr, 1, std::span<const uint8_t>(&byte, 1), 1, plain_form, {}), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(copier.copy_frame(&byte, 1, {}, 1, plain_form, {}), ZYRAERR_INVALIDPARAM);
  std::vector<uint8_t> block(128);
  std::memcpy(block.data(), "VTRI", 4);
  block[7] = 1;
  block[12] = 128;
  block[16] = 2;
  EXPECT_EQ(copier.copy_frame(&byte, 1, block, 1, static_cast<uint32_t>(frame_path::reduced), {}), ZYRAERR_NOTSUPPORT);
  block[12] = 129;  // the size word does not fit the buffer
  EXPECT_EQ(copier.copy_frame(&byte, 1, block, 1, static_cast<uint32_t>(frame_path::reduced), {}), ZYRAERR_BLOCKSIZE);
}

// A frame whose bytes from an offset arrive as a chunk: copying the frame without them and then
// the chunk gives what the whole frame would have given.
TEST_F(copier_test, ChunksLandWhereTheWholeFrameWouldHave) {
  struct row {
    int32_t kind;
    uint32_t form;
    int32_t row_bytes;
  };
  ASSERT_EQ(copier.build_lut({.flags = identity_low_first, .input_high = 4095, .output_high = 4095}), ZYRA_OK);
  ASSERT_EQ(copier.build_display_lut({.flags = 0x8000000F, .input_high = 4095, .output_high = 255}), ZYRA_OK);
  for (const row& r : {row{2, plain_form | 0x10000, 32}, row{2, plain_form | 0x40000, 32},
                       row{2, plain_form | 0x200000, 32}, row{2, plain_form | 0x30000001, 32},
                       row{1, plain_form | 0x70000, 16}, row{5, unpack_form, 24}, row{5, plain_form, 24}}) {
    geometry(r.kind, 16, 8);
    std::vector<uint8_t> whole(static_cast<size_t>(r.row_bytes) * 8);
    for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> holed = whole;
    const int64_t offset = r.row_bytes * 2 + 5, length = r.row_bytes * 3 + 2;
    std::fill_n(holed.begin() + offset, length, 0);
    const std::span<const uint8_t> chunk(whole.data() + offset, length);
    const copy_window window{.x = 3, .y = 1, .width = 10, .height = 6};
    std::vector<uint8_t> expected(64 * 16), pieced(64 * 16);
    copier.copy_region(r.form, expected.data(), 64, whole.data(), r.row_bytes, window);
    copier.copy_region(r.form, pieced.data(), 64, holed.data(), r.row_bytes, window);
    ASSERT_EQ(copier.copy_chunk(pieced.data(), 64, holed.data(), r.row_bytes, r.form, window, chunk, offset), ZYRA_OK);
    EXPECT_EQ(pieced, expected) << "kind " << r.kind << " form " << std::hex << r.form;
  }
  uint8_t byte = 0;
  EXPECT_EQ(copier.copy_chunk(nullptr, 1, &byte, 1, plain_form, {}, {}, 0), ZYRAERR_INVALIDPARAM);
}

// The pool unpacks a tall window in four parts; the rows are those of a copy on one thread.
TEST_F(copier_test, WorkersShareTallWindows) {
  const int32_t width = 64, height = 67;
  geometry(5, width, height);
  std::vector<uint16_t> values(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>((i * 2654435761u) & 0xFFF);
  const std::vector<uint8_t> packed = pack_low_first(values);
  ASSERT_EQ(copier.build_lut({.flags = identity_low_first, .input_high = 4095, .output_high = 4095}), ZYRA_OK);
  std::vector<uint8_t> alone(values.size() * 2), shared(values.size() * 2);
  const copy_window window{.width = width, .height = height};
  copier.copy_region(unpack_form, alone.data(), width * 2, packed.data(), width * 3 / 2, window);
  copier.start_workers();
  EXPECT_TRUE(copier.workers_on());
  copier.copy_region(unpack_form | 0x10000, shared.data(), width * 2, packed.data(), width * 3 / 2, window);
  copier.copy_region(unpack_form, shared.data(), width * 2, packed.data(), width * 3 / 2, window);
  EXPECT_EQ(shared, alone);
  for (size_t i = 0; i < values.size(); i += 97) EXPECT_EQ(word(shared, i), values[i]);
}

// Mirrored 16-bit frames just below and at the size whose stores are streamed past the caches, on
// one thread and shared by the pool, into rows of an odd number of pixels that start on a vector or
// two bytes past one: every pixel lands at its mirrored column.
TEST_F(copier_test, MirroredFramesAroundTheStreamedSizePutEveryPixelInPlace) {
  constexpr int32_t width = 1025, vector_bytes = 32, row_bytes = 2 * width;
  constexpr uint32_t mirror = 1;
  std::vector<uint16_t> values(static_cast<size_t>(width) * 2047);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  std::vector<uint8_t> source(values.size() * 2);
  for (size_t i = 0; i < values.size(); ++i) store_u16(source.data() + 2 * i, values[i]);
  for (const bool workers : {false, true}) {
    if (workers) copier.start_workers();
    for (const int32_t height : {2046, 2047})  // 4 MiB lies between them
      for (const int32_t shift : {0, 2}) {
        geometry(2, width, height);
        std::vector<uint8_t> storage(static_cast<size_t>(row_bytes) * height + 2 * vector_bytes, 0xEE);
        const size_t start = (vector_bytes - reinterpret_cast<uintptr_t>(storage.data()) % vector_bytes) % vector_bytes;
        uint8_t* const dest = storage.data() + start + shift;
        copier.copy_region(plain_form | mirror << 16, dest, row_bytes, source.data(), row_bytes,
                           {.width = width, .height = height});
        int32_t wrong = 0;
        for (int32_t r = 0; r < height; ++r)
          for (int32_t c = 0; c < width; ++c)
            wrong += load_u16(dest + r * row_bytes + 2 * (width - 1 - c)) != values[static_cast<size_t>(r) * width + c];
        EXPECT_EQ(wrong, 0) << "workers " << workers << " height " << height << " shift " << shift;
        EXPECT_EQ(dest[row_bytes * height], 0xEE) << "nothing beyond the frame";
      }
  }
}

// The copy worker and a host thread copy through one copier while the host hands in new display
// settings: each copy sees whole tables, and only one of them uses the pool.
TEST_F(copier_test, CopiesFromTwoThreadsShareOneCopier) {
  const int32_t width = 32, height = 40;
  geometry(5, width, height);
  std::vector<uint16_t> values(static_cast<size_t>(width) * height, 0x123);
  const std::vector<uint8_t> packed = pack_low_first(values);
  ASSERT_EQ(copier.build_lut({.flags = identity_low_first, .input_high = 4095, .output_high = 4095}), ZYRA_OK);
  copier.start_workers();
  const copy_window window{.width = width, .height = height};
  const auto copies = [&](uint32_t form, int32_t row_bytes, int32_t rounds) {
    std::vector<uint8_t> out(static_cast<size_t>(row_bytes) * height);
    for (int32_t i = 0; i < rounds; ++i) {
      if (form & 0x100000)
        copier.build_display_lut({.flags = 0x8000000F, .input_high = 4095 - i % 2, .output_high = 255}).ignore();
      copier.copy_region(form, out.data(), row_bytes, packed.data(), width * 3 / 2, window);
    }
    return out;
  };
  std::vector<uint8_t> from_worker;
  std::thread worker([&] { from_worker = copies(unpack_form, width * 2, 50); });
  const std::vector<uint8_t> bitmap = copies(unpack_form | 0x100000, width, 50);
  worker.join();
  EXPECT_EQ(word(from_worker, 5), 0x123);
  EXPECT_EQ(bitmap[5], 0x123 * 256 / 4096);
}

TEST(converted_buffer, RowsRoundUpAndTheBlockGrowsOnly) {
  lockedbuf buffer;
  EXPECT_EQ(buffer.lock(), nullptr);
  ASSERT_TRUE(buffer.resize(5, 3, 8));
  EXPECT_EQ(buffer.row_bytes(), 8);
  EXPECT_EQ(buffer.size(), 24);
  uint8_t* first = buffer.lock();
  ASSERT_NE(first, nullptr);
  buffer.unlock();
  ASSERT_TRUE(buffer.resize(2, 2, 16));
  EXPECT_EQ(buffer.capacity(), 24);
  EXPECT_EQ(buffer.lock(), first);
  buffer.unlock();
  buffer.free();
  EXPECT_EQ(buffer.capacity(), 0);
  EXPECT_EQ(buffer.lock(), nullptr);
}

}  // namespace
}  // namespace zyra
