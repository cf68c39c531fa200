#include "specialline/command_line.h"

#include <string>

#include "base/sync_objects.h"
#include "bridge/serial_transaction.h"

namespace zyra {

int32_t send_command_line(grabbase3& port, syncMutex& lock, std::string_view command, std::span<char> reply) {
  const std::string text(command);
  sync_lock held(lock);
  const result answer = serial_sendrecvf(port, k_command_line_timeout_ms, reply, "%s\r", text.c_str());
  return answer.failed() ? k_line_failed : answer.code();
}

command_line serial_command_line(grabbase3& port, syncMutex& lock) {
  return [&port, &lock](std::string_view command, std::span<char> reply) {
    return send_command_line(port, lock, command, reply);
  };
}

}  // namespace zyra
