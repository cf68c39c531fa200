// The grabber view's side of the software corrections: the forwarders to its image-processing
// object, the corrections group's updaters, the capture modes that take dark and shading
// calibrations, and the frame-path work on each frame.
//
// Setters and group updaters run on host threads under the view mutex; `process_calibframe` runs
// on the frame path, which never takes it.
#include "viewcore/image_op_group.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "bridge/grab_object.h"
#include "frames/frame_buffer_set.h"
#include "viewcore/correction_group.h"
#include "viewcore/grab_view.h"
#include "viewcore/minimum_hold.h"

namespace zyra {

namespace {

// A calibration's progress word is done when its low five bits read 4.
constexpr uint32_t calib_step_mask = 0x1F;
// The masked value is compared for equality, not tested for one bit: 0x24 & 0x1F is 4 and counts
// as done, while 0x25 & 0x1F is 5 and 0x0C & 0x1F is 12, and neither counts although both contain
// the bit 4.
constexpr uint32_t calib_step_done = 0x4;

using correction_group::device_property;
using correction_group::has_value;

// The object answers some questions with a count or a flag word rather than yes or no; any
// non-zero answer counts as yes.
template <typename answer>
bool forwarded(answer value) {
  // The test is against zero rather than for a positive number, so a negative answer is a yes too.
  return value != 0;
}

// A setter's answer: the object took the value, or it refused it or there is none.
result accepted(bool yes) { return yes ? result(ZYRA_OK) : result(ZYRAERR_UNREACH); }

}  // namespace

// ---- Forwarders ----

bool viewgrab::has_imageproc() { return m_imageProc && forwarded(m_imageProc->has_imageproc()); }
bool viewgrab::has_imageproc_option() { return m_imageProc && forwarded(m_imageProc->has_imageproc_option()); }
// Here and in the getters that follow, && stops at a null m_imageProc: nothing is called, the
// answer is false and the output arguments keep what the caller put in them. A caller must look at
// the answer before it uses an output.
bool viewgrab::get_correction_support(int32_t& bits) {
  return m_imageProc && m_imageProc->get_correction_support(bits);
}
bool viewgrab::get_interframe_function(int32_t& function) {
  return m_imageProc && forwarded(m_imageProc->get_interframe_function(function));
}
bool viewgrab::get_subtract_values(int32_t& bits) { return m_imageProc && m_imageProc->get_subtract_values(bits); }
bool viewgrab::get_subtract(int32_t& value) { return m_imageProc && m_imageProc->get_subtract(value); }
// A null object and a refusal both come back as ZYRAERR_UNREACH, here and in the other setters
// that go through accepted, so the code alone does not tell which of the two happened.
result viewgrab::set_subtract(int32_t value) { return accepted(m_imageProc && m_imageProc->set_subtract(value)); }
bool viewgrab::get_subtractmemory_values(uint32_t& attribute, intset& values) {
  return m_imageProc && m_imageProc->get_subtractmemory_values(attribute, values);
}
bool viewgrab::get_subtractmemory(int32_t& memory) { return m_imageProc && m_imageProc->get_subtractmemory(memory); }
result viewgrab::set_subtractmemory(int32_t memory) {
  return accepted(m_imageProc && m_imageProc->set_subtractmemory(memory));
}
bool viewgrab::get_subtractoffset_range(uint32_t& attribute, imageop_range& range) {
  return m_imageProc && m_imageProc->get_subtractoffset_range(attribute, range);
}
bool viewgrab::get_subtractoffset(int32_t& offset) { return m_imageProc && m_imageProc->get_subtractoffset(offset); }
result viewgrab::set_subtractoffset(int32_t offset) {
  return accepted(m_imageProc && m_imageProc->set_subtractoffset(offset));
}
bool viewgrab::get_darkcalibsamples_range(uint32_t& attribute, imageop_range& range) {
  return m_imageProc && forwarded(m_imageProc->get_darkcalibsamples_range(attribute, range));
}
bool viewgrab::get_darkcalibsamples_values(uint32_t& attribute, intset& values) {
  return m_imageProc && forwarded(m_imageProc->get_darkcalibsamples_values(attribute, values));
}
bool viewgrab::get_darkcalibsamples(int32_t& samples) {
  return m_imageProc && forwarded(m_imageProc->get_darkcalibsamples(samples));
}
result viewgrab::set_darkcalibsamples(int32_t samples) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_darkcalibsamples(samples)));
}
bool viewgrab::is_darkcalib_available() { return m_imageProc && m_imageProc->is_darkcalib_available(); }
result viewgrab::start_darkcalib() { return accepted(m_imageProc && m_imageProc->start_darkcalib()); }
bool viewgrab::needs_darkcalib_finish() { return m_imageProc && forwarded(m_imageProc->needs_darkcalib_finish()); }
result viewgrab::finish_darkcalib() { return accepted(m_imageProc && forwarded(m_imageProc->finish_darkcalib())); }
bool viewgrab::get_subtractstore_values(uint32_t& attribute, intset& values) {
  return m_imageProc && m_imageProc->get_subtractstore_values(attribute, values);
}
result viewgrab::set_subtractstore(int32_t memory) {
  return accepted(m_imageProc && m_imageProc->set_subtractstore(memory));
}
bool viewgrab::get_shading_values(int32_t& bits) { return m_imageProc && m_imageProc->get_shading_values(bits); }
bool viewgrab::get_shading(int32_t& value) { return m_imageProc && m_imageProc->get_shading(value); }
result viewgrab::set_shading(int32_t value) { return accepted(m_imageProc && m_imageProc->set_shading(value)); }
bool viewgrab::get_shadingcalibmethod_values(uint32_t& attribute, intset& values) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibmethod_values(attribute, values));
}
bool viewgrab::get_shadingcalibmethod(int32_t& method) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibmethod(method));
}
result viewgrab::set_shadingcalibmethod(int32_t method) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_shadingcalibmethod(method)));
}
bool viewgrab::get_shadingcalibtarget_range(uint32_t& attribute, imageop_range& range) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibtarget_range(attribute, range));
}
bool viewgrab::get_shadingcalibtarget(int32_t& target) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibtarget(target));
}
result viewgrab::set_shadingcalibtarget(int32_t target) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_shadingcalibtarget(target)));
}
bool viewgrab::get_shadingmemory_values(uint32_t& attribute, intset& values) {
  return m_imageProc && m_imageProc->get_shadingmemory_values(attribute, values);
}
bool viewgrab::get_shadingmemory(int32_t& memory) { return m_imageProc && m_imageProc->get_shadingmemory(memory); }
result viewgrab::set_shadingmemory(int32_t memory) {
  return accepted(m_imageProc && m_imageProc->set_shadingmemory(memory));
}
bool viewgrab::get_shadingcalibsamples_range(uint32_t& attribute, imageop_range& range) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibsamples_range(attribute, range));
}
bool viewgrab::get_shadingcalibsamples_values(uint32_t& attribute, intset& values) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibsamples_values(attribute, values));
}
bool viewgrab::get_shadingcalibsamples(int32_t& samples) {
  return m_imageProc && forwarded(m_imageProc->get_shadingcalibsamples(samples));
}
result viewgrab::set_shadingcalibsamples(int32_t samples) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_shadingcalibsamples(samples)));
}
bool viewgrab::is_shadingcalib_available() { return m_imageProc && m_imageProc->is_shadingcalib_available(); }
result viewgrab::start_shadingcalib() { return accepted(m_imageProc && m_imageProc->start_shadingcalib()); }
bool viewgrab::needs_shadingcalib_finish() {
  return m_imageProc && forwarded(m_imageProc->needs_shadingcalib_finish());
}
result viewgrab::finish_shadingcalib() {
  return accepted(m_imageProc && forwarded(m_imageProc->finish_shadingcalib()));
}
bool viewgrab::is_calibration_active() { return m_imageProc && m_imageProc->is_calibration_active(); }
bool viewgrab::has_subtractmemory() { return m_imageProc && m_imageProc->has_subtractmemory(); }
bool viewgrab::has_shadingmemory() { return m_imageProc && m_imageProc->has_shadingmemory(); }
bool viewgrab::get_shadingstore_values(uint32_t& attribute, intset& values) {
  return m_imageProc && m_imageProc->get_shadingstore_values(attribute, values);
}
result viewgrab::set_shadingstore(int32_t memory) {
  return accepted(m_imageProc && m_imageProc->set_shadingstore(memory));
}
result viewgrab::set_interframe_alu(char function, bool on) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_interframe_alu(function, on)));
}
bool viewgrab::get_averagingframes_values(uint32_t& attribute, intset& values) {
  return m_imageProc && forwarded(m_imageProc->get_averagingframes_values(attribute, values));
}
bool viewgrab::get_averagingframes(int32_t& frames) {
  return m_imageProc && forwarded(m_imageProc->get_averagingframes(frames));
}
result viewgrab::set_averagingframes(int32_t frames) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_averagingframes(frames)));
}
bool viewgrab::get_recursiveframes_values(uint32_t& attribute, intset& values) {
  return m_imageProc && forwarded(m_imageProc->get_recursiveframes_values(attribute, values));
}
bool viewgrab::get_recursiveframes(int32_t& frames) {
  return m_imageProc && forwarded(m_imageProc->get_recursiveframes(frames));
}
result viewgrab::set_recursiveframes(int32_t frames) {
  return accepted(m_imageProc && forwarded(m_imageProc->set_recursiveframes(frames)));
}
bool viewgrab::get_defectcorrect_values(uint32_t& attribute, intset& values) {
  return m_imageProc && m_imageProc->get_defectcorrect_values(attribute, values);
}
bool viewgrab::get_defectcorrect(int32_t& mode) { return m_imageProc && m_imageProc->get_defectcorrect(mode); }
result viewgrab::set_defectcorrect(int32_t mode) {
  return accepted(m_imageProc && m_imageProc->set_defectcorrect(mode));
}
// Leaves the record untouched. As long as the answer is false, prepare_imageproc_format makes no
// set_sensorinfo call.
bool viewgrab::get_imageop_sensorinfo(imageop_sensorinfo& /*record*/) { return false; }

// ---- Capture modes and status ----

result viewgrab::set_capturemode(int32_t mode) {
  // The property is held by reference but written only once the mode is settled, so a refused
  // change leaves the old CAPTURE MODE value in place.
  zyra_property& capture_mode = device_property(*this, prop_index::capture_mode);
  if (m_imageProc) {
    if (m_imageProc->set_capturemode(imageop_capturemode_for(mode))) {
      // Only the lowest bit of the correction flags matters here: 0x3 sets every_frame, 0x2 clears
      // it. The flags are asked for after the object has taken the new mode, because
      // process_calibframe decides by every_frame whether each frame goes to the object.
      m_imageProcFlags.set(imageproc_flag::every_frame, (m_imageProc->update_correction_flags() & 1) != 0);
      capture_mode.set_value(mode);
      return ZYRA_OK;
    }
    // After a refusal the object gets no more frames from process_calibframe, which falls through
    // to the minimum hold instead.
    m_imageProcFlags.clear(imageproc_flag::every_frame);
  }
  // Reached without an object or after its refusal. With capturemode_without_imageproc set, the
  // view still records the mode and reports success; otherwise the property stays as it was.
  if (!m_captureStateFlags.has(capture_state_flag::capturemode_without_imageproc)) return ZYRAERR_UNREACH;
  capture_mode.set_value(mode);
  return ZYRA_OK;
}

result viewgrab::set_defectcorrect_mode(int32_t value) { return set_defectcorrect(value); }
result viewgrab::set_intensitylut(zyra_property* /*property*/, double /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::reread_correction_status(zyra_property* /*property*/) { return ZYRAERR_UNREACH; }

// Takes only the calibration status property; null or another id gives ZYRAERR_NOTSUPPORT and
// writes nothing. The value comes from m_calibState, which start_capture_hook overwrites when a
// calibration capture begins.
result viewgrab::update_calibstatus(zyra_property* property) {
  if (property == nullptr || property->get_id() != prop_id::camera_status_calibration) return ZYRAERR_NOTSUPPORT;
  const bool done = (m_calibState.load() & calib_step_mask) == calib_step_done;
  property->set_value(done ? propvalue::camera_status_calibration::done
                           : propvalue::camera_status_calibration::not_yet);
  return ZYRA_OK;
}

// A null or foreign property gives ZYRAERR_NOTIMPLEMENT here, where update_calibstatus answers
// ZYRAERR_NOTSUPPORT; keep the two codes apart when changing either.
result viewgrab::update_systemalive(zyra_property* property) {
  if (property == nullptr || property->get_id() != prop_id::system_alive) return ZYRAERR_NOTIMPLEMENT;
  if (m_grabber == nullptr) return ZYRAERR_NOCONNECTION;
  int32_t state = 0;
  const result answer = m_grabber->get_connection_state(&state);
  // A failed query returns before set_value, so the property keeps its last known state instead of
  // the zero that the local variable started with.
  if (answer.failed()) return answer;
  property->set_value(state);
  return answer;
}

bool viewgrab::update_interframe_state() { return correction_group::update_interframe_state(*this); }

void viewgrab::update_imageproc_group(bool refresh_values, bool rebuild_attributes) {
  correction_group::update(*this, refresh_values, rebuild_attributes, false);
}

// Differs from update_imageproc_group only in the last argument, so both run through the same
// correction_group::update and a change there affects both.
void viewgrab::update_imageproc_group_defect(bool refresh_values, bool rebuild_attributes) {
  correction_group::update(*this, refresh_values, rebuild_attributes, true);
}

// ---- Capture ----

result viewgrab::start_capture_hook(int32_t /*frames*/) {
  // Arms a calibration when the CAPTURE MODE property has a value and there is an object to run
  // it. In all other cases the capture starts with the calibration words left alone.
  const zyra_property& capture_mode = device_property(*this, prop_index::capture_mode);
  if (has_value(capture_mode) && m_imageProc) {
    switch (capture_mode.get_int()) {
      case propvalue::capture_mode::dark_calibration:
        // The object refuses only when no dark calibration was selected; the capture runs anyway.
        start_darkcalib().ignore();
        // Stored whether or not the object accepted the start. It replaces the word that
        // update_calibstatus reads, so the result of an earlier calibration is gone from here on.
        m_calibState = static_cast<uint32_t>(calib_state::dark_running);
        m_calibPending = 1;
        break;
      case propvalue::capture_mode::shading_calibration:
        start_shadingcalib().ignore();
        m_calibState = static_cast<uint32_t>(calib_state::shading_running);
        m_calibPending = 1;
        break;
      // Other modes leave m_calibState and m_calibPending as they are, so the status of the last
      // calibration can still be read during an ordinary capture.
      default:
        break;
    }
  }
  // Done for every capture mode, since a new capture must not begin with the draining option left
  // set.
  m_moduleOptions.clear(module_option::draining);
  return ZYRA_OK;
}

// Prepares both users of process_calibframe for the current image geometry: first the object, then
// the ring of hold frames. Any failure comes back as ZYRAERR_NOMEMORY, also when setup_frameformat
// refuses for a reason of its own.
result viewgrab::prepare_imageproc_format() {
  if (m_imageProc) {
    const zyra_property& capture_mode = device_property(*this, prop_index::capture_mode);
    // Without a value the property cannot name a mode, so the object is set up for normal data.
    const int32_t mode = has_value(capture_mode) ? capture_mode.get_int() : propvalue::capture_mode::normal_data;
    // A mode the object does not know leaves it capturing normal data; the flags below say so.
    static_cast<void>(m_imageProc->set_capturemode(imageop_capturemode_for(mode)));
    if (!m_imageProc->setup_frameformat(m_imageWidth, m_imageHeight, m_imagePixelType, m_imageRowBytes,
                                        m_imageFrameBytes)) {
      return ZYRAERR_NOMEMORY;
    }
    if (imageop_sensorinfo record; get_imageop_sensorinfo(record)) m_imageProc->set_sensorinfo(record);
    // Read last, after mode, format and sensor record have reached the object, and stored in the
    // same flag that set_capturemode maintains.
    m_imageProcFlags.set(imageproc_flag::every_frame, (m_imageProc->update_correction_flags() & 1) != 0);
  }
  // A count of zero or less allocates nothing and keeps any ring that already exists.
  if (m_holdFrameCount > 0) {
    if (!m_holdFrames) {
      // The nothrow form yields null when memory runs out, which the next line turns into an error
      // code instead of an exception.
      m_holdFrames.reset(new (std::nothrow) framebuf());
      if (!m_holdFrames) return ZYRAERR_NOMEMORY;
    }
    // Anything but the full number of buffers is a failure: with 8 wanted and 5 obtained, the
    // capture is not prepared.
    if (m_holdFrames->alloc(m_imageFrameBytes, m_holdFrameCount, 1, false) != m_holdFrameCount) {
      return ZYRAERR_NOMEMORY;
    }
    // Taken over only after the whole ring exists, because process_calibframe uses it as the
    // modulus for its slot index.
    m_holdFrameSlots = m_holdFrameCount;
  }
  // -1 marks the ring as unseeded, so the next held frame is copied in rather than compared with a
  // frame from before this preparation.
  m_holdFrameIndex = -1;
  return ZYRA_OK;
}

// The two kinds of work exclude each other: with every_frame set and an object present, the object
// processes the frame and the minimum hold below does not run.
result viewgrab::process_calibframe(uint8_t* frame) {
  if (m_imageProcFlags.has(imageproc_flag::every_frame) && m_imageProc) return m_imageProc->process_frame(frame);
  if (!m_imageProcFlags.has(imageproc_flag::minimum_hold) || !m_holdFrames || frame == nullptr) return ZYRA_OK;

  // Held until return, so the buffers found in the ring cannot change under the comparison for
  // anyone else who takes this mutex.
  sync_lock lock(m_holdFrames->mutex());
  const std::span<uint8_t* const> ring = m_holdFrames->get_frames();
  // A negative size is raised to 0 before the cast, since it would otherwise turn into a huge
  // unsigned one.
  const size_t frame_bytes = static_cast<size_t>(std::max<int64_t>(m_holdFrames->frame_bytes(), 0));
  // The smaller of ring buffer and image size bounds each access below. With buffers of 2000 bytes
  // and an image of 1500, 1500 bytes are used; the reverse gives 1500 as well.
  const std::span<uint8_t> delivered{
      frame, std::min<size_t>(frame_bytes, static_cast<size_t>(std::max(m_imageFrameBytes, 0)))};
  if (m_holdFrameIndex < 0) {
    if (ring.empty() || ring[0] == nullptr) return ZYRA_OK;
    // The first frame only seeds slot 0 and is delivered unchanged, as there is nothing yet to
    // compare it with.
    std::memcpy(ring[0], frame, delivered.size());
    m_holdFrameIndex = 0;
    return ZYRA_OK;
  }
  // Keeps the modulo below away from zero and both slot indices inside the ring.
  if (m_holdFrameSlots <= 0 || static_cast<size_t>(m_holdFrameSlots) > ring.size()) return ZYRA_OK;
  // With 3 slots the index runs 0, 1, 2, 0. With a single slot, previous and kept are the same
  // buffer.
  const int32_t next = (m_holdFrameIndex + 1) % m_holdFrameSlots;
  uint8_t* previous = ring[static_cast<size_t>(m_holdFrameIndex)];
  uint8_t* kept = ring[static_cast<size_t>(next)];
  if (previous == nullptr || kept == nullptr) return ZYRA_OK;
  const hold_geometry geometry{
      .width = m_imageWidth, .height = m_imageHeight, .row_bytes = m_imageRowBytes, .pixel_type = m_imagePixelType};
  // The index moves only on success. After a failure the next frame is held against the same
  // previous slot, and the frame path still gets ZYRA_OK.
  if (hold_minimum(delivered, {previous, delivered.size()}, {kept, delivered.size()}, geometry)) {
    m_holdFrameIndex = next;
  }
  return ZYRA_OK;
}

}  // namespace zyra
