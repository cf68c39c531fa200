/*
 * Simulates cameras that answer property requests by id from one feature table shared by all
 * models, plus a geometry request from a table of models. make_bridge_property_engine finds the
 * model, builds the engine with each feature at its initial value and applies the faults named in
 * the settings before handing it out. Requests then arrive through camera_block, which passes them
 * to a handler that reads the caller's record, checks it and writes the answer into the same
 * memory. The values and the sets of faulty ids are shared between these calls and guarded by
 * m_lock.
 */
#include "sim/cameras/bridge_property_engine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "sim/cameras/sim_settings.h"

namespace zyra::sim {

namespace {

// The features every camera of the family has: exposure (s), contrast gain and offset, the defect
// correction switch (1 OFF, 2 ON) and the sensor temperature (degrees C).
constexpr std::array<bridge_feature, 5> k_features{{
    {.id = 0x001F0110, .min = 0.0001, .max = 1.0, .step = 0.0001, .initial = 0.001},
    {.id = 0x00300120, .min = 0, .max = 10, .step = 1, .initial = 1},
    {.id = 0x00300130, .min = 0, .max = 100, .step = 1, .initial = 0},
    {.id = 0x00470010, .min = 1, .max = 2, .step = 1, .initial = 1},
    {.id = 0x00200310, .min = -40, .max = 60, .step = 0, .initial = 21.5},
}};

// 640 x 512 with steps of 8 and of 4; a model whose size steps are the whole sensor; one with no
// steps, which no exclusion table names.
constexpr std::array<bridge_property_model, 3> k_models{{
    {.model = "Z50107-13", .steps = {8, 4, 8, 4}},
    {.model = "Z50107-23", .steps = {8, 4, 640, 512}},
    {.model = "Z50107-90", .steps = {0, 0, 0, 0}},
}};

// Gives a pointer into the static table, or null for an id the family lacks; the table is never
// changed, so this needs no lock.
const bridge_feature* feature_of(uint32_t id) {
  const auto found = std::ranges::find(k_features, id, &bridge_feature::id);
  return found == k_features.end() ? nullptr : &*found;
}

// On false the record keeps its old content and nothing has been read from the request.
template <typename Record>
bool read_record(Record& record, const grab_block& request) {
  if (request.data == nullptr || request.length < static_cast<int32_t>(sizeof record)) return false;
  std::memcpy(&record, request.data, sizeof record);
  return true;
}

// Checks nothing itself: call it only after read_record has accepted the same request for a record
// of the same type.
template <typename Record>
void write_record(const Record& record, const grab_block& request) {
  std::memcpy(request.data, &record, sizeof record);
}

// The whole text must be digits after the optional prefix: "0x001F0110" and "1F0110" give the same
// id, while "1F01zz", an empty text or a number over 32 bits gives none.
std::optional<uint32_t> hex_id(std::string_view text) {
  uint32_t id = 0;
  if (text.starts_with("0x")) text.remove_prefix(2);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, 16);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return id;
}

// Entries stand alone: a bad one is reported and skipped, and the others still apply.
// "geometry,set:0x00300120" first fails the size item, then refuses writes of the contrast gain.
void inject_faults(bridge_property_engine& engine, const std::string& text) {
  constexpr const char* k_variable = "ZYRA_SIM_BRIDGE_PROPERTY_FAULTS";
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view entry = rest.substr(0, comma);
    // Without the npos case, npos + 1 would wrap to 0, rest would stay the whole text and the loop
    // would never end.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (entry == "geometry") {
      engine.fail_geometry();
      continue;
    }
    const size_t colon = entry.find(':');
    const std::optional<uint32_t> id = colon == std::string_view::npos ? std::nullopt : hex_id(entry.substr(colon + 1));
    if (!id) {
      report_refused_setting(k_variable, {setting_error::unknown_fault, std::string(entry)});
      continue;
    }
    if (entry.substr(0, colon) == "set") {
      engine.refuse_writes(*id);
    } else if (entry.substr(0, colon) == "attr") {
      engine.hide_range(*id);
    } else {
      report_refused_setting(k_variable, {setting_error::unknown_fault, std::string(entry)});
    }
  }
}

}  // namespace

std::span<const bridge_property_model> bridge_property_models() { return k_models; }

bridge_property_engine::bridge_property_engine(const engine_camera& camera, const bridge_property_model& model)
    : sim_camera_engine(camera), m_model(model) {
  // Every feature gets its entry here, so value_block's lookups by a known id never add one.
  for (const bridge_feature& feature : k_features) m_values[feature.id] = feature.initial;
}

std::optional<camera_frames> bridge_property_engine::frames(int32_t) const {
  constexpr int32_t k_sampleBits = 16;
  return camera_frames{.width = m_model.width, .height = m_model.height, .bits = k_sampleBits};
}

// An empty result leaves the request to the caller. A property value is claimed whatever the code,
// so an unknown code there ends in ZYRAERR_NOTSUPPORT instead.
std::optional<int32_t> bridge_property_engine::camera_block(int32_t code, const grab_block& request) {
  if (request.item == GRABITEM_PROPERTY_ATTR && code == GRABREQ_GETBLOCK) return range_of(request);
  if (request.item == GRABITEM_PROPERTY_VALUE) return value_block(code, request);
  if (request.item == GRABITEM_BINNING_GEOMETRY && code == GRABREQ_GETBLOCK) return geometry_of(request);
  return std::nullopt;
}

int32_t bridge_property_engine::range_of(const grab_block& request) const {
  grab_feature_attr record{};
  if (!read_record(record, request)) return ZYRAERR_INVALIDPARAM;
  const auto id = static_cast<uint32_t>(record.index);
  const bridge_feature* feature = feature_of(id);
  std::lock_guard hold(m_lock);
  // A hidden range answers just as an unknown id does, yet the property's value can still be read
  // and written.
  if (feature == nullptr || m_hiddenRanges.contains(id)) return ZYRAERR_INVALIDPROPERTY;
  record.values[0] = feature->min;
  record.values[1] = feature->max;
  record.values[2] = feature->step;
  record.values[3] = feature->initial;
  write_record(record, request);
  return ZYRA_OK;
}

// A value outside the feature's range, or off its step, is refused; the camera keeps its own.
int32_t bridge_property_engine::value_block(int32_t code, const grab_block& request) {
  grab_feature_value record{};
  if (!read_record(record, request)) return ZYRAERR_INVALIDPARAM;
  const auto id = static_cast<uint32_t>(record.index);
  const bridge_feature* feature = feature_of(id);
  std::lock_guard hold(m_lock);
  if (feature == nullptr) return ZYRAERR_INVALIDPROPERTY;
  if (code == GRABREQ_GETBLOCK) {
    record.value = m_values[id];
    write_record(record, request);
    return ZYRA_OK;
  }
  if (code != GRABREQ_SETBLOCK) return ZYRAERR_NOTSUPPORT;
  // Steps count from the minimum, not from zero. For exposure, 0.0123 s is 122 steps above 0.0001
  // and is taken; 0.00125 s is 11.5 steps and is refused. A step of 0, as the temperature has,
  // means any value within the range.
  const double steps = feature->step > 0 ? (record.value - feature->min) / feature->step : 0;
  // Division of doubles rarely lands on a whole number, so an exact comparison would refuse valid
  // values.
  constexpr double k_slack = 1e-6;
  const bool onStep = feature->step <= 0 || std::fabs(steps - std::round(steps)) < k_slack;
  if (m_refusedWrites.contains(id) || record.value < feature->min - k_slack || record.value > feature->max + k_slack ||
      !onStep)
    return ZYRAERR_INVALIDPARAM;
  m_values[id] = record.value;
  return ZYRA_OK;
}

// Binning 1 only.
int32_t bridge_property_engine::geometry_of(const grab_block& request) const {
  std::array<int32_t, 7> record{};
  if (!read_record(record, request)) return ZYRAERR_INVALIDPARAM;
  std::lock_guard hold(m_lock);
  // The first word comes in as the binning asked for; the other six are only filled in on the way
  // out. Z50107-23 answers 1, 640, 512, 8, 4, 640, 512.
  if (m_geometryFails || record[0] != 1) return ZYRAERR_INVALIDPARAM;
  record = {1, m_model.width, m_model.height, m_model.steps[0], m_model.steps[1], m_model.steps[2], m_model.steps[3]};
  write_record(record, request);
  return ZYRA_OK;
}

// Reads the stored value directly, so neither hidden ranges nor refused writes affect it; none for
// an id outside the feature table.
std::optional<double> bridge_property_engine::value(uint32_t id) const {
  std::lock_guard hold(m_lock);
  const auto found = m_values.find(id);
  if (found == m_values.end()) return std::nullopt;
  return found->second;
}

// Reads go on working and return the value held before; the refusal lasts as long as the engine,
// as nothing removes an id from the set.
void bridge_property_engine::refuse_writes(uint32_t id) {
  std::lock_guard hold(m_lock);
  m_refusedWrites.insert(id);
}

void bridge_property_engine::hide_range(uint32_t id) {
  std::lock_guard hold(m_lock);
  m_hiddenRanges.insert(id);
}

// Returns null when no model has exactly this name. The engine keeps a reference to the table row,
// which is static and so outlives it.
std::unique_ptr<sim_camera_engine> make_bridge_property_engine(const engine_camera& camera,
                                                               const engine_settings& settings) {
  const auto found = std::ranges::find(k_models, camera.modelText, &bridge_property_model::model);
  if (found == k_models.end()) return nullptr;
  auto engine = std::make_unique<bridge_property_engine>(camera, *found);
  if (settings) inject_faults(*engine, settings("ZYRA_SIM_BRIDGE_PROPERTY_FAULTS"));
  return engine;
}

}  // namespace zyra::sim
