#include "sim/cameras/special_line_engine.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cameras/sim_settings.h"
#include "sim/cameras/special_dictionary_camera.h"
#include "sim/cameras/special_register_camera.h"
#include "sim/cameras/special_sensor_camera.h"
#include "sim/cameras/special_text_camera.h"

namespace zyra::sim {
namespace {

constexpr const char* k_faultsVariable = "ZYRA_SIM_SPECIAL_FAULTS";
constexpr const char* k_valuesVariable = "ZYRA_SIM_SPECIAL_VALUES";
constexpr std::string_view k_modelInquiry = "?CAI T";
constexpr std::string_view k_paramPrefix = "PHX_";

// The grabber's named parameters and the values they start with.
struct named_param_row {
  std::string_view name;
  int32_t start;
};
constexpr named_param_row k_namedParams[] = {
    {"PHX_CAPTURE_TIMEOUT", 1000},
    {"PHX_FRAME_BUFFERS", 2},
    {"PHX_LINE_SPEED", 38400},
    {"PHX_TRIGGER_DELAY", 0},
};

// The grabber's table of named parameters: a set of a name it has stores the value, a query
// answers it; a name it does not have, or one a test made it refuse, is refused.
class named_param_table {
 public:
  named_param_table() {
    for (const named_param_row& row : k_namedParams) m_values[std::string(row.name)] = row.start;
  }
  void refuse(std::string_view name) { m_refused.emplace_back(name); }
  int32_t access(grab_named_param& record) {
    std::lock_guard held(m_lock);
    if (record.name == nullptr) return ZYRAERR_INVALIDPARAM;
    const std::string_view name(record.name);
    const auto known = m_values.find(name);
    if (known == m_values.end()) return ZYRAERR_INVALIDVALUE;
    if (std::ranges::find(m_refused, name) != m_refused.end()) return ZYRAERR_NOTSUPPORT;
    if (record.operation == GRABPARAM_SET) {
      known->second = record.value;
      return ZYRA_OK;
    }
    if (record.operation == GRABPARAM_QUERY) {
      record.value = known->second;
      return ZYRA_OK;
    }
    return ZYRAERR_INVALIDPARAM;
  }

 private:
  std::mutex m_lock;
  std::map<std::string, int32_t, std::less<>> m_values;
  std::vector<std::string> m_refused;
};

// What every special camera's engine does alike: the serial line goes to its camera, a camera that
// answers another model text names itself so, and the grabber's named parameters are its table's.
template <class Camera>
class special_engine : public sim_camera_engine {
 public:
  template <class Model>
  special_engine(const engine_camera& camera, const Model& model)
      : sim_camera_engine(camera), m_camera(model), m_answeredModel(camera.answeredModel) {}

  command_answer answer(std::string_view line) override {
    if (line == k_modelInquiry && !m_answeredModel.empty()) return {.reply = "CAI T " + m_answeredModel + "\r"};
    serial_answer answer = m_camera.answer(line);
    if (!answer.reply.has_value()) return {.failure = answer.failure};
    return {.reply = std::move(answer.reply)};
  }
  std::optional<int32_t> named_param(grab_named_param& record) override { return m_params.access(record); }
  // A grabber that cannot tell the connection's state refuses the item.
  std::optional<int32_t> refused_value(int32_t item) const override {
    if (item == GRABITEM_CONNECTION_STATE && m_connectionUnknown) return ZYRAERR_NOTSUPPORT;
    return std::nullopt;
  }
  void lose_connection_state() { m_connectionUnknown = true; }

  Camera& camera() { return m_camera; }
  named_param_table& params() { return m_params; }

 protected:
  Camera m_camera;  // locks itself

 private:
  const std::string m_answeredModel;
  named_param_table m_params;
  bool m_connectionUnknown = false;  // set before the channel asks
};

// ---- The four kinds ----

constexpr int32_t k_textBits = 10;

class text_engine final : public special_engine<special_text_camera> {
 public:
  using special_engine::special_engine;
  std::optional<camera_frames> frames(int32_t) const override {
    const text_camera_frame frame = m_camera.frame();
    if (frame.width < 1 || frame.height < 1) return std::nullopt;
    return camera_frames{.width = frame.width, .height = frame.height, .bits = k_textBits, .y = frame.firstLine};
  }
};

// The converter's depth as the camera holds it ("ADS"); its sensor's 12 bits when it holds none.
constexpr int32_t k_sensorBits = 12;
int32_t converter_bits(std::string_view text) {
  int32_t bits = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits);
  return error == std::errc{} && bits > 0 ? bits : k_sensorBits;
}

// The frames of the sensor's region come only between "ACT I" and "ACT S"; the bits are those
// its converter is set to.
class sensor_engine final : public special_engine<special_sensor_camera> {
 public:
  using special_engine::special_engine;
  std::optional<camera_frames> frames(int32_t) const override {
    const sensor_camera_frame frame = m_camera.frame();
    if (frame.width < 1 || frame.height < 1) return std::nullopt;
    const int32_t bits = converter_bits(m_camera.value("ADS").value_or(""));
    return camera_frames{.width = frame.width, .height = frame.height, .bits = bits, .x = frame.x, .y = frame.y};
  }
  camera_trigger trigger() const override {
    return m_camera.acquiring() ? camera_trigger::internal : camera_trigger::stopped;
  }
};

// A line camera sends as many lines a frame as the grabber asks; an area camera its own height.
constexpr int32_t k_registerBits = 16;

class register_engine final : public special_engine<special_register_camera> {
 public:
  using special_engine::special_engine;
  std::optional<camera_frames> frames(int32_t regionLines) const override {
    const int32_t width = m_camera.line_width();
    const int32_t height = m_camera.height() > 1 ? m_camera.height() : std::max(regionLines, 1);
    if (width < 1) return std::nullopt;
    return camera_frames{.width = width, .height = height, .bits = k_registerBits};
  }
  // Its lines come once its capture started, by themselves or one frame a trigger.
  camera_trigger trigger() const override {
    if (!m_camera.capturing()) return camera_trigger::stopped;
    return m_camera.external_trigger() ? camera_trigger::one_per_trigger : camera_trigger::internal;
  }
};

// On its internal trigger the camera waits for one grabber trigger and then runs by itself; on
// the external trigger (0006 = 1) it sends a frame for each one.
constexpr uint16_t k_externalTrigger = 0x0006;

class dictionary_engine final : public special_engine<special_dictionary_camera> {
 public:
  using special_engine::special_engine;
  std::optional<camera_frames> frames(int32_t) const override {
    const dictionary_camera_frame frame = m_camera.frame();
    if (frame.width < 1 || frame.height < 1) return std::nullopt;
    const int32_t bin = special_dictionary_camera::k_sensor_size / frame.width;
    return camera_frames{.width = frame.width,
                         .height = frame.height,
                         .bits = frame.bits,
                         .binH = bin,
                         .binV = bin,
                         .y = frame.firstLine};
  }
  camera_trigger trigger() const override {
    return m_camera.value(k_externalTrigger).value_or(0) == 1 ? camera_trigger::one_per_trigger
                                                              : camera_trigger::software_start;
  }
};

// ---- ZYRA_SIM_SPECIAL_FAULTS ----

// One fault of a camera kind, by the name a test gives it.
template <class Fault>
struct fault_name {
  std::string_view name;
  Fault fault;
};

constexpr fault_name<text_camera_fault> k_textFaults[] = {{"silence", text_camera_fault::silence},
                                                          {"E3", text_camera_fault::refused},
                                                          {"empty", text_camera_fault::empty_line}};
constexpr fault_name<sensor_camera_fault> k_sensorFaults[] = {{"silence", sensor_camera_fault::silence},
                                                              {"E1", sensor_camera_fault::refused}};
constexpr fault_name<register_camera_fault> k_registerFaults[] = {
    {"silence", register_camera_fault::silence},  {"nak40", register_camera_fault::nak_busy},
    {"nak4000", register_camera_fault::nak_page}, {"nak3", register_camera_fault::nak_other},
    {"nak6", register_camera_fault::nak_six},     {"lower", register_camera_fault::lower_case_echo},
    {"cut", register_camera_fault::cut_reply},
};
constexpr fault_name<dictionary_camera_fault> k_dictionaryFaults[] = {{"silence", dictionary_camera_fault::silence},
                                                                      {"x", dictionary_camera_fault::refused},
                                                                      {"empty", dictionary_camera_fault::empty_line}};

// What a camera kind does with an entry that is no fault of its serial line; whether it took it.
template <class Engine>
bool take_camera_entry(Engine&, const text_fault&) {
  return false;
}
template <>
bool take_camera_entry(register_engine& engine, const text_fault& entry) {
  if (entry.text == "ready" && entry.fault == "never") {
    engine.camera().never_ready();
    return true;
  }
  if (entry.text == "calibration" && entry.fault == "never") {
    engine.camera().never_confirm();
    return true;
  }
  return false;
}

// The number of the command an entry names: up to six digits without a leading zero. Any longer
// run of digits is the beginning of a register camera's request, such as "000000070000".
constexpr std::size_t k_longestCommandNumber = 6;
std::optional<int32_t> command_number(std::string_view text) {
  if (text.empty() || text.size() > k_longestCommandNumber || (text.size() > 1 && text.front() == '0') ||
      text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return static_cast<int32_t>(setting_number(text, INT32_MAX).value_or(0));
}

// "N:FAULT" for the N-th command the camera hears (0 the first), "*:FAULT" for every command,
// "TEXT:FAULT" for every command that begins with TEXT, "PHX_NAME:refused" for a named parameter
// the grabber refuses, "connection:unknown" for a grabber that cannot tell the connection's state;
// on the register camera also "ready:never" and "calibration:never". Entries
// are separated by ","; a malformed setting makes no fault.
template <class Engine, class Fault, std::size_t Count>
void inject_faults(Engine& engine, const fault_name<Fault> (&names)[Count], std::string_view text) {
  const auto parse = [&](std::string_view entry) -> parsed_setting<text_fault> {
    parsed_setting<text_fault> given = parse_text_fault(entry);
    if (!given.ok()) return given;
    const text_fault& each = *given.value;
    const bool named = each.text.starts_with(k_paramPrefix) && each.fault == "refused";
    const bool known = std::ranges::any_of(names, [&](const auto& row) { return row.name == each.fault; });
    if (each.nth != 0) return {.value = std::nullopt, .refusal = {setting_error::bad_number, std::string(entry)}};
    if (!named && !known && each.fault != "never" && each.fault != "unknown")
      return {.value = std::nullopt, .refusal = {setting_error::unknown_fault, std::string(entry)}};
    return given;
  };
  const auto faults = parse_setting_list<text_fault>(text, ',', parse);
  if (!faults.ok()) {
    report_refused_setting(k_faultsVariable, faults.refusal);
    return;
  }
  for (const text_fault& each : *faults.value) {
    if (each.text.starts_with(k_paramPrefix) && each.fault == "refused") {
      engine.params().refuse(each.text);
      continue;
    }
    if (each.text == "connection" && each.fault == "unknown") {
      engine.lose_connection_state();
      continue;
    }
    if (take_camera_entry(engine, each)) continue;
    const auto row = std::ranges::find_if(names, [&](const auto& known) { return known.name == each.fault; });
    if (row == std::end(names)) {
      report_refused_setting(k_faultsVariable, {setting_error::unknown_fault, each.text + ":" + each.fault});
      continue;
    }
    if (each.text == "*") {
      engine.camera().inject_always(row->fault);
    } else if (const std::optional<int32_t> heard = command_number(each.text)) {
      engine.camera().inject(*heard, row->fault);
    } else {
      engine.camera().inject_on(each.text, row->fault);
    }
  }
}

// ZYRA_SIM_SPECIAL_VALUES: "ADDRESS=VALUE;..." gives registers of the register camera's element 0
// the value it starts with, both decimal or "0x" and hex; the last value of a sequence counts.
void set_register_values(special_register_camera& camera, std::string_view text) {
  if (text.empty()) return;
  const auto values = parse_numbered_values(text, number_key::decimal_or_hex, UINT32_MAX);
  if (!values.ok()) {
    report_refused_setting(k_valuesVariable, values.refusal);
    return;
  }
  for (const numbered_values& each : *values.value)
    camera.set_value(static_cast<uint32_t>(each.key), each.values.back());
}

// ---- Which description a row runs ----

// The sensor-command rows share a model text: each names the sensor chip it reports.
struct sensor_row {
  std::string_view name;
  std::string_view chip;
};
constexpr sensor_row k_sensorRows[] = {
    {"CMOS-AIS-001", "V50216"},        {"CMOS-AIS-001-V50217", "V50217"}, {"CMOS-AIS-001-V50218", "V50218"},
    {"CMOS-AIS-001-V50219", "V50219"}, {"CMOS-AIS-001-V50299", "V50299"},
};

// The register rows share a model text too: each is one unit table, told apart by its serial number.
struct register_row {
  std::string_view name;
  std::string_view serial;
};
constexpr register_row k_registerRows[] = {
    {"Z50171", "12345678"},
    {"Z50171-units3", "23456789"},
    {"Z50171-area", "34567890"},
};

template <class Row>
const Row* row_named(std::span<const Row> rows, std::string_view name) {
  const auto found = std::ranges::find_if(rows, [name](const Row& row) { return row.name == name; });
  return found == rows.end() ? nullptr : &*found;
}

}  // namespace

std::unique_ptr<sim_camera_engine> make_special_text_engine(const engine_camera& camera,
                                                            const engine_settings& settings) {
  const text_camera_model* model = find_text_camera_model(camera.modelText);
  if (model == nullptr) return nullptr;
  auto engine = std::make_unique<text_engine>(camera, *model);
  inject_faults(*engine, k_textFaults, settings(k_faultsVariable));
  return engine;
}

std::unique_ptr<sim_camera_engine> make_special_sensor_engine(const engine_camera& camera,
                                                              const engine_settings& settings) {
  const sensor_row* row = row_named(std::span<const sensor_row>(k_sensorRows), camera.name);
  const sensor_camera_model* model = row != nullptr ? find_sensor_camera_model(row->chip) : nullptr;
  if (model == nullptr) return nullptr;
  auto engine = std::make_unique<sensor_engine>(camera, *model);
  inject_faults(*engine, k_sensorFaults, settings(k_faultsVariable));
  return engine;
}

std::unique_ptr<sim_camera_engine> make_special_register_engine(const engine_camera& camera,
                                                                const engine_settings& settings) {
  const register_row* row = row_named(std::span<const register_row>(k_registerRows), camera.name);
  if (row == nullptr) return nullptr;
  const auto models = register_camera_models();
  const auto model = std::ranges::find_if(models, [&](const register_camera_model& each) {
    return each.model == camera.modelText && each.serial == row->serial;
  });
  if (model == models.end()) return nullptr;
  auto engine = std::make_unique<register_engine>(camera, *model);
  inject_faults(*engine, k_registerFaults, settings(k_faultsVariable));
  set_register_values(engine->camera(), settings(k_valuesVariable));
  return engine;
}

std::unique_ptr<sim_camera_engine> make_special_dictionary_engine(const engine_camera& camera,
                                                                  const engine_settings& settings) {
  const dictionary_camera_model* model = find_dictionary_camera_model(camera.modelText);
  if (model == nullptr) return nullptr;
  auto engine = std::make_unique<dictionary_engine>(camera, *model);
  inject_faults(*engine, k_dictionaryFaults, settings(k_faultsVariable));
  return engine;
}

}  // namespace zyra::sim
