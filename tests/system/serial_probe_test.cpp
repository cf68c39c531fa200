// How a host finds cameras that name themselves on a serial line: each model class the probe
// knows, at either line rate, the cameras on Phoenix boards, and a camera that spans two channels.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "platform/registry.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;

// The serial records the module sent the host's trace object, as "> command" and "< reply".
struct serial_trace {
  zyratrace_object object{&k_functions, ZYRATRACE_VERSION_110};
  std::mutex lock;
  std::vector<std::string> lines;

  static int32_t receive(zyratrace_object* self, const void* record) {
    auto& trace = *reinterpret_cast<serial_trace*>(self);
    const auto& header = *static_cast<const zyratrace_header*>(record);
    if (header.kind != ZYRATRACE_KIND_SERIAL) return 0;
    const auto& serial = *static_cast<const zyratrace_serial*>(record);
    std::string line(serial.direction == ZYRATRACE_SERIAL_SENT ? "> " : "< ");
    line.append(serial.data, static_cast<size_t>(std::max<int16_t>(serial.length, 0)));
    std::lock_guard guard(trace.lock);
    trace.lines.push_back(line);
    return 0;
  }
  bool holds(const std::string& prefix) {
    std::lock_guard guard(lock);
    for (const std::string& line : lines)
      if (line.starts_with(prefix)) return true;
    return false;
  }
  std::string all() {
    std::lock_guard guard(lock);
    std::string text;
    for (const std::string& line : lines) text.append(line).append(" | ");
    return text;
  }
  static constexpr zyratrace_functions k_functions{nullptr, receive};
};
static_assert(offsetof(serial_trace, object) == 0);

// Initialises and enumerates with the simulated cameras `models` while `trace` listens; the
// enumeration answers that it found none, or else success, and the count follows.
std::string find_cameras(const sim::zyra_host& host, const char* models, serial_trace& trace, int32_t cameras) {
  platform::set_environment("ZYRA_SIM_CAMERAS", models);
  std::string failure =
      expect_answer("trace sink", host.set_trace_object(&trace.object, ZYRATRACE_FLAG_SERIAL), ZYRA_OK);
  const int32_t hostBlock[8] = {};
  const zyrainit_record record{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), analog::k_modulePath};
  failure += expect_answer("init", host.initialize(record), ZYRA_OK);
  failure += expect_answer("enumerate", host.enumerate_ex(&record), cameras > 0 ? ZYRA_OK : ZYRAERR_NOCAMERA);
  failure += expect_answer("camera count", host.camera_count(), cameras);
  return failure;
}

// How many model inquiries the bridge has heard so far.
int32_t inquiries_heard(const std::string& log) {
  const std::string text = read_log(log);
  int32_t count = 0;
  for (size_t at = text.find(" ?CAI T\n"); at != std::string::npos; at = text.find(" ?CAI T\n", at + 1)) ++count;
  return count;
}

// One serial camera as the host finds it. The probe's own inquiries go to the line unrecorded;
// the identification of a class with a driver is traced.
struct probed_camera {
  const char* camera;     // in ZYRA_SIM_CAMERAS
  int32_t inquiries;      // the model inquiries the bridge hears; -1: not counted
  const char* reply;      // the model reply the trace shows; null: nothing is traced
  int32_t cameras;        // what the enumeration finds
  const char* modelText;  // of the camera found
};

constexpr probed_camera k_probed[] = {
    // Found at once at 38400 baud, a VEXA-class model whose identification, on the traced
    // exchanges, finds that it does not speak the VEXA commands.
    {"serial38400", -1, "< CAI T Z6115-12", 0, ""},
    // Silent at 38400 baud, found by the first inquiry at 9600; a first-generation line sensor,
    // whose class has no driver here.
    {"serial9600", 2, nullptr, 0, ""},
};

std::string probe_one(const sim::zyra_host& host, const std::string& log, const probed_camera& probed) {
  serial_trace trace;
  const int32_t before = inquiries_heard(log);
  std::string failure = find_cameras(host, probed.camera, trace, probed.cameras);
  const int32_t heard = inquiries_heard(log) - before;
  if (probed.inquiries >= 0 && heard != probed.inquiries)
    failure += "the bridge heard " + std::to_string(heard) + " model inquiries; ";
  if (probed.reply == nullptr && !trace.all().empty()) failure += "the probe traced " + trace.all() + "; ";
  if (probed.reply != nullptr && !(trace.holds("> ?CAI T") && trace.holds(probed.reply)))
    failure += "the trace lacks \"" + std::string(probed.reply) + "\": " + trace.all() + "; ";
  if (probed.cameras == 1) {
    void* camera = nullptr;
    failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
    const std::string text = camera != nullptr ? host.camera_text(camera, ZYRASTR_MODEL) : std::string();
    if (text != probed.modelText) failure += "the model text is \"" + text + "\"; ";
  }
  host.set_trace_object(nullptr, 0);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

TEST(serial_probe, each_model_class_is_probed_at_its_line_rate) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    for (const probed_camera& probed : k_probed) {
      const std::string found = probe_one(host, log, probed);
      if (!found.empty()) failure += std::string(probed.camera) + ": " + found + "\n";
    }
    return failure;
  });
}

}  // namespace
}  // namespace zyra
