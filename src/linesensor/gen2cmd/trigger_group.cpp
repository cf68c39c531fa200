// The trigger and output-trigger groups of the command-set line sensor: how each line is started
// (the mode code of `SS`, or `TR` on code 308, and the trigger-enable use of `GM`), a fixed
// trigger polarity, and the line-toggle output with its active lines (`PA`).
#include "linesensor/gen2cmd/cmd_view.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/setter_guard.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace source = propvalue::trigger_source;
namespace active = propvalue::trigger_active;
namespace enable = propvalue::trigger_enable_active;

// The mode codes of the first `SS` and the codes of `TR`.
constexpr int32_t k_ss_internal = static_cast<int32_t>(line_rate_mode::internal);
// The enumerator names do not tell the use here: `external` is the synchronous readout and
// `negated` the edge trigger, both of which the host sees as the external source.
constexpr int32_t k_ss_syncreadout = static_cast<int32_t>(line_rate_mode::external);
constexpr int32_t k_ss_edge = static_cast<int32_t>(line_rate_mode::negated);
constexpr int32_t k_tr_internal = 0;
constexpr int32_t k_tr_syncreadout = 1;
constexpr int32_t k_tr_edge = 2;
// Codes of `GM`: 8 is area mode, 18 lets the enable input start the lines, and 0 is what goes out
// when the enable is set back to always.
constexpr int32_t k_gm_area = 8;
constexpr int32_t k_gm_enable_started = 18;
constexpr int32_t k_gm_line = 0;

// The list rule: a choice makes the property writable, a single value read-only.
void offer_choices(zyra_property* property, const std::vector<int32_t>& values, bool single_requested) {
  if (property == nullptr) return;
  // An empty list ends up read-only like a single value, and keeps the default it had.
  property->set_attribute(values.size() > 1 ? prop_attr::readable | prop_attr::writable
                                            : flags<prop_attr>(prop_attr::readable));
  property->set_valuelist(values);
  // The first entry becomes the default, so the order in which callers fill a list matters:
  // internal comes before external, edge before synchronous readout. take_fixed_source() relies on
  // this default.
  if (!values.empty()) property->set_default(values.front());
  if (single_requested && values.size() == 1) property->set_aux_value(values.front(), true);
}

// External is one source however many of its two codes `SS` allows; the actives tell them apart.
// An `SS` allowing internal and edge gives the sources {internal, external} and the actives
// {edge}. The lists are appended to, so they must come in empty.
void sources_from_ss(const cmd2_xSS& rate, trigger_offer& choices) {
  if (rate.allows_mode(k_ss_internal)) choices.sources.push_back(source::internal);
  if (rate.allows_mode(k_ss_edge) || rate.allows_mode(k_ss_syncreadout)) choices.sources.push_back(source::external);
  if (rate.allows_mode(k_ss_edge)) choices.actives.push_back(active::edge);
  if (rate.allows_mode(k_ss_syncreadout)) choices.actives.push_back(active::syncreadout);
}

}  // namespace

// Works out the sensor mode from `GM` alone. The order of the tests matters: a `GM` standing at 8
// is area, one that could take 8 but stands elsewhere, at 18 say, is TDI, and one without 8 is a
// plain line sensor.
int32_t viewxline2cmd::trigger_mode_of_set() const {
  const cmd2_xlong1& gm = m_commands.m_cmdGM;
  if (gm.is_present() && gm.current() == k_gm_area) return propvalue::sensor_mode::area;
  if (gm.is_present() && gm.allows(k_gm_area)) return propvalue::sensor_mode::tdi;
  return propvalue::sensor_mode::line;
}

// Best effort: a missing property is skipped and a failed store is dropped, so one refusal does
// not stop a refresh halfway.
void viewxline2cmd::store(uint32_t index, double value) {
  if (zyra_property* property = prop(index)) store_propertyvalue(property, 0, value).ignore();
}

result viewxline2cmd::update_trigger_group(const group_changes& changes) {
  if (is_model_308()) {
    refresh_trigger_code308(m_commands, changes);
  } else {
    refresh_trigger(m_commands, changes);
  }
  // The polarity is a constant, so it is offered and shown while the view opens and left alone by
  // later updates.
  if (!m_opening) return ZYRA_OK;
  if (zyra_property* polarity = prop(pi::trigger_polarity)) {
    const int32_t negative[] = {propvalue::trigger_polarity::negative};
    if (!changes.attributes.none()) {
      polarity->set_attribute(prop_attr::readable);
      polarity->set_valuelist(negative);
    }
    if (!changes.values.none()) polarity->set_value(propvalue::trigger_polarity::negative);
  }
  return ZYRA_OK;
}

void viewxline2cmd::publish_trigger_choices(trigger_offer& choices) {
  // The fillers let callers leave these two lists empty when the camera names no choice. The
  // sources get no filler and are published as they come.
  if (choices.actives.empty()) choices.actives.push_back(active::edge);
  if (choices.enables.empty()) choices.enables.push_back(enable::always);
  offer_choices(prop(pi::trigger_source), choices.sources, false);
  offer_choices(prop(pi::trigger_mode), {propvalue::trigger_mode::normal}, m_opening);
  offer_choices(prop(pi::trigger_active), choices.actives, m_opening);
  zyra_property* enables = prop(pi::trigger_enable_active);
  offer_choices(enables, choices.enables, false);
  if (enables != nullptr) enables->clear_busyflag();
}

// Internal is also the answer for a mode that is neither of the two external ones. That branch
// leaves TRIGGER ACTIVE as it was, since it has no meaning without an external trigger.
void viewxline2cmd::show_trigger_of_ss(const cmd2_xSS& rate) {
  switch (rate.mode()) {
    case k_ss_syncreadout:
      store(pi::trigger_source, source::external);
      store(pi::trigger_active, active::syncreadout);
      break;
    case k_ss_edge:
      store(pi::trigger_source, source::external);
      store(pi::trigger_active, active::edge);
      break;
    default:
      store(pi::trigger_source, source::internal);
      break;
  }
}

// Gives a source without a choice its one value while the view opens. It must run after
// publish_trigger_choices(), which sets both the attribute tested here and the default taken here.
void viewxline2cmd::take_fixed_source() {
  zyra_property* trigger = prop(pi::trigger_source);
  if (m_opening && trigger != nullptr && trigger->is_readable() && !trigger->is_writable())
    trigger->set_aux_value(trigger->get_default(), true);
}

// Without code 18 among the choices of `GM` nothing is stored; with it, every other current code
// shows as always.
void viewxline2cmd::show_enable_active() {
  const cmd2_xlong1& gm = m_commands.m_cmdGM;
  if (gm.is_present() && gm.allows(k_gm_enable_started))
    store(pi::trigger_enable_active, gm.current() == k_gm_enable_started ? enable::start : enable::always);
}

// Attributes go before values, because the value half reads the attribute and default that the
// first half has just published.
void viewxline2cmd::refresh_trigger(xcmd2set& set, const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return;
  const int32_t a = trigger_mode_of_set();
  const bool area = a == propvalue::sensor_mode::area;
  if (!changes.attributes.none()) {
    trigger_offer choices;
    if (area) {
      choices = {.sources = {source::internal}, .actives = {active::edge}, .enables = {enable::always}};
    } else {
      sources_from_ss(set.m_cmdSS, choices);
      // Without code 18 the enables stay empty here and publish_trigger_choices() fills in always.
      if (set.m_cmdGM.allows(k_gm_enable_started)) choices.enables = {enable::always, enable::start};
    }
    publish_trigger_choices(choices);
    // The enable input starts the lines of an externally triggered readout.
    if (zyra_property* enables = prop(pi::trigger_enable_active))
      enables->set_effective(!area && (set.m_cmdSS.mode() == k_ss_syncreadout || set.m_cmdSS.mode() == k_ss_edge));
  }
  if (changes.values.none()) return;
  take_fixed_source();
  if (area) {
    store(pi::trigger_source, source::internal);
  } else {
    show_trigger_of_ss(set.m_cmdSS);
    show_enable_active();
  }
  store(pi::trigger_mode, propvalue::trigger_mode::normal);
}

// As refresh_trigger(), but the mode comes from get_sensor_mode() and the trigger from `TR` where
// the camera has it, from `SS` otherwise. With neither, internal is the one source offered.
void viewxline2cmd::refresh_trigger_code308(xcmd2set& set, const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return;
  const int32_t a = get_sensor_mode();
  const bool area = a == propvalue::sensor_mode::area;
  const cmd2_xlong1& tr = set.m_cmdTR;
  if (!changes.attributes.none()) {
    trigger_offer choices;
    if (area) {
      choices = {.sources = {source::internal}, .actives = {active::edge}, .enables = {enable::always}};
    } else if (tr.is_present()) {
      if (tr.allows(k_tr_internal)) choices.sources.push_back(source::internal);
      if (tr.allows(k_tr_edge) || tr.allows(k_tr_syncreadout)) choices.sources.push_back(source::external);
      if (tr.allows(k_tr_edge)) choices.actives.push_back(active::edge);
      if (tr.allows(k_tr_syncreadout)) choices.actives.push_back(active::syncreadout);
    } else if (!set.m_cmdSS.is_present()) {
      choices = {.sources = {source::internal}, .actives = {active::edge}, .enables = {}};
    } else {
      sources_from_ss(set.m_cmdSS, choices);
    }
    // Applies to all the line branches above, replacing the empty list they leave; area mode keeps
    // its fixed always.
    if (!area && set.m_cmdGM.allows(k_gm_enable_started)) choices.enables = {enable::always, enable::start};
    publish_trigger_choices(choices);
  }
  if (changes.values.none()) return;
  take_fixed_source();
  if (area) {
    store(pi::trigger_source, source::internal);
    store(pi::trigger_mode, propvalue::trigger_mode::normal);
  } else if (tr.is_present()) {
    if (tr.current() == k_tr_syncreadout) {
      store(pi::trigger_source, source::external);
      store(pi::trigger_active, active::syncreadout);
    } else if (tr.current() == k_tr_edge) {
      store(pi::trigger_source, source::external);
      store(pi::trigger_active, active::edge);
    } else {
      // A `TR` code other than 1 or 2 shows as internal.
      store(pi::trigger_source, source::internal);
    }
    store(pi::trigger_mode, propvalue::trigger_mode::normal);
  } else if (set.m_cmdSS.is_present()) {
    show_trigger_of_ss(set.m_cmdSS);
    store(pi::trigger_mode, propvalue::trigger_mode::normal);
  }
  // Reached in area mode too, where a `GM` standing at 8 shows as always, the one choice offered
  // there.
  show_enable_active();
}

result viewxline2cmd::set_trigger_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_valid(property, value));
  value_rollback undo(property);
  // The new value goes in before anything is sent, because the code to send is put together from
  // the properties, this one included. An early return below leaves `undo` armed to put the old
  // value back.
  property.set_value(value);
  const uint32_t id = property.get_id() & prop_id_bits::catalogue;
  xcmd2set& s = m_commands;
  if (id == prop_id::trigger_enable_active) {
    // The enable input changes how the lines start, not what the groups offer.
    ZYRA_TRY(set_sensormode_code(truncated_int(value) == enable::start ? k_gm_enable_started : k_gm_line));
    undo.dismiss();
    return ZYRA_OK;
  }
  // In area mode nothing is sent; the value is kept and the groups are raised all the same.
  if (get_sensor_mode() != propvalue::sensor_mode::area) {
    const int32_t trigger = value_of(pi::trigger_source, source::internal);
    if (is_model_308() && s.m_cmdTR.is_present()) {
      ZYRA_TRY(send_trigger_mode308(trigger, value_of(pi::trigger_active, active::edge)));
    } else {
      if (trigger != source::internal && trigger != source::external) return ZYRAERR_UNREACH;
      // An external trigger goes as the synchronous-readout code, whatever TRIGGER ACTIVE says.
      const int32_t code = trigger == source::internal ? k_ss_internal : k_ss_syncreadout;
      // `SS` carries mode and rate in one command, so the present rate has to go along with a new
      // mode.
      double rate = current_real(pi::internal_line_rate);
      if (!is_model_308()) {
        // The whole lines per second, but never below what `SS` takes.
        rate = std::trunc(rate);
        // With a floor of 10.5, a rate of 10.8 is cut to 10 and then goes out as 10.5. Code 308
        // sends its rate uncut.
        if (rate < s.m_cmdSS.rate().min) rate = s.m_cmdSS.rate().min;
      }
      ZYRA_TRY(m_transport.set_command_choice(s.m_cmdSS, code, rate));
    }
  }
  undo.dismiss();
  // The rate and the exposure follow the trigger; what the groups offer changes with it too.
  const flags<prop_group> follow = prop_group::trigger | prop_group::exposure;
  m_changes.raise(follow | prop_group::timing, follow);
  return ZYRA_OK;
}

// Turns source and active into a `TR` code: external with edge is 2, external with synchronous
// readout is 1, and internal is 0 whatever the active says. Other pairs are refused before
// anything is sent.
result viewxline2cmd::send_trigger_mode308(int32_t trigger, int32_t edge_or_sync) {
  xcmd2set& s = m_commands;
  int32_t code = k_tr_internal;
  if (trigger == source::external && edge_or_sync == active::edge) {
    code = k_tr_edge;
  } else if (trigger == source::external && edge_or_sync == active::syncreadout) {
    code = k_tr_syncreadout;
  } else if (trigger != source::internal) {
    return ZYRAERR_UNREACH;
  }
  // A failure here returns before the delays are touched. Failures of the delay steps below are
  // dropped, so the trigger change stands without them.
  ZYRA_TRY(m_transport.set_command_value(s.m_cmdTR, code));
  if (s.m_cmdDF.is_present()) {
    // The synchronous readout keeps the delay the model starts with; the others run without one.
    if (code == k_tr_syncreadout) {
      // This sets the held value and sends nothing, unlike the other branch, which sends 0.
      s.m_cmdDF.value().current = s.m_cmdDF.pending();
    } else {
      m_transport.set_command_value(s.m_cmdDF, 0).ignore();
    }
    raise(prop_group::line_delay);
  }
  if (s.m_cmdLD.is_present()) clip_linedelay().ignore();
  return ZYRA_OK;
}

// ---- the output trigger ----

result viewxline2cmd::update_outputtrigger_group(const group_changes& changes) {
  const cmd2_xlong1& lines = m_commands.m_cmdPA;
  zyra_property* polarity = prop(pi::output_trigger_polarity);
  zyra_property* kind = prop(pi::output_trigger_kind);
  zyra_property* toggle = prop(pi::output_trigger_line_toggle_active_lines);
  // The output trigger is set up once, while the view opens; later updates change nothing, so a
  // count the host has set stays.
  if (!m_opening) return ZYRA_OK;
  if (!changes.attributes.none() && lines.is_present()) {
    offer_choices(polarity, {propvalue::trigger_polarity::negative}, false);
    offer_choices(kind, {propvalue::output_trigger_kind::line_toggle}, false);
    if (toggle != nullptr) {
      toggle->set_attribute(prop_attr::readable | prop_attr::writable);
      toggle->set_longrange(lines.value().min, lines.value().max, lines.value().step);
      // The pending value of `PA` becomes the default here and the shown value at the end of this
      // function, so the attributes have to be done first.
      toggle->set_default(lines.pending());
    }
  }
  if (changes.values.none()) return ZYRA_OK;
  if (polarity != nullptr && polarity->is_readable()) polarity->set_value(propvalue::trigger_polarity::negative);
  if (kind != nullptr && kind->is_readable()) kind->set_value(propvalue::output_trigger_kind::line_toggle);
  if (toggle != nullptr && toggle->is_readable()) toggle->set_value(toggle->get_default());
  return ZYRA_OK;
}

result viewxline2cmd::set_outputtrigger_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(check_writable(property));
  ZYRA_TRY(check_valid(property, value));
  value_rollback undo(property);
  property.set_value(value);
  // Of this group, the active-line count alone is sent to the camera, cut to a whole number: 12.9
  // goes as 12. If the send fails, the function returns with the rollback still armed.
  if ((property.get_id() & prop_id_bits::catalogue) == prop_id::output_trigger_line_toggle_active_lines)
    ZYRA_TRY(m_transport.set_command_value(m_commands.m_cmdPA, truncated_int(value)));
  undo.dismiss();
  return ZYRA_OK;
}

}  // namespace zyra
