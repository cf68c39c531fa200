// Between the camera's operating mode "GM" with the line's direction code and the trigger
// properties: what a mode means to the host, which mode the host's choice asks for, and the
// choices each sensor and pace mode leaves the host.
#include <algorithm>
#include <array>
#include <vector>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace src = propvalue::trigger_source;
namespace act = propvalue::trigger_active;
namespace enable = propvalue::trigger_enable_active;
namespace sm = propvalue::sensor_mode;
namespace pace = propvalue::pace_control_mode;

// Lies below the real pace modes, so a test such as c <= pace::off takes sensors without pace
// control together with those whose pacing is off.
constexpr int32_t k_noPace = 0;
// In trigger_settings a 0 means the mode says nothing about that property; update_trigger_lists
// then keeps the value already stored.
constexpr int32_t k_triggerModeNone = 0;
constexpr int32_t k_normalTrigger = propvalue::trigger_mode::normal;
constexpr int32_t k_startTrigger = propvalue::trigger_mode::start;

constexpr flags<prop_attr> k_choice = prop_attr::readable | prop_attr::writable;
constexpr flags<prop_attr> k_fixed = prop_attr::readable;

// Sorted, without duplicates.
void offer(zyra_property* property, std::vector<int32_t> values, bool always) {
  // An empty list leaves the property as it was, unless always is set. Sorting must come before
  // unique, which drops only neighbouring duplicates. The values 3, 1, 1 become 1, 3 and can be
  // written; 1, 1 becomes a single 1 and the property turns read-only.
  if (property == nullptr || (values.empty() && !always)) return;
  std::ranges::sort(values);
  values.erase(std::unique(values.begin(), values.end()), values.end());
  property->set_attribute(values.size() > 1 ? k_choice : k_fixed);
  property->set_valuelist(values);
}

}  // namespace

// Reads the camera's state back into host terms, the reverse of derive_operating_mode. It needs
// the direction as well, since one mode covers several triggers: free run on a plain line sensor
// is internal with code 0, external on the edge with 1 and external synchronised readout with 2.
trigger_settings trigger_from_mode(int32_t mode, line_direction direction, sensor_class cls, bool startEnableOffered) {
  const int32_t d = static_cast<int32_t>(direction);
  const bool tdiClass = static_cast<int32_t>(cls) >= k_tdiClassFrom;
  trigger_settings t;
  switch (mode) {
    case line_mode::free_run:
    case line_mode::start_enabled:
      t = {.sensorMode = tdiClass ? sm::tdi : sm::line,
           .paceCode = cls == sensor_class::tdi_paced ? pace::off : k_noPace,
           .source = d == 0 ? src::internal : src::external,
           .mode = d == 0 ? k_triggerModeNone : k_normalTrigger,
           .active = d == 0 ? 0 : (d == 1 ? act::edge : act::syncreadout)};
      break;
    // The mode alone already says external, so code 0 reads as edge here, where free run would
    // take it as internal.
    case line_mode::external_lines:
      t = {.sensorMode = sm::tdi,
           .paceCode = pace::off,
           .source = src::external,
           .mode = k_normalTrigger,
           .active = d == 2 ? act::syncreadout : act::edge};
      break;
    // Only code 2 marks an external source; with the other codes the source is internal, and mode
    // and active kind stay 0.
    case line_mode::paced:
      t = {.sensorMode = sm::tdi,
           .paceCode = pace::thinning,
           .source = d == 2 ? src::external : src::internal,
           .mode = d == 2 ? k_normalTrigger : k_triggerModeNone,
           .active = d == 2 ? act::syncreadout : 0};
      break;
    case line_mode::paced_software:
      t = {.sensorMode = sm::tdi, .paceCode = pace::thinning, .source = src::software, .mode = k_startTrigger};
      break;
    case line_mode::area:
      t = {.sensorMode = sm::area, .paceCode = k_noPace, .source = src::internal};
      break;
    case line_mode::area_paced:
      t = {.sensorMode = sm::area, .paceCode = pace::off, .source = src::software, .mode = k_normalTrigger};
      break;
    // An unknown mode keeps the defaults of trigger_settings, apart from the enable choice set
    // below.
    default:
      break;
  }
  // If the camera lists the start-enabled mode, the enable choice is always given, as start or
  // always. Without it, only the paced mode reports start and the rest report 0.
  if (startEnableOffered) {
    t.enableActive = mode == line_mode::start_enabled ? enable::start : enable::always;
  } else {
    t.enableActive = t.paceCode == pace::thinning && mode == line_mode::paced ? enable::start : 0;
  }
  return t;
}

// Takes no direction, because edge and synchronised readout travel in "SS". A line sensor
// therefore gets the same mode for an internal and an external source, and trigger_from_mode tells
// them apart by the direction code.
int32_t derive_operating_mode(int32_t sensorMode, int32_t paceMode, int32_t source, int32_t enableActive) {
  const int32_t startOrFree = enableActive == enable::start ? line_mode::start_enabled : line_mode::free_run;
  switch (sensorMode) {
    case sm::area:
      return paceMode == pace::off ? line_mode::area_paced : line_mode::area;
    case sm::line:
      return startOrFree;
    case sm::tdi:
      if (paceMode == k_noPace) return startOrFree;
      if (paceMode == pace::off) return source == src::external ? line_mode::external_lines : line_mode::free_run;
      // Internal and external share one mode here as well; a source that is none of the three
      // falls back to free run.
      if (paceMode == pace::thinning) {
        if (source == src::internal || source == src::external) return line_mode::paced;
        return source == src::software ? line_mode::paced_software : line_mode::free_run;
      }
      return line_mode::free_run;
    default:
      return line_mode::free_run;
  }
}

// Rebuilding the lists is optional, but each call brings the line direction and the stored trigger
// values into step with the camera's mode. It can therefore send a command even when only values
// are refreshed.
void viewxline::update_trigger_lists(bool rebuild) {
  xcmdset& s = m_cmdset;
  const line_direction direction = s.get_linerate_direction();
  const bool startOffered = is_listed(s.m_cmdGM.valuelist(), line_mode::start_enabled);
  trigger_settings t;
  if (s.m_cmdGM.is_available()) {
    t = trigger_from_mode(s.m_cmdGM.value(), direction, s.m_sensorClass, startOffered);
  } else {
    // Without an operating mode to read, the direction code is the only evidence: 0 means
    // internal, 1 external on the edge, 2 external synchronised readout. The clamp keeps the code
    // a valid index into the three entries.
    constexpr std::array<int32_t, 3> k_actives{0, act::edge, act::syncreadout};
    const auto d = static_cast<size_t>(std::clamp(static_cast<int32_t>(direction), 0, 2));
    t = {.sensorMode = sm::line,
         .paceCode = k_noPace,
         .source = d == 0 ? src::internal : src::external,
         .mode = k_normalTrigger,
         .active = k_actives[d]};
  }
  const int32_t sMode = t.sensorMode;
  const int32_t c = t.paceCode;
  const bool tdi = sMode == sm::tdi;
  const bool line = sMode == sm::line;
  const bool area = sMode == sm::area;
  if (rebuild) {
    // Aligned output rules out external and software sources, synchronised readout and the start
    // enable, which is why the flag is tested in each of the lists below.
    const bool aligned = is_aligned_output();
    std::vector<int32_t> sources;
    if ((area && c == k_noPace) || line || (tdi && (c == k_noPace || c == pace::off || c == pace::thinning)))
      sources.push_back(src::internal);
    if (!aligned && (line || (tdi && c != pace::thinning))) sources.push_back(src::external);
    if (!aligned && ((area && c == pace::off) || (tdi && c == pace::thinning))) sources.push_back(src::software);
    std::vector<int32_t> modes;
    if (!aligned) {
      if (area || line || (tdi && (c <= pace::off || t.source == src::external))) modes.push_back(k_normalTrigger);
      if (tdi && c == pace::thinning && t.source == src::software) modes.push_back(k_startTrigger);
    }
    // Aligned output, or thinning with an internal source, gets this far with no mode at all, and
    // the normal trigger fills the gap.
    if (modes.empty()) modes.push_back(k_normalTrigger);
    std::vector<int32_t> actives;
    if (line || (tdi && (c == k_noPace || c == pace::off || c == pace::thinning))) actives.push_back(act::edge);
    if (!aligned && (line || (tdi && c <= pace::off))) actives.push_back(act::syncreadout);
    std::vector<int32_t> enables;
    if ((line && c == k_noPace) || (tdi && (c <= pace::off || (c == pace::thinning && t.source == src::software))))
      enables.push_back(enable::always);
    if (!aligned && startOffered &&
        ((line && c == k_noPace) || (tdi && (c == k_noPace || (c == pace::thinning && t.source != src::software)))))
      enables.push_back(enable::start);

    // Source and mode are published whatever the lists hold. The other two are left untouched when
    // their list is empty, as in area readout.
    offer(prop(pi::trigger_source), sources, true);
    offer(prop(pi::trigger_mode), modes, true);
    offer(prop(pi::trigger_active), actives, false);
    offer(prop(pi::trigger_enable_active), enables, false);
    // A 0 from the mode falls back to the stored property, so the effective marks are judged by
    // the values the host will see.
    const int32_t source = t.source != 0 ? t.source : value_of(pi::trigger_source, src::internal);
    const int32_t mode = t.mode != 0 ? t.mode : value_of(pi::trigger_mode, k_normalTrigger);
    if (zyra_property* p = prop(pi::trigger_mode)) p->set_effective(source != src::internal);
    if (zyra_property* p = prop(pi::trigger_active))
      p->set_effective(!actives.empty() && source == src::external && mode != k_normalTrigger);
    if (zyra_property* p = prop(pi::trigger_enable_active))
      p->set_effective(!enables.empty() && source == src::external && !is_readable(pi::pace_control_mode) && !area);
  }
  // The line's direction code follows the trigger: forward for the camera's own line clock.
  const int32_t triggerDirection =
      t.source == src::external ? (t.active == act::edge ? 1 : (t.active == act::syncreadout ? 2 : 0)) : 0;
  // Left empty, it means the direction is not to be touched, which is the case for area readout on
  // a camera with "FB"; area readout without it goes to forward.
  std::optional<int32_t> wanted;
  if (line) wanted = triggerDirection;
  // With pacing off or absent the direction follows the trigger, as for a line sensor. A paced TDI
  // has a fixed code instead: thinning asks for 1 even if the source is internal.
  if (tdi) wanted = c <= pace::off ? triggerDirection : (c == pace::interval ? 2 : 1);
  if (!area && !line && !tdi) wanted = 0;
  if (area && !s.m_cmdFB.is_available()) wanted = 0;
  if (wanted.has_value() && *wanted != static_cast<int32_t>(direction))
    set_ss_mode(static_cast<line_direction>(*wanted)).ignore();  // the camera keeps what it runs
  // A 0 is skipped, so the host's earlier choice stays stored for a mode that says nothing about
  // it.
  if (t.source != 0) store_propertyvalue(prop(pi::trigger_source), 0, t.source).ignore();
  if (t.mode != 0) store_propertyvalue(prop(pi::trigger_mode), 0, t.mode).ignore();
  if (t.active != 0) store_propertyvalue(prop(pi::trigger_active), 0, t.active).ignore();
}

}  // namespace zyra
