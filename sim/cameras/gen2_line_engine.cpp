#include "sim/cameras/gen2_line_engine.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/time.h"
#include "sim/cameras/sim_settings.h"

namespace zyra::sim {
namespace {

// What the channel of such a camera carries: a serial line to it, and in the top byte the link
// whose grabber times the lines and takes the capture preparation `CP`.
constexpr int32_t k_gen2_channel_features = 0x01000100;
// A hanging command keeps the line as long as the module waits for the reply of a status query.
constexpr uint32_t k_hangMs = 5000;

struct fault_name {
  std::string_view name;
  gen2_line_fault fault;
};
struct line_fault_name {
  std::string_view name;
  gen2_line_engine::line_fault fault;
};
constexpr line_fault_name k_line_fault_names[] = {
    {"hang", gen2_line_engine::line_fault::hang},
    {"read", gen2_line_engine::line_fault::read_fault},
    {"write", gen2_line_engine::line_fault::write_fault},
};
constexpr fault_name k_fault_names[] = {
    {"refuse", gen2_line_fault::refused},
    {"silence", gen2_line_fault::silence},
    {"malformed", gen2_line_fault::malformed},
    {"short", gen2_line_fault::short_reply},
};

// One entry of ZYRA_SIM_GEN2_FAULTS, as the camera takes it.
struct planned_fault {
  enum class where { heard, prefix, line, calibration_failed, calibration_stuck, lookup_stuck };
  where at = where::prefix;
  gen2_line_fault fault = gen2_line_fault::none;
  gen2_line_engine::line_fault onLine = gen2_line_engine::line_fault::hang;
  int64_t number = 0;  // the command heard (0 the first), or the prefix's occurrence (0 every)
  std::string prefix;
};

// "N:FAULT" for the N-th command the camera hears (0 the first), "TEXT:FAULT" for every command
// that begins with TEXT ("*" every command) and "TEXT#N:FAULT" for the N-th of them (1 the first),
// with FAULT one of refuse (NAK), silence, malformed (the reply without its echo and commas),
// short (half its values), hang (no reply after a long wait), read (a reply the line cannot read)
// and write (a command it cannot write); and "calibration:fail" (`SR` ends
// a calibration with 21), "calibration:stuck" (it never ends), "lookup:stuck" (the camera stays busy
// after a lookup table).
parsed_setting<planned_fault> parse_gen2_fault(std::string_view entry) {
  parsed_setting<text_fault> given = parse_text_fault(entry);
  if (!given.ok()) return {.value = std::nullopt, .refusal = std::move(given.refusal)};
  const text_fault& each = *given.value;
  const auto refuse = [entry](setting_error error) { return setting_refused<planned_fault>(error, entry); };
  const auto planned = [](planned_fault fault) { return setting_taken(std::move(fault)); };
  if (each.text == "calibration" && each.nth == 0) {
    if (each.fault == "fail") return planned({.at = planned_fault::where::calibration_failed});
    if (each.fault == "stuck") return planned({.at = planned_fault::where::calibration_stuck});
    return refuse(setting_error::unknown_fault);
  }
  if (each.text == "lookup" && each.nth == 0) {
    if (each.fault == "stuck") return planned({.at = planned_fault::where::lookup_stuck});
    return refuse(setting_error::unknown_fault);
  }
  planned_fault fault{.number = each.nth, .prefix = each.text == "*" ? std::string() : each.text};
  const auto onLine = std::find_if(std::begin(k_line_fault_names), std::end(k_line_fault_names),
                                   [&](const line_fault_name& f) { return f.name == each.fault; });
  if (onLine != std::end(k_line_fault_names)) {
    fault.at = planned_fault::where::line;
    fault.onLine = onLine->fault;
  } else {
    const auto known = std::find_if(std::begin(k_fault_names), std::end(k_fault_names),
                                    [&](const fault_name& f) { return f.name == each.fault; });
    if (known == std::end(k_fault_names)) return refuse(setting_error::unknown_fault);
    fault.fault = known->fault;
    if (const std::optional<int64_t> heard = setting_digits(each.text); heard && each.nth == 0) {
      fault.at = planned_fault::where::heard;
      fault.number = *heard;
    }
  }
  return planned(std::move(fault));
}

// A calibration reports "running" for this many status queries before its end.
constexpr int32_t k_calibrationQueries = 2;
constexpr std::string_view k_calibrationFailed = "21";
constexpr int32_t k_forEver = -1;

// ZYRA_SIM_GEN2_FAULTS: the entries above, separated by ","; a malformed setting makes no fault.
void inject_faults(gen2_line_engine& engine, const std::string& text) {
  constexpr const char* k_variable = "ZYRA_SIM_GEN2_FAULTS";
  const auto faults = parse_setting_list<planned_fault>(text, ',', parse_gen2_fault);
  if (!faults.ok()) {
    report_refused_setting(k_variable, faults.refusal);
    return;
  }
  gen2_line_camera& camera = engine.camera();
  for (const planned_fault& each : *faults.value) {
    const auto nth = static_cast<int32_t>(each.number);
    switch (each.at) {
      case planned_fault::where::heard:
        camera.inject(nth, each.fault);
        break;
      case planned_fault::where::prefix:
        if (nth == 0) {
          camera.inject_on(each.prefix, each.fault);
        } else {
          camera.inject_nth(each.prefix, nth, each.fault);
        }
        break;
      case planned_fault::where::line:
        engine.fail_on(each.prefix, nth, each.onLine);
        break;
      case planned_fault::where::calibration_failed:
        camera.set_calibration_end(k_calibrationQueries, k_calibrationFailed);
        break;
      case planned_fault::where::calibration_stuck:
        camera.set_calibration_end(k_forEver, {});
        break;
      case planned_fault::where::lookup_stuck:
        camera.set_lookup_busy(k_forEver);
        break;
    }
  }
}

// The name that makes the bridge name the camera, in place of a command's letters.
constexpr std::string_view k_bridgeNames = "bridge";
constexpr std::string_view k_named = "named";

// ZYRA_SIM_GEN2_VALUES: "NAME=VALUE;..." gives commands the value the camera starts with, by their
// letters and for an indexed command its index: "RW=1", "PS2=1536", "II=-5\,3" (a comma inside a
// value is written "\,"); "bridge=named" makes the bridge name the camera. A malformed setting, or
// a name with a sequence of values, gives no value.
void set_start_values(gen2_line_engine& engine, const std::string& text) {
  constexpr const char* k_variable = "ZYRA_SIM_GEN2_VALUES";
  const auto values = parse_named_values(text);
  if (!values.ok()) {
    report_refused_setting(k_variable, values.refusal);
    return;
  }
  for (const named_values& each : *values.value) {
    const bool named = each.name == k_bridgeNames;
    if (each.values.size() != 1 || (named && each.values.front() != k_named)) {
      report_refused_setting(k_variable, {setting_error::unknown_name, each.name});
      return;
    }
  }
  for (const named_values& each : *values.value) {
    if (each.name == k_bridgeNames) {
      engine.name_through_bridge();
    } else {
      engine.camera().set_start_value(each.name, each.values.front());
    }
  }
}

int32_t copy_text(const grab_block& request, std::string_view text) {
  if (request.data == nullptr || request.length < 1) return ZYRAERR_INVALIDPARAM;
  const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(request.length) - 1);
  auto* out = static_cast<char*>(request.data);
  std::memcpy(out, text.data(), kept);
  out[kept] = '\0';
  return ZYRA_OK;
}

}  // namespace

gen2_line_engine::gen2_line_engine(const engine_camera& camera, const gen2_line_model& model)
    : sim_camera_engine(camera),
      m_model(model),
      m_camera(model, camera.firmware, camera.answeredModel),
      m_modelText(camera.answeredModel.empty() ? camera.modelText : camera.answeredModel),
      m_firmware(camera.firmware) {}

void gen2_line_engine::fail_on(std::string_view prefix, int32_t nth, line_fault fault) {
  std::lock_guard guard(m_lock);
  m_lineFaults.push_back({.prefix = std::string(prefix), .nth = nth, .fault = fault});
}

// The failure the line brings in place of the camera's answer; a hanging line sleeps first, without
// holding the camera.
std::optional<command_answer> gen2_line_engine::line_failure(std::string_view line) {
  std::optional<line_fault> met;
  {
    std::lock_guard guard(m_lock);
    for (planned_line_fault& each : m_lineFaults) {
      if (!line.starts_with(each.prefix)) continue;
      ++each.seen;
      if (!met && (each.nth == 0 || each.seen == each.nth)) met = each.fault;
    }
  }
  if (!met) return std::nullopt;
  switch (*met) {
    case line_fault::hang:
      platform::sleep_ms(k_hangMs);
      return command_answer{};
    case line_fault::read_fault:
      return command_answer{.failure = k_serialReadFailure};
    case line_fault::write_fault:
      return command_answer{.failure = k_serialWriteFailure};
  }
  return std::nullopt;
}

// The camera's replies end with a carriage return on the line; a camera that keeps silent leaves
// the read to time out.
command_answer gen2_line_engine::answer(std::string_view line) {
  if (std::optional<command_answer> failed = line_failure(line)) return *failed;
  std::optional<std::string> reply = m_camera.answer(line);
  if (!reply.has_value()) return {};
  return {.reply = std::move(reply)};
}

std::optional<camera_frames> gen2_line_engine::frames(int32_t regionLines) const {
  const gen2_line_camera::frame_size size = m_camera.frame(std::max(regionLines, 1));
  if (size.width < 1 || size.lines < 1) return std::nullopt;
  return camera_frames{
      .width = size.width, .height = size.lines, .bits = m_model.bits, .binH = size.binH, .binV = size.binV};
}

camera_trigger gen2_line_engine::trigger() const {
  return m_camera.waits_for_trigger() ? camera_trigger::one_per_trigger : camera_trigger::internal;
}

void gen2_line_engine::describe_channel(grab_channel_info& info) const { info.feature_mask = k_gen2_channel_features; }

// The grabber refines the frame heights the driver asks for by answering the record unchanged. A
// bridge that names its camera answers its model and firmware texts.
std::optional<int32_t> gen2_line_engine::camera_block(int32_t code, const grab_block& request) {
  if (code != GRABREQ_GETBLOCK) return std::nullopt;
  switch (request.item) {
    case GRABITEM_DEVICEBUFFER_LAYOUT:
      return request.data != nullptr && request.length >= 0 ? ZYRA_OK : ZYRAERR_INVALIDPARAM;
    case GRABSTR_MODEL:
      if (!m_namedByBridge) return std::nullopt;
      return copy_text(request, m_modelText);
    case GRABSTR_CAMERAVERSION:
      if (!m_namedByBridge) return std::nullopt;
      return copy_text(request, m_firmware);
    default:
      return std::nullopt;
  }
}

std::unique_ptr<sim_camera_engine> make_gen2_line_engine(const engine_camera& camera, const engine_settings& settings) {
  const gen2_line_model* model = find_gen2_line_model(camera.modelText);
  if (model == nullptr) return nullptr;
  auto engine = std::make_unique<gen2_line_engine>(camera, *model);
  inject_faults(*engine, settings("ZYRA_SIM_GEN2_FAULTS"));
  set_start_values(*engine, settings("ZYRA_SIM_GEN2_VALUES"));
  return engine;
}

}  // namespace zyra::sim
