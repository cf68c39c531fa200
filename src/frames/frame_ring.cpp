#include "frames/frame_ring.h"

#include <limits>
#include <new>

namespace zyra {

result frame_ring::alloc(uint32_t frame_bytes, int32_t count) {
  clear();
  if (count < 0) return ZYRAERR_INVALIDPARAM;
  // Both factors fit in 32 bits, so their product is exact in 64.
  const uint64_t total = uint64_t{frame_bytes} * static_cast<uint64_t>(count);
  if (total > std::numeric_limits<size_t>::max()) return ZYRAERR_NOMEMORY;
  try {
    m_frames.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  }
  // calloc hands out zeroed pages lazily, so a large ring costs nothing until frames arrive.
  m_block.reset(static_cast<uint8_t*>(std::calloc(total == 0 ? 1 : static_cast<size_t>(total), 1)));
  if (!m_block) {
    clear();
    return ZYRAERR_NOMEMORY;
  }
  for (size_t i = 0; i < m_frames.size(); ++i) m_frames[i] = m_block.get() + uint64_t{frame_bytes} * i;
  m_frameBytes = frame_bytes;
  m_count = count;
  return ZYRA_OK;
}

void frame_ring::clear() {
  m_frames.clear();
  m_block.reset();
  m_frameBytes = 0;
  m_count = 0;
}

}  // namespace zyra
