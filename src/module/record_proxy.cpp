#include "module/record_proxy.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "module/request_dispatch.h"
#include "module/wait_handles.h"
#include "platform/handle.h"
#include "recording/record_registry.h"

namespace zyra {

namespace {

// Fields of the record request blocks.
namespace create_field {
constexpr size_t handle = 8, path = 16, extension = 24, max_frames = 32, frame_text = 36, session_text = 40,
                 file_text = 44, frame_binary = 48, session_binary = 52, file_binary = 56;
constexpr int32_t least = 48;
constexpr int32_t used = 64;
constexpr int32_t short_binary_capacity = 64;  // what a block of exactly the least size gets
}  // namespace create_field

namespace access_field {
constexpr size_t option = 8, frame = 12, buffer = 16, row_bytes = 24, pixel_type = 28, width = 32, height = 36,
                 left = 40, top = 44, time_stamp = 48, frame_stamp = 56;
constexpr int32_t used = 64;
}  // namespace access_field

namespace meta_field {
constexpr size_t frame = 4, text = 8, text_size = 16, kind = 20, zero = 24, binary = 32, binary_size = 40;
constexpr int32_t used = 48;
}  // namespace meta_field

namespace item_field {
constexpr size_t kind = 4, selector = 8, frame = 12, data = 16, data_size = 24, binary_kind = 28;
}  // namespace item_field

namespace info_field {
constexpr size_t kind = 4, selector = 8, first = 12, count = 16, count_done = 20, target = 24, sizes = 32,
                 element_size = 32, element_out = 36, stride = 40, owner = 44, kinds = 48;
}  // namespace info_field

namespace status_field {
constexpr size_t session_index = 4, max_frames = 8, newest = 12, missed = 16, flags = 20, total = 24;
constexpr int32_t least = 32;
constexpr int32_t writing = 0x1;
}  // namespace status_field

namespace wait_field {
constexpr size_t event = 4, mask = 8, timeout = 12;
constexpr int32_t least = 16;
}  // namespace wait_field

inline constexpr size_t longest_path = max_record_path;

enum class handle_kind : uint8_t { none, record, wait };

// One request as its handler sees it: the block cut to its own size, and the record file.
struct proxy_call {
  zyraproxy& proxy;
  zyraparam& param;
  wire_block block;
  recfile* record = nullptr;
  int32_t size = 0;  // the smaller of the caller's size and the block's own size word
};

using proxy_handler = result (*)(proxy_call& call);

struct proxy_row {
  int32_t code;
  handle_kind handle;
  int32_t minimum;  // least block size; 0: no block
  proxy_handler run;
};

template <typename T>
T* pointer_at(const wire_block& block, size_t offset) {
  return reinterpret_cast<T*>(block.get<uintptr_t>(offset));
}

template <typename T>
void put_pointer(const wire_block& block, size_t offset, const T* pointer) {
  block.put<uintptr_t>(offset, reinterpret_cast<uintptr_t>(pointer));
}

// Text at most one character longer than a path may be, so that a longer one shows.
template <typename Char>
std::basic_string<Char> bounded_text(const void* text) {
  const auto* chars = static_cast<const Char*>(text);
  std::basic_string<Char> out;
  while (out.size() <= longest_path && chars[out.size()] != Char{}) out.push_back(chars[out.size()]);
  return out;
}

template <typename Char>
record_create_request read_create(const wire_block& block, int32_t size) {
  record_create_request request;
  if (const void* path = pointer_at<const void>(block, create_field::path))
    request.path = record_path{bounded_text<Char>(path)};
  if (const void* extension = pointer_at<const void>(block, create_field::extension))
    request.extension = record_path{bounded_text<Char>(extension)};
  request.maxFrames = block.get<int32_t>(create_field::max_frames);
  request.frameTextCapacity = block.get<int32_t>(create_field::frame_text);
  request.sessionTextCapacity = block.get<int32_t>(create_field::session_text);
  request.fileTextCapacity = block.get<int32_t>(create_field::file_text);
  // A block that stops short of the binary capacities asks for none, unless it is the short form.
  const int32_t fallback = size == create_field::least ? create_field::short_binary_capacity : 0;
  request.frameBinaryCapacity = block.get<int32_t>(create_field::frame_binary, fallback);
  request.sessionBinaryCapacity = block.get<int32_t>(create_field::session_binary, fallback);
  request.fileBinaryCapacity = block.get<int32_t>(create_field::file_binary, fallback);
  return request;
}

template <typename Char>
result create_record(proxy_call& call) {
  const result short_block = std::is_same_v<Char, char> ? ZYRAERR_INVALIDPARAM : ZYRAERR_INVALIDVALUE;
  if (call.param.buf == nullptr || call.param.bufsize < create_field::least || call.size < create_field::least)
    return short_block;
  const wire_block block(call.block.first(create_field::used));
  std::shared_ptr<recfile> record;
  try {
    record = std::make_shared<recfile>();
  } catch (const std::bad_alloc&) {
    return ZYRAERR_NOMEMORY;
  }
  record->request_alignment(call.proxy.record_alignment());
  ZYRA_TRY(record->recfile_create(read_create<Char>(block, call.size)));
  record_registry_add(record);
  put_pointer(block, create_field::handle, record.get());
  return ZYRA_OK;
}

result close_record(proxy_call& call) {
  result closed = call.record->recfile_close();
  if (closed.succeeded()) record_registry_remove(call.record);
  return closed;
}

result pause_record(proxy_call& call) { return call.record->recfile_pause(); }
result resume_record(proxy_call& call) { return call.record->recfile_resume(); }

frame_access read_access(const wire_block& block) {
  return {.option = block.get<int32_t>(access_field::option),
          .frameIndex = block.get<int32_t>(access_field::frame),
          .buffer = pointer_at<std::byte>(block, access_field::buffer),
          .rowBytes = block.get<int32_t>(access_field::row_bytes),
          .width = block.get<int32_t>(access_field::width),
          .height = block.get<int32_t>(access_field::height),
          .left = block.get<int32_t>(access_field::left),
          .top = block.get<int32_t>(access_field::top)};
}

// Bytes of the caller's block beyond the used ones come back zeroed.
void clear_beyond(const wire_block& whole, int32_t used) {
  if (whole.size() > static_cast<size_t>(used)) std::fill(whole.bytes().begin() + used, whole.bytes().end(), 0);
}

result frame_request(proxy_call& call, bool lock) {
  if (call.size < 48) return ZYRAERR_INVALIDPARAM;
  const wire_block block(call.block.first(access_field::used));
  frame_access access = read_access(block);
  result answer = lock ? call.record->recfile_lock_frame(access) : call.record->recfile_copy_frame(access);
  if (answer.failed()) return answer;
  if (lock) {
    put_pointer(block, access_field::buffer, access.buffer);
    block.put(access_field::row_bytes, access.rowBytes);
    block.put(access_field::width, access.width);
    block.put(access_field::height, access.height);
    block.put(access_field::left, access.left);
    block.put(access_field::top, access.top);
  }
  block.put(access_field::pixel_type, access.pixelType);
  block.put(access_field::time_stamp, access.timeStamp);
  block.put(access_field::frame_stamp, access.frameStamp);
  clear_beyond(call.block, access_field::used);
  return answer;
}

result lock_frame(proxy_call& call) { return frame_request(call, true); }
result copy_frame(proxy_call& call) { return frame_request(call, false); }

meta_request read_meta_block(const proxy_call& call) {
  const wire_block& block = call.block;
  return {.blockSize = call.size,
          .frameIndex = block.get<int32_t>(meta_field::frame),
          .kind = block.get<int32_t>(meta_field::kind),
          .text = pointer_at<const std::byte>(block, meta_field::text),
          .textSize = block.get<int32_t>(meta_field::text_size),
          .binary = pointer_at<const std::byte>(block, meta_field::binary),
          .binarySize = block.get<int32_t>(meta_field::binary_size)};
}

result write_meta(proxy_call& call) {
  meta_request request = read_meta_block(call);
  return call.record->recfile_write_meta(request);
}

result read_meta(proxy_call& call) {
  if (call.size < meta_field::used) return ZYRAERR_INVALIDPARAM;
  const wire_block block(call.block.first(meta_field::used));
  meta_request request = read_meta_block(call);
  ZYRA_TRY(call.record->recfile_read_meta(request));
  put_pointer(block, meta_field::text, request.text);
  block.put(meta_field::text_size, request.textSize);
  block.put<int32_t>(meta_field::zero, 0);
  put_pointer(block, meta_field::binary, request.binary);
  block.put(meta_field::binary_size, request.binarySize);
  return ZYRA_OK;
}

meta_item_request read_item(const proxy_call& call) {
  const wire_block& block = call.block;
  return {.blockSize = call.size,
          .itemKind = block.get<int32_t>(item_field::kind),
          .selector = block.get<int32_t>(item_field::selector),
          .frameIndex = block.get<int32_t>(item_field::frame),
          .data = pointer_at<std::byte>(block, item_field::data),
          .dataSize = block.get<int32_t>(item_field::data_size),
          .binaryKind = block.get<int32_t>(item_field::binary_kind)};
}

void answer_item(const proxy_call& call, const meta_item_request& request, bool locate) {
  if (locate) put_pointer(call.block, item_field::data, request.data);
  call.block.put(item_field::data_size, request.dataSize);
  if (request.itemKind == static_cast<int32_t>(meta_item_kind::binary))
    call.block.put(item_field::binary_kind, request.binaryKind);
}

result read_item_request(proxy_call& call) {
  meta_item_request request = read_item(call);
  ZYRA_TRY(call.record->recfile_read_meta_item(request));
  answer_item(call, request, false);
  return ZYRA_OK;
}

result write_item_request(proxy_call& call) {
  meta_item_request request = read_item(call);
  ZYRA_TRY(call.record->recfile_write_meta_item(request));
  call.block.put(item_field::data_size, request.dataSize);
  return ZYRA_OK;
}

result locate_item_request(proxy_call& call) {
  meta_item_request request = read_item(call);
  ZYRA_TRY(call.record->recfile_locate_meta_item(request));
  answer_item(call, request, true);
  return ZYRA_OK;
}

bool is_metadata_info(int32_t kind) {
  return kind == static_cast<int32_t>(frameinfo_kind::binary) || kind == static_cast<int32_t>(frameinfo_kind::text);
}

result frameinfo_request_of(proxy_call& call, bool lock) {
  const wire_block& block = call.block;
  const int32_t kind = block.get<int32_t>(info_field::kind);
  const bool metadata = is_metadata_info(kind);
  frameinfo_request request{.blockSize = call.size,
                            .infoKind = kind,
                            .selector = block.get<int32_t>(info_field::selector),
                            .firstFrame = block.get<int32_t>(info_field::first),
                            .count = block.get<int32_t>(info_field::count),
                            .target = pointer_at<std::byte>(block, info_field::target)};
  if (metadata) {
    request.sizes = pointer_at<int32_t>(block, info_field::sizes);
    request.stride = block.get<int32_t>(info_field::stride);
    request.owner = block.get<int32_t>(info_field::owner);
    if (call.size > static_cast<int32_t>(info_field::kinds))
      request.kinds = pointer_at<int32_t>(block, info_field::kinds);
  } else if (kind == static_cast<int32_t>(frameinfo_kind::time_stamps)) {
    request.elementSize = block.get<int32_t>(info_field::element_size);
  }
  ZYRA_TRY(lock ? call.record->recfile_lock_frameinfo(request) : call.record->recfile_copy_frameinfo(request));
  block.put(info_field::count_done, request.countDone);
  if (lock) put_pointer(block, info_field::target, request.target);
  if (metadata && lock) {
    put_pointer(block, info_field::sizes, request.lockedSizes);
    block.put(info_field::stride, request.stride);
    if (kind == static_cast<int32_t>(frameinfo_kind::binary) && call.size > static_cast<int32_t>(info_field::kinds))
      put_pointer(block, info_field::kinds, request.lockedKinds);
  } else if (kind == static_cast<int32_t>(frameinfo_kind::time_stamps)) {
    block.put(info_field::element_out, request.elementSize);
    block.put(info_field::stride, request.producer);
  }
  return ZYRA_OK;
}

result copy_frameinfo(proxy_call& call) { return frameinfo_request_of(call, false); }
result lock_frameinfo(proxy_call& call) { return frameinfo_request_of(call, true); }

result get_status(proxy_call& call) {
  recfile::status status;
  ZYRA_TRY(call.record->recfile_status(status));
  if (call.size < status_field::least) return ZYRAERR_INVALIDPARAM;
  const wire_block& block = call.block;
  block.put(status_field::session_index, status.sessionIndex);
  block.put(status_field::max_frames, status.maxFrames);
  block.put(status_field::newest, status.newestFrame);
  block.put(status_field::missed, status.missedFrames);
  block.put(status_field::flags, status.writing ? status_field::writing : 0);
  block.put(status_field::total, status.totalFrames);
  return ZYRA_OK;
}

result close_wait(proxy_call& call) { return eventholder_delete(call.param.buf2); }

result start_wait(proxy_call& call) {
  if (call.size < wait_field::least) return ZYRAERR_INVALIDPARAM;
  std::shared_ptr<eventholder> holder;
  zyrabase* camera = nullptr;
  ZYRA_TRY(eventholder_lookup(call.param.buf2, holder, camera));
  holder->reset();
  uint32_t mask = static_cast<uint32_t>(call.block.get<int32_t>(wait_field::mask));
  const int32_t timeout = call.block.get<int32_t>(wait_field::timeout);
  const uint32_t timeout_ms = timeout == ZYRAWAIT_FOREVER ? platform::wait_infinite : static_cast<uint32_t>(timeout);
  result waited = camera->wait_event(mask, timeout_ms, holder->event().get_handle());
  if (waited.succeeded()) call.block.put(wait_field::event, static_cast<int32_t>(mask));
  return waited;
}

result abort_wait(proxy_call& call) {
  std::shared_ptr<eventholder> holder = eventholder_find(call.param.buf2);
  if (!holder) return ZYRAERR_INVALIDWAITHANDLE;
  holder->signal();
  return ZYRA_OK;
}

constexpr proxy_row proxy_rows[] = {
    {.code = ZYRAFN_REC_CREATE, .handle = handle_kind::none, .minimum = 0, .run = create_record<char>},
    {.code = ZYRAFN_REC_CREATEW, .handle = handle_kind::none, .minimum = 0, .run = create_record<char16_t>},
    {.code = ZYRAFN_REC_CLOSE, .handle = handle_kind::record, .minimum = 0, .run = close_record},
    {.code = ZYRAFN_REC_RESUME, .handle = handle_kind::record, .minimum = 0, .run = resume_record},
    {.code = ZYRAFN_REC_PAUSE, .handle = handle_kind::record, .minimum = 0, .run = pause_record},
    {.code = ZYRAFN_REC_LOCKFRAME, .handle = handle_kind::record, .minimum = 48, .run = lock_frame},
    {.code = ZYRAFN_REC_COPYFRAME, .handle = handle_kind::record, .minimum = 48, .run = copy_frame},
    {.code = ZYRAFN_REC_WRITEMETA, .handle = handle_kind::record, .minimum = 48, .run = write_meta},
    {.code = ZYRAFN_REC_GETSTATUS, .handle = handle_kind::record, .minimum = 32, .run = get_status},
    {.code = ZYRAFN_REC_READMETA, .handle = handle_kind::record, .minimum = 48, .run = read_meta},
    {.code = ZYRAFN_REC_READMETABLOCK, .handle = handle_kind::record, .minimum = 16, .run = read_item_request},
    {.code = ZYRAFN_REC_WRITEMETABLOCK, .handle = handle_kind::record, .minimum = 16, .run = write_item_request},
    {.code = ZYRAFN_REC_LOCATEMETA, .handle = handle_kind::record, .minimum = 16, .run = locate_item_request},
    {.code = ZYRAFN_REC_COPYFRAMEINFO, .handle = handle_kind::record, .minimum = 24, .run = copy_frameinfo},
    {.code = ZYRAFN_REC_LOCKFRAMEINFO, .handle = handle_kind::record, .minimum = 24, .run = lock_frameinfo},
    {.code = ZYRAFN_WAIT_CLOSE, .handle = handle_kind::wait, .minimum = 0, .run = close_wait},
    {.code = ZYRAFN_WAIT_START, .handle = handle_kind::wait, .minimum = wait_field::least, .run = start_wait},
    {.code = ZYRAFN_WAIT_ABORT, .handle = handle_kind::wait, .minimum = 0, .run = abort_wait},
};

const proxy_row* find_row(int32_t code) {
  for (const proxy_row& row : proxy_rows)
    if (row.code == code) return &row;
  return nullptr;
}

// The block as its operations see it: no byte beyond the smaller of the two sizes.
int32_t own_size(const zyraparam& param) {
  int32_t word = 0;
  if (!host_block_size(param.buf, param.bufsize, word)) return 0;
  return std::clamp(word, 0, param.bufsize);
}

}  // namespace

result zyraproxy::run(zyraparam& param) {
  const proxy_row* row = find_row(param.code);
  if (row == nullptr) return ZYRAERR_UNKNOWNMSGID;
  proxy_call call{.proxy = *this, .param = param};
  call.size = own_size(param);
  call.block = caller_block(param.buf, call.size);
  if (row->handle == handle_kind::none) return row->run(call);
  if (row->handle == handle_kind::wait) {
    if (param.buf2 == nullptr) return ZYRAERR_INVALIDWAITHANDLE;
    if (row->minimum > 0 && (param.buf == nullptr || param.bufsize < row->minimum)) return ZYRAERR_INVALIDPARAM;
    if (param.code != ZYRAFN_WAIT_START && !eventholder_is_registered(param.buf2)) return ZYRAERR_INVALIDWAITHANDLE;
    return row->run(call);
  }
  if (param.buf2 == nullptr)
    return param.code == ZYRAFN_REC_WRITEMETABLOCK ? ZYRAERR_INVALIDHANDLE : ZYRAERR_INVALIDRECHANDLE;
  if (row->minimum > 0 && (param.buf == nullptr || param.bufsize < row->minimum)) return ZYRAERR_INVALIDPARAM;
  // Held for the call, so that a close on another thread cannot delete the file underneath.
  std::shared_ptr<recfile> record = record_registry_find(param.buf2);
  if (!record) return ZYRAERR_INVALIDRECHANDLE;
  call.record = record.get();
  return row->run(call);
}

int32_t zyraproxy::dispatch(zyraparam* request) noexcept {
  result answer = ZYRAERR_INVALIDPARAM;
  try {
    if (request != nullptr) answer = run(*request);
  } catch (const std::bad_alloc&) {
    answer = ZYRAERR_NOMEMORY;
  } catch (...) {
    answer = ZYRAERR_UNREACH;
  }
  if (answer.failed()) m_lastError.store(answer.code(), std::memory_order_relaxed);
  return answer.code();
}

}  // namespace zyra
