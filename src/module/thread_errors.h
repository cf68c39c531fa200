// The last error of each host thread: every failing module request stores its code for the thread
// that made it, and the host reads it back, with its text, through ZYRAFN_GETLASTERROR. A thread
// keeps its entry for the life of the module.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "base/result.h"

namespace zyra {

class threaderrortable {
 public:
  threaderrortable() { m_entries.reserve(k_initialEntries); }

  // The error stored for the calling thread, 0 when it never failed.
  int32_t get() const;
  // Stores a failure for the calling thread; a success changes nothing.
  void set(result code);
  // Threads that have an entry.
  std::size_t size() const;

 private:
  struct entry {
    uint32_t threadId;
    int32_t error;
  };
  static constexpr std::size_t k_initialEntries = 128;
  // Module requests that need no module mutex store errors too, so the table has a lock of its own.
  mutable std::mutex m_lock;
  std::vector<entry> m_entries;  // in order of first failure
};

}  // namespace zyra
