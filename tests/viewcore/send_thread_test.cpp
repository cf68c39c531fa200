// The host's serial requests and the send thread, against a grab object that answers from a script.
#include "viewcore/send_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/sync_objects.h"
#include "platform/handle.h"
#include "platform/time.h"
#include "test_grab.h"

namespace zyra {
namespace {

// What a listener heard; `count` tells another thread that a reply came.
struct heard {
  std::vector<std::string> replies;
  std::atomic<int32_t> count{0};
};

int32_t hear(int32_t kind, const char* reply, int32_t length, void* user) {
  EXPECT_EQ(kind, listener_reply_kind);
  auto& listener = *static_cast<heard*>(user);
  listener.replies.emplace_back(reply, static_cast<size_t>(length));
  ++listener.count;
  return 0;
}
int32_t other(int32_t, const char*, int32_t, void*) { return 0; }

struct open_gate {
  platform::unique_handle event{platform::create_event(true, true)};
  void* get() const { return event.get(); }
};

TEST(reply_listener_list, a_known_callback_is_busy_and_keeps_the_entries_before_it) {
  open_gate gate;
  heard user;
  reply_listener_list list;
  ASSERT_EQ(list.add(std::vector<reply_listener>{{.gate = gate.get(), .callback = hear, .user = &user}}).code(), 32);
  const std::vector<reply_listener> two{{.gate = gate.get(), .callback = other},
                                        {.gate = gate.get(), .callback = hear}};
  EXPECT_EQ(list.add(two).code(), ZYRAERR_BUSY);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.remove(two).code(), 64);
  EXPECT_EQ(list.remove(two).code(), ZYRAERR_INVALIDPARAM);
}

TEST(reply_listener_list, an_abandoned_gate_loses_its_listener_and_a_closed_one_hears_nothing) {
  open_gate gate;
  platform::unique_handle closed{platform::create_event(true, false)};
  platform::unique_handle owned{platform::create_mutex(false)};
  heard open_user, closed_user, gone_user;
  reply_listener_list list;
  ASSERT_TRUE(
      list.add(std::vector<reply_listener>{{.gate = gate.get(), .callback = hear, .user = &open_user}}).succeeded());
  auto closed_fn = [](int32_t k, const char* r, int32_t n, void* u) { return hear(k, r, n, u); };
  ASSERT_TRUE(list.add(std::vector<reply_listener>{{.gate = closed.get(), .callback = closed_fn, .user = &closed_user}})
                  .succeeded());
  // A mutex whose owner thread ended without releasing it is abandoned.
  std::thread([&] { platform::wait_one(owned.get(), 0); }).join();
  auto gone_fn = [](int32_t k, const char* r, int32_t n, void* u) { return hear(k, r, n, u); };
  ASSERT_TRUE(list.add(std::vector<reply_listener>{{.gate = owned.get(), .callback = gone_fn, .user = &gone_user}})
                  .succeeded());
  list.deliver("OK", 2);
  EXPECT_EQ(open_user.replies, std::vector<std::string>{"OK"});
  EXPECT_TRUE(closed_user.replies.empty());
  EXPECT_TRUE(gone_user.replies.empty());
  EXPECT_EQ(list.size(), 2u);
}

// A listener whose callback holds the delivery until the test lets it go, and removes itself.
struct holding_listener {
  syncEvent entered;
  syncEvent release;
  reply_listener_list* list = nullptr;
  holding_listener() {
    entered.create();
    release.create();
  }
  static int32_t hold(int32_t, const char*, int32_t, void* user) {
    auto& self = *static_cast<holding_listener*>(user);
    self.entered.set();
    self.release.wait(platform::wait_infinite);
    return 0;
  }
  static int32_t leave(int32_t, const char*, int32_t, void* user) {
    auto& self = *static_cast<holding_listener*>(user);
    EXPECT_TRUE(self.list->remove(std::vector<reply_listener>{{.gate = &self, .callback = leave}}).succeeded());
    return 0;
  }
};

TEST(reply_listener_list, a_listener_removed_is_not_called_afterwards_and_may_remove_itself) {
  open_gate gate;
  holding_listener user;
  reply_listener_list list;
  user.list = &list;
  ASSERT_TRUE(
      list.add(std::vector<reply_listener>{{.gate = gate.get(), .callback = holding_listener::hold, .user = &user},
                                           {.gate = gate.get(), .callback = holding_listener::leave, .user = &user}})
          .succeeded());
  std::thread sender([&] { list.deliver("OK", 2); });
  ASSERT_EQ(user.entered.wait(10000), sync_wait::done);
  std::atomic<bool> removed{false};
  std::thread host([&] {
    EXPECT_TRUE(
        list.remove(std::vector<reply_listener>{{.gate = gate.get(), .callback = holding_listener::hold}}).succeeded());
    removed = true;
  });
  platform::sleep_ms(20);
  EXPECT_FALSE(removed) << "the removal waits for the callback in flight";
  user.release.set();
  host.join();
  sender.join();
  EXPECT_TRUE(removed);
  EXPECT_EQ(list.size(), 0u);
}

TEST(parse_listener_entries, entries_without_gate_or_callback_are_left_out) {
  std::vector<uint8_t> block(3 * listener_entry_bytes + 5);
  void* gate = &block;
  auto callback = &hear;
  for (size_t entry : {0u, 2u}) {
    std::memcpy(block.data() + entry * 32 + 8, &gate, sizeof gate);
    std::memcpy(block.data() + entry * 32 + 16, &callback, sizeof callback);
  }
  const int32_t tag = 7;
  std::memcpy(block.data() + 64, &tag, sizeof tag);
  std::memcpy(block.data() + 32 + 8, &gate, sizeof gate);  // a gate without a callback
  const std::vector<reply_listener> parsed = parse_listener_entries(block);
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[1].tag, 7);
}

struct binary_case {
  const char* name;
  std::vector<std::string> chunks;
  uint8_t terminator;
  int32_t reply_size;
  int32_t answer;
  std::string reply;
};

TEST(serial_sendrecv_binary, reads_on_until_terminator_full_buffer_or_silence) {
  const binary_case cases[] = {
      {.name = "terminator in the second part",
       .chunks = {"AB", "C\rD"},
       .terminator = '\r',
       .reply_size = 16,
       .answer = 3,
       .reply = "ABC"},
      {.name = "no terminator: the bytes until silence",
       .chunks = {"AB", "CD"},
       .terminator = 0,
       .reply_size = 16,
       .answer = 4,
       .reply = "ABCD"},
      {.name = "a full buffer",
       .chunks = {"ABCDEFGH"},
       .terminator = '\r',
       .reply_size = 4,
       .answer = 4,
       .reply = "ABCD"},
      {.name = "silence after the reply wait",
       .chunks = {},
       .terminator = '\r',
       .reply_size = 4,
       .answer = ZYRAERR_CAMERAREADFAIL,
       .reply = ""},
  };
  for (const binary_case& c : cases) {
    SCOPED_TRACE(c.name);
    test::scripted_grabber port;
    port.serialChunks.assign(c.chunks.begin(), c.chunks.end());
    std::vector<uint8_t> reply(static_cast<size_t>(c.reply_size), 0xEE);
    int32_t count = -5;
    const uint8_t sent[] = {'X', 'Y'};
    const result answer = serial_sendrecv_binary(port, sent, reply, count, &c.terminator, 500);
    EXPECT_EQ(answer.code(), c.answer);
    if (answer.succeeded()) {
      EXPECT_EQ(count, c.answer);
      EXPECT_EQ(std::string(reply.begin(), reply.begin() + answer.code()), c.reply);
    } else {
      EXPECT_EQ(count, -5);
    }
    EXPECT_EQ(port.serial_sent(), std::vector<std::string>{"XY"});
    EXPECT_EQ(port.timeoutMs, 1000) << "the previous time-out comes back";
    EXPECT_EQ(port.lockDepth(), 0);
  }
}

TEST(serial_binary_request, without_reply_buffer_the_write_result_is_the_count) {
  test::scripted_grabber port;
  std::vector<uint8_t> block(48);
  const char* data = "PING";
  const int32_t length = 4;
  std::memcpy(block.data() + 8, &data, sizeof data);
  std::memcpy(block.data() + 16, &length, sizeof length);
  EXPECT_EQ(serial_binary_request(port, block).code(), 4);
  int32_t count = 0;
  std::memcpy(&count, block.data() + 36, sizeof count);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(serial_binary_request(port, std::span<uint8_t>(block).first(47)).code(), ZYRAERR_INVALIDPARAM);
}

TEST(serial_text_request, sends_the_text_reads_an_empty_one_and_refuses_an_unterminated_buffer) {
  test::scripted_grabber port;
  port.serialChunks = {"OK\r"};
  char buffer[256] = "?VER\r";
  EXPECT_EQ(serial_text_request(port, 10000, buffer).code(), 2);
  EXPECT_STREQ(buffer, "OK");
  EXPECT_EQ(port.serial_sent(), std::vector<std::string>{"?VER\r"});

  port.serialChunks = {"LATE\r"};
  char empty[16] = "";
  EXPECT_EQ(serial_text_request(port, 10000, empty).code(), 4);
  EXPECT_STREQ(empty, "LATE");
  EXPECT_EQ(port.serial_sent().size(), 1u) << "an empty text only reads";

  char unterminated[4] = {'A', 'B', 'C', 'D'};
  EXPECT_EQ(serial_text_request(port, 10000, unterminated).code(), ZYRAERR_INVALIDPARAM);
}

TEST(qThreadSend, sends_the_first_255_bytes_of_a_long_text_and_hands_the_reply_to_listeners) {
  test::scripted_grabber port;
  port.serialChunks = {"DONE\r"};
  open_gate gate;
  heard user;
  reply_listener_list listeners;
  ASSERT_TRUE(
      listeners.add(std::vector<reply_listener>{{.gate = gate.get(), .callback = hear, .user = &user}}).succeeded());
  qThreadSend sender([&] { return static_cast<grabbase3*>(&port); }, listeners);
  const std::string text(300, 'A');
  sender.queue_text(text.c_str(), static_cast<uint32_t>(text.size()));
  ASSERT_TRUE(sender.start());
  for (int i = 0; i < 5000 && user.count == 0; ++i) platform::sleep_ms(2);
  sender.stop(nullptr, false);
  EXPECT_EQ(user.replies, std::vector<std::string>{"DONE"});
  ASSERT_EQ(port.serial_sent().size(), 1u);
  EXPECT_EQ(port.serial_sent()[0], std::string(255, 'A'));
}

TEST(qThreadSend, a_wakeup_without_a_text_sends_nothing) {
  test::scripted_grabber port;
  reply_listener_list listeners;
  qThreadSend sender([&] { return static_cast<grabbase3*>(&port); }, listeners);
  ASSERT_TRUE(sender.start());
  sender.queue_text("", 0);
  sender.signal(0);
  platform::sleep_ms(20);
  sender.stop(nullptr, false);
  EXPECT_TRUE(port.serial_sent().empty());
}

}  // namespace
}  // namespace zyra
