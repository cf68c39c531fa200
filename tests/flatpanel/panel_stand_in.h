// The serial line of a simulated flat panel, for the tests that drive identification and the
// transport without a grabber: it hands each line to the panel and its answer back.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "flatpanel/panel_link.h"
#include "sim/cameras/flat_panel_camera.h"

namespace zyra::test {

class panel_stand_in : public panel_link {
 public:
  explicit panel_stand_in(sim::flat_panel_camera& panel) : m_panel(panel) {}

  result set_serial_settings(const char* settings) override {
    m_settings = settings;
    return m_refuseSettings ? result{ZYRAERR_INVALIDPARAM} : result{ZYRA_OK};
  }
  result begin_channel() override {
    ++m_begun;
    return ZYRA_OK;
  }
  void end_channel() override { ++m_ended; }
  void set_serial_timeout(int32_t ms) override { m_lineTimeout = ms; }
  result exchange(int32_t timeoutMs, const char* line, std::span<char> reply) override {
    m_timeouts.push_back(timeoutMs);
    if (m_otherErrors > 0) {
      --m_otherErrors;
      return ZYRAERR_INVALIDPARAM;
    }
    std::string text(line);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const sim::panel_answer answer = m_panel.answer(text);
    if (answer.writeFailure) return ZYRAERR_CAMERAWRITEFAIL;
    if (answer.readFailure || !answer.reply) return ZYRAERR_CAMERAREADFAIL;
    const std::size_t length = std::min(answer.reply->size(), reply.size() - 1);
    std::memcpy(reply.data(), answer.reply->data(), length);
    reply[length] = '\0';
    return static_cast<int32_t>(length);
  }

  sim::flat_panel_camera& m_panel;
  std::string m_settings;
  bool m_refuseSettings = false;
  int32_t m_begun = 0;
  int32_t m_ended = 0;
  int32_t m_lineTimeout = 0;
  std::vector<int32_t> m_timeouts;
  int32_t m_otherErrors = 0;  // exchanges that fail neither reading nor writing
};

}  // namespace zyra::test
