// The camera request table: each function code a host may send with a camera handle, the buffer
// it must come with, and the camera operation it becomes. Also the accessor through which every
// packed host block is read and written.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "base/flags.h"
#include "base/result.h"
#include "base/wire_block.h"
#include "zyra/host.h"

namespace zyra {

class zyrabase;

// The caller's buffer as a block of `bytes` (negative counts as none).
wire_block caller_block(void* buffer, int64_t bytes);

// The size a host block claims for itself: its first word, never more than the caller gave.
// Nothing when the word is negative or the block has no room for it.
bool host_block_size(const void* buffer, int32_t buffer_bytes, int32_t& size);

// What the dispatcher checks before a request reaches its operation.
enum class request_check : uint32_t {
  pointer = 0x1,           // `buf` is non-null; `bufsize` is not read
  buffer = 0x2,            // `buf` is non-null and `bufsize` at least the row's minimum
  size_word = 0x4,         // the block's size word lies in 0 to `bufsize`
  own_size = 0x8,          // the operation sees the smaller of `bufsize` and the size word
  legacy_errors = 0x10,    // an older fixed-function call: failures are reported coarsely
  release_on_fail = 0x20,  // any failure, the buffer check's too, first releases the buffers
  quiet_param = 0x40,      // ZYRAERR_INVALIDPARAM goes back without becoming the last error
};
ZYRA_FLAG_ENUM(request_check)

// One request as its operation receives it.
struct camera_request {
  int32_t code = 0;
  int32_t arg = 0;
  void* buf = nullptr;
  int32_t bufsize = 0;
  void* buf2 = nullptr;
  wire_block block;  // `buf`, as long as the row's checks allow

  // The 32-bit extra argument that travels in the low half of `buf2`.
  int32_t extra() const { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(buf2)); }
};

using request_handler = result (*)(zyrabase& camera, const camera_request& request);

struct request_row {
  int32_t code;
  int32_t minimum;  // bytes at `buf`: checked for request_check::buffer, assumed for request_check::pointer
  flags<request_check> checks;
  request_handler handler;
};

// Every row of the table, in order of their codes.
std::span<const request_row> request_rows();

// The row of `code`, or null for a code the table does not know.
const request_row* find_request_row(int32_t code);

// Runs one request through the table; ZYRAERR_UNKNOWNMSGID for a code without a row. `store`
// says whether a failure becomes the camera's last error.
result run_camera_request(zyrabase& camera, const zyraparam& param, bool& store);

}  // namespace zyra
