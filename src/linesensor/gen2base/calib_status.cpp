#include "linesensor/gen2base/calib_status.h"

#include "linesensor/gen2base/line_view_base.h"

namespace zyra {

namespace {
constexpr int32_t k_status_running = 0;
constexpr int32_t k_status_finished = 1;
}  // namespace

calibration_poll calibration_state_of(int32_t status) {
  if (status == k_status_running) return calibration_poll::running;
  return status == k_status_finished ? calibration_poll::done : calibration_poll::failed;
}

calib_status_worker::calib_status_worker(viewxline2base& view)
    : m_poller([&view] { return calibration_state_of(view.get_calibstatus()); },
               // Only a calibration the camera reported finished succeeded; a failed one, or one
               // stopped while still running, winds up as failed.
               [&view](calibration_poll state) { view.finish_calibration(state == calibration_poll::done ? 1 : 0); },
               poller_stop::poll_and_finish, poller_first_look::at_once_ends_on_answer) {}

}  // namespace zyra
