// The calibration-status worker of a line-sensor view: started when the camera begins a
// calibration of its own, it asks the view how the calibration stands as it starts and then every
// 100 ms, and winds it up through the view exactly once, as soon as the camera tells the end. A
// stop while the camera still calibrates asks once more and winds up with that answer.
#pragma once

#include <cstdint>

#include "viewcore/toolkit/calibration_poller.h"

namespace zyra {

class viewxline2base;

// What the view's status answer means to the worker.
calibration_poll calibration_state_of(int32_t status);

class calib_status_worker {
 public:
  explicit calib_status_worker(viewxline2base& view);
  calib_status_worker(const calib_status_worker&) = delete;
  calib_status_worker& operator=(const calib_status_worker&) = delete;

  // A new run; false when no thread could be made. Call it with no lock held that the view's
  // status query or winding-up takes.
  bool start() { return m_poller.start(); }
  // Ends the run: one more look when it has not ended, then the winding-up. The same rule for locks.
  void stop() { m_poller.stop(); }
  // For a view that goes away: waits for the thread however long its look takes, winds nothing up.
  void cancel() { m_poller.cancel_waiting(); }
  bool running() const { return m_poller.running(); }
  // A status query asks this between its tries, so a stop is not kept waiting by them.
  bool stop_requested() const { return m_poller.stop_requested(); }

 private:
  calibration_poller m_poller;
};

}  // namespace zyra
