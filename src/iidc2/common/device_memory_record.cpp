/*
 * Picks the tag, the area address and the area size out of the raw record bytes; memcpy needs no
 * alignment and takes each word in the host's byte order.
 */
#include "iidc2/common/device_memory_record.h"

#include <cstring>

namespace zyra {

uint32_t iidc2devicememory::tag() const {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + 8, sizeof word);
  return word;
}

uint64_t iidc2devicememory::area_address() const {
  uint32_t low = 0;
  uint32_t high = 0;
  std::memcpy(&low, bytes.data() + 16, sizeof low);
  std::memcpy(&high, bytes.data() + 20, sizeof high);
  // Low word 0x1000 and high word 0x1 give 0x100001000.
  return (uint64_t{high} << 32) | low;
}

uint32_t iidc2devicememory::area_size() const {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + 24, sizeof word);
  return word;
}

}  // namespace zyra
