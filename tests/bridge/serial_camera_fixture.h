// A grab object with a scripted camera on its serial line, for the probes and identifications: it
// answers a command only at the baud rate it runs at, replies from a script (queued replies first,
// then a fixed answer per command), and logs every command with the settings and time-out it met.
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "bridge/grab_object.h"
#include "zyra/bridge.h"

namespace zyra::test {

struct sent_command {
  std::string text;
  std::string settings;
  int32_t timeoutMs;
  int32_t route;
};

class serial_camera final : public grabbase3 {
 public:
  // Settings the camera answers at, such as "384,n,8,1"; empty: it never answers.
  std::string answersAt = "384,n,8,1";
  // Replies for a command text without "\r"; a queued reply goes before the fixed one.
  std::map<std::string, std::deque<std::string>> queued;
  std::map<std::string, std::string> fixed;
  std::map<int32_t, std::string> texts;  // GRABSTR_* the bridge knows
  int32_t featureMask = 0;
  int32_t routes = 1;                 // routes the channel accepts
  int32_t cameraRoute = 0;            // the route the camera is on
  bool refuseSettings = false;        // the bridge refuses every line setting
  int32_t bridgeModels = -1;          // GRABITEM_01001192; negative: refused
  std::map<int32_t, int32_t> values;  // other GRABITEM_* values the bridge answers

  std::vector<sent_command> log;
  std::string settings;
  int32_t timeoutMs = 1000;
  int32_t route = 0;
  int32_t resets = 0;
  int32_t lockDepth = 0;

  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    switch (head.code) {
      case GRABREQ_SETVALUE:
        return set_value(*static_cast<grab_value*>(block));
      case GRABREQ_GETVALUE:
        return get_value(*static_cast<grab_value*>(block));
      case GRABREQ_SETBLOCK:
        return set_block(*static_cast<grab_block*>(block));
      case GRABREQ_GETBLOCK:
        return get_block(*static_cast<grab_block*>(block));
      case GRABREQ_SERIAL_RESET:
        ++resets;
        return ZYRA_OK;
      case GRABREQ_SERIAL_COMMAND:
        return command(*static_cast<grab_serial_command*>(block));
      default:
        return ZYRA_OK;  // channel begin and end, and whatever else a probe does not look at
    }
  }
  void lock_bridge() override { ++lockDepth; }
  void unlock_bridge() override { --lockDepth; }
  std::unique_ptr<grabbase3> open_subchannel(int32_t, int32_t) override { return nullptr; }
  bool matches_channel(const grabbase3*, int32_t) override { return false; }

  // The commands sent, in order, without their carriage returns.
  std::vector<std::string> commands() const {
    std::vector<std::string> texts;
    for (const sent_command& sent : log) texts.push_back(sent.text);
    return texts;
  }

 private:
  result set_value(grab_value& block) {
    if (block.item == GRABITEM_SERIAL_TIMEOUT) {
      std::swap(block.value, timeoutMs);
      return ZYRA_OK;
    }
    if (block.item == GRABITEM_SERIAL_ROUTE) {
      if (block.value >= routes) return ZYRAERR_INVALIDPARAM;
      route = block.value;
    }
    return ZYRA_OK;
  }
  result get_value(grab_value& block) {
    if (block.item == GRABITEM_01001192 && bridgeModels >= 0) {
      block.value = bridgeModels;
      return ZYRA_OK;
    }
    if (auto known = values.find(block.item); known != values.end()) {
      block.value = known->second;
      return ZYRA_OK;
    }
    return ZYRAERR_UNKNOWNPARAMID;
  }
  result set_block(const grab_block& block) {
    if (block.item != GRABITEM_SERIAL_SETTINGS) return ZYRA_OK;
    if (refuseSettings) return ZYRAERR_INVALIDPARAM;
    settings = static_cast<const char*>(block.data);
    return ZYRA_OK;
  }
  result get_block(const grab_block& block) {
    if (block.item == GRABITEM_CHANNEL_INFO) {
      grab_channel_info info{};
      info.feature_mask = featureMask;
      std::memcpy(block.data, &info, sizeof info);
      return ZYRA_OK;
    }
    auto text = texts.find(block.item);
    if (text == texts.end() || block.length < 1) return ZYRAERR_UNKNOWNPARAMID;
    std::strncpy(static_cast<char*>(block.data), text->second.c_str(), static_cast<size_t>(block.length) - 1);
    static_cast<char*>(block.data)[block.length - 1] = '\0';
    return ZYRA_OK;
  }
  result command(const grab_serial_command& block) {
    std::string text = block.command;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    log.push_back({text, settings, timeoutMs, route});
    if (settings != answersAt || route != cameraRoute) return ZYRAERR_TIMEOUT;
    std::string reply;
    if (auto found = queued.find(text); found != queued.end() && !found->second.empty()) {
      reply = found->second.front();
      found->second.pop_front();
    } else if (auto answer = fixed.find(text); answer != fixed.end()) {
      reply = answer->second;
    } else {
      return ZYRAERR_TIMEOUT;
    }
    const auto count = static_cast<int32_t>(std::min<size_t>(reply.size(), static_cast<size_t>(block.reply_size)));
    std::memcpy(block.reply, reply.data(), static_cast<size_t>(count));
    return count;
  }
};

}  // namespace zyra::test
