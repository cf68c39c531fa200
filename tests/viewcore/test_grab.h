// Fakes for tests of the grabber view: a grab object that answers from a script and logs every
// request, an owner that counts what the view reports, and the smallest grabber driver.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/grab_object.h"
#include "frames/image_format.h"
#include "viewcore/grab_view.h"
#include "viewcore/view_callback.h"
#include "zyra/bridge.h"

namespace zyra::test {

// One request as the grab object saw it: its code and, for item requests, the item and value.
struct grab_request_entry {
  int32_t code = 0;
  int32_t item = 0;
  int32_t value = 0;
};

class scripted_grabber : public grabbase3 {
 public:
  // Results of requests by code (control requests) or by item (value and block requests); any
  // other request answers 1.
  std::map<int32_t, int32_t> codeResults;
  std::map<int32_t, int32_t> itemResults;
  std::map<int32_t, int32_t> values;  // what GRABREQ_GETVALUE answers for an item
  // Bytes the serial line hands back: each command, read or binary read takes the next chunk (cut
  // to the room given); without one it gets 0 bytes.
  std::deque<std::string> serialChunks;
  int32_t timeoutMs = 1000;
  int32_t replyWaitMs = -1;  // negative: the reply-wait item is refused

  grab_event_fn eventFunction = nullptr;
  void* eventContext = nullptr;

  std::vector<grab_request_entry> requests() const {
    std::lock_guard<std::mutex> held(m_logMutex);
    return m_requests;
  }
  int32_t count(int32_t code) const {
    std::lock_guard<std::mutex> held(m_logMutex);
    return static_cast<int32_t>(std::count_if(m_requests.begin(), m_requests.end(),
                                              [code](const grab_request_entry& entry) { return entry.code == code; }));
  }
  int32_t count_item(int32_t code, int32_t item) const {
    std::lock_guard<std::mutex> held(m_logMutex);
    return static_cast<int32_t>(std::count_if(m_requests.begin(), m_requests.end(), [&](const grab_request_entry& e) {
      return e.code == code && e.item == item;
    }));
  }
  int32_t lockDepth() const { return m_lockDepth; }
  // Each command text and each block of written bytes, in order.
  std::vector<std::string> serial_sent() const {
    std::lock_guard<std::mutex> held(m_logMutex);
    return m_serialSent;
  }

  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    grab_request_entry entry{.code = head.code};
    if (head.size >= static_cast<int32_t>(sizeof(grab_value))) {
      std::memcpy(&entry.item, static_cast<uint8_t*>(block) + 8, sizeof entry.item);
      std::memcpy(&entry.value, static_cast<uint8_t*>(block) + 12, sizeof entry.value);
    }
    {
      std::lock_guard<std::mutex> held(m_logMutex);
      m_requests.push_back(entry);
    }
    if (auto scripted = codeResults.find(head.code); scripted != codeResults.end()) return scripted->second;
    switch (head.code) {
      case GRABREQ_SETVALUE:
        return set_value(*static_cast<grab_value*>(block));
      case GRABREQ_GETVALUE:
        return get_value(*static_cast<grab_value*>(block));
      case GRABREQ_SETBLOCK:
        return set_block(*static_cast<grab_block*>(block));
      case GRABREQ_GETBLOCK:
        return get_block(*static_cast<grab_block*>(block));
      case GRABREQ_SERIAL_COMMAND: {
        auto& command = *static_cast<grab_serial_command*>(block);
        record_sent(std::string(command.command));
        return next_chunk(command.reply, command.reply_size);
      }
      case GRABREQ_SERIAL_READ_BINARY: {
        auto& read = *static_cast<grab_serial_read_binary*>(block);
        return next_chunk(read.buffer, read.size);
      }
      default:
        return ZYRA_OK;
    }
  }
  void lock_bridge() override { m_bridgeMutex.lock(), ++m_lockDepth; }
  void unlock_bridge() override { --m_lockDepth, m_bridgeMutex.unlock(); }
  std::unique_ptr<grabbase3> open_subchannel(int32_t, int32_t) override { return nullptr; }
  bool matches_channel(const grabbase3*, int32_t) override { return false; }

  // Calls the registered event callback as the grabber's thread would.
  int32_t raise_event(int32_t event, int32_t argument, double value) {
    return eventFunction != nullptr ? eventFunction(eventContext, event, argument, value) : 0;
  }

 private:
  void record_sent(std::string text) {
    std::lock_guard<std::mutex> held(m_logMutex);
    m_serialSent.push_back(std::move(text));
  }
  result scripted_item(int32_t item, result fallback) const {
    auto scripted = itemResults.find(item);
    return scripted != itemResults.end() ? result{scripted->second} : fallback;
  }
  result set_value(grab_value& block) {
    if (block.item == GRABITEM_SERIAL_TIMEOUT) {
      std::swap(block.value, timeoutMs);
      return scripted_item(block.item, ZYRA_OK);
    }
    values[block.item] = block.value;
    return scripted_item(block.item, ZYRA_OK);
  }
  result get_value(grab_value& block) {
    if (block.item == GRABITEM_SERIAL_REPLYWAIT) {
      if (replyWaitMs < 0) return ZYRAERR_UNKNOWNPARAMID;
      block.value = replyWaitMs;
      return ZYRA_OK;
    }
    auto known = values.find(block.item);
    if (known == values.end()) return scripted_item(block.item, ZYRAERR_UNKNOWNPARAMID);
    block.value = known->second;
    return scripted_item(block.item, ZYRA_OK);
  }
  result set_block(const grab_block& block) {
    if (block.item == GRABITEM_EVENT_CALLBACK && block.data != nullptr) {
      grab_event_callback record{};
      std::memcpy(&record, block.data, sizeof record);
      eventFunction = record.function;
      eventContext = record.context;
    }
    if (block.item == GRABITEM_SERIAL_WRITE && block.data != nullptr && block.length > 0) {
      record_sent(std::string(static_cast<const char*>(block.data), static_cast<size_t>(block.length)));
      return scripted_item(block.item, block.length);
    }
    return scripted_item(block.item, ZYRA_OK);
  }
  result get_block(const grab_block& block) {
    if (block.item == GRABITEM_SERIAL_READ) return next_chunk(block.data, block.length);
    return scripted_item(block.item, ZYRA_OK);
  }
  result next_chunk(void* buffer, int32_t size) {
    if (serialChunks.empty() || size <= 0) return 0;
    std::string chunk = serialChunks.front();
    serialChunks.pop_front();
    const auto bytes = std::min(chunk.size(), static_cast<size_t>(size));
    std::memcpy(buffer, chunk.data(), bytes);
    return static_cast<int32_t>(bytes);
  }

  mutable std::mutex m_logMutex;
  std::vector<grab_request_entry> m_requests;
  std::vector<std::string> m_serialSent;
  std::recursive_mutex m_bridgeMutex;
  int32_t m_lockDepth = 0;
};

// An owner that counts the reports of its view. Frames have no destination.
class counting_owner : public callback_fromview {
 public:
  std::atomic<int32_t> viewEvents{0};
  std::atomic<int32_t> lastViewEvent{0};
  std::atomic<int32_t> stopRequests{0};
  std::atomic<int32_t> framesTransferred{0};
  std::atomic<int32_t> waitErrors{0};
  std::atomic<int32_t> lastWaitError{0};

  void on_view_event(uint32_t event_word, double) override {
    // The event is stored before it is counted: a test that sees the count sees the event.
    lastViewEvent = static_cast<int32_t>(event_word);
    ++viewEvents;
  }
  uint8_t* get_dest_frame(int32_t) override { return nullptr; }
  void discard_dest_frame(uint8_t*) override {}
  uint8_t* get_dest_frame_for(viewbase*, int32_t, uint8_t**) override { return nullptr; }
  bool lock_dest_frame(viewbase*, uint8_t*) override { return true; }
  void release_dest_frame(uint8_t*, int32_t) override {}
  uint8_t* stamp_frames(int32_t&) override { return nullptr; }
  void lock_frames() override {}
  void unlock_frames() override {}
  void on_capture_complete() override {}
  int32_t get_dest_frame_count() override { return 0; }
  bool get_frame_pointer(int32_t, int32_t, uint8_t*&) override { return false; }
  bool find_frame_pointer(int32_t, int32_t, uint8_t*&) override { return false; }
  void set_wait_error(result code) override {
    lastWaitError = code.code();
    ++waitErrors;
  }
  void on_frame_transferred() override { ++framesTransferred; }
  void on_frame_ready() override {}
  void on_capture_end() override {}
  void on_frames_published() override {}
  void on_frame_lost() override {}
  result request_capture_stop() override {
    ++stopRequests;
    return ZYRA_OK;
  }
};

// The smallest grabber driver: a 16-bit monochrome device and nothing of its own.
class test_grabview : public viewgrab {
 public:
  imageformat deviceFormat{};
  double framePeriod = 0.01;

  ~test_grabview() override {
    stop_workers(false);
    stop_pipelink();
  }

  result get_device_pixelformat(imageformat& format) override {
    format = deviceFormat;
    return ZYRA_OK;
  }
  double get_frameperiod() override { return framePeriod; }
  result prepare_firetrigger() override { return ZYRA_OK; }
  result read_propertyvalue(zyra_property*, uint32_t) override { return ZYRA_OK; }
  result update_capabilities() override { return ZYRA_OK; }
  result get_subarray_limits(subarraylimits&, int32_t&, int32_t&) override { return ZYRA_OK; }
  result set_readoutspeed(int32_t) override { return ZYRAERR_NOTSUPPORT; }
};

}  // namespace zyra::test
