// Exposure and trigger settings that the combined camera keeps itself: whether the two-stream pair
// has one exposure for both cameras or one each, and the values the host set for it.

#include <algorithm>
#include <cmath>
#include <optional>

#include "multiview/combined_view.h"
#include "platform/time.h"
#include "viewcore/device_values.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

// The combine kind whose cameras never switch their own synchronous exposure.
constexpr int32_t k_kindWithoutCameraSync = 4;

constexpr flags<prop_group> k_triggerTailGroups = prop_group::trigger | prop_group::exposure | prop_group::timing;

int32_t handling_for(double syncValue) {
  return truncated_int(syncValue) == pair_exposure::together ? pair_exposure::together : pair_exposure::each;
}

}  // namespace

namespace {

// Acquisition commands of camera 1 around an exposure change: hold the acquisition, and go on.
constexpr int32_t k_holdAcquisition = 256;
constexpr int32_t k_continueAcquisition = 512;

bool changes_the_exposure(uint32_t id) {
  return id == prop_id::exposure_time || id == prop_id::light_mode || id == prop_id::sensitivity;
}

// A camera that refuses to resume stays held and gives no frame again, though the write is in:
// the host that waits for frames hears the refusal instead of waiting out its time.
void resume_after_hold(viewbase& pair, viewbase& first, callback_fromview* owner) {
  if (const result resumed = pair.resume_acquisition(0); resumed.failed() && owner != nullptr)
    owner->set_wait_error(resumed);
  first.send_acquisitioncommand(k_continueAcquisition).ignore();
}

}  // namespace

// The cameras expose together from one internal trigger: a new exposure must not reach one camera
// between two frames of the other. So camera 1 holds its acquisition, both suspend theirs and the
// frame that is being read out ends first. A value that the property already holds changes
// nothing and restarts nothing.
bool viewmulti::suspend_for_exposure_change(uint32_t id, double value, int32_t option, bool all) {
  if (mode() != combine_mode::two_streams) return false;
  const uint32_t proper = id & ~(prop_id_bits::view | prop_id_bits::element);
  if (!changes_the_exposure(proper)) return false;
  const int32_t camera = static_cast<int32_t>((id & prop_id_bits::view) >> prop_id_bits::view_shift);
  if (camera > k_viewCount) return false;
  viewbase& target = camera == 0 ? static_cast<viewbase&>(*this) : subview(camera - 1);
  result error = ZYRA_OK;
  const zyra_property* property = target.find_property(error, proper, option, all, 0);
  if (property == nullptr) return false;
  const bool alwaysWritten = property->get_attribute().has_any(prop_attr::is_volatile | prop_attr::write_always) ||
                             property->get_attribute2().has(prop_attr2::write_unchanged);
  if (!alwaysWritten) {
    double held = property->get_value();
    if (!property->step_value(held, 0)) held = property->get_value();
    if (held == value) return false;
  }
  if (readable_int(m_properties, prop_index::trigger_source) != propvalue::trigger_source::internal || !is_capturing())
    return false;
  subview(0).send_acquisitioncommand(k_holdAcquisition).ignore();  // the suspend steps tell
  result suspended = suspend_acquisition(0);
  if (suspended.succeeded()) suspended = suspend_acquisition(1);
  if (suspended.failed()) {
    // Left suspended, the capture would deliver no frame again while the write answers success.
    resume_after_hold(*this, subview(0), m_owner);
    return false;
  }
  wait_readouttime();
  return true;
}

// Once the new exposure is in, the frames of the old one have left every camera, the counts start
// again from "no frame yet", and the capture goes on. The counts start before the cameras resume:
// a camera that runs on its own trigger exposes at once, and an exposure that one camera counted
// before the reset and the other after it would keep the two a frame apart for the rest of the
// capture.
void viewmulti::resume_after_exposure_change() {
  double longest = 0;
  for (int32_t camera = 0; camera < k_viewCount; ++camera) {
    double seconds = 0;
    if (subview(camera).prop_getvalue(prop_id::timing_readout_time, seconds, 0, true).failed()) {
      if (camera > 0) break;
      seconds = 0;
    }
    longest = std::max(longest, seconds);
  }
  platform::sleep_ms(static_cast<uint32_t>(std::ceil(std::clamp(longest, 0.0, 60.0) * 1000)) + 1);
  // With the counts, the last frame both cameras made ready is "none" again, or no count would be
  // above it until the cameras got back to where they were.
  reset_entries(entry_reset::restart);
  resume_after_hold(*this, subview(0), m_owner);
}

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
      if (flags<prop_group>{property->get_group()}.has(prop_group::system)) return set_activeview(property, value);
      return ZYRA_OK;
  }
}

// After a change of exposure or trigger: the cameras take the trigger activity anew, the frame
// timing follows, and the two-stream pair's first camera runs at the combined frame interval.
result viewmulti::trigger_tail(result sofar) {
  if (!is_sync_writable()) return sofar;
  const result answer = sync_triggeractive();
  refresh_frametiming(true, m_rebuilding);
  if (mode() == combine_mode::two_streams)
    if (const std::optional<double> interval = readable_value(m_properties, prop_index::internal_frame_interval))
      subview(0).set_frameinterval(*interval).ignore();  // the interval read back below shows what it took
  m_changes.raise(k_triggerTailGroups, k_triggerTailGroups);
  return answer;
}

// The pair's frame interval under an internal or software start trigger: with synchronous exposure
// each frame takes the longer readout and the exposure, otherwise the longer trigger interval.
void viewmulti::refresh_frametiming(bool values, bool /*attributes*/) {
  if (!values) return;
  if (!trigger_is(propvalue::trigger_source::internal) &&
      !(trigger_is(propvalue::trigger_source::software) && is_triggermode_start()))
    return;
  const std::optional<int32_t> handling = readable_int(m_properties, prop_index::internal_trigger_handling);
  const bool together =
      handling ? *handling == pair_exposure::together
               : readable_int(m_properties, prop_index::synchronous_multi_view_exposure) == pair_exposure::together;
  double interval = 0;
  for (subview_entry& entry : m_views) {
    double each = 0;
    if (together) {
      if (entry.subview->calc_readouttime(each).failed()) continue;
    } else if (const std::optional<double> least =
                   readable_value(entry.subview->m_properties, prop_index::timing_min_trigger_interval)) {
      each = *least;
    }
    interval = std::max(interval, each);
  }
  if (together) interval += readable_value(m_properties, prop_index::exposure_time).value_or(0);
  if (mode() == combine_mode::two_streams) {
    subview(0).set_frameinterval(interval).ignore();  // the camera's own interval is read back
    subview(0).get_frameinterval(interval).ignore();
  } else if (mode() != combine_mode::shared_frames) {
    subview(0).get_frameinterval(interval).ignore();
  }
  if (zyra_property* own = m_properties.host(prop_index::internal_frame_interval)) own->set_value(interval, 0, true);
}

// Synchronous exposure takes effect on an internal or start trigger, with the cameras reading out
// together; otherwise each camera takes its trigger on the level or edge with its own exposure.
result viewmulti::sync_triggeractive() {
  if (mode() != combine_mode::two_streams) return ZYRA_OK;
  namespace act = propvalue::trigger_active;
  zyra_property& sync = *m_properties.host(prop_index::synchronous_multi_view_exposure);
  const int32_t s = truncated_int(sync.get_value());
  const bool internal = trigger_is(propvalue::trigger_source::internal);
  const bool start = is_triggermode_start();
  int32_t d = truncated_int(m_properties.host(prop_index::trigger_active)->get_aux_value());
  bool together = false;
  bool effective = false;
  if (m_combineKind == k_kindWithoutCameraSync) {
    if (m_rebuilding) d = act::edge;
  } else if (internal || start) {
    if (s == pair_exposure::each) {
      d = m_edgeTrigger ? act::edge : act::level;
    } else {
      d = act::syncreadout;
      together = true;
    }
    effective = true;
  }
  sync.set_effective(effective);
  const bool startMode = readable_int(m_properties, prop_index::trigger_mode) == propvalue::trigger_mode::start;
  result answer = ZYRA_OK;
  for (subview_entry& entry : m_views) {
    viewbase& camera = *entry.subview;
    answer = ZYRA_OK;
    const zyra_property* own = camera.m_properties.device(prop_index::trigger_active);
    // Under an external or software trigger the host's activity goes to a camera that offers it
    // with that source; one that does not keeps what its own driver chose for the source, since a
    // refusal here would fail the host's trigger write after both cameras had taken it.
    const bool offered = internal || effective || (own != nullptr && own->is_validvalue(d));
    if (!start && offered) {
      answer = camera.prop_setvalue(prop_id::trigger_active, d, 0, true);
      const bool noSyncReadout = own == nullptr || !own->is_validvalue(act::syncreadout);
      if (answer.failed() && internal && startMode && noSyncReadout) answer = ZYRA_OK;
    }
    if (m_combineKind != k_kindWithoutCameraSync && (internal || start)) camera.set_syncexposure(together);
  }
  zyra_property& exposure = *m_properties.host(prop_index::exposure_time);
  if (s != pair_exposure::each && sync.is_effective())
    exposure.remove_attribute(prop_attr::has_views);
  else
    exposure.add_attribute(prop_attr::has_views);
  return answer;
}

namespace {

// The older trigger codes that run the pair on its internal trigger.
bool is_internal_code(int32_t code) {
  return code == legacy_trigger::internal || code == legacy_trigger::tdi_internal || code == legacy_trigger::start;
}

}  // namespace

result viewmulti::get_triggermode(int32_t& code) {
  int32_t source = propvalue::trigger_source::internal;
  if (zyra_property* trigger = m_properties.host(prop_index::trigger_source);
      trigger != nullptr && trigger->is_readable()) {
    if (trigger->get_attribute().has(prop_attr::is_volatile))
      read_propertyvalue(trigger, prop_id::trigger_source).ignore();  // the value held is the answer then
    source = truncated_int(trigger->get_value());
  }
  if (source == propvalue::trigger_source::internal) {
    code = legacy_trigger::internal;
    return ZYRA_OK;
  }
  return active_or_first().get_triggermode(code);
}

// The two-stream pair takes the older trigger code as a trigger source on both cameras, with the
// trigger activity that suits it; a source that the cameras cannot be kept in step on is undone on
// the pair. Other pairs pass the code to each camera.
result viewmulti::set_triggermode(int32_t code) {
  int32_t current = 0;
  ZYRA_TRY(get_triggermode(current));
  if (!m_rebuilding && code == current) return ZYRA_OK;
  if (mode() != combine_mode::two_streams) {
    ZYRA_TRY(first_failure([code](viewbase& view) { return view.set_triggermode(code); }));
    ZYRA_TRY(update_properties());
    return viewbase::set_triggermode(code);
  }
  namespace ts = propvalue::trigger_source;
  const int32_t source = is_internal_code(code)             ? ts::internal
                         : code == legacy_trigger::software ? ts::software
                                                            : ts::external;
  zyra_property& trigger = *m_properties.host(prop_index::trigger_source);
  const double old = trigger.get_value();
  trigger.set_value(source, 0, true);
  for (subview_entry& entry : m_views)
    entry.subview->prop_setvalue(prop_id::trigger_source, source, 0, true).ignore();  // the activity below tells
  if (const result synced = sync_triggeractive(); synced.failed()) {
    trigger.set_value(old, 0, true);
    return synced;
  }
  ZYRA_TRY(viewbase::set_triggermode(code));
  const result answer = sync_triggeractive();
  ZYRA_TRY(update_properties());
  return answer;
}

}  // namespace zyra
