// The calibration TIFF files of dark and shading data, as a site may copy them in: read, and what
// was read written back and read again.
#include <cstdint>
#include <span>
#include <vector>

#include "imageops/image.h"
#include "imageops/tiff_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::calibimage image;
  if (zyra::calibfile_read_tiff(std::span(data, size), image).failed()) return 0;
  std::vector<uint8_t> written;
  if (zyra::calibfile_write_tiff(image, written).failed()) return 0;
  zyra::calibimage again;
  if (zyra::calibfile_read_tiff(written, again).failed()) __builtin_trap();  // its own file
  return 0;
}
