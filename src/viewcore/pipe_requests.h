// The text requests of the remote-control pipes: one request and one reply a connection, such as
// "GET zyra.prop.EXPOSURE.TIME@MAX" or "SET zyra.prop.exposure.time 0.02". Parsing and answering
// live here, apart from the server threads, and reach the camera only through `pipe_target`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/flags.h"
#include "base/result.h"
#include "zyra/propattr.h"

namespace zyra {

// What a pipe asks of the camera view it serves. The view serialises these with its own mutex.
class pipe_target {
 public:
  virtual ~pipe_target() = default;
  virtual bool is_open() = 0;
  virtual result get_value(int32_t id, double& value) = 0;
  // `record` arrives with its size and id filled in.
  virtual result get_attributes(zyra_propattr& record) = 0;
  virtual result set_value(int32_t id, double value) = 0;
  // A device text in the ANSI code page, terminated within `text`.
  virtual result get_devicestring(int32_t id, std::span<char> text) = 0;
  // 0 when the text is no text command of the camera; `answer` is then untouched.
  virtual result exec_textcommand(const char* command, std::span<char> answer) = 0;
  // The file-playback camera opens the file; the text stays the caller's.
  virtual result open_file(std::u16string& path) = 0;
  // A value that tells this camera from every other in the process; it names the receiver pipe.
  virtual uint64_t identity() const = 0;
};

// Pipe-level codes, shown to clients as "pipezyra.error.0x%08X".
namespace pipe_error {
inline constexpr int32_t verb_not_permitted = static_cast<int32_t>(0x80100103u);
inline constexpr int32_t no_open_camera = static_cast<int32_t>(0x80100006u);
inline constexpr int32_t selection_not_allowed = static_cast<int32_t>(0x80100F07u);
inline constexpr int32_t text_not_settable = static_cast<int32_t>(0x80100F02u);
inline constexpr int32_t refused = static_cast<int32_t>(0x80100102u);
}  // namespace pipe_error

enum class pipe_permission : uint32_t {
  get = 0x1,
  set = 0x2,
};
ZYRA_FLAG_ENUM(pipe_permission)

// Requests are read into 256 bytes; a reply with its CR fits the same room.
inline constexpr size_t pipe_message_bytes = 256;
inline constexpr size_t pipe_request_limit = pipe_message_bytes - 1;
inline constexpr size_t pipe_reply_limit = pipe_message_bytes - 1;  // without the CR

struct pipe_reply_style {
  flags<pipe_permission> permissions;
  std::string_view errorPrefix = "NG";
  std::string_view successPrefix = "OK";  // empty: the text-command pipe's bare answers
};

// "GET " and "SET " of a property or a device text; any other request is refused.
std::string answer_property_request(pipe_target* view, const pipe_reply_style& style, std::string_view request);

// The reply of a failure: the error prefix, a blank and "pipezyra.error.0x%08X".
std::string pipe_error_reply(const pipe_reply_style& style, int32_t code);
// The same for a code of the camera: "zyra.error.0x%08X".
std::string camera_error_reply(const pipe_reply_style& style, int32_t code);

// The master pipe's argument reader: blank-separated tokens, a double-quoted one may hold blanks
// and writes a quote as two.
class pipe_token_reader {
 public:
  explicit pipe_token_reader(std::string_view text) : m_rest(text) {}
  // The next token as UTF-8; empty at the end.
  std::string next();

 private:
  std::string_view m_rest;
};

// The checksum of a hexadecimal camera identity ("$00A3F2..."), 0 to 255, that ends the
// receiver's pipe name; non-digits count as 0.
int32_t identity_checksum(std::string_view token);

// "zyra$%016X" of the identity.
std::string receiver_base_name(uint64_t identity);
// "\\.\pipe\" + base name + "@" + the checksum, two hexadecimal digits at least ("FFFFFFFF" for -1).
std::string receiver_pipe_name(std::string_view base_name, int32_t checksum);

}  // namespace zyra
