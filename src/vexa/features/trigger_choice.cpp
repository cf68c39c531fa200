// Which of the model's patterns a trigger setting selects, by sensor mode, source, mode and active.
#include "base/camera_options.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/trigger_group.h"

namespace zyra {
namespace {

namespace src = propvalue::trigger_source;
namespace act = propvalue::trigger_active;
namespace tmode = propvalue::trigger_mode;
namespace smode = propvalue::sensor_mode;
namespace ith = propvalue::internal_trigger_handling;

constexpr int32_t k_familyEdgeOnly = 11;  // every external normal trigger takes the edge pattern
constexpr int32_t k_progressiveLightSheet = 2;

// Builds a choice against the model's slots.
class chooser {
 public:
  explicit chooser(const vexa_camstate& camera) : m_camera(camera) {}
  // Runs the same can_take_pattern test that the apply step later runs on the returned slot, so a
  // slot guarded by this call is not turned down there.
  bool has(int slot) const { return can_take_pattern(m_camera, slot_number(slot)); }
  // Does not check that the model has the slot: an unavailable one reaches the apply step, which
  // then sends no pattern letters. With count false the apply step sends a trigger count of 1
  // instead of TRIGGER TIMES; with delay false it sends no delay time and marks TRIGGER DELAY as
  // not effective.
  trigger_choice slot(int n, bool count = false, bool delay = false) const {
    return {.slot = slot_number(n), .count = count, .delay = delay};
  }
  // The first slot, when the model has it, else the second.
  trigger_choice prefer(int first, int second) const { return slot(has(first) ? first : second); }
  // The empty slot means that no pattern fits, while the delay flag still travels with the choice.
  static trigger_choice none(bool delay = false) { return {.delay = delay}; }

 private:
  const vexa_camstate& m_camera;
};

trigger_choice choose_tdi(const chooser& c, const vexa_camstate& camera, const trigger_request& r) {
  switch (r.source) {
    case src::internal:
      return camera.m_capFlags.has(capability::line_rate_camera) ? c.prefer(24, 25) : c.slot(23);
    case src::software:
      return c.slot(29);
    case src::master_pulse:
      return c.slot(69);
    default:
      break;
  }
  // Tested before the active, so a start set to level still selects slot 28.
  if (r.mode == tmode::start) return c.slot(28);
  if (r.active == act::edge && c.has(20)) return c.slot(20);
  if (r.active == act::level && c.has(21)) return c.slot(21);
  // Takes whatever the two checks above let through: level on a model with slot 20 but not 21 ends
  // here, and the trigger count then applies.
  return c.slot(22, true);
}

trigger_choice choose_tdi_extended(const chooser& c, const trigger_request& r) {
  // Software and master pulse sources share the external patterns here, because only the internal
  // source is told apart.
  if (r.source == src::internal) return c.slot(27);
  return r.mode == tmode::start ? c.slot(30) : c.slot(26, true);
}

trigger_choice choose_line(const chooser& c, const trigger_request& r) {
  if (r.source == src::internal) return c.slot(35);
  switch (r.active) {
    case act::edge:
      return c.slot(32);
    case act::level:
      return c.slot(33);
    case act::syncreadout:
      return c.slot(34, true);
    default:
      // Point has no line pattern. When the source has just changed to external, the apply step
      // retries with normal mode on the edge, which gives slot 32.
      return chooser::none();
  }
}

trigger_choice choose_slit_line(const chooser& c, const trigger_request& r) {
  if (r.source == src::internal) return c.slot(39);
  if (r.active == act::edge) return c.slot(36);
  if (r.active == act::point) return c.slot(41);
  return chooser::none();
}

trigger_choice choose_progressive(const chooser& c, const vexa_camstate& camera, const trigger_request& r) {
  // Both conditions must hold; a camera that offers the letter but has another variant keeps the
  // plain slots.
  const bool sheet = offers(camera.m_cmdAMD, 'D') && camera.m_progressiveVariant == k_progressiveLightSheet;
  const auto variant = [&](int light_sheet, int plain) { return sheet ? light_sheet : plain; };
  switch (r.source) {
    case src::master_pulse:
      return c.slot(65);
    case src::internal:
      return c.slot(variant(55, 44));
    case src::software:
      return r.mode == tmode::start ? c.slot(variant(60, 47)) : c.slot(variant(59, 46));
    default:
      break;
  }
  // Unlike the edge and level choices below, the start carries no delay, so the delay goes out as
  // zero.
  if (r.mode == tmode::start) return c.slot(variant(58, 45));
  if (r.active == act::edge) return c.slot(variant(56, 42), false, true);
  if (r.active == act::level) return c.slot(variant(57, 43), false, true);
  return chooser::none(true);
}

trigger_choice choose_split_view(const chooser& c, const trigger_request& r) {
  switch (r.source) {
    case src::master_pulse:
      return c.slot(r.active == act::syncreadout ? 67 : 66);
    case src::internal:
      return c.slot(48);
    case src::software:
      if (r.mode == tmode::start) return c.slot(54);
      // The active plays no part for a software source; a mode other than start or burst takes
      // slot 53.
      return c.slot(r.mode == tmode::shiftroi_burst ? 62 : 53);
    default:
      break;
  }
  if (r.mode == tmode::start) return c.slot(52, false, true);
  if (r.mode == tmode::shiftroi_burst) return c.slot(61, false, true);
  switch (r.active) {
    case act::edge:
      return c.slot(49, false, true);
    case act::level:
      return c.slot(50, false, true);
    case act::syncreadout:
      // The only split view choice that uses the trigger count.
      return c.slot(51, true, true);
    default:
      return chooser::none(true);
  }
}

// Uses slots 55 to 60 like the light sheet variant of the progressive mode, but without testing
// the camera for it.
trigger_choice choose_dual_light_sheet(const chooser& c, const trigger_request& r) {
  switch (r.source) {
    case src::master_pulse:
      return c.slot(68);
    case src::internal:
      return c.slot(55);
    case src::software:
      return c.slot(r.mode == tmode::start ? 60 : 59);
    default:
      break;
  }
  if (r.mode == tmode::start) return c.slot(58);
  if (r.active == act::edge) return c.slot(56, false, true);
  if (r.active == act::level) return c.slot(57, false, true);
  return chooser::none(true);
}

trigger_choice choose_area_external(const chooser& c, const vexa_camstate& camera, const trigger_request& r) {
  const auto with_delay = [](trigger_choice choice) {
    choice.delay = true;
    return choice;
  };
  if (r.mode == tmode::piv) {
    if (!c.has(11)) return with_delay(c.slot(9));
    trigger_choice choice = with_delay(c.slot(11));
    // Makes the apply step raise the trigger group's attributes once more after its usual changes.
    choice.markTriggerAttributes = true;
    return choice;
  }
  // A start on a model with neither slot falls through to the active tests: start with level then
  // gives slot 6.
  if (r.mode == tmode::start) {
    if (r.internalHandling == ith::shorter_exposure_time && c.has(70)) return with_delay(c.slot(70));
    if (c.has(8)) return with_delay(c.slot(8));
  }
  if (r.mode == tmode::multigate) return c.slot(13, true, true);
  // Comes after the PIV, start and multigate tests, so the edge-only family keeps those patterns;
  // its normal level trigger gives slot 5, not 6.
  if (r.active == act::edge || camera.m_family == k_familyEdgeOnly) return with_delay(c.slot(5));
  switch (r.active) {
    case act::level:
      return with_delay(c.slot(6));
    case act::syncreadout:
      return c.slot(7, true, true);
    case act::point:
      return with_delay(c.slot(12));
    default:
      return chooser::none(true);
  }
}

// The frame-event form of an internal or software start: slot 4 for the faster frame rate.
trigger_choice choose_frame_event_start(const chooser& c, const trigger_request& r, bool fallback_normal) {
  if (c.has(4) && r.internalHandling == ith::faster_frame_rate) return c.slot(4);
  if (c.has(2)) return c.slot(2);
  // An internal source ends on slot 0. A software start gets no slot, and after a change of source
  // the apply step retries it as a normal edge trigger, which leads to slots 14 to 16.
  return fallback_normal ? c.slot(0) : chooser::none();
}

trigger_choice choose_area_software(const chooser& c, const group_context& context, const trigger_request& r) {
  // With neither PIV slot, the request continues to the normal software patterns below.
  if (r.mode == tmode::piv) {
    if (c.has(19)) {
      trigger_choice choice = c.slot(19);
      choice.markTriggerAttributes = true;
      return choice;
    }
    if (c.has(18)) return c.slot(18);
  }
  if (r.mode == tmode::start) {
    if (r.frameEvents) return choose_frame_event_start(c, r, false);
    if (r.internalHandling == ith::shorter_exposure_time && c.has(71)) return c.slot(71);
    return c.slot(17);
  }
  // Wins over the level option: a camera with both takes slot 16.
  if (context.camera.m_capFlags.has(capability::fixed_frame_interval)) return c.slot(16);
  // The apply step sets the grabber-timed exposure capability for slot 15, as it does for slot 3,
  // and clears it for other slots.
  if (context.facts.options().m_flags1.has(camera_flags1::enable_softwaretrigger_by_level) && c.has(15)) {
    return c.slot(15);
  }
  return c.slot(14);
}

trigger_choice choose_area_internal(const chooser& c, const trigger_request& r) {
  // Frame events take precedence over emulation, which is looked at only without them.
  if (r.frameEvents) return choose_frame_event_start(c, r, true);
  if (!r.emulated) return c.slot(0);
  if (c.has(3)) return c.slot(3);
  return c.prefer(2, 0);
}

trigger_choice choose_area(const chooser& c, const group_context& context, const trigger_request& r) {
  switch (r.source) {
    case src::master_pulse:
      return c.slot(r.active == act::syncreadout ? 64 : 63);
    case src::external:
      return choose_area_external(c, context.camera, r);
    case src::software:
      return choose_area_software(c, context, r);
    default:
      return choose_area_internal(c, r);
  }
}

}  // namespace

// Only reads the context and returns a choice, which matters because the apply step may call it
// twice for one set, the second time with a plain request.
trigger_choice choose_trigger_pattern(const group_context& context, const trigger_request& request) {
  const chooser c{context.camera};
  switch (request.sensorMode) {
    case smode::tdi:
      return choose_tdi(c, context.camera, request);
    case smode::tdi_extended:
      return choose_tdi_extended(c, request);
    case smode::line:
      return choose_line(c, request);
    case smode::slit_line:
      return choose_slit_line(c, request);
    case smode::progressive:
      return choose_progressive(c, context.camera, request);
    case smode::split_view:
      return choose_split_view(c, request);
    case smode::dual_light_sheet:
      return choose_dual_light_sheet(c, request);
    // Area and any sensor mode not named above come here; the apply step has already turned area
    // into progressive on cameras with the sensor switch option.
    default:
      return choose_area(c, context, request);
  }
}

}  // namespace zyra
