// The grabber view's text commands: register reads and writes, and every other text for the base.
#include "viewcore/grab_view.h"
#include "viewcore/register_command.h"

namespace zyra {

result viewgrab::exec_textcommand(const char* command, char* reply, int32_t reply_size) {
  return exec_register_textcommand(command, reply, reply_size);
}

result viewgrab::exec_register_textcommand(const char* command, char* reply, int32_t reply_size) {
  if (command == nullptr || !is_register_command(command))
    return viewbase::exec_textcommand(command, reply, reply_size);
  register_command parsed;
  ZYRA_TRY(parse_register_command(command, parsed));
  uint32_t value = parsed.value;
  const result done =
      parsed.write ? write_device_register(parsed.address, value) : read_device_register(parsed.address, value);
  if (done.failed()) return done;
  copy_answer(format_register_answer(parsed.address, value, parsed.letters), reply, reply_size);
  return done;
}

}  // namespace zyra
