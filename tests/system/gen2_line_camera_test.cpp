// Second-generation command-set line sensors through the module as a host meets them: each
// simulated model is found by the serial probe, identified by its bridge or on its line, opened with
// its identity texts and start-up commands, set through its two-letter commands with their retries,
// captured in each of its readouts with the simulated sensor's pixels, calibrated on the camera, and
// the Z50206 opens as its variant.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "camera_settings.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;
using simulated::commands_since;
using simulated::hex;
using simulated::joined;
using simulated::property_setting;
using simulated::reads;
using simulated::sent_in_order;

constexpr int32_t k_sensorMode = 0x00400210;
constexpr int32_t k_bundleHeight = 0x00400250;
constexpr int32_t k_triggerSource = 0x00100110;
constexpr int32_t k_exposureTime = 0x001F0110;
constexpr int32_t k_lineRate = 0x00403830;
constexpr int32_t k_lineSpeed = 0x00403840;
constexpr int32_t k_outputIntensity = 0x00400410;
constexpr int32_t k_patternKind = 0x00400510;
constexpr int32_t k_patternOption = 0x00400520;
constexpr int32_t k_captureMode = 0x00380410;
constexpr int32_t k_shadingTargetMin = 0x00380680;
constexpr int32_t k_contrastTop = 0x00310110;
constexpr int32_t k_contrastGain = 0x00300120;
constexpr int32_t k_binning = 0x00401110;
constexpr int32_t k_triggerActive = 0x00100120;
constexpr int32_t k_triggerEnableActive = 0x00100410;
constexpr int32_t k_lineDelayControl = 0x00B00000;
constexpr int32_t k_lineDelayTime = 0x00B00010;
constexpr int32_t k_lutMode = 0x00380510;
constexpr int32_t k_gamma = 0x00380560;
constexpr int32_t k_contrastBottom = 0x00310120;
constexpr int32_t k_tapOffset0 = 0x00382000;
constexpr int32_t k_subarrayHpos = 0x00402110;
constexpr int32_t k_subarrayHsize = 0x00402120;
constexpr int32_t k_subarrayVpos = 0x00402130;
constexpr int32_t k_subarrayVsize = 0x00402140;
constexpr int32_t k_imageWidth = 0x00420210;
constexpr int32_t k_imageHeight = 0x00420220;
constexpr int32_t k_bitPerChannel = 0x00420130;
constexpr int32_t k_subtractDataStatus = 0x003802F0;
constexpr int32_t k_shadingDataStatus = 0x00380300;
constexpr int32_t k_subtract = 0x00380210;
constexpr int32_t k_readoutDirection = 0x00400130;

// SENSOR MODE, TRIGGER SOURCE, OUTPUT INTENSITY and CAPTURE MODE values.
constexpr double k_area = 1;
constexpr double k_tdi = 4;
constexpr double k_wholeLines = 19;
constexpr double k_internal = 1;
constexpr double k_external = 2;
constexpr double k_edge = 1;         // TRIGGER ACTIVE
constexpr double k_enableStart = 4;  // TRIGGER ENABLE ACTIVE
constexpr double k_testPattern = 2;
constexpr double k_flat = 2;  // TEST PATTERN KIND, the pattern code 3 of `TP`
constexpr double k_darkCalibration = 2;
constexpr double k_on = 2;        // SUBTRACT
constexpr double k_backward = 2;  // READOUT DIRECTION
constexpr double k_shadingCalibration = 3;

constexpr int32_t k_snap = 0;
constexpr int32_t k_buffers = 2;

// The camera's number, as its `NS` answers.
constexpr const char* k_cameraId = "S/N: 00042";

// The settings of one run, put back as it ends.
struct camera_settings {
  const char* faults = "";  // ZYRA_SIM_GEN2_FAULTS
  const char* values = "";  // ZYRA_SIM_GEN2_VALUES
};
void use_settings(const camera_settings& settings) {
  platform::set_environment("ZYRA_SIM_GEN2_FAULTS", settings.faults);
  platform::set_environment("ZYRA_SIM_GEN2_VALUES", settings.values);
}

// Initialises the module with the camera and opens its camera object; null when no single camera
// is found.
void* enumerate_one(const sim::zyra_host& host, const char* camera, std::string& failure) {
  platform::set_environment("ZYRA_SIM_CAMERAS", camera);
  const int32_t hostBlock[8] = {};
  const zyrainit_record record{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), analog::k_modulePath};
  failure += expect_answer("init", host.initialize(record), ZYRA_OK);
  host.enumerate_ex(&record);
  if (host.camera_count() != 1) {
    failure += "the camera is not found; ";
    return nullptr;
  }
  void* opened = nullptr;
  failure += expect_answer("open camera", host.open_camera(0, opened), ZYRA_OK);
  if (opened == nullptr) failure += "no camera handle; ";
  return opened;
}

// The module finds no camera of `camera`, and lets it go whole.
std::string finds_no_camera(const sim::zyra_host& host, const char* camera) {
  platform::set_environment("ZYRA_SIM_CAMERAS", camera);
  const int32_t hostBlock[8] = {};
  const zyrainit_record record{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), analog::k_modulePath};
  std::string failure = expect_answer("init", host.initialize(record), ZYRA_OK);
  failure += expect_answer("enumerate", host.enumerate_ex(&record), ZYRAERR_NOCAMERA);
  failure += expect_answer("camera count", host.camera_count(), 0);
  return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
}

std::string close_all(const sim::zyra_host& host, void* camera) {
  std::string failure = expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
}

std::string text_is(const sim::zyra_host& host, void* camera, int32_t id, const std::string& expected) {
  const std::string text = host.camera_text(camera, id);
  return text == expected ? std::string() : hex(id) + " reads \"" + text + "\", not \"" + expected + "\"; ";
}

// The serial commands of the log, all of them.
std::vector<std::string> all_commands(const std::string& log) { return commands_since(read_log(log), 0); }

// ---- Found, identified and opened ----

// What the start-up of every model sends once it is identified, in this order.
const std::vector<std::string> k_startup = {"SP",     "IT",     "CT",     "RR",     "NS",  "?CAI T",
                                            "?CAI I", "?CAI H", "?CAI V", "?CAI B", "?VER"};

struct opened_model {
  const char* camera;
  const char* model;
  const char* firmware;
};

constexpr opened_model k_opened[] = {
    {"Z50126-121", "Z50126-121", "1.00.00"},           {"Z50126-321", "Z50126-321", "2.00.00"},
    {"Z50126-321v3", "Z50126-321", "3.00.00"},         {"Z50126-322", "Z50126-322", "1.00.00"},
    {"Z50126-461B", "Z50126-461B", "1.01.00"},         {"Z50160-501", "Z50160-501", "1.00.00"},
    {"Z50160-621", "Z50160-621", "1.00.00"},           {"Z50176-16", "Z50176-16", "1.00.00"},
    {"Z50182-30-50A", "Z50182-30-50A", "1.00.00"},     {"Z6111-VE73720", "Z6111-VE73720", "1.00.00"},
    {"Z6111-VE73720v0", "Z6111-VE73720", "0.01.00"},   {"Z50206-150", "Z50206-150", "0.01.00"},
    {"Z50206-460", "Z50206-460", "1.00.00"},           {"Z50206-900", "Z50206-900", "1.00.00"},
    {"Z50190-2510SY04", "Z50190-2510SY04", "1.00.00"},
};

// The camera is probed with "?CAI T" at 38400 baud, asked its type and revision, opened with its
// start-up commands and shows the texts its commands gave.
std::string open_and_name(const sim::zyra_host& host, const std::string& log, const opened_model& model) {
  std::string failure;
  const size_t from = read_log(log).size();
  void* camera = enumerate_one(host, model.camera, failure);
  if (camera == nullptr) return failure;
  failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  failure += text_is(host, camera, ZYRASTR_CAMERAID, k_cameraId);
  failure += text_is(host, camera, ZYRASTR_MODEL, model.model);
  failure += text_is(host, camera, ZYRASTR_CAMERAVERSION, model.firmware);
  failure += text_is(host, camera, ZYRASTR_VENDOR, "Vantrel");
  std::vector<std::string> expected = {"?CAI T", "CT", "RR"};
  expected.insert(expected.end(), k_startup.begin(), k_startup.end());
  failure += sent_in_order(commands_since(read_log(log), from), expected);
  return failure + close_all(host, camera);
}

TEST(gen2_line_camera, each_model_is_probed_identified_and_opened_with_its_texts_and_startup_commands) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    use_settings({});
    std::string failure;
    for (const opened_model& model : k_opened) {
      const std::string found = open_and_name(host, log, model);
      if (!found.empty()) failure += std::string(model.camera) + ": " + found + "\n";
    }
    return failure;
  });
}

// A bridge that names its camera spares the type and revision queries; a NAK to the first type
// query is asked again on the same port.
struct identified_case {
  const char* name;
  camera_settings settings;
  std::vector<std::string> identification;  // the commands before the start-up's "SP"
};

const identified_case k_identified[] = {
    {"by the bridge's texts", {.values = "bridge=named"}, {"?CAI T"}},
    {"a NAK to the first type query", {.faults = "CT#1:refuse"}, {"?CAI T", "CT", "CT", "RR"}},
    {"on the line", {}, {"?CAI T", "CT", "RR"}},
};

TEST(gen2_line_camera, is_identified_by_its_bridge_without_serial_traffic_or_on_its_line_after_a_nak) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    for (const identified_case& each : k_identified) {
      use_settings(each.settings);
      std::string found;
      const size_t from = read_log(log).size();
      void* camera = enumerate_one(host, "Z50126-321", found);
      if (camera != nullptr) {
        found += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
        found += text_is(host, camera, ZYRASTR_MODEL, "Z50126-321");
        const std::vector<std::string> heard = commands_since(read_log(log), from);
        const auto start = std::find(heard.begin(), heard.end(), "SP");
        const std::vector<std::string> before(heard.begin(), start);
        if (before != each.identification) found += "identified with " + joined(before) + "; ";
        found += close_all(host, camera);
      }
      if (!found.empty()) failure += std::string(each.name) + ": " + found + "\n";
    }
    use_settings({});
    return failure;
  });
}

// Values below "CAMERA\model\version" of the interface's key replace the camera's texts as the
// driver chooses its model: a Z50126-321 told it is at 3.00.00 takes the shading target minimum of
// that firmware (32 to 1024), and one told it is a Z50126-121 that model's line rates (300 to 50000).

void write_override(const char* subkey, const char* name, const char* text) {
  platform::registry_key key = platform::registry_key::create(
      platform::registry_root::local_machine, std::string(k_interfacesKey) + "\\sim\\CAMERA\\" + subkey);
  key.set(name, platform::registry_type::string,
          std::span(reinterpret_cast<const uint8_t*>(text), std::strlen(text) + 1));
}

std::optional<zyra_propattr> attributes(const sim::zyra_host& host, void* camera, int32_t id) {
  zyra_propattr attr{.size = sizeof(zyra_propattr), .id = id};
  if (request(host, camera, ZYRAFN_PROP_GETATTR, id, &attr, sizeof attr) < 0) return std::nullopt;
  return attr;
}

std::string range_is(const sim::zyra_host& host, void* camera, int32_t id, double min, double max) {
  const std::optional<zyra_propattr> attr = attributes(host, camera, id);
  if (attr && attr->min == min && attr->max == max) return {};
  return hex(id) + " ranges " + (attr ? std::to_string(attr->min) + ".." + std::to_string(attr->max) : "nothing") +
         ", not " + std::to_string(min) + ".." + std::to_string(max) + "; ";
}

TEST(gen2_line_camera, registry_texts_replace_the_model_and_version_the_driver_chooses_by) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    use_settings({});
    std::string failure;
    void* camera = enumerate_one(host, "Z50126-321", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    if (attributes(host, camera, k_shadingTargetMin)) failure += "code 300 offers a shading target minimum; ";
    failure += range_is(host, camera, k_lineRate, 200, 20000);
    failure += close_all(host, camera);
    write_override("Z50126-321\\2.00.00", "fake.cameraversion", "3.00.00");
    camera = enumerate_one(host, "Z50126-321", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += range_is(host, camera, k_shadingTargetMin, 32, 1024);
    failure += close_all(host, camera);
    write_override("Z50126-321\\2.00.00", "fake.model", "Z50126-121");
    camera = enumerate_one(host, "Z50126-321", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += range_is(host, camera, k_lineRate, 300, 50000);
    return failure + close_all(host, camera);
  });
}

// A camera that refuses its start-up gives no camera, and the module lets it go whole.
TEST(gen2_line_camera, a_camera_that_refuses_its_startup_gives_no_camera) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    use_settings({.faults = "IT:refuse"});
    std::string failure = finds_no_camera(host, "Z50126-121");
    failure += sent_in_order(all_commands(log), {"?CAI T", "CT", "RR", "SP", "IT"});
    use_settings({});
    return failure;
  });
}

// A camera in temperature trouble opens with no number and no start-up, and is refused.
TEST(gen2_line_camera, a_camera_in_temperature_trouble_sends_no_startup_and_is_refused) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    use_settings({.values = "RW=1;WF=2"});
    std::string failure;
    void* camera = enumerate_one(host, "Z50160-501", failure);
    if (camera == nullptr) return failure;
    failure += text_is(host, camera, ZYRASTR_CAMERAID, "S/N: 00000");
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRAERR_TEMPERATURETROUBLE);
    for (const std::string& sent : all_commands(log))
      if (sent == "SP" || sent == "IT") failure += "the start-up command \"" + sent + "\" was sent; ";
    failure += sent_in_order(all_commands(log), {"RW", "WF", "?CAI T", "?CAI N", "?VER", "NS"});
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    use_settings({});
    return failure;
  });
}

// ---- Settings ----

const std::vector<simulated::setting_case> k_settings = {
    {"Z50190-2510SY04", "a line rate", {{k_lineRate, 5000}}, {"SS5000.0"}, {{k_lineRate, 5000}}},
    {"Z50190-2510SY04",
     "back to the camera's own rate",
     {{k_lineRate, 5000}, {k_lineRate, 9583.333}},
     {"SS5000.0", "SS9583.333"},
     {{k_lineRate, 9583.333}}},
    {"Z50126-121", "an external trigger", {{k_triggerSource, k_external}}, {"SS0.0"}, {{k_triggerSource, k_external}}},
    {"Z50190-2510SY04",
     "a test pattern",
     {{k_outputIntensity, k_testPattern}, {k_patternKind, k_flat}, {k_patternOption, 12}},
     {"TP1,0,3,12"},
     {{k_patternOption, 12}}},
};

// Readouts, binning, trigger, gain, line delay and the lookup table, each as its command takes it.
const std::vector<simulated::setting_case> k_groupSettings = {
    {"Z6111-VE73720", "AREA", {{k_sensorMode, k_area}}, {"GM8"}, {{k_sensorMode, k_area}}},
    {"Z6111-VE73720", "WHOLE LINES", {{k_sensorMode, k_wholeLines}}, {"DC3"}, {{k_sensorMode, k_wholeLines}}},
    {"Z50126-121", "AREA of a TDI camera", {{k_sensorMode, k_area}}, {"GM8"}, {{k_sensorMode, k_area}}},
    // A TDI readout that the trigger-enable input starts is the line mode 18 of `GM`.
    {"Z50126-121",
     "TDI started by the trigger input",
     {{k_triggerEnableActive, k_enableStart}},
     {"GM18"},
     {{k_sensorMode, k_tdi}, {k_triggerEnableActive, k_enableStart}}},
    // Its firmware has the area readout and no binning to set.
    {"Z50206-460", "AREA without a binning", {{k_sensorMode, k_area}}, {"GM8"}, {{k_sensorMode, k_area}}},
    // The rate follows the binning: 150 stages binned by 2 in the 0.0075 s exposure, 10000 lines a
    // second.
    {"Z50126-321", "binning 2", {{k_binning, 2}}, {"BG2,2", "SS10000.0"}, {{k_binning, 2}}},
    {"Z6111-VE73720",
     "an external trigger of code 308",
     {{k_triggerSource, k_external}},
     {"TR2"},
     {{k_triggerSource, k_external}}},
    {"Z6111-VE73720", "contrast gain", {{k_contrastGain, 100}}, {"GT0,100"}, {{k_contrastGain, 100}}},
    // Three counts of 0.64 us, the sign of the distant focus.
    {"Z6111-VE73720",
     "line delay",
     {{k_triggerSource, k_external}, {k_triggerActive, k_edge}, {k_lineDelayControl, 2}, {k_lineDelayTime, 1.92e-6}},
     {"TR2", "DF1", "TE*", "LD-3"},
     {{k_lineDelayControl, 2}, {k_lineDelayTime, 1.92e-6}}},
    // The dark subtraction is switched for the direction the camera reads in, and reads back on.
    {"Z50190-2510SY04", "dark subtraction reading forward", {{k_subtract, k_on}}, {"CF1,1,0"}, {{k_subtract, k_on}}},
    {"Z50190-2510SY04",
     "dark subtraction reading backward",
     {{k_readoutDirection, k_backward}, {k_subtract, k_on}},
     {"TD2", "CF1,1,1"},
     {{k_readoutDirection, k_backward}, {k_subtract, k_on}}},
    {"Z6111-VE73720",
     "a lookup table and gamma",
     {{k_lutMode, 2}, {k_gamma, 2.5}},
     {"LT1", "LG0,16383,0,16383,2.5", "SR"},
     {{k_lutMode, 2}, {k_gamma, 2.5}}},
};

TEST(gen2_line_camera, each_group_sends_what_its_commands_take_and_reads_back) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    use_settings({});
    return simulated::check_settings(host, log, k_groupSettings);
  });
}

TEST(gen2_line_camera, a_setting_sends_its_command_text_and_reads_back) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    use_settings({});
    return simulated::check_settings(host, log, k_settings);
  });
}

// A value the camera has already is not sent again.
TEST(gen2_line_camera, a_value_the_camera_has_is_not_sent) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    use_settings({});
    return simulated::with_settings(host, log, "Z50190-2510SY04", {{k_lineRate, 9583.333}},
                                    [](const sim::zyra_host&, void*, const std::vector<std::string>& sent) {
                                      for (const std::string& each : sent)
                                        if (each.starts_with("SS"))
                                          return "the camera's own rate went out as \"" + each + "\"; ";
                                      return std::string();
                                    });
  });
}

// A refusal, a failed read or a camera that says nothing costs one try; three lose the setting,
// which keeps its old value.
struct retried_case {
  const char* faults;
  int32_t answer;
  int32_t tries;
};

constexpr retried_case k_retried[] = {
    {"SS5000#1:refuse", ZYRA_OK, 2},
    {"SS5000#1:read,SS5000#2:read", ZYRA_OK, 3},
    {"SS5000:refuse", ZYRAERR_WRONGHANDSHAKE, 3},
    {"SS5000:read", ZYRAERR_CAMERAREADFAIL, 3},
    {"SS5000#1:silence", ZYRA_OK, 2},
    {"SS5000:silence", ZYRAERR_CAMERAREADFAIL, 3},
};

TEST(gen2_line_camera, a_set_is_tried_three_times_and_a_refused_one_keeps_its_old_value) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    for (const retried_case& each : k_retried) {
      use_settings({.faults = each.faults});
      std::string found;
      void* camera = enumerate_one(host, "Z50190-2510SY04", found);
      if (camera == nullptr) return failure + found;
      found += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
      const size_t from = read_log(log).size();
      found += expect_answer("line rate", host.set_property(camera, k_lineRate, 5000), each.answer);
      int32_t tries = 0;
      for (const std::string& sent : commands_since(read_log(log), from)) tries += sent.starts_with("SS5000") ? 1 : 0;
      if (tries != each.tries) found += "the rate went out " + std::to_string(tries) + " times; ";
      found += reads(host, camera, k_lineRate, each.answer == ZYRA_OK ? 5000 : 9583.333);
      found += close_all(host, camera);
      if (!found.empty()) failure += std::string(each.faults) + ": " + found + "\n";
    }
    use_settings({});
    return failure;
  });
}

// Queries of a rate: snapped down onto the 0.001 grid of "SS" (166.667 to 9583.333), the nearer
// grid value, or n grid steps down (up for a negative n), and refused past the ends.
struct query_case {
  int32_t id;
  double candidate;
  uint32_t option;
  int32_t answer;
  double value;  // where the answer is a success
};

constexpr uint32_t k_snapQuery = 0;
constexpr uint32_t k_nearestQuery = 0x80000000;
constexpr uint32_t k_oneStepDown = 0x01000000;
constexpr uint32_t k_oneStepUp = 0xFF000000;

constexpr query_case k_queries[] = {
    {k_lineRate, 5000.0004, k_snapQuery, ZYRA_OK, 5000.0},
    {k_lineRate, 5000.0006, k_snapQuery, ZYRA_OK, 5000.0},
    {k_lineRate, 5000.0006, k_nearestQuery, ZYRA_OK, 5000.001},
    {k_lineRate, 5000.0004, k_nearestQuery, ZYRA_OK, 5000.0},
    {k_lineRate, 5000.0004, k_oneStepDown, ZYRA_OK, 4999.999},
    {k_lineRate, 5000.0004, k_oneStepUp, ZYRA_OK, 5000.001},
    {k_lineRate, 20000, k_snapQuery, ZYRA_OK, 9583.333},
    {k_lineRate, 9583.3334, k_oneStepUp, ZYRAERR_OUTOFRANGE, 0},
    {k_lineRate, 166.6674, k_oneStepDown, ZYRAERR_OUTOFRANGE, 0},
};

TEST(gen2_line_camera, rate_queries_snap_round_and_step_on_the_camera_grid) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    use_settings({});
    std::string failure;
    void* camera = enumerate_one(host, "Z50190-2510SY04", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    for (const query_case& each : k_queries) {
      double value = each.candidate;
      const int32_t answer = request(host, camera, ZYRAFN_PROP_QUERYVALUE, each.id, &value, sizeof value,
                                     reinterpret_cast<void*>(uintptr_t{each.option}));
      const std::string what = hex(each.id) + " " + std::to_string(each.candidate) + " with " +
                               hex(static_cast<int32_t>(each.option)) + ": ";
      if (answer != each.answer) {
        failure += what + "answered " + hex(answer) + "; ";
      } else if (answer == ZYRA_OK && std::abs(value - each.value) > 1e-9) {
        failure += what + "gave " + std::to_string(value) + "; ";
      }
    }
    // Speed and exposure step on the rate's grid, and no step leaves their ranges. A positive step
    // lowers the rate, so it lengthens the exposure.
    for (const auto& [id, lengthens] :
         {std::pair{k_lineSpeed, k_oneStepUp}, std::pair{k_exposureTime, k_oneStepDown}}) {
      const std::optional<zyra_propattr> attr = attributes(host, camera, id);
      if (!attr) {
        failure += hex(id) + " has no range; ";
        continue;
      }
      const uint32_t shortens = lengthens == k_oneStepUp ? k_oneStepDown : k_oneStepUp;
      for (auto [candidate, option] : {std::pair{attr->max, lengthens}, std::pair{attr->min, shortens}}) {
        double value = candidate;
        const int32_t answer = request(host, camera, ZYRAFN_PROP_QUERYVALUE, id, &value, sizeof value,
                                       reinterpret_cast<void*>(uintptr_t{option}));
        failure += expect_answer((hex(id) + " stepped past its end").c_str(), answer, ZYRAERR_OUTOFRANGE);
      }
    }
    return failure + close_all(host, camera);
  });
}

// The exposure rounds any value onto its range: a time below its shortest, down to minus
// infinity, gives the shortest, and one above its longest the longest.
TEST(gen2_line_camera, an_exposure_past_its_ends_is_held_to_them) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    use_settings({});
    std::string failure;
    for (const char* model : {"Z50126-321", "Z50190-2510SY04"}) {
      void* camera = enumerate_one(host, model, failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
      const std::optional<zyra_propattr> attr = attributes(host, camera, k_exposureTime);
      if (!attr) return failure + model + " has no exposure range; ";
      constexpr double k_infinity = std::numeric_limits<double>::infinity();
      for (const auto& [value, end] : {std::pair{-1.0, attr->min}, std::pair{-k_infinity, attr->min},
                                       std::pair{0.0, attr->min}, std::pair{k_infinity, attr->max}}) {
        const std::string what = std::string(model) + " exposure " + std::to_string(value);
        failure += expect_answer(what.c_str(), host.set_property(camera, k_exposureTime, value), ZYRA_OK);
        const double shown = host.get_property(camera, k_exposureTime).value_or(-1);
        if (std::abs(shown - end) > 1e-9 * end) failure += what + " reads back " + std::to_string(shown) + "; ";
      }
      failure += close_all(host, camera);
    }
    return failure;
  });
}

// What the camera reports is checked before it sizes anything: a model text without the digits of
// its width gives no camera, and a negative count of added pixels adds none. An area rate the camera
// refuses to tell leaves the exposure at the rate it was set to (1 / 600 s). Back on its internal
// trigger at its lowest rate the camera is sent that rate, not the whole lines below it.
TEST(gen2_line_camera, numbers_from_the_camera_are_checked_before_they_are_used) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    use_settings({});
    std::string failure = finds_no_camera(host, "Z50176-16=Z50176-");
    use_settings({.values = "II=-5\\,3"});
    void* camera = enumerate_one(host, "Z50206-460", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += reads(host, camera, k_imageWidth, 3 + 3 * 1536);
    failure += close_all(host, camera);
    use_settings({.faults = "AQ:refuse"});
    failure += simulated::with_settings(host, log, "Z6111-VE73720", {{k_sensorMode, k_area}},
                                        [](const sim::zyra_host& h, void* c, const std::vector<std::string>&) {
                                          return reads(h, c, k_exposureTime, 1.0 / 600);
                                        });
    // A data state other than 1, 2 and 3 says the camera holds no data.
    use_settings({.values = "QF=7"});
    failure += simulated::with_settings(
        host, log, "Z50160-501", {}, [](const sim::zyra_host& h, void* c, const std::vector<std::string>&) {
          return reads(h, c, k_subtractDataStatus, 1) + reads(h, c, k_shadingDataStatus, 1);
        });
    use_settings({});
    const std::vector<simulated::setting_case> lowest = {
        {"Z50176-16",
         "internal again at the lowest rate",
         {{k_lineRate, 166.667}, {k_triggerSource, k_external}, {k_triggerSource, k_internal}},
         {"SS166.667", "SS0.0", "SS166.667"},
         {{k_lineRate, 166.667}}}};
    return failure + simulated::check_settings(host, log, lowest);
  });
}

// ---- Frames ----

// Frames of the readout that the settings choose, the size the properties say, with the sensor's
// pixels from the right place.
struct frames_case {
  const char* camera;
  const char* name;
  std::vector<property_setting> settings;
  int32_t width;
  int32_t height;
  simulated::sensor_window window;
};

const std::vector<frames_case> k_frames = {
    {"Z50126-121", "TDI, a bundle of 64", {{k_bundleHeight, 64}}, 1536, 64, {}},
    {"Z50176-16", "LINE", {{k_bundleHeight, 32}}, 2048, 32, {}},
    {"Z50182-30-50A", "AREA", {{k_sensorMode, k_area}}, 4096, 128, {}},
    {"Z6111-VE73720", "AREA of code 308", {{k_sensorMode, k_area}}, 1984, 16, {}},
    // Every stage of the window side by side in one line.
    {"Z6111-VE73720", "WHOLE LINES", {{k_sensorMode, k_wholeLines}}, 1984 * 16, 1, {}},
    {"Z50126-322",
     "a subarray",
     {{0x00402150, 2}, {k_subarrayHsize, 512}, {k_subarrayHpos, 1024}, {k_bundleHeight, 16}},
     512,
     16,
     {.left = 1024}},
    {"Z50126-321", "binned 2", {{0x00401110, 2}, {k_bundleHeight, 32}}, 2304, 32, {.bin = 2}},
};

std::string snap_frames(const sim::zyra_host& host, void* camera, const frames_case& each) {
  std::string failure = reads(host, camera, k_imageWidth, each.width) + reads(host, camera, k_imageHeight, each.height);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_buffers, info);
  simulated::sensor_window window = each.window;
  window.bits = static_cast<int32_t>(host.get_property(camera, k_bitPerChannel).value_or(0));
  for (int32_t index = 0; failure.empty() && index < k_buffers; ++index) {
    zyraframe record{.size = sizeof(zyraframe), .frame = index};
    const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
    failure += expect_answer("lock", locked, ZYRA_OK);
    if (locked == ZYRA_OK) failure += simulated::check_sensor_pixels(record, index, window);
  }
  failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  return failure + expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
}

TEST(gen2_line_camera, frames_come_in_each_readout_at_the_size_the_properties_say) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    use_settings({});
    platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : "0.1");
    std::string failure;
    for (const frames_case& each : k_frames) {
      std::string found;
      void* camera = enumerate_one(host, each.camera, found);
      if (camera == nullptr) return failure + found;
      found += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
      for (const property_setting& setting : each.settings)
        found += expect_answer(hex(setting.id).c_str(), host.set_property(camera, setting.id, setting.value), ZYRA_OK);
      if (found.empty()) found += snap_frames(host, camera, each);
      found += close_all(host, camera);
      if (!found.empty()) failure += std::string(each.camera) + ", " + each.name + ": " + found + "\n";
    }
    return failure;
  });
}

// A sensor of four units lays them side by side in its line: each image block starts its unit's
// share of the line further on, 1536 pixels of two bytes, and is one unit wide and the sensor high.
TEST(gen2_line_camera, a_sensor_of_four_units_shows_its_image_blocks) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    use_settings({});
    constexpr int32_t k_blockCount = 0x004E0000;
    constexpr int32_t k_blockOffset = 0x004E1000;
    constexpr int32_t k_blockXpos = 0x004E2000;
    constexpr int32_t k_blockXsize = 0x004E4000;
    constexpr int32_t k_blockYsize = 0x004E5000;
    constexpr int32_t k_nextElement = 0x10;
    std::string failure;
    void* camera = enumerate_one(host, "Z50126-461B", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += reads(host, camera, k_blockCount, 4);

    // The blocks of an array property follow each other 0x10 apart.
    for (int32_t block = 0; block < 4; ++block) {
      const int32_t at = block * k_nextElement;
      failure += reads(host, camera, k_blockOffset + at, 3072.0 * block);
      failure += reads(host, camera, k_blockXpos + at, 0);
      failure += reads(host, camera, k_blockXsize + at, 1536);
      failure += reads(host, camera, k_blockYsize + at, 150);
    }
    return failure + close_all(host, camera);
  });
}

// A subarray across the middle of a two-unit sensor is split between its units: 1024 pixels
// from 1024 in the first unit's 2048, and the first 1024 of the second unit.
TEST(gen2_line_camera, a_subarray_across_two_units_is_split_between_them) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    use_settings({});
    constexpr int32_t k_subarrayMode = 0x00402150;
    constexpr int32_t k_firstUnit = 1;  // the elements of the units follow the whole value
    constexpr int32_t k_secondUnit = 2;
    std::string failure;
    void* camera = enumerate_one(host, "Z50182-30-50A", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += expect_answer("subarray on", host.set_property(camera, k_subarrayMode, 2), ZYRA_OK);
    failure += expect_answer("width", host.set_property(camera, k_subarrayHsize, 2048), ZYRA_OK);
    failure += expect_answer("position", host.set_property(camera, k_subarrayHpos, 1024), ZYRA_OK);
    // The whole subarray, then each unit's share of it.
    failure += reads(host, camera, k_subarrayHpos, 1024) + reads(host, camera, k_subarrayHsize, 2048);
    failure += reads(host, camera, k_subarrayHpos + k_firstUnit, 1024);
    failure += reads(host, camera, k_subarrayHsize + k_firstUnit, 1024);
    failure += reads(host, camera, k_subarrayHpos + k_secondUnit, 0);
    failure += reads(host, camera, k_subarrayHsize + k_secondUnit, 1024);
    return failure + close_all(host, camera);
  });
}

// ---- Calibration on the camera ----

// A Z50126-121 opened, in the capture mode `mode` and with its buffers; null when it is not found.
void* ready_to_calibrate(const sim::zyra_host& host, double mode, std::string& failure) {
  void* camera = enumerate_one(host, "Z50126-121", failure);
  if (camera == nullptr) return nullptr;
  failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  failure += expect_answer("capture mode", host.set_property(camera, k_captureMode, mode), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  return camera;
}

// Waits for the end of a calibration: the camera's view reports its capture stopped.
std::string wait_for_the_end(const sim::zyra_host& host, void* camera) {
  for (int32_t attempt = 0; attempt < 20; ++attempt) {
    int32_t mask = ZYRAEVENT_CAPTURESTOPPED;
    const int32_t waited = request(host, camera, ZYRAFN_LEGACY_WAIT, analog::k_waitMs, &mask, sizeof mask);
    if (waited == ZYRA_OK && (mask & ZYRAEVENT_CAPTURESTOPPED) != 0) return {};
  }
  return "the calibration did not end; ";
}

struct calibration_case {
  const char* name;
  double mode;
  camera_settings settings;
  int32_t start;                  // what the start answers
  std::vector<std::string> sent;  // from the start on
};

const std::vector<calibration_case> k_calibrations = {
    {"dark", k_darkCalibration, {}, ZYRA_OK, {"DB", "SR", "SP", "QF"}},
    {"shading", k_shadingCalibration, {}, ZYRA_OK, {"BA", "SR", "SP", "QF"}},
    {"refused with SR 21",
     k_darkCalibration,
     {.faults = "DB:refuse", .values = "SR=21"},
     ZYRAERR_NOTRIGGER,
     {"DB", "SR"}},
};

TEST(gen2_line_camera, a_calibration_capture_runs_on_the_camera_and_ends_with_its_groups_refreshed) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    for (const calibration_case& each : k_calibrations) {
      use_settings(each.settings);
      std::string found;
      void* camera = ready_to_calibrate(host, each.mode, found);
      if (camera == nullptr) return failure + found;
      const size_t from = read_log(log).size();
      found += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), each.start);
      if (each.start == ZYRA_OK) found += wait_for_the_end(host, camera);
      found += sent_in_order(commands_since(read_log(log), from), each.sent);
      found += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      found += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
      found += close_all(host, camera);
      if (!found.empty()) failure += std::string(each.name) + ": " + found + "\n";
    }
    use_settings({});
    return failure;
  });
}

// A stop during the calibration ends it at once, with one "SP"; closing the camera while its
// status query hangs leaves nothing behind.
TEST(gen2_line_camera, a_stop_during_a_calibration_winds_it_up_once) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    use_settings({.faults = "calibration:stuck"});
    std::string failure;
    void* camera = ready_to_calibrate(host, k_darkCalibration, failure);
    if (camera == nullptr) return failure;
    const size_t from = read_log(log).size();
    failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    const std::vector<std::string> sent = commands_since(read_log(log), from);
    failure += sent_in_order(sent, {"DB", "SP"});
    const auto wound = std::count(sent.begin(), sent.end(), "SP");
    if (wound != 1) failure += "the calibration was wound up with " + std::to_string(wound) + " \"SP\"; ";
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += close_all(host, camera);
    use_settings({});
    return failure;
  });
}

TEST(gen2_line_camera, closing_during_a_calibration_whose_status_query_hangs_is_clean) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    use_settings({.faults = "calibration:stuck,SR#2:hang"});
    platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : "0.1");
    std::string failure;
    void* camera = ready_to_calibrate(host, k_darkCalibration, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    failure += close_all(host, camera);
    use_settings({});
    return failure;
  });
}

// ---- The Z50206 ----

TEST(gen2_line_camera, the_z50206_opens_as_its_variant_with_a_fixed_subarray_two_gains_tap_offsets_and_its_output) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    use_settings({});
    std::string failure;
    void* camera = enumerate_one(host, "Z50206-460", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    for (const int32_t id : {k_subarrayHpos, k_subarrayHsize, k_subarrayVpos, k_subarrayVsize}) {
      const std::optional<zyra_propattr> attr = attributes(host, camera, id);
      if (!attr || attr->min != attr->max) failure += hex(id) + " offers more than one value; ";
    }
    size_t from = read_log(log).size();
    failure += expect_answer("contrast bottom", host.set_property(camera, k_contrastBottom, 300), ZYRA_OK);
    failure += expect_answer("tap offset", host.set_property(camera, k_tapOffset0, 600), ZYRA_OK);
    failure += sent_in_order(commands_since(read_log(log), from), {"AG0,0,256,300", "XS0,0,600,0"});
    failure += reads(host, camera, k_contrastTop, 256);
    from = read_log(log).size();
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    failure += simulated::wait_for_frames(host, camera, k_buffers, info);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += sent_in_order(commands_since(read_log(log), from), {"VC1", "VC0"});
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    return failure + close_all(host, camera);
  });
}

// With two regions of lines the longest Z50206 has no line rate: its rate's range ends at -1, so
// the rate is published without a range and not writable, a rate or speed written is refused and
// never reaches the camera, the grabber is handed no line period, and the camera still captures.
TEST(gen2_line_camera, the_longest_z50206_with_two_regions_has_no_rate_and_still_captures) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    use_settings({});
    constexpr int32_t k_regions = 0x00400B00;
    constexpr int32_t k_regionTop = 0x00400C00;
    constexpr int32_t k_regionHeight = 0x00400D00;
    constexpr int32_t k_second = 0x10;
    std::string failure;
    void* camera = enumerate_one(host, "Z50206-900", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    failure += expect_answer("first height", host.set_property(camera, k_regionHeight, 2), ZYRA_OK);
    failure += expect_answer("second top", host.set_property(camera, k_regionTop + k_second, 3), ZYRA_OK);
    failure += expect_answer("second height", host.set_property(camera, k_regionHeight + k_second, 2), ZYRA_OK);
    failure += expect_answer("two regions", host.set_property(camera, k_regions, 2), ZYRA_OK);
    const std::optional<zyra_propattr> rate = attributes(host, camera, k_lineRate);
    if (!rate || rate->max != -1) failure += "the line rate still ranges to a rate; ";
    constexpr uint32_t k_rangeOrWritable = 0x80000000 | 0x00020000;
    if (rate && (static_cast<uint32_t>(rate->attribute) & k_rangeOrWritable) != 0)
      failure += "the line rate is published with a range or as writable; ";
    const size_t from = read_log(log).size();
    failure += expect_answer("line rate", host.set_property(camera, k_lineRate, 200), ZYRAERR_NOTWRITABLE);
    failure += expect_answer("line speed", host.set_property(camera, k_lineSpeed, 0.01), ZYRAERR_NOTWRITABLE);
    for (const std::string& sent : commands_since(read_log(log), from))
      if (sent.starts_with("SS")) failure += "a rate without a range went out as \"" + sent + "\"; ";
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    failure += simulated::wait_for_frames(host, camera, k_buffers, info);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    return failure + close_all(host, camera);
  });
}

// The type table knows the Z50206 only by its dashed model texts: "Z50206" without its dash is no
// camera of this family, and none is found.
TEST(gen2_line_camera, a_z50206_without_its_dash_is_no_camera) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    use_settings({});
    return finds_no_camera(host, "Z50206-460=Z50206");
  });
}

}  // namespace
}  // namespace zyra
