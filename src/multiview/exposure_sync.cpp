// Exposure and trigger settings that the combined camera keeps itself: whether the two-stream pair
// has one exposure for both cameras or one each, and the values the host set for it.

#include "multiview/combined_view.h"
#include "viewcore/device_values.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

// SYNCHRONOUS MULTI VIEW EXOPSURE and INTERNAL TRIGGER HANDLING share these codes.
constexpr int32_t k_exposureTogether = 2;
constexpr int32_t k_exposureEach = 1;
// The combine kind whose cameras never switch their own synchronous exposure.
constexpr int32_t k_kindWithoutCameraSync = 4;

constexpr flags<prop_group> k_triggerTailGroups = prop_group::trigger | prop_group::exposure | prop_group::timing;

int32_t handling_for(double syncValue) {
  return truncated_int(syncValue) == k_exposureTogether ? k_exposureTogether : k_exposureEach;
}

}  // namespace

bool viewmulti::is_sync_writable() {
  const zyra_property* sync = m_properties.host(prop_index::synchronous_multi_view_exposure);
  return sync != nullptr && sync->is_writable();
}

result viewmulti::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  const int32_t e = static_cast<int32_t>(element & prop_id_bits::element);
  switch (property->get_id()) {
    case prop_id::exposure_time:
      property->set_value(value, e, true);
      if (mode() == combine_mode::private_frames_1394)
        for (subview_entry& entry : m_views) entry.subview->m_changes.raise(prop_group::exposure, flags<prop_group>{});
      return trigger_tail(ZYRA_OK);
    case prop_id::synchronous_multi_view_exposure: {
      property->set_value(value, e, true);
      zyra_property* handling = m_properties.host(prop_index::internal_trigger_handling);
      if (handling != nullptr && handling->is_writable()) {
        const int32_t code = handling_for(value);
        for (subview_entry& entry : m_views)
          entry.subview->prop_setvalue(prop_id::internal_trigger_handling, code, 0, true).ignore();
        handling->set_value(code, 0, true);
      }
      return trigger_tail(ZYRA_OK);
    }
    case prop_id::internal_trigger_handling:
      if (!is_sync_writable()) return ZYRA_OK;
      m_properties.host(prop_index::synchronous_multi_view_exposure)->set_value(handling_for(value), 0, true);
      return sync_triggeractive();
    case prop_id::image_pixel_type: {
      const result answer = set_datatype(pixeltype_to_datatypebit(value));
      if (answer.succeeded()) property->set_value(value, e, true);
      return answer;
    }
    case prop_id::internal_frame_interval:
      return ZYRA_OK;
    case prop_id::trigger_source:
      if (!is_sync_writable()) return ZYRA_OK;
      ZYRA_TRY(sync_triggeractive());
      return trigger_tail(ZYRA_OK);
    default:
      if (property->get_id() == prop_id::active_view_index) return set_activeview(property, value);
      return viewbase::set_propertyvalue(property, element, value);
  }
}

// After a change of exposure or trigger: the combined camera's trigger state is marked anew and
// the groups that follow it are refreshed.
result viewmulti::trigger_tail(result sofar) {
  if (!is_sync_writable()) return sofar;
  const result answer = sync_triggeractive();
  m_changes.raise(k_triggerTailGroups);
  return answer;
}

// Synchronous exposure takes effect on an internal or start trigger; while it does, the pair has
// one exposure, otherwise each camera its own.
result viewmulti::sync_triggeractive() {
  if (mode() != combine_mode::two_streams) return ZYRA_OK;
  zyra_property& sync = *m_properties.host(prop_index::synchronous_multi_view_exposure);
  const bool effective = m_combineKind != k_kindWithoutCameraSync &&
                         (trigger_is(propvalue::trigger_source::internal) || is_triggermode_start());
  sync.set_effective(effective);
  zyra_property& exposure = *m_properties.host(prop_index::exposure_time);
  if (truncated_int(sync.get_value()) != k_exposureEach && effective)
    exposure.remove_attribute(prop_attr::has_views);
  else
    exposure.add_attribute(prop_attr::has_views);
  return ZYRA_OK;
}

}  // namespace zyra
