// The camera object's frame buffers: module frames allocated for a capture mode, host buffers
// attached, the host's stamp arrays, and their release. The view gets the frames it can write into
// itself; in the copy modes it gets none and asks the camera object for a destination per frame.
#include <algorithm>

#include "module/buffer_plan.h"
#include "module/camera_object.h"
#include "module/capture_guards.h"
#include "module/conversion_pool.h"
#include "platform/memory.h"
#include "viewcore/property_ids.h"
#include "viewcore/view_base.h"

namespace zyra {

namespace {

constexpr int32_t id_of(uint32_t id) { return static_cast<int32_t>(id); }

// FRAMEBUNDLE MODE reads this while frames are bundled into one buffer entry.
constexpr double framebundle_on = 2;
// Frames beyond the ring that the view fills while the host reads it.
constexpr int32_t spare_frames = 2;
// The module value from which buffer operations need no precapture.
constexpr int32_t relaxed_module_value = 4000;

// Attach kinds 1 to 4 name the host's stamp arrays rather than frames.
enum class attach_kind : int32_t { frames = 0, time_cells = 1, stamp_cells = 2, times = 3, stamps = 4 };
bool is_stamp_kind(int32_t kind) { return kind >= 1 && kind <= 4; }

bool is_host_mode(buffer_mode mode) { return mode == buffer_mode::host_copy || mode == buffer_mode::host_direct; }

}  // namespace

int32_t zyraview::read_int(int32_t id, int32_t fallback) {
  double value = 0;
  if (m_view->prop_getvalue(id, value, 0, true).failed()) return fallback;
  return static_cast<int32_t>(value);
}

bool zyraview::is_bundle_mode() {
  double mode = 0;
  return m_view->prop_getvalue(id_of(prop_id::framebundle_mode), mode, 0, true).succeeded() && mode == framebundle_on;
}

int32_t zyraview::bundle_factor() {
  return is_bundle_mode() ? std::max(read_int(id_of(prop_id::framebundle_number), 1), 1) : 1;
}

// Status checks shared by allocation and attach: busy, or buffers that exist already.
result zyraview::check_no_buffers() {
  int32_t status = 0;
  ZYRA_TRY(get_status(status, 0));
  if (status == static_cast<int32_t>(capture_status::busy)) return ZYRAERR_BUSY;
  if (status == static_cast<int32_t>(capture_status::ready)) return ZYRAERR_NOTSTABLE;
  return ZYRA_OK;
}

// Under the capture mutex: the older API needs a precapture, and a companion takes this camera's
// configuration before frames are laid out. This camera first takes its own settings, as far as
// the companion's state allows (its status is the kind of write), then hands the video mode it
// reads back to the companion.
result zyraview::check_precapture_and_companion() {
  if (m_view->m_moduleValue < relaxed_module_value && !m_precapture) return ZYRAERR_NOTSTABLE;
  if (m_companion == nullptr || m_view->check_cameraconfig()) return ZYRA_OK;
  int32_t companion_status = 0;
  ZYRA_TRY(m_companion->get_status(companion_status, 0));
  ZYRA_TRY(m_view->write_cameraconfig(companion_status));
  video_mode_record mode;
  ZYRA_TRY(m_view->get_videomode(mode));
  return m_companion->apply_settingsnapshot(mode);
}

result zyraview::alloc_frames(int32_t count) {
  if (count < 1) return ZYRAERR_INVALIDPARAM;
  if (m_view->is_usedbyother(0)) return ZYRAERR_ALREADYUSED;
  ZYRA_TRY(check_no_buffers());
  capture_hold hold(*this, false);
  // The status check above ran before the mutex: another allocation may have come between.
  if (m_bufferMode != buffer_mode::none) return ZYRAERR_NOTSTABLE;
  ZYRA_TRY(check_precapture_and_companion());
  // A frame lock does not meet the frames being made, and a setter does not change the settings
  // that lay them out.
  sync_lock buffers(m_bufferMutex);
  sync_lock access(m_frameAccessMutex);
  sync_lock settings(m_view->m_viewMutex);

  m_frameCount = count;
  m_view->set_framecount(count);
  m_view->set_bufferlayout(count, bundle_factor());
  if (const result prepared = prepare_capture(); prepared.failed()) {
    m_frameCount = 0;
    m_view->set_framecount(0);
    m_view->set_bufferlayout(0, 1);
    return prepared;
  }
  m_view->alloc_frameinfo_block().ignore();  // the frames exist; the block only adds information
  start_emulation_thread(true);
  return ZYRA_OK;
}

// The ring count a capture mode needs: the host's frames, and room ahead of them for direct capture.
int32_t zyraview::ring_count(bool sequence) {
  if (!m_view->can_capturedirect(false)) return m_frameCount;
  return direct_ring_count(m_frameCount, {.sequence = sequence,
                                          .recording = m_view->is_record_alive(),
                                          .record_frames_min = m_view->get_recordframes_min(),
                                          .seq_frames_min = m_view->get_seqframes_min(),
                                          .seq_frames_extra = m_view->get_seqframes_extra(),
                                          .snap_frames_extra = m_view->get_snapframes_extra()});
}

result zyraview::prepare_capture() {
  if (m_view->is_usedbyother(0)) return ZYRAERR_ALREADYUSED;
  // The capture mutex is held here: the view's own status, never a wait at the idle gate, which
  // only a stop that waits for this mutex would open.
  int32_t status = 0;
  ZYRA_TRY(m_view->get_capturestatus(status, false));
  if (status == static_cast<int32_t>(capture_status::busy)) return ZYRAERR_BUSY;
  if (status == static_cast<int32_t>(capture_status::not_set_up) && m_view->m_moduleValue < relaxed_module_value &&
      !m_precapture)
    return ZYRAERR_NOTSTABLE;

  const int32_t mode = m_precapture ? m_precaptureMode : (m_sequence ? 1 : 0);
  ZYRA_TRY(m_view->setup_capture(mode, m_frameCount));
  m_view->m_captureFlags.clear(capture_flag::host_buffers_attached);

  if (m_view->keeps_frames_indevice()) {
    ZYRA_TRY(m_view->attach_buffers(nullptr, m_frameCount, 0));
    m_bufferMode = buffer_mode::in_device;
    return ZYRA_OK;
  }
  const result allocated = allocate_destination(mode != 0);
  if (allocated.failed()) {
    free_buffer_memory();
    m_bufferMode = buffer_mode::none;
  }
  return allocated;
}

result zyraview::allocate_destination(bool sequence) {
  const int32_t width = read_int(id_of(prop_id::image_width), 0);
  const int32_t height = read_int(id_of(prop_id::image_height), 0);
  int32_t frame_bytes = 0;
  result answer = m_view->get_bufferframebytes(frame_bytes, true);
  const int32_t extra = m_view->get_extraframes();
  if (const int32_t limit = m_view->get_bufferblock_bytes(); limit > 0) m_destFrames.set_block_limit(limit);

  const int32_t ring = ring_count(sequence);
  if (const auto memory = platform::physical_memory();
      memory && !fits_physical_memory(frame_bytes, extra, ring, memory->total_physical))
    answer = ZYRAERR_NOMEMORY;
  ZYRA_TRY(answer);

  viewbase* first = m_view->get_subview(0);
  viewbase* second = m_view->get_subview(1);
  const bool shared = m_view->has_subviewbuffers() && first != nullptr && second != nullptr;
  int32_t entry_bytes = 0;
  if (shared) {
    int32_t first_bytes = 0;
    int32_t second_bytes = 0;
    first->get_framedata_size(first_bytes).ignore();  // a sub-view without frame data adds none
    second->get_framedata_size(second_bytes).ignore();
    entry_bytes = first_bytes + second_bytes;
  }
  m_destFrames.set_shared(shared, entry_bytes);
  if (m_destFrames.alloc(frame_bytes, ring, extra + spare_frames, true) == 0) return ZYRAERR_NOMEMORY;
  m_ringTotal = ring;
  double work_bytes = 0;
  ZYRA_TRY(m_view->prop_getvalue(id_of(prop_id::image_framebytes), work_bytes, 0, true));
  if (!m_conversionPool.allocate(m_conversionCount, static_cast<int64_t>(work_bytes))) return ZYRAERR_NOMEMORY;
  if (m_view->has_subviewbuffers()) {
    m_destFrames.register_user(first != nullptr ? first : m_view.get());
    if (second != nullptr) m_destFrames.register_user(second);
  }
  ZYRA_TRY(size_display_buffer(width, height));
  ZYRA_TRY(hand_frames_to_view());
  if (const result record = attach_record_frames(); record.failed()) {
    // The view must not keep pointers into frames that go with this failure.
    m_view->release_buffers().ignore();
    return record;
  }
  return ZYRA_OK;
}

// The display bitmap follows the bits type in force; `lock_bits` sizes it again for a later change.
result zyraview::size_display_buffer(int32_t width, int32_t height) {
  uint32_t bitstype = 0;
  m_view->get_bitstype(bitstype).ignore();  // an unknown bits type is a monochrome one
  const int32_t bundle = m_view->is_framebundle_on() ? read_int(id_of(prop_id::framebundle_number), 1) : 1;
  const display_size size = display_size_for(bitstype, width, height, bundle);
  sync_lock lock(m_display.mutex);
  if (m_display.bytes.size() < static_cast<size_t>(size.bytes)) {
    try {
      m_display.bytes.assign(static_cast<size_t>(size.bytes), 0);
    } catch (const std::bad_alloc&) {
      m_display.bytes.clear();
      m_display.used = 0;
      return ZYRAERR_NOMEMORY;
    }
  }
  m_display.row_bytes = size.row_bytes;
  m_display.used = size.bytes;
  return ZYRA_OK;
}

result zyraview::hand_frames_to_view() {
  const std::span<uint8_t* const> slots = m_destFrames.get_frames();
  if (m_view->can_capturedirect(false)) {
    prepare_header_entries();
    // The device writes the whole ring, the room ahead of the host included.
    ZYRA_TRY(m_view->attach_buffers(slots.data(), m_ringTotal, 0));
    m_bufferMode = m_view->uses_directlinebuffer() ? buffer_mode::direct_lines : buffer_mode::direct;
  } else if (!m_view->is_primarybuffer_mode() || m_reconfigured) {
    prepare_header_entries();
    ZYRA_TRY(m_view->attach_buffers(nullptr, 0, 0));
    m_bufferMode = buffer_mode::module_copy;
  } else {
    ZYRA_TRY(m_view->attach_buffers(slots.data(), m_ringTotal, 0));
    m_bufferMode = buffer_mode::module_direct;
  }
  return ZYRA_OK;
}

void zyraview::prepare_header_entries() {
  if (m_view->has_directcapture_header(false)) m_view->prepare_directheader_entries(m_destFrames);
}

result zyraview::attach_record_frames() {
  if (m_view->uses_auxdatabuffer()) {
    int32_t bytes = 0;
    int32_t count = 0;
    ZYRA_TRY(m_view->get_auxdatabuffer(bytes, count));
    m_recordFrameCount = count;
    if (m_recordFrames.alloc(bytes, count, spare_frames, true) == 0) return ZYRAERR_NOMEMORY;
  }
  if (!m_destFrames.is_empty()) m_view->m_frameBuffers = &m_destFrames;
  return ZYRA_OK;
}

void zyraview::free_buffer_memory() {
  {
    sync_lock lock(m_display.mutex);
    m_display.bytes.clear();
    m_display.row_bytes = 0;
    m_display.used = 0;
  }
  if (m_view->m_frameBuffers == &m_destFrames) m_view->m_frameBuffers = nullptr;
  m_destFrames.free_locked();
  m_conversionPool.free();
  m_recordFrames.free_locked();
  m_recordFrameCount = 0;
  m_ringTotal = 0;
}

result zyraview::attach_buffers(uint8_t* const* pointers, int32_t bytes, int32_t kind) {
  if (pointers == nullptr || bytes < static_cast<int32_t>(sizeof(uint8_t*))) return ZYRAERR_INVALIDPARAM;
  const int32_t count = bytes / static_cast<int32_t>(sizeof(uint8_t*));
  if (is_stamp_kind(kind)) return attach_stamp_array(pointers, count, kind);

  if (m_view->is_usedbyother(0)) return ZYRAERR_ALREADYUSED;
  if (m_view->is_datareduction_on()) return ZYRAERR_NOTSUPPORT;
  ZYRA_TRY(check_no_buffers());
  capture_hold hold(*this, false);
  ZYRA_TRY(check_precapture_and_companion());
  ZYRA_TRY(m_view->setup_capture(m_precaptureMode, count));

  const result attached = attach_host_frames(std::span(pointers, static_cast<size_t>(count)));
  if (attached.failed()) {
    // The host's request releases what it attached; the view keeps none of its pointers.
    m_view->release_buffers().ignore();
    m_userBuffers.clear();
    free_buffer_memory();
    m_bufferMode = buffer_mode::none;
    m_view->set_bufferlayout(0, 1);
    return attached;
  }
  start_emulation_thread(false);
  return ZYRA_OK;
}

result zyraview::attach_host_frames(std::span<uint8_t* const> pointers) {
  const auto count = static_cast<int32_t>(pointers.size());
  {
    sync_lock lock(m_bufferMutex);
    m_userBuffers.assign(pointers.begin(), pointers.end());
    m_view->m_captureFlags.set(capture_flag::host_buffers_attached);
  }
  const int32_t per_frame = read_int(id_of(prop_id::number_of_target_per_attachbuffer), 1);
  const int32_t frames = per_frame > 1 ? count / per_frame : count;
  m_view->set_bufferlayout(frames, bundle_factor());

  if (m_view->supports_userbuffers() || m_view->is_primarybuffer_mode()) {
    ZYRA_TRY(m_view->attach_buffers(m_userBuffers.data(), count, 0));
    m_bufferMode = buffer_mode::host_direct;
  } else {
    ZYRA_TRY(m_view->attach_buffers(nullptr, 0, 0));
    m_bufferMode = buffer_mode::host_copy;
    if (m_view->uses_devicebuffer_snapshot() && m_destFrames.attach_frames(m_userBuffers) > 0)
      m_view->m_frameBuffers = &m_destFrames;
  }
  ZYRA_TRY(m_view->alloc_frameinfo_block());
  m_frameCount = frames;
  m_view->set_framecount(frames);
  return ZYRA_OK;
}

result zyraview::attach_stamp_array(uint8_t* const* pointers, int32_t count, int32_t kind) {
  switch (static_cast<attach_kind>(kind)) {
    case attach_kind::time_cells:
      m_view->m_hostStampTables.time_cells = reinterpret_cast<int64_t**>(const_cast<uint8_t**>(pointers));
      m_view->m_hostStampTables.time_cell_count = count;
      break;
    case attach_kind::stamp_cells:
      m_view->m_hostStampTables.stamp_cells = reinterpret_cast<int32_t**>(const_cast<uint8_t**>(pointers));
      m_view->m_hostStampTables.stamp_cell_count = count;
      break;
    case attach_kind::times:
      m_view->m_hostStampTables.times = reinterpret_cast<int64_t*>(pointers[0]);
      m_view->m_hostStampTables.time_count = count;
      break;
    case attach_kind::stamps:
      m_view->m_hostStampTables.stamps = reinterpret_cast<int32_t*>(pointers[0]);
      m_view->m_hostStampTables.stamp_count = count;
      break;
    case attach_kind::frames:
      break;
  }
  return ZYRA_OK;
}

// What every release leaves behind: no frames in the view and no counts.
void zyraview::forget_frames() {
  stop_emulation_thread(false);
  m_frameCount = 0;
  m_view->reset_latestframe();
  m_view->set_framecount(0);
  m_view->set_bufferlayout(0, 1);
  m_bufferMode = buffer_mode::none;
}

result zyraview::free_frames() {
  if (m_view->is_usedbyother(0)) return ZYRAERR_ALREADYUSED;
  // A running capture keeps the layout it started in, and the host's frames stay set aside for it.
  if (m_view->is_capturing()) return ZYRAERR_BUSY;
  ZYRA_TRY(restore_buffer_setup());
  capture_hold hold(*this, false);
  sync_lock buffers(m_bufferMutex);
  sync_lock access(m_frameAccessMutex);
  if (m_view->is_capturing()) return ZYRAERR_BUSY;
  if (m_bufferMode == buffer_mode::none) return ZYRA_OK;
  if (is_host_mode(m_bufferMode)) return ZYRAERR_NOTSUPPORT;
  m_view->release_buffers().ignore();  // the module's memory goes whatever the device answers
  free_buffer_memory();
  forget_frames();
  return ZYRA_OK;
}

result zyraview::release_userbuffers() {
  if (m_view->is_usedbyother(0)) return ZYRAERR_ALREADYUSED;
  // A running capture keeps the layout it started in, and the host's frames stay set aside for it.
  if (m_view->is_capturing()) return ZYRAERR_BUSY;
  ZYRA_TRY(restore_buffer_setup());
  capture_hold hold(*this, false);
  sync_lock access(m_frameAccessMutex);
  if (m_view->is_capturing()) return ZYRAERR_BUSY;
  if (m_bufferMode == buffer_mode::none) return ZYRA_OK;
  if (!is_host_mode(m_bufferMode)) return ZYRAERR_NOTSUPPORT;
  m_view->release_buffers().ignore();  // the host's buffers are the host's again either way
  m_userBuffers.clear();
  free_buffer_memory();
  forget_frames();
  return ZYRA_OK;
}

result zyraview::release_buffers(int32_t kind) {
  switch (static_cast<attach_kind>(kind)) {
    case attach_kind::time_cells:
    case attach_kind::times:
      m_view->clear_external_tables64(kind == static_cast<int32_t>(attach_kind::time_cells),
                                      kind == static_cast<int32_t>(attach_kind::times));
      return ZYRA_OK;
    case attach_kind::stamp_cells:
    case attach_kind::stamps:
      m_view->clear_external_tables32(kind == static_cast<int32_t>(attach_kind::stamp_cells),
                                      kind == static_cast<int32_t>(attach_kind::stamps));
      return ZYRA_OK;
    default:
      break;
  }
  if (m_view->is_usedbyother(0)) return ZYRAERR_ALREADYUSED;
  if (is_capturing()) return ZYRAERR_BUSY;
  if (m_bufferMode == buffer_mode::none) return ZYRA_OK;
  return is_host_mode(m_bufferMode) ? release_userbuffers() : free_frames();
}

}  // namespace zyra
