// Binding a record file to the camera: the host hands a record handle (null lets go), and the
// camera starts a session of its frames in the file. A bound file reads the camera through its
// record source, and the camera lets go of it before its frames or the camera itself go.

#include <memory>

#include "module/camera_object.h"
#include "module/camera_record_source.h"
#include "recording/record_file.h"
#include "recording/record_registry.h"
#include "viewcore/device_values.h"
#include "viewcore/view_base.h"

namespace zyra {

namespace {
// What the host's attach hands a new session besides the camera; no reader asks for it.
constexpr int32_t attach_value = 0;
}  // namespace

result zyraview::attach_record(recfile* record) {
  if (m_view->is_capturing()) return ZYRAERR_BUSY;
  if (record == nullptr) return m_view->stop_recording(false);
  if (!m_view->supports_recording()) return ZYRAERR_NOTSUPPORT;
  // The handle is the host's: only a live record file is touched, and it stays alive meanwhile.
  const std::shared_ptr<recfile> live = record_registry_find(record);
  if (!live) return ZYRAERR_INVALIDRECHANDLE;
  ZYRA_TRY(live->recfile_check_attach(m_recordSource.get()));
  result answer = m_view->check_ready_to_record();
  // Images start the frame in the copy modes and with frame bundles.
  if (answer.succeeded())
    answer = m_view->attach_and_start_recording(live.get(), attach_value, is_copy_mode());
  else
    m_view->update_capabilities().ignore();  // the capability words follow every attach that got this far
  return answer;
}

void zyraview::release_record() {
  if (m_view->is_record_linked()) m_view->stop_recording(false).ignore();  // always succeeds
}

}  // namespace zyra
