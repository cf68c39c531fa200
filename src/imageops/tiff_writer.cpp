/*
 * Builds a complete little-endian TIFF in memory from one image: header, directory, then the
 * pixels as a single strip. The size checks come before the output is touched, so an image they
 * refuse leaves the vector as it was. The directory is laid out as a table first and then
 * serialised entry by entry, its sample format taken from the pixel type.
 */
#include "imageops/tiff_format.h"

#include <array>
#include <cstring>
#include <limits>
#include <new>

namespace zyra {
namespace {

struct sample_layout {
  uint16_t bits;
  uint16_t format;
};

// A type not listed is described as 8-bit unsigned.
sample_layout layout_of(int32_t pixeltype) {
  switch (pixeltype) {
    case IMGTYPE_U16:
      return {16, TIFF_SAMPLEFORMAT_UINT};
    case IMGTYPE_S32:
      return {32, TIFF_SAMPLEFORMAT_INT};
    case IMGTYPE_F32:
      return {32, TIFF_SAMPLEFORMAT_FLOAT};
    case IMGTYPE_F64:
      return {64, TIFF_SAMPLEFORMAT_FLOAT};
    default:
      return {8, TIFF_SAMPLEFORMAT_UINT};
  }
}

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The count is left out because it is 1 for every entry.
struct entry {
  uint16_t tag;
  uint16_t type;
  uint32_t value;
};

}  // namespace

result calibfile_write_tiff(const imagebuf& image, std::vector<uint8_t>& file) {
  constexpr int32_t largest_side = std::numeric_limits<uint16_t>::max();
  if (!image.is_valid()) return IMGERR_BADSRC1;
  // Both sides go out as SHORT entries, where 65536 would be stored as 0.
  if (image.width > largest_side || image.height > largest_side) return CALIBFILE_TOOLARGE;
  const int32_t pixel_size = pixel_bytes(image.pixeltype);
  const size_t row_size = static_cast<size_t>(image.width) * pixel_size;
  const uint64_t data_size = static_cast<uint64_t>(row_size) * image.height;
  // Keeps the whole file within 32-bit offsets: 65535 x 65535 pixels of 8 bits take 4294836225
  // bytes and pass the limit of 4294967101, while 16-bit ones do not.
  if (data_size > std::numeric_limits<uint32_t>::max() - TIFF_HEADER_BYTES) return CALIBFILE_TOOLARGE;
  const sample_layout layout = layout_of(image.pixeltype);
  // TIFF wants the tags in ascending order. Their number is tied to TIFF_HEADER_BYTES: 8 + 2 + 15
  // * 12 + 4 = 194, so an added entry moves the pixels.
  const std::array<entry, 15> entries{{
      {TIFFTAG_SUBFILETYPE, TIFFTYPE_LONG, 0},
      {TIFFTAG_IMAGEWIDTH, TIFFTYPE_SHORT, static_cast<uint32_t>(image.width)},
      {TIFFTAG_IMAGELENGTH, TIFFTYPE_SHORT, static_cast<uint32_t>(image.height)},
      {TIFFTAG_BITSPERSAMPLE, TIFFTYPE_SHORT, layout.bits},
      {TIFFTAG_COMPRESSION, TIFFTYPE_SHORT, TIFF_COMPRESSION_NONE},
      {TIFFTAG_PHOTOMETRIC, TIFFTYPE_SHORT, 1},  // black is zero
      {TIFFTAG_FILLORDER, TIFFTYPE_SHORT, 1},
      {TIFFTAG_STRIPOFFSETS, TIFFTYPE_LONG, TIFF_HEADER_BYTES},
      {TIFFTAG_ORIENTATION, TIFFTYPE_SHORT, 1},  // top row first
      {TIFFTAG_SAMPLESPERPIXEL, TIFFTYPE_SHORT, 1},
      {TIFFTAG_ROWSPERSTRIP, TIFFTYPE_LONG, 0xFFFFFFFFu},  // all rows in one strip
      {TIFFTAG_STRIPBYTECOUNTS, TIFFTYPE_LONG, static_cast<uint32_t>(data_size)},
      {TIFFTAG_PLANARCONFIG, TIFFTYPE_SHORT, 1},
      {TIFFTAG_RESOLUTIONUNIT, TIFFTYPE_SHORT, 2},  // inch
      {TIFFTAG_SAMPLEFORMAT, TIFFTYPE_SHORT, layout.format},
  }};
  try {
    file.assign(TIFF_HEADER_BYTES + data_size, 0);
  } catch (const std::bad_alloc&) {
    return IMGERR_NOMEMORY;
  }
  uint8_t* p = file.data();
  p[0] = p[1] = 'I';
  put16(p + 2, 42);
  put32(p + 4, 8);
  put16(p + 8, static_cast<uint16_t>(entries.size()));
  uint8_t* e = p + 10;
  for (const entry& item : entries) {
    put16(e, item.tag);
    put16(e + 2, item.type);
    put32(e + 4, 1);
    // A SHORT takes the first two bytes of the four-byte value field; the other two keep the zeros
    // from assign.
    if (item.type == TIFFTYPE_SHORT) {
      put16(e + 8, static_cast<uint16_t>(item.value));
    } else {
      put32(e + 8, item.value);
    }
    e += 12;
  }
  // The next directory's offset stays 0; the pixels follow without row padding.
  for (int32_t y = 0; y < image.height; ++y) std::memcpy(p + TIFF_HEADER_BYTES + y * row_size, image.row(y), row_size);
  return IMGERR_OK;
}

}  // namespace zyra
