/*
 * Decides whether a host text is meant for the grabber or the camera, and produces the reply
 * either way. A text with one of the two prefixes is parsed into a single record, handed to the
 * access callback and answered from its result. Any other text goes over the serial line with a
 * carriage return added. Only that serial path takes the mutex and uses the timeout.
 */
#include "specialline/grabber_params.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/sync_objects.h"
#include "bridge/grab_object.h"
#include "bridge/serial_transaction.h"
#include "specialline/command_line.h"
#include "specialline/text_case.h"

namespace zyra {
namespace {

constexpr std::string_view k_set_prefix = "PHX_";
constexpr std::string_view k_query_prefix = "?PHX_";
constexpr std::size_t k_name_max = 255;

constexpr std::string_view k_reply_ok = "OK\r";
constexpr std::string_view k_reply_bad_value = "E5\r";
constexpr std::string_view k_reply_failed = "E3\r";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The name at the start of the text, up to white space; the cursor moves past it and the blanks after.
std::string take_name(std::string_view& text) {
  std::size_t end = 0;
  while (end < text.size() && !is_space(text[end])) ++end;
  // A longer name is cut to the limit, but the cursor still skips all of it, so its tail is not
  // read as the value.
  std::string name(text.substr(0, std::min(end, k_name_max)));
  text.remove_prefix(end);
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return name;
}

// An optional '-', then "0x" and hexadecimal digits or decimal digits; none when no digit follows the
// sign or the number leaves the 32-bit range.
std::optional<int32_t> read_value(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // A digit must come directly after the optional minus, which refuses "+5", "--5" and an empty
  // value.
  if (text.empty() || !is_digit(text.front())) return std::nullopt;
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // Reading stops at the first character that is no digit of the base, so "12ab" gives 12. Only
  // overflow of 64 bits is caught here.
  if (error == std::errc::result_out_of_range) return std::nullopt;
  const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  // The magnitude is tested as well because the cast can wrap: 0xFFFFFFFFFFFFFFFF would turn into
  // -1 and pass the 32-bit range test. 0xFFFFFFFF is refused too, as it exceeds the signed
  // maximum.
  if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(value);
}

std::string set_param(std::string_view text, const named_param_access& access) {
  const std::string name = take_name(text);
  const std::optional<int32_t> value = read_value(text);
  // The value is checked before the record is built, so a malformed one causes no grabber access.
  if (!value) return std::string(k_reply_bad_value);
  grab_named_param record{};
  record.operation = GRABPARAM_SET;
  // The record only borrows the characters; the string has to live until the access call returns.
  record.name = name.c_str();
  record.value = *value;
  const result written = access(record);
  if (written.succeeded()) return std::string(k_reply_ok);
  return std::string(written.code() == ZYRAERR_INVALIDVALUE ? k_reply_bad_value : k_reply_failed);
}

void copy_reply(std::string_view text, char* reply, int32_t size) {
  if (reply == nullptr || size <= 0) return;
  // One byte is kept for the terminator: "OK\r" needs a size of 4, and a size of 3 yields "OK".
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(reply, text.data(), n);
  reply[n] = '\0';
}

std::string query_param(std::string_view text, const named_param_access& access) {
  text.remove_prefix(1);  // the '?'
  const std::string name = take_name(text);
  grab_named_param record{};
  record.operation = GRABPARAM_QUERY;
  record.name = name.c_str();
  if (access(record).failed()) return std::string(k_reply_failed);
  // The name goes back as the host spelled it, prefix included but without the question mark.
  return name + " " + std::to_string(record.value) + "\r";
}

}  // namespace

std::optional<std::string> grabber_param_reply(std::string_view text, const named_param_access& access) {
  if (starts_with_ignoring_case(text, k_set_prefix)) return set_param(text, access);
  if (starts_with_ignoring_case(text, k_query_prefix)) return query_param(text, access);
  return std::nullopt;
}

result pass_text_through(grabbase3& grabber, syncMutex& lock, const char* text, char* reply, int32_t replySize,
                         int32_t timeoutMs) {
  if (text == nullptr) return ZYRAERR_INVALIDPARAM;
  const std::optional<std::string> answer =
      grabber_param_reply(text, [&grabber](grab_named_param& record) { return grabber.access_named_param(&record); });
  if (answer) {
    copy_reply(*answer, reply, replySize);
    return ZYRA_OK;
  }
  constexpr std::size_t k_line_room = 256;
  // Zero filling makes the reply an empty string if the exchange stores nothing.
  std::array<char, k_line_room> line{};
  // The exchange gets no more room than the caller's buffer has, and at most 256 bytes even when
  // that buffer is larger. Without a usable buffer the full line is still offered.
  const std::size_t room = reply != nullptr && replySize > 0 ? static_cast<std::size_t>(replySize) : line.size();
  result sent;
  {
    // The lock covers just the exchange; the copy afterwards touches only this call's own line.
    sync_lock held(lock);
    sent =
        serial_sendrecvf(grabber, timeoutMs, std::span<char>(line.data(), std::min(room, line.size())), "%s\r", text);
  }
  // Copying comes before the failure test, so whatever was received reaches the caller along with
  // the error code.
  copy_reply(line.data(), reply, replySize);
  if (sent.failed()) return sent;
  return ZYRA_OK;
}

}  // namespace zyra
