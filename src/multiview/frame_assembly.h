// The worker of the combined camera that assembles and publishes its frames.
#pragma once

#include <cstdint>

#include "base/worker_thread.h"

namespace zyra {

class viewmulti;

// With one camera active, direct capture or private frames the frame is the host's as it is.
bool publishes_own_frames(viewmulti& pair, bool one_active);

// The worker that assembles and publishes combined frames, one job per event.
class qThreadCopyFrameInViewMulti : public qThread {
 public:
  static constexpr int32_t k_jobs = 4;
  explicit qThreadCopyFrameInViewMulti(viewmulti& view) : qThread(k_jobs), m_view(view) {}
  ~qThreadCopyFrameInViewMulti() override { halt(); }

  // Stops the thread, without terminating it; true when it had to be terminated all the same.
  bool halt() {
    bool forced = false;
    stop(&forced, false);
    return forced;
  }

 private:
  bool on_event(int32_t index) override;

  viewmulti& m_view;
};

}  // namespace zyra
