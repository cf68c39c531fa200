// Binary trace records for the trace object that a host registers: serial traffic, events of the
// camera objects, messages of the module and of the recorder. The module never formats them as
// text; the host's object gets each record through one call and must accept calls from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/printf_format.h"
#include "base/result.h"
#include "zyra/host.h"

namespace zyra {

// Registers `object` in all four sinks with `flagWord` for the serial, event and message sinks.
// An object of another version (or none) changes nothing and answers ZYRAERR_UNKNOWNMSGID.
result register_trace_sinks(zyratrace_object* object, int32_t flagWord);

// Each sink alone; true when the object's version is accepted.
bool register_api_log_sink(zyratrace_object* object, int32_t flagWord);
bool register_event_sink(zyratrace_object* object, int32_t flagWord);
bool register_recorder_sink(zyratrace_object* object);
bool register_message_sink(zyratrace_object* object, int32_t flagWord);

struct trace_sink_link {
  zyratrace_object* object;
  int32_t flagWord;
};
// The event sink, handed to every bridge library as it is loaded; nothing when empty or silent.
std::optional<trace_sink_link> get_event_sink();

// A command sent to a camera: the sequence number its record took, 0 when no record was sent.
int32_t apitrace_serial_sent(int32_t channel, std::string_view text);
// The reply to the command whose record had `commandSequence`.
void apitrace_serial_received(int32_t channel, std::span<const char> data, int32_t commandSequence);

// Steps of a camera object (0x100xx codes) and results reported by camera views.
void apitrace_event(const void* object, int32_t code);
void apitrace_event_value(const void* object, int32_t code, double value);

// Recorder messages are always sent when a recorder sink is set.
void apitrace_rec_printf(int32_t messageId, const char* format, ...) ZYRA_PRINTF_FORMAT(2, 3);
// Answers the sink's own answer, or `itemId` when there is no recorder sink.
int32_t apitrace_rec_value(int32_t itemId, int32_t value);

// Module messages, when the message sink's flags ask for them.
void apitrace_printf(int32_t messageId, const char* format, ...) ZYRA_PRINTF_FORMAT(2, 3);
void apitrace_data(std::span<const uint8_t> bytes);

// Longest text of a message record and most bytes of a data record.
inline constexpr std::size_t k_traceMessageTextMax = 471;
inline constexpr std::size_t k_traceMessageDataMax = 472;
// Most data bytes of a serial record.
inline constexpr std::size_t k_traceSerialDataMax = 463;

}  // namespace zyra
