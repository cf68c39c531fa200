// How a host finds cameras that name themselves on a serial line: each model class the probe
// knows, at either line rate, the cameras on Phoenix boards, and a camera that spans two channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "serial_trace.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;
using simulated::serial_trace;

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
  for (const logged_request& each : logged_requests(text)) count += each.text() == "?CAI T" ? 1 : 0;
  return count;
}

// One serial camera as the host finds it. The probe's own inquiries go to the line unrecorded;
// the identification of a class with a driver is traced.
struct probed_camera {
  const char* camera;            // in ZYRA_SIM_CAMERAS
  int32_t inquiries;             // the model inquiries the bridge hears; -1: not counted
  const char* reply;             // the model reply the trace shows; null: nothing is traced
  int32_t cameras;               // what the enumeration finds
  const char* modelText;         // of the camera found
  const char* asked = nullptr;   // a further command the bridge hears after the model inquiry
  const char* traced = nullptr;  // what the driver's own identification traces, where no model reply is
};

// Found at once at 38400 baud, the model is asked once; silent at 38400 baud, it is found by the
// first inquiry at 9600.
constexpr int32_t k_inquiriesAt38400 = 1;
constexpr int32_t k_inquiriesAt9600 = 2;

constexpr probed_camera k_probed[] = {
    // A VEXA-class model, whose identification, on the traced exchanges, finds that it does not
    // speak the VEXA commands.
    {"serial38400", -1, "< CAI T Z6115-12", 0},
    {"serial9600=Z6115-12", -1, "< CAI T Z6115-12", 0},
    // A flat-panel-class model, whose identification, on the traced exchanges, finds no row of the
    // sensor table; found at 9600 baud, it does not answer the identification at the panels' 38400.
    {"serial38400=Z50104-12", -1, "< CAI T Z50104-12", 0},
    {"serial9600=Z50104-12", -1, "> ?CAI T", 0},
    // A first-generation line sensor's identification asks "CT", which a camera that only names
    // itself does not answer: no camera follows.
    {"serial9600", k_inquiriesAt9600, nullptr, 0, nullptr, nullptr, "> CT"},
    {"serial38400=Z6129-01", k_inquiriesAt38400, nullptr, 0, nullptr, nullptr, "> CT"},
    // The classes whose drivers are not here: the model is taken and no camera follows.
    {"serial38400=Z50126-321", k_inquiriesAt38400, nullptr, 0},
    {"serial9600=Z50126-321", k_inquiriesAt9600, nullptr, 0},
    // The text and register dictionary cameras open on the model alone and send nothing before
    // their property lists are built.
    {"serial38400=Z50192", k_inquiriesAt38400, nullptr, 1, "Z50192"},
    {"serial9600=Z50192", k_inquiriesAt9600, nullptr, 1, "Z50192"},
    {"serial38400=Z50191-20C", k_inquiriesAt38400, nullptr, 1, "Z50191-20C"},
    {"serial9600=Z50191-20C", k_inquiriesAt9600, nullptr, 1, "Z50191-20C"},
    // The register line camera asks for its model again at its own line rate; a camera that
    // answers nothing else gives no camera.
    {"serial38400=Z50171", k_inquiriesAt38400 + 1, "< CAI T Z50171", 0},
    {"serial9600=Z50171", k_inquiriesAt9600 + 1, "> ?CAI T", 0},
    // A command-set camera is asked for its command set before its view; this one keeps silent.
    {"serial38400=CMOS-AIS-001", k_inquiriesAt38400, nullptr, 0, "?CHP"},
    {"serial9600=CMOS-AIS-001", k_inquiriesAt9600, nullptr, 0, "?CHP"},
};

// Whether the bridge heard the serial command `text`.
bool heard_command(const std::string& log, const std::string& text) {
  const std::vector<logged_request> requests = logged_requests(read_log(log));
  return std::any_of(requests.begin(), requests.end(), [&](const logged_request& each) { return each.text() == text; });
}

std::string probe_one(const sim::zyra_host& host, const std::string& log, const probed_camera& probed) {
  serial_trace trace;
  const int32_t before = inquiries_heard(log);
  std::string failure = find_cameras(host, probed.camera, trace, probed.cameras);
  const int32_t heard = inquiries_heard(log) - before;
  if (probed.inquiries >= 0 && heard != probed.inquiries)
    failure += "the bridge heard " + std::to_string(heard) + " model inquiries; ";
  if (probed.asked != nullptr && !heard_command(log, probed.asked))
    failure += "the bridge did not hear " + std::string(probed.asked) + "; ";
  if (probed.traced != nullptr && !trace.holds(probed.traced))
    failure += "the trace lacks \"" + std::string(probed.traced) + "\": " + trace.all() + "; ";
  if (probed.reply == nullptr && probed.traced == nullptr && !trace.all().empty())
    failure += "the probe traced " + trace.all() + "; ";
  if (probed.reply != nullptr && !(trace.holds("> ?CAI T") && trace.holds(probed.reply)))
    failure += "the trace lacks \"" + std::string(probed.reply) + "\": " + trace.all() + "; ";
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

// Phoenix boards as the system's registry counts them, with the board settings that the module
// reads: the COM port each names.
void install_phoenix_boards(int32_t boards, const char* commPort, int32_t property2) {
  using platform::registry_key;
  using platform::registry_root;
  registry_key modules = registry_key::create(registry_root::local_machine, k_interfacesKey);
  modules.set("enable.property2", platform::registry_type::dword,
              std::span(reinterpret_cast<const uint8_t*>(&property2), sizeof property2));
  registry_key count =
      registry_key::create(registry_root::local_machine, "SYSTEM\\CurrentControlSet\\Services\\phxdrv\\Enum");
  count.set("Count", platform::registry_type::dword,
            std::span(reinterpret_cast<const uint8_t*>(&boards), sizeof boards));
  registry_key::create(registry_root::local_machine, std::string(k_interfacesKey) + "\\Phoenix");
  for (int32_t board = 1; commPort != nullptr && board <= boards; ++board) {
    registry_key key = registry_key::create(registry_root::local_machine,
                                            std::string(k_interfacesKey) + "\\Phoenix\\0" + std::to_string(board));
    key.set("comm.port", platform::registry_type::string,
            std::span(reinterpret_cast<const uint8_t*>(commPort), std::strlen(commPort) + 1));
  }
}

// The cameras on the Phoenix boards, found at initialisation, decide how the bridge's serial
// camera is taken.
struct phoenix_case {
  const char* boardCameras;  // ZYRA_PHX_CAMERAS
  int32_t boards;
  const char* commPort;  // every board's; null: none named
  int32_t property2;     // the property interface level of the module key
  int32_t init;          // what the initialisation answers
  bool bridgeProbed;     // whether the bridge's camera hears a model inquiry
};

constexpr int32_t k_namedModelsOnly = 250;
constexpr int32_t k_anyModel = 310;

constexpr phoenix_case k_phoenixCases[] = {
    // Only first-generation line sensors on the boards: every serial camera is taken as one, unasked.
    {"Z6129-01", 1, nullptr, k_namedModelsOnly, ZYRA_OK, false},
    {"Z6129-01,-,Z50103-2", 3, nullptr, k_namedModelsOnly, ZYRA_OK, false},
    // Another camera on a board, or none answering: the bridge's camera is probed as usual.
    {"Z6129-01,Z6115-12", 2, nullptr, k_namedModelsOnly, ZYRA_OK, true},
    {"-", 1, nullptr, k_namedModelsOnly, ZYRA_OK, true},
    // A level that accepts any model leaves the boards unasked.
    {"Z6129-01", 1, nullptr, k_anyModel, ZYRA_OK, true},
    // Two boards that name one COM port are refused.
    {"Z6129-01,Z6129-01", 2, "COM3", k_namedModelsOnly, ZYRAERR_CONFLICTCOMMPORT, false},
};

std::string probe_with_boards(const sim::zyra_host& host, const std::string& log, const phoenix_case& board) {
  install_phoenix_boards(board.boards, board.commPort, board.property2);
  platform::set_environment("ZYRA_PHX_CAMERAS", board.boardCameras);
  platform::set_environment("ZYRA_SIM_CAMERAS", "serial38400");
  const int32_t before = inquiries_heard(log);
  const int32_t hostBlock[8] = {};
  const zyrainit_record record{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), analog::k_modulePath};
  std::string failure = expect_answer("init", host.initialize(record), board.init);
  if (board.init != ZYRA_OK) return failure;
  failure += expect_answer("enumerate", host.enumerate_ex(&record), ZYRAERR_NOCAMERA);
  const bool probed = inquiries_heard(log) > before;
  if (probed != board.bridgeProbed)
    failure += probed ? "the bridge's camera was asked; " : "the bridge's camera was not asked; ";
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

TEST(serial_probe, the_cameras_on_phoenix_boards_decide_how_serial_cameras_are_taken) {
  for (const phoenix_case& board : k_phoenixCases) {
    SCOPED_TRACE(board.boardCameras);
    in_fresh_module(analog::k_registryWithBridge, [&board](const sim::zyra_host& host, const std::string& log) {
      // The board library lies in the host's folder, where a host's process finds it by its name.
      platform::os_library library = platform::load_library((k_binDir + "/phxlx64.dll").c_str());
      if (library == nullptr) return std::string("the board library does not load");
      return probe_with_boards(host, log, board);
    });
  }
}

// How often the bridge's log holds `line`.
int32_t lines_logged(const std::string& log, const std::string& line) {
  const std::string text = read_log(log);
  int32_t count = 0;
  for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1)) ++count;
  return count;
}

// The halves of a camera that spans two channels are joined only once each has a view; the
// sensor the bridge describes has no driver here, so each enumeration finds no camera, lets the
// library go with its channels, and the next one opens both channels afresh.
TEST(serial_probe, the_halves_of_a_two_channel_camera_without_a_driver_give_no_camera_each_time) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_CAMERAS", "halves,halves2");
    const int32_t hostBlock[8] = {};
    const zyrainit_record record{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), analog::k_modulePath};
    std::string failure = expect_answer("init", host.initialize(record), ZYRA_OK);
    for (int32_t round = 1; round <= 2; ++round) {
      failure += expect_answer("enumerate", host.enumerate_ex(&record), ZYRAERR_NOCAMERA);
      failure += expect_answer("camera count", host.camera_count(), 0);
      failure += expect_answer("channels opened", lines_logged(log, "0 1820 00000000"), 2 * round);
      failure += expect_answer("library let go", lines_logged(log, "0 1810 00000000"), round);
    }
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

}  // namespace
}  // namespace zyra
