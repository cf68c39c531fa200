// The calibration-status worker of a view whose camera calibrates by itself: started when the
// camera begins a calibration, it asks the view how the calibration stands as it starts and then
// every 100 ms, and winds it up through the view exactly once, as soon as the camera tells the
// end. A stop while the camera still calibrates asks once more and winds up with that answer.
#pragma once

#include <cstdint>
#include <functional>

#include "viewcore/toolkit/calibration_poller.h"

namespace zyra {

// What a view's status answer means to the worker: 0 running, 1 finished, any other value failed.
calibration_poll calibration_state_of(int32_t status);

class calibration_status_worker {
 public:
  // `status` answers as above; `finish` is told 1 for a finished calibration, 0 for a failed one
  // or one stopped while running.
  calibration_status_worker(std::function<int32_t()> status, std::function<void(int32_t)> finish);
  calibration_status_worker(const calibration_status_worker&) = delete;
  calibration_status_worker& operator=(const calibration_status_worker&) = delete;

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
