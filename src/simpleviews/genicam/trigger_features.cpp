/*
 * Maps the trigger properties onto the GenICam trigger features, which exist once per
 * "TriggerSelector" entry: mode, source, activation and divider all refer to the entry selected
 * last. Almost every function therefore selects its entry first and then reads or writes, and
 * leaves the selector where it put it. The entries fall into two families, the line trigger
 * (LineStart, ExposureEnd) and the enable trigger (FrameBurstStart, AcquisitionStart), and
 * switching one family off skips the other. genicam_load_trigger_lines has to fill the tables in
 * genicam_trigger_state before connectors can be translated between codes and entry names, and
 * genicam_apply_trigger records there which line entry is in use.
 */
#include "simpleviews/genicam/trigger_features.h"

#include <cstring>
#include <optional>

#include "simpleviews/genicam/feature_tables.h"

namespace zyra {
namespace {

constexpr const char* k_selector = "TriggerSelector";
constexpr const char* k_mode = "TriggerMode";
constexpr const char* k_source = "TriggerSource";
constexpr const char* k_on = "On";
constexpr const char* k_off = "Off";

// The selector entries of the line trigger and of the enable trigger.
constexpr const char* k_lineStart = "LineStart";
// Stands for the sync readout trigger: line_selector_for pairs it with active_syncreadout.
constexpr const char* k_exposureEnd = "ExposureEnd";
// Also the fixed entry for the connector and polarity of the enable trigger.
constexpr const char* k_frameBurstStart = "FrameBurstStart";
constexpr const char* k_acquisitionStart = "AcquisitionStart";

// Display-name prefixes of the connectors and their codes, in the order they are compared.
struct connector_row {
  // Compared with the start of the entry's display name, not with its symbolic name.
  std::string_view prefix;
  // The same connector has a different code in each property: BNC is 2 here and 5 as an enable
  // source. No row may use 0, which genicam_line_value returns for no match.
  int32_t triggerConnector;  // TRIGGER CONNECTOR
  int32_t enableSource;      // TRIGGER ENABLE SOURCE
};
constexpr connector_row k_connectors[] = {
    {.prefix = "BNC", .triggerConnector = 2, .enableSource = 5},
    {.prefix = "Multi", .triggerConnector = 3, .enableSource = 7},
    {.prefix = "SMA", .triggerConnector = 4, .enableSource = 8},
};

// Only these "TriggerSource" entries are offered as connectors.
constexpr std::string_view k_offeredLines[] = {"Line0", "Line1"};

// This and is_line_selector serve as the skip argument of switch_off_selectors: passing one family
// protects it and switches the other off.
bool is_enable_selector(std::string_view entry) { return entry == k_frameBurstStart || entry == k_acquisitionStart; }
bool is_line_selector(std::string_view entry) { return entry == k_lineStart || entry == k_exposureEnd; }

// Reads the mode of whichever entry is selected at the moment, so the caller must select first.
bool mode_reads(grabbase3& grabber, std::string_view wanted) {
  feature_text text{};
  return genicam_get_enum(grabber, k_mode, text) && text_of(text) == wanted;
}

// Switches "TriggerMode" off under every selector entry that `skip` does not exclude; failed
// steps are passed over. False when the selector list cannot be read.
template <typename Skip>
bool switch_off_selectors(grabbase3& grabber, Skip skip) {
  feature_description selectors;
  if (!genicam_feature_info(grabber, k_selector, feature_type::enumeration, selectors)) return false;
  for (const enum_entry& entry : selectors.entries) {
    if (skip(entry.name)) continue;
    // The mode belongs to the selected entry, so if the selection fails the entry is passed over;
    // otherwise the mode of the previous one would be changed.
    if (!genicam_set_enum(grabber, k_selector, entry.name.c_str())) continue;
    feature_text mode{};
    // Written only when it does not already read "Off". The selector stays on the last entry
    // reached.
    if (genicam_get_enum(grabber, k_mode, mode) && text_of(mode) != k_off) genicam_set_enum(grabber, k_mode, k_off);
  }
  return true;
}

// The selector that TRIGGER ACTIVE chooses, or null for a code that chooses none.
const char* line_selector_for(int32_t active) {
  // Edge goes to the start of a line, sync readout to the end of the exposure; callers treat null
  // as an invalid parameter or a failure.
  if (active == trigger_code::active_edge) return k_lineStart;
  if (active == trigger_code::active_syncreadout) return k_exposureEnd;
  return nullptr;
}

// The order matters: the mode is written only after the selection succeeded, so "On" cannot land
// on another entry.
bool switch_on(grabbase3& grabber, const char* selector) {
  return genicam_set_enum(grabber, k_selector, selector) && genicam_set_enum(grabber, k_mode, k_on);
}

// Fills the table from the sources of the entry selected now. The member pointer picks the code
// column, so one routine serves both the trigger connector and the enable source.
void fill_lines(grabbase3& grabber, trigger_line_table& table, int32_t connector_row::*code) {
  feature_description sources;
  if (!genicam_feature_info(grabber, k_source, feature_type::enumeration, sources)) return;
  // The table has a fixed size; sources beyond it are left out.
  const std::size_t rows = std::min(sources.entries.size(), table.size());
  // Row i belongs to source i. A source whose display name matches no prefix leaves its row as it
  // was, so the table can have gaps.
  for (std::size_t i = 0; i < rows; ++i) {
    const enum_entry& entry = sources.entries[i];
    for (const connector_row& connector : k_connectors) {
      if (!std::string_view(entry.display).starts_with(connector.prefix)) continue;
      set_text(table[i].name, entry.name);
      set_text(table[i].display, entry.display);
      // For a display name that starts with "SMA" this stores 4 through triggerConnector and 8
      // through enableSource.
      table[i].value = connector.*code;
      break;
    }
  }
}

// The connector features under a selector, through one line table.
struct line_target {
  // Borrowed, like the table below: for the line trigger it points into the state's own selector
  // text, so a target must not outlive the state it was made from.
  const char* selector;
  const trigger_line_table& table;
};

// Follows the entry chosen last, or the one the camera held at loading if none has been chosen.
line_target line_trigger(const genicam_trigger_state& state) { return {state.selector.data(), state.triggerLines}; }
// Uses FrameBurstStart whichever enable mode is active.
line_target enable_trigger(const genicam_trigger_state& state) { return {k_frameBurstStart, state.enableLines}; }

// Turns the code into a "TriggerSource" entry name through the table and writes that name under
// the target's selector.
bool set_connector(grabbase3& grabber, const line_target& target, int32_t value) {
  if (!genicam_select_trigger(grabber, target.selector)) return false;
  feature_text name{};
  genicam_line_name(target.table, value, name);
  return genicam_set_enum(grabber, k_source, name.data());
}

// The reverse way: the entry name the camera reports is looked up in the table for its code.
bool get_connector(grabbase3& grabber, const line_target& target, int32_t& value) {
  if (!genicam_select_trigger(grabber, target.selector)) return false;
  feature_text name{};
  if (!genicam_get_enum(grabber, k_source, name)) return false;
  const int32_t found = genicam_line_value(target.table, text_of(name));
  // 0 means that no row carries this name; value is then left untouched.
  if (found == 0) return false;
  value = found;
  return true;
}

bool connector_values(grabbase3& grabber, const line_target& target, intset& values) {
  if (!genicam_select_trigger(grabber, target.selector)) return false;
  feature_description sources;
  if (!genicam_feature_info(grabber, k_source, feature_type::enumeration, sources)) return false;
  // A read-only source cannot be moved, so the present connector is the only choice offered, and
  // failing to read it fails the whole query.
  if (sources.access == feature_mode::read_only) {
    int32_t current = 0;
    if (!get_connector(grabber, target, current)) return false;
    values.insert(current);
    return true;
  }
  // Otherwise the choices are the entries that the camera lists and k_offeredLines allows; other
  // sources are passed over without an error.
  for (const enum_entry& entry : sources.entries) {
    for (std::string_view offered : k_offeredLines) {
      if (entry.name == offered) values.insert(genicam_line_value(target.table, entry.name));
    }
  }
  return true;
}

// Activation is kept per selector entry as well, so these three helpers stop when the selection
// fails and do not reach the polarity of another entry.
bool set_polarity(grabbase3& grabber, const char* selector, int32_t code) {
  return genicam_select_trigger(grabber, selector) && set_enum_code(grabber, genicam::trigger_activation, code);
}
bool get_polarity(grabbase3& grabber, const char* selector, int32_t& code) {
  return genicam_select_trigger(grabber, selector) && get_enum_code(grabber, genicam::trigger_activation, code);
}
bool polarity_values(grabbase3& grabber, const char* selector, intset& values) {
  return genicam_select_trigger(grabber, selector) && add_enum_codes(grabber, genicam::trigger_activation, values);
}

// "TriggerMode" of an enable selector: whether it reads "On", or none when it cannot be read.
std::optional<bool> enable_mode_on(grabbase3& grabber, const char* selector) {
  // None and false are kept apart because genicam_get_enable_active must tell an entry that is off
  // from one that cannot be asked.
  feature_text mode{};
  if (!genicam_select_trigger(grabber, selector) || !genicam_get_enum(grabber, k_mode, mode)) return std::nullopt;
  return text_of(mode) == k_on;
}

}  // namespace

// Looks for the entry before writing it, so callers can probe for an optional entry and simply get
// false when the camera does not list it.
bool genicam_select_trigger(grabbase3& grabber, const char* name) {
  return genicam_has_enum_entry(grabber, k_selector, name) && genicam_set_enum(grabber, k_selector, name);
}

void genicam_load_trigger_lines(grabbase3& grabber, genicam_trigger_state& state) {
  // The entry the camera holds now carries the line trigger until one is chosen; the loading below
  // moves the selector. An unread selector stays empty.
  genicam_get_enum(grabber, k_selector, state.selector);
  if ((genicam_has_enum_entry(grabber, k_selector, k_lineStart) ||
       genicam_has_enum_entry(grabber, k_selector, k_exposureEnd)) &&
      genicam_set_enum(grabber, k_selector, k_lineStart)) {
    // The sources are read under the selector set just above; the enable trigger below repeats
    // this for its own table, as its codes differ.
    fill_lines(grabber, state.triggerLines, &connector_row::triggerConnector);
  }
  if ((genicam_has_enum_entry(grabber, k_selector, k_frameBurstStart) ||
       genicam_has_enum_entry(grabber, k_selector, k_acquisitionStart)) &&
      genicam_set_enum(grabber, k_selector, k_frameBurstStart)) {
    fill_lines(grabber, state.enableLines, &connector_row::enableSource);
  }
}

void genicam_line_name(const trigger_line_table& table, int32_t value, feature_text& name) {
  // Cleared first, so a value without a row gives an empty name rather than leftover text. The
  // first matching row wins.
  name.fill(0);
  for (const trigger_line& line : table) {
    if (line.value == value) {
      name = line.name;
      return;
    }
  }
}

int32_t genicam_line_value(const trigger_line_table& table, std::string_view name) {
  for (const trigger_line& line : table) {
    if (text_of(line.name) == name) return line.value;
  }
  // Doubles as the sign for not found, which get_connector relies on.
  return 0;
}

// Like genicam_set_trigger_mode, but also records the chosen entry in the state, from which the
// connector, polarity and divider calls take their selector.
result genicam_apply_trigger(grabbase3& grabber, genicam_trigger_state& state, int32_t source, int32_t active) {
  if (source == trigger_code::source_internal) {
    // The internal source is expressed as no line trigger being on. The enable entries are skipped
    // so that their setting survives, and state.selector keeps the last external choice.
    switch_off_selectors(grabber, is_enable_selector);
    return ZYRA_OK;
  }
  const char* selector = line_selector_for(active);
  if (selector == nullptr || !switch_on(grabber, selector)) return ZYRAERR_INVALIDPARAM;
  // Recorded only after the camera accepted both writes, so a failure leaves the previous entry in
  // force.
  set_text(state.selector, selector);
  return ZYRA_OK;
}

bool genicam_set_trigger_mode(grabbase3& grabber, int32_t source, int32_t active) {
  if (source == trigger_code::source_internal) {
    switch_off_selectors(grabber, is_enable_selector);
    return true;
  }
  const char* selector = line_selector_for(active);
  return selector != nullptr && switch_on(grabber, selector);
}

// Tries the line entries in turn, and the first whose mode reads "On" decides: LineStart wins if
// both are on. An entry that is missing or cannot be read counts as off, so with neither on the
// result is internal with an edge. All three outputs are set on every path.
void genicam_get_trigger_mode(grabbase3& grabber, int32_t& source, int32_t& mode, int32_t& active) {
  source = trigger_code::source_external;
  mode = trigger_code::mode_normal;
  if (genicam_select_trigger(grabber, k_lineStart) && mode_reads(grabber, k_on)) {
    active = trigger_code::active_edge;
  } else if (genicam_select_trigger(grabber, k_exposureEnd) && mode_reads(grabber, k_on)) {
    active = trigger_code::active_syncreadout;
  } else {
    source = trigger_code::source_internal;
    active = trigger_code::active_edge;
  }
}

// Collects what the camera can do from the mode entries of both line selectors. External is
// offered for each selector that lists "On".
bool genicam_trigger_mode_values(grabbase3& grabber, intset& sources, intset& modes, intset& actives) {
  auto offer_external = [&](int32_t active) {
    sources.insert(trigger_code::source_external);
    modes.insert(trigger_code::mode_normal);
    actives.insert(active);
  };
  // Internal means that every line trigger is off, so a selector that is present but does not list
  // "Off" rules it out. With neither selector present nothing rules it out and internal is the
  // only offer.
  bool internal = true;
  bool skip_internal = false;
  if (genicam_select_trigger(grabber, k_lineStart)) {
    if (genicam_has_enum_entry(grabber, k_mode, k_on)) offer_external(trigger_code::active_edge);
    // Asked under the selector just chosen; with LineStart listing only "On", internal becomes
    // false and just the external source remains.
    internal = genicam_has_enum_entry(grabber, k_mode, k_off);
  }
  if (genicam_select_trigger(grabber, k_exposureEnd)) {
    if (genicam_has_enum_entry(grabber, k_mode, k_on)) offer_external(trigger_code::active_syncreadout);
    skip_internal = !genicam_has_enum_entry(grabber, k_mode, k_off);
  }
  if (internal && !skip_internal) {
    sources.insert(trigger_code::source_internal);
    modes.insert(trigger_code::mode_normal);
    actives.insert(trigger_code::active_edge);
  }
  // Fails only when nothing at all was offered, for example when the selectors present list
  // neither "On" nor "Off".
  return !sources.empty() && !modes.empty() && !actives.empty();
}

bool genicam_set_trigger_connector(grabbase3& grabber, const genicam_trigger_state& state, int32_t value) {
  return set_connector(grabber, line_trigger(state), value);
}
bool genicam_get_trigger_connector(grabbase3& grabber, const genicam_trigger_state& state, int32_t& value) {
  return get_connector(grabber, line_trigger(state), value);
}
bool genicam_trigger_connector_values(grabbase3& grabber, const genicam_trigger_state& state, intset& values) {
  return connector_values(grabber, line_trigger(state), values);
}

// Polarity and divider are set on the line entry recorded in the state, so they act on the trigger
// chosen last by genicam_apply_trigger.
bool genicam_set_trigger_polarity(grabbase3& grabber, const genicam_trigger_state& state, int32_t code) {
  return set_polarity(grabber, state.selector.data(), code);
}
bool genicam_get_trigger_polarity(grabbase3& grabber, const genicam_trigger_state& state, int32_t& code) {
  return get_polarity(grabber, state.selector.data(), code);
}
bool genicam_trigger_polarity_values(grabbase3& grabber, const genicam_trigger_state& state, intset& values) {
  return polarity_values(grabber, state.selector.data(), values);
}

// The divider is written only if the selection succeeds, as it would otherwise go to whichever
// entry happened to be selected.
bool genicam_set_trigger_divider(grabbase3& grabber, const genicam_trigger_state& state, double value) {
  return genicam_select_trigger(grabber, state.selector.data()) &&
         set_int_value(grabber, genicam::trigger_divider, value);
}
bool genicam_get_trigger_divider(grabbase3& grabber, const genicam_trigger_state& state, double& value) {
  return genicam_select_trigger(grabber, state.selector.data()) &&
         get_int_value(grabber, genicam::trigger_divider, value);
}
bool genicam_trigger_divider_range(grabbase3& grabber, const genicam_trigger_state& state, double& min, double& max,
                                   double& step) {
  return genicam_select_trigger(grabber, state.selector.data()) &&
         get_int_range(grabber, genicam::trigger_divider, min, max, step);
}

bool genicam_set_enable_active(grabbase3& grabber, int32_t code) {
  switch (code) {
    case trigger_code::enable_always:
      // Always enabled means that no enable trigger is on; the line entries are skipped so that
      // the line trigger goes on working.
      return switch_off_selectors(grabber, is_line_selector);
    case trigger_code::enable_start:
      return switch_on(grabber, k_acquisitionStart);
    case trigger_code::enable_burst:
      return switch_on(grabber, k_frameBurstStart);
    default:
      return false;
  }
}

// Reads both enable entries and merges them. AcquisitionStart has the last word when it is on,
// even over a burst that is on too.
bool genicam_get_enable_active(grabbase3& grabber, int32_t& code) {
  std::optional<int32_t> value;
  if (std::optional<bool> burst = enable_mode_on(grabber, k_frameBurstStart); burst.has_value()) {
    value = *burst ? trigger_code::enable_burst : trigger_code::enable_always;
  }
  std::optional<bool> start = enable_mode_on(grabber, k_acquisitionStart);
  if (start.has_value()) {
    if (*start) {
      value = trigger_code::enable_start;
    } else if (!value.has_value()) {
      value = trigger_code::enable_always;
    }
  }
  // Neither entry could be read; code is left untouched.
  if (!value.has_value()) return false;
  code = *value;
  return true;
}

bool genicam_enable_active_values(grabbase3& grabber, intset& values) {
  auto add_modes = [&](const char* selector, int32_t on_code) {
    feature_description modes;
    if (!genicam_select_trigger(grabber, selector) ||
        !genicam_feature_info(grabber, k_mode, feature_type::enumeration, modes)) {
      return false;
    }
    // "Off" under either entry offers enable_always, "On" the code of that entry.
    if (modes.has_entry(k_off)) values.insert(trigger_code::enable_always);
    if (modes.has_entry(k_on)) values.insert(on_code);
    return true;
  };
  // Kept in a variable, with the second call placed before the ||, so that both entries are
  // queried; a short circuit would lose the codes of the other one. One entry that can be read is
  // enough for success.
  const bool burst = add_modes(k_frameBurstStart, trigger_code::enable_burst);
  return add_modes(k_acquisitionStart, trigger_code::enable_start) || burst;
}

// The enable source goes through the same connector helpers as the line trigger, but with the
// enable table and codes.
bool genicam_set_enable_source(grabbase3& grabber, const genicam_trigger_state& state, int32_t value) {
  return set_connector(grabber, enable_trigger(state), value);
}
bool genicam_get_enable_source(grabbase3& grabber, const genicam_trigger_state& state, int32_t& value) {
  return get_connector(grabber, enable_trigger(state), value);
}
bool genicam_enable_source_values(grabbase3& grabber, const genicam_trigger_state& state, intset& values) {
  return connector_values(grabber, enable_trigger(state), values);
}

// Needs no state, since the enable polarity is tied to FrameBurstStart and does not follow the
// chosen line entry.
bool genicam_set_enable_polarity(grabbase3& grabber, int32_t code) {
  return set_polarity(grabber, k_frameBurstStart, code);
}
bool genicam_get_enable_polarity(grabbase3& grabber, int32_t& code) {
  return get_polarity(grabber, k_frameBurstStart, code);
}
bool genicam_enable_polarity_values(grabbase3& grabber, intset& values) {
  return polarity_values(grabber, k_frameBurstStart, values);
}

}  // namespace zyra
