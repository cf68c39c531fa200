#include <gtest/gtest.h>

#include <vector>

#include "image_fixture.h"
#include "imageops/tiff_format.h"

namespace zyra {
namespace {

using test::test_image;

uint32_t le(const std::vector<uint8_t>& f, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(f[at + i]) << (8 * i);
  return v;
}

// A big-endian directory written by hand, entry by entry.
struct big_endian_file {
  std::vector<uint8_t> bytes;

  explicit big_endian_file(uint16_t entries)
      : bytes{'M', 'M', 0, 42, 0, 0, 0, 8, uint8_t(entries >> 8), uint8_t(entries)} {}
  void entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    const uint8_t e[12] = {uint8_t(tag >> 8),    uint8_t(tag),         uint8_t(type >> 8),  uint8_t(type),
                           uint8_t(count >> 24), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count),
                           uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    bytes.insert(bytes.end(), e, e + 12);
  }
  // A SHORT lies in the first two bytes of the value field.
  void short_entry(uint16_t tag, uint16_t value) { entry(tag, TIFFTYPE_SHORT, 1, uint32_t(value) << 16); }
  // Ends the directory and pads the file up to `data_at`, where the caller's data follows.
  void end_directory(size_t data_at) {
    bytes.insert(bytes.end(), 4, 0);
    bytes.resize(data_at, 0);
  }
  void append(std::initializer_list<uint8_t> data) { bytes.insert(bytes.end(), data); }
};

// 16-bit samples in two PackBits strips: the offsets are two LONGs beyond the directory, the byte
// counts two SHORTs inside their entry.
std::vector<uint8_t> big_endian_packbits_file() {
  big_endian_file f(6);
  f.short_entry(TIFFTAG_IMAGEWIDTH, 2);
  f.short_entry(TIFFTAG_IMAGELENGTH, 2);
  f.short_entry(TIFFTAG_BITSPERSAMPLE, 16);
  f.short_entry(TIFFTAG_COMPRESSION, TIFF_COMPRESSION_PACKBITS);
  f.entry(TIFFTAG_STRIPOFFSETS, TIFFTYPE_LONG, 2, 90);
  f.entry(TIFFTAG_STRIPBYTECOUNTS, TIFFTYPE_SHORT, 2, (5u << 16) | 4u);
  f.end_directory(90);
  f.append({0, 0, 0, 98, 0, 0, 0, 103});
  // Row 0: the literal bytes 01 02 03 04; row 1: a run of three zeros, then the literal 05.
  f.append({3, 1, 2, 3, 4});
  f.append({static_cast<uint8_t>(-2), 0});
  f.append({0, 5});
  return f.bytes;
}

// Two floating-point samples of `bits` bits in one uncompressed strip: 1.5 and -2 when they are single.
std::vector<uint8_t> big_endian_float_file(uint16_t bits) {
  big_endian_file f(5);
  f.short_entry(TIFFTAG_IMAGEWIDTH, 2);
  f.short_entry(TIFFTAG_IMAGELENGTH, 1);
  f.short_entry(TIFFTAG_BITSPERSAMPLE, bits);
  f.short_entry(TIFFTAG_SAMPLEFORMAT, TIFF_SAMPLEFORMAT_FLOAT);
  f.entry(TIFFTAG_STRIPOFFSETS, TIFFTYPE_LONG, 1, 80);
  f.end_directory(80);
  f.append({0x3F, 0xC0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  return f.bytes;
}

TEST(TiffFormat, ADoubleImageIsWrittenWithTheStatedHeaderAndReadBackBitForBit) {
  test_image<double> image(3, 2, {1.5, -2.25, 1e300, 0, 7, 8}, test::rows::padded);
  std::vector<uint8_t> file;
  ASSERT_EQ(calibfile_write_tiff(image.image, file).code(), IMGERR_OK);
  ASSERT_EQ(file.size(), TIFF_HEADER_BYTES + 3 * 8 * 2);
  EXPECT_EQ(le(file, 8, 2), 15u);
  EXPECT_EQ(le(file, 10 + 3 * 12 + 8, 2), 64u);  // BitsPerSample
  EXPECT_EQ(le(file, 10 + 14 * 12 + 8, 2), 3u);  // SampleFormat: floating point
  calibimage read;
  ASSERT_EQ(calibfile_read_tiff(file, read).code(), IMGERR_OK);
  ASSERT_EQ(read.pixeltype, IMGTYPE_F64);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(load_pixel<double>(read.row(y) + 8 * x), image.at(x, y));
}

TEST(TiffFormat, SinglePrecisionSamplesAreWidened) {
  test_image<float> image(2, 1, {0.1f, -3.5f});
  std::vector<uint8_t> file;
  ASSERT_EQ(calibfile_write_tiff(image.image, file).code(), IMGERR_OK);
  calibimage read;
  ASSERT_EQ(calibfile_read_tiff(file, read).code(), IMGERR_OK);
  ASSERT_EQ(read.pixeltype, IMGTYPE_F64);
  EXPECT_EQ(load_pixel<double>(read.row(0)), static_cast<double>(0.1f));
  EXPECT_EQ(load_pixel<double>(read.row(0) + 8), -3.5);
  test_image<uint8_t> wide(1, 1);
  wide.image.width = 70000;
  EXPECT_EQ(calibfile_write_tiff(wide.image, file).code(), CALIBFILE_TOOLARGE);
}

TEST(TiffFormat, BigEndianPackBitsStripsLoad) {
  calibimage read;
  ASSERT_EQ(calibfile_read_tiff(big_endian_packbits_file(), read).code(), IMGERR_OK);
  ASSERT_EQ(read.pixeltype, IMGTYPE_U16);
  EXPECT_EQ(load_pixel<uint16_t>(read.row(0)), 0x0102);
  EXPECT_EQ(load_pixel<uint16_t>(read.row(0) + 2), 0x0304);
  EXPECT_EQ(load_pixel<uint16_t>(read.row(1) + 2), 0x0005);
}

TEST(TiffFormat, BigEndianSinglePrecisionLoadsAndDoublePrecisionIsRefused) {
  calibimage read;
  ASSERT_EQ(calibfile_read_tiff(big_endian_float_file(32), read).code(), IMGERR_OK);
  ASSERT_EQ(read.pixeltype, IMGTYPE_F64);
  EXPECT_EQ(load_pixel<double>(read.row(0)), 1.5);
  EXPECT_EQ(load_pixel<double>(read.row(0) + 8), -2.0);
  EXPECT_EQ(calibfile_read_tiff(big_endian_float_file(64), read).code(), CALIBFILE_UNSUPPORTED);
  EXPECT_EQ(calibfile_read_tiff(big_endian_float_file(16), read).code(), CALIBFILE_UNSUPPORTED);
}

TEST(TiffFormat, DamagedFilesFailWithoutAHugeAllocation) {
  std::vector<uint8_t> file;
  test_image<uint16_t> image(4, 4);
  ASSERT_EQ(calibfile_write_tiff(image.image, file).code(), IMGERR_OK);
  struct row {
    size_t at;
    uint8_t value;
    int32_t want;
  };
  const row cases[] = {
      {0, 'X', CALIBFILE_NOTTIFF},
      {4, 0xF0, CALIBFILE_SHORT},                    // directory beyond the end
      {10 + 1 * 12 + 9, 0xFF, CALIBFILE_SHORT},      // a width of 65284 pixels
      {10 + 4 * 12 + 8, 5, CALIBFILE_UNSUPPORTED},   // compression 5
      {10 + 9 * 12 + 8, 3, CALIBFILE_UNSUPPORTED},   // three samples a pixel
      {10 + 3 * 12 + 8, 48, CALIBFILE_UNSUPPORTED},  // 48-bit integers
      {10 + 9 * 12 + 8, 0, CALIBFILE_UNSUPPORTED},   // no samples stated: one a byte of 16 bits
  };
  for (const row& c : cases) {
    std::vector<uint8_t> damaged = file;
    damaged[c.at] = c.value;
    calibimage read;
    EXPECT_EQ(calibfile_read_tiff(damaged, read).code(), c.want) << c.at;
  }
  file.resize(file.size() - 1);
  calibimage read;
  EXPECT_EQ(calibfile_read_tiff(file, read).code(), CALIBFILE_SHORT);
}

}  // namespace
}  // namespace zyra
