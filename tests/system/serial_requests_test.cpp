// A host's own serial traffic with a VEXA camera through the module: a text exchange answers with
// the camera's reply at once, and a text queued for the send thread brings its reply to each
// listener the host registered, until the host removes it. Each exchange goes to the host's
// serial trace as a sent and a received record of one sequence number.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "platform/handle.h"
#include "platform/time.h"
#include "serial_trace.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;

constexpr int32_t k_textBytes = 256;
constexpr int32_t k_replyWaitMs = 5000;

// What the host's listener heard, line by line.
struct heard_replies {
  std::mutex lock;
  std::vector<std::string> lines;

  static int32_t hear(int32_t, const char* reply, int32_t length, void* user) {
    auto& self = *static_cast<heard_replies*>(user);
    std::lock_guard guard(self.lock);
    self.lines.emplace_back(reply, reply != nullptr && length > 0 ? static_cast<size_t>(length) : 0);
    return 0;
  }
  size_t count() {
    std::lock_guard guard(lock);
    return lines.size();
  }
  std::string last() {
    std::lock_guard guard(lock);
    return lines.empty() ? std::string{} : lines.back();
  }
};

// One listener entry as the host lays it out: tag, gate, callback, user.
struct listener_entry {
  int32_t tag;
  int32_t reserved;
  void* gate;
  int32_t (*callback)(int32_t, const char*, int32_t, void*);
  void* user;
};
static_assert(sizeof(listener_entry) == 32);

struct queued_text {
  const char* text;
  int32_t length;
  int32_t reserved;
};

// Queues `text` for the send thread and waits until the listener has heard one line more.
std::string queue_and_hear(const sim::zyra_host& host, void* camera, heard_replies& heard, const char* text) {
  const size_t before = heard.count();
  queued_text block{text, static_cast<int32_t>(std::strlen(text)), 0};
  std::string failure = expect_answer(
      "queue a text", request(host, camera, ZYRAFN_VIEW_QUEUESERIALTEXT, 0, &block, sizeof block), ZYRA_OK);
  for (int32_t waited = 0; waited < k_replyWaitMs && heard.count() == before; ++waited) platform::sleep_ms(1);
  if (heard.count() == before) failure += "no reply reached the listener; ";
  return failure;
}

std::string exchange_with_vexa_camera(const sim::zyra_host& host) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, "Z6116-02", failure);
  if (camera == nullptr) return failure;

  char text[k_textBytes] = "?AMD";
  const int32_t exchanged = request(host, camera, ZYRAFN_VIEW_SERIALTEXT, 0, text, sizeof text);
  if (exchanged < ZYRA_OK) failure += "the text exchange answered " + hex(exchanged) + "; ";
  if (std::string_view(text).substr(0, 4) != "AMD ")
    failure += "the exchange's reply is \"" + std::string(text) + "\"; ";

  heard_replies heard;
  platform::unique_handle gate(platform::create_event(true, true));
  listener_entry entry{1, 0, gate.get(), heard_replies::hear, &heard};
  const int32_t added = request(host, camera, ZYRAFN_VIEW_ADDLISTENERS, 0, &entry, sizeof entry);
  failure += expect_answer("add the listener", added, static_cast<int32_t>(sizeof entry));
  failure += queue_and_hear(host, camera, heard, "?AMD");
  if (heard.last().find("AMD ") == std::string::npos) failure += "the listener heard \"" + heard.last() + "\"; ";

  const int32_t removed = request(host, camera, ZYRAFN_VIEW_REMOVELISTENERS, 0, &entry, sizeof entry);
  failure += expect_answer("remove the listener", removed, static_cast<int32_t>(sizeof entry));
  const size_t before = heard.count();
  char again[k_textBytes] = "?AMD";
  request(host, camera, ZYRAFN_VIEW_SERIALTEXT, 0, again, sizeof again);  // the exchange ends the queued one's turn
  queued_text block{"?AMD", 4, 0};
  request(host, camera, ZYRAFN_VIEW_QUEUESERIALTEXT, 0, &block, sizeof block);
  platform::sleep_ms(100);
  if (heard.count() != before) failure += "a removed listener still heard a reply; ";

  failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

TEST(serial_requests, a_host_exchanges_texts_with_the_camera_and_its_listener_hears_queued_replies) {
  in_fresh_module(analog::k_registryWithBridge,
                  [](const sim::zyra_host& host, const std::string&) { return exchange_with_vexa_camera(host); });
}

// The records of `command`'s exchange among `lines` from `from` on: its sent record, and a received
// record that begins with `reply` and has the sent record's sequence number.
std::string traced_pair(const std::vector<simulated::serial_trace::line>& lines, size_t from,
                        const std::string& command, const std::string& reply) {
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].text != "> " + command) continue;
    for (size_t j = i + 1; j < lines.size(); ++j) {
      if (lines[j].text.starts_with("< " + reply) && lines[j].sequence == lines[i].sequence) return {};
    }
    return "the reply to " + command + " is not traced with its sequence number; ";
  }
  return "the trace lacks " + command + "; ";
}

TEST(serial_requests, the_hosts_exchanges_and_queued_texts_reach_the_serial_trace) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z6116-02", failure);
    if (camera == nullptr) return failure;
    simulated::serial_trace trace;
    failure += expect_answer("trace sink", host.set_trace_object(&trace.object, ZYRATRACE_FLAG_SERIAL), ZYRA_OK);
    size_t from = trace.taken().size();
    char text[k_textBytes] = "?AMD";
    const int32_t exchanged = request(host, camera, ZYRAFN_VIEW_SERIALTEXT, 0, text, sizeof text);
    if (exchanged < ZYRA_OK) failure += "the text exchange answered " + hex(exchanged) + "; ";
    failure += traced_pair(trace.taken(), from, "?AMD", "AMD ");

    heard_replies heard;
    platform::unique_handle gate(platform::create_event(true, true));
    listener_entry entry{1, 0, gate.get(), heard_replies::hear, &heard};
    request(host, camera, ZYRAFN_VIEW_ADDLISTENERS, 0, &entry, sizeof entry);
    from = trace.taken().size();
    failure += queue_and_hear(host, camera, heard, "?AMD");
    failure += traced_pair(trace.taken(), from, "?AMD", "AMD ");
    request(host, camera, ZYRAFN_VIEW_REMOVELISTENERS, 0, &entry, sizeof entry);

    // A sink is not removed, but without the serial flag an exchange leaves no record.
    failure += expect_answer("events only", host.set_trace_object(&trace.object, ZYRATRACE_FLAG_EVENTS), ZYRA_OK);
    from = trace.taken().size();
    char again[k_textBytes] = "?AMD";
    request(host, camera, ZYRAFN_VIEW_SERIALTEXT, 0, again, sizeof again);
    if (trace.taken().size() != from) failure += "an exchange was traced without the serial flag; ";
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

}  // namespace
}  // namespace zyra
