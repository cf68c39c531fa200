// The combined camera's property list, built when it opens: every property that either camera or
// the combined camera offers, with attributes and values taken from the cameras.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "multiview/combined_view.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

constexpr int32_t k_legacyTriggerNormal = 1;

constexpr flags<prop_attr> k_readableInfo = prop_attr::readable | prop_attr::not_fixed;
constexpr flags<prop_attr> k_settable = prop_attr::readable | prop_attr::writable;

// Trigger settings that an internal trigger leaves without effect.
constexpr uint32_t k_externalTriggerIds[] = {prop_id::trigger_active, prop_id::trigger_mode, prop_id::trigger_polarity,
                                             prop_id::trigger_connector};

}  // namespace

void viewmulti::offer_own_properties() {
  if (mode() != combine_mode::private_frames_rows) {
    m_properties.host(prop_index::number_of_view)->set_attribute(k_readableInfo);
    m_offersViewCount = true;
  }
  m_properties.host(prop_index::trigger_source)->set_attribute(k_settable);
  if (mode() != combine_mode::two_streams) return;
  zyra_property& sync = *m_properties.host(prop_index::synchronous_multi_view_exposure);
  if (m_syncExposureSupported) {
    sync.set_attribute(k_settable | prop_attr::not_fixed);
    sync.add_modevalue(pair_exposure::together);
    sync.add_modevalue(pair_exposure::each);
    if (m_rebuilding) {
      sync.set_value(pair_exposure::together);
      sync.set_default(pair_exposure::together);
    }
  } else {
    // The one value it offers: each camera exposes for itself.
    sync.set_attribute(k_readableInfo);
    sync.add_modevalue(pair_exposure::each);
    if (m_rebuilding) {
      sync.set_value(pair_exposure::each);
      sync.set_default(pair_exposure::each);
    }
  }
  sync.clear_busyflag();
}

// Every id that a camera or the combined camera lists, the cameras' first, each once, in the
// combined table's order.
std::vector<effective_entry> viewmulti::collect_listed() {
  std::unordered_set<uint32_t> seen;
  std::vector<bool> taken(property_slot_count, false);
  const auto take = [&](const effective_list& list) {
    for (const effective_entry& entry : list) {
      const uint32_t id = static_cast<uint32_t>(entry.id);
      if (id == prop_id::placeholder || !seen.insert(id).second) continue;
      const size_t index = static_cast<size_t>(entry.index);
      const zyra_property* own = m_properties.device(index);
      if (own != nullptr && own->get_id() == id) taken[index] = true;
    }
  };
  for (subview_entry& entry : m_views) take(entry.subview->m_effective);
  take(m_effective);
  std::vector<effective_entry> listed;
  for (size_t index = 0; index < property_slot_count; ++index)
    if (taken[index])
      listed.push_back(
          {.id = static_cast<int32_t>(m_properties.device(index)->get_id()), .index = static_cast<int32_t>(index)});
  return listed;
}

// The first camera that has the property gives it whole; the others widen what it holds.
void viewmulti::merge_from_subviews(zyra_property& property, bool markViews) {
  bool first = true;
  for (subview_entry& entry : m_views) {
    result error = ZYRA_OK;
    const zyra_property* own = entry.subview->find_property(error, property.get_id(), 0, true, 0);
    if (own == nullptr) continue;
    if (first)
      property.copy_attributes(*own, true);
    else
      property.merge_from(*own, markViews);
    first = false;
  }
}

void viewmulti::derive_listed(zyra_property& property) {
  const uint32_t id = property.get_id();
  const bool owned = is_combined_owned(property);
  if (property_merge_class(property) == merge_class::maximum ||
      (owned && (id == prop_id::exposure_time || id == prop_id::internal_frame_interval))) {
    merge_from_subviews(property, m_offersViewCount);
    property.remove_attribute(prop_attr::has_views);
  } else if (owned) {
    return;
  } else if (is_camera_specific(id)) {
    copy_attributes_from_subviews(property);
  } else if (is_per_camera(property)) {
    merge_from_subviews(property, m_offersViewCount);
    if (m_offersViewCount && (id == prop_id::image_top_offset_bytes || id == prop_id::buffer_top_offset_bytes))
      property.add_attribute(prop_attr::has_views);
  } else {
    merge_from_subviews(property, false);
  }
}

// Each camera that has the property in turn gives it whole, with its committed value and value
// list: the last one wins.
void viewmulti::copy_attributes_from_subviews(zyra_property& property) {
  for (int32_t index = 0; index < k_viewCount; ++index)
    if (const zyra_property* own = subview_property(index, property.get_id())) property.copy_attributes(*own, true);
  if (!trigger_is(propvalue::trigger_source::internal)) return;
  for (const uint32_t id : k_externalTriggerIds)
    if (property.get_id() == id) property.set_effective(false);
}

// The range that both cameras take, and the largest (or smallest) of their values. The cameras
// work these values out anew from their settings, whether or not the device may also change them
// by itself, so the combined camera always takes the value: a value kept from the list build would
// answer the host a blanking that neither camera has any more.
void viewmulti::take_extreme(zyra_property& property, bool largest) {
  bool any = false;
  double extreme = 0;
  for (int32_t index = 0; index < k_viewCount; ++index) {
    const zyra_property* own = subview_property(index, property.get_id());
    if (own == nullptr) continue;
    if (!any) {
      property.copy_attributes(*own, true);
      extreme = own->get_value();
    } else {
      property.intersect_range(*own);
      extreme = largest ? std::max(extreme, own->get_value()) : std::min(extreme, own->get_value());
    }
    any = true;
  }
  if (!any) return;
  if (!is_combined_owned(property) && is_per_camera(property)) property.add_attribute(prop_attr::has_views);
  property.set_value(extreme, 0, true);
}

// A frame record holds camera 1's record and the other cameras' images.
void viewmulti::refresh_record_frame(zyra_property& property) {
  const zyra_property* first = subview_property(0, property.get_id());
  if (first == nullptr) return;
  double value = first->get_value();
  double most = first->get_max();
  if (m_activeView != nullptr) {
    const zyra_property* own = m_activeView->m_properties.device(prop_index::record_fixed_bytes_per_frame);
    value = own != nullptr ? own->get_value() : 0;
    most = own != nullptr ? own->get_max() : 0;
  } else {
    for (int32_t index = 1; index < k_viewCount; ++index) {
      if (const zyra_property* image = subview_property(index, prop_id::image_framebytes)) {
        value += image->get_value();
        most += image->get_max();
      }
    }
  }
  if (m_rebuilding) {
    property.copy_attributes(*first, false);
    property.set_range(0, most, property.get_step());
  }
  property.set_value(value, 0, true);
}

// The pair keeps its own exposure and frame interval, but the cameras round what they are given
// and allow writes while they capture or not: both follow the cameras, as when the list was built.
// Holding the host's unrounded exposure would answer one that neither camera has, and the frame
// interval worked out from it would reach camera 1 in the middle of a restart.
void viewmulti::follow_cameras(zyra_property& property) {
  merge_from_subviews(property, m_offersViewCount);
  property.remove_attribute(prop_attr::has_views);
}

void viewmulti::refresh_property(zyra_property& property) {
  const uint32_t id = property.get_id();
  switch (property_merge_class(property)) {
    case merge_class::maximum:
      take_extreme(property, true);
      break;
    case merge_class::minimum:
      take_extreme(property, false);
      break;
    case merge_class::size_sum:
      refresh_size_sum(property);
      break;
    case merge_class::offset:
      refresh_offsets(property,
                      id == prop_id::image_top_offset_bytes ? prop_id::image_framebytes : prop_id::buffer_framebytes);
      break;
    case merge_class::record_frame:
      refresh_record_frame(property);
      break;
    case merge_class::owned:
      if (m_rebuilding && id == prop_id::synchronous_multi_view_exposure) property.set_value(property.get_default());
      if (id == prop_id::exposure_time || id == prop_id::internal_frame_interval) {
        // Whether the cameras have one exposure or one each is the trigger synchronisation's to say.
        const bool eachCamera = property.get_attribute().has(prop_attr::has_views);
        follow_cameras(property);
        if (eachCamera && id == prop_id::exposure_time) property.add_attribute(prop_attr::has_views);
      }
      break;
    case merge_class::per_view:
      merge_from_subviews(property, true);
      break;
    case merge_class::copied:
      copy_attributes_from_subviews(property);
      break;
  }
  // The cameras' trigger source may be busy while they capture; the pair's answers at once.
  if (mode() == combine_mode::two_streams && id == prop_id::trigger_source) property.clear_busyflag();
}

// An owned value is the combined camera's own; a per-camera value is stored by each camera's own
// rule into the combined property.
result viewmulti::store_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  result answer = ZYRA_OK;
  for (subview_entry& entry : m_views) {
    if (is_combined_owned(*property))
      property->set_value(value, static_cast<int32_t>(element & prop_id_bits::element), true);
    else if (is_per_camera(*property))
      answer = entry.subview->store_propertyvalue(property, element, value);
  }
  return answer;
}

zyra_property* viewmulti::subview_property(int32_t index, uint32_t id) {
  result error = ZYRA_OK;
  return subview(index).find_property(error, id, 0, true, 0);
}

// The combined frame holds the cameras' images one after the other: its size is their sum, unless
// one camera acts alone.
void viewmulti::refresh_size_sum(zyra_property& property) {
  const uint32_t id = property.get_id();
  double value = 0;
  double most = 0;
  for (int32_t index = 0; index < k_viewCount; ++index) {
    const zyra_property* own = subview_property(index, id);
    if (own == nullptr || (m_activeView != nullptr && &subview(index) != m_activeView)) continue;
    // Read as the camera answers it: a camera may bring its frame sizes up to date only when read.
    double size = 0;
    value += subview(index).prop_getvalue(id, size, 0, true).succeeded() ? size : own->get_value();
    most += own->get_max();
  }
  if (m_rebuilding) {
    if (const zyra_property* first = subview_property(0, id); first != nullptr) property.copy_attributes(*first, false);
  }
  // The range is the one listed, unless the cameras' frames outgrew it (a deeper pixel type): the
  // sum must stand, or the host reads a frame smaller than it locks.
  if (m_rebuilding || value > property.get_max()) property.set_range(0, std::max(most, value), 0);
  // The sum is the combined camera's own value, whatever the cameras' merge marked: a read without
  // a view index answers it.
  property.remove_attribute(prop_attr::has_views);
  property.set_value(value);
}

// Each camera's image starts where the images of the cameras before it end; the combined image
// starts at 0.
void viewmulti::refresh_offsets(zyra_property& property, uint32_t sizeId) {
  const uint32_t id = property.get_id();
  const bool stacked = mode() != combine_mode::private_frames_rows && m_activeView == nullptr;
  double before = 0;
  double mostBefore = 0;
  for (int32_t index = 0; index < k_viewCount; ++index) {
    zyra_property* offset = subview_property(index, id);
    const zyra_property* size = subview_property(index, sizeId);
    if (offset != nullptr) {
      const double at = stacked ? before : 0;
      // As for the sizes: the listed range, unless the frames before this camera's outgrew it.
      if (m_rebuilding || at > offset->get_max()) offset->set_range(0, std::max(mostBefore, at), 0);
      offset->set_value(at);
    }
    if (size != nullptr) {
      before += size->get_value();
      mostBefore += size->get_max();
    }
  }
  if (m_rebuilding) {
    if (const zyra_property* first = subview_property(0, id); first != nullptr) property.copy_attributes(*first, false);
    property.set_range(0, mostBefore, 0);
    if (m_offersViewCount) property.add_attribute(prop_attr::has_views);
  }
  property.set_value(0);
}

void viewmulti::refresh_frame_sizes() {
  for (const uint32_t index : {prop_index::image_framebytes, prop_index::buffer_framebytes})
    refresh_size_sum(*m_properties.host(index));
  refresh_offsets(*m_properties.host(prop_index::image_top_offset_bytes), prop_id::image_framebytes);
  refresh_offsets(*m_properties.host(prop_index::buffer_top_offset_bytes), prop_id::buffer_framebytes);
  for (int32_t index = 0; index < k_viewCount; ++index) {
    subview_entry& entry = m_views[static_cast<size_t>(index)];
    const zyra_property* image = subview_property(index, prop_id::image_framebytes);
    const zyra_property* buffer = subview_property(index, prop_id::buffer_framebytes);
    entry.image_framebytes = image != nullptr ? static_cast<int32_t>(image->get_value()) : 0;
    entry.buffer_framebytes = buffer != nullptr ? static_cast<int32_t>(buffer->get_value()) : 0;
  }
  store_pair_format();
}

result viewmulti::init_propertylist() {
  offer_own_properties();
  refresh_sharedattrs(true, true);  // listed from the start
  ZYRA_TRY(viewbase::init_propertylist());
  std::vector<effective_entry> listed = collect_listed();
  const bool split = subview(0).m_state.has(view_state::table_split) && subview(1).m_state.has(view_state::table_split);
  m_state.set(view_state::table_split, split);
  if (m_rebuilding) {
    for (const effective_entry& entry : listed) derive_listed(*m_properties.device(static_cast<size_t>(entry.index)));
    if (mode() == combine_mode::two_streams) m_properties.host(prop_index::trigger_source)->clear_busyflag();
  }
  refresh_geometry(true, true);
  refresh_frame_sizes();
  m_effective.assign(std::move(listed));
  set_triggermode(k_legacyTriggerNormal).ignore();  // a camera without the older trigger keeps its own
  if (m_offersViewCount) m_properties.host(prop_index::number_of_view)->set_value(k_viewCount);
  m_rebuilding = false;
  return ZYRA_OK;
}

}  // namespace zyra
