// A small pool of per-thread work buffers for the host's frame reads: each host thread that converts
// a frame gets a buffer of its own, and when there are more threads than buffers the one used least
// recently changes hands.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/sync_objects.h"

namespace zyra {

class conversion_pool {
 public:
  // The two buffers of an entry; both null when the pool has none to give.
  struct buffers {
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;
  };

  conversion_pool();
  conversion_pool(const conversion_pool&) = delete;
  conversion_pool& operator=(const conversion_pool&) = delete;

  // `count` entries of `first_bytes` each, zeroed; false (and nothing allocated) for a count below 1
  // or a size that cannot be allocated.
  bool allocate(int32_t count, int64_t first_bytes);
  // Zeroes every buffer and gives every entry up.
  void clear();
  void free();
  // While on, a free keeps the first block aside and an allocation of the same total size takes it
  // again, zeroed, instead of fresh pages; turning it off frees what is still kept.
  void keep_block(bool keep);

  // The calling thread's buffers: its own entry, else a free one, else the least recently used.
  buffers acquire();
  buffers acquire_for(uint32_t thread_id, uint32_t now_ms);

  int32_t entry_count() const { return static_cast<int32_t>(m_entries.size()); }
  int64_t first_bytes() const { return m_firstBytes; }

 private:
  struct entry {
    uint32_t thread_id = 0;  // 0: free
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;
    uint32_t last_use_ms = 0;
    bool handed_out = false;  // since the block was allocated; a host may still write through it
  };

  // Most recently used first; the last entry is always the least recently used one.
  void order_by_recent_use();

  std::vector<entry> m_entries;
  std::unique_ptr<uint8_t[]> m_firstBlock;
  std::unique_ptr<uint8_t[]> m_secondBlock;  // absent: the pool has no second buffers
  bool m_keepBlock = false;
  std::unique_ptr<uint8_t[]> m_keptBlock;  // of m_keptBytes
  // The entries of the kept block as it was freed, each of m_keptEntryBytes: the buffers that no
  // host was given still hold nothing but zeros.
  std::vector<entry> m_keptEntries;
  int64_t m_keptEntryBytes = 0;
  int64_t m_keptBytes = 0;
  int64_t m_firstBytes = 0;
  int64_t m_secondBytes = 0;
  syncMutex m_mutex;
};

}  // namespace zyra
