// Serial line: text commands and raw bytes on the channel's control line.
#include "bridge/grab_object.h"

namespace zyra {

result grabbase3::set_serial_settings(const char* settings) {
  // The length stays 0: the library reads the text up to its terminator.
  return set_block(GRABITEM_SERIAL_SETTINGS, settings, 0);
}

// Hands back the number from exchange_value rather than a result, so there is no succeeded() to
// test. probe_fast_rate calls it for its effect alone and drops the number.
int32_t grabbase3::exchange_serial_timeout(int32_t milliseconds) {
  return exchange_value(GRABITEM_SERIAL_TIMEOUT, milliseconds);
}

int32_t grabbase3::set_item10011f1(int32_t value) { return exchange_value(GRABITEM_010011F1, value); }

// The block carries the caller's pointers, not copies of the text, so command and reply must both
// stay valid until send returns. reply_size tells the other side how much room reply has.
result grabbase3::serial_command(const char* command, char* reply, int32_t reply_size) {
  auto block = request_block<grab_serial_command>(GRABREQ_SERIAL_COMMAND);
  block.command = command;
  block.reply = reply;
  block.reply_size = reply_size;
  return send(&block);
}

result grabbase3::serial_write(const void* data, int32_t length) {
  return set_block(GRABITEM_SERIAL_WRITE, data, length);
}

result grabbase3::serial_read(void* buffer, int32_t size) { return get_block(GRABITEM_SERIAL_READ, buffer, size); }

result grabbase3::serial_read_binary(void* buffer, int32_t size, void* argument) {
  auto block = request_block<grab_serial_read_binary>(GRABREQ_SERIAL_READ_BINARY);
  block.buffer = buffer;
  block.size = size;
  block.argument = argument;
  return send(&block);
}

result grabbase3::serial_reset() { return send_control(GRABREQ_SERIAL_RESET); }

// Cuts the result down to a bool: the caller learns that a route was refused, not why.
// probe_routes counts routes up from 0 and relies on this answer to stop.
bool grabbase3::set_item10010e1(int32_t value) { return set_value(GRABITEM_SERIAL_ROUTE, value).succeeded(); }

result grabbase3::set_serial_replywait(int32_t value) { return set_value(GRABITEM_SERIAL_REPLYWAIT, value); }

result grabbase3::get_serial_replywait(int32_t* value) { return get_value(GRABITEM_SERIAL_REPLYWAIT, value); }

int32_t grabbase3::get_serial_blocked() { return value_or(GRABITEM_SERIAL_BLOCKED, 0); }

}  // namespace zyra
