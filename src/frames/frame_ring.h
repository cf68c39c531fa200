// A ring of equal-size frame buffers in one zeroed block, which a driver hands to its grabber as a
// table of frame pointers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"

namespace zyra {

class frame_ring {
 public:
  // Replaces the ring by `count` zeroed frames of `frame_bytes` each, frame i at byte frame_bytes x i
  // of one block. A failure leaves the ring empty.
  result alloc(uint32_t frame_bytes, int32_t count);
  void clear();

  uint32_t frame_bytes() const { return m_frameBytes; }
  int32_t count() const { return m_count; }
  // The table of frame pointers, one entry a frame, as the grabber takes it.
  std::span<uint8_t* const> frames() const { return m_frames; }
  uint8_t* frame(int32_t index) const { return m_frames.at(static_cast<size_t>(index)); }

 private:
  struct block_free {
    void operator()(uint8_t* block) const { std::free(block); }
  };

  std::vector<uint8_t*> m_frames;
  std::unique_ptr<uint8_t[], block_free> m_block;
  uint32_t m_frameBytes = 0;
  int32_t m_count = 0;
};

}  // namespace zyra
