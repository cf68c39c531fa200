// A careless host, seen only through `zyraproc`: every function code sent with a null block, with
// a camera handle that was closed or that an uninitialisation left stale, and, where the code
// checks its block's size, with a block too short or whose own size word claims more than was
// given; the same for the record and wait object's codes, with record and wait handles that were
// closed or whose camera is gone. Each gets its answer, and nothing outside the block it was given
// changes: the block lies between guard bytes. And a frame of every simulated model, copied into
// exactly the bytes its lock and the copy's own record describe, rows downwards or upwards, holds
// what the lock gave and nothing beyond; row bytes too small for the pixels are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analog_camera.h"
#include "platform/process.h"
#include "simulated_camera.h"
#include "zyra/errors.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;

// What a code asks of its block before anything runs.
enum class block_check {
  none,     // nothing: the operation takes what it is given
  buffer,   // a block of at least `size` bytes
  sized,    // that, and the block's own size word no more than the bytes given
  claimed,  // that, and the block's own size word at least `size`
  present,  // a block of any size
};

struct code_row {
  int32_t code;
  block_check check;
  int32_t size;
};

constexpr code_row k_codes[] = {
    {ZYRAFN_EXT_GETCOUNT, block_check::buffer, 4},
    {ZYRAFN_EXT_SET, block_check::sized, 16},
    {ZYRAFN_EXT_GET, block_check::sized, 16},
    {ZYRAFN_EXT_SETGET, block_check::sized, 16},
    {ZYRAFN_EXT_GETIDS, block_check::buffer, 4},
    {ZYRAFN_EXT_FIRETRIGGER, block_check::none, 0},
    {ZYRAFN_EXT_GETPROPARRAY, block_check::buffer, 24},
    {ZYRAFN_LEGACY_ALLOCFRAME, block_check::none, 0},
    {ZYRAFN_LEGACY_ATTACHBUFFER, block_check::none, 0},
    {ZYRAFN_LEGACY_CAPTURE, block_check::none, 0},
    {ZYRAFN_LEGACY_FREEFRAME, block_check::none, 0},
    {ZYRAFN_LEGACY_GETBINNING, block_check::buffer, 4},
    {ZYRAFN_LEGACY_GETFRAMESIZE, block_check::buffer, 8},
    {ZYRAFN_LEGACY_GETBITSTYPE, block_check::buffer, 4},
    {ZYRAFN_LEGACY_GETCAPABILITY, block_check::buffer, 4},
    {ZYRAFN_LEGACY_GETFRAMEBYTES, block_check::buffer, 4},
    {ZYRAFN_LEGACY_GETDATARANGE, block_check::buffer, 4},
    {ZYRAFN_LEGACY_GETIMAGESIZE, block_check::buffer, 8},
    {ZYRAFN_LEGACY_GETDATATYPE, block_check::buffer, 4},
    {ZYRAFN_LEGACY_GETEXPOSURE, block_check::buffer, 8},
    {ZYRAFN_LEGACY_GETFRAMECOUNT, block_check::buffer, 4},
    {ZYRAFN_GETLASTERROR, block_check::present, 0},
    {ZYRAFN_LEGACY_GETSTRING, block_check::present, 0},
    {ZYRAFN_LEGACY_GETSTRING_ALT, block_check::present, 0},
    {ZYRAFN_LEGACY_GETSTATUS, block_check::none, 0},
    {ZYRAFN_LEGACY_GETTRANSFERINFO, block_check::present, 0},  // or its second pointer
    {ZYRAFN_LEGACY_GETTRIGGERMODE, block_check::buffer, 4},
    {ZYRAFN_LEGACY_GETTRIGGERPOLARITY, block_check::buffer, 4},
    {ZYRAFN_LEGACY_IDLE, block_check::none, 0},
    {ZYRAFN_LEGACY_LOCKBITS, block_check::none, 0},
    {ZYRAFN_LEGACY_LOCKDATA, block_check::none, 0},
    {ZYRAFN_LEGACY_PRECAPTURE, block_check::none, 0},
    {ZYRAFN_LEGACY_GETCHANGEFLAGS, block_check::buffer, 4},
    {ZYRAFN_LEGACY_RELEASEBUFFER, block_check::none, 0},
    {ZYRAFN_LEGACY_SETBINNING, block_check::buffer, 4},
    {ZYRAFN_LEGACY_SETBITSINPUTRANGE, block_check::none, 0},
    {ZYRAFN_LEGACY_SETBITSOUTPUTRANGE, block_check::none, 0},
    {ZYRAFN_LEGACY_SETBITSTYPE, block_check::buffer, 4},
    {ZYRAFN_LEGACY_SETDATATYPE, block_check::buffer, 4},
    {ZYRAFN_LEGACY_SETEXPOSURE, block_check::buffer, 8},
    {ZYRAFN_LEGACY_SETTRIGGERMODE, block_check::buffer, 4},
    {ZYRAFN_LEGACY_SETTRIGGERPOLARITY, block_check::buffer, 4},
    {ZYRAFN_LEGACY_UNLOCKBITS, block_check::none, 0},
    {ZYRAFN_LEGACY_UNLOCKDATA, block_check::none, 0},
    {ZYRAFN_LEGACY_WAIT, block_check::none, 0},
    {ZYRAFN_LEGACY_FIRETRIGGER, block_check::none, 0},
    {ZYRAFN_PROP_GETATTR, block_check::buffer, 64},
    {ZYRAFN_PROP_GETATTR_ALT, block_check::buffer, 64},
    {ZYRAFN_PROP_GETVALUE, block_check::buffer, 8},
    {ZYRAFN_PROP_GETVALUE_ALT, block_check::buffer, 8},
    {ZYRAFN_PROP_SETVALUE, block_check::buffer, 8},
    {ZYRAFN_PROP_SETVALUE_ALT, block_check::buffer, 8},
    {ZYRAFN_PROP_SETGETVALUE, block_check::buffer, 8},
    {ZYRAFN_PROP_SETGETVALUE_ALT, block_check::buffer, 8},
    {ZYRAFN_PROP_QUERYVALUE, block_check::buffer, 8},
    {ZYRAFN_PROP_QUERYVALUE_ALT, block_check::buffer, 8},
    {ZYRAFN_PROP_GETVALUETEXT, block_check::buffer, 40},
    {ZYRAFN_PROP_GETVALUETEXT_ALT, block_check::buffer, 40},
    {ZYRAFN_PROP_GETNAME, block_check::buffer, 24},
    {ZYRAFN_PROP_GETNAME_ALT, block_check::buffer, 24},
    {ZYRAFN_PROP_GETNEXTID, block_check::buffer, 4},
    {ZYRAFN_PROP_GETNEXTID_ALT, block_check::buffer, 4},
    {ZYRAFN_CAP_ALLOCFRAME, block_check::none, 0},
    {ZYRAFN_CAP_FREEFRAME, block_check::none, 0},
    {ZYRAFN_CAP_START, block_check::none, 0},
    {ZYRAFN_CAP_IDLE, block_check::none, 0},
    {ZYRAFN_CAP_LOCKRANGE, block_check::none, 0},
    {ZYRAFN_DEV_GETCAPABILITY, block_check::buffer, 16},
    {ZYRAFN_DEV_GETSTRING, block_check::buffer, 24},
    {ZYRAFN_WAIT_OPEN, block_check::claimed, 24},
    {ZYRAFN_BUF_ALLOC, block_check::none, 0},
    {ZYRAFN_BUF_ATTACH, block_check::buffer, 24},
    {ZYRAFN_BUF_RELEASE, block_check::none, 0},
    {ZYRAFN_BUF_LOCKRANGE, block_check::none, 0},
    {ZYRAFN_BUF_UNLOCKRANGE, block_check::none, 0},
    {ZYRAFN_BUF_LOCKFRAME, block_check::buffer, 48},
    {ZYRAFN_BUF_COPYFRAME, block_check::buffer, 48},
    {ZYRAFN_BUF_COPYFRAMEINFO, block_check::buffer, 16},
    {ZYRAFN_CAP_STATUS, block_check::none, 0},
    {ZYRAFN_CAP_STARTMODE, block_check::none, 0},
    {ZYRAFN_CAP_STOP, block_check::none, 0},
    {ZYRAFN_CAP_FIRETRIGGER, block_check::none, 0},
    {ZYRAFN_CAP_RECORD, block_check::none, 0},
    {ZYRAFN_CAP_TRANSFERINFO, block_check::buffer, 16},
    {ZYRAFN_DEV_SETDATA, block_check::sized, 16},
    {ZYRAFN_DEV_GETDATA, block_check::sized, 16},
    // The view's private codes travel past the checks to the camera view.
    {ZYRAFN_VIEW_QUEUESERIALTEXT, block_check::none, 0},
    {ZYRAFN_VIEW_COMMITPROPERTIES, block_check::none, 0},
    {ZYRAFN_VIEW_ADDLISTENERS, block_check::none, 0},
    {ZYRAFN_VIEW_REMOVELISTENERS, block_check::none, 0},
    {ZYRAFN_VIEW_SERIALBINARY, block_check::none, 0},
    {ZYRAFN_VIEW_RELOADBACKFOCUS, block_check::none, 0},
    {ZYRAFN_VIEW_SERIALTEXT, block_check::none, 0},
};

// The codes that open and close a camera. A closed camera takes the first four and does their work;
// the later open and close refuse it, as the later forms of its other requests do.
constexpr int32_t k_openAndClose[] = {ZYRAFN_LEGACY_CLOSE, ZYRAFN_LEGACY_OPEN,  ZYRAFN_DEV_OPEN,
                                      ZYRAFN_DEV_CLOSE,    ZYRAFN_DEV_OPEN_ALT, ZYRAFN_DEV_CLOSE_ALT};
constexpr int32_t k_laterOpenAndClose[] = {ZYRAFN_DEV_OPEN_ALT, ZYRAFN_DEV_CLOSE_ALT};

constexpr int32_t k_guardBytes = 64;
constexpr uint8_t k_guard = 0xA5;
constexpr int32_t k_roomyBlock = 256;  // more than any checked size
constexpr int32_t k_lie = 64;          // what a lying size word claims beyond the bytes given

// A block between guard bytes; its content is zero but for its size word.
class guarded_block {
 public:
  guarded_block(int32_t bytes, int32_t sizeWord)
      : m_bytes(bytes), m_memory(static_cast<size_t>(bytes + 2 * k_guardBytes), k_guard) {
    std::fill_n(data(), bytes, uint8_t{0});
    if (bytes >= 4) std::memcpy(data(), &sizeWord, sizeof sizeWord);
  }
  uint8_t* data() { return m_memory.data() + k_guardBytes; }
  int32_t bytes() const { return m_bytes; }
  bool guards_intact() const {
    const auto intact = [](auto from, auto to) {
      return std::all_of(from, to, [](uint8_t b) { return b == k_guard; });
    };
    return intact(m_memory.begin(), m_memory.begin() + k_guardBytes) &&
           intact(m_memory.end() - k_guardBytes, m_memory.end());
  }

 private:
  int32_t m_bytes;
  std::vector<uint8_t> m_memory;
};

// Sends `code` with `block` of `bytes` bytes (given as bufsize); what went wrong, judged by
// `expected` when it is not 0, and by the guard bytes always.
std::string send_guarded(const sim::zyra_host& host, void* camera, const code_row& row, int32_t bytes, int32_t sizeWord,
                         int32_t expected, const char* what) {
  guarded_block block(std::max(bytes, 0), sizeWord);
  const int32_t answer = request(host, camera, row.code, 0, block.data(), bytes);
  std::string failure;
  if (expected != 0 && answer != expected)
    failure += hex(row.code) + " " + what + " answered " + hex(answer) + ", not " + hex(expected) + "; ";
  if (!block.guards_intact()) failure += hex(row.code) + " " + what + " wrote outside its block; ";
  return failure;
}

std::string send_null(const sim::zyra_host& host, void* camera, const code_row& row, int32_t expected) {
  const int32_t answer = request(host, camera, row.code, 0, nullptr, row.size);
  if (expected == 0 || answer == expected) return {};
  return hex(row.code) + " with a null block answered " + hex(answer) + ", not " + hex(expected) + "; ";
}

std::string open_camera(const sim::zyra_host& host, void*& camera) {
  std::string failure;
  camera = simulated::open_only_camera(host, "analog", failure);
  return camera == nullptr ? failure + "no camera; " : failure;
}

TEST(careless_host, a_null_block_is_refused_where_a_block_is_needed_and_harmless_elsewhere) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    void* camera = nullptr;
    std::string failure = open_camera(host, camera);
    if (camera == nullptr) return failure;
    for (const code_row& row : k_codes) {
      // A code without a check gets whatever its operation answers a null block; it must live.
      failure += send_null(host, camera, row, row.check == block_check::none ? 0 : ZYRAERR_INVALIDPARAM);
    }
    // The module's own requests that need a block.
    const int32_t needing[] = {ZYRAFN_MOD_OPENCAMERA, ZYRAFN_PROP_GETVALUE, ZYRAFN_PROP_SETVALUE, ZYRAFN_MOD_GETPROXY,
                               ZYRAFN_GETLASTERROR};
    for (int32_t code : needing)
      failure += send_null(host, nullptr, {code, block_check::present, 8}, ZYRAERR_INVALIDPARAM);
    failure += simulated::close_camera(host, camera);
    // A trace object that is not there registers nothing; the module's other codes take a null
    // block as no options, or need none.
    failure += send_null(host, nullptr, {ZYRAFN_MOD_SETTRACESINKS, block_check::present, 8}, ZYRAERR_UNKNOWNMSGID);
    const int32_t optional[] = {ZYRAFN_MOD_INIT,   ZYRAFN_MOD_ENUMERATE,   ZYRAFN_MOD_UNINIT,
                                ZYRAFN_MOD_INITEX, ZYRAFN_MOD_ENUMERATEEX, ZYRAFN_MOD_UNINIT_ALT};
    for (int32_t code : optional) failure += send_null(host, nullptr, {code, block_check::none, 0}, 0);
    return failure;
  });
}

TEST(careless_host, a_short_or_lying_block_is_refused_by_a_size_check_and_nothing_beyond_it_changes) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    void* camera = nullptr;
    std::string failure = open_camera(host, camera);
    if (camera == nullptr) return failure;
    for (const code_row& row : k_codes) {
      if (row.check != block_check::buffer && row.check != block_check::sized && row.check != block_check::claimed)
        continue;
      failure += send_guarded(host, camera, row, row.size - 1, row.size - 1, ZYRAERR_INVALIDPARAM, "one byte short");
      // A size word that claims more than was given: refused where the size word is checked, and
      // otherwise answered within the bytes given.
      const int32_t lying = row.check == block_check::sized ? ZYRAERR_INVALIDPARAM : 0;
      failure += send_guarded(host, camera, row, row.size, row.size + k_lie, lying, "with a lying size word");
      if (row.check == block_check::claimed)
        failure += send_guarded(host, camera, row, row.size, row.size - 1, ZYRAERR_INVALIDPARAM, "claiming too little");
    }
    // The module's own size checks.
    failure += send_guarded(host, nullptr, {ZYRAFN_MOD_OPENCAMERA, block_check::buffer, 8}, 7, 7, ZYRAERR_INVALIDPARAM,
                            "one byte short");
    guarded_block count(3, 0);
    if (request(host, nullptr, ZYRAFN_PROP_GETVALUE, ZYRA_MODVALUE_CAMERACOUNT, count.data(), 3) !=
        ZYRAERR_INVALIDPARAM)
      failure += "the camera count took a 3-byte block; ";
    if (!count.guards_intact()) failure += "the camera count wrote outside its 3 bytes; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// Every code, with a block of the size it checks for, to a camera handle that is no camera to
// talk to. A closed camera still takes the first codes that open and close it; a stale handle none.
std::string send_to_unusable(const sim::zyra_host& host, void* camera, bool closed) {
  std::string failure;
  for (const code_row& row : k_codes) {
    const int32_t bytes = row.size > 0 ? row.size : k_roomyBlock;
    failure += send_guarded(host, camera, row, bytes, row.size, ZYRAERR_INVALIDHANDLE, closed ? "closed" : "stale");
  }
  const std::span<const int32_t> refused = closed ? std::span<const int32_t>(k_laterOpenAndClose) : k_openAndClose;
  for (int32_t code : refused)
    failure += send_guarded(host, camera, {code, block_check::none, 0}, k_roomyBlock, 0, ZYRAERR_INVALIDHANDLE,
                            closed ? "closed" : "stale");
  return failure;
}

TEST(careless_host, a_closed_or_stale_camera_handle_answers_invalid_handle) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    void* camera = nullptr;
    std::string failure = open_camera(host, camera);
    if (camera == nullptr) return failure;
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += send_to_unusable(host, camera, true);
    // A closed camera still names itself.
    char model[64] = {};
    if (request(host, camera, ZYRAFN_PROP_GETVALUE, ZYRASTR_MODEL, model, sizeof model) == ZYRAERR_INVALIDHANDLE)
      failure += "a closed camera does not give its texts; ";
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    failure += send_to_unusable(host, camera, false);
    return failure;
  });
}

// ---- The record and wait object ----

// Which handle a code of the record and wait object takes in buf2.
enum class proxy_handle { none, record, wait };

struct proxy_row {
  int32_t code;
  proxy_handle handle;
  int32_t size;         // the least block; 0: the code takes no block
  int32_t shortAnswer;  // what a null or short block answers
};

constexpr proxy_row k_proxyCodes[] = {
    {ZYRAFN_REC_CREATE, proxy_handle::none, 48, ZYRAERR_INVALIDPARAM},
    {ZYRAFN_REC_CREATEW, proxy_handle::none, 48, ZYRAERR_INVALIDVALUE},
    {ZYRAFN_REC_CLOSE, proxy_handle::record, 0, 0},
    {ZYRAFN_REC_RESUME, proxy_handle::record, 0, 0},
    {ZYRAFN_REC_PAUSE, proxy_handle::record, 0, 0},
    {ZYRAFN_REC_LOCKFRAME, proxy_handle::record, 48, ZYRAERR_INVALIDPARAM},
    {ZYRAFN_REC_COPYFRAME, proxy_handle::record, 48, ZYRAERR_INVALIDPARAM},
    {ZYRAFN_REC_WRITEMETA, proxy_handle::record, 48, ZYRAERR_INVALIDPARAM},
    {ZYRAFN_REC_GETSTATUS, proxy_handle::record, 32, ZYRAERR_INVALIDPARAM},
    {ZYRAFN_REC_READMETA, proxy_handle::record, 48, ZYRAERR_INVALIDPARAM},
    {ZYRAFN_REC_READMETABLOCK, proxy_handle::record, 16, ZYRAERR_INVALIDPARAM},
    {ZYRAFN_REC_WRITEMETABLOCK, proxy_handle::record, 16, ZYRAERR_INVALIDPARAM},
    {ZYRAFN_REC_LOCATEMETA, proxy_handle::record, 16, ZYRAERR_INVALIDPARAM},
    {ZYRAFN_REC_COPYFRAMEINFO, proxy_handle::record, 24, ZYRAERR_INVALIDPARAM},
    {ZYRAFN_REC_LOCKFRAMEINFO, proxy_handle::record, 24, ZYRAERR_INVALIDPARAM},
    {ZYRAFN_WAIT_CLOSE, proxy_handle::wait, 0, 0},
    {ZYRAFN_WAIT_START, proxy_handle::wait, 16, ZYRAERR_INVALIDPARAM},
    {ZYRAFN_WAIT_ABORT, proxy_handle::wait, 0, 0},
};

// A record file and a wait handle of the camera, both live.
struct proxy_handles {
  void* proxy = nullptr;
  void* record = nullptr;
  void* wait = nullptr;
  void* of(proxy_handle kind) const {
    return kind == proxy_handle::record ? record : kind == proxy_handle::wait ? wait : nullptr;
  }
};

int32_t to_proxy(void* proxy, int32_t code, void* block, int32_t bytes, void* handle) {
  zyraparam param{code, 0, block, bytes, handle};
  return sim::zyra_host::call_object(proxy, param);
}

std::string send_to_proxy(const proxy_handles& handles, const proxy_row& row, int32_t bytes, int32_t sizeWord,
                          int32_t expected, const char* what, void* handle) {
  guarded_block block(std::max(bytes, 0), sizeWord);
  const int32_t answer = to_proxy(handles.proxy, row.code, block.data(), bytes, handle);
  std::string failure;
  if (expected != 0 && answer != expected)
    failure += hex(row.code) + " " + what + " answered " + hex(answer) + ", not " + hex(expected) + "; ";
  if (!block.guards_intact()) failure += hex(row.code) + " " + what + " wrote outside its block; ";
  return failure;
}

// The camera opened, a record file created beside the log and a wait handle opened on the camera.
std::string open_with_handles(const sim::zyra_host& host, const std::string& log, void*& camera,
                              proxy_handles& handles) {
  std::string failure = open_camera(host, camera);
  handles.proxy = host.get_proxy();
  if (camera == nullptr || handles.proxy == nullptr) return failure + "no record and wait object; ";
  const std::string path = log.substr(0, log.rfind('/')) + "/careless.rec";
  std::remove(path.c_str());
  zyrarec_create create{};
  create.size = sizeof create;
  create.path = path.c_str();
  create.maxFrames = 4;
  failure += expect_answer("create a record",
                           to_proxy(handles.proxy, ZYRAFN_REC_CREATE, &create, sizeof create, nullptr), ZYRA_OK);
  zyrawait_open wait{};
  wait.size = sizeof wait;
  failure +=
      expect_answer("open a wait handle", request(host, camera, ZYRAFN_WAIT_OPEN, 0, &wait, sizeof wait), ZYRA_OK);
  handles.record = create.handle;
  handles.wait = wait.handle;
  if (handles.record == nullptr || handles.wait == nullptr) failure += "no record or wait handle; ";
  return failure;
}

// Runs `body` in a fresh module with the camera open and its live handles; what went wrong.
template <typename Body>
void with_handles(Body body) {
  in_fresh_module(analog::k_registryWithBridge, [&body](const sim::zyra_host& host, const std::string& log) {
    void* camera = nullptr;
    proxy_handles handles;
    const std::string failure = open_with_handles(host, log, camera, handles);
    return failure.empty() ? body(host, camera, handles) : failure;
  });
}

TEST(careless_host, the_record_and_wait_object_refuses_a_null_short_or_lying_block_and_stays_within_it) {
  with_handles([](const sim::zyra_host& host, void* camera, const proxy_handles& handles) {
    std::string failure;
    for (const proxy_row& row : k_proxyCodes) {
      // A code without a block takes a null one as its ordinary form; the closed handles' test
      // sends those.
      if (row.size == 0) continue;
      void* handle = handles.of(row.handle);
      if (to_proxy(handles.proxy, row.code, nullptr, row.size, handle) != row.shortAnswer)
        failure += hex(row.code) + " with a null block did not answer " + hex(row.shortAnswer) + "; ";
      failure += send_to_proxy(handles, row, row.size - 1, row.size - 1, row.shortAnswer, "one byte short", handle);
      // Its operations see no byte beyond those given, whatever the size word says.
      failure += send_to_proxy(handles, row, row.size, row.size + k_lie, 0, "with a lying size word", handle);
    }
    // The status block's own size word is checked too.
    const proxy_row& status = *std::find_if(std::begin(k_proxyCodes), std::end(k_proxyCodes),
                                            [](const proxy_row& row) { return row.code == ZYRAFN_REC_GETSTATUS; });
    failure += send_to_proxy(handles, status, status.size, status.size - 1, ZYRAERR_INVALIDPARAM, "claiming too little",
                             handles.record);
    failure += expect_answer("close the record", to_proxy(handles.proxy, ZYRAFN_REC_CLOSE, nullptr, 0, handles.record),
                             ZYRA_OK);
    failure +=
        expect_answer("close the wait", to_proxy(handles.proxy, ZYRAFN_WAIT_CLOSE, nullptr, 0, handles.wait), ZYRA_OK);
    return failure + simulated::close_camera(host, camera);
  });
}

// Every code of the record and wait object with a block of the size it checks for, to the handle of
// its kind as `handles` holds it: closed, gone with its camera, or null.
std::string send_to_unusable_handles(const proxy_handles& handles, const char* what) {
  std::string failure;
  for (const proxy_row& row : k_proxyCodes) {
    if (row.handle == proxy_handle::none) continue;
    void* handle = handles.of(row.handle);
    // A null record handle of the metadata item store is an invalid handle of the module's own kind.
    const int32_t expected = row.handle == proxy_handle::wait                             ? ZYRAERR_INVALIDWAITHANDLE
                             : handle == nullptr && row.code == ZYRAFN_REC_WRITEMETABLOCK ? ZYRAERR_INVALIDHANDLE
                                                                                          : ZYRAERR_INVALIDRECHANDLE;
    const int32_t bytes = row.size > 0 ? row.size : k_roomyBlock;
    failure += send_to_proxy(handles, row, bytes, row.size, expected, what, handle);
  }
  return failure;
}

TEST(careless_host, closed_null_and_orphaned_record_and_wait_handles_answer_invalid_handle) {
  with_handles([](const sim::zyra_host& host, void* camera, const proxy_handles& handles) {
    std::string failure;
    failure += send_to_unusable_handles({.proxy = handles.proxy}, "with a null handle");
    // A wait handle whose camera the uninitialisation deleted stays registered until it is closed,
    // but has no camera to wait for.
    proxy_handles orphaned = handles;
    failure += expect_answer("close the record", to_proxy(handles.proxy, ZYRAFN_REC_CLOSE, nullptr, 0, handles.record),
                             ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    const proxy_row start = {ZYRAFN_WAIT_START, proxy_handle::wait, 16, 0};
    failure += send_to_proxy(orphaned, start, start.size, start.size, ZYRAERR_INVALIDWAITHANDLE,
                             "of a camera that is gone", orphaned.wait);
    failure += expect_answer("close the orphaned wait",
                             to_proxy(handles.proxy, ZYRAFN_WAIT_CLOSE, nullptr, 0, orphaned.wait), ZYRA_OK);
    return failure + send_to_unusable_handles(handles, "with a closed handle");
  });
}

// ---- Frame copies into exactly the bytes the host gave ----

constexpr int32_t k_imageWidth = 0x00420210;
constexpr int32_t k_imageHeight = 0x00420220;
constexpr int32_t k_imageFramebytes = 0x00420240;
constexpr int32_t k_imagePixelType = 0x00420270;
constexpr int32_t k_numberOfView = 0x004201C0;
constexpr int32_t k_triggerSource = 0x00100110;
constexpr int32_t k_sensorMode = 0x00400210;
constexpr int32_t k_twoViewModes[] = {14, 16};  // SPLIT VIEW, and the split mode of the direct types
constexpr double k_internalTrigger = 1;
constexpr int32_t k_snap = 0;
constexpr uint32_t k_firstView = 0x100000;
constexpr uint32_t k_secondView = 0x200000;

// The output formats a host may ask for, and the bytes of a row of `width` pixels in each: 12-bit
// samples packed 3 bytes per 2 pixels, colour 3 samples a pixel.
struct output_format {
  int32_t pixelType;
  int64_t (*row)(int64_t width);
};
constexpr output_format k_outputFormats[] = {
    {1, [](int64_t w) { return w; }},         {2, [](int64_t w) { return 2 * w; }},
    {3, [](int64_t w) { return w / 2 * 3; }}, {5, [](int64_t w) { return w / 2 * 3; }},
    {33, [](int64_t w) { return 3 * w; }},    {34, [](int64_t w) { return 6 * w; }},
    {41, [](int64_t w) { return 3 * w; }},    {42, [](int64_t w) { return 6 * w; }},
    {4097, [](int64_t w) { return w; }},      {4098, [](int64_t w) { return 2 * w; }},
};

// What a copy is held against: the frame its lock of the same view option gave, and of each of its
// rows the bytes that hold pixels (0 where the format is not one of the table's).
struct locked_frame {
  const zyraframe& lock;
  int64_t pixelBytes;
};

// The image, copied with one view option and row bytes into exactly the bytes the request
// describes, holds the rows the lock gave; a refused copy writes nothing at all.
std::string copy_guarded(const sim::zyra_host& host, void* camera, const locked_frame& frame, int32_t height,
                         int32_t rowBytes, int32_t expected, const std::string& what) {
  const zyraframe& lock = frame.lock;
  const int64_t bytes = int64_t{std::abs(rowBytes)} * height;
  guarded_block memory(static_cast<int32_t>(bytes), 0);
  // Rows laid upwards start at the last row of the memory.
  uint8_t* firstRow = rowBytes < 0 ? memory.data() + bytes + rowBytes : memory.data();
  zyraframe record{};
  record.size = sizeof record;
  record.option = lock.option;
  record.frame = 0;
  record.data = firstRow;
  record.rowBytes = rowBytes;
  record.width = lock.width;
  record.height = height;
  const int32_t answer = request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record);
  std::string failure;
  if (answer != expected) failure += what + " answered " + hex(answer) + ", not " + hex(expected) + "; ";
  if (!memory.guards_intact()) failure += what + " wrote outside the " + std::to_string(bytes) + " bytes; ";
  if (answer != ZYRA_OK || !failure.empty()) return failure;
  const auto* locked = static_cast<const uint8_t*>(lock.data);
  for (int64_t r = 0; r < height; ++r)
    if (std::memcmp(firstRow + r * rowBytes, locked + r * lock.rowBytes, static_cast<size_t>(frame.pixelBytes)) != 0)
      return failure + what + ": row " + std::to_string(r) + " is not the locked frame's; ";
  return failure;
}

// Every view option the camera offers against its lock of frame 0, with the lock's row bytes, the
// same laid upwards, and row bytes that cannot hold the window's pixels: 1, a byte short of them,
// each either way, and 0. Without a view option a two-view frame is copied whole with the lock's
// own sizes, both views one below the other, as IMAGE FRAMEBYTES counts them; a window whose rows
// do not split into the two views is refused.
std::string copy_every_way(const sim::zyra_host& host, void* camera, const std::string& format) {
  const int32_t height = static_cast<int32_t>(host.get_property(camera, k_imageHeight).value_or(0));
  const int32_t views = static_cast<int32_t>(host.get_property(camera, k_numberOfView).value_or(1));
  std::vector<uint32_t> options{0};
  if (views >= 2) options.insert(options.end(), {k_firstView, k_secondView});
  std::string failure;
  for (const uint32_t option : options) {
    zyraframe lock{};
    lock.size = sizeof lock;
    lock.option = option;
    const std::string which =
        format + ", view option " + hex(static_cast<int32_t>(option)) + ", image " + std::to_string(height) + " rows";
    const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &lock, sizeof lock);
    if (locked != ZYRA_OK || lock.rowBytes <= 0 || lock.height <= 0) {
      failure += which + ": the lock answered " + hex(locked) + " with " + std::to_string(lock.rowBytes) +
                 " row bytes and " + std::to_string(lock.height) + " rows; ";
      continue;
    }
    lock.option = option;
    const bool both_views = option == 0 && views >= 2;
    // Without a view option a two-view frame holds both views, one below the other.
    if (both_views && lock.height < 2 * height)
      failure += which + ": the lock describes " + std::to_string(lock.height) + " rows of two views of " +
                 std::to_string(height) + "; ";
    const double frameBytes = host.get_property(camera, k_imageFramebytes).value_or(0);
    if (both_views && frameBytes != static_cast<double>(int64_t{lock.rowBytes} * lock.height))
      failure += which + ": IMAGE FRAMEBYTES says " + std::to_string(frameBytes) + " for a lock of " +
                 std::to_string(int64_t{lock.rowBytes} * lock.height) + " bytes; ";
    const auto* row = std::find_if(std::begin(k_outputFormats), std::end(k_outputFormats),
                                   [&](const output_format& f) { return f.pixelType == lock.pixelType; });
    struct row_case {
      int32_t rowBytes;
      int32_t expected;
      const char* name;
    };
    std::vector<row_case> cases{{lock.rowBytes, ZYRA_OK, "the lock's row bytes"},
                                {-lock.rowBytes, ZYRA_OK, "the lock's row bytes upwards"},
                                {1, ZYRAERR_INVALIDPARAM, "1 row byte"},
                                {-1, ZYRAERR_INVALIDPARAM, "-1 row byte"},
                                {0, ZYRAERR_INVALIDPARAM, "0 row bytes"}};
    if (row != std::end(k_outputFormats)) {
      const auto short_row = static_cast<int32_t>(row->row(lock.width) - 1);
      cases.push_back({short_row, ZYRAERR_INVALIDPARAM, "a byte short of the pixels"});
      cases.push_back({-short_row, ZYRAERR_INVALIDPARAM, "a byte short of the pixels upwards"});
    }
    // The window is the frame the lock describes, as far as the image reaches: a camera whose
    // frames hold fewer rows than its image has the lock's rows copied.
    const int32_t rows = both_views ? lock.height : std::min(height, lock.height);
    const locked_frame frame{.lock = lock, .pixelBytes = row != std::end(k_outputFormats) ? row->row(lock.width) : 0};
    for (const row_case& each : cases)
      failure += copy_guarded(host, camera, frame, rows, each.rowBytes, each.expected, which + ", " + each.name);
    if (both_views)
      for (const int32_t uneven : {rows - 1, rows + 2})
        failure += copy_guarded(host, camera, frame, uneven, lock.rowBytes, ZYRAERR_INVALIDPARAM,
                                which + ", " + std::to_string(uneven) + " rows of two views");
  }
  return failure;
}

std::string snap_and_copy(const sim::zyra_host& host, void* camera, const std::string& format) {
  if (!host.get_property(camera, k_imageWidth) || !host.get_property(camera, k_imageHeight)) return {};
  if (request(host, camera, ZYRAFN_BUF_ALLOC, 1) != ZYRA_OK) return {};
  std::string failure = expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
  if (failure.empty()) failure += copy_every_way(host, camera, format);
  (void)request(host, camera, ZYRAFN_CAP_STOP);
  (void)request(host, camera, ZYRAFN_BUF_RELEASE, 0);
  return failure.empty() ? failure : format + ": " + failure;
}

// Each output format the camera takes, starting with the one it opened in, which it is given back.
std::string copy_each_format(const sim::zyra_host& host, void* camera, const std::string& mode) {
  const double opened = host.get_property(camera, k_imagePixelType).value_or(0);
  std::string failure =
      snap_and_copy(host, camera, mode + "pixel type " + std::to_string(static_cast<int32_t>(opened)));
  for (const output_format& format : k_outputFormats) {
    if (format.pixelType == static_cast<int32_t>(opened)) continue;
    if (host.set_property(camera, k_imagePixelType, format.pixelType) < 0) continue;
    if (host.get_property(camera, k_imagePixelType).value_or(0) != format.pixelType) continue;
    failure += snap_and_copy(host, camera, mode + "pixel type " + std::to_string(format.pixelType));
  }
  (void)host.set_property(camera, k_imagePixelType, opened);
  return failure;
}

// Models whose frames no copy can reach, and why: a fault of their driver, kept here until mended.
constexpr const char* k_noCopy[] = {
    "Z6101-95-12E03",  // IMAGE WIDTH and HEIGHT read 0 once a snap has run, so every copy is refused
};

std::vector<simulated::offered_model> copied_models() {
  std::vector<simulated::offered_model> models = simulated::offered_models();
  std::erase_if(models, [](const simulated::offered_model& model) {
    return std::find(std::begin(k_noCopy), std::end(k_noCopy), model.name) != std::end(k_noCopy);
  });
  return models;
}

class each_simulated_model : public testing::TestWithParam<simulated::offered_model> {};

// Each simulated model, in each output format it takes: a copy writes only into the bytes its lock
// and its request describe, and refuses row bytes that cannot hold the window's pixels.
TEST_P(each_simulated_model, copies_a_frame_only_into_the_bytes_its_lock_and_request_describe) {
  const simulated::offered_model& model = GetParam();
  if (const char* rule = simulated::waiting_rule(model.name); rule != nullptr) GTEST_SKIP() << rule;
  platform::set_environment("ZYRA_TIME_SCALE", simulated::time_scale_for(model.pixels, 0.1).c_str());
  in_fresh_module(analog::k_registryWithBridge, [&model](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_listed_camera(host, model, failure);
    // A single camera that gives no camera here has no frame to copy; a pair that gives none did
    // not form.
    if (camera == nullptr || !failure.empty()) {
      if (camera != nullptr) (void)simulated::close_camera(host, camera);
      return simulated::is_combined_pair(model) ? model.name + " did not open as one camera: " + failure
                                                : std::string{};
    }
    (void)host.set_property(camera, k_triggerSource, k_internalTrigger);
    failure += copy_each_format(host, camera, "");
    // The sensor modes that read two views into each frame.
    for (const int32_t mode : k_twoViewModes) {
      if (host.set_property(camera, k_sensorMode, mode) < 0) continue;
      if (host.get_property(camera, k_sensorMode).value_or(0) != mode) continue;
      failure += copy_each_format(host, camera, "sensor mode " + std::to_string(mode) + ", ");
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// The confocal unit's own settings refuse NaN, values past their ends and subunits past the
// count, and keep their values; a frame resampled through its tables is copied into exactly the
// lock's bytes, downwards and upwards, and nowhere else.
TEST(careless_host, the_confocal_unit_keeps_its_settings_and_resamples_only_into_the_locks_bytes) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr uint32_t k_resample = 0x20;
    struct setting {
      const char* name;
      int32_t id;
      double pastTop;
    };
    const setting settings[] = {
        {"SUBUNIT LASERPOWER[0]", 0x00910200, 101}, {"SUBUNIT PMTGAIN[2]", 0x00910320, 1001},
        {"SUBUNIT CONTROL[0]", 0x00910100, 3},      {"CONFOCAL SCANLINES", 0x00910020, 961},
        {"CONFOCAL ZOOM", 0x00910030, 3},           {"DISTORTION CORRECTION", 0x00380670, 3},
    };
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50188-1", failure);
    if (camera == nullptr) return failure;
    for (const setting& each : settings) {
      const std::optional<double> before = host.get_property(camera, each.id);
      for (const double wrong : {std::nan(""), each.pastTop, -1.0, HUGE_VAL}) {
        if (host.set_property(camera, each.id, wrong) >= 0)
          failure += std::string(each.name) + " took " + std::to_string(wrong) + "; ";
      }
      if (host.get_property(camera, each.id) != before) failure += std::string(each.name) + " changed; ";
    }
    for (const int32_t pastCount : {0x00910240, 0x00910340, 0x00910140}) {
      if (host.set_property(camera, pastCount, 1) >= 0) failure += "subunit 4 took a value; ";
    }
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
    zyraframe lock{};
    lock.size = sizeof lock;
    if (failure.empty())
      failure += expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &lock, sizeof lock), ZYRA_OK);
    for (const int32_t rowBytes : {lock.rowBytes, -lock.rowBytes}) {
      if (!failure.empty()) break;
      const int64_t bytes = int64_t{lock.rowBytes} * lock.height;
      guarded_block memory(static_cast<int32_t>(bytes), 0);
      zyraframe record{};
      record.size = sizeof record;
      record.option = k_resample;
      record.data = rowBytes < 0 ? memory.data() + bytes + rowBytes : memory.data();
      record.rowBytes = rowBytes;
      record.width = lock.width;
      record.height = lock.height;
      failure += expect_answer("the resampled copy",
                               request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record), ZYRA_OK);
      if (!memory.guards_intact()) failure += "the resampled copy wrote outside the lock's bytes; ";
    }
    return failure + simulated::close_camera(host, camera);
  });
}

std::string model_name(const testing::TestParamInfo<simulated::offered_model>& info) {
  std::string name;
  for (const char c : info.param.name) name.push_back(std::isalnum(c) != 0 ? c : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(careless_host, each_simulated_model, testing::ValuesIn(copied_models()), model_name);

}  // namespace
}  // namespace zyra
