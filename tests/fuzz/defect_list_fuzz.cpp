// The text defect list of the host-side correction ("defect,W,H", then one "x,y" a line), and the
// map of a readout region cut from it, as the correction chain cuts it for a frame's offset. The
// first four bytes choose the offset, within the sensor the list describes.
#include <cstdint>
#include <optional>
#include <string_view>

#include "imageops/defect_map.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const uint16_t x_choice = input.take<uint16_t>();
  const uint16_t y_choice = input.take<uint16_t>();
  const std::optional<zyra::defectmap> map = zyra::parse_defect_list(input.rest_text());
  if (!map) return 0;
  const int32_t x = x_choice % map->width();
  const int32_t y = y_choice % map->height();
  const std::optional<zyra::defectmap> region =
      zyra::defectmap_extract_region(*map, map->width() - x, map->height() - y, x, y);
  if (!region) return 0;
  size_t listed = 0;
  for (int32_t row = 0; row < region->rows(); ++row) listed += region->row(row).size();
  if (listed != region->count()) __builtin_trap();
  return 0;
}
