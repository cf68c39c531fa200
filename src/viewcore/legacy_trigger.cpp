// The trigger-mode codes of the older host calls, as the four properties SENSOR MODE, TRIGGER
// SOURCE, TRIGGER MODE and TRIGGER ACTIVE that say the same thing today.
#include <algorithm>
#include <array>

#include "viewcore/legacy_tables.h"
#include "viewcore/view_base.h"

namespace zyra {
namespace {

namespace sm = propvalue::sensor_mode;
namespace ts = propvalue::trigger_source;
namespace tm = propvalue::trigger_mode;
namespace ta = propvalue::trigger_active;

// 0 leaves the property as it is.
struct trigger_row {
  int32_t code;
  triggermode_properties properties;
};
// The lookup goes from a code to its properties. The way back, in get_triggermode, is written out
// as conditions and does not read this table, so a new row needs a matching branch there.
constexpr std::array<trigger_row, 9> trigger_rows{{
    {legacy_trigger::internal, {.sensor_mode = sm::area, .source = ts::internal, .mode = 0, .active = 0}},
    {legacy_trigger::edge, {.sensor_mode = sm::area, .source = ts::external, .mode = tm::normal, .active = ta::edge}},
    {legacy_trigger::level, {.sensor_mode = sm::area, .source = ts::external, .mode = tm::normal, .active = ta::level}},
    {legacy_trigger::software,
     {.sensor_mode = sm::area, .source = ts::software, .mode = tm::normal, .active = ta::edge}},
    {legacy_trigger::piv, {.sensor_mode = sm::area, .source = ts::external, .mode = tm::piv, .active = ta::edge}},
    {legacy_trigger::tdi_external,
     {.sensor_mode = sm::tdi, .source = ts::external, .mode = tm::normal, .active = ta::syncreadout}},
    {legacy_trigger::tdi_internal, {.sensor_mode = sm::tdi, .source = ts::internal, .mode = 0, .active = 0}},
    {legacy_trigger::start, {.sensor_mode = sm::area, .source = ts::external, .mode = tm::start, .active = ta::edge}},
    {legacy_trigger::syncreadout,
     {.sensor_mode = sm::area, .source = ts::external, .mode = tm::normal, .active = ta::syncreadout}},
}};

}  // namespace

// A code without a row, 0 included, is refused and leaves `properties` untouched.
result viewbase::triggermode_to_properties(int32_t code, triggermode_properties& properties) {
  const auto row =
      std::find_if(trigger_rows.begin(), trigger_rows.end(), [code](const trigger_row& r) { return r.code == code; });
  if (row == trigger_rows.end()) return ZYRAERR_INVALIDPARAM;
  properties = row->properties;
  return ZYRA_OK;
}

// The present whole value of a trigger property; `fallback` when the view has none.
int32_t viewbase::trigger_value(uint32_t id, int32_t fallback) {
  double value = 0;
  // A failed read gives the caller's fallback, so the fallback decides what a missing property
  // means: 0 tells set_triggermode that there is nothing to put back, while get_triggermode asks
  // for 1.
  if (prop_getvalue(id, value, 0, true).failed()) return fallback;
  return static_cast<int32_t>(value);
}

result viewbase::set_trigger_property(uint32_t id, int32_t value) {
  // The table is updated after every single set, so the next property is set against the state its
  // predecessor left.
  ZYRA_TRY(prop_setvalue(id, value, 0, true));
  return update_properties();
}

// Sets the four properties in order; the first failure puts back what had been set before.
result viewbase::set_triggermode(int32_t code) {
  triggermode_properties wanted{};
  // An unknown code is refused before the update begins. After begin_update the function must not
  // return early, because end_update at the bottom has to run on success and failure alike; errors
  // are therefore collected in `answer`.
  ZYRA_TRY(triggermode_to_properties(code, wanted));
  ZYRA_TRY(begin_update());
  // These are read before the first set, since later they would show the new values. TRIGGER
  // ACTIVE comes last in the order and is not recorded.
  const triggermode_properties before{
      .sensor_mode = trigger_value(prop_id::sensor_mode, 0),
      .source = trigger_value(prop_id::trigger_source, 0),
      .mode = trigger_value(prop_id::trigger_mode, 0),
      .active = 0,
  };
  result answer = ZYRA_OK;
  if (wanted.sensor_mode != before.sensor_mode) {
    answer = set_trigger_property(prop_id::sensor_mode, wanted.sensor_mode);
    if (answer.code() == ZYRAERR_INVALIDPROPERTY) answer = ZYRA_OK;  // a view without sensor modes
  }
  const std::array<std::pair<uint32_t, int32_t>, 3> triggers{{
      {prop_id::trigger_source, wanted.source},
      {prop_id::trigger_mode, wanted.mode},
      {prop_id::trigger_active, wanted.active},
  }};
  for (const auto& [id, value] : triggers) {
    if (answer.failed()) break;
    // Code 1 (internal) carries 0 for mode and active, so the source is set and those two stay as
    // they are; code 64 (piv) sets all three.
    if (value != 0) answer = set_trigger_property(id, value);
  }
  if (answer.failed()) {
    const std::array<std::pair<uint32_t, int32_t>, 3> earlier{{
        {prop_id::sensor_mode, before.sensor_mode},
        {prop_id::trigger_source, before.source},
        {prop_id::trigger_mode, before.mode},
    }};
    // A 0 here is a property that could not be read, so it is skipped. The sensor mode goes back
    // first, in the same order as on the way in.
    for (const auto& [id, value] : earlier)
      if (value != 0) set_trigger_property(id, value).ignore();  // the first failure is the answer
  }
  end_update().ignore();  // the properties are as they are now either way
  return answer;
}

result viewbase::get_triggermode(int32_t& code) {
  const int32_t sensor = trigger_value(prop_id::sensor_mode, 1);
  const int32_t source = trigger_value(prop_id::trigger_source, 1);
  const int32_t mode = trigger_value(prop_id::trigger_mode, 1);
  const int32_t active = trigger_value(prop_id::trigger_active, 1);
  code = 0;
  // Mode and active are not looked at for an internal source, because the rows for codes 1 and 256
  // leave them open.
  if (source == ts::internal) {
    if (sensor == sm::area) code = legacy_trigger::internal;
    if (sensor == sm::tdi) code = legacy_trigger::tdi_internal;
  } else if (sensor == sm::tdi) {
    // Edge is accepted besides syncreadout, so several states read as code 128; setting 128 again
    // stores syncreadout.
    if (source == ts::external && mode == tm::normal && (active == ta::edge || active == ta::syncreadout))
      code = legacy_trigger::tdi_external;
  } else if (sensor == sm::area && source == ts::software) {
    if (mode == tm::normal) code = legacy_trigger::software;
  } else if (sensor == sm::area && source == ts::external) {
    if (mode == tm::piv && active == ta::edge) code = legacy_trigger::piv;
    // Start is recognised by the mode alone, whatever TRIGGER ACTIVE says.
    if (mode == tm::start) code = legacy_trigger::start;
    if (mode == tm::normal && active == ta::level) code = legacy_trigger::level;
    if (mode == tm::normal && active == ta::syncreadout) code = legacy_trigger::syncreadout;
    if (mode == tm::normal && active == ta::edge) code = legacy_trigger::edge;
  }
  // A combination that no older code describes answers an error, with `code` already set to 0.
  return code != 0 ? result{ZYRA_OK} : result{ZYRAERR_NEWAPIREQUIRED};
}

}  // namespace zyra
