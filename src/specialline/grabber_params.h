// The host's grabber-parameter texts on the text cameras' pass-through: "PHX_name value" writes a
// named parameter of the grabber and "?PHX_name" reads one; the grabber answers, not the camera.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "specialline/command_line.h"
#include "zyra/bridge.h"

namespace zyra {

class grabbase3;
class syncMutex;

// Carries one named-parameter record to the grabber.
using named_param_access = std::function<result(grab_named_param& record)>;

// The reply line for a grabber-parameter text: "OK\r", the value read as "name value\r", "E5\r" for
// a value that is no 32-bit number or that the grabber calls invalid, "E3\r" for any other failure.
// None for a text that is not one: it goes to the camera.
std::optional<std::string> grabber_param_reply(std::string_view text, const named_param_access& access);

// A host text on the text cameras' pass-through: a grabber-parameter text is answered by the
// grabber, any other goes to the camera unchanged under the command mutex, for one exchange. The
// reply is copied into the caller's buffer within its size; a failed exchange answers its code.
result pass_text_through(grabbase3& grabber, syncMutex& lock, const char* text, char* reply, int32_t replySize,
                         int32_t timeoutMs = k_command_line_timeout_ms);

}  // namespace zyra
