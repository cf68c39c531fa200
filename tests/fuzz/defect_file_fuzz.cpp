// The binary defect file of the cameras whose frames the driver corrects itself, read for a sensor
// of the size the first eight bytes choose, as a camera's setup gives it.
#include <cstdint>
#include <span>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "vexa/driver/defect_map.h"

namespace {

// The driver's reader, whatever the type of its entries.
template <class Entry>
void read_list(bool (*reader)(std::span<const uint8_t>, int32_t, int32_t, std::vector<Entry>&),
               std::span<const uint8_t> file, int32_t width, int32_t height) {
  std::vector<Entry> defects;
  reader(file, width, height, defects);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const int32_t width = input.in_range(1, 1024);
  const int32_t height = input.in_range(1, 1024);
  read_list(&zyra::read_defect_list, input.rest(), width, height);
  return 0;
}
