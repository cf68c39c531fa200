// Property requests of the combined camera that each camera answers for itself: re-reading a value
// the device may change, the capability words and the subarray limits.
#include <cstddef>
#include <cstring>

#include "base/wire_block.h"
#include "frames/image_format.h"
#include "multiview/combined_view.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

bool same_limits(const int_limits& a, const int_limits& b) {
  return a.min == b.min && a.max == b.max && a.step == b.step;
}

bool same_limits(const subarraylimits& a, const subarraylimits& b) {
  return same_limits(a.h_position, b.h_position) && same_limits(a.v_position, b.v_position) &&
         same_limits(a.h_size, b.h_size) && same_limits(a.v_size, b.v_size);
}

// At BINNING 1 the side-by-side pair's rows are cut in steps of 16 pixels.
constexpr int32_t k_rowsPairWidthStep = 16;

// The offsets of the cameras' images differ by design; camera 1's offset is the combined one.
bool is_image_offset(uint32_t id) {
  return id == prop_id::image_top_offset_bytes || id == prop_id::buffer_top_offset_bytes;
}

// The lookup option's top byte asks for a neighbouring property rather than the one named.
constexpr uint32_t k_directionBits = 0xFF000000;
bool has_direction(int32_t option) { return (static_cast<uint32_t>(option) & k_directionBits) != 0; }

int32_t view_index_of(uint32_t id) {
  return static_cast<int32_t>((id & prop_id_bits::view) >> prop_id_bits::view_shift);
}

// A write of these groups changes what the combined camera derives from the cameras.
constexpr flags<prop_group> k_derivedValues = prop_group::exposure | prop_group::output_data | prop_group::timing;
constexpr flags<prop_group> k_geometryGroups = prop_group::sensor_mode | prop_group::trigger | prop_group::subarray |
                                               prop_group::readout_speed | prop_group::image_format;
constexpr flags<prop_group> k_geometryRefresh = prop_group::timing | prop_group::exposure;

// The host's value-text block: the id, a pointer to the value, the text buffer and its size.
constexpr size_t k_valueTextId = 0;
constexpr size_t k_valueTextValue = 8;
constexpr size_t k_valueTextBuffer = 24;
constexpr size_t k_valueTextSize = 32;
constexpr size_t k_valueTextLeast = 36;

// The extended blocks that the 1394 and side-by-side pairs' second camera answers for both.
constexpr int32_t k_secondCameraBlocks[] = {static_cast<int32_t>(0x801081A2u), 0x40108161};
constexpr size_t k_extBlockId = 4;  // the block's id follows its size

// Attribute2 bit of a property whose value the combined camera holds no committed copy of.
constexpr prop_attr2 k_noCommittedCopy = prop_attr2::locked;

}  // namespace

template <typename Request>
result viewmulti::forward_block(std::span<uint8_t> block, size_t idOffset, bool all, Request request,
                                bool cameraSpecific) {
  const wire_block wire(block);
  const uint32_t id = wire.get<uint32_t>(idOffset);
  viewbase* camera = addressed_camera(id, 0, all, cameraSpecific);
  if (camera == nullptr) return ZYRAERR_INVALIDVIEW;
  wire.put<uint32_t>(idOffset, id & ~prop_id_bits::view);
  const result answer = request(*camera);
  wire.put<uint32_t>(idOffset, id);
  return answer;
}

result viewmulti::prop_queryvalue(uint32_t id, double& value, int32_t option, bool all) {
  if (view_index_of(id) != 0) {
    viewbase* camera = addressed_camera(id, option, all);
    if (camera == nullptr) return ZYRAERR_INVALIDVIEW;
    return camera->prop_queryvalue(id & ~prop_id_bits::view, value, option, all);
  }
  if (mode() == combine_mode::private_frames_rows) return subview(0).prop_queryvalue(id, value, option, all);
  return viewbase::prop_queryvalue(id, value, option, all);
}

result viewmulti::prop_getattr(std::span<uint8_t> block, bool all) {
  const wire_block wire(block);
  const uint32_t id = wire.get<uint32_t>(offsetof(zyra_propattr, id));
  if (view_index_of(id) != 0)
    return forward_block(
        block, offsetof(zyra_propattr, id), all, [&](viewbase& camera) { return camera.prop_getattr(block, all); },
        true);
  const result answer = viewbase::prop_getattr(block, all);
  if (answer.succeeded() &&
      (wire.get<uint32_t>(offsetof(zyra_propattr, attribute)) & flags<prop_attr>{prop_attr::has_views}.value()) != 0)
    wire.put<int32_t>(offsetof(zyra_propattr, viewCount), k_viewCount);
  return answer;
}

result viewmulti::prop_getvaluetext(std::span<uint8_t> block, bool all) {
  const wire_block wire(block);
  if (is_camera_specific(wire.get<uint32_t>(k_valueTextId))) return camera_specific_valuetext(block, all);
  if (view_index_of(wire.get<uint32_t>(k_valueTextId)) == 0) return viewbase::prop_getvaluetext(block, all);
  return forward_block(block, k_valueTextId, all,
                       [&](viewbase& camera) { return camera.prop_getvaluetext(block, all); });
}

// The text of a camera-specific value comes from the first camera that has the property, which a
// view index must name; the combined camera's own property answers when neither has it.
result viewmulti::camera_specific_valuetext(std::span<uint8_t> block, bool all) {
  const wire_block wire(block);
  if (block.size() < k_valueTextLeast) return ZYRAERR_INVALIDPARAM;
  const uint32_t id = wire.get<uint32_t>(k_valueTextId);
  const auto* value = wire.get<const double*>(k_valueTextValue);
  auto* text = wire.get<char*>(k_valueTextBuffer);
  const int32_t textSize = wire.get<int32_t>(k_valueTextSize);
  if (value == nullptr || text == nullptr || textSize <= 0) return ZYRAERR_INVALIDPARAM;
  double asked = 0;
  std::memcpy(&asked, value, sizeof asked);  // the host's double need not be aligned
  const std::span<char> into(text, static_cast<size_t>(textSize));
  const int32_t view = view_index_of(id);
  if (view > k_viewCount) return ZYRAERR_INVALIDVIEW;  // names none of the cameras
  for (int32_t index = 0; index < k_viewCount; ++index) {
    result error = ZYRA_OK;
    const zyra_property* own = subview(index).find_property(error, id, 0, all, 0);
    if (own == nullptr) continue;
    if (view != 0 && view != index + 1) return ZYRAERR_INVALIDVIEW;
    return own->get_valuetext(asked, into);
  }
  result error = ZYRA_OK;
  const zyra_property* combined = find_property(error, id, 0, all, 0);
  return combined != nullptr ? combined->get_valuetext(asked, into) : error;
}

result viewmulti::access_extparam(std::span<uint8_t> block, int32_t request) {
  if (m_activeView != nullptr) return m_activeView->access_extparam(block, request);
  if (mode() != combine_mode::private_frames_1394 && mode() != combine_mode::private_frames_rows)
    return ZYRAERR_INVALIDVIEW;
  const int32_t id = wire_block(block).get<int32_t>(k_extBlockId);
  for (int32_t answered : k_secondCameraBlocks)
    if (id == answered) return subview(1).access_extparam(block, request);
  return ZYRAERR_INVALIDVIEW;
}

viewbase* viewmulti::addressed_camera(uint32_t id, int32_t option, bool all, bool cameraSpecific) {
  const int32_t view = view_index_of(id);
  if (view < 1 || view > k_viewCount) return nullptr;
  if (cameraSpecific && is_camera_specific(id)) return &subview(view - 1);
  result error = ZYRA_OK;
  const zyra_property* property = find_property(error, id & ~prop_id_bits::view, option, all, 0);
  if (property == nullptr || !is_per_camera(*property)) return nullptr;
  return &subview(view - 1);
}

result viewmulti::prop_getvalue(uint32_t id, double& value, int32_t option, bool all) {
  const uint32_t proper = id & ~prop_id_bits::view;
  if (view_index_of(id) != 0) {
    viewbase* camera = addressed_camera(id, option, all, true);
    if (camera == nullptr) return ZYRAERR_INVALIDVIEW;
    return camera->prop_getvalue(proper, value, option, all);
  }
  result error = ZYRA_OK;
  const zyra_property* property = find_property(error, id, option, all, 0);
  if (property == nullptr) return error;
  if (!property->get_attribute().has(prop_attr::has_views)) return viewbase::prop_getvalue(id, value, option, all);
  double first = 0;
  if (subview(0).prop_getvalue(id, first, option, all).failed()) return ZYRAERR_VALUEBYVIEW;
  if (!is_image_offset(id)) {
    for (int32_t index = 1; index < k_viewCount; ++index) {
      double other = 0;
      if (subview(index).prop_getvalue(id, other, option, all).failed() || other != first) return ZYRAERR_VALUEBYVIEW;
    }
  }
  value = first;
  return ZYRA_OK;
}

// The host's read takes the pair's routing: a view index reads that camera, and a per-camera
// value reads both. A value the cameras answered leaves the pair's own property uncommitted. A
// read that asks a direction is refused as any camera refuses it, before it is routed.
result viewmulti::read_hostvalue(uint32_t id, double& value, int32_t option, zyra_property*& read) {
  if (has_direction(option)) return ZYRAERR_INVALIDPARAM;
  if (view_index_of(id) == 0) {
    result error = ZYRA_OK;
    const zyra_property* property = find_property(error, id, option, false, 0);
    if (property == nullptr) return error;
    if (!property->get_attribute().has(prop_attr::has_views)) return viewbase::read_hostvalue(id, value, option, read);
  }
  m_readAnsweredElsewhere = true;
  return prop_getvalue(id, value, option, false);
}

result viewmulti::prop_setvalue(uint32_t id, double value, int32_t option, bool all) {
  const bool restarting = suspend_for_exposure_change(id, value, option, all);
  const result written = route_write(id, value, option, all);
  if (restarting) resume_after_exposure_change();
  return written;
}

result viewmulti::route_write(uint32_t id, double value, int32_t option, bool all) {
  const uint32_t proper = id & ~prop_id_bits::view;
  const uint32_t element = id & prop_id_bits::element;
  result error = ZYRA_OK;
  if (view_index_of(id) != 0) {
    viewbase* camera = addressed_camera(id, option, all);
    if (camera == nullptr) return ZYRAERR_INVALIDVIEW;
    ZYRA_TRY(camera->prop_setvalue(proper, value, option, all));
    zyra_property* own = find_property(error, proper, option, all, 0);
    return own != nullptr ? set_propertyvalue(own, element, value) : result{ZYRA_OK};
  }
  zyra_property* property = find_property(error, id, option, all, 0);
  if (property == nullptr) return error;
  const auto toEach = [&](viewbase& view) { return view.prop_setvalue(id, value, option, all); };
  if (is_combined_owned(*property)) {
    if (id == prop_id::exposure_time) ZYRA_TRY(last_to_first_until_refused(toEach));
    return viewbase::prop_setvalue(id, value, option, all);
  }
  // The 1394 pair's camera-specific property is written to the camera that has it.
  const bool specific = is_camera_specific(id);
  ZYRA_TRY(last_to_first([&](viewbase& view) {
    const result one = toEach(view);
    return specific && one.code() == ZYRAERR_INVALIDPROPERTY ? result{ZYRA_OK} : one;
  }));
  raise_changes_after_write(*property);
  ZYRA_TRY(update_properties());
  const result set = set_propertyvalue(property, element, value);
  const flags<prop_attr> attr = property->get_attribute();
  if (set.succeeded() && attr.has(prop_attr::writable) && !attr.has(prop_attr::has_views) &&
      !property->get_attribute2().has(k_noCommittedCopy))
    property->set_aux_value(value);
  if (mode() == combine_mode::private_frames_rows) select_view_by_readout();
  return set;
}

void viewmulti::raise_changes_after_write(const zyra_property& property) {
  const flags<prop_group> group{property.get_group()};
  if (group.has_any(k_derivedValues)) m_changes.raise(prop_group::timing, flags<prop_group>{});
  if (group.has_any(k_geometryGroups)) m_changes.raise(k_geometryRefresh);
  if (group.has(prop_group::back_focus)) m_changes.raise(prop_group::back_focus);
}

// A refused write answers the refusal, with the value the camera keeps; a write that took answers
// with the value read back.
result viewmulti::prop_setgetvalue(uint32_t id, double& value, int32_t option, bool all) {
  const result set = prop_setvalue(id, value, option, all);
  double present = value;
  if (prop_getvalue(id, present, option, all).succeeded()) value = present;
  return set;
}

result viewmulti::get_propertyarray(uint32_t id, int32_t& kind, void*& pointer, int32_t& count) {
  if (view_index_of(id) == 0) return ZYRAERR_INVALIDPROPERTY;
  viewbase* camera = addressed_camera(id, 0, true);
  if (camera == nullptr) return ZYRAERR_INVALIDVIEW;
  return camera->get_propertyarray(id & ~prop_id_bits::view, kind, pointer, count);
}

result viewmulti::read_propertyvalue(zyra_property* property, uint32_t id) {
  const uint32_t proper = id & ~prop_id_bits::view;
  result answer = ZYRAERR_NOCAMERA;
  bool any = false;
  for (subview_entry& entry : m_views) {
    result error = ZYRA_OK;
    zyra_property* own = entry.subview->find_property(error, proper, 0, true, 0);
    if (own == nullptr) continue;
    answer = entry.subview->read_propertyvalue(own, proper);
    any = any || answer.succeeded();
  }
  result error = ZYRA_OK;
  zyra_property* combined = property != nullptr ? property : find_property(error, proper, 0, true, 0);
  if (combined != nullptr) {
    camera_property_locks held(*this);
    refresh_property(*combined);
  }
  return any ? result{ZYRA_OK} : answer;
}

// The capability words are what both cameras can do, the function word among them; the words
// beyond the first six are the combined camera's own and stay open.
result viewmulti::update_capabilities() {
  uint32_t* const words[] = {&m_legacyCaps,   &m_legacyCapsExtra, &m_datatypeCaps,
                             &m_bitstypeCaps, &m_binningCaps,     &m_functionCaps};
  for (uint32_t* word : words) *word = ~0u;
  m_eventCaps = flags<host_event>{static_cast<host_event>(~0u)};
  m_regionDataCaps = m_lutDataCaps = m_deviceMemoryCaps = m_userMemoryCaps = m_grabberDataCaps = m_frameOptionCaps =
      ~0u;
  for (subview_entry& entry : m_views) {
    viewbase& view = *entry.subview;
    view.update_capabilities().ignore();  // a camera that cannot tell keeps the words it had
    m_legacyCaps &= view.m_legacyCaps;
    m_legacyCapsExtra &= view.m_legacyCapsExtra;
    m_datatypeCaps &= view.m_datatypeCaps;
    m_bitstypeCaps &= view.m_bitstypeCaps;
    m_binningCaps &= view.m_binningCaps;
    m_functionCaps &= view.m_functionCaps;
    m_eventCaps &= view.m_eventCaps;
  }
  return ZYRA_OK;
}

result viewmulti::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (m_activeView != nullptr) {
    ZYRA_TRY(m_activeView->get_subarray_limits(limits, horizontal, vertical));
    if (mode() == combine_mode::private_frames_rows && horizontal == 1 && limits.h_size.step < k_rowsPairWidthStep)
      limits.h_size.step = k_rowsPairWidthStep;
    return ZYRA_OK;
  }
  ZYRA_TRY(subview(0).get_subarray_limits(limits, horizontal, vertical));
  for (int32_t index = 1; index < k_viewCount; ++index) {
    subarraylimits other{};
    int32_t otherH = horizontal;
    int32_t otherV = vertical;
    ZYRA_TRY(subview(index).get_subarray_limits(other, otherH, otherV));
    if (!same_limits(limits, other)) return ZYRAERR_NEWAPIREQUIRED;
  }
  return ZYRA_OK;
}

}  // namespace zyra
