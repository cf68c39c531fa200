// The trigger of a GenICam line camera. The camera keeps one set of trigger features per
// "TriggerSelector" entry: "LineStart" and "ExposureEnd" carry the per-line trigger (TRIGGER
// SOURCE, MODE, ACTIVE, CONNECTOR, POLARITY, TIMES), "FrameBurstStart" and "AcquisitionStart" the
// enable trigger that gates acquisition. Every access selects its entry first and leaves it
// selected, so the view holds its mutex over each sequence of selector and feature.
#pragma once

#include <array>
#include <cstdint>

#include "base/int_set.h"
#include "base/result.h"
#include "simpleviews/genicam/feature_access.h"

namespace zyra {

// A "TriggerSource" entry that stands for a connector: its row is its place in the entry list.
struct trigger_line {
  feature_text name{};     // empty: a free row
  feature_text display{};  // what decides the value
  int32_t value = 0;       // TRIGGER CONNECTOR or TRIGGER ENABLE SOURCE code
};
inline constexpr std::size_t trigger_line_rows = 8;
using trigger_line_table = std::array<trigger_line, trigger_line_rows>;

struct genicam_trigger_state {
  feature_text selector{};  // the entry that carries the line trigger: read at open, then chosen
  trigger_line_table triggerLines{};
  trigger_line_table enableLines{};
};

// TRIGGER SOURCE, TRIGGER ACTIVE and TRIGGER ENABLE ACTIVE codes used here.
namespace trigger_code {
inline constexpr int32_t source_internal = 1;
inline constexpr int32_t source_external = 2;
inline constexpr int32_t mode_normal = 1;
inline constexpr int32_t active_edge = 1;
inline constexpr int32_t active_syncreadout = 3;
inline constexpr int32_t enable_always = 2;
inline constexpr int32_t enable_start = 4;
inline constexpr int32_t enable_burst = 6;
}  // namespace trigger_code

// Whether "TriggerSelector" has the entry and took it.
bool genicam_select_trigger(grabbase3& grabber, const char* name);
// Reads the selector's current entry and fills both line tables from the "TriggerSource" entries.
void genicam_load_trigger_lines(grabbase3& grabber, genicam_trigger_state& state);
// The name of the first row with that value, empty when none.
void genicam_line_name(const trigger_line_table& table, int32_t value, feature_text& name);
// The value of the first row with exactly that name, 0 when none.
int32_t genicam_line_value(const trigger_line_table& table, std::string_view name);

// Switches the line trigger as TRIGGER SOURCE and TRIGGER ACTIVE ask; ZYRAERR_INVALIDPARAM for an
// active code that chooses no selector or a refused write. INTERNAL passes over what refuses.
result genicam_apply_trigger(grabbase3& grabber, genicam_trigger_state& state, int32_t source, int32_t active);
// The same switching for a caller that keeps no selector.
bool genicam_set_trigger_mode(grabbase3& grabber, int32_t source, int32_t active);
void genicam_get_trigger_mode(grabbase3& grabber, int32_t& source, int32_t& mode, int32_t& active);
bool genicam_trigger_mode_values(grabbase3& grabber, intset& sources, intset& modes, intset& actives);

// The line trigger's own features, under the current selector.
bool genicam_set_trigger_connector(grabbase3& grabber, const genicam_trigger_state& state, int32_t value);
bool genicam_get_trigger_connector(grabbase3& grabber, const genicam_trigger_state& state, int32_t& value);
bool genicam_trigger_connector_values(grabbase3& grabber, const genicam_trigger_state& state, intset& values);
bool genicam_set_trigger_polarity(grabbase3& grabber, const genicam_trigger_state& state, int32_t code);
bool genicam_get_trigger_polarity(grabbase3& grabber, const genicam_trigger_state& state, int32_t& code);
bool genicam_trigger_polarity_values(grabbase3& grabber, const genicam_trigger_state& state, intset& values);
bool genicam_set_trigger_divider(grabbase3& grabber, const genicam_trigger_state& state, double value);
bool genicam_get_trigger_divider(grabbase3& grabber, const genicam_trigger_state& state, double& value);
bool genicam_trigger_divider_range(grabbase3& grabber, const genicam_trigger_state& state, double& min, double& max,
                                   double& step);

// The enable trigger.
bool genicam_set_enable_active(grabbase3& grabber, int32_t code);
bool genicam_get_enable_active(grabbase3& grabber, int32_t& code);
bool genicam_enable_active_values(grabbase3& grabber, intset& values);
bool genicam_set_enable_source(grabbase3& grabber, const genicam_trigger_state& state, int32_t value);
bool genicam_get_enable_source(grabbase3& grabber, const genicam_trigger_state& state, int32_t& value);
bool genicam_enable_source_values(grabbase3& grabber, const genicam_trigger_state& state, intset& values);
bool genicam_set_enable_polarity(grabbase3& grabber, int32_t code);
bool genicam_get_enable_polarity(grabbase3& grabber, int32_t& code);
bool genicam_enable_polarity_values(grabbase3& grabber, intset& values);

}  // namespace zyra
