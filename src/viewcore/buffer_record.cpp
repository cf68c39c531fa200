// Buffered recording: frames a capture left in the camera object's frames are recorded into an
// attached record file afterwards, one at a time, by the buffered-recording worker. The file
// writes each frame straight from its frame in the set, so a frame is queued without a copy.
#include <algorithm>

#include "frames/frame_buffer_set.h"
#include "viewcore/capture_workers.h"
#include "viewcore/device_values.h"
#include "viewcore/frame_window.h"
#include "viewcore/grab_view.h"
#include "viewcore/record_link.h"

namespace zyra {

namespace {

// Buffered recording records what a normal capture delivered, never calibration frames.
bool is_normal_capture(const viewgrab& view) {
  const std::optional<int32_t> mode = readable_int(view.m_properties, prop_index::capture_mode);
  return !mode || *mode == propvalue::capture_mode::normal_data;
}

// A frame of the set, borrowed under the set's lock for as long as the borrow lives.
class borrowed_frame {
 public:
  borrowed_frame(framebuf& frames, int32_t slot) : m_frames(frames), m_frame(frames.lock_frame(slot)) {}
  ~borrowed_frame() {
    if (m_frame != nullptr) m_frames.unlock_frame_locked();
  }
  borrowed_frame(const borrowed_frame&) = delete;
  borrowed_frame& operator=(const borrowed_frame&) = delete;

  uint8_t* data() const { return m_frame; }
  std::span<const uint8_t> bytes() const {
    return m_frame != nullptr ? std::span<const uint8_t>(m_frame, static_cast<std::size_t>(m_frames.frame_bytes()))
                              : std::span<const uint8_t>{};
  }

 private:
  framebuf& m_frames;
  uint8_t* m_frame;
};

bool has_good_header(viewgrab& view, const borrowed_frame& frame) {
  return frame.data() != nullptr && view.check_frameheader(frame.bytes(), false).succeeded();
}

// Data-reduced frames are taken back from the newest while their headers pass: a frame the
// camera could not reduce ends the run, so the recording holds only whole frames. Each is looked
// at in the buffer that holds it, as the recorder finds it; a frame no buffer holds ends the run.
record_range reduced_record_range(viewgrab& view, int32_t newest, int32_t captured, int32_t ring, int32_t limit) {
  int32_t taken = 0;
  for (int32_t checked = 0; checked < ring && taken < limit; ++checked) {
    int32_t slot = 0;
    if (view.get_heldframeslot(newest - checked, slot).failed() || slot >= view.m_frameBuffers->frame_count()) break;
    borrowed_frame frame(*view.m_frameBuffers, slot);
    if (!has_good_header(view, frame)) break;
    ++taken;
  }
  return {.first = captured - taken, .count = taken};
}

}  // namespace

result viewgrab::start_bufferrecord() {
  if (m_recordFile == nullptr) return ZYRAERR_INVALIDRECHANDLE;
  if (!is_normal_capture(*this)) return ZYRAERR_INVALIDPARAM;
  const int32_t newest = get_latestframe(false);
  const int64_t captured = int64_t{newest} + 1;
  if (captured < 0) return ZYRAERR_NOFRAMECOUNT;
  const int32_t limit = record_frame_limit(*m_recordFile);
  const int32_t ring = m_frameCount;
  const auto frames = static_cast<int32_t>(captured);
  record_range range;
  if (limit >= ring || limit >= frames) {
    range = choose_record_range(frames, ring, limit);
  } else if (is_datareduction_on()) {
    if (ring < 1 || m_frameBuffers == nullptr) return ZYRAERR_NOFRAMETORECORD;
    range = reduced_record_range(*this, newest, frames, ring, limit);
  } else {
    range = choose_record_range(frames, ring, limit);
  }
  if (range.count < 1) return ZYRAERR_NOFRAMETORECORD;
  if (thread.BufRecord == nullptr) return ZYRAERR_UNREACH;
  record_sync_from_camera(*m_recordFile).ignore();  // the session records with what it has
  thread.BufRecord->set_range(range.first, range.count);
  return ZYRA_OK;
}

result viewgrab::run_bufferrecord() {
  if (!is_normal_capture(*this)) return ZYRAERR_INVALIDPARAM;
  // The worker is started for this recording and waited for until it runs.
  if (thread.BufRecord == nullptr || thread.BufRecord->launch().failed()) return ZYRAERR_UNREACH;
  return ZYRA_OK;
}

bool viewgrab::record_bufferedframe(int32_t frame) {
  if (m_frameBuffers == nullptr || m_frameBuffers->frame_count() < 1 || m_recordFile == nullptr) return false;
  // The frame lies in the buffer that holds it, which after lost frames is not the one its number
  // gives; a frame no buffer holds any more is not recorded.
  int32_t slot = 0;
  if (get_heldframeslot(frame, slot).failed() || slot >= m_frameBuffers->frame_count()) return false;
  borrowed_frame borrowed(*m_frameBuffers, slot);
  if (borrowed.data() == nullptr) return false;
  if (is_datareduction_on() && !has_good_header(*this, borrowed)) {
    // A blank frame keeps the recording's count; the worker goes on without waiting.
    record_frame(slot).ignore();  // a refused blank shows as the session's missing frame
    return false;
  }
  const int64_t bytes = std::clamp<int64_t>(get_frame_databytes(borrowed.data()), 0, m_frameBuffers->frame_bytes());
  recfile& file = *m_recordFile;
  if (record_is_writing(file) && record_frame_count(file) < record_frame_limit(file)) {
    const auto data = std::as_bytes(std::span<const uint8_t>(borrowed.data(), static_cast<std::size_t>(bytes)));
    record_queue_buffer(file, data).ignore();  // a refused write shows as the session's missing frame
  }
  return true;
}

result viewgrab::signal_bufferrecord() {
  if (m_recordFile == nullptr) return ZYRAERR_INVALIDRECHANDLE;
  if (thread.BufRecord != nullptr) thread.BufRecord->frame_recorded();
  return ZYRA_OK;
}

}  // namespace zyra
