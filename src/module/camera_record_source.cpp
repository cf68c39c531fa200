// A recorded frame is the view's frame buffer of that number: from the image top on, the bytes the
// view counts for a record file. In the copy modes the buffer is the host's frame, whose image
// starts at once.

#include "module/camera_record_source.h"

#include "module/camera_object.h"
#include "module/view_events.h"
#include "recording/record_thread.h"
#include "viewcore/view_base.h"

namespace zyra {

namespace {
// The frame processing whose parameters a session keeps.
constexpr int32_t recorded_processing = 16;
}  // namespace

std::optional<record_frame> camera_record_source::frame(int32_t frame_number) {
  viewbase& view = *m_camera.m_view;
  const bool copy_mode = m_camera.is_copy_mode();
  uint8_t* pointer = nullptr;
  int32_t record_bytes = 0;
  int32_t stamp = 0;
  if (view.get_framebuffer_withtime(frame_number, pointer, record_bytes, stamp, copy_mode).failed() ||
      pointer == nullptr)
    return std::nullopt;
  int32_t image_top = 0;
  if (!copy_mode && view.get_imagetop_offset(image_top).failed()) image_top = 0;
  const auto buffer_bytes = static_cast<std::size_t>(std::max(image_top, 0)) + static_cast<std::size_t>(record_bytes);
  return record_frame{.buffer = {reinterpret_cast<const std::byte*>(pointer), buffer_bytes},
                      .recordBytes = static_cast<std::size_t>(record_bytes),
                      .frameNumber = slot_frame_number(frame_number)};
}

int32_t camera_record_source::slot_frame_number(int32_t frame_number) {
  int32_t held = -1;
  if (m_camera.m_view->get_framestamp_direct(frame_number, held, m_camera.is_copy_mode()).failed()) return -1;
  return held;
}

bool camera_record_source::offers_processing() { return m_camera.m_view->is_frameproc_active(recorded_processing); }

void camera_record_source::detach() { m_camera.detach_record().ignore(); }  // always succeeds

void camera_record_source::on_record_event(uint32_t event, int64_t /*value*/) {
  m_camera.m_recordCallback->on_record_event(static_cast<record_event>(event));
}

}  // namespace zyra
