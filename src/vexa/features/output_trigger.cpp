// The output trigger properties brought up to date from the output commands. The update never sends.
#include "vexa/features/output_trigger.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "vexa/commands/letter_tests.h"
#include "vexa/features/exposure_window.h"
#include "vexa/features/output_trigger_tables.h"

namespace zyra {
namespace {

namespace ot = outputtrigger;

// Set for properties that leave the host nothing to choose: the connector count, the active mode
// and a value list with a single entry.
constexpr flags<prop_attr> k_readOnly = prop_attr::readable;
constexpr flags<prop_attr> k_readWrite = prop_attr::readable | prop_attr::writable;
// Index handed to the "OPH" command to pick the range and the default that belong to the pre-HSYNC
// count.
constexpr int k_ophPreSync = 1;

// Which parts the camera serves and how many connectors it has.
struct output_shape {
  bool polarity = false;
  bool delay = false;
  bool period = false;
  bool kind = false;
  bool source = false;
  bool start = false;
  bool sensor = false;
  int32_t connectors = 1;  // n
  // One readable per-connector command among polarity, delay and period is enough to set this, and
  // it moves the loops of all three onto their channel commands.
  bool perConnector = false;
  // How many elements the polarity, delay, period and active loops fill. With 3 connectors it is 3
  // when the per-connector commands serve and 1 otherwise, since a plain command holds a single
  // setting.
  int32_t handled() const { return perConnector ? connectors : 1; }  // m
};

// Judged by readability alone, without a send: a part counts as served when its plain command or
// its per-connector one can be read. The start and the base sensor have one command each.
output_shape shape_of(const vexa_camstate& camera) {
  output_shape shape;
  shape.polarity = camera.m_cmdOTP.is_readable() || camera.m_cmdOTPCh.is_readable();
  shape.delay = camera.m_cmdOTD.is_readable() || camera.m_cmdOTDCh.is_readable();
  shape.period = camera.m_cmdOTW.is_readable() || camera.m_cmdOTWCh.is_readable();
  shape.kind = camera.m_cmdOSS.is_readable() || camera.m_cmdOSSListCh.is_readable();
  shape.source = camera.m_cmdOTS.is_readable() || camera.m_cmdOTSListCh.is_readable();
  shape.start = camera.m_cmdOTF.is_readable();
  shape.sensor = camera.m_cmdOSE.is_readable();
  if (camera.m_cmdOSSListCh.is_readable()) {
    // The bound keeps the channel count within the arrays of k_maxConnectors that effective_flags
    // indexes: a count of 0 becomes 1 and 20 becomes 16. Without the list command the count stays
    // at 1.
    shape.connectors = std::clamp(camera.m_cmdOSSListCh.get_channelcount(), 1, ot::k_maxConnectors);
  }
  shape.perConnector =
      camera.m_cmdOTPCh.is_readable() || camera.m_cmdOTDCh.is_readable() || camera.m_cmdOTWCh.is_readable();
  return shape;
}

// A text that matches nothing gives `other`, so the caller picks the fallback: 0 to detect an
// unknown default, kind_low for a live value. With any_programmable a leading P is enough; without
// it the text must equal this connector's own programmable text, so that of a different connector
// gives `other`.
int32_t kind_of_text(std::string_view text, int32_t connector, int32_t other, bool any_programmable) {
  if (text == "R") return ot::kind_trigger_ready;
  if (any_programmable ? text.starts_with('P') : text == programmable_text(connector)) return ot::kind_programmable;
  if (text == "E") return ot::kind_exposure;
  if (text == "L") return ot::kind_low;
  if (text == "H") return ot::kind_high;
  return other;
}

// "S" has no test of its own: it and every unknown text end as sensor_all.
int32_t sensor_of_text(std::string_view text) {
  if (text == "L") return ot::sensor_any;
  if (text == "V1") return ot::sensor_view1;
  if (text == "V2") return ot::sensor_view2;
  return ot::sensor_all;
}

// One pass over the group. The shape is taken once at construction; m_attributes opens the work on
// lists, ranges and writability, m_values that on the values, while effective_flags runs whatever
// they are. The context is held by reference and must outlive the object, which holds because
// update_outputtrigger_group builds and runs it in one expression.
class output_update {
 public:
  output_update(const group_context& context, bool values, bool attributes)
      : m_context(context),
        m_camera(context.camera),
        m_shape(shape_of(context.camera)),
        m_values(values),
        m_attributes(attributes),
        m_opening(context.view.m_opening) {}

  // The order matters. The delay's upper limit and the base sensor's effective flag read the kind
  // and source properties back through int_of, so kind() and source() must have refreshed them
  // first. kind() also leaves m_programmableSeen for programmable_start().
  void run() {
    if (m_shape.kind) kind();
    if (m_shape.source) source();
    if (m_shape.polarity) polarity();
    if (m_shape.delay) timed(m_camera.m_cmdOTD, m_camera.m_cmdOTDCh, prop_index::output_trigger_delay, true);
    if (m_shape.period) timed(m_camera.m_cmdOTW, m_camera.m_cmdOTWCh, prop_index::output_trigger_period, false);
    if (m_shape.polarity || m_shape.delay || m_shape.period) active();
    if (m_shape.kind) effective_flags();
    if (m_shape.start) programmable_start();
    if (m_shape.sensor) base_sensor();
  }

 private:
  // The elements of a family sit at consecutive property indexes, so connector 3 is first + 2. The
  // answer can be null, and callers skip such an element.
  zyra_property* element(size_t first, int32_t i) const { return m_context.property(first + static_cast<size_t>(i)); }
  // A missing property reads as 0, which is none of the kind or source constants, so comparisons
  // with them fail without a separate null test.
  int32_t int_of(size_t first, int32_t i) const {
    const zyra_property* property = element(first, i);
    return property == nullptr ? 0 : property->get_int();
  }
  // Element 0 and the further elements of a family with more than one connector carry marks.
  void mark(zyra_property& property, int32_t i, int32_t count) const {
    if (count <= 1) return;
    property.change_attribute2(i == 0 ? prop_attr2::array_first : prop_attr2::array_further, {});
  }
  // Gives the elements of all connectors the same list. A list of one value makes them read-only,
  // as there is no choice to make. Without a fallback the default is left alone, which lets
  // base_sensor() set one for each connector afterwards.
  void list_elements(size_t first, const std::vector<int32_t>& values, std::optional<int32_t> fallback_default) const {
    for (int32_t i = 0; i < m_shape.connectors; ++i) {
      zyra_property* property = element(first, i);
      if (property == nullptr) continue;
      property->set_attribute(values.size() == 1 ? k_readOnly : k_readWrite);
      mark(*property, i, m_shape.connectors);
      property->clear_valuelist();
      property->set_valuelist(values);
      if (fallback_default) property->set_default(*fallback_default);
    }
  }
  void connector_count_attributes() const {
    zyra_property* count = m_context.property(prop_index::number_of_output_trigger_connector);
    if (count == nullptr) return;
    // Minimum and maximum are both the count, so with 3 connectors the range is 3 to 3.
    count->set_longrange(m_shape.connectors, m_shape.connectors, 0);
    count->set_attribute(k_readOnly);
  }
  void connector_count_value() const {
    zyra_property* count = m_context.property(prop_index::number_of_output_trigger_connector);
    if (count != nullptr) count->set_value(m_shape.connectors, 0, true);
  }

  void kind();
  void kind_values();
  void source();
  void polarity();
  void timed(cmd_real& plain, cmd_real_ch& per_connector, size_t first, bool fit_to_line);
  void active();
  void effective_flags();
  void programmable_start();
  void base_sensor();

  const group_context& m_context;
  vexa_camstate& m_camera;
  output_shape m_shape;
  bool m_values;
  bool m_attributes;
  // Gates what is filled on opening and not rebuilt later: the kind, base-sensor and
  // programmable-start lists, and the connector count.
  bool m_opening;
  // Set by kind_values() when at least one connector is programmable and read later in the same
  // pass by programmable_start().
  bool m_programmableSeen = false;
};

// The single-letter command decides when it is readable, otherwise the per-connector texts do. The
// list is built on opening only; the live values follow in kind_values() on each pass that asks
// for values.
void output_update::kind() {
  vexa_camstate& camera = m_camera;
  if (m_attributes && m_opening) {
    // The set sorts the kinds whatever order they are tested in: allowed texts "L" and "R" plus a
    // programmable text on each connector give the list 1, 3, 4.
    std::set<int32_t> values;
    int32_t default_value = 0;
    if (camera.m_cmdOSS.is_readable()) {
      for (char letter : {'L', 'E', 'P', 'R', 'H'}) {
        if (offers(camera.m_cmdOSS, letter)) values.insert(kind_of_oss_letter(letter, 0));
      }
      default_value = kind_of_oss_letter(camera.m_cmdOSS.get_default(), 0);
    } else {
      const cmd_textlist_ch& oss = camera.m_cmdOSSListCh;
      if (oss.is_allowed("L")) values.insert(ot::kind_low);
      if (oss.is_allowed("E")) values.insert(ot::kind_exposure);
      // One list serves all elements, so programmable is offered only if each connector's own text
      // is allowed. With 3 connectors, a refusal for the second drops it for all of them.
      bool every = true;
      for (int32_t c = 1; c <= m_shape.connectors; ++c) every = every && oss.is_allowed(programmable_text(c));
      if (every) values.insert(ot::kind_programmable);
      if (oss.is_allowed("R")) values.insert(ot::kind_trigger_ready);
      if (oss.is_allowed("H")) values.insert(ot::kind_high);
      // Connector 0 is never compared here, because any_programmable accepts a P text of whichever
      // connector. The 0 for `other` marks an unknown default for the test below.
      default_value = kind_of_text(oss.get_entrydefault(), 0, 0, true);
    }
    const std::vector<int32_t> list(values.begin(), values.end());
    // An unrecognised default is replaced by the lowest listed kind, or by -1 when nothing is
    // listed: with kinds 2 and 3 the default becomes 2.
    if (default_value == 0) default_value = list.empty() ? -1 : list.front();
    list_elements(prop_index::output_trigger_kind, list, default_value);
    if (m_shape.connectors > 1) connector_count_attributes();
  }
  if (m_values) kind_values();
}

void output_update::kind_values() {
  vexa_camstate& camera = m_camera;
  if (m_shape.connectors == 1) {
    const int32_t value = kind_of_oss_letter(camera.m_cmdOSS.get_effectivevalue(), ot::kind_low);
    if (zyra_property* property = element(prop_index::output_trigger_kind, 0)) property->set_value(value);
    m_programmableSeen = value == ot::kind_programmable;
    return;
  }
  if (m_opening) connector_count_value();
  for (int32_t c = 1; c <= m_shape.connectors; ++c) {
    // The entry is read from the selected channel, so the selection has to precede get_entryvalue.
    camera.m_cmdOSSListCh.select_channel(c);
    // The match is strict here: the text must name this connector to count as programmable, and an
    // unknown text shows as kind_low.
    const int32_t value = kind_of_text(camera.m_cmdOSSListCh.get_entryvalue(), c, ot::kind_low, false);
    if (zyra_property* property = element(prop_index::output_trigger_kind, c - 1)) property->set_value(value);
    m_programmableSeen = m_programmableSeen || value == ot::kind_programmable;
  }
}

// The letter command takes precedence over the text one. Unlike the kind list, the source list is
// rebuilt on each attribute pass, because the HSYNC entry comes and goes with the line mode.
void output_update::source() {
  vexa_camstate& camera = m_camera;
  const bool letters = camera.m_cmdOTS.is_readable();
  const cmd_textlist_ch& texts = camera.m_cmdOTSListCh;
  const bool line_mode = letter_is_any(camera.m_cmdAMD, "LD");
  if (m_attributes) {
    std::vector<int32_t> values;
    if (letters) {
      if (offers(camera.m_cmdOTS, 'I')) values.push_back(ot::source_exposure);
      if (offers(camera.m_cmdOTS, 'T')) values.push_back(ot::source_trigger);
    } else {
      // The text form never offers EXPOSURE, even when "I" is allowed.
      if (texts.is_allowed("RE")) values.push_back(ot::source_readout_end);
      if (texts.is_allowed("VS")) values.push_back(ot::source_vsync);
      // Being allowed by the camera is not enough for HSYNC: it also needs "AMD" at L or D, unless
      // the feature option lifts that condition.
      if (texts.is_allowed("HS") && (line_mode || camera.m_featureOptions.has(feature_option::hsync_every_mode))) {
        values.push_back(ot::source_hsync);
      }
      if (texts.is_allowed("T")) values.push_back(ot::source_trigger);
    }
    list_elements(prop_index::output_trigger_source, values, std::nullopt);
    if (m_opening) connector_count_attributes();
    zyra_property* pre_sync = m_context.property(prop_index::output_trigger_pre_hsync_count);
    if (pre_sync != nullptr && camera.m_cmdOPH.is_supported()) {
      pre_sync->set_attribute(k_readWrite);
      // The count stays writable outside the line mode and is only marked as having no effect
      // there. If "OPH" gives no range, the one set before remains.
      pre_sync->set_effective(line_mode);
      if (const std::optional<cmd_long::range> range = camera.m_cmdOPH.get_range(k_ophPreSync)) {
        pre_sync->set_longrange(range->min, range->max, range->step);
      }
      pre_sync->set_default(camera.m_cmdOPH.get_default(k_ophPreSync));
    }
  }
  if (!m_values) return;
  if (m_opening) connector_count_value();
  for (int32_t c = 1; c <= m_shape.connectors; ++c) {
    zyra_property* property = element(prop_index::output_trigger_source, c - 1);
    if (property == nullptr) continue;
    if (letters) {
      camera.m_cmdOTS.select_channel(c);
      // Any letter but T shows as EXPOSURE.
      property->set_value(letter_is(camera.m_cmdOTS, 'T') ? ot::source_trigger : ot::source_exposure);
      continue;
    }
    camera.m_cmdOTSListCh.select_channel(c);
    const std::string& text = camera.m_cmdOTSListCh.get_entryvalue();
    // Starting value for a text that has no row in the table: EXPOSURE when "I" is allowed, else
    // the readout end. A matching row then overwrites it.
    double value = texts.is_allowed("I") ? ot::source_exposure : ot::source_readout_end;
    for (const cmdtextvalue& row : k_outputSourceTexts) {
      if (row.text == text) value = row.value;
    }
    property->set_value(value);
  }
}

void output_update::polarity() {
  cmd_char& plain = m_camera.m_cmdOTP;
  cmd_char_ch& channels = m_camera.m_cmdOTPCh;
  const int32_t m = m_shape.handled();
  for (int32_t i = 0; i < m; ++i) {
    zyra_property* property = element(prop_index::output_trigger_polarity, i);
    if (property == nullptr) continue;
    // `cmd` and `channels` are the same object in the per-connector case, so selecting a channel
    // below also changes what the calls through `cmd` work on.
    cmd_char& cmd = m_shape.perConnector ? static_cast<cmd_char&>(channels) : plain;
    if (m_shape.perConnector) channels.select_channel(i + 1);
    if (m_attributes) {
      update_property_attribute(*property, cmd);
      update_property_from_char(*property, cmd, k_outputPolarityLetters);
      mark(*property, i, m);
    }
    if (m_values) cmd.store_in_property(*property, k_outputPolarityLetters).ignore();  // no row: unchanged
  }
}

// Shared by the delay and the period; only the delay passes fit_to_line. As in polarity(), `cmd`
// refers to the per-connector object when that serves, and the selection at the top of the loop
// decides which connector it reads.
void output_update::timed(cmd_real& plain, cmd_real_ch& per_connector, size_t first, bool fit_to_line) {
  cmd_real_ch* channels = m_shape.perConnector ? &per_connector : nullptr;
  cmd_real& cmd = m_shape.perConnector ? per_connector : plain;
  const int32_t m = m_shape.handled();
  const bool line_mode = m_camera.m_cmdAMD.is_supported() && letter_is_any(m_camera.m_cmdAMD, "LD");
  double line = 0;
  // A failed read counts as a line of 0, whatever the call left in the variable.
  if (!m_camera.get_lineinterval(line)) line = 0;
  const zyra_property* period = element(prop_index::output_trigger_period, 0);
  // The minimum of the first period element is the margin for all connectors.
  const double shortest_pulse = period != nullptr ? period->get_min() : 0;
  for (int32_t i = 0; i < m; ++i) {
    zyra_property* property = element(first, i);
    if (property == nullptr) continue;
    if (channels != nullptr) channels->select_channel(i + 1);
    if (m_attributes) {
      update_property_attribute(*property, cmd);
      const cmd_real::range range = cmd.get_range();
      property->set_range(range.min, range.max, range.step);
      property->set_default(cmd.get_default());
      property->add_attribute(prop_attr::round_up);
      // The limit applies only to a delay in line mode whose connector is programmable and started
      // by HSYNC. Other connectors of the same camera keep the command's full range.
      if (fit_to_line && line_mode && int_of(prop_index::output_trigger_kind, i) == ot::kind_programmable &&
          int_of(prop_index::output_trigger_source, i) == ot::source_hsync) {
        // An HSYNC-started pulse ends before the next line by at least the shortest period.
        const cmd_real::range limits = m_camera.m_cmdOTDCh.get_range();
        // What is fitted is the maximum; minimum and step stay. With a line of 10 ms and a
        // shortest pulse of 1 ms, the maximum has to come out below 9 ms.
        const double max = fit_time_below_limit(range.max, line, shortest_pulse, limits.min, limits.max, limits.step);
        property->set_range(property->get_min(), max, property->get_step());
      }
      mark(*property, i, m);
    }
    if (m_values) property->set_value(cmd.get_value());
  }
}

// No command stands behind this property: edge is the one mode it gets, so it is read-only with a
// fixed value.
void output_update::active() {
  const int32_t m = m_shape.handled();
  for (int32_t i = 0; i < m; ++i) {
    zyra_property* property = element(prop_index::output_trigger_active, i);
    if (property == nullptr) continue;
    if (m_attributes) {
      property->set_attribute(k_readOnly);
      property->add_modevalue(propvalue::output_trigger_active::edge);
      mark(*property, i, m);
    }
    if (m_values) property->set_value(propvalue::output_trigger_active::edge, 0, true);
  }
}

// Marks which settings matter for the signal a connector gives now. Delay, period and source count
// only for a programmable output. Polarity also counts for other kinds when
// m_polarityOnlyProgrammable is 0, except for the constant low and high. With that field at 0 and
// text "E", polarity is effective and delay is not. The state comes from the commands, not from
// the kind properties.
void output_update::effective_flags() {
  vexa_camstate& camera = m_camera;
  std::array<bool, ot::k_maxConnectors> programmable{};
  std::array<bool, ot::k_maxConnectors> polarity{};
  const bool polarity_any_kind = camera.m_polarityOnlyProgrammable == 0;
  if (m_shape.connectors == 1) {
    programmable[0] = letter_is(camera.m_cmdOSS, 'P');
    polarity[0] =
        programmable[0] || (polarity_any_kind && !letter_is(camera.m_cmdOSS, 'L') && !letter_is(camera.m_cmdOSS, 'H'));
  } else {
    for (int32_t c = 1; c <= m_shape.connectors; ++c) {
      camera.m_cmdOSSListCh.select_channel(c);
      const std::string& text = camera.m_cmdOSSListCh.get_entryvalue();
      const auto at = static_cast<size_t>(c - 1);
      programmable[at] = text == programmable_text(c);
      polarity[at] = programmable[at] || (polarity_any_kind && text != "L" && text != "H");
    }
  }
  for (int32_t i = 0; i < m_shape.handled(); ++i) {
    const auto at = static_cast<size_t>(i);
    // A part that the camera does not serve keeps its flag untouched.
    const auto set = [&](bool served, size_t first, bool on) {
      zyra_property* property = element(first, i);
      if (served && property != nullptr) property->set_effective(on);
    };
    set(m_shape.polarity, prop_index::output_trigger_polarity, polarity[at]);
    set(m_shape.delay, prop_index::output_trigger_delay, programmable[at]);
    set(m_shape.period, prop_index::output_trigger_period, programmable[at]);
    set(m_shape.source, prop_index::output_trigger_source, programmable[at]);
  }
}

void output_update::programmable_start() {
  zyra_property* property = m_context.property(prop_index::output_trigger_programmable_start);
  if (property == nullptr) return;
  if (m_attributes) {
    if (m_opening) {
      const std::array<int32_t, 2> values{ot::start_first_exposure, ot::start_first_readout};
      property->set_attribute(k_readWrite);
      property->clear_valuelist();
      property->set_valuelist(values);
    }
    // The start choice matters only while some connector is programmable and the view runs on the
    // internal trigger source or in the start trigger mode. It is judged on each attribute pass,
    // as all three can change after opening.
    property->set_effective(m_programmableSeen &&
                            (m_context.view.is_triggersource_internal() || m_context.view.is_triggermode_start()));
  }
  if (m_values) {
    // Reverse of the letter choice in set_programmable_start(): O is the first exposure, and any
    // other letter reads as the first readout.
    property->set_value(letter_is(m_camera.m_cmdOTF, 'O') ? ot::start_first_exposure : ot::start_first_readout);
  }
}

void output_update::base_sensor() {
  cmd_textlist_ch& ose = m_camera.m_cmdOSE;
  if (m_attributes && m_opening) {
    std::vector<int32_t> values;
    if (ose.is_allowed("V1")) values.push_back(ot::sensor_view1);
    if (ose.is_allowed("V2")) values.push_back(ot::sensor_view2);
    if (ose.is_allowed("L")) values.push_back(ot::sensor_any);
    if (ose.is_allowed("S")) values.push_back(ot::sensor_all);
    list_elements(prop_index::output_trigger_base_sensor, values, std::nullopt);
    for (int32_t i = 0; i < m_shape.connectors; ++i) {
      ose.select_channel(i + 1);
      if (zyra_property* property = element(prop_index::output_trigger_base_sensor, i)) {
        // Each connector can have its own default, which is why list_elements got none; the
        // channel selected just above decides whose default is read.
        property->set_default(sensor_of_text(ose.get_entrydefault()));
      }
    }
  }
  if (m_attributes) {
    for (int32_t i = 0; i < m_shape.connectors; ++i) {
      zyra_property* property = element(prop_index::output_trigger_base_sensor, i);
      if (property == nullptr) continue;
      const int32_t kind = int_of(prop_index::output_trigger_kind, i);
      // The sensor choice matters only for a signal that follows the exposure: the exposure kind
      // itself, or programmable with EXPOSURE as source. Kind 3 with source 4 (HSYNC) turns it
      // off.
      property->set_effective(
          kind == ot::kind_exposure ||
          (kind == ot::kind_programmable && int_of(prop_index::output_trigger_source, i) == ot::source_exposure));
    }
  }
  if (!m_values) return;
  for (int32_t c = 1; c <= m_shape.connectors; ++c) {
    ose.select_channel(c);
    if (zyra_property* property = element(prop_index::output_trigger_base_sensor, c - 1)) {
      property->set_value(sensor_of_text(ose.get_entryvalue()));
    }
  }
}

}  // namespace

// With both flags false the pass still refreshes the effective flags if the kind is served.
void update_outputtrigger_group(const group_context& context, bool values, bool attributes) {
  output_update{context, values, attributes}.run();
}

// The match is by address, so `property` must be the context's own object; a copy gives none. All
// 16 slots are compared, whatever the number of connectors. The answer counts from 0 while command
// channels count from 1, so callers add 1.
std::optional<int32_t> outputtrigger_element(const group_context& context, const zyra_property& property,
                                             size_t first) {
  for (int32_t i = 0; i < outputtrigger::k_maxConnectors; ++i) {
    if (&property == context.property(first + static_cast<size_t>(i))) return i;
  }
  return std::nullopt;
}

// Values and attributes are asked for separately, so a change of one does not refresh the other.
// The answer is always ZYRA_OK, since the pass reports no failure.
result output_trigger_group::update(const group_changes& changes) {
  update_outputtrigger_group(m_context, changes.values.has(prop_group::output_trigger),
                             changes.attributes.has(prop_group::output_trigger));
  return ZYRA_OK;
}

result output_trigger_group::set(zyra_property& property, int32_t /*option*/, double value) {
  return set_outputtrigger_property(m_context, property, value);
}

result output_trigger_group::read(zyra_property& property, int32_t /*option*/) {
  return read_outputtrigger_property(m_context, property);
}

}  // namespace zyra
