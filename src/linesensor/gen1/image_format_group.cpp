// The image format of a line sensor: sizes and bytes follow the binned regions, the bit depth is
// the camera's output, and the stamp producers say who stamps its frames. The frame width is the
// line; its height the bundle, the pace table's lines, or the sensor's lines in the frame modes.
#include <array>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/image_format_group.h"
#include "viewcore/toolkit/property_publishing.h"

namespace zyra {

namespace {

namespace pi = prop_index;

// Who stamps the frames, by the registry's image-stamp choice.
struct stamp_producers {
  int32_t time;
  int32_t frame;
};

}  // namespace

result viewxline::update_imageformat_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  update_image_format(*this, values, attributes,
                      {.bitDepth = m_identity.outputBits, .packedRowStep = 0, .frameRangesAsImage = true});
  if (!m_opening) return ZYRA_OK;
  stamp_producers producers{propvalue::time_stamp_producer::none, propvalue::frame_stamp_producer::none};
  if (m_imageStamp == 1) {
    producers = {propvalue::time_stamp_producer::zyra_module, propvalue::frame_stamp_producer::zyra_module};
  } else if (m_imageStamp != 0) {
    producers = {has_grabber_frameinfo() ? propvalue::time_stamp_producer::capture_device
                                         : propvalue::time_stamp_producer::zyra_module,
                 is_grabber_frameinfo_extended() ? propvalue::frame_stamp_producer::capture_device
                                                 : propvalue::frame_stamp_producer::zyra_module};
  }
  const publish_options readOnly{.attributes = prop_attr::readable};
  const std::array<std::pair<uint32_t, int32_t>, 2> rows{
      {{pi::time_stamp_producer, producers.time}, {pi::frame_stamp_producer, producers.frame}}};
  for (const auto& [index, producer] : rows) {
    zyra_property* property = prop(index);
    if (property == nullptr) continue;
    if (attributes) publish_list(*property, std::array{producer}, readOnly);
    if (values) property->set_value(producer);
  }
  return ZYRA_OK;
}

}  // namespace zyra
