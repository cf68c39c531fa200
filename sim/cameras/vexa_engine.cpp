#include "sim/cameras/vexa_engine.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cameras/sim_settings.h"

namespace zyra::sim {
namespace {

// What the channel of a VEXA camera carries: its serial lines (bits 0 and 1) and the features
// every VEXA model uses. Its highest pixel clock stays 0: no camera is too fast for it.
constexpr int32_t k_vexa_channel_features = 0x00333703;

struct fault_name {
  std::string_view name;
  vexa_fault fault;
};
constexpr fault_name k_fault_names[] = {
    {"read", vexa_fault::read_failure}, {"write", vexa_fault::write_failure},  {"E0", vexa_fault::cooling_error},
    {"E3", vexa_fault::refused},        {"E8", vexa_fault::temperature_error}, {"echo", vexa_fault::wrong_echo},
    {"overlong", vexa_fault::overlong}, {"silence", vexa_fault::silence},
};

// One entry of ZYRA_SIM_VEXA_FAULTS, as the camera takes it.
struct planned_fault {
  enum class where { heard, every, calibrating, prefix, untransferred, miswired };
  where at = where::every;
  vexa_fault fault = vexa_fault::none;
  int64_t number = 0;  // the command heard (0 the first), the frame, or the prefix's occurrence (0 every)
  std::string prefix;
};

// "N:FAULT" for the N-th command the camera hears (0 the first), "*:FAULT" for every command,
// "TEXT:FAULT" for every command that begins with TEXT and "TEXT#N:FAULT" for the N-th of them (1
// the first), "calibrating:FAULT" for the status queries of a calibration once it has started;
// "fN:untransferred" for frame N of each capture and "cable:miswired" for the cable.
parsed_setting<planned_fault> parse_vexa_fault(std::string_view entry) {
  parsed_setting<text_fault> given = parse_text_fault(entry);
  if (!given.ok()) return {.value = std::nullopt, .refusal = std::move(given.refusal)};
  const text_fault& each = *given.value;
  const auto refuse = [entry](setting_error error) { return setting_refused<planned_fault>(error, entry); };
  const auto planned = [](planned_fault fault) { return setting_taken(std::move(fault)); };
  if (each.fault == "untransferred") {
    const std::optional<int64_t> frame =
        each.text.starts_with('f') ? setting_digits(std::string_view(each.text).substr(1)) : std::nullopt;
    if (!frame || each.nth != 0) return refuse(setting_error::bad_number);
    return planned({.at = planned_fault::where::untransferred, .number = *frame});
  }
  if (each.text == "cable") {
    if (each.fault != "miswired") return refuse(setting_error::unknown_fault);
    return planned({.at = planned_fault::where::miswired});
  }
  const auto known = std::find_if(std::begin(k_fault_names), std::end(k_fault_names),
                                  [&](const fault_name& f) { return f.name == each.fault; });
  if (known == std::end(k_fault_names)) return refuse(setting_error::unknown_fault);
  planned_fault fault{.fault = known->fault, .number = each.nth};
  if (each.text == "*") {
    fault.at = planned_fault::where::every;
  } else if (each.text == "calibrating") {
    fault.at = planned_fault::where::calibrating;
  } else if (const std::optional<int64_t> heard = setting_digits(each.text); heard && each.nth == 0) {
    fault.at = planned_fault::where::heard;
    fault.number = *heard;
  } else {
    fault.at = planned_fault::where::prefix;
    fault.prefix = each.text;
  }
  return planned(std::move(fault));
}

// ZYRA_SIM_VEXA_FAULTS: the entries above, separated by ","; a malformed setting makes no fault.
void inject_faults(vexa_camera& camera, const std::string& text) {
  constexpr const char* k_variable = "ZYRA_SIM_VEXA_FAULTS";
  const auto faults = parse_setting_list<planned_fault>(text, ',', parse_vexa_fault);
  if (!faults.ok()) {
    report_refused_setting(k_variable, faults.refusal);
    return;
  }
  for (const planned_fault& each : *faults.value) {
    switch (each.at) {
      case planned_fault::where::heard:
        camera.inject(static_cast<int32_t>(each.number), each.fault);
        break;
      case planned_fault::where::every:
        camera.inject_always(each.fault);
        break;
      case planned_fault::where::calibrating:
        camera.inject_while_calibrating(each.fault);
        break;
      case planned_fault::where::prefix:
        camera.inject_on(each.prefix, each.fault, each.number);
        break;
      case planned_fault::where::untransferred:
        camera.inject_untransferred(each.number);
        break;
      case planned_fault::where::miswired:
        camera.set_miswired();
        break;
    }
  }
}

// ZYRA_SIM_VEXA_VALUES: "NAME=VALUE;..." gives commands the values the camera starts with, as
// "CFG=1", "BGQ=E", "CAI N=../x", or a sequence of replies "BGQ=D,D,F"; a comma inside a value is
// written "\,", as in "ECP=7000\,1.000000". A malformed setting gives no value.
void set_start_values(vexa_camera& camera, const std::string& text) {
  constexpr const char* k_variable = "ZYRA_SIM_VEXA_VALUES";
  const auto values = parse_named_values(text);
  if (!values.ok()) {
    report_refused_setting(k_variable, values.refusal);
    return;
  }
  for (const named_values& each : *values.value) camera.set_start_values(each.name, each.values);
}

constexpr int32_t k_bundledPixelBytes = 2;

// The cable status bit of a camera plugged into the wrong connector of its grabber.
constexpr int32_t k_cableMiswired = 0x1;

// A grabber that bundles takes frames of its camera's whole sensor at 16 bits a pixel at most, and
// as many of them as the model's grabber packs into one.
void tell_bundle_limits(const vexa_model& model, grab_channel_info& info) {
  if (model.bundleFrames < 1) return;
  const int32_t pixels = model.width * model.height;
  info.largest_bundledframe_bytes = pixels * k_bundledPixelBytes;
  info.largest_bundledframe_pixels = pixels;
  info.largest_bundle_number = model.bundleFrames;
  info.largest_bundle_pixels = pixels * model.bundleFrames;
  info.bundle_memory = vexa_bundle_memory(model);
}

}  // namespace

int32_t vexa_bundle_memory(const vexa_model& model) {
  return model.bundleFrames < 1 ? 0 : model.width * model.height * k_bundledPixelBytes * model.bundleFrames;
}

vexa_engine::vexa_engine(const engine_camera& camera, const vexa_model& model)
    : sim_camera_engine(camera), m_camera(model, camera.firmware) {}

command_answer vexa_engine::answer(std::string_view line) {
  vexa_answer answer = m_camera.answer(line);
  return {.reply = std::move(answer.reply), .failure = answer.failure};
}

camera_trigger vexa_engine::trigger() const {
  switch (m_camera.trigger()) {
    case vexa_trigger::internal:
      return camera_trigger::internal;
    case vexa_trigger::one_per_trigger:
      return camera_trigger::one_per_trigger;
    case vexa_trigger::software_start:
      return camera_trigger::software_start;
    case vexa_trigger::stopped:
      return camera_trigger::stopped;
  }
  return camera_trigger::stopped;
}

std::optional<int32_t> vexa_engine::camera_value(int32_t item) const {
  switch (item) {
    case GRABITEM_CABLE_STATUS:
      return m_camera.miswired() ? k_cableMiswired : 0;
    case GRABITEM_CAN_CAPTURE_DIRECT:
      return m_camera.model().capturesDirect ? 1 : 0;
    default:
      return std::nullopt;
  }
}

void vexa_engine::describe_channel(grab_channel_info& info) const {
  info.feature_mask = k_vexa_channel_features;
  tell_bundle_limits(m_camera.model(), info);
}

// The driver exchanges the device-buffer layout: the grabber takes the words it is given and
// answers them unchanged.
std::optional<int32_t> vexa_engine::camera_block(int32_t code, const grab_block& request) {
  if (request.item != GRABITEM_DEVICEBUFFER_LAYOUT) return std::nullopt;
  if (request.data == nullptr || request.length < 0) {
    return code == GRABREQ_SETBLOCK ? std::optional<int32_t>(ZYRAERR_INVALIDPARAM) : std::nullopt;
  }
  std::lock_guard guard(m_lock);
  std::memcpy(m_bufferLayout.data(), request.data,
              std::min(static_cast<size_t>(request.length), m_bufferLayout.size()));
  return ZYRA_OK;
}

std::unique_ptr<sim_camera_engine> make_vexa_engine(const engine_camera& camera, const engine_settings& settings) {
  const vexa_model* model = find_vexa_model(camera.modelText);
  if (model == nullptr) return nullptr;
  auto engine = std::make_unique<vexa_engine>(camera, *model);
  inject_faults(*engine->vexa(), settings("ZYRA_SIM_VEXA_FAULTS"));
  set_start_values(*engine->vexa(), settings("ZYRA_SIM_VEXA_VALUES"));
  return engine;
}

}  // namespace zyra::sim
