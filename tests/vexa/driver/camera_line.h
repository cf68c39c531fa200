// A grabber channel whose serial line leads to the simulated VEXA camera, the view it belongs to,
// and a channel with its command execution on a clock that moves only when the driver sleeps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "bridge/grab_object.h"
#include "sim/cameras/vexa_camera.h"
#include "vexa/driver/command_execution.h"
#include "viewcore/change_groups.h"
#include "zyra/bridge.h"

namespace zyra {

// A grabber channel whose serial line leads to the simulated camera. Like a real line it keeps
// what nobody read: the part of a reply that did not fit comes before the next reply.
class camera_line final : public grabbase3 {
 public:
  explicit camera_line(sim::vexa_camera& camera) : m_camera(camera) {}

  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    if (head.code == GRABREQ_SERIAL_COMMAND) return command(*static_cast<grab_serial_command*>(block));
    if (head.code == GRABREQ_GETBLOCK) {
      auto& request = *static_cast<grab_block*>(block);
      if (request.item == GRABITEM_SERIAL_READ) return read(static_cast<char*>(request.data), request.length);
    }
    return ZYRA_OK;
  }
  void lock_bridge() override {}
  void unlock_bridge() override {}
  std::unique_ptr<grabbase3> open_subchannel(int32_t, int32_t) override { return nullptr; }
  bool matches_channel(const grabbase3*, int32_t) override { return false; }

 private:
  result command(grab_serial_command& request) {
    std::string_view text(request.command);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const sim::vexa_answer answer = m_camera.answer(text);
    if (!answer.reply.has_value()) return answer.failure;
    m_unread += *answer.reply;
    return read(request.reply, request.reply_size);
  }
  result read(char* buffer, int32_t size) {
    if (m_unread.empty()) return ZYRAERR_CAMERAREADFAIL;
    const size_t count = std::min(m_unread.size(), static_cast<size_t>(std::max(size, 0)));
    std::memcpy(buffer, m_unread.data(), count);
    m_unread.erase(0, count);
    return static_cast<int32_t>(count);
  }

  sim::vexa_camera& m_camera;
  std::string m_unread;
};

class test_owner final : public command_channel_owner {
 public:
  explicit test_owner(grabbase3& line) : m_line(line) {}
  grabbase3* serial_port() override { return &m_line; }
  grabbase3* grab_object() override { return &m_line; }
  bool is_capturing() override { return capturing; }
  bool is_rebuilding_all() override { return true; }
  bool stamp_commandtime() override { return false; }
  void raise_view_event(uint32_t) override {}
  result exec_register_textcommand(const char*, char* reply, int32_t reply_size) override {
    std::strncpy(reply, "register", static_cast<size_t>(reply_size));
    return ZYRA_OK;
  }
  bool capturing = false;

 private:
  grabbase3& m_line;
};

// A channel, its execution and a clock that moves only by the driver's sleeps.
struct camera_fixture : ::testing::Test {
  explicit camera_fixture(const sim::vexa_model& model) : camera(model) {}
  sim::vexa_camera camera;
  camera_line line{camera};
  test_owner owner{line};
  vexa_camstate state;
  int64_t nowMs = 0;
  int32_t sleeps = 0;
  command_channel channel{state, owner,
                          pacing_clock{.now_ms = [this](bool) { return nowMs; },
                                       .sleep_ms =
                                           [this](int64_t ms) {
                                             ++sleeps;
                                             nowMs += ms;
                                           }}};
  change_groups changes;
  command_execution commands{channel, state, changes};
};

}  // namespace zyra
