// The count of a camera's requests in flight, which close waits for. The last request may end just
// before its camera is deleted: the count falls and the closer is woken under one lock, so a closer
// that sees the count low enough may delete the object at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zyra {

class request_count {
 public:
  void enter();
  // The request touches the object no more once the lock is released.
  void leave();
  // Blocks until no more than `own` requests run: a close inside a request counts itself.
  void wait_until_at_most(int32_t own);

 private:
  std::mutex m_lock;
  std::condition_variable m_fallen;
  int32_t m_running = 0;
};

}  // namespace zyra
