// Capture: buffers, start and stop, frame locks and copies, transfers and events.
#include "bridge/grab_object.h"

#include <algorithm>

namespace zyra {

// Turns capture calls into requests and item accesses on the bridge. Calls with several arguments
// fill a request block and pass it to send; plain commands go through send_control with at most
// one argument; settings and states are read and written as items. Nothing is remembered here
// between calls, so the order of allocating, starting, stopping and releasing is the caller's to
// keep. Queries that return a plain int32_t give a fallback instead of an error, while the others
// return the bridge's result.
result grabbase3::control_1b30() { return send_control(GRABREQ_1B30); }

// Lock and unlock share one helper and differ just in its first argument, 1 here and 0 in
// unlock_framerange, so the same pair of numbers has to be passed to both to address the same
// range.
result grabbase3::lock_framerange(int64_t first, int64_t second) { return send_framerange_lock(1, first, second); }

result grabbase3::unlock_framerange(int64_t first, int64_t second) { return send_framerange_lock(0, first, second); }

// The main region goes into the block through alloc_request, as in the other two allocation calls;
// the list is added on top. The block holds the caller's list pointer, not a copy, so the list
// must stay valid at least until send returns.
result grabbase3::alloc_buffers_with_pointers(const frameregion& region, const frameregion* list, int32_t count,
                                              int32_t frames, void* context) {
  auto block = alloc_request(region, frames, context);
  // The flag is -1 for a real list of several regions and 0 otherwise. A count of 3 with a list
  // gives -1; a count of 1, or a null list with any count, gives 0. The count and the pointer are
  // still stored as given in the next two lines.
  block.extra.list.many_regions = (list != nullptr && count > 1) ? -1 : 0;
  block.region_count = count;
  block.region_list = list;
  return send(&block);
}

// This variant describes a second region inside the request itself instead of pointing to a list.
// The fields used for it share the block's extra area with the list flag of
// alloc_buffers_with_pointers, so a request carries one form or the other.
result grabbase3::alloc_buffers_with_layout(const frameregion& region, const frameregion& second, int32_t frames,
                                            void* context) {
  auto block = alloc_request(region, frames, context);
  const region_words words = words_of(second);
  // Of the second region just words 0 to 3 and word 17 travel with the request. A change in any
  // other word of that region has no effect on this call.
  std::copy_n(words.begin(), 4, block.extra.second_region0_3);
  block.second_word17 = words[17];
  return send(&block);
}

result grabbase3::alloc_buffers(const frameregion& region, int32_t frames, void* context) {
  auto block = alloc_request(region, frames, context);
  return send(&block);
}

// The buffers belong to the caller, and the block carries the address of the pointer table
// together with its entry count. The count must match the table, since nothing here checks one
// against the other.
result grabbase3::attach_userbuffers(const frameregion& region, void* const* buffers, int32_t count, void* context) {
  auto block = request_block<grab_attach_userbuffers>(GRABREQ_ATTACH_USERBUFFERS);
  place_region(region, block);
  block.buffers = buffers;
  block.buffer_count = count;
  block.context = context;
  return send(&block);
}

result grabbase3::release_buffers() { return send_control(GRABREQ_RELEASE_BUFFERS); }

// Same helper as lock_bits with a different request code. Each lock has its own unlock request, so
// a lock_data is ended by unlock_data and not by unlock_bits.
result grabbase3::lock_data(int32_t frame, void** pointer, int32_t* row_bytes) {
  return send_frame_lock(GRABREQ_LOCK_DATA, frame, pointer, row_bytes);
}

result grabbase3::lock_bits(int32_t frame, void** pointer, int32_t* row_bytes) {
  return send_frame_lock(GRABREQ_LOCK_BITS, frame, pointer, row_bytes);
}

result grabbase3::unlock_data() { return send_control(GRABREQ_UNLOCK_DATA); }

result grabbase3::unlock_bits() { return send_control(GRABREQ_UNLOCK_BITS); }

result grabbase3::set_event_callback(grab_event_fn function, void* context) {
  // The record is a local that lives until this call returns. The context pointer inside it is
  // handed over as it is, so what it points to must outlive the time in which the callback can
  // run.
  grab_event_callback record{.function = function, .context = context};
  return set_record(GRABITEM_EVENT_CALLBACK, &record);
}

result grabbase3::start_capture(int32_t frames) { return send_control(GRABREQ_START_CAPTURE, frames); }

// The kind is passed on unchecked in a block of its own type, not as a send_control argument like
// the frame count of start_capture.
result grabbase3::fire_trigger(int32_t kind) {
  auto block = request_block<grab_fire_trigger>(GRABREQ_FIRE_TRIGGER);
  block.kind = kind;
  return send(&block);
}

result grabbase3::stop_capture() { return send_control(GRABREQ_STOP_CAPTURE); }

result grabbase3::wait_capturestop() { return send_control(GRABREQ_WAIT_CAPTURESTOP); }

int32_t grabbase3::get_capture_busy() { return value_or(GRABITEM_CAPTURE_BUSY, 0); }

// The null pointer means that no value is wanted: the caller learns the state from the result code
// alone.
result grabbase3::check_ready() { return get_value(GRABITEM_CAPTURE_STATUS, nullptr); }

int32_t grabbase3::has_missingframe_trouble() { return value_or(GRABITEM_MISSINGFRAME_TROUBLE, 0); }

int32_t grabbase3::query_grabberstate() { return value_or(GRABITEM_GRABBER_STATE, 0); }

// The fallback is -1 and not 0 as in the state queries above, so that a failed query cannot be
// taken for frame number 0. get_nextdata does the same for data indexes.
int32_t grabbase3::get_nextframe() { return value_or(GRABITEM_NEXT_FRAME, -1); }

result grabbase3::release_frame(int32_t value) { return set_value(GRABITEM_RELEASE_FRAME, value); }

// Destination, window and format are placed by copy_request, which copy_pendingframe uses too. The
// two numbers and the pointer exist in this request alone and are forwarded without being
// interpreted.
result grabbase3::copy_frame(void* destination, const frame_copy_window& window, const imageformat& format,
                             int32_t argument60, int32_t argument64, void* pointer) {
  auto block = copy_request(GRABREQ_COPY_FRAME, destination, window, format);
  block.argument60 = argument60;
  block.argument64 = argument64;
  block.pointer = pointer;
  return send(&block);
}

result grabbase3::copy_calibframe(void* destination, int32_t row_bytes, const void* source, int32_t x, int32_t y,
                                  int32_t width, int32_t height) {
  auto block = request_block<grab_copy_calibframe>(GRABREQ_COPY_CALIBFRAME);
  block.pointer = destination;
  block.value24 = row_bytes;
  // The source address travels in a 64-bit integer field. Going through uintptr_t first makes the
  // conversion widen without sign extension where pointers have 32 bits.
  block.value8 = static_cast<int64_t>(reinterpret_cast<uintptr_t>(source));
  // The rectangle is stored as x, y, width, height; swapping entries would still compile, because
  // all four are plain int32_t.
  block.values28[0] = x;
  block.values28[1] = y;
  block.values28[2] = width;
  block.values28[3] = height;
  return send(&block);
}

result grabbase3::control_1b50(int32_t argument) { return send_control(GRABREQ_1B50, argument); }

// Writes 1 to the same item that end_pendingtransfer sets to 0 and set_pendingtransfer_mode sets
// to any value. The last write wins, so calls of the three must not be mixed without care for the
// order.
result grabbase3::begin_pendingtransfer() { return set_value(GRABITEM_PENDINGTRANSFER_MODE, 1); }

result grabbase3::copy_pendingframe(void* destination, const frame_copy_window& window, const imageformat& format) {
  auto block = copy_request(GRABREQ_COPY_PENDINGFRAME, destination, window, format);
  return send(&block);
}

result grabbase3::end_pendingtransfer() { return set_value(GRABITEM_PENDINGTRANSFER_MODE, 0); }

result grabbase3::control_1cb0(int32_t argument) { return send_control(GRABREQ_1CB0, argument); }

int32_t grabbase3::get_nextdata() { return value_or(GRABITEM_NEXT_DATA, -1); }

// The index would normally come from get_nextdata, whose -1 must be sorted out by the caller
// first, because no range check happens here.
result grabbase3::copy_data(int32_t index, void* destination, int32_t length, int32_t value24, int32_t value32) {
  auto block = request_block<grab_copy_data>(GRABREQ_COPY_DATA);
  block.index = index;
  block.destination = destination;
  block.length = length;
  block.value24 = value24;
  block.value32 = value32;
  return send(&block);
}

result grabbase3::suspend_acquisition(int32_t argument) { return send_control(GRABREQ_SUSPEND_ACQUISITION, argument); }

result grabbase3::resume_acquisition() { return send_control(GRABREQ_RESUME_ACQUISITION); }

result grabbase3::control_1d00() { return send_control(GRABREQ_1D00); }

result grabbase3::control_1d10() { return send_control(GRABREQ_1D10); }

result grabbase3::control_1ca0(int32_t argument) { return send_control(GRABREQ_1CA0, argument); }

result grabbase3::send_acquisition_256() { return send_control(GRABREQ_ACQUISITION_256); }

result grabbase3::send_acquisition_512() { return send_control(GRABREQ_ACQUISITION_512); }

result grabbase3::set_acquisition_command(int32_t value) { return set_value(GRABITEM_ACQUISITION_COMMAND, value); }

int32_t grabbase3::needs_release() { return value_or(GRABITEM_NEEDS_RELEASE, 0); }

result grabbase3::set_pendingtransfer_mode(int32_t value) { return set_value(GRABITEM_PENDINGTRANSFER_MODE, value); }

result grabbase3::set_capture_framecount(int32_t value) { return set_value(GRABITEM_CAPTURE_FRAMECOUNT, value); }

result grabbase3::control_1c60() { return send_control(GRABREQ_1C60); }

// The size is fixed at 96 bytes and data carries no length, so the caller must provide at least
// that much room.
result grabbase3::get_triggerinfo(void* data) { return get_block(GRABITEM_TRIGGER_INFO, data, 96); }

int32_t grabbase3::can_capture_direct() { return value_or(GRABITEM_CAN_CAPTURE_DIRECT, 0); }

result grabbase3::set_transferbuffer(void* const* table, int32_t count, int32_t mode, int32_t entry_bytes) {
  auto block = request_block<grab_set_transferbuffer>(GRABREQ_SET_TRANSFERBUFFER);
  // The table is an array of constant pointers, while the block's field is a plain void pointer,
  // hence the cast in two steps. This method does not write to the table.
  block.table = const_cast<void*>(static_cast<const void*>(table));
  block.count = count;
  block.mode = mode;
  block.entry_bytes = entry_bytes;
  return send(&block);
}

result grabbase3::clear_transferbuffer() { return send_control(GRABREQ_CLEAR_TRANSFERBUFFER); }

int32_t grabbase3::get_bufferblock_bytes() { return value_or(GRABITEM_BUFFERBLOCK_BYTES, 0); }

result grabbase3::set_direct_capture(int32_t value) { return set_value(GRABITEM_DIRECT_CAPTURE, value); }

// The four numbers keep their argument order in the block, a at index 0 up to d at index 3.
result grabbase3::request_1cc0(int32_t a, int32_t b, int32_t c, int32_t d) {
  auto block = request_block<grab_four_values>(GRABREQ_1CC0);
  block.values[0] = a;
  block.values[1] = b;
  block.values[2] = c;
  block.values[3] = d;
  return send(&block);
}

// A 0 can mean "no" or a failed query; callers that must tell these apart cannot do it through
// this method.
int32_t grabbase3::has_frameinfo() { return value_or(GRABITEM_HAS_FRAMEINFO, 0); }

int32_t grabbase3::is_frameinfo_extended() { return value_or(GRABITEM_FRAMEINFO_EXTENDED, 0); }

result grabbase3::set_capturemode(int32_t value) { return set_value(GRABITEM_IIDC_CAPTURE_MODE, value); }

// Unlike the queries above, this one returns the result code and delivers the number through the
// pointer, so a failure stays visible to the caller.
result grabbase3::get_framebundle_mode(int32_t* value) { return get_value(GRABITEM_FRAMEBUNDLE_MODE, value); }

result grabbase3::set_framebundle_mode(int32_t value) { return set_value(GRABITEM_FRAMEBUNDLE_MODE, value); }

result grabbase3::get_frame_bytes(int32_t* value) { return get_value(GRABITEM_FRAME_BYTES, value); }

result grabbase3::get_frame_extrabytes(int32_t* value) { return get_value(GRABITEM_FRAME_EXTRABYTES, value); }

result grabbase3::get_emgain_protect_frames_max(int32_t* value) {
  return get_value(GRABITEM_EMGAIN_PROTECT_FRAMES_MAX, value);
}

}  // namespace zyra
