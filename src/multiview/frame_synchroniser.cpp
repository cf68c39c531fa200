// Which camera events reach the owner of the combined camera, and when.
#include "multiview/frame_synchroniser.h"

#include "viewcore/frame_window.h"

namespace zyra {
namespace {

bool has(const sync_context& context, sync_flag flag) { return (context.flags & static_cast<uint32_t>(flag)) != 0; }

constexpr uint32_t error_event = make_view_event(view_event::capture_error);

}  // namespace

template <typename Field>
frame_synchroniser::match frame_synchroniser::match_on(counter_table entries, Field field) {
  const int32_t value = entries[0]->*field;
  if (value < 0) return match::wait;
  match found = match::same;
  for (size_t k = 1; k < entries.size(); ++k) {
    if (entries[k]->*field == value) continue;
    if (entries[k]->event_count == value) {
      found = match::error;
      continue;
    }
    return match::wait;
  }
  return found;
}

void frame_synchroniser::exposure_end(subview_counters& entry, int32_t argument, const sync_context& context) {
  if (has(context, sync_flag::exposure_carries_number)) {
    if (entry.exposed_count < 0) entry.number_wrap = context.first_number_wrap;
    entry.exposed_count = argument;
  } else if (has(context, sync_flag::exposure_counts_lost)) {
    if (entry.exposed_count < 0) {
      entry.lost_frames = 0;
      entry.number_base = argument - 1;
      entry.number_wrap = context.first_number_wrap;
      entry.exposed_count = 1;
    } else {
      // The camera's number wraps while the count goes on through any number of turns, so the
      // step from the number expected is taken within one turn: a number far below the last one is
      // the next turn of the wrap, and the count never falls back to "no frame yet". One that falls
      // by half the wrap or less is a repeated or late number and counts as it stands; taken as a
      // turn it would put this camera nearly a whole wrap ahead of the other for good.
      const int32_t wrap = entry.number_wrap;
      int32_t step = argument - (entry.number_base + entry.exposed_count);
      if (wrap > 0) {
        step = ring_position(step, wrap);
        if (step >= wrap - wrap / 2) step -= wrap;
      }
      entry.lost_frames += step - 1;
      entry.exposed_count += step;
    }
    if (context.active >= 0 && context.untriggered_exposure && entry.trigger_fired == 0) ++entry.untriggered_frames;
    entry.trigger_fired = 0;
  } else {
    ++entry.exposed_count;
  }
}

// An error of one camera passes once every camera has either reported an error at that count or
// transferred the frame.
bool frame_synchroniser::other_event_matches(counter_table entries, subview_counters& reporter) {
  reporter.event_count = reporter.exposed_count;
  const int32_t at = reporter.event_count;
  if (at < 0) return false;
  for (const subview_counters* entry : entries)
    if (entry->event_count != at && entry->transferred_count != at) return false;
  return true;
}

// The reporting camera's counters by the event's code. False ends the event here: it waits for the
// other camera, or it is never passed on. `passed` becomes the error event where a match says so.
bool frame_synchroniser::update_counters(counter_table entries, int32_t index, uint32_t event,
                                         const sync_context& context, sync_actions& actions, uint32_t& passed) {
  subview_counters& entry = *entries[static_cast<size_t>(index)];
  const bool both = context.active < 0;
  const int32_t argument = view_event_argument(event);
  const auto matched = [&](match found) {
    if (found == match::wait) return false;
    if (found == match::error) passed = error_event;
    return true;
  };
  switch (view_event_code(event)) {
    case view_event::exposure_end:
      actions.reset_frame_event = true;
      exposure_end(entry, argument, context);
      actions.stamp_exposure = true;
      return !both || matched(match_on(entries, &subview_counters::exposed_count));
    case view_event::frame_transferred:
      if (both && has(context, sync_flag::ready_carries_number)) return false;
      entry.transferred_count = context.exposure_with_frame ? entry.transferred_count + 1 : entry.exposed_count.load();
      actions.stamp_transfer = true;
      if (!both || !matched(match_on(entries, &subview_counters::transferred_count))) return false;
      // Only an error reaches the owner; the transfer itself sets the frame event.
      actions.set_frame_event = true;
      if (passed == error_event) actions.pass = passed;
      return false;
    case view_event::frames_captured:
      entry.ready_count = entry.transferred_count;
      return !both || matched(match_on(entries, &subview_counters::ready_count));
    case view_event::frame_counter:
      entry.ready_count =
          both && has(context, sync_flag::ready_carries_number) ? argument : entry.transferred_count.load();
      if (context.private_frames || context.direct_frames)
        actions.store_grabber_frame = true;
      else if (context.subview_buffers)
        actions.signal_job = k_frameReadyJob;
      return true;
    case view_event::calib_frame_copied:
      if (context.has_worker && entry.queued_slot != entry.copied_slot) {
        entry.copied_slot = entry.queued_slot;
        actions.signal_job = k_frameCopiedJob;
      }
      return false;
    case view_event::calib_frame_done:
      return false;
    case view_event::grabber_event16:
      if (context.any_capturing) return false;
      actions.refresh_triggers = true;
      return true;
    case view_event::parent_frame_complete:
      if (context.has_worker) actions.signal_job = k_sharedFrameJob;
      return false;
    case view_event::capture_stopped:
      entry.stopped = 1;
      if (!both) return true;
      for (const subview_counters* each : entries)
        if (each->stopped != 1) return false;
      actions.wait_capture_stop = true;
      return true;
    case view_event::stop_internal:
    case view_event::watchdog_reset:
      return true;
    default:
      if (both && !other_event_matches(entries, entry)) return false;
      passed = error_event;
      actions.set_frame_event = true;
      return true;
  }
}

// Frame events go to the frame assembly, or from the active camera to the owner; the others reach
// the owner from both cameras together or from the active one, the watchdog's from either.
void frame_synchroniser::pass_on(uint32_t passed, int32_t index, const sync_context& context, sync_actions& actions) {
  const bool both = context.active < 0;
  const bool from_active = context.active == index;
  const view_event code = view_event_code(passed);
  if (code == view_event::frames_captured || code == view_event::frame_counter) {
    if (!both) {
      if (from_active) {
        actions.frame_transferred = !context.single_camera;
        actions.pass = passed;
      }
    } else if (context.has_worker) {
      if (!context.subview_buffers) actions.signal_job = k_frameReadyJob;
    } else {
      actions.run_frameready_job = true;
    }
    return;
  }
  if (code == view_event::watchdog_reset || both || from_active) actions.pass = passed;
}

sync_actions frame_synchroniser::on_event(counter_table entries, int32_t index, uint32_t event,
                                          const sync_context& context) {
  sync_actions actions;
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return actions;
  uint32_t passed = event;
  if (update_counters(entries, index, event, context, actions, passed)) pass_on(passed, index, context, actions);
  return actions;
}

}  // namespace zyra
