// The serial line of a simulated channel whose camera takes text commands: it answers only at the
// line settings it runs at, keeps the channel's reply time-out and route, and hands each command
// to the camera's engine. Its model text is not one the bridge can read: the module must ask the
// camera.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "sim/bridge/sim_models.h"
#include "sim/cameras/sim_camera_engine.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::sim {

class sim_serial_line {
 public:
  // `engine` is the camera behind the line, or null for one that never answers; the channel owns it.
  sim_serial_line(const sim_camera& camera, sim_camera_engine* engine);

  // The answer to a request that concerns the serial line, or none for any other.
  std::optional<int32_t> handle(void* block);

 private:
  int32_t command(grab_serial_command& request);
  int32_t read_unread(const grab_block& request);
  int32_t take_unread(char* buffer, int32_t size);

  const sim_camera& m_camera;
  sim_camera_engine* const m_engine;
  std::mutex m_lock;
  std::string m_settings;  // the line settings last set
  int32_t m_timeoutMs = 1000;
  std::string m_unread;  // what the camera sent and nobody read yet
};

}  // namespace zyra::sim
