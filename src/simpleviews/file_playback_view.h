// The view of a "camera" that a bridge library plays back from image files. The bridge owns the
// frames and most properties: the view takes the image size, pixel format and identity texts from
// it, asks it first for every property request and serves from its own table only what the bridge
// does not know. With the internal trigger the view paces playback: capture start asks for the
// first frame and each frame event of the bridge for the next.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "bridge/grab_object.h"
#include "viewcore/grab_view.h"
#include "viewcore/toolkit/view_identity.h"

namespace zyra {

class viewfile final : public viewgrab {
 public:
  viewfile();
  ~viewfile() override;

  bool attach_grabber(grabbase3* grabber, grabbase3* port) override;

  result get_binned_subarraylimits(subarraylimits& limits, int32_t horizontal, int32_t vertical) override;
  bool calc_binned_regions(const subarraylimits& limits, frameregion& full, frameregion& region) override;
  result prepare_firetrigger() override;
  result fire_trigger(int32_t kind, int32_t argument) override;
  double get_frameperiod() override;
  result prop_setvalue(uint32_t id, double value, int32_t option, bool all) override;
  result prop_getvalue(uint32_t id, double& value, int32_t option, bool all) override;
  result read_hostvalue(uint32_t id, double& value, int32_t option, zyra_property*& read) override;
  result prop_setgetvalue(uint32_t id, double& value, int32_t option, bool all) override;
  result prop_getattr(std::span<uint8_t> block, bool all) override;
  result forward_propertyitem(uint32_t id, void* item) override;
  result set_datatype(uint32_t type) override;
  result set_readoutspeed(int32_t speed) override;
  result open_pipelink(int32_t kind) override;
  result update_changedgroups() override;
  result update_capabilities() override;
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override;
  result read_propertyvalue(zyra_property* property, uint32_t id) override;
  result get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) override;
  result triggermode_to_properties(int32_t code, triggermode_properties& properties) override;
  result start_capture_hook(int32_t frames) override;
  result get_device_pixelformat(imageformat& format) override;
  void on_grabber_event(uint32_t event, int32_t argument, double value) override;

  int32_t m_width = 1024;  // until the bridge reports the size
  int32_t m_height = 1024;

 private:
  void update_image_attributes(bool values);
  void read_image_size();
  imageformat bridge_format();
  void request_next_frame();
  zyra_property& property_at(uint32_t index) { return *m_properties.device(index); }

  // What the geometry was last recorded from, kept under the view mutex.
  struct recorded_geometry {
    imageformat format;
    frameregion full;
    frameregion region;
  };
  view_identity m_identity;
  std::optional<recorded_geometry> m_recordedGeometry;
};

// The view for the grab object, or none when the grabber cannot be attached.
std::unique_ptr<viewbase> viewfile_create(grabbase3* grabber);

}  // namespace zyra
