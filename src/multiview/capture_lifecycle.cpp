// Capture requests of the combined camera that reach both cameras as they are. Frames of the pair
// come together only through the frame path, so a capture on the combined camera is refused until
// both cameras can report to it.
#include <algorithm>

#include "multiview/combined_view.h"

namespace zyra {

result viewmulti::attach_buffers(uint8_t* const*, int32_t, int32_t) { return ZYRAERR_NOTSUPPORT; }
result viewmulti::start_capture(int32_t) { return ZYRAERR_NOTSUPPORT; }
result viewmulti::run_bufferrecord() { return ZYRAERR_NOTSUPPORT; }
result viewmulti::copy_grabberframe(uint8_t*, int32_t, int32_t, bool) { return ZYRAERR_NOTSUPPORT; }
result viewmulti::process_readyframes(bool& done) {
  done = true;
  return ZYRA_OK;
}

result viewmulti::release_buffers() {
  return last_failure([](viewbase& view) { return view.release_buffers(); });
}
result viewmulti::stop_capture() {
  return last_failure([](viewbase& view) { return view.stop_capture(); });
}
result viewmulti::stop_capture_hook(int32_t reason) {
  return last_failure([reason](viewbase& view) { return view.stop_capture_hook(reason); });
}
result viewmulti::wait_capturestop(int32_t timeout_ms) {
  return last_failure([timeout_ms](viewbase& view) { return view.wait_capturestop(timeout_ms); });
}
bool viewmulti::is_capturing() { return subview(0).is_capturing() || subview(1).is_capturing(); }
result viewmulti::check_ready(bool quiet) {
  return first_failure([quiet](viewbase& view) { return view.check_ready(quiet); });
}
bool viewmulti::is_usedbyother(int32_t key) { return subview(0).is_usedbyother(key) || subview(1).is_usedbyother(key); }
result viewmulti::get_capturestatus(int32_t& status, bool quiet) {
  return active_or_first().get_capturestatus(status, quiet);
}
result viewmulti::get_bufferframecount(int32_t& count) { return active_or_first().get_bufferframecount(count); }
result viewmulti::prepare_firetrigger() {
  return last_to_first([](viewbase& view) { return view.prepare_firetrigger(); });
}
result viewmulti::fire_trigger(int32_t mode, int32_t argument) {
  return last_to_first([mode, argument](viewbase& view) { return view.fire_trigger(mode, argument); });
}
// The pair runs at the pace of the slower camera.
double viewmulti::get_frameperiod() { return std::max(subview(0).get_frameperiod(), subview(1).get_frameperiod()); }
bool viewmulti::is_frameproc_active(int32_t code) { return active_or_first().is_frameproc_active(code); }
result viewmulti::get_frameproc_params(int32_t code, frameproc_params& params) {
  return active_or_first().get_frameproc_params(code, params);
}
result viewmulti::set_readoutspeed(int32_t speed) {
  return last_to_first([speed](viewbase& view) { return view.set_readoutspeed(speed); });
}

}  // namespace zyra
