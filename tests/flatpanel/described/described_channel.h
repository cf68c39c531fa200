// A grabber channel whose bridge describes its sensor: every item request goes to the simulated
// sensor, the channel information and texts are the fixture's.
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "bridge/grab_object.h"
#include "sim/cameras/described_sensor.h"
#include "zyra/bridge.h"

namespace zyra::test {

class described_channel final : public grabbase3 {
 public:
  // The sensor is held by reference and must outlive the channel.
  explicit described_channel(sim::described_sensor& sensor) : m_sensor(sensor) {}

  // The code in the header decides what type the block has, so the header is copied out first and
  // the block is cast only afterwards. A request the sensor refuses comes back as
  // ZYRAERR_NOTSUPPORT.
  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    switch (head.code) {
      case GRABREQ_GETBLOCK:
      // Both requests are answered alike, in a fixed order: channel information, then the
      // fixture's texts, then the sensor. A text entered for an item therefore hides the sensor's
      // own answer.
      case GRABREQ_EXCHANGEBLOCK: {
        auto& request = *static_cast<grab_block*>(block);
        if (request.item == GRABITEM_CHANNEL_INFO) {
          // The shorter of the two sizes is copied, so a small request gets only the start of the
          // structure.
          std::memcpy(request.data, &info, std::min<size_t>(sizeof info, static_cast<size_t>(request.length)));
          return ZYRA_OK;
        }
        if (const auto text = texts.find(request.item); text != texts.end()) {
          // The rest of the buffer is filled with zeros, but a text as long as the buffer arrives
          // without a terminator.
          std::strncpy(static_cast<char*>(request.data), text->second.c_str(), static_cast<size_t>(request.length));
          return ZYRA_OK;
        }
        return m_sensor.get_block(request.item, request.data, request.length) ? result{ZYRA_OK}
                                                                              : result{ZYRAERR_NOTSUPPORT};
      }
      case GRABREQ_SETBLOCK: {
        auto& request = *static_cast<grab_block*>(block);
        return m_sensor.set_block(request.item, request.data, request.length) ? result{ZYRA_OK}
                                                                              : result{ZYRAERR_NOTSUPPORT};
      }
      case GRABREQ_GETVALUE: {
        auto& request = *static_cast<grab_value*>(block);
        return m_sensor.get_value(request.item, request.value) ? result{ZYRA_OK} : result{ZYRAERR_NOTSUPPORT};
      }
      case GRABREQ_SETVALUE: {
        const auto& request = *static_cast<grab_value*>(block);
        return m_sensor.set_value(request.item, request.value) ? result{ZYRA_OK} : result{ZYRAERR_NOTSUPPORT};
      }
      case GRABREQ_GETREAL: {
        auto& request = *static_cast<grab_real*>(block);
        return m_sensor.get_real(request.item, request.value) ? result{ZYRA_OK} : result{ZYRAERR_NOTSUPPORT};
      }
      case GRABREQ_SETREAL: {
        const auto& request = *static_cast<grab_real*>(block);
        return m_sensor.set_real(request.item, request.value) ? result{ZYRA_OK} : result{ZYRAERR_NOTSUPPORT};
      }
      default:
        // Requests with other codes succeed without touching their block.
        return ZYRA_OK;
    }
  }
  void lock_bridge() override {}
  void unlock_bridge() override {}
  // There are no subchannels, so a caller gets a null pointer.
  std::unique_ptr<grabbase3> open_subchannel(int32_t, int32_t) override { return nullptr; }
  bool matches_channel(const grabbase3*, int32_t) override { return false; }

  // Starts zeroed; a test fills in what it needs before the view is created.
  grab_channel_info info{};
  std::map<int32_t, std::string> texts;

 private:
  sim::described_sensor& m_sensor;
};

}  // namespace zyra::test
