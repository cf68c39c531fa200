/*
 * Sizes pixels, fills in image descriptors and gives a calibration image zeroed storage whose rows
 * are packed without padding.
 */
#include "imageops/image.h"

#include <limits>
#include <new>

namespace zyra {

int32_t pixel_bytes(int32_t pixeltype) {
  switch (pixeltype) {
    case IMGTYPE_U16:
      return 2;
    case IMGTYPE_S32:
    case IMGTYPE_F32:
      return 4;
    case IMGTYPE_F64:
      return 8;
    // IMGTYPE_U8 and unlisted codes alike count as one byte.
    default:
      return 1;
  }
}

void imagebuf::init(void* pixels, int32_t row_bytes, int32_t w, int32_t h, int32_t type) {
  data = static_cast<uint8_t*>(pixels);
  rowbytes = row_bytes;
  width = w;
  height = h;
  pixeltype = type;
}

result calibimage::alloc(int32_t w, int32_t h, int32_t type) {
  // The null pixels go in first, so that a refused allocation leaves a descriptor that is_valid
  // rejects, even if an earlier one had succeeded.
  init(nullptr, 0, w, h, type);
  const int64_t row_bytes = static_cast<int64_t>(w) * pixel_bytes(type);
  const int64_t total = row_bytes * h;
  constexpr int64_t limit = std::numeric_limits<int32_t>::max();
  if (w <= 0 || h <= 0 || row_bytes > limit || total > limit) return IMGERR_NOMEMORY;
  try {
    m_storage.assign(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return IMGERR_NOMEMORY;
  }
  init(m_storage.data(), static_cast<int32_t>(row_bytes), w, h, type);
  return IMGERR_OK;
}

}  // namespace zyra
