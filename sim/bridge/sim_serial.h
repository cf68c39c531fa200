// The serial line of a simulated channel whose camera takes text commands: it answers only at the
// line settings it runs at, keeps the channel's reply time-out and route, and replies as the
// camera's protocol does. Its model text is not one the bridge can read: the module must ask the
// camera.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sim/bridge/sim_models.h"
#include "sim/cameras/vexa_camera.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::sim {

// The bytes of bundled frames that the grabber of a VEXA model holds: as many of its camera's
// whole frames, two bytes a pixel, as it bundles; 0 when it bundles none.
int32_t vexa_bundle_memory(const vexa_model& model);

class sim_serial_line {
 public:
  explicit sim_serial_line(const sim_camera& camera);

  // The answer to a request that concerns the serial line, or none for any other.
  std::optional<int32_t> handle(void* block);

  // What the channel record of a VEXA camera's channel says beside the words every channel has:
  // the features it carries and the bundles its grabber takes.
  void describe_channel(grab_channel_info& info) const;

  // The VEXA camera behind the line, or null; it locks itself.
  vexa_camera* vexa() const { return m_vexa.get(); }

 private:
  int32_t command(grab_serial_command& request);
  std::optional<std::string> reply_to(std::string_view command) const;
  std::optional<int32_t> vexa_channel_block(const grab_block& request);
  int32_t keep_buffer_layout(const grab_block& request);
  int32_t read_unread(const grab_block& request);
  int32_t take_unread(char* buffer, int32_t size);

  const sim_camera& m_camera;
  std::unique_ptr<vexa_camera> m_vexa;       // the camera engine of a VEXA model
  std::array<uint8_t, 16> m_bufferLayout{};  // GRABITEM_DEVICEBUFFER_LAYOUT as last given
  std::mutex m_lock;
  std::string m_settings;  // the line settings last set
  int32_t m_timeoutMs = 1000;
  std::string m_unread;  // what the camera sent and nobody read yet
};

}  // namespace zyra::sim
