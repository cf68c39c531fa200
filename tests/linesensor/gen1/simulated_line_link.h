// A line sensor's serial line that ends in a simulated camera: what went out, with which time-out,
// and the pauses between tries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "linesensor/gen1/command_transport.h"
#include "sim/cameras/gen1_line_camera.h"

namespace zyra {

class camera_link final : public line_link {
 public:
  explicit camera_link(sim::line_sensor_camera& camera) : m_camera(camera) {}

  result exchange(int32_t timeoutMs, const std::string& line, std::string& reply) override {
    lines.push_back(line);
    timeouts.push_back(timeoutMs);
    std::string_view bare = line;
    if (bare.ends_with('\r')) bare.remove_suffix(1);
    const sim::line_answer answer = m_camera.answer(bare);
    if (answer.writeFailure) return ZYRAERR_CAMERAWRITEFAIL;
    if (answer.readFailure) return ZYRAERR_CAMERAREADFAIL;
    if (!answer.reply.has_value()) return ZYRAERR_TIMEOUT;
    reply = *answer.reply;
    return ZYRA_OK;
  }
  void sleep_ms(int64_t ms) override { pauses.push_back(ms); }

  std::vector<std::string> lines;
  std::vector<int32_t> timeouts;
  std::vector<int64_t> pauses;

 private:
  sim::line_sensor_camera& m_camera;
};

}  // namespace zyra
