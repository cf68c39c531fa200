// The view's side of recording: a session is opened only while capture is set up and stopped, with
// one image record for each view of the frames.

#include "viewcore/record_link.h"

#include <vector>

#include "viewcore/device_values.h"
#include "viewcore/view_base.h"

namespace zyra {

result viewbase::check_ready_to_record() {
  int32_t status = 0;
  ZYRA_TRY(get_capturestatus(status, true));
  if (status == capture_status_busy) return ZYRAERR_BUSY;
  if (status != capture_status_ready) return ZYRAERR_NOTREADY;
  return ZYRA_OK;
}

bool viewbase::is_record_alive() const { return m_recordFile != nullptr && record_link_is_alive(m_recordFile); }

bool viewbase::is_record_linked() {
  sync_lock lock(m_latestFrameMutex);
  return m_recordFile != nullptr;
}

result viewbase::start_recording(bool no_offset) {
  ZYRA_TRY(check_ready_to_record());
  std::vector<viewimageinfo> views;
  ZYRA_TRY(build_viewimageinfo(views));
  int32_t top = 0;
  if (!no_offset && !is_framebundle_on() && !is_extraction_on())
    get_imagetop_offset(top).ignore();  // without an offset the image starts the frame
  return record_link_start_session(m_recordFile, *this, views, top);
}

result viewbase::attach_and_start_recording(recfile* record, int32_t value, bool flag) {
  result answer = check_ready_to_record();
  if (answer.succeeded()) {
    m_recordFile = record;
    answer = record_link_attach(record, this, value);
    if (answer.failed()) m_recordFile = nullptr;  // a file that refused the camera is not linked
  }
  if (answer.succeeded()) answer = alloc_frameinfo_block();
  if (answer.succeeded()) {
    std::vector<viewimageinfo> views;
    answer = build_viewimageinfo(views);
    int32_t top = 0;
    if (answer.succeeded() && !flag && !is_framebundle_on()) get_imagetop_offset(top).ignore();
    if (answer.succeeded()) answer = record_link_start_session(record, *this, views, top);
  }
  update_capabilities().ignore();  // the capability words follow the link whatever the session answered
  return answer;
}

result viewbase::stop_recording(bool keep) {
  // Every capture's end comes here, also on the copy worker while the host's requests update the
  // properties: without a link nothing changed, and the capability words are left alone.
  // The file's own close may let go of the link meanwhile, on the host's thread.
  recfile* file = nullptr;
  {
    sync_lock lock(m_latestFrameMutex);
    file = m_recordFile;
  }
  if (file == nullptr) return ZYRA_OK;
  if (!keep && record_link_is_alive(file)) {
    record_link_stop_writer(file);
    record_link_detach(file);
  }
  {
    // A capture whose grabber refused to stop still publishes frames, and the copy worker hands
    // each to the linked file under the latest-frame mutex: once the link is cleared under it, no
    // frame reaches the file, which the host may close as soon as the stop returns.
    sync_lock lock(m_latestFrameMutex);
    m_recordFile = nullptr;
  }
  // The words are refreshed as after attaching, but under the view mutex, which the copy worker
  // must not wait for (a setter that holds it may be flushing the copies): the host's next
  // property request or capability read refreshes them first.
  m_capabilitiesStale.store(true, std::memory_order_release);
  return ZYRA_OK;
}

}  // namespace zyra
