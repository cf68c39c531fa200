// A grabber whose serial line reaches a simulated second-generation line sensor: the camera sits
// on one of the channel's ports, and the bridge may name the camera itself.
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../../viewcore/test_grab.h"
#include "sim/cameras/gen2_line_camera.h"
#include "zyra/bridge.h"

namespace zyra {

// A grabber whose serial line reaches a simulated camera on one of its ports.
class sim_grabber : public test::scripted_grabber {
 public:
  sim::gen2_line_camera* camera = nullptr;
  int32_t cameraPort = 0;
  int32_t ports = 2;                 // selections beyond these are refused
  uint32_t channelFeatures = 0x100;  // the first word of the channel information: a serial channel
  std::string bridgeModel;
  std::string bridgeVersion;
  // Every serial line, with the port it went to ("1:CT").
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> held(m_heardLock);
    return m_heard;
  }
  void clear_lines() {
    std::lock_guard<std::mutex> held(m_heardLock);
    m_heard.clear();
  }

  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    if (head.code == GRABREQ_SETVALUE) {
      auto& value = *static_cast<grab_value*>(block);
      if (value.item == GRABITEM_SERIAL_ROUTE) {
        if (value.value >= ports) return ZYRAERR_INVALIDPARAM;
        m_port = value.value;
      }
    }
    if (head.code == GRABREQ_GETBLOCK) {
      auto& text = *static_cast<grab_block*>(block);
      if (text.item == GRABITEM_CHANNEL_INFO && text.data != nullptr && text.length >= 4) {
        std::memcpy(text.data, &channelFeatures, sizeof channelFeatures);
        return ZYRA_OK;
      }
      if (text.item == GRABSTR_MODEL || text.item == GRABSTR_CAMERAVERSION) {
        const std::string& answer = text.item == GRABSTR_MODEL ? bridgeModel : bridgeVersion;
        const auto n = std::min<size_t>(answer.size(), static_cast<size_t>(text.length) - 1);
        std::memcpy(text.data, answer.data(), n);
        static_cast<char*>(text.data)[n] = '\0';
        return static_cast<int32_t>(n);
      }
    }
    if (head.code == GRABREQ_SERIAL_COMMAND) {
      auto& command = *static_cast<grab_serial_command*>(block);
      std::string line(command.command);
      if (line.ends_with('\r')) line.pop_back();
      {
        std::lock_guard<std::mutex> held(m_heardLock);
        m_heard.push_back(std::to_string(m_port) + ":" + line);
      }
      std::optional<std::string> reply;
      if (camera != nullptr && m_port == cameraPort) reply = camera->answer(line);
      if (!reply) return ZYRAERR_TIMEOUT;
      const auto n = std::min<size_t>(reply->size(), static_cast<size_t>(command.reply_size));
      std::memcpy(command.reply, reply->data(), n);
      return static_cast<int32_t>(n);
    }
    return scripted_grabber::call_grabproc(block);
  }

 private:
  std::atomic<int32_t> m_port{0};
  mutable std::mutex m_heardLock;
  std::vector<std::string> m_heard;
};

}  // namespace zyra
