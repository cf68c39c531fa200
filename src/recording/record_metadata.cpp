/*
 * Stores the text and binary metadata of a record file, its session and its frames in memory, and
 * answers the requests that write, read, copy or locate it, as well as requests for frame and time
 * stamps. File and session metadata sit in a record_meta_slot each, while the frames of a view
 * share a frame_meta_table, flat arrays cut into equal slots with sizes and kinds alongside.
 * Selector-based requests go through resolve_item, which yields a meta_target that hides this
 * difference. Storage must be reserved before anything can be kept, since a slot of capacity zero
 * stores no bytes. Read, locate and lock requests hand out pointers into this storage, so a later
 * reserve can invalidate them.
 */
#include "recording/record_metadata.h"

#include "recording/record_file.h"
#include "recording/record_session.h"

#include <algorithm>
#include <cstring>

namespace zyra {

namespace {

// Clears the area, then keeps what of `bytes` fits; answers the bytes kept.
int32_t store_slot(std::span<std::byte> slot, int32_t& size, std::span<const std::byte> bytes) {
  // The whole slot is cleared first so that a shorter value leaves no tail of the previous one.
  // For the same reason `bytes` must not point into the slot itself: its content would be zeroed
  // before the copy.
  std::fill(slot.begin(), slot.end(), std::byte{0});
  // Longer input is cut without an error: 100 bytes into a slot of 64 store 64, and that is the
  // size recorded and returned. Callers that must not truncate check the capacity beforehand.
  const std::size_t stored = std::min(slot.size(), bytes.size());
  std::copy_n(bytes.begin(), stored, slot.begin());
  size = static_cast<int32_t>(stored);
  return size;
}

}  // namespace

// Sets the capacities and drops what was stored. A negative capacity counts as 0, which leaves
// that part unable to hold anything. The vectors may reallocate here, so pointers given out
// earlier no longer hold.
void record_meta_slot::reserve(int32_t text_capacity, int32_t binary_capacity) {
  text.assign(static_cast<std::size_t>(std::max(text_capacity, 0)), std::byte{0});
  binary.assign(static_cast<std::size_t>(std::max(binary_capacity, 0)), std::byte{0});
  textSize = binarySize = binaryKind = 0;
}

// Unlike reserve, this keeps the capacities and the memory, so pointers into the slot stay valid
// and simply see zeros.
void record_meta_slot::clear() {
  std::fill(text.begin(), text.end(), std::byte{0});
  std::fill(binary.begin(), binary.end(), std::byte{0});
  textSize = binarySize = binaryKind = 0;
}

int32_t record_meta_slot::store_text(std::span<const std::byte> bytes) { return store_slot(text, textSize, bytes); }

// The kind is replaced even if `bytes` is empty or gets cut. A caller that wants to keep the old
// kind passes it back in, as recfile_write_meta does.
int32_t record_meta_slot::store_binary(std::span<const std::byte> bytes, int32_t kind) {
  binaryKind = kind;
  return store_slot(binary, binarySize, bytes);
}

// Lays out one text slot and one binary slot per frame in two contiguous blocks, all zeroed and
// with size 0. Negative arguments count as 0. Existing metadata is lost and earlier pointers into
// the table become invalid.
void frame_meta_table::reserve(int32_t frames, int32_t text_capacity, int32_t binary_capacity) {
  const auto count = static_cast<std::size_t>(std::max(frames, 0));
  textCapacity = std::max(text_capacity, 0);
  binaryCapacity = std::max(binary_capacity, 0);
  // Both factors are widened before multiplying, because the total can pass the 32-bit range:
  // 100000 frames of 65536 bytes need 6553600000 bytes.
  text.assign(count * static_cast<std::size_t>(textCapacity), std::byte{0});
  binary.assign(count * static_cast<std::size_t>(binaryCapacity), std::byte{0});
  textSizes.assign(count, 0);
  binarySizes.assign(count, 0);
  binaryKinds.assign(count, 0);
}

// The full slot of a frame, whatever is stored in it. With a textCapacity of 256, frame 3 covers
// bytes 768 to 1023. The index is not checked here, so callers must pass a frame within the
// reserved count.
std::span<std::byte> frame_meta_table::text_slot(int32_t frame) {
  return std::span(text).subspan(static_cast<std::size_t>(frame) * static_cast<std::size_t>(textCapacity),
                                 static_cast<std::size_t>(textCapacity));
}

std::span<std::byte> frame_meta_table::binary_slot(int32_t frame) {
  return std::span(binary).subspan(static_cast<std::size_t>(frame) * static_cast<std::size_t>(binaryCapacity),
                                   static_cast<std::size_t>(binaryCapacity));
}

// Starts where text_slot does but ends at the recorded size, so the zero padding is left out. This
// relies on the size staying within textCapacity, which store_slot ensures by cutting the input.
std::span<const std::byte> frame_meta_table::stored_text(int32_t frame) const {
  return std::span(text).subspan(static_cast<std::size_t>(frame) * static_cast<std::size_t>(textCapacity),
                                 static_cast<std::size_t>(textSizes[static_cast<std::size_t>(frame)]));
}

std::span<const std::byte> frame_meta_table::stored_binary(int32_t frame) const {
  return std::span(binary).subspan(static_cast<std::size_t>(frame) * static_cast<std::size_t>(binaryCapacity),
                                   static_cast<std::size_t>(binarySizes[static_cast<std::size_t>(frame)]));
}

int32_t frame_meta_table::store_text(int32_t frame, std::span<const std::byte> bytes) {
  return store_slot(text_slot(frame), textSizes[static_cast<std::size_t>(frame)], bytes);
}

// Kind and size are kept per frame in arrays parallel to the slots, so all three must be indexed
// by the same frame number.
int32_t frame_meta_table::store_binary(int32_t frame, std::span<const std::byte> bytes, int32_t kind) {
  binaryKinds[static_cast<std::size_t>(frame)] = kind;
  return store_slot(binary_slot(frame), binarySizes[static_cast<std::size_t>(frame)], bytes);
}

// The metadata requests of a record file.

namespace {

// What an item selector addresses: the range above the frames holds the file, the one above
// that the session, whatever the low bits say.
enum class selector_owner : uint8_t { frame, file, session, none };

selector_owner owner_of(int32_t selector) {
  // Tested before the division, which truncates toward zero: a small negative selector would
  // otherwise give 0 and pass as a frame.
  if (selector < 0) return selector_owner::none;
  switch (selector / selector_range) {
    case 0:
      return selector_owner::frame;
    case selector_file / selector_range:
      return selector_owner::file;
    case selector_session / selector_range:
      return selector_owner::session;
    default:
      return selector_owner::none;
  }
}

bool is_frame_selector(int32_t selector) { return owner_of(selector) == selector_owner::frame; }

// View bits 0 and 1 both mean view 0; 2 to 4 the views 1 to 3.
int32_t view_of(int32_t selector) {
  // The result is not limited to existing views here; callers compare it with m_session->views()
  // before indexing the tables.
  const int32_t bits = (selector >> selector_view_shift) & selector_view_mask;
  return bits == 0 ? 0 : bits - 1;
}

// Turns a null pointer or a size of zero or less into an empty span, so a negative size never
// reaches the conversion to size_t.
std::span<const std::byte> caller_bytes(const std::byte* data, int32_t size) {
  if (data == nullptr || size <= 0) return {};
  return {data, static_cast<std::size_t>(size)};
}

}  // namespace

result recfile::resolve_item(int32_t selector, int32_t frame_index, meta_target& target) {
  target = {};
  switch (owner_of(selector)) {
    case selector_owner::file:
      target.slot = &m_fileMeta;
      return ZYRA_OK;
    case selector_owner::session:
      if (!m_session) return ZYRAERR_INVALIDSESSIONINDEX;
      target.slot = &m_session->m_sessionMeta;
      return ZYRA_OK;
    case selector_owner::none:
      return ZYRAERR_INVALIDPARAM;
    case selector_owner::frame:
      break;
  }
  // From here on m_session is used without a test, so a positive frame count must imply that a
  // session exists.
  const int32_t frames = recfile_frame_count();
  if (frames <= 0) return ZYRAERR_BUSY;
  // A negative index means the newest frame: with 10 frames, -1 becomes 9, while 10 is refused.
  const int32_t frame = frame_index < 0 ? frames - 1 : frame_index;
  if (frame >= frames) return ZYRAERR_INVALIDFRAMEINDEX;
  const int32_t view = view_of(selector);
  if (view >= m_session->views()) return ZYRAERR_INVALIDVIEW;
  target.frames = &m_session->m_tables[static_cast<std::size_t>(view)];
  target.frame = frame;
  return ZYRA_OK;
}

// Stores text and binary in one request, for the file, the session or a frame of view 0. An empty
// part leaves the stored one untouched, and the existing binary kind is kept. Oversized input is
// refused instead of cut, unlike in recfile_write_meta_item.
result recfile::recfile_write_meta(meta_request& request) {
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  if (request.blockSize < 48) return ZYRAERR_INVALIDVALUE;
  if (request.textSize < 0 || request.binarySize < 0 || (request.text == nullptr && request.textSize > 0) ||
      (request.binary == nullptr && request.binarySize > 0))
    return ZYRAERR_INVALIDVALUE;
  const std::span<const std::byte> text = caller_bytes(request.text, request.textSize);
  const std::span<const std::byte> binary = caller_bytes(request.binary, request.binarySize);
  record_meta_slot* slot = nullptr;
  // The kind must equal the selector constant exactly here; resolve_item accepts the whole range
  // above it.
  if (request.kind == selector_file) {
    slot = &m_fileMeta;
  } else if (request.kind == selector_session) {
    if (!m_session) return ZYRAERR_INVALIDVALUE;
    slot = &m_session->m_sessionMeta;
  } else if (request.kind == 0) {
    if (recfile_frame_count() <= 0) return ZYRAERR_INVALIDVALUE;
    frame_meta_table& frames = m_session->m_tables[0].frameMeta;
    // The index is bounded by m_capacity and not by the frame count, so metadata can be stored
    // ahead for a frame not yet counted. recfile_read_meta refuses that index until the count has
    // passed it. Negative indexes do not mean the newest frame here.
    if (request.textSize > frames.textCapacity || request.binarySize > frames.binaryCapacity ||
        request.frameIndex < 0 || request.frameIndex >= m_capacity)
      return ZYRAERR_INVALIDVALUE;
    if (!text.empty()) frames.store_text(request.frameIndex, text);
    if (!binary.empty()) frames.store_binary(request.frameIndex, binary, frames.binaryKinds[request.frameIndex]);
    return ZYRA_OK;
  } else {
    return ZYRAERR_NOTIMPLEMENT;
  }
  // Both sizes are checked before either part is stored, so a refused request changes nothing.
  if (request.textSize > slot->text_capacity() || request.binarySize > slot->binary_capacity())
    return ZYRAERR_INVALIDVALUE;
  if (!text.empty()) slot->store_text(text);
  if (!binary.empty()) slot->store_binary(binary, slot->binaryKind);
  return ZYRA_OK;
}

// Answers with pointers into the live storage and the stored sizes, copying nothing. Later writes
// to the same slot show through these pointers.
result recfile::recfile_read_meta(meta_request& request) {
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  auto answer = [&request](std::span<const std::byte> text, std::size_t text_capacity,
                           std::span<const std::byte> binary, std::size_t binary_capacity) {
    // A null pointer tells the caller that no room was reserved, while a valid pointer with size 0
    // means that room exists but nothing is stored.
    request.text = text_capacity > 0 ? text.data() : nullptr;
    request.textSize = static_cast<int32_t>(text.size());
    request.binary = binary_capacity > 0 ? binary.data() : nullptr;
    request.binarySize = static_cast<int32_t>(binary.size());
    return result(ZYRA_OK);
  };
  if (request.kind == selector_file)
    return answer(m_fileMeta.stored_text(), m_fileMeta.text.size(), m_fileMeta.stored_binary(),
                  m_fileMeta.binary.size());
  if (request.kind == selector_session) {
    if (!m_session) return ZYRAERR_INVALIDVALUE;
    const record_meta_slot& slot = m_session->m_sessionMeta;
    return answer(slot.stored_text(), slot.text.size(), slot.stored_binary(), slot.binary.size());
  }
  if (request.kind != 0) return ZYRAERR_NOTIMPLEMENT;
  // The two tests give different errors. With a capacity of 100 and 10 frames, index 100 answers
  // ZYRAERR_INVALIDVALUE, while 50 or -1 answers ZYRAERR_INVALIDPARAM. Passing the second also
  // proves that there is at least one frame.
  if (request.frameIndex >= m_capacity) return ZYRAERR_INVALIDVALUE;
  if (request.frameIndex < 0 || request.frameIndex >= recfile_frame_count()) return ZYRAERR_INVALIDPARAM;
  const frame_meta_table& frames = m_session->m_tables[0].frameMeta;
  return answer(frames.stored_text(request.frameIndex), frames.text.size(), frames.stored_binary(request.frameIndex),
                frames.binary.size());
}

// Copies one text or binary item to the caller. dataSize is the buffer size on entry and the bytes
// copied on return.
result recfile::recfile_read_meta_item(meta_item_request& request) {
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  if (request.blockSize < 32 || (request.itemKind != 1 && request.itemKind != 2)) return ZYRAERR_INVALIDPARAM;
  if (request.dataSize < 0 || (request.data == nullptr && request.dataSize > 0)) return ZYRAERR_INVALIDPARAM;
  meta_target target;
  ZYRA_TRY(resolve_item(request.selector, request.frameIndex, target));
  const bool binary = request.itemKind == static_cast<int32_t>(meta_item_kind::binary);
  std::span<const std::byte> stored = target.stored(binary);
  // A buffer that is too small gets the beginning of the item and no error: 300 stored bytes and a
  // dataSize of 128 give 128.
  const std::size_t copied = std::min(stored.size(), static_cast<std::size_t>(request.dataSize));
  std::copy_n(stored.begin(), copied, request.data);
  request.dataSize = static_cast<int32_t>(copied);
  if (binary) request.binaryKind = target.kind();
  return ZYRA_OK;
}

// Replaces one item, cutting it to the slot, and returns the bytes kept in dataSize. Empty input
// erases the stored item, where recfile_write_meta would leave it alone, and a binary item takes
// the request's kind.
result recfile::recfile_write_meta_item(meta_item_request& request) {
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  if (request.blockSize < 32 || (request.itemKind != 1 && request.itemKind != 2)) return ZYRAERR_INVALIDPARAM;
  if (request.data == nullptr && request.dataSize > 0) return ZYRAERR_INVALIDPARAM;
  meta_target target;
  ZYRA_TRY(resolve_item(request.selector, request.frameIndex, target));
  const bool binary = request.itemKind == static_cast<int32_t>(meta_item_kind::binary);
  // Without this test a write to a slot of no capacity would report success with 0 bytes kept.
  if (target.capacity(binary) == 0) return ZYRAERR_NORESOURCE;
  request.dataSize = target.store(binary, caller_bytes(request.data, request.dataSize), request.binaryKind);
  return ZYRA_OK;
}

// Gives direct access to the slot in place of a copy. dataSize is the stored size, not the
// capacity, and bytes changed through the pointer do not update it.
result recfile::recfile_locate_meta_item(meta_item_request& request) {
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  if (request.blockSize < 32 || (request.itemKind != 1 && request.itemKind != 2)) return ZYRAERR_INVALIDPARAM;
  meta_target target;
  ZYRA_TRY(resolve_item(request.selector, request.frameIndex, target));
  const bool binary = request.itemKind == static_cast<int32_t>(meta_item_kind::binary);
  request.data = target.slot_start(binary);
  request.dataSize = static_cast<int32_t>(target.stored(binary).size());
  if (binary) request.binaryKind = target.kind();
  return ZYRA_OK;
}

// The accessors of meta_target expect a target that resolve_item has filled: with slot null they
// dereference frames without a test.
std::span<const std::byte> recfile::meta_target::stored(bool binary) const {
  if (slot != nullptr) return binary ? slot->stored_binary() : slot->stored_text();
  return binary ? frames->frameMeta.stored_binary(frame) : frames->frameMeta.stored_text(frame);
}

std::byte* recfile::meta_target::slot_start(bool binary) const {
  if (slot != nullptr) return binary ? slot->binary.data() : slot->text.data();
  return binary ? frames->frameMeta.binary_slot(frame).data() : frames->frameMeta.text_slot(frame).data();
}

int32_t recfile::meta_target::capacity(bool binary) const {
  if (slot != nullptr) return binary ? slot->binary_capacity() : slot->text_capacity();
  return binary ? frames->frameMeta.binaryCapacity : frames->frameMeta.textCapacity;
}

int32_t recfile::meta_target::kind() const {
  return slot != nullptr ? slot->binaryKind : frames->frameMeta.binaryKinds[static_cast<std::size_t>(frame)];
}

int32_t recfile::meta_target::store(bool binary, std::span<const std::byte> bytes, int32_t binary_kind) const {
  if (slot != nullptr) return binary ? slot->store_binary(bytes, binary_kind) : slot->store_text(bytes);
  return binary ? frames->frameMeta.store_binary(frame, bytes, binary_kind)
                : frames->frameMeta.store_text(frame, bytes);
}

// Per-frame information: metadata of a range of frames, or of the file or session, and stamps.

namespace {

// The block size that each kind of information needs, beyond its last field.
int32_t least_block_for(int32_t kind) {
  // Kinds not listed fall through to 0, which frameinfo takes as the sign to refuse the request.
  switch (static_cast<frameinfo_kind>(kind)) {
    case frameinfo_kind::binary:
      return 56;
    case frameinfo_kind::text:
    case frameinfo_kind::time_stamps:
      return 48;
    case frameinfo_kind::frame_stamps:
      return 40;
  }
  return 0;
}

}  // namespace

// The frames of a request: its first frame (negative: the newest) and how many follow it.
result recfile::frameinfo_range(frameinfo_request& request, bool lock, int32_t& first, int32_t& count) {
  const int32_t frames = recfile_frame_count();
  if (frames <= 0) return ZYRAERR_BUSY;
  first = request.firstFrame < 0 ? frames - 1 : request.firstFrame;
  if (first >= frames) return ZYRAERR_INVALIDFRAMEINDEX;
  // A copy needs a count of at least 1, but a lock may pass 0 to mean all frames from the first
  // one on.
  if (lock ? request.count < 0 : request.count < 1) return ZYRAERR_INVALIDPARAM5;
  // A count beyond the end is shortened, not refused: with 10 frames, first 7 and count 5 give 3.
  // Callers report the result in countDone.
  count = std::min(request.count, frames - first);
  if (lock && request.count == 0) count = frames - first;
  return ZYRA_OK;
}

// Common entry of copy and lock. It checks the block size before fields specific to the kind are
// used, then sends metadata and stamps their separate ways. Locking here means handing out
// pointers into the live tables; no count is kept.
result recfile::frameinfo(frameinfo_request& request, bool lock) {
  if (!has_file()) return ZYRAERR_RECFAILOPEN;
  const int32_t kind = request.infoKind;
  const int32_t least = least_block_for(kind);
  if (least == 0 || request.blockSize < least) return ZYRAERR_INVALIDPARAM;
  const bool metadata =
      kind == static_cast<int32_t>(frameinfo_kind::binary) || kind == static_cast<int32_t>(frameinfo_kind::text);
  if (metadata) return lock ? lock_meta_info(request) : copy_meta_info(request);
  return stamp_info(request, lock);
}

result recfile::recfile_copy_frameinfo(frameinfo_request& request) { return frameinfo(request, false); }
result recfile::recfile_lock_frameinfo(frameinfo_request& request) { return frameinfo(request, true); }

result recfile::stamp_info(frameinfo_request& request, bool lock) {
  const bool time = request.infoKind == static_cast<int32_t>(frameinfo_kind::time_stamps);
  int32_t first = 0;
  int32_t count = 0;
  // The order of the checks decides which error is reported. With no frames and a null copy
  // target, time stamps answer ZYRAERR_BUSY and frame stamps ZYRAERR_INVALIDPARAM7.
  if (time) {
    ZYRA_TRY(frameinfo_range(request, lock, first, count));
    if (!lock && request.target == nullptr) return ZYRAERR_INVALIDPARAM7;
    if (!lock && request.elementSize < 8) return ZYRAERR_INVALIDPARAM8;
  } else {
    if (lock ? request.count < 0 : request.count < 1) return ZYRAERR_INVALIDPARAM5;
    if (!lock && request.target == nullptr) return ZYRAERR_INVALIDPARAM7;
    ZYRA_TRY(frameinfo_range(request, lock, first, count));
  }
  const int32_t view = view_of(request.selector);
  if (view >= m_session->views()) return ZYRAERR_INVALIDVIEW;
  record_view_tables& tables = m_session->m_tables[static_cast<std::size_t>(view)];
  const auto from = static_cast<std::size_t>(first);
  // The offset is added before the cast to bytes, so it moves by whole elements: first 5 starts at
  // byte 40 for time stamps and at byte 20 for frame stamps.
  std::byte* table = time ? reinterpret_cast<std::byte*>(tables.timeStamps.data() + from)
                          : reinterpret_cast<std::byte*>(tables.frameStamps.data() + from);
  const std::size_t element = time ? sizeof(int64_t) : sizeof(int32_t);
  if (lock)
    request.target = table;
  else
    std::memcpy(request.target, table, element * static_cast<std::size_t>(count));
  // The copied or locked time stamps lie 8 bytes apart, and elementSize is set to tell the caller
  // so.
  if (time) {
    request.elementSize = static_cast<int32_t>(sizeof(int64_t));
    request.producer = tables.timeStamp.producer;
  }
  request.countDone = count;
  return ZYRA_OK;
}

// Copies metadata into the caller's buffer at a distance of `stride` bytes per entry. A nonzero
// owner takes precedence over the selector and must be exactly the file or session constant.
result recfile::copy_meta_info(frameinfo_request& request) {
  const bool binary = request.infoKind == static_cast<int32_t>(frameinfo_kind::binary);
  const bool with_kinds = binary && request.blockSize > 48;
  const int32_t selector = request.owner != 0 ? request.owner : request.selector;
  if (request.owner != 0 && request.owner != selector_file && request.owner != selector_session)
    return ZYRAERR_INVALIDPARAM;
  // File and session have a single item, so count only has to be positive and countDone is 1. A
  // selector with no owner also comes this way and is refused by resolve_item.
  if (!is_frame_selector(selector)) {
    if (request.count < 1) return ZYRAERR_INVALIDPARAM5;
    if (request.target == nullptr) return ZYRAERR_INVALIDPARAM7;
    if (request.stride < 1) return ZYRAERR_INVALIDPARAM9;
    // The session is refused when there is no camera, no frame and no session counted in the file
    // header, even if a session object exists that resolve_item would accept.
    if (owner_of(selector) == selector_owner::session && camera() == nullptr && recfile_frame_count() <= 0 &&
        m_fileHeader.sessionCount == 0)
      return ZYRAERR_INVALIDSESSIONINDEX;
    meta_target target;
    ZYRA_TRY(resolve_item(selector, 0, target));
    std::span<const std::byte> stored = target.stored(binary);
    const std::size_t copied = std::min(stored.size(), static_cast<std::size_t>(request.stride));
    std::copy_n(stored.begin(), copied, request.target);
    if (request.sizes != nullptr) *request.sizes = static_cast<int32_t>(copied);
    if (with_kinds && request.kinds != nullptr) *request.kinds = target.kind();
    request.countDone = 1;
    return ZYRA_OK;
  }
  int32_t first = 0;
  int32_t count = 0;
  ZYRA_TRY(frameinfo_range(request, false, first, count));
  const int32_t view = view_of(selector);
  if (view >= m_session->views()) return ZYRAERR_INVALIDVIEW;
  if (request.target == nullptr) return ZYRAERR_INVALIDPARAM7;
  if (request.stride < 1) return ZYRAERR_INVALIDPARAM9;
  frame_meta_table& frames = m_session->m_tables[static_cast<std::size_t>(view)].frameMeta;
  for (int32_t i = 0; i < count; ++i) {
    std::span<const std::byte> stored = binary ? frames.stored_binary(first + i) : frames.stored_text(first + i);
    // stride is both the distance between entries and the most bytes one may take. With a stride
    // of 64, an item of 100 bytes is cut to 64 and entry 2 starts at byte 128. Shorter items leave
    // the rest of their entry unwritten, so the caller needs `sizes` to find the end.
    const std::size_t copied = std::min(stored.size(), static_cast<std::size_t>(request.stride));
    std::copy_n(stored.begin(), copied, request.target + static_cast<std::size_t>(i) * request.stride);
    if (request.sizes != nullptr) request.sizes[i] = static_cast<int32_t>(copied);
    if (with_kinds && request.kinds != nullptr)
      request.kinds[i] = frames.binaryKinds[static_cast<std::size_t>(first + i)];
  }
  request.countDone = count;
  return ZYRA_OK;
}

// Answers with the address of the first slot, its size and kind entries, and the slot capacity as
// stride, without copying. The pointers refer to the live tables, so later stores show through
// them.
result recfile::lock_meta_info(frameinfo_request& request) {
  const bool binary = request.infoKind == static_cast<int32_t>(frameinfo_kind::binary);
  const int32_t selector = request.owner != 0 ? request.owner : request.selector;
  if (request.owner != 0 && request.owner != selector_file && request.owner != selector_session)
    return ZYRAERR_INVALIDPARAM;
  if (!is_frame_selector(selector)) {
    if (request.count < 0) return ZYRAERR_INVALIDPARAM5;
    meta_target target;
    ZYRA_TRY(resolve_item(selector, 0, target));
    request.target = target.slot_start(binary);
    // slot can be used directly here: for a selector that is not a frame's, resolve_item succeeds
    // only after setting it.
    request.lockedSizes = binary ? &target.slot->binarySize : &target.slot->textSize;
    request.lockedKinds = &target.slot->binaryKind;
    request.stride = target.capacity(binary);
    request.countDone = 1;
    return ZYRA_OK;
  }
  int32_t first = 0;
  int32_t count = 0;
  ZYRA_TRY(frameinfo_range(request, true, first, count));
  const int32_t view = view_of(selector);
  if (view >= m_session->views()) return ZYRAERR_INVALIDVIEW;
  frame_meta_table& frames = m_session->m_tables[static_cast<std::size_t>(view)].frameMeta;
  const auto from = static_cast<std::size_t>(first);
  // Entry i of the locked range lies at target + i * stride, with its size in lockedSizes[i],
  // because slots and sizes both start at `first`. The bytes of a slot past its size are not part
  // of the item.
  request.target = binary ? frames.binary_slot(first).data() : frames.text_slot(first).data();
  request.lockedSizes = binary ? frames.binarySizes.data() + from : frames.textSizes.data() + from;
  request.lockedKinds = frames.binaryKinds.data() + from;
  request.stride = binary ? frames.binaryCapacity : frames.textCapacity;
  request.countDone = count;
  return ZYRA_OK;
}

}  // namespace zyra
