// VEXA serial cameras through the module as a host sees them: each simulated model is found on the
// grabber's serial line, identified, opened with its model text, and closed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analog_camera.h"
#include "base/result.h"
#include "calibration_files.h"
#include "camera_settings.h"
#include "platform/library.h"
#include "platform/process.h"
#include "sim/bridge/brgsim.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;

// One model as a host finds it: the camera named in ZYRA_SIM_CAMERAS, the model text the module
// reports (a jig reports the unit attached to it).
struct found_model {
  const char* camera;
  const char* modelText;
  int32_t open = ZYRA_OK;  // what the device open answers
};

// One of each capture kind, the models that choose a calibration kind, and those that take the
// driver's other branches.
constexpr found_model k_models[] = {
    {"Z6113-05C", "Z6113-05C"},
    {"Z6116-02", "Z6116-02"},
    {"Z6116-56", "Z6116-56"},
    {"Z6101-98-26KW", "Z6101-98-26KW"},
    {"Z6102-20", "Z6102-20"},
    {"Z6102-80", "Z6102-80"},
    {"Z6110-20", "Z6110-20"},
    {"Z50101-401", "Z50101-401"},
    {"Z50101-701B", "Z50101-701B"},
    {"Z50101-C01", "Z50101-C01"},
    {"Z50101JIG", "Z50101-511"},
    {"Z50101-518", "Z50101-518"},
    {"Z50145-20C", "Z50145-20C"},
    {"Z50117-22C", "Z50117-22C"},
    {"Z50117-10C-50", "Z50117-10C-50"},
    {"Z6110-30", "Z6110-30"},
    {"Z6125-7A", "Z6125-7A"},
    {"Z6125-49", "Z6125-49"},
    {"Z50107-34HS", "Z50107-34HS", ZYRAERR_NOCALIBDATA},  // no calibration files in its settings folder
    {"Z50107-34WS", "Z50107-34WS", ZYRAERR_NOCALIBDATA},
    {"Z50131-11", "Z50131-11"},
    {"Z50131-51", "Z50131-51"},
    {"Z50155-01", "Z50155-01"},
    {"Z50155-01SY70266", "Z50155-01SY70266"},
    {"Z50178-10E", "Z50178-10E"},
    {"16M_TEMCCD", "16M_TEMCCD"},
    {"Z50204-01", "Z50204-01"},
    {"Z50153-JIG01", "Z50101-624"},
    {"Z6116-13", "Z6116-13"},
    {"Z50101-518@2.1", "Z50101-518"},
    {"Z50117NZ1", "Z50117NZ1"},
    {"Z50117-34C-01", "Z50117-34C-01"},
    {"Z6106-51", "Z6106-51"},
    {"Z50101-504", "Z50101-504"},
    {"Z50101-506", "Z50101-506"},
    {"Z50101-527", "Z50101-527"},
    {"Z50101-528", "Z50101-528"},
    {"Z50101-801", "Z50101-801"},
    {"Z6101-95-12HR", "Z6101-95-12HR"},
    {"Z6101-98-12ER", "Z6101-98-12ER"},
    {"Z6102-52-24DS", "Z6102-52-24DS"},
    {"Z6110-10", "Z6110-10"},
    {"Z6113-05C-forQRT", "Z6113-05C-forQRT"},
    {"Z6116-03", "Z6116-03"},
    {"Z6116-51", "Z6116-51"},
    {"Z6121-201", "Z6121-201"},
    {"Z6121-511", "Z6121-511"},
    {"Z50117-22C-58", "Z50117-22C-58"},
    {"Z50117-22C-63", "Z50117-22C-63"},
    {"Z50143-01CD", "Z50143-01CD"},
    {"Z6118-10", "Z6118-10"},
};

// Initialises the module as the host `hostId` (null: an anonymous host) with the simulated camera
// `models` and opens its camera object; null when no single camera is found.
void* enumerate_one(const sim::zyra_host& host, const char* models, const zyra_guid* hostId, std::string& failure) {
  platform::set_environment("ZYRA_SIM_CAMERAS", models);
  const zyrainit_hostblock block{.size = sizeof(zyrainit_hostblock), .hostId = hostId};
  const zyrainit_record record{24, 0, &block, analog::k_modulePath};
  failure += expect_answer("init", host.initialize(record), ZYRA_OK);
  host.enumerate_ex(&record);
  if (host.camera_count() != 1) {
    failure += "the camera is not found; ";
    return nullptr;
  }
  void* camera = nullptr;
  failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
  if (camera == nullptr) failure += "no camera handle; ";
  return camera;
}

std::string drive(const sim::zyra_host& host, const found_model& model, const zyra_guid* hostId = nullptr) {
  std::string failure;
  void* camera = enumerate_one(host, model.camera, hostId, failure);
  if (camera == nullptr) return failure;
  failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), model.open);
  if (model.open < 0) {
    // The camera cannot be asked once its open has failed; the thread keeps the failure and its text.
    const sim::zyra_host::last_error error = host.get_last_error();
    failure += expect_answer("last error", error.code, model.open);
    if (error.text.find(error_text(model.open)) == std::string::npos)
      failure += "the last error reads " + error.text + "; ";
  }
  const std::string text = host.camera_text(camera, ZYRASTR_MODEL);
  if (text != model.modelText) failure += "the model text is \"" + text + "\"; ";
  failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

// A host that lists the simulated cameras sees every model of the table.
TEST(vexa_camera, the_simulated_bridge_lists_every_model) {
  platform::os_library library = platform::load_library((k_binDir + "/brgsim.dll").c_str());
  ASSERT_NE(library, nullptr);
  const auto models = reinterpret_cast<brgsim_models_fn>(platform::find_entry(library, BRGSIM_MODELS_ENTRY));
  ASSERT_NE(models, nullptr);
  std::string listed(static_cast<size_t>(models(nullptr, 0)), '\0');
  models(listed.data(), static_cast<int32_t>(listed.size()));
  for (const found_model& model : k_models) {
    const std::string camera(std::string_view(model.camera).substr(0, std::string_view(model.camera).find('@')));
    EXPECT_NE(listed.find("\n" + camera + " "), std::string::npos) << camera;
  }
  platform::free_library(library);
}

TEST(vexa_camera, each_model_is_found_on_the_serial_line_and_opens_and_closes_with_its_model_text) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const found_model& model : k_models) {
      const std::string found = drive(host, model);
      if (!found.empty()) failure += std::string(model.camera) + ": " + found + "\n";
    }
    return failure;
  });
}

// Faults on the serial line while a camera opens. Its first four commands identify it; the fifth is
// the first set of the open ("ACT S").
struct line_fault {
  const char* faults;  // ZYRA_SIM_VEXA_FAULTS
  int32_t open;        // what the first open answers; a failed one is followed by one that works
};

constexpr line_fault k_lineFaults[] = {
    {"4:read,5:read", ZYRA_OK},                            // two transport errors in a row are recovered
    {"4:write,5:read", ZYRA_OK},                           // of either kind
    {"4:read,5:read,6:read", ZYRAERR_CAMERAREADFAIL},      // the third is reported
    {"4:write,5:write,6:write", ZYRAERR_CAMERAWRITEFAIL},  // ...as the last error
    {"4:echo", ZYRA_OK},
    {"4:overlong", ZYRAERR_WRONGHANDSHAKE},  // an overlong reply fails its command, and the next one works
};

std::string open_with_faults(const sim::zyra_host& host, const line_fault& fault) {
  platform::set_environment("ZYRA_SIM_VEXA_FAULTS", fault.faults);
  std::string failure;
  void* camera = enumerate_one(host, "Z6116-02", nullptr, failure);
  if (camera == nullptr) return failure;
  failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), fault.open);
  // Nothing of a failed command is left on the line to answer the next one.
  if (fault.open != ZYRA_OK) failure += expect_answer("open again", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
  failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

TEST(vexa_camera, transport_errors_are_retried_twice_and_a_bad_reply_spoils_no_later_command) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const line_fault& fault : k_lineFaults) {
      const std::string found = open_with_faults(host, fault);
      if (!found.empty()) failure += std::string(fault.faults) + ": " + found + "\n";
    }
    return failure;
  });
}

// A camera that never answers is not taken for one, and the enumeration ends.
TEST(vexa_camera, a_camera_that_never_answers_is_refused) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    platform::set_environment("ZYRA_SIM_VEXA_FAULTS", "*:silence");
    std::string notFound;
    std::string failure;
    if (enumerate_one(host, "Z6116-02", nullptr, notFound) != nullptr) failure += "a silent camera was found; ";
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

// The simulated channel's camera is the fake VEXA camera, which exchanges no command.
TEST(vexa_camera, a_simulated_channel_gives_the_fake_camera) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    return drive(host, {"vexafake", "FakeCamera"});
  });
}

// Whether a module that the host lets go closes its open cameras then: on Windows their threads
// keep the library loaded until they end.
#if defined(_WIN32)
constexpr bool k_unloadClosesCameras = false;
#else
constexpr bool k_unloadClosesCameras = true;
#endif

// A host that ends, or lets the module go, while it still holds its cameras and a wait handle:
// the module releases them from its own static objects, and neither way out crashes. Where the
// library goes with the host's letting go, the camera is closed by the time the host goes on.
TEST(vexa_camera, a_host_that_never_uninitialises_leaves_cleanly) {
  for (const bool unload : {false, true}) {
    in_fresh_module(
        k_registryWithBridge,
        [unload](const sim::zyra_host& host, const std::string&) {
          std::string failure;
          void* camera = enumerate_one(host, "Z6116-02", nullptr, failure);
          if (camera != nullptr) {
            failure += expect_answer("open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
            zyrawait_open wait{sizeof wait, 0, nullptr, {0, 0}};
            failure += expect_answer("open a wait handle",
                                     request(host, camera, ZYRAFN_WAIT_OPEN, 0, &wait, sizeof wait), ZYRA_OK);
          }
          if (!failure.empty() || unload) return failure;
          std::exit(0);  // the exit handlers run, the library stays loaded
        },
        [](const std::string& log) -> std::string {
          const std::string unloaded = read_log(log);
          if (k_unloadClosesCameras && unloaded.find(" 1BE0 ") == std::string::npos)
            return "the camera was not closed: " + unloaded;
          return {};
        });
  }
}

// A model that the host must allow by its identity is found only for that host.
TEST(vexa_camera, a_model_kept_for_some_hosts_opens_for_them) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    static constexpr zyra_guid k_allowingHost = ZYRA_HOSTID_10;
    return drive(host, {"Z6116-54", "Z6116-54"}, &k_allowingHost);
  });
}

// Faults chosen by the commands they hit, on the commands that the open depends on, and a cable
// in the wrong connector. The camera's settling times pass a hundred times faster.
struct command_fault {
  const char* camera;
  const char* faults;  // ZYRA_SIM_VEXA_FAULTS
  int32_t open;
  const char* values = "";  // ZYRA_SIM_VEXA_VALUES
};

constexpr command_fault k_commandFaults[] = {
    {"Z50101-518", "cable:miswired", ZYRAERR_INCORRECTCABLE},  // a camera that checks its cable
    {"Z6113-05C", "INI:silence", ZYRAERR_CAMERAREADFAIL},      // the handshake gives up in bounded time
    {"Z50145-20C", "LTV:echo", ZYRAERR_WRONGHANDSHAKE},        // a wrong answer to the firmware's level
    // A camera whose configuration mode is on; the model asks "CFG" while it is identified.
    {"Z6125-7A", "", ZYRAERR_CAMERACONFIGMODE, "CFG=1"},
};

TEST(vexa_camera, an_open_that_the_camera_or_its_cable_fails_answers_the_failure) {
  for (const command_fault& fault : k_commandFaults) {
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      platform::set_environment("ZYRA_TIME_SCALE", "0.01");
      platform::set_environment("ZYRA_SIM_VEXA_FAULTS", fault.faults);
      platform::set_environment("ZYRA_SIM_VEXA_VALUES", fault.values);
      std::string failure;
      void* camera = enumerate_one(host, fault.camera, nullptr, failure);
      if (camera == nullptr) return failure;
      failure += expect_answer(fault.camera, request(host, camera, ZYRAFN_DEV_OPEN), fault.open);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      return failure;
    });
  }
}

// ---- failed opens ----

// Opens that fail after the camera's serial channel has begun: a refused identification, a camera
// that falls silent, a refused setup command ("ACT S" is the first set of the open).
struct failed_open {
  const char* camera;
  const char* faults;  // ZYRA_SIM_VEXA_FAULTS
  int32_t open;
};

constexpr failed_open k_failedOpens[] = {
    {"Z6116-02", "SHW:E3", ZYRAERR_WRONGHANDSHAKE},
    {"Z6113-05C", "INI:silence", ZYRAERR_CAMERAREADFAIL},
    {"Z6116-02", "ACT:E3", ZYRAERR_WRONGHANDSHAKE},
};

// The threads of this process; -1 where the system does not list them.
int64_t thread_count() {
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/self/task", error);
  if (error) return -1;
  return std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks));
}

// A worker that has been told to end may take a moment to go.
bool threads_back_to(int64_t baseline) {
  for (int32_t attempt = 0; attempt < 100; ++attempt) {
    if (thread_count() <= baseline) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool bridge_unloaded(const std::string& log) {
  const std::string text = read_log(log);
  return text.ends_with("unloaded\n");
}

// Enumerates the camera with the faults and fails its open; no thread of the open stays behind.
std::string fail_open(const sim::zyra_host& host, const failed_open& fault) {
  platform::set_environment("ZYRA_SIM_VEXA_FAULTS", fault.faults);
  std::string failure;
  void* camera = enumerate_one(host, fault.camera, nullptr, failure);
  if (camera == nullptr) return failure;
  const int64_t baseline = thread_count();
  failure += expect_answer("the failed open", request(host, camera, ZYRAFN_DEV_OPEN), fault.open);
  if (!threads_back_to(baseline)) failure += "a thread of the failed open stays; ";
  return failure;
}

// A failed open gives back what it took: uninitialisation unloads the bridge, the camera opens once
// its fault is gone, and a host that fails an open and lets the module go without uninitialising
// ends its process cleanly.
TEST(vexa_camera, a_failed_open_releases_all_it_took) {
  for (const failed_open& fault : k_failedOpens) {
    SCOPED_TRACE(fault.faults);
    in_fresh_module(
        k_registryWithBridge,
        [&](const sim::zyra_host& host, const std::string& log) {
          platform::set_environment("ZYRA_TIME_SCALE", "0.01");
          std::string failure = fail_open(host, fault);
          failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
          if (!bridge_unloaded(log)) failure += "the bridge stayed after uninitialisation; ";
          platform::set_environment("ZYRA_SIM_VEXA_FAULTS", "");
          const std::string reopened = drive(host, {fault.camera, fault.camera});
          if (!reopened.empty()) failure += "without the fault: " + reopened;
          return failure + fail_open(host, fault);
        },
        [](const std::string&) {
          std::exit(0);  // the exit handlers run once the host has let the module go
          return std::string();
        });
  }
}

// The exposure range an opened camera reports. Z6116-02 takes its range's ends from the camera's
// "%AET" answer (0.001 to 10 s) and keeps its own step of 10 microseconds.
TEST(vexa_camera, an_opened_camera_reports_the_exposure_range_its_camera_answers) {
  constexpr int32_t k_exposureTime = 0x001F0110;
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = enumerate_one(host, "Z6116-02", nullptr, failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    zyra_propattr exposure{.size = sizeof(zyra_propattr), .id = k_exposureTime};
    failure += expect_answer("exposure range",
                             request(host, camera, ZYRAFN_PROP_GETATTR, k_exposureTime, &exposure, sizeof exposure),
                             sizeof exposure);
    const auto near = [](double value, double expected) { return std::abs(value - expected) <= expected * 1e-9; };
    if (!near(exposure.min, 0.001) || !near(exposure.max, 10) || !near(exposure.step, 1e-5))
      failure += "the exposure range is " + std::to_string(exposure.min) + " to " + std::to_string(exposure.max) +
                 " by " + std::to_string(exposure.step) + "; ";
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

// ---- calibration files ----

constexpr uint32_t k_imageWidthId = 0x00420210;
constexpr uint32_t k_imageHeightId = 0x00420220;
constexpr uint32_t k_subtractMemoryId = 0x00380220;
using simulated::k_darkSample;

// The simulated pixel of frame n at (x, y), 12 bits, after the driver's correction.
uint16_t corrected_pixel(int32_t frame, int32_t x, int32_t y) {
  const auto raw = static_cast<uint16_t>(sim::sensor_value(frame, x, y, 12));
  const double v = (static_cast<double>(raw) - k_darkSample) * (1100.0 / 1000.0) + 100;
  if (v < 0) return 0;
  if (v > 4095) return 4095;
  return static_cast<uint16_t>(v);
}

std::string check_corrected_frame(const sim::zyra_host& host, void* camera, int32_t frame) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = frame;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK || record.data == nullptr) return "locking the frame answered " + simulated::hex(locked) + "; ";
  int32_t wrong = 0;
  std::string first;
  for (int32_t y = 0; y < record.height; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(record.data) +
                                                        static_cast<std::ptrdiff_t>(y) * record.rowBytes);
    for (int32_t x = 0; x < record.width; ++x) {
      if (row[x] == corrected_pixel(frame, x, y)) continue;
      if (wrong++ == 0) {
        first = " (at " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(row[x]) + " for " +
                std::to_string(corrected_pixel(frame, x, y)) + ")";
      }
    }
  }
  return wrong == 0 ? std::string() : std::to_string(wrong) + " pixels are not corrected" + first + "; ";
}

// A camera whose data lies in its settings folder, "<model>_<serial>", opens, and its frames
// arrive corrected.
std::string capture_with_calibration_files(const sim::zyra_host& host, const char* model) {
  const simulated::calibration_folder files(model);
  std::string failure;
  void* camera = simulated::open_only_camera(host, model, failure);
  if (camera == nullptr) return failure;
  const std::optional<double> width = host.get_property(camera, k_imageWidthId);
  const std::optional<double> height = host.get_property(camera, k_imageHeightId);
  if (!width || !height) failure += "no image size; ";
  // The HS head, whose entry counts, offers both files; a file that cannot be read is refused and
  // the first one stays in use. The WS head offers its first file alone.
  const bool offersFiles = std::string_view(model) == "Z50107-34HS";
  const int32_t chosen = host.set_property(camera, k_subtractMemoryId, 2);
  failure += expect_answer("the second memory", chosen, offersFiles ? ZYRAERR_NOCALIBDATA : ZYRAERR_INVALIDVALUE);
  if (host.get_property(camera, k_subtractMemoryId) != 1) failure += "the memory is not the first file; ";
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, 0), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, 1, info);
  if (failure.empty()) failure += check_corrected_frame(host, camera, 0);
  return failure + simulated::close_camera(host, camera);
}

TEST(vexa_camera, a_camera_with_calibration_files_opens_and_delivers_corrected_frames) {
  if (!simulated::k_calibrationFilesWritable) GTEST_SKIP() << simulated::k_noCalibrationFiles;
  for (const char* model : {"Z50107-34HS", "Z50107-34WS"}) {
    in_fresh_module(k_registryWithBridge, [model](const sim::zyra_host& host, const std::string&) {
      const std::string failure = capture_with_calibration_files(host, model);
      return failure.empty() ? failure : std::string(model) + ": " + failure;
    });
  }
}

// A serial number that holds a path leads to no folder: the camera reports no calibration data,
// even where the path would reach a folder with good files.
TEST(vexa_camera, a_serial_number_that_holds_a_path_finds_no_calibration_data) {
  if (!simulated::k_calibrationFilesWritable) GTEST_SKIP() << simulated::k_noCalibrationFiles;
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const simulated::calibration_folder files("Z50107-34HS");
    std::filesystem::create_directories(files.settings() / "Z50107-34HS_x");
    platform::set_environment("ZYRA_SIM_VEXA_VALUES", "CAI N=x/../Z50107-34HS_000001");
    return drive(host, {"Z50107-34HS", "Z50107-34HS", ZYRAERR_NOCALIBDATA});
  });
}

// A fault aimed at the n-th command of a kind comes after the open: the open's read-back of "DEM"
// is its first and succeeds, the host's later change of TRIGGER ENABLE ACTIVE sends the second.
// A refused set is tried three times: one refusal is recovered and the change holds; three are
// reported as a wrong handshake, and the property keeps the value it had.
TEST(vexa_camera, a_command_refused_after_the_open_is_retried_and_else_leaves_its_property_as_it_was) {
  constexpr int32_t k_enableActive = 0x00100410;
  constexpr double k_start = 4;
  struct refusal_case {
    const char* faults;
    int32_t answer;
    std::ptrdiff_t sent;  // "DEM E" lines the camera heard
  };
  const refusal_case cases[] = {
      {"DEM#2:E3", ZYRA_OK, 2},
      {"DEM#2:E3,DEM#3:E3,DEM#4:E3", ZYRAERR_WRONGHANDSHAKE, 3},
  };
  for (const refusal_case& each : cases) {
    platform::set_environment("ZYRA_SIM_VEXA_FAULTS", each.faults);
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, "Z50101-C01", failure);
      if (camera == nullptr) return failure;
      const std::optional<double> before = host.get_property(camera, k_enableActive);
      if (!before.has_value() || *before == k_start) return failure + "the camera did not open with another value; ";
      const size_t from = read_log(log).size();
      failure += expect_answer("the change", host.set_property(camera, k_enableActive, k_start), each.answer);
      const std::optional<double> expected = each.answer == ZYRA_OK ? std::optional<double>(k_start) : before;
      if (host.get_property(camera, k_enableActive) != expected) failure += "the property holds another value; ";
      const std::vector<std::string> sent = simulated::commands_since(read_log(log), from);
      if (std::count(sent.begin(), sent.end(), "DEM E") != each.sent) failure += "sent " + simulated::joined(sent);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.faults) + ": " + failure;
    });
  }
  platform::set_environment("ZYRA_SIM_VEXA_FAULTS", nullptr);
}

}  // namespace
}  // namespace zyra
