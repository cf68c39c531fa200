#include "viewcore/toolkit/calibration_status_worker.h"

#include <utility>

namespace zyra {

namespace {
constexpr int32_t k_status_running = 0;
constexpr int32_t k_status_finished = 1;
}  // namespace

calibration_poll calibration_state_of(int32_t status) {
  if (status == k_status_running) return calibration_poll::running;
  return status == k_status_finished ? calibration_poll::done : calibration_poll::failed;
}

calibration_status_worker::calibration_status_worker(std::function<int32_t()> status,
                                                     std::function<void(int32_t)> finish)
    : m_poller(
          [status = std::move(status)] { return calibration_state_of(status()); },
          // Only a calibration the camera reported finished succeeded; a failed one, or one
          // stopped while still running, winds up as failed.
          [finish = std::move(finish)](calibration_poll state) { finish(state == calibration_poll::done ? 1 : 0); },
          poller_stop::poll_and_finish, poller_first_look::at_once_ends_on_answer) {}

}  // namespace zyra
