// The camera as a record file sees it: frames of the view's ring by their numbers for the writer
// thread, whether host-side processing is still on, the file letting go, and the writer's events,
// which become the camera's wait events.
#pragma once

#include <cstdint>
#include <optional>

#include "recording/record_source.h"

namespace zyra {

class zyraview;

class camera_record_source final : public record_source {
 public:
  explicit camera_record_source(zyraview& camera) : m_camera(camera) {}

  std::optional<record_frame> frame(int32_t frame_number) override;
  int32_t slot_frame_number(int32_t frame_number) override;
  bool offers_processing() override;
  void detach() override;
  void on_record_event(uint32_t event, int64_t value) override;

 private:
  zyraview& m_camera;
};

}  // namespace zyra
