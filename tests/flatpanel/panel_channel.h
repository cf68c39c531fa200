// A grabber channel whose serial line leads to a simulated flat panel. Besides the line it answers
// its channel information and texts, keeps the values and reals the view sets, and logs them.
// A start makes the channel busy until a stop.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/grab_object.h"
#include "frames/image_format.h"
#include "sim/cameras/flat_panel_camera.h"
#include "zyra/bridge.h"

namespace zyra::test {

// Tests preset the public maps and optionals to shape the answers and read the logs afterwards.
// The channel keeps only a reference to the panel, so the panel has to outlive it.
class panel_channel final : public grabbase3 {
 public:
  explicit panel_channel(sim::flat_panel_camera& panel) : m_panel(panel) {
    info.feature_mask = static_cast<int32_t>(panel.model().featureMask);
  }

  result call_grabproc(void* block) override {
    // The request type is unknown until its code has been read, so the leading header is copied
    // out first and the block is cast only inside the matching case.
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    switch (head.code) {
      case GRABREQ_SERIAL_COMMAND:
        return command(*static_cast<grab_serial_command*>(block));
      case GRABREQ_GETBLOCK:
      // An exchange is answered like a plain get: the data passed in is not looked at, only
      // overwritten.
      case GRABREQ_EXCHANGEBLOCK:
        return get_block(*static_cast<grab_block*>(block));
      case GRABREQ_SETBLOCK: {
        const auto& request = *static_cast<grab_block*>(block);
        // Keeps just the item number; the contents of the block are dropped.
        blocks.push_back(request.item);
        return ZYRA_OK;
      }
      case GRABREQ_GETVALUE: {
        auto& request = *static_cast<grab_value*>(block);
        const auto found = values.find(request.item);
        // An item that was neither set nor preset counts as unsupported, so a test has to fill the
        // map for values it expects to be readable.
        if (found == values.end()) return ZYRAERR_NOTSUPPORT;
        request.value = found->second;
        return ZYRA_OK;
      }
      case GRABREQ_SETVALUE: {
        const auto& request = *static_cast<grab_value*>(block);
        // The log keeps repeats in order, while the map holds the latest value that a later get
        // returns.
        setValues.emplace_back(request.item, request.value);
        values[request.item] = request.value;
        return ZYRA_OK;
      }
      case GRABREQ_SETREAL: {
        const auto& request = *static_cast<grab_real*>(block);
        reals[request.item] = request.value;
        setReals.emplace_back(request.item, request.value);
        return ZYRA_OK;
      }
      case GRABREQ_GETREAL: {
        auto& request = *static_cast<grab_real*>(block);
        const auto found = reals.find(request.item);
        if (found == reals.end()) return ZYRAERR_NOTSUPPORT;
        request.value = found->second;
        return ZYRA_OK;
      }
      case GRABREQ_START_CAPTURE:
      case GRABREQ_STOP_CAPTURE:
        // The refusal comes before the busy value is written, so a refused start does not make the
        // channel look busy.
        if (refusedRequests.count(head.code) != 0) return ZYRAERR_NOTSUPPORT;
        values[GRABITEM_CAPTURE_BUSY] = head.code == GRABREQ_START_CAPTURE ? 1 : 0;
        return ZYRA_OK;
      default:
        // Requests without a case of their own succeed silently unless a test has listed their
        // code.
        return refusedRequests.count(head.code) != 0 ? ZYRAERR_NOTSUPPORT : ZYRA_OK;
    }
  }
  void lock_bridge() override {}
  void unlock_bridge() override {}
  std::unique_ptr<grabbase3> open_subchannel(int32_t, int32_t) override { return nullptr; }
  bool matches_channel(const grabbase3*, int32_t) override { return false; }

  // The value that a set gave an item last; none when it was never set.
  std::optional<int32_t> last_set(int32_t item) const {
    // Searches from the newest entry back, so the first match is the latest set. Values preset
    // directly in the map are not found here.
    for (auto it = setValues.rbegin(); it != setValues.rend(); ++it) {
      if (it->first == item) return it->second;
    }
    return std::nullopt;
  }

  grab_channel_info info{};
  std::map<int32_t, std::string> texts{{GRABSTR_CAMERAID, "COM3:1"}, {GRABSTR_BUS, "SIMLINK"}};
  std::map<int32_t, int32_t> values;
  std::map<int32_t, double> reals;
  std::vector<std::pair<int32_t, int32_t>> setValues;
  std::vector<std::pair<int32_t, double>> setReals;
  std::vector<int32_t> blocks;
  // Looked up for start, stop and the requests without their own case; the get, set and serial
  // requests do not consult it.
  std::set<int32_t> refusedRequests;
  // The device memory of a panel that keeps frames: most frames, base bytes, frame bytes, granule.
  std::optional<std::array<int64_t, 4>> frameMemory;
  // The image sizes a grabber that refines the region limits allows: width, then height.
  std::optional<std::array<int_limits, 2>> refinedSizes;

 private:
  result command(grab_serial_command& request) {
    std::string_view text(request.command);
    // The panel works on bare command text. One closing carriage return is removed here, and one
    // is put back on the reply.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const sim::panel_answer answer = m_panel.answer(text);
    if (answer.writeFailure) return ZYRAERR_CAMERAWRITEFAIL;
    // A panel that stays silent is reported just like a failed read.
    if (answer.readFailure || !answer.reply) return ZYRAERR_CAMERAREADFAIL;
    const std::string line = *answer.reply + '\r';
    // A reply longer than the buffer is cut, possibly losing its carriage return, and a negative
    // size copies nothing. No terminating zero is added: the caller has to use the returned count.
    const auto count = std::min<size_t>(line.size(), static_cast<size_t>(std::max(request.reply_size, 0)));
    std::memcpy(request.reply, line.data(), count);
    return static_cast<int32_t>(count);
  }
  result get_block(grab_block& request) {
    if (request.item == GRABITEM_CHANNEL_INFO) {
      std::memcpy(request.data, &info, std::min<size_t>(sizeof info, static_cast<size_t>(request.length)));
      return ZYRA_OK;
    }
    // While the optional is empty, the request falls through to the text lookup, so a panel
    // without frame memory normally ends at unsupported.
    if (request.item == GRABITEM_FRAME_MEMORY && frameMemory) {
      std::memcpy(request.data, frameMemory->data(),
                  std::min<size_t>(sizeof *frameMemory, static_cast<size_t>(request.length)));
      return ZYRA_OK;
    }
    // The block must hold the whole structure. Only its two size limits are written; the other
    // fields keep what the caller put there.
    if (request.item == GRABITEM_REGION_LIMITS && refinedSizes &&
        request.length >= static_cast<int32_t>(sizeof(subarraylimits))) {
      auto* limits = static_cast<subarraylimits*>(request.data);
      limits->h_size = (*refinedSizes)[0];
      limits->v_size = (*refinedSizes)[1];
      return ZYRA_OK;
    }
    if (const auto text = texts.find(request.item); text != texts.end()) {
      // One byte is held back for the zero: a length of 4 takes "COM" from "COM3:1" and ends it
      // properly.
      const size_t room = static_cast<size_t>(std::max(request.length, 1)) - 1;
      const size_t count = std::min(text->second.size(), room);
      std::memcpy(request.data, text->second.data(), count);
      static_cast<char*>(request.data)[count] = 0;
      return ZYRA_OK;
    }
    return ZYRAERR_NOTSUPPORT;
  }

  sim::flat_panel_camera& m_panel;
};

}  // namespace zyra::test
