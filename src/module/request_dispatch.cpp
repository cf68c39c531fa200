// The camera request table and the base operations of `zyrabase` that need no camera view: the
// older calls expressed through properties.
#include "module/request_dispatch.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

#include "module/camera_object.h"
#include "module/wait_handles.h"
#include "viewcore/property_ids.h"

namespace zyra {

wire_block caller_block(void* buffer, int64_t bytes) {
  if (buffer == nullptr || bytes <= 0) return wire_block{};
  return wire_block{std::span<uint8_t>(static_cast<uint8_t*>(buffer), static_cast<size_t>(bytes))};
}

bool host_block_size(const void* buffer, int32_t buffer_bytes, int32_t& size) {
  if (buffer == nullptr || buffer_bytes < static_cast<int32_t>(sizeof(int32_t))) return false;
  int32_t word = 0;
  std::memcpy(&word, buffer, sizeof word);
  if (word < 0) return false;
  size = std::min(word, buffer_bytes);
  return true;
}

namespace {

using check = request_check;

// Answers of the capability request of the older calls, by its argument.
enum class legacy_capability : int32_t { function = 0, datatype = 1, bitstype = 2, event = 3 };

// The 0x2041 ids that name texts rather than values.
struct id_span {
  uint32_t first;
  uint32_t last;
};
constexpr std::array<id_span, 3> k_stringValueIds{{
    {0x04000101, 0x0400011F},
    {0x0400012C, 0x0400012D},
    {0x04001101, 0x04001105},
}};
// Ids with the top bit set ask for the text of that result code.
constexpr uint32_t k_errorTextBit = 0x80000000u;
// Ids whose family bits lie at or above this are properties.
constexpr uint32_t k_propertyFamilyMask = 0x00FFFFF0;
constexpr uint32_t k_firstPropertyFamily = 0x00100000;
// The element kind 0x0401 answers: an array of doubles.
constexpr int32_t k_doubleArrayKind = 3;

// ---- Small steps the handlers share ----

// Puts `value` at `offset` of the block when the operation succeeded.
template <typename T>
result answer_with(const camera_request& request, result answer, size_t offset, const T& value) {
  if (answer.succeeded()) request.block.put(offset, value);
  return answer;
}

result read_double_property(zyrabase& camera, const camera_request& request, uint32_t id) {
  double value = 0;
  result answer = camera.get_propertyvalue(true, static_cast<int32_t>(id), value, 0);
  return answer_with(request, answer, 0, value);
}

bool is_string_value_id(uint32_t id) {
  if ((id & k_errorTextBit) != 0) return true;
  return std::any_of(k_stringValueIds.begin(), k_stringValueIds.end(),
                     [id](const id_span& span) { return id >= span.first && id <= span.last; });
}

result get_value_or_text(zyrabase& camera, const camera_request& request) {
  const auto id = static_cast<uint32_t>(request.arg);
  if ((id & k_propertyFamilyMask) >= k_firstPropertyFamily) {
    double value = 0;
    result answer = camera.get_propertyvalue(false, request.arg, value, request.extra());
    return answer_with(request, answer, 0, value);
  }
  if (is_string_value_id(id)) return camera.get_string(request.arg, static_cast<char*>(request.buf), request.bufsize);
  return ZYRAERR_INVALIDPARAM;
}

result set_legacy_exposure(zyrabase& camera, const camera_request& request) {
  double control = 0;
  if (camera.get_propertyvalue(true, static_cast<int32_t>(prop_id::exposure_time_control), control, 0).succeeded() &&
      control == propvalue::exposure_time_control::off) {
    ZYRA_TRY(camera.set_propertyvalue(true, static_cast<int32_t>(prop_id::exposure_time_control),
                                      propvalue::exposure_time_control::normal, 0));
  }
  return camera.set_propertyvalue(true, static_cast<int32_t>(prop_id::exposure_time), request.block.get<double>(0), 0);
}

result get_legacy_capability(zyrabase& camera, const camera_request& request) {
  uint32_t caps = 0;
  result answer = ZYRAERR_INVALIDPARAM;
  switch (static_cast<legacy_capability>(request.arg)) {
    case legacy_capability::function:
      answer = camera.get_functioncaps(caps);
      break;
    case legacy_capability::datatype:
      answer = camera.get_datatypecaps(caps);
      break;
    case legacy_capability::bitstype:
      answer = camera.get_bitstypecaps(caps);
      break;
    case legacy_capability::event:
      answer = camera.get_eventcaps(caps);
      break;
    default:
      return ZYRAERR_INVALIDPARAM;
  }
  if (answer.failed()) return answer;
  request.block.put(0, caps);
  return ZYRA_OK;
}

result get_transfer_info_legacy(zyrabase& camera, const camera_request& request) {
  if (request.buf == nullptr && request.buf2 == nullptr) return ZYRAERR_INVALIDPARAM;
  int32_t newest = 0;
  int32_t count = 0;
  ZYRA_TRY(camera.get_transfercount(newest, count));
  if (request.buf != nullptr) std::memcpy(request.buf, &newest, sizeof newest);
  if (request.buf2 != nullptr) std::memcpy(request.buf2, &count, sizeof count);
  return ZYRA_OK;
}

result get_property_array(zyrabase& camera, const camera_request& request) {
  int32_t kind = 0;
  void* pointer = nullptr;
  int32_t count = 0;
  ZYRA_TRY(camera.get_propertyarray(request.block.get<int32_t>(0), kind, pointer, count));
  if (kind != k_doubleArrayKind) return ZYRAERR_INVALIDPROPERTY;
  request.block.put<int32_t>(4, k_doubleArrayKind);
  request.block.put<int32_t>(8, count);
  request.block.put<int32_t>(12, static_cast<int32_t>(count * static_cast<int64_t>(sizeof(double))));
  request.block.put(16, pointer);
  return ZYRA_OK;
}

result open_legacy(zyrabase& camera, const camera_request& request) {
  zyrabase* handle = nullptr;
  ZYRA_TRY(camera.open(handle, request.buf));
  if (request.buf != nullptr) std::memcpy(request.buf, &handle, sizeof handle);
  return ZYRA_OK;
}

result open_device(zyrabase& camera, const camera_request&) {
  zyrabase* handle = nullptr;
  return camera.open(handle, nullptr);
}

result get_data_range(zyrabase& camera, const camera_request& request) {
  int32_t range = 0;
  ZYRA_TRY(camera.get_datarange(range));
  request.block.put(0, range);
  if (request.buf2 != nullptr) {
    const int32_t zero = 0;
    std::memcpy(request.buf2, &zero, sizeof zero);
  }
  return ZYRA_OK;
}

result get_device_string(zyrabase& camera, const camera_request& request) {
  char* text = request.block.get<char*>(8);
  return camera.get_string(request.block.get<int32_t>(4), text, request.block.get<int32_t>(16));
}

result open_wait_handle(zyrabase& camera, const camera_request& request) {
  uint32_t caps = 0;
  ZYRA_TRY(camera.get_eventcaps(caps));
  eventholder* holder = eventholder_create(&camera);
  if (holder == nullptr) return ZYRAERR_NORESOURCE;
  request.block.put(4, caps);
  request.block.put(8, static_cast<void*>(holder));
  return ZYRA_OK;
}

result attach_host_buffers(zyrabase& camera, const camera_request& request) {
  const int64_t count = request.block.get<int32_t>(16);
  const int64_t bytes = count * static_cast<int64_t>(sizeof(uint8_t*));
  if (count < 0 || bytes > INT32_MAX) return ZYRAERR_INVALIDPARAM;
  return camera.attach_buffers(request.block.get<uint8_t* const*>(8), static_cast<int32_t>(bytes),
                               request.block.get<int32_t>(4));
}

// Sequence, snap, or go on with the capture set up before.
enum class start_mode : int32_t { sequence = -1, snap = 0, resume = 1 };

result start_in_mode(zyrabase& camera, const camera_request& request) {
  switch (static_cast<start_mode>(request.arg)) {
    case start_mode::sequence:
      return camera.start_capture_mode(true);
    case start_mode::snap:
      return camera.start_capture_mode(false);
    case start_mode::resume:
      return camera.resume_capture();
  }
  return ZYRAERR_INVALIDPARAM;
}

result wait_for_events(zyrabase& camera, const camera_request& request) {
  auto mask = request.block.get<uint32_t>(0);
  result answer = camera.wait_event(mask, static_cast<uint32_t>(request.arg), request.buf2);
  request.block.put(0, mask);
  return answer;
}

template <typename T, result (zyrabase::*Get)(T&)>
result get_word(zyrabase& camera, const camera_request& request) {
  T value{};
  result answer = (camera.*Get)(value);
  return answer_with(request, answer, 0, value);
}

template <typename T, result (zyrabase::*Set)(T)>
result set_word(zyrabase& camera, const camera_request& request) {
  return (camera.*Set)(request.block.get<T>(0));
}

template <result (zyrabase::*Get)(int32_t&, int32_t&)>
result get_pair(zyrabase& camera, const camera_request& request) {
  int32_t first = 0;
  int32_t second = 0;
  result answer = (camera.*Get)(first, second);
  request.block.put(0, first);
  request.block.put(4, second);
  return answer;
}

template <result (zyrabase::*Operation)(std::span<uint8_t>)>
result with_block(zyrabase& camera, const camera_request& request) {
  return (camera.*Operation)(request.block.bytes());
}

template <result (zyrabase::*Operation)(bool, std::span<uint8_t>)>
result with_property_block(zyrabase& camera, const camera_request& request) {
  return (camera.*Operation)(false, request.block.bytes());
}

template <result (zyrabase::*Operation)(bool, int32_t, double&, int32_t)>
result with_value_in_out(zyrabase& camera, const camera_request& request) {
  auto value = request.block.get<double>(0);
  result answer = (camera.*Operation)(false, request.arg, value, request.extra());
  return answer_with(request, answer, 0, value);
}

result access_ext(zyrabase& camera, const camera_request& request, int32_t kind) {
  return camera.access_extparam(request.block.bytes(), kind);
}

// The frame range of the buffer calls travels in the low halves of `buf` and `buf2`.
int32_t low_word(const void* pointer) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(pointer)); }

constexpr flags<check> M = check::legacy_errors;
constexpr flags<check> B = check::buffer;
constexpr flags<check> P = check::pointer;
constexpr flags<check> BM = check::buffer | check::legacy_errors;
constexpr flags<check> OWN = check::buffer | check::own_size;
constexpr flags<check> WORD = check::buffer | check::size_word;
constexpr flags<check> NONE{};

// Sorted by code.
constexpr request_row k_requests[] = {
    {ZYRAFN_EXT_GETCOUNT, 4, BM, &get_word<int32_t, &zyrabase::get_extparam_count>},
    {ZYRAFN_EXT_SET, 16, WORD | M, [](zyrabase& c, const camera_request& r) { return access_ext(c, r, 1); }},
    {ZYRAFN_EXT_GET, 16, WORD | M, [](zyrabase& c, const camera_request& r) { return access_ext(c, r, 2); }},
    {ZYRAFN_EXT_SETGET, 16, WORD | M, [](zyrabase& c, const camera_request& r) { return access_ext(c, r, 3); }},
    {ZYRAFN_EXT_GETIDS, 4, BM,
     [](zyrabase& c, const camera_request& r) {
       return c.get_extparam_ids(std::span<int32_t>(static_cast<int32_t*>(r.buf), static_cast<size_t>(r.bufsize / 4)));
     }},
    {ZYRAFN_EXT_FIRETRIGGER, 0, M, [](zyrabase& c, const camera_request&) { return c.fire_trigger(false, 0); }},
    {ZYRAFN_EXT_GETPROPARRAY, 24, B, &get_property_array},
    {ZYRAFN_LEGACY_ALLOCFRAME, 0, M, [](zyrabase& c, const camera_request& r) { return c.alloc_frames(r.arg); }},
    {ZYRAFN_LEGACY_ATTACHBUFFER, 0, M,
     [](zyrabase& c, const camera_request& r) {
       return c.attach_buffers(static_cast<uint8_t* const*>(r.buf), r.bufsize, 0);
     }},
    {ZYRAFN_LEGACY_CAPTURE, 0, M, [](zyrabase& c, const camera_request&) { return c.capture(); }},
    {ZYRAFN_LEGACY_CLOSE, 0, NONE, [](zyrabase& c, const camera_request&) { return c.close(false); }},
    {ZYRAFN_LEGACY_FREEFRAME, 0, M, [](zyrabase& c, const camera_request&) { return c.free_frames(); }},
    {ZYRAFN_LEGACY_GETBINNING, 4, BM, &get_word<int32_t, &zyrabase::get_binning>},
    {ZYRAFN_LEGACY_GETFRAMESIZE, 8, B, &get_pair<&zyrabase::get_framesize>},
    {ZYRAFN_LEGACY_GETBITSTYPE, 4, BM, &get_word<uint32_t, &zyrabase::get_bitstype>},
    {ZYRAFN_LEGACY_GETCAPABILITY, 4, B, &get_legacy_capability},
    {ZYRAFN_LEGACY_GETFRAMEBYTES, 4, BM, &get_word<int32_t, &zyrabase::get_framebytes>},
    {ZYRAFN_LEGACY_GETDATARANGE, 4, B, &get_data_range},
    {ZYRAFN_LEGACY_GETIMAGESIZE, 8, B, &get_pair<&zyrabase::get_imagesize>},
    {ZYRAFN_LEGACY_GETDATATYPE, 4, BM, &get_word<uint32_t, &zyrabase::get_datatype>},
    {ZYRAFN_LEGACY_GETEXPOSURE, 8, BM,
     [](zyrabase& c, const camera_request& r) { return read_double_property(c, r, prop_id::exposure_time); }},
    {ZYRAFN_LEGACY_GETFRAMECOUNT, 4, BM, &get_word<int32_t, &zyrabase::get_framecount>},
    {ZYRAFN_GETLASTERROR, 0, P, [](zyrabase& c, const camera_request&) { return c.last_error(); }},
    {ZYRAFN_LEGACY_GETSTRING, 0, P,
     [](zyrabase& c, const camera_request& r) { return c.get_string(r.arg, static_cast<char*>(r.buf), r.bufsize); }},
    {ZYRAFN_LEGACY_GETSTATUS, 4, P | M,
     [](zyrabase& c, const camera_request& r) {
       int32_t status = 0;
       result answer = c.get_status(status, 0);
       return answer_with(r, answer, 0, status);
     }},
    {ZYRAFN_LEGACY_GETSTRING_ALT, 0, P,
     [](zyrabase& c, const camera_request& r) { return c.get_string(r.arg, static_cast<char*>(r.buf), r.bufsize); }},
    {ZYRAFN_LEGACY_GETTRANSFERINFO, 0, M, &get_transfer_info_legacy},
    {ZYRAFN_LEGACY_GETTRIGGERMODE, 4, BM, &get_word<int32_t, &zyrabase::get_triggermode>},
    {ZYRAFN_LEGACY_GETTRIGGERPOLARITY, 4, BM, &get_word<int32_t, &zyrabase::get_triggerpolarity>},
    {ZYRAFN_LEGACY_IDLE, 0, M, [](zyrabase& c, const camera_request&) { return c.stop_capture(); }},
    {ZYRAFN_LEGACY_LOCKBITS, 0, M,
     [](zyrabase& c, const camera_request& r) {
       return c.lock_bits(static_cast<uint8_t**>(r.buf), static_cast<int32_t*>(r.buf2), r.arg);
     }},
    {ZYRAFN_LEGACY_LOCKDATA, 0, M,
     [](zyrabase& c, const camera_request& r) {
       return c.lock_data(static_cast<uint8_t**>(r.buf), static_cast<int32_t*>(r.buf2), r.arg);
     }},
    {ZYRAFN_LEGACY_OPEN, 0, NONE, &open_legacy},
    {ZYRAFN_LEGACY_PRECAPTURE, 0, M, [](zyrabase& c, const camera_request& r) { return c.precapture(r.arg); }},
    {ZYRAFN_LEGACY_GETCHANGEFLAGS, 4, B,
     [](zyrabase& c, const camera_request& r) {
       uint32_t changes = 0;
       result answer = c.take_changeflags(changes, static_cast<uint32_t>(r.extra()));
       return answer_with(r, answer, 0, changes);
     }},
    {ZYRAFN_LEGACY_RELEASEBUFFER, 0, M, [](zyrabase& c, const camera_request&) { return c.release_userbuffers(); }},
    {ZYRAFN_LEGACY_SETBINNING, 4, BM, &set_word<int32_t, &zyrabase::set_binning>},
    {ZYRAFN_LEGACY_SETBITSINPUTRANGE, 0, M,
     [](zyrabase& c, const camera_request& r) { return c.set_bitsinputrange(r.arg, r.extra()); }},
    {ZYRAFN_LEGACY_SETBITSOUTPUTRANGE, 0, M,
     [](zyrabase& c, const camera_request& r) {
       return c.set_bitsoutputrange(static_cast<uint8_t>(r.arg), static_cast<uint8_t>(r.extra()));
     }},
    {ZYRAFN_LEGACY_SETBITSTYPE, 4, BM, &set_word<uint32_t, &zyrabase::set_bitstype>},
    {ZYRAFN_LEGACY_SETDATATYPE, 4, BM, &set_word<uint32_t, &zyrabase::set_datatype>},
    {ZYRAFN_LEGACY_SETEXPOSURE, 8, BM, &set_legacy_exposure},
    {ZYRAFN_LEGACY_SETTRIGGERMODE, 4, BM, &set_word<int32_t, &zyrabase::set_triggermode>},
    {ZYRAFN_LEGACY_SETTRIGGERPOLARITY, 4, BM, &set_word<int32_t, &zyrabase::set_triggerpolarity>},
    {ZYRAFN_LEGACY_UNLOCKBITS, 0, M, [](zyrabase& c, const camera_request&) { return c.unlock_bits(); }},
    {ZYRAFN_LEGACY_UNLOCKDATA, 0, M, [](zyrabase& c, const camera_request&) { return c.unlock_data(); }},
    // The event mask travels in and out through `buf`, which must be there.
    {ZYRAFN_LEGACY_WAIT, 4, BM, &wait_for_events},
    {ZYRAFN_LEGACY_FIRETRIGGER, 0, M, [](zyrabase& c, const camera_request&) { return c.fire_trigger(false, 0); }},
    {ZYRAFN_PROP_GETATTR, 64, B, &with_property_block<&zyrabase::get_propertyattr>},
    {ZYRAFN_PROP_GETVALUE, 8, B, &get_value_or_text},
    {ZYRAFN_PROP_SETVALUE, 8, B,
     [](zyrabase& c, const camera_request& r) {
       return c.set_propertyvalue(false, r.arg, r.block.get<double>(0), r.extra());
     }},
    {ZYRAFN_PROP_SETGETVALUE, 8, B, &with_value_in_out<&zyrabase::setget_propertyvalue>},
    {ZYRAFN_PROP_QUERYVALUE, 8, B, &with_value_in_out<&zyrabase::query_propertyvalue>},
    {ZYRAFN_PROP_GETVALUETEXT, 40, B, &with_property_block<&zyrabase::get_propertyvaluetext>},
    {ZYRAFN_PROP_GETNAME, 24, B, &with_property_block<&zyrabase::get_propertyname>},
    {ZYRAFN_PROP_GETNEXTID, 4, B,
     [](zyrabase& c, const camera_request& r) {
       auto next = r.block.get<int32_t>(0);
       result answer = c.get_nextpropertyid(false, r.arg, next, r.extra());
       return answer_with(r, answer, 0, next);
     }},
    {ZYRAFN_DEV_OPEN, 0, NONE, &open_device},
    {ZYRAFN_DEV_CLOSE, 0, NONE, [](zyrabase& c, const camera_request&) { return c.close(false); }},
    {ZYRAFN_CAP_ALLOCFRAME, 0, M, [](zyrabase& c, const camera_request& r) { return c.alloc_frames(r.arg); }},
    {ZYRAFN_CAP_FREEFRAME, 0, M, [](zyrabase& c, const camera_request&) { return c.free_frames(); }},
    {ZYRAFN_CAP_START, 0, M,
     [](zyrabase& c, const camera_request& r) { return c.start_capture_checked(r.arg >= 1 ? r.arg : -1); }},
    {ZYRAFN_CAP_IDLE, 0, M, [](zyrabase& c, const camera_request&) { return c.stop_capture(); }},
    {ZYRAFN_CAP_LOCKRANGE, 0, M,
     [](zyrabase& c, const camera_request& r) {
       return c.lock_framerange(r.arg != 0, low_word(r.buf), low_word(r.buf2));
     }},
    {ZYRAFN_DEV_OPEN_ALT, 0, NONE, &open_device},
    {ZYRAFN_DEV_CLOSE_ALT, 0, NONE, [](zyrabase& c, const camera_request&) { return c.close(false); }},
    {ZYRAFN_DEV_GETCAPABILITY, 16, OWN, &with_block<&zyrabase::get_devicecapability>},
    {ZYRAFN_DEV_GETSTRING, 24, B, &get_device_string},
    {ZYRAFN_WAIT_OPEN, 24, OWN, &open_wait_handle},
    {ZYRAFN_PROP_GETATTR_ALT, 64, B, &with_property_block<&zyrabase::get_propertyattr>},
    {ZYRAFN_PROP_GETVALUE_ALT, 8, B, &get_value_or_text},
    {ZYRAFN_PROP_SETVALUE_ALT, 8, B,
     [](zyrabase& c, const camera_request& r) {
       return c.set_propertyvalue(false, r.arg, r.block.get<double>(0), r.extra());
     }},
    {ZYRAFN_PROP_SETGETVALUE_ALT, 8, B, &with_value_in_out<&zyrabase::setget_propertyvalue>},
    {ZYRAFN_PROP_QUERYVALUE_ALT, 8, B, &with_value_in_out<&zyrabase::query_propertyvalue>},
    {ZYRAFN_PROP_GETNEXTID_ALT, 4, B,
     [](zyrabase& c, const camera_request& r) {
       auto next = r.block.get<int32_t>(0);
       result answer = c.get_nextpropertyid(false, r.arg, next, r.extra());
       return answer_with(r, answer, 0, next);
     }},
    {ZYRAFN_PROP_GETNAME_ALT, 24, B, &with_property_block<&zyrabase::get_propertyname>},
    {ZYRAFN_PROP_GETVALUETEXT_ALT, 40, B, &with_property_block<&zyrabase::get_propertyvaluetext>},
    {ZYRAFN_BUF_ALLOC, 0, NONE, [](zyrabase& c, const camera_request& r) { return c.alloc_frames(r.arg); }},
    {ZYRAFN_BUF_ATTACH, 24, B | check::release_on_fail, &attach_host_buffers},
    {ZYRAFN_BUF_RELEASE, 0, M, [](zyrabase& c, const camera_request& r) { return c.release_buffers(r.arg); }},
    {ZYRAFN_BUF_LOCKRANGE, 0, NONE,
     [](zyrabase& c, const camera_request& r) { return c.lock_framerange(true, low_word(r.buf), low_word(r.buf2)); }},
    {ZYRAFN_BUF_UNLOCKRANGE, 0, NONE,
     [](zyrabase& c, const camera_request& r) { return c.lock_framerange(false, low_word(r.buf), low_word(r.buf2)); }},
    {ZYRAFN_BUF_LOCKFRAME, 48, OWN, &with_block<&zyrabase::lock_frame>},
    {ZYRAFN_BUF_COPYFRAME, 48, OWN, &with_block<&zyrabase::copy_frame>},
    {ZYRAFN_BUF_COPYFRAMEINFO, 16, OWN, &with_block<&zyrabase::copy_frameinfo>},
    {ZYRAFN_CAP_STATUS, 4, P,
     [](zyrabase& c, const camera_request& r) {
       int32_t status = 0;
       result answer = c.get_status(status, 0);
       return answer_with(r, answer, 0, status);
     }},
    {ZYRAFN_CAP_STARTMODE, 0, check::quiet_param, &start_in_mode},
    {ZYRAFN_CAP_STOP, 0, NONE, [](zyrabase& c, const camera_request&) { return c.stop_capture(); }},
    {ZYRAFN_CAP_FIRETRIGGER, 0, NONE,
     [](zyrabase& c, const camera_request& r) { return r.arg > 0 ? result{ZYRA_OK} : c.fire_trigger(false, r.arg); }},
    {ZYRAFN_CAP_RECORD, 0, NONE,
     [](zyrabase& c, const camera_request& r) { return c.attach_record(static_cast<recfile*>(r.buf2)); }},
    {ZYRAFN_CAP_TRANSFERINFO, 16, B, &with_block<&zyrabase::get_transferinfo>},
    {ZYRAFN_DEV_SETDATA, 16, WORD, &with_block<&zyrabase::set_data>},
    {ZYRAFN_DEV_GETDATA, 16, WORD, &with_block<&zyrabase::get_data>},
};

constexpr bool rows_sorted() {
  for (size_t i = 1; i < std::size(k_requests); ++i)
    if (k_requests[i - 1].code >= k_requests[i].code) return false;
  return true;
}
static_assert(rows_sorted(), "the request table is sorted by code, each code once");

// Every request passes through the table, a property read among them: each code below the
// table's last finds its row by one look in this index, which holds the row's place plus one, 0
// for a code without a row.
constexpr size_t k_indexedCodes = static_cast<size_t>(std::end(k_requests)[-1].code) + 1;
using row_place = uint8_t;
static_assert(std::size(k_requests) < std::numeric_limits<row_place>::max(), "every row's place fits the index");

constexpr std::array<row_place, k_indexedCodes> make_row_index() {
  std::array<row_place, k_indexedCodes> index{};
  for (size_t place = 0; place < std::size(k_requests); ++place)
    index[static_cast<size_t>(k_requests[place].code)] = static_cast<row_place>(place + 1);
  return index;
}
constexpr std::array<row_place, k_indexedCodes> k_rowIndex = make_row_index();

// The block the operation sees, or false when the buffer fails the row's checks.
bool checked_block(const request_row& row, const zyraparam& param, wire_block& block) {
  const flags<check> checks = row.checks;
  if (checks.has(check::pointer) && param.buf == nullptr) return false;
  if (!checks.has(check::buffer)) {
    block = caller_block(param.buf, checks.has(check::pointer) ? row.minimum : param.bufsize);
    return true;
  }
  if (param.buf == nullptr || param.bufsize < row.minimum) return false;
  int64_t bytes = param.bufsize;
  if (checks.has(check::size_word) || checks.has(check::own_size)) {
    int32_t own = 0;
    if (!host_block_size(param.buf, param.bufsize, own)) return false;
    int32_t word = 0;
    std::memcpy(&word, param.buf, sizeof word);
    if (checks.has(check::size_word) && word > param.bufsize) return false;
    if (checks.has(check::own_size)) {
      // A block too short for the request's own fields is refused rather than half read.
      if (own < row.minimum) return false;
      bytes = own;
    }
  }
  block = caller_block(param.buf, bytes);
  return true;
}

}  // namespace

std::span<const request_row> request_rows() { return k_requests; }

const request_row* find_request_row(int32_t code) {
  if (code < 0 || static_cast<size_t>(code) >= k_indexedCodes) return nullptr;
  const row_place place = k_rowIndex[static_cast<size_t>(code)];
  return place == 0 ? nullptr : &k_requests[place - 1];
}

result run_camera_request(zyrabase& camera, const zyraparam& param, bool& store) {
  store = true;
  const request_row* row = find_request_row(param.code);
  if (row == nullptr) return ZYRAERR_UNKNOWNMSGID;

  camera_request request{
      .code = param.code, .arg = param.arg, .buf = param.buf, .bufsize = param.bufsize, .buf2 = param.buf2};
  result answer = ZYRAERR_INVALIDPARAM;
  const bool passed = checked_block(*row, param, request.block);
  if (passed) answer = row->handler(camera, request);

  if (answer.failed() && row->checks.has(check::release_on_fail))
    camera.release_buffers(0).ignore();  // the failure wins
  if (row->checks.has(check::legacy_errors)) answer = map_legacy_error(answer);
  if (answer.code() == ZYRAERR_INVALIDPARAM && row->checks.has(check::quiet_param)) store = false;
  return answer;
}

// ---- zyrabase ----

int32_t zyrabase::dispatch(zyraparam* request) noexcept {
  result answer = ZYRAERR_INVALIDPARAM;
  bool store = true;
  try {
    if (request != nullptr) answer = run_camera_request(*this, *request, store);
  } catch (const std::bad_alloc&) {
    answer = ZYRAERR_NOMEMORY;
  } catch (...) {
    answer = ZYRAERR_UNREACH;
  }
  if (answer.failed() && store) m_lastError.store(answer.code(), std::memory_order_relaxed);
  return answer.code();
}

zyrabase::~zyrabase() { eventholder_forget_camera(this); }

result zyrabase::open(zyrabase*& handle, void* option) {
  if (is_open(true, nullptr)) return ZYRAERR_FAILOPENCAMERA;
  ZYRA_TRY(open_view(option, true));
  handle = this;
  return ZYRA_OK;
}

result zyrabase::close(bool final) { return close_view(final, true); }

viewbase* zyrabase::get_view() { return nullptr; }

result zyrabase::get_propertyvalue_int(int32_t id, int32_t& value, int32_t extra) {
  double number = 0;
  ZYRA_TRY(get_propertyvalue(true, id, number, extra));
  value = static_cast<int32_t>(number);
  return ZYRA_OK;
}

result zyrabase::get_rowbytes(int32_t& bytes) {
  return get_propertyvalue_int(static_cast<int32_t>(prop_id::image_rowbytes), bytes, 0);
}

result zyrabase::get_binning(int32_t& binning) {
  return get_propertyvalue_int(static_cast<int32_t>(prop_id::binning), binning, 0);
}

result zyrabase::set_binning(int32_t binning) {
  result answer = set_propertyvalue(true, static_cast<int32_t>(prop_id::binning), binning, 0);
  if (answer.succeeded()) update_properties().ignore();  // the set's own answer counts
  return answer;
}

// The older calls count polarities from 0; the property from 1 (NEGATIVE, POSITIVE).
result zyrabase::get_triggerpolarity(int32_t& polarity) {
  int32_t value = 0;
  ZYRA_TRY(get_propertyvalue_int(static_cast<int32_t>(prop_id::trigger_polarity), value, 0));
  if (value != propvalue::trigger_polarity::negative && value != propvalue::trigger_polarity::positive)
    return ZYRAERR_INVALIDPARAM;
  polarity = value - propvalue::trigger_polarity::negative;
  return ZYRA_OK;
}

result zyrabase::set_triggerpolarity(int32_t polarity) {
  if (polarity != 0 && polarity != 1) return ZYRAERR_INVALIDPARAM;
  result answer = set_propertyvalue(true, static_cast<int32_t>(prop_id::trigger_polarity),
                                    polarity + propvalue::trigger_polarity::negative, 0);
  if (answer.succeeded()) update_properties().ignore();  // the set's own answer counts
  return answer;
}

result zyrabase::get_framesize(int32_t& width, int32_t& height) {
  get_propertyvalue_int(static_cast<int32_t>(prop_id::image_width), width, 0).ignore();  // always answers 1
  get_propertyvalue_int(static_cast<int32_t>(prop_id::image_height), height, 0).ignore();
  return ZYRA_OK;
}

result zyrabase::get_imagesize(int32_t& width, int32_t& height) { return get_framesize(width, height); }

namespace {
// Data types of the older calls whose samples are 8 bits wide.
constexpr uint32_t k_byteDataTypes[] = {1, 16, 1024, 0x40000};
constexpr uint32_t k_wordDataType = 4;
constexpr int32_t k_byteRange = 255;
constexpr int32_t k_alignedWordRange = 0xFFFF;
constexpr int32_t k_alignmentMsb = 2;  // IMAGE BIT DEPTH ALIGNMENT: samples fill the whole word
}  // namespace

result zyrabase::get_datarange(int32_t& range) {
  uint32_t type = 0;
  result answer = get_datatype(type);
  if (answer.code() == ZYRAERR_NEWAPIREQUIRED) {
    int32_t pixel_type = 0;
    ZYRA_TRY(get_propertyvalue_int(static_cast<int32_t>(prop_id::image_pixel_type), pixel_type, 0));
    if (pixel_type != propvalue::image_pixel_type::mono12 && pixel_type != propvalue::image_pixel_type::mono12p)
      return ZYRAERR_NEWAPIREQUIRED;
    type = k_wordDataType;
  } else if (answer.failed()) {
    return answer;
  }
  if (std::find(std::begin(k_byteDataTypes), std::end(k_byteDataTypes), type) != std::end(k_byteDataTypes)) {
    range = k_byteRange;
    return ZYRA_OK;
  }
  int32_t alignment = 0;
  if (get_propertyvalue_int(static_cast<int32_t>(prop_id::image_bit_depth_alignment), alignment, 0).succeeded() &&
      alignment == k_alignmentMsb) {
    range = k_alignedWordRange;
    return ZYRA_OK;
  }
  int32_t bits = 0;
  ZYRA_TRY(get_propertyvalue_int(static_cast<int32_t>(prop_id::bit_per_channel), bits, 0));
  if (bits < 1 || bits > 31) return ZYRAERR_INVALIDVALUE;
  range = static_cast<int32_t>((int64_t{1} << bits) - 1);
  return ZYRA_OK;
}

result zyrabase::get_triggerinfo_modes(uint32_t&) { return ZYRAERR_NOTSUPPORT; }

// What only a camera view can answer; the record and wait object has none of it.
result zyrabase::get_devicecapability(std::span<uint8_t>) { return ZYRAERR_NOTIMPLEMENT; }
result zyrabase::attach_record(recfile*) { return ZYRAERR_NOTIMPLEMENT; }
result zyrabase::detach_record() { return ZYRAERR_NOTIMPLEMENT; }
result zyrabase::lock_frame(std::span<uint8_t>) { return ZYRAERR_NOTIMPLEMENT; }
result zyrabase::copy_frame(std::span<uint8_t>) { return ZYRAERR_NOTIMPLEMENT; }
result zyrabase::copy_frameinfo(std::span<uint8_t>) { return ZYRAERR_NOTIMPLEMENT; }
bool zyrabase::get_transferbuffer(int32_t, int32_t, uint8_t*&) { return false; }
bool zyrabase::peek_transferbuffer(int32_t, int32_t, uint8_t*&) { return false; }
result zyrabase::get_framepointer(int32_t, uint8_t*&, int32_t&) { return ZYRAERR_NOTIMPLEMENT; }
result zyrabase::get_frameimage(int32_t, uint8_t*&) { return ZYRAERR_NOTIMPLEMENT; }
result zyrabase::get_framestamp(int32_t, int32_t&) { return ZYRAERR_NOTIMPLEMENT; }

}  // namespace zyra
