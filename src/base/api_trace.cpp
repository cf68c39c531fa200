#include "base/api_trace.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zyra {
namespace {

// One destination of records. The object and flags are written under the module mutex while the
// host registers; the record functions read them from any thread, so every member is atomic.
struct trace_sink {
  std::atomic<zyratrace_object*> object{nullptr};
  std::atomic<int32_t> flagWord{0};
  std::atomic<int32_t> sequence{0};

  // The sink's object when it is set and `flag` is in its word (no flag: always).
  zyratrace_object* active(int32_t flag) const {
    zyratrace_object* target = object.load(std::memory_order_acquire);
    if (target == nullptr) return nullptr;
    if (flag != 0 && (flagWord.load(std::memory_order_relaxed) & flag) == 0) return nullptr;
    return target;
  }
  int32_t next_sequence() { return sequence.fetch_add(1, std::memory_order_relaxed); }
  void attach(zyratrace_object* target, int32_t flags) {
    flagWord.store(flags, std::memory_order_relaxed);
    object.store(target, std::memory_order_release);
  }
};

trace_sink g_serialSink;
trace_sink g_eventSink;
trace_sink g_messageSink;
trace_sink g_recorderSink;

// The recorder sink has no flag word.
constexpr int32_t k_always = 0;

constexpr int16_t k_messageDataOffset = 8;  // counted from byte 32
constexpr int16_t k_serialDataOffset = 44;
constexpr std::size_t k_messageHeadBytes = 40;
constexpr std::size_t k_serialHeadBytes = 48;

bool accepted(const zyratrace_object* object) {
  return object != nullptr && (object->version == ZYRATRACE_VERSION_100 || object->version == ZYRATRACE_VERSION_110);
}

bool attach_if_accepted(trace_sink& sink, zyratrace_object* object, int32_t flagWord) {
  if (!accepted(object)) return false;
  sink.attach(object, flagWord);
  return true;
}

constexpr int32_t round_up4(std::size_t bytes) { return static_cast<int32_t>((bytes + 3) / 4 * 4); }

zyratrace_header make_header(int32_t size, int32_t sequence, int32_t kind) {
  zyratrace_header header{};
  header.size = size;
  header.sequence = sequence;
  header.classWord = ZYRATRACE_CLASS;
  header.kind = kind;
  return header;
}

int32_t send(zyratrace_object* object, const void* record) { return object->functions->receive(object, record); }

// Formats into a message record's text field; the length of the text kept.
std::size_t format_text(char (&field)[k_traceMessageDataMax], const char* format, va_list args) {
  const int written = std::vsnprintf(field, sizeof field, format, args);
  if (written < 0) {
    field[0] = '\0';
    return 0;
  }
  return std::min(static_cast<std::size_t>(written), k_traceMessageTextMax);
}

void send_text_message(trace_sink& sink, zyratrace_object* object, int32_t kind, int32_t messageId, bool rounded,
                       const char* format, va_list args) {
  zyratrace_message record{};
  const std::size_t length = format_text(record.data, format, args);
  const std::size_t bytes = k_messageHeadBytes + length + 1;
  const int32_t size = rounded ? round_up4(bytes) : static_cast<int32_t>(bytes);
  record.header = make_header(size, sink.next_sequence(), kind);
  record.dataOffset = k_messageDataOffset;
  record.length = static_cast<int16_t>(length + 1);
  record.id = messageId;
  send(object, &record);
}

}  // namespace

bool register_api_log_sink(zyratrace_object* object, int32_t flagWord) {
  return attach_if_accepted(g_serialSink, object, flagWord);
}

bool register_event_sink(zyratrace_object* object, int32_t flagWord) {
  return attach_if_accepted(g_eventSink, object, flagWord);
}

bool register_recorder_sink(zyratrace_object* object) { return attach_if_accepted(g_recorderSink, object, k_always); }

bool register_message_sink(zyratrace_object* object, int32_t flagWord) {
  return attach_if_accepted(g_messageSink, object, flagWord);
}

result register_trace_sinks(zyratrace_object* object, int32_t flagWord) {
  if (!accepted(object)) return ZYRAERR_UNKNOWNMSGID;
  // The version is known good, so each sink accepts it.
  (void)register_api_log_sink(object, flagWord);
  (void)register_event_sink(object, flagWord);
  (void)register_message_sink(object, flagWord);
  (void)register_recorder_sink(object);
  return ZYRA_OK;
}

std::optional<trace_sink_link> get_event_sink() {
  zyratrace_object* object = g_eventSink.object.load(std::memory_order_acquire);
  const int32_t flagWord = g_eventSink.flagWord.load(std::memory_order_relaxed);
  if (object == nullptr || flagWord == 0) return std::nullopt;
  return trace_sink_link{object, flagWord};
}

int32_t apitrace_serial_sent(int32_t channel, std::string_view text) {
  zyratrace_object* object = g_serialSink.active(ZYRATRACE_FLAG_SERIAL);
  if (object == nullptr) return 0;
  zyratrace_serial record{};
  const std::size_t length = std::min(text.size(), k_traceSerialDataMax);
  std::memcpy(record.data, text.data(), length);
  const int32_t sequence = g_serialSink.next_sequence();
  record.header =
      make_header(static_cast<int32_t>(k_serialHeadBytes) + round_up4(length + 1), sequence, ZYRATRACE_KIND_SERIAL);
  record.channel = channel;
  record.direction = ZYRATRACE_SERIAL_SENT;
  record.length = static_cast<int16_t>(length);
  record.dataOffset = k_serialDataOffset;
  send(object, &record);
  return sequence;
}

void apitrace_serial_received(int32_t channel, std::span<const char> data, int32_t commandSequence) {
  zyratrace_object* object = g_serialSink.active(ZYRATRACE_FLAG_SERIAL);
  if (object == nullptr) return;
  zyratrace_serial record{};
  // A longer reply keeps its first bytes: the record has room for no more.
  const std::size_t length = std::min(data.size(), k_traceSerialDataMax);
  std::memcpy(record.data, data.data(), length);
  record.header =
      make_header(static_cast<int32_t>(k_serialHeadBytes) + round_up4(length), commandSequence, ZYRATRACE_KIND_SERIAL);
  record.channel = channel;
  record.direction = ZYRATRACE_SERIAL_RECEIVED;
  record.length = static_cast<int16_t>(length);
  record.dataOffset = k_serialDataOffset;
  send(object, &record);
}

void apitrace_event(const void* object, int32_t code) {
  zyratrace_object* target = g_eventSink.active(ZYRATRACE_FLAG_EVENTS);
  if (target == nullptr) return;
  zyratrace_event record{};
  record.header = make_header(sizeof record, g_eventSink.next_sequence(), ZYRATRACE_KIND_EVENT);
  record.code = code;
  record.second = reinterpret_cast<uintptr_t>(object);
  send(target, &record);
}

void apitrace_event_value(const void* object, int32_t code, double value) {
  zyratrace_object* target = g_eventSink.active(ZYRATRACE_FLAG_EVENTS);
  if (target == nullptr) return;
  zyratrace_event record{};
  record.header = make_header(sizeof record, g_eventSink.next_sequence(), ZYRATRACE_KIND_EVENTVALUE);
  record.code = code;
  record.first = reinterpret_cast<uintptr_t>(object);
  std::memcpy(&record.second, &value, sizeof value);
  send(target, &record);
}

void apitrace_rec_printf(int32_t messageId, const char* format, ...) {
  zyratrace_object* object = g_recorderSink.active(k_always);
  if (object == nullptr || format == nullptr) return;
  va_list args;
  va_start(args, format);
  send_text_message(g_recorderSink, object, ZYRATRACE_KIND_RECORDERTEXT, messageId, true, format, args);
  va_end(args);
}

int32_t apitrace_rec_value(int32_t itemId, int32_t value) {
  zyratrace_object* object = g_recorderSink.active(k_always);
  if (object == nullptr) return itemId;
  zyratrace_message record{};
  constexpr int32_t k_valueRecordBytes = 44;
  record.header = make_header(k_valueRecordBytes, g_recorderSink.next_sequence(), ZYRATRACE_KIND_RECORDERVALUE);
  record.dataOffset = k_messageDataOffset;
  record.length = sizeof value;
  record.id = itemId;
  std::memcpy(record.data, &value, sizeof value);
  return send(object, &record);
}

void apitrace_printf(int32_t messageId, const char* format, ...) {
  zyratrace_object* object = g_messageSink.active(ZYRATRACE_FLAG_MESSAGES);
  if (object == nullptr || format == nullptr) return;
  va_list args;
  va_start(args, format);
  send_text_message(g_messageSink, object, ZYRATRACE_KIND_MESSAGETEXT, messageId, false, format, args);
  va_end(args);
}

void apitrace_data(std::span<const uint8_t> bytes) {
  zyratrace_object* object = g_messageSink.active(ZYRATRACE_FLAG_MESSAGES);
  if (object == nullptr) return;
  zyratrace_message record{};
  const std::size_t length = std::min(bytes.size(), k_traceMessageDataMax);
  std::memcpy(record.data, bytes.data(), length);
  record.header =
      make_header(round_up4(k_messageHeadBytes + length), g_messageSink.next_sequence(), ZYRATRACE_KIND_MESSAGEDATA);
  record.dataOffset = k_messageDataOffset;
  record.length = static_cast<int16_t>(length);
  record.id = 0;
  send(object, &record);
}

}  // namespace zyra
