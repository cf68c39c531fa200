// The calibration image file: a baseline TIFF file with one directory. Dark and shading images are
// written as one uncompressed strip of double samples; the reader also takes big-endian files,
// several strips, PackBits and single-precision samples, as other tools write them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imageops/image.h"

namespace zyra {

// Result codes of the calibration file format.
inline constexpr int32_t CALIBFILE_NOTTIFF = static_cast<int32_t>(0x80000D01u);      // no byte-order mark
inline constexpr int32_t CALIBFILE_UNSUPPORTED = static_cast<int32_t>(0x80000D02u);  // a form it cannot decode
inline constexpr int32_t CALIBFILE_NOFILE = static_cast<int32_t>(0x80001000u);
inline constexpr int32_t CALIBFILE_SHORT = static_cast<int32_t>(0x80001001u);  // the file ends too early
inline constexpr int32_t CALIBFILE_TOOLARGE = -256;  // sizes that the format's 16-bit fields cannot hold

// Tags of the directory that the writer fills; the reader takes the same ones.
enum tiff_tag : uint16_t {
  TIFFTAG_SUBFILETYPE = 0x00FE,
  TIFFTAG_IMAGEWIDTH = 0x0100,
  TIFFTAG_IMAGELENGTH = 0x0101,
  TIFFTAG_BITSPERSAMPLE = 0x0102,
  TIFFTAG_COMPRESSION = 0x0103,
  TIFFTAG_PHOTOMETRIC = 0x0106,
  TIFFTAG_FILLORDER = 0x010A,
  TIFFTAG_STRIPOFFSETS = 0x0111,
  TIFFTAG_ORIENTATION = 0x0112,
  TIFFTAG_SAMPLESPERPIXEL = 0x0115,
  TIFFTAG_ROWSPERSTRIP = 0x0116,
  TIFFTAG_STRIPBYTECOUNTS = 0x0117,
  TIFFTAG_PLANARCONFIG = 0x011C,
  TIFFTAG_RESOLUTIONUNIT = 0x0128,
  TIFFTAG_SAMPLEFORMAT = 0x0153,
};

enum tiff_type : uint16_t {
  TIFFTYPE_BYTE = 1,
  TIFFTYPE_ASCII = 2,
  TIFFTYPE_SHORT = 3,
  TIFFTYPE_LONG = 4,
  TIFFTYPE_RATIONAL = 5,
  TIFFTYPE_SBYTE = 6,
  TIFFTYPE_UNDEFINED = 7,
  TIFFTYPE_SSHORT = 8,
  TIFFTYPE_SLONG = 9,
  TIFFTYPE_SRATIONAL = 10,
  TIFFTYPE_FLOAT = 11,
  TIFFTYPE_DOUBLE = 12,
};

inline constexpr uint16_t TIFF_COMPRESSION_NONE = 1;
inline constexpr uint16_t TIFF_COMPRESSION_PACKBITS = 32773;
inline constexpr uint16_t TIFF_SAMPLEFORMAT_UINT = 1;
inline constexpr uint16_t TIFF_SAMPLEFORMAT_INT = 2;
inline constexpr uint16_t TIFF_SAMPLEFORMAT_FLOAT = 3;
inline constexpr uint32_t TIFF_HEADER_BYTES = 194;  // the header, the 15 entries and the end of the directory

// The file of an image of any pixel type; rows are written without their padding.
result calibfile_write_tiff(const imagebuf& image, std::vector<uint8_t>& file);
// An image of 8-bit, 16-bit, 32-bit integer or double pixels from the bytes of a file.
result calibfile_read_tiff(std::span<const uint8_t> file, calibimage& image);

}  // namespace zyra
