// Host geometry under image orientation. While a camera delivers its image mirrored, flipped or
// turned, the driver keeps subarray and image size in sensor coordinates in the device entries of
// the property table, and the host entries show the same properties in coordinates of the image
// the host receives. Every change application carries the device side over through these transforms.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/whole_number.h"
#include "frames/image_format.h"
#include "viewcore/view_base.h"

namespace zyra {
namespace {

// The properties whose device entries become objects of their own.
constexpr std::array<uint32_t, 11> split_geometry{
    prop_index::subarray_hpos, prop_index::subarray_hsize, prop_index::subarray_vpos,        prop_index::subarray_vsize,
    prop_index::image_width,   prop_index::image_height,   prop_index::image_rowbytes,       prop_index::frame_width,
    prop_index::frame_height,  prop_index::frame_rowbytes, prop_index::framebundle_rowbytes,
};

// A transposing code takes the horizontal value from the vertical source and back.
uint32_t oriented_index(uint32_t index, orientation code) {
  // Without a quarter turn or transposition the host property has the same index as its device
  // source.
  if (!orientation_transposes(code)) return index;
  switch (index) {
    case prop_index::subarray_hpos:
      return prop_index::subarray_vpos;
    case prop_index::subarray_vpos:
      return prop_index::subarray_hpos;
    case prop_index::subarray_hsize:
      return prop_index::subarray_vsize;
    case prop_index::subarray_vsize:
      return prop_index::subarray_hsize;
    case prop_index::image_width:
      return prop_index::image_height;
    case prop_index::image_height:
      return prop_index::image_width;
    case prop_index::frame_width:
      return prop_index::frame_height;
    case prop_index::frame_height:
      return prop_index::frame_width;
    // Row bytes have no vertical counterpart and keep their index; sync_host_imageformat derives
    // them from the oriented width instead.
    default:
      return index;
  }
}

// The fraction is dropped before multiplying, so the result is a whole number of pixels: factor 3
// and 10.7 give 30, not 32.
int32_t scaled_whole(int32_t factor, double x) { return truncated_int(static_cast<double>(factor) * std::trunc(x)); }

// A property the view does not have reads as 0, so callers need no null check for values; ranges
// still need one.
double value_of(const zyra_property* property) { return property != nullptr ? property->get_elementvalue(0) : 0; }

}  // namespace

// Runs once, guarded by the table_split state. From then on the device entry is a separate object
// that starts as a copy of the host entry, and the sync methods below may change the host entry
// without touching the device side.
void viewbase::clone_geometry_properties() {
  if (m_state.has(view_state::table_split)) return;
  for (uint32_t index : split_geometry) {
    const zyra_property* host = m_properties.host(index);
    // A property the view lacks stays unsplit, which is why the sync methods ask is_split for
    // every slot even after table_split is set.
    if (host == nullptr) continue;
    std::unique_ptr<zyra_property> copy = new_empty_propcmd();
    copy->assign(*host);
    m_properties.split_device(index, std::move(copy));
  }
  m_state.set(view_state::table_split);
  m_update.m_keepHostImage = true;
}

// The choice is read from the device entries; a view without the mirror or rotation property
// contributes 0 for it.
orientation viewbase::device_orientation() {
  return orientation_from_choice(truncated_int(value_of(m_properties.device(prop_index::output_data_orientation))),
                                 truncated_int(value_of(m_properties.device(prop_index::output_data_rotation))));
}

int32_t viewbase::orientation_code() { return static_cast<int32_t>(device_orientation()); }

// Gives the device property that supplies a host property under this orientation: for a
// transposing code, host width comes from device height. The result may be null.
zyra_property* viewbase::oriented_device(uint32_t index, orientation code) {
  return m_properties.device(oriented_index(index, code));
}

// Bytes of one pixel in the host's rows: the sample container, three times for colour.
int32_t viewbase::bytes_per_pixel() {
  const int32_t container =
      get_pixelbits_container(truncated_int(value_of(m_properties.device(prop_index::bit_per_channel))));
  // Rounds up to whole bytes: a 16-bit container gives (16 + 7) / 8 = 2 bytes, hence 6 for a
  // colour pixel.
  const int32_t bytes = (container + 7) / 8;
  const zyra_property* colour = m_properties.device(prop_index::colortype);
  // A view without a colour type property counts as monochrome.
  const bool mono = colour == nullptr || truncated_int(value_of(colour)) == propvalue::colortype::b_w;
  return mono ? bytes : 3 * bytes;
}

// Turns the device subarray into host coordinates. The four outputs are written whatever the
// answer is; the answer tells whether the host rectangle has a positive size and lies within the
// oriented sensor area.
bool viewbase::subarray_to_host(int32_t code, int32_t& hpos, int32_t& vpos, int32_t& hsize, int32_t& vsize) {
  const double hp = value_of(m_properties.device(prop_index::subarray_hpos));
  const double hs = value_of(m_properties.device(prop_index::subarray_hsize));
  const double vp = value_of(m_properties.device(prop_index::subarray_vpos));
  const double vs = value_of(m_properties.device(prop_index::subarray_vsize));
  const zyra_property* width = m_properties.device(prop_index::subarray_hsize);
  const zyra_property* height = m_properties.device(prop_index::subarray_vsize);
  // The largest subarray size stands for the full extent of the sensor along that axis, against
  // which mirrored positions are measured.
  const double hm = width != nullptr ? width->get_max() : 0;
  const double vm = height != nullptr ? height->get_max() : 0;
  // Distance of the far edge from the far side: with an extent of 2048, a size of 512 at position
  // 100 starts at 2048 - 512 - 100 = 1436 when mirrored.
  const double mirrored_h = hm - hs - hp;
  const double flipped_v = vm - vs - vp;

  struct rectangle {
    double hpos, vpos, hsize, vsize;
  };
  // Starts as the device rectangle, which also serves a code outside the switch.
  rectangle host{hp, vp, hs, vs};
  switch (static_cast<orientation>(code)) {
    case orientation::normal:
      break;
    case orientation::mirror:
      host = {mirrored_h, vp, hs, vs};
      break;
    case orientation::flip:
      host = {hp, flipped_v, hs, vs};
      break;
    case orientation::half_turn:
      host = {mirrored_h, flipped_v, hs, vs};
      break;
    case orientation::turn_right:
      // With an extent of 2048 by 1024 and a device rectangle of 512 by 256 at (100, 200),
      // flipped_v is 1024 - 256 - 200 = 568, so the host sees 256 by 512 at (568, 100).
      host = {flipped_v, hp, vs, hs};
      break;
    case orientation::turn_right_flip:
      host = {flipped_v, mirrored_h, vs, hs};
      break;
    case orientation::turn_left:
      host = {vp, mirrored_h, vs, hs};
      break;
    case orientation::transpose:
      host = {vp, hp, vs, hs};
      break;
  }
  hpos = truncated_int(host.hpos);
  vpos = truncated_int(host.vpos);
  hsize = truncated_int(host.hsize);
  vsize = truncated_int(host.vsize);
  // The transposing codes must be numbered from 4 up for this test to agree with the switch. For
  // them the extents are exchanged as well, so the example above is checked against 1024 by 2048.
  const bool transposed = code >= 4 && code < orientation_count;
  const double host_width = transposed ? vm : hm;
  const double host_height = transposed ? hm : vm;
  return host.hpos >= 0 && host.vpos >= 0 && host.hsize > 0 && host.vsize > 0 && host.hpos + host.hsize <= host_width &&
         host.vpos + host.vsize <= host_height;
}

// Carries the device subarray over to the split host entries. Attributes and values can be asked
// for separately; when both are, the values go last, after the new ranges are in place.
void viewbase::sync_host_subarray(bool attributes, bool values) {
  if (!attributes && !values) return;
  const orientation code = device_orientation();
  constexpr std::array<uint32_t, 4> host_order{prop_index::subarray_hpos, prop_index::subarray_hsize,
                                               prop_index::subarray_vpos, prop_index::subarray_vsize};
  if (attributes) {
    for (uint32_t index : host_order) {
      if (!m_properties.is_split(index)) continue;
      zyra_property& host = *m_properties.host(index);
      const zyra_property* source = oriented_device(index, code);
      if (source == nullptr) continue;
      // The host value is remembered before its range is replaced and put back below when the
      // values are not being carried, so an attribute pass alone leaves it as it was.
      const int32_t kept = truncated_int(host.get_value());
      host.set_longrange(truncated_int(source->get_min()), truncated_int(source->get_max()),
                         truncated_int(source->get_step()));
      host.set_default(source->get_default());
      host.set_attribute(source->get_attribute());
      host.change_attribute2(source->get_attribute2(), {});
      host.clear_accessflags();
      host.set_effective(source->get_attribute().has(prop_attr::effective));
      if (source->has_elements()) {
        host.set_elementcount(source->get_elementcount());
        // The element list is taken over while the host entry has none; an existing list is kept.
        if (host.elements().empty()) host.set_elements(source->elements());
      }
      if (!values) host.set_value(kept);
    }
  }
  if (values) {
    // The values are carried even when the rectangle leaves the sensor.
    int32_t rectangle[4] = {};
    // host_order alternates position and size, while subarray_to_host takes both positions first,
    // so slots 2 and 1 are passed crosswise. Changing either order means changing this call.
    [[maybe_unused]] const bool inside =
        subarray_to_host(static_cast<int32_t>(code), rectangle[0], rectangle[2], rectangle[1], rectangle[3]);
    for (size_t i = 0; i < host_order.size(); ++i)
      if (m_properties.is_split(host_order[i])) m_properties.host(host_order[i])->set_value(rectangle[i]);
  }
}

// Carries image and frame sizes over to the host entries. Row bytes are not copied from the device
// but computed from the oriented width, because after a quarter turn a host row runs along a
// device column.
void viewbase::sync_host_imageformat(bool attributes, bool values) {
  const orientation code = device_orientation();
  const int32_t bytes = bytes_per_pixel();
  const zyra_property* image_width_source = oriented_device(prop_index::image_width, code);

  // Host slot, the source of its range, and whether the range is in bytes.
  struct carried {
    uint32_t index;
    const zyra_property* source;
    bool in_bytes;
  };
  // Under a quarter turn the row byte slots take their range from the device height: a maximum of
  // 1024 lines at 2 bytes a pixel gives a maximum of 2048 bytes. The frame bundle follows the
  // image width, not the frame width.
  const std::array<carried, 7> carried_slots{{
      {prop_index::image_width, image_width_source, false},
      {prop_index::image_height, oriented_device(prop_index::image_height, code), false},
      {prop_index::image_rowbytes, image_width_source, true},
      {prop_index::frame_width, oriented_device(prop_index::frame_width, code), false},
      {prop_index::frame_height, oriented_device(prop_index::frame_height, code), false},
      {prop_index::frame_rowbytes, oriented_device(prop_index::frame_width, code), true},
      {prop_index::framebundle_rowbytes, image_width_source, true},
  }};

  if (attributes) {
    for (const carried& slot : carried_slots) {
      if (!m_properties.is_split(slot.index) || slot.source == nullptr) continue;
      zyra_property& host = *m_properties.host(slot.index);
      const double kept = host.get_value();
      // Attributes come from the device entry of the same slot, but the range comes from
      // slot.source, which can be the other axis. The range is therefore set after the copy.
      host.copy_attributes(*m_properties.device(slot.index), true);
      const int32_t factor = slot.in_bytes ? bytes : 1;
      host.set_longrange(scaled_whole(factor, slot.source->get_min()), scaled_whole(factor, slot.source->get_max()),
                         scaled_whole(factor, slot.source->get_step()));
      if (slot.index == prop_index::image_width && host.elements().empty())
        host.set_elements(m_properties.device(slot.index)->elements());
      if (!values) host.set_value(kept);
    }
  }
  if (values) {
    const double image_width = value_of(image_width_source);
    const double frame_width = value_of(oriented_device(prop_index::frame_width, code));
    // The row bytes are the width times the pixel size, without padding: an image width of 1000 at
    // 3 bytes gives 3000. These products match the ranges set in the attribute pass.
    const std::array<std::pair<uint32_t, double>, 7> host_values{{
        {prop_index::image_width, image_width},
        {prop_index::image_height, value_of(oriented_device(prop_index::image_height, code))},
        {prop_index::image_rowbytes, scaled_whole(bytes, image_width)},
        {prop_index::frame_width, frame_width},
        {prop_index::frame_height, value_of(oriented_device(prop_index::frame_height, code))},
        {prop_index::frame_rowbytes, scaled_whole(bytes, frame_width)},
        {prop_index::framebundle_rowbytes, scaled_whole(bytes, image_width)},
    }};
    for (const auto& [index, value] : host_values)
      if (m_properties.is_split(index)) m_properties.host(index)->set_value(value);
  }
}

// Width and height of the oriented frame (the image where the view has no frame size), and the
// row bytes of that width.
void viewbase::oriented_size(int32_t code, int32_t& width, int32_t& height, int32_t& row_bytes) {
  // A code outside the range is pulled to the nearest valid one, so -1 is treated as code 0.
  const orientation oriented = static_cast<orientation>(std::clamp(code, 0, orientation_count - 1));
  const zyra_property* frame_width = m_properties.device(prop_index::frame_width);
  // The frame width decides for both axes, so width and height come from the same pair of
  // properties.
  const bool has_frame = frame_width != nullptr && frame_width->is_readable();
  const uint32_t width_index = has_frame ? prop_index::frame_width : prop_index::image_width;
  const uint32_t height_index = has_frame ? prop_index::frame_height : prop_index::image_height;
  width = truncated_int(value_of(oriented_device(width_index, oriented)));
  height = truncated_int(value_of(oriented_device(height_index, oriented)));
  row_bytes = scaled_whole(bytes_per_pixel(), width);
}

// Compares device entries, so the answer does not depend on the orientation. Full means both
// positions at their minimum and both sizes at their default; a view that lacks one of the four
// properties answers false.
bool viewbase::is_subarray_full() {
  const zyra_property* hpos = m_properties.device(prop_index::subarray_hpos);
  const zyra_property* vpos = m_properties.device(prop_index::subarray_vpos);
  const zyra_property* hsize = m_properties.device(prop_index::subarray_hsize);
  const zyra_property* vsize = m_properties.device(prop_index::subarray_vsize);
  if (hpos == nullptr || vpos == nullptr || hsize == nullptr || vsize == nullptr) return false;
  return hpos->get_elementvalue(0) == hpos->get_min() && vpos->get_elementvalue(0) == vpos->get_min() &&
         hsize->get_elementvalue(0) == hsize->get_default() && vsize->get_elementvalue(0) == vsize->get_default();
}

// A quarter turn exchanges the horizontal and vertical limits, and the sizes they are for.
bool viewbase::rotate_limits_record(subarraylimits& limits, int32_t& width, int32_t& height) {
  constexpr std::array<uint32_t, 4> subarray{prop_index::subarray_hpos, prop_index::subarray_hsize,
                                             prop_index::subarray_vpos, prop_index::subarray_vsize};
  // Before the split, host and device share their entries, so there is nothing to exchange.
  if (!m_state.has(view_state::table_split)) return true;
  const bool separate =
      std::any_of(subarray.begin(), subarray.end(), [this](uint32_t index) { return m_properties.is_split(index); });
  const int32_t rotation = truncated_int(value_of(m_properties.device(prop_index::output_data_rotation)));
  // Mirroring and half turns keep the axes, so the limits stay as they are. At 90 or 270 degrees a
  // size of 2048 by 1024 becomes 1024 by 2048, and the position and size limits change places with
  // it.
  if (!separate || (rotation != 90 && rotation != 270)) return true;
  std::swap(width, height);
  std::swap(limits.h_position, limits.v_position);
  std::swap(limits.h_size, limits.v_size);
  return true;
}

}  // namespace zyra
