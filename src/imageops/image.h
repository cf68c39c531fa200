// The image descriptor that every correction works on, the image that owns its pixels, and the image
// operations: each checks its operands, takes the region common to all of them and runs the element
// rule for the pixel types at hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/result.h"

namespace zyra {

class defectmap;

// Pixel types: the low byte is the bits of a sample, 0x0100 a listed size, 0x1000 floating point.
enum imgtype : int32_t {
  IMGTYPE_NONE = 0,
  IMGTYPE_U8 = 0x0108,
  IMGTYPE_U16 = 0x0110,
  IMGTYPE_S32 = 0x0120,
  IMGTYPE_F32 = 0x1120,
  IMGTYPE_F64 = 0x1140,
};

// Result codes of the image operations; 0 is success.
enum imgerr : int32_t {
  IMGERR_OK = 0,
  IMGERR_BADDEST = -512,
  IMGERR_BADSRC1 = -511,
  IMGERR_BADSRC2 = -510,
  IMGERR_UNSUPPORTED = -496,
  IMGERR_NOTYPE = -480,
  // The subtraction into a double image names its refusals by operand.
  IMGERR_SUBTRACT_SRC1_UNSUPPORTED = -495,
  IMGERR_SUBTRACT_SRC2_UNSUPPORTED = -494,
  IMGERR_SUBTRACT_SRC1_NOTYPE = -479,
  IMGERR_SUBTRACT_SRC2_NOTYPE = -478,
  // An image whose storage cannot be had.
  IMGERR_NOMEMORY = -128,
};

int32_t pixel_bytes(int32_t pixeltype);

// Pixel x of row y lies at data + y * rowbytes + x * pixel_bytes; rowbytes may exceed the row or be
// negative (a bottom-up image). The descriptor does not own the pixels.
struct imagebuf {
  uint8_t* data = nullptr;
  int32_t pixeltype = IMGTYPE_NONE;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowbytes = 0;

  void init(void* pixels, int32_t row_bytes, int32_t w, int32_t h, int32_t type);
  bool is_valid() const { return data != nullptr && width > 0 && height > 0 && rowbytes != 0 && pixeltype != 0; }
  uint8_t* row(int32_t y) const { return data + static_cast<std::ptrdiff_t>(y) * rowbytes; }

  result multiply(const imagebuf* a, const imagebuf* b);
  result subtract(const imagebuf* a, const imagebuf* b);
  result add(const imagebuf* a, const imagebuf* b);
  result divide_constant_by(double x, const imagebuf* src);
  result divide_by_constant(const imagebuf* src, double x);
  result add_constant(const imagebuf* src, double x);
  result add_constant_clamp16(const imagebuf* src, double x);
  result add_constant_clamp8(const imagebuf* src, double x);
  result convert(const imagebuf* src);
  result correct_defects(const defectmap* map, const imagebuf* src);
  result get_statistics(struct imagestats& stats) const;
};

inline bool is_valid_operand(const imagebuf* image) { return image != nullptr && image->is_valid(); }

struct imagestats {
  int32_t count = 0;
  double sum = 0;
  double sumsq = 0;
  double max = 0;
  double min = 0;
  double mean = 0;
  double stddev = 0;
  bool dirty = false;
};

// Sets mean and standard deviation (of the population); false when nothing was counted.
bool imagestats_finish(imagestats& stats);

// An image that owns its pixels, zero-filled on allocation; the storage is reused when it is large
// enough. Calibration images, their sums and loaded calibration files are these.
class calibimage : public imagebuf {
 public:
  calibimage() = default;
  calibimage(const calibimage&) = delete;
  calibimage& operator=(const calibimage&) = delete;
  calibimage(calibimage&&) = default;
  calibimage& operator=(calibimage&&) = default;

  // IMGERR_NOMEMORY when the size is not positive, does not fit in 31 bits or cannot be had.
  result alloc(int32_t w, int32_t h, int32_t type);
  result alloc_f64(int32_t w, int32_t h) { return alloc(w, h, IMGTYPE_F64); }

 private:
  std::vector<uint8_t> m_storage;
};

}  // namespace zyra
