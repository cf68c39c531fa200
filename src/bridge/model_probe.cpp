/*
 * Asks the camera behind a serial line for its model, first at 38400 baud and then at 9600, and
 * turns the reply into a model text. Two paths share the reply test and the settings strings:
 * probe_channel_model works through a grabber and its serial lock, while probe_serial_model works
 * on a port object. Only the port path checks the model with vexa_model_accepted; the grabber path
 * returns the model as named. The rate flags must be settled before a probe starts, from the
 * registry and, for a grabber, also from the channel's feature mask.
 */
#include "bridge/model_probe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/clock.h"
#include "base/module_context.h"
#include "bridge/model_classes.h"
#include "bridge/serial_transaction.h"
#include "platform/text.h"
#include "platform/time.h"

namespace zyra {
namespace {

constexpr const char* k_disable38400 = "disable.38400bps";
constexpr const char* k_disableProperty2 = "disable.property2";
constexpr const char* k_enableProperty2 = "enable.property2";
constexpr std::string_view k_modelReply = "CAI T ";
constexpr const char* k_modelInquiry = "?CAI T\r";
constexpr int32_t k_inquiryReplyBytes = 128;

// A camera that is still starting answers "E100" for a while; it is asked again in this rhythm.
constexpr int64_t k_startingWindowMs = 21000;
constexpr uint32_t k_startingRetryMs = 500;
// The bridge's own reply time-out while the 38400-baud settings are tried.
constexpr int32_t k_fastRateTimeoutMs = 100;
// Serial ports on COM lines need a pause before a missing reply counts as missing.
constexpr int32_t k_comReplyWaitMs = 300;
constexpr std::string_view k_comPrefix = "COM";

// Channels on which the 38400-baud probe is never tried.
constexpr int32_t k_slowOnlyMasks[] = {1, 2, 3, 0x2000000};

constexpr int32_t k_property2Min = 310;
constexpr int32_t k_property2Flag = 1;
constexpr int32_t k_apiLevelAcceptsAll = 300;

enum class inquiry_reply { model, busy, starting, other, none };

// A failed or empty exchange is none before the text is looked at, so leftover characters cannot
// decide. Busy replies earn one more inquiry and E100 a longer wait, while other and none end the
// fast-rate probe at once.
inquiry_reply classify_reply(std::string_view reply, result count) {
  if (count.failed() || count.code() == 0) return inquiry_reply::none;
  if (is_model_reply(reply)) return inquiry_reply::model;
  if (reply.starts_with("E100")) return inquiry_reply::starting;
  if (reply.starts_with("E3") || reply.starts_with("E5") || reply.starts_with(k_nak)) return inquiry_reply::busy;
  return inquiry_reply::other;
}

struct inquiry {
  result count;
  char reply[k_inquiryReplyBytes];
  std::string_view text() const { return {reply, std::strlen(reply)}; }
  inquiry_reply kind() const { return classify_reply(text(), count); }
};

inquiry ask_model(grabbase3& grabber, int32_t timeoutMs) {
  // The reply starts zero-filled because text() runs strlen on it, even after a command that wrote
  // nothing.
  inquiry asked{.count = ZYRA_OK, .reply = {}};
  // The lock object lives for one inquiry, so the pauses between retries are spent without it.
  serial_lock held(grabber, timeoutMs);
  asked.count = held.command(k_modelInquiry, asked.reply);
  return asked;
}

// The model after "CAI T ", at most 127 characters; `to_line_end` stops at the carriage return.
std::string model_of(const inquiry& asked, bool toLineEnd) {
  // Call this only for a reply of kind model: substr throws when the text is shorter than the
  // six-character prefix. "CAI T Z5012\r" gives "Z5012" with toLineEnd and "Z5012\r" without it.
  std::string_view model = asked.text().substr(k_modelReply.size());
  if (toLineEnd) model = model.substr(0, model.find('\r'));
  return std::string(model.substr(0, k_modelChars));
}

struct fast_rate_outcome {
  std::optional<std::string> model;
  // False with an empty model means that the line answered but named no model, so 9600 baud is not
  // tried either.
  bool tryslowRate = true;
};

fast_rate_outcome probe_at_38400(grabbase3& grabber, int32_t timeoutMs) {
  inquiry asked = ask_model(grabber, timeoutMs);
  switch (asked.kind()) {
    case inquiry_reply::model:
      return {.model = model_of(asked, true), .tryslowRate = false};
    // A starting camera is asked every 500 ms for about 21 seconds. Replies other than a model,
    // even silence, do not cut the wait short.
    case inquiry_reply::starting: {
      const int64_t since = clock_ms(false);
      while (clock_ms(false) - since < k_startingWindowMs) {
        platform::sleep_ms(k_startingRetryMs);
        asked = ask_model(grabber, timeoutMs);
        if (asked.kind() == inquiry_reply::model) return {.model = model_of(asked, true), .tryslowRate = false};
      }
      break;
    }
    case inquiry_reply::busy:
      break;
    default:
      return {};  // not the camera we look for at this rate
  }
  // Reached after a busy reply or an expired starting window. This last inquiry decides between a
  // model, giving up, and falling back to 9600 baud.
  asked = ask_model(grabber, timeoutMs);
  if (asked.kind() == inquiry_reply::model) return {.model = model_of(asked, true), .tryslowRate = false};
  // Something answered, so the line works at this rate: the camera is not one of ours.
  if (asked.count.code() > 0) return {.model = std::nullopt, .tryslowRate = false};
  return {};
}

std::optional<std::string> probe_at_9600(grabbase3& grabber, int32_t timeoutMs) {
  grabber.serial_reset().ignore();  // the settings below decide whether the line works
  if (grabber.set_serial_settings(k_settings9600).failed()) return std::nullopt;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const inquiry asked = ask_model(grabber, timeoutMs);
    // At this rate the whole rest of the reply is the model, its carriage return included.
    if (asked.kind() == inquiry_reply::model) return model_of(asked, false);
  }
  return std::nullopt;
}

void adjust_for_channel(grabbase3& grabber, flags<probe_flag>& probe) {
  const grab_channel_info info = prepare_serial_line(grabber);
  // Compares the whole mask, not single bits: 0x3 is in the list and loses the fast rate, while
  // 0x7 is not and keeps it.
  if (std::find(std::begin(k_slowOnlyMasks), std::end(k_slowOnlyMasks), info.feature_mask) != std::end(k_slowOnlyMasks))
    probe.clear(probe_flag::baud_38400);
}

constexpr std::string_view k_portInquiry = "?CAI T\r";
constexpr int32_t k_portFastTimeoutMs = 100;
constexpr int32_t k_portSlowTimeoutMs = 700;
constexpr uint32_t k_portRetryMs = 100;
constexpr int32_t k_portReplyBytes = 64;

// Waits for the first byte, once more after a short pause when the port says it cannot tell yet.
result wait_for_reply(portbase3& port) {
  result waited = port.wait_input();
  if (waited.code() == ZYRAERR_INVALIDPARAM) {
    platform::sleep_ms(k_portRetryMs);
    waited = port.wait_input();
  }
  return waited;
}

std::optional<std::string> port_model(portbase3& port, int32_t timeoutMs) {
  char reply[k_portReplyBytes] = {};
  // Silence gives 0 and a failure a negative code; both end as no model. The text returned below
  // still holds its carriage return.
  if (probe_port_cai_t(port, timeoutMs, reply).code() <= 0 || !is_model_reply(reply)) return std::nullopt;
  return std::string(std::string_view(reply).substr(k_modelReply.size()));
}

}  // namespace

result probe_port_cai_t(portbase3& port, int32_t timeoutMs, std::span<char> reply) {
  if (reply.empty()) return ZYRAERR_INVALIDPARAM;
  reply[0] = '\0';
  port.write(k_portInquiry).ignore();  // a lost command shows as a missing reply
  port.set_timeout(timeoutMs);
  const size_t room = std::min<size_t>(reply.size(), k_portReplyBytes);
  size_t received = 0;
  // The line may arrive in pieces, so reading goes on until a carriage return, a full buffer or a
  // failed wait. The time-out bounds a single wait, not the whole line.
  while (received < room) {
    if (wait_for_reply(port).failed()) break;
    const result got = port.read(reply.subspan(received, room - received));
    if (got.code() <= 0) break;
    received += static_cast<size_t>(got.code());
    if (std::memchr(reply.data(), '\r', received) != nullptr) break;
  }
  if (received == 0) return 0;
  // The line ends after its carriage return; a longer reply keeps 63 characters.
  const void* end = std::memchr(reply.data(), '\r', received);
  size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - reply.data()) + 1 : received;
  // Leaves space for the terminator. In a 64-byte buffer, 20 received bytes with the carriage
  // return at index 11 give length 12, and the bytes after it are dropped.
  length = std::min(length, room - 1);
  reply[length] = '\0';
  return static_cast<int32_t>(length);
}

std::optional<std::string> probe_serial_model(portbase3& port, flags<probe_flag> probe, int32_t flag) {
  port.mark_open(nullptr).ignore();  // always 1
  if (probe.has(probe_flag::baud_38400)) {
    port.arm_delay(k_settings38400).ignore();
    std::optional<std::string> model = port_model(port, k_portFastTimeoutMs);
    if (!model.has_value()) model = port_model(port, k_portFastTimeoutMs);
    // A model refused here does not end the probe: the 9600-baud inquiry still follows, and only
    // there does the caller's flag count.
    if (model.has_value() && vexa_model_accepted(*model, 0, probe)) return model;
  }
  port.arm_delay(k_settings9600).ignore();
  char reply[k_portReplyBytes] = {};
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Each inquiry empties the reply first, so the busy test below sees the latest answer only.
    if (probe_port_cai_t(port, k_portSlowTimeoutMs, reply).code() > 0 && is_model_reply(reply)) {
      const std::string model(std::string_view(reply).substr(k_modelReply.size()));
      // A model reply at this rate is final; a refused model is not asked for again.
      return vexa_model_accepted(model, flag, probe) ? std::optional(model) : std::nullopt;
    }
    // A third inquiry only after a busy reply to the second.
    const bool busy = std::string_view(reply).starts_with("E3") || std::string_view(reply).starts_with(k_nak);
    // The first miss is followed by a second inquiry whatever the reply was. Two silent ones end
    // the loop after about 1.4 seconds of waiting.
    if (attempt == 1 && !busy) break;
  }
  return std::nullopt;
}

std::string channel_text(grabbase3& grabber, int32_t id, int32_t bytes) {
  // At least one byte, so that a zero or negative size still gives a valid buffer. The strnlen
  // below also copes with a text that fills the buffer without a terminator.
  std::string text(static_cast<size_t>(std::max(bytes, 1)), '\0');
  if (grabber.get_string(id, text.data(), static_cast<int32_t>(text.size())).failed()) return {};
  text.resize(strnlen(text.c_str(), text.size()));
  return text;
}

bool read_bridge_identity(grabbase3& grabber, camera_identity& identity) {
  // The calls write straight into the record, so after a false answer the model may be filled
  // without a version.
  return grabber.get_string(GRABSTR_MODEL, identity.model, sizeof identity.model).succeeded() &&
         grabber.get_string(GRABSTR_CAMERAVERSION, identity.version, sizeof identity.version).succeeded();
}

grab_channel_info prepare_serial_line(grabbase3& grabber) {
  grab_channel_info info{};
  grabber.get_channel_info(&info).ignore();  // a channel without information is a plain one
  // The id text is fetched only for a channel with a serial line; without the COM prefix the reply
  // wait stays as it was.
  if ((info.feature_mask & k_serialLineFeatures) != 0 &&
      channel_text(grabber, GRABSTR_CAMERAID, GRABSTR_TEXT_BYTES).starts_with(k_comPrefix))
    grabber.set_serial_replywait(k_comReplyWaitMs).ignore();  // without it the probe still runs
  return info;
}

bool is_model_reply(std::string_view reply) { return platform::starts_with_nocase(reply, k_modelReply); }

flags<probe_flag> read_serial_probe_flags(qRegistry& key, const char* subkey) {
  flags<probe_flag> probe = key.get_dword(subkey, k_disable38400, 0) != 0
                                ? flags<probe_flag>(probe_flag::baud_9600)
                                : probe_flag::baud_9600 | probe_flag::baud_38400;
  const bool disabledHere = key.get_dword(nullptr, k_disableProperty2, 0) != 0;
  // Either place can set this flag, but only the key's own value, not the subkey's, also affects
  // the level below.
  if (disabledHere || key.get_dword(subkey, k_disableProperty2, 0) != 0) probe.set(probe_flag::property2_disabled);
  const int32_t apiLevel = module_context::get().api_level();
  int32_t level = key.get_dword(nullptr, k_enableProperty2, apiLevel);
  // A stored 0 stands for the API level, unless the key's own disable value is set; then it stays
  // 0 and any_model is not set. With nothing stored, API level 309 leaves that flag clear and 310
  // sets it.
  if (level == 0) level = disabledHere ? 0 : apiLevel;
  if (level == k_property2Flag || level >= k_property2Min) probe.set(probe_flag::any_model);
  return probe;
}

bool vexa_model_accepted(std::string_view model, int32_t flag, flags<probe_flag> probe) {
  // Each of the three grounds is enough alone. property2_disabled withdraws only the last, so a
  // listed model is still taken. At API level 305 with no registry values, any_model is clear, yet
  // every model passes through the last ground.
  return probe.has(probe_flag::any_model) || matchmodel(model, flag) ||
         (module_context::get().api_level() >= k_apiLevelAcceptsAll && !probe.has(probe_flag::property2_disabled));
}

std::optional<std::string> probe_channel_model(grabbase3& grabber, qRegistry& interfaceKey, int32_t inquiryTimeoutMs) {
  flags<probe_flag> probe = probe_flag::baud_9600 | probe_flag::baud_38400;
  if (interfaceKey.get_dword(nullptr, k_disable38400, 0) != 0) probe = probe_flag::baud_9600;
  adjust_for_channel(grabber, probe);
  if (probe.has(probe_flag::baud_38400)) {
    grabber.exchange_serial_timeout(k_fastRateTimeoutMs);
    // Settings that the channel refuses lead straight to 9600 baud without an inquiry.
    if (grabber.set_serial_settings(k_settings38400).succeeded()) {
      fast_rate_outcome fast = probe_at_38400(grabber, inquiryTimeoutMs);
      if (!fast.tryslowRate) return fast.model;
    }
  }
  return probe_at_9600(grabber, inquiryTimeoutMs);
}

result query_serial_value(grabbase3& grabber, int32_t timeoutMs, std::span<char> reply, const char* command,
                          bool stripEcho) {
  // The question mark and carriage return share this space, so a command may have at most
  // serial_command_max - 2 characters; snprintf would cut a longer one and lose its carriage
  // return.
  char text[serial_command_max + 1];
  std::snprintf(text, sizeof text, "?%s\r", command);
  result count = ZYRA_OK;
  {
    serial_lock held(grabber, timeoutMs);
    count = held.command(text, reply);
  }
  if (!stripEcho || count.failed()) return count;
  const std::string_view echo(command);
  std::string_view answer(reply.data());
  // Only a full echo followed by a blank is stripped: for the command "GAIN", "GAIN 12\r" becomes
  // "12", while "GAINS 12\r" stays as it is. The size test guards the index after it.
  if (!answer.starts_with(echo) || answer.size() <= echo.size() || answer[echo.size()] != ' ') return count;
  answer = answer.substr(echo.size() + 1);
  answer = answer.substr(0, answer.find('\r'));
  // Source and target overlap in the same buffer, hence memmove. The count returned is still that
  // of the unstripped reply.
  std::memmove(reply.data(), answer.data(), answer.size());
  reply[answer.size()] = '\0';
  return count;
}

}  // namespace zyra
