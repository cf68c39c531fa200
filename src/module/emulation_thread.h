// The thread that fires the software trigger a view emulates: one trigger for each view event that
// the view marks, from a thread of its own so that the view's event path never waits for it.
#pragma once

#include "base/worker_thread.h"
#include "module/camera_object.h"

namespace zyra {

class qThreadInternalEmulation final : public qThread {
 public:
  explicit qThreadInternalEmulation(zyraview& camera) : qThread(1), m_camera(camera) {
    set_name("qThreadInternalEmulation");
  }
  ~qThreadInternalEmulation() override { stop(nullptr, false); }

 protected:
  bool on_event(int32_t) override {
    m_camera.fire_trigger(true, 0).ignore();  // a refused trigger waits for the next event
    return true;
  }

 private:
  zyraview& m_camera;
};

}  // namespace zyra
