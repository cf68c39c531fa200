// Second-generation line sensors over IIDC2 through the module: the CoaXPress camera and one camera
// of each USB 3 family open with their texts and model settings, close and open again; the
// device-limited version is kept as the model needs it and the camera's required module version is
// honoured; a first frame arrives at the size and row bytes the image properties say; and the
// CoaXPress grabber captures straight into the module's buffers where it can.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "module_process.h"
#include "platform/registry.h"
#include "platform/time.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/bridge.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;

constexpr int32_t k_apiLevelText = 0x04000108;
constexpr int32_t k_baseModelText = 0x0400010D;
constexpr int32_t k_linkText = 0x0400010B;
constexpr uint32_t k_sensorMode = 0x00400210;
constexpr uint32_t k_bundleHeight = 0x00400250;
constexpr uint32_t k_imageWidth = 0x00420210;
constexpr uint32_t k_imageHeight = 0x00420220;
constexpr uint32_t k_imageRowbytes = 0x00420230;
constexpr uint32_t k_imageFramebytes = 0x00420240;
constexpr uint32_t k_bitPerChannel = 0x00420130;
constexpr double k_area = 1;
constexpr double k_line = 3;
constexpr double k_tdi = 4;
constexpr int32_t k_snap = 0;
constexpr int32_t k_sequence = -1;
constexpr int32_t k_buffers = 2;

// Registers of the simulated camera: group g at 0x100000 + 0x10000 g, a string's data 16 bytes
// into its feature, its length 12.
constexpr uint64_t group_base(uint64_t group) { return 0x100000 + 0x10000 * group; }
constexpr uint64_t k_limitedVersionData = group_base(0) + 0x1080 + 16;
constexpr uint64_t k_requiredVersion = group_base(0) + 0x10A0;
constexpr uint64_t k_pixelSizeValue = group_base(2) + 0xE0 + 28;
constexpr uint64_t k_acquisitionCommandValue = group_base(3) + 0x20 + 28;
constexpr uint64_t k_frameCountValue = group_base(3) + 0x40 + 28;
constexpr uint32_t k_readableString = 0x81910000;

struct model_case {
  const char* cameras;
  const char* model;
  const char* baseModel;
  const char* version;
  int32_t linesPerFrame;  // SENSOR MODE LINE BUNDLE HEIGHT at open; 0 for a camera without it
};

const model_case k_models[] = {
    // The CoaXPress model bundles 1024 lines a frame, whatever its TDI stages.
    {"Z50173-01", "Z50173-01", "Z50173", "1.00.00", 1024},
    // The line-only row bundles as many lines, from its one line format.
    {"Z50173-01-LINE", "Z50173-01", "Z50173", "1.00.00", 1024},
    {"Z50161-01", "Z50161-01", "Z50161", "1.00.00", 0},
    {"Z50161-901", "Z50161-901", "Z50161", "1.00.00", 0},
    {"Z50190-01", "Z50190-01", "Z50190", "1.00.00", 0},
};

class line_model : public testing::TestWithParam<model_case> {};

TEST_P(line_model, opens_with_its_texts_closes_and_opens_again) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const model_case& each = GetParam();
    std::string failure;
    void* camera = simulated::open_only_camera(host, each.cameras, failure);
    if (camera == nullptr) return failure;
    const auto text_is = [&](const char* what, int32_t id, const std::string& expected) {
      const std::string text = host.camera_text(camera, id);
      if (text != expected) failure += std::string(what) + " is \"" + text + "\", not \"" + expected + "\"; ";
    };
    text_is("the model", ZYRASTR_MODEL, each.model);
    text_is("the vendor", ZYRASTR_VENDOR, "VANTREL");
    text_is("the camera version", ZYRASTR_CAMERAVERSION, each.version);
    text_is("the base model", k_baseModelText, each.baseModel);
    text_is("the link text", k_linkText, "Simulated register link");
    // The level is told in hundreds: "3.10" for 310.
    const std::string level = host.camera_text(camera, k_apiLevelText);
    if (level.empty() || std::stod(level) * 100 < 310) failure += "the API level is \"" + level + "\"; ";
    if (each.linesPerFrame > 0) {
      const std::optional<double> lines = host.get_property(camera, k_bundleHeight);
      if (lines != each.linesPerFrame) failure += "the bundle height is " + std::to_string(lines.value_or(-1)) + "; ";
      // A camera with a line format bundles 1 to 65536 lines, all of which the grabber's line
      // buffer takes here.
      zyra_propattr range{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(k_bundleHeight)};
      if (request(host, camera, ZYRAFN_PROP_GETATTR, range.id, &range, sizeof range) < 0 || range.min != 1 ||
          range.max != 0x10000 || range.step != 1)
        failure += "the bundle heights are " + std::to_string(range.min) + " to " + std::to_string(range.max) +
                   " in steps of " + std::to_string(range.step) + "; ";
    }
    failure += expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("open again", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    text_is("the model after opening again", ZYRASTR_MODEL, each.model);
    return failure + simulated::close_camera(host, camera);
  });
}

std::string case_name(const testing::TestParamInfo<model_case>& info) {
  std::string name;
  for (const char c : std::string(info.param.cameras)) name.push_back(std::isalnum(c) != 0 ? c : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(iidc2_line_camera, line_model, testing::ValuesIn(k_models), case_name);

// The words the bridge's log shows written to the register at `address`, in order.
std::vector<uint32_t> writes_of(const std::string& log, uint64_t address) {
  char text[48];
  std::snprintf(text, sizeof text, "address=0x%llX ", static_cast<unsigned long long>(address));
  char request[16];
  std::snprintf(request, sizeof request, " %X ", static_cast<uint32_t>(GRABREQ_SETBLOCK));
  std::ifstream file(log);
  std::vector<uint32_t> found;
  for (std::string line; std::getline(file, line);) {
    if (line.find(text) == std::string::npos || line.find(request) == std::string::npos) continue;
    const size_t at = line.find("words=0x");
    found.push_back(at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(line.substr(at + 8), nullptr, 16)));
  }
  return found;
}

int32_t writes_to(const std::string& log, uint64_t address) {
  return static_cast<int32_t>(writes_of(log, address).size());
}

// MINIMUM ZYRA VERSION as a readable text of 16 bytes whose first four characters are `first4`.
std::string required_version(uint32_t first4) {
  char text[160];
  std::snprintf(text, sizeof text, "0x%llX=0x%X;0x%llX=16;0x%llX=0x%X",
                static_cast<unsigned long long>(k_requiredVersion), k_readableString,
                static_cast<unsigned long long>(k_requiredVersion + 12),
                static_cast<unsigned long long>(k_requiredVersion + 16), first4);
  return text;
}
const std::string k_tooNew = required_version(0x302E3939);  // "99.0"
// "00.00.0000" asks for nothing; its first four characters say so to the view only with the rest.
std::string no_requirement() {
  char text[320];
  std::snprintf(
      text, sizeof text, "0x%llX=0x%X;0x%llX=16;0x%llX=0x302E3030;0x%llX=0x302E3030;0x%llX=0x303030",
      static_cast<unsigned long long>(k_requiredVersion), k_readableString,
      static_cast<unsigned long long>(k_requiredVersion + 12), static_cast<unsigned long long>(k_requiredVersion + 16),
      static_cast<unsigned long long>(k_requiredVersion + 20), static_cast<unsigned long long>(k_requiredVersion + 24));
  return text;
}
const std::string k_noRequirement = no_requirement();

struct open_case {
  const char* name;
  const char* cameras;
  const char* registers;  // ZYRA_SIM_REGISTER_VALUES
  const char* faults;     // ZYRA_SIM_IIDC2_FAULTS
  int32_t answer;
  int32_t versionWrites;  // writes of DEVICE LIMTED VERSION's text, when the open succeeds
};

const open_case k_opens[] = {
    // Firmware 1.00.00 already runs as 1.00.00; 1.10.00 is told to.
    {"coaxial_version_kept", "Z50173-01", "", "", ZYRA_OK, 0},
    {"coaxial_version_told", "Z50173-01@1.10.00", "", "", ZYRA_OK, 1},
    {"coaxial_version_not_taken", "Z50173-01@1.10.00", "", "DEVICE LIMTED VERSION:stuck", ZYRAERR_FIRMWARELEVEL, 0},
    {"coaxial_version_refused", "Z50173-01@1.10.00", "", "DEVICE LIMTED VERSION:write:1=writefail",
     ZYRAERR_CAMERAWRITEFAIL, 0},
    // A firmware text that is no number keeps the camera as it is.
    {"coaxial_version_of_letters", "Z50173-01@B1.10", "", "", ZYRA_OK, 0},
    {"usb3_version_told", "Z50161-01@1.10.00", "", "", ZYRA_OK, 1},
    {"usb3_version_not_taken", "Z50161-01@1.10.00", "", "DEVICE LIMTED VERSION:stuck", ZYRAERR_FIRMWARELEVEL, 0},
    {"usb3_too_new_required_version", "Z50161-01", k_tooNew.c_str(), "", ZYRAERR_RUNTIMEVERSION, 0},
    {"usb3_no_required_version", "Z50161-01", k_noRequirement.c_str(), "", ZYRA_OK, 0},
};

class line_open : public testing::TestWithParam<open_case> {};

TEST_P(line_open, keeps_the_camera_at_its_versions_or_answers_the_code) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const open_case& each = GetParam();
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", each.registers);
    platform::set_environment("ZYRA_SIM_IIDC2_FAULTS", each.faults);
    std::string failure;
    void* camera = simulated::find_only_camera(host, each.cameras, failure);
    if (camera == nullptr) return failure;
    const int32_t opened = request(host, camera, ZYRAFN_DEV_OPEN);
    failure += expect_answer("device open", opened, each.answer);
    if (opened == ZYRA_OK)
      failure += expect_answer("version writes", writes_to(log, k_limitedVersionData), each.versionWrites);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

std::string open_name(const testing::TestParamInfo<open_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(iidc2_line_camera, line_open, testing::ValuesIn(k_opens), open_name);

// ---- First frames ----

struct frame_case {
  const char* name;
  const char* cameras;
  const char* registers;  // ZYRA_SIM_REGISTER_VALUES
  double sensorMode;      // set before the frame when it is a mode of lines
  int32_t bundle;         // SENSOR MODE LINE BUNDLE HEIGHT then, 0 in the area mode
  int32_t width;
  int32_t height;
  int32_t bits;
  int32_t rowBytes;
  bool footers = false;  // frames carry the camera's footer counter, 10 ms a frame
};

std::string pixel_size(uint32_t bits) {
  char text[64];
  std::snprintf(text, sizeof text, "0x%llX=%u", static_cast<unsigned long long>(k_pixelSizeValue), bits);
  return text;
}
const std::string k_eightBits = pixel_size(8);

const frame_case k_frames[] = {
    {"coaxial_area_16_bits", "Z50173-01", "", k_area, 0, 4096, 256, 16, 8192},
    {"coaxial_area_8_bits", "Z50173-01", k_eightBits.c_str(), k_area, 0, 4096, 256, 8, 4096},
    // A bundle of lines is as high as its property.
    {"coaxial_line_bundle_of_64", "Z50173-01", "", k_line, 64, 4096, 64, 16, 8192},
    {"coaxial_tdi_bundle_of_1024", "Z50173-01", k_eightBits.c_str(), k_tdi, 1024, 4096, 1024, 8, 4096},
    // The little-endian footer of IMAGE FOOTER FORMAT 3, and the big-endian one.
    {"usb3_16_bits", "Z50161-01", "", k_area, 0, 4096, 256, 16, 8192, true},
    {"usb3_8_bits", "Z50161-01", k_eightBits.c_str(), k_area, 0, 4096, 256, 8, 4096, true},
    {"usb3_big_endian_footers", "Z50161-901", "", k_area, 0, 2048, 128, 16, 4096, true},
    {"usb3_family_z50190", "Z50190-01", "", k_area, 0, 2048, 8, 16, 4096, true},
};

// A snap into two buffers, its first frame locked into `record`.
std::string snap_and_lock_first(const sim::zyra_host& host, void* camera, zyraframe& record) {
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_buffers, info);
  return failure +
         expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record), ZYRA_OK);
}

class first_frame : public testing::TestWithParam<frame_case> {};

TEST_P(first_frame, arrives_at_the_size_and_row_bytes_the_properties_say) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const frame_case& each = GetParam();
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", each.registers);
    platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : "0.1");
    std::string failure;
    void* camera = simulated::open_only_camera(host, each.cameras, failure);
    if (camera == nullptr) return failure;
    const auto reads = [&](const char* what, uint32_t id, double expected) {
      int32_t code = 0;
      const std::optional<double> value = host.get_property(camera, id, &code);
      if (!value) {
        failure += std::string(what) + " answers " + hex(code) + "; ";
      } else if (*value != expected) {
        failure += std::string(what) + " is " + std::to_string(*value) + ", not " + std::to_string(expected) + "; ";
      }
    };
    if (each.bundle > 0) {
      failure += expect_answer("sensor mode", host.set_property(camera, k_sensorMode, each.sensorMode), ZYRA_OK);
      failure += expect_answer("bundle height", host.set_property(camera, k_bundleHeight, each.bundle), ZYRA_OK);
    }
    reads("SENSOR MODE", k_sensorMode, each.sensorMode);
    reads("IMAGE WIDTH", k_imageWidth, each.width);
    reads("IMAGE HEIGHT", k_imageHeight, each.height);
    reads("BIT PER CHANNEL", k_bitPerChannel, each.bits);
    reads("IMAGE ROWBYTES", k_imageRowbytes, each.rowBytes);
    reads("IMAGE FRAMEBYTES", k_imageFramebytes, static_cast<double>(each.rowBytes) * each.height);
    if (!failure.empty()) return failure + simulated::close_camera(host, camera);
    zyraframe record{.size = sizeof(zyraframe), .frame = 0};
    failure += snap_and_lock_first(host, camera, record);
    failure += expect_answer("frame width", record.width, each.width);
    failure += expect_answer("frame height", record.height, each.height);
    failure += expect_answer("frame row bytes", record.rowBytes, each.rowBytes);
    if (record.data == nullptr) failure += "the frame has no pixels; ";
    if (each.footers) {
      zyraframe next{.size = sizeof(zyraframe), .frame = 1};
      failure += expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &next, sizeof next), ZYRA_OK);
      const int64_t micros = (int64_t{next.stampSeconds} - record.stampSeconds) * 1000000 +
                             (int64_t{next.stampMicroseconds} - record.stampMicroseconds);
      failure += expect_answer("microseconds between the frames", static_cast<int32_t>(micros), 10000);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

std::string frame_name(const testing::TestParamInfo<frame_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(iidc2_line_camera, first_frame, testing::ValuesIn(k_frames), frame_name);

// ---- Capture start and stop ----

constexpr uint32_t k_stopCommand = 1;

// A counted capture of bundles tells the camera the lines it is to send and starts it counted; an
// endless one starts it continuous; the stop stops the camera.
struct start_case {
  const char* name;
  int32_t mode;                       // ZYRAFN_CAP_STARTMODE's argument
  std::vector<uint32_t> frameCounts;  // ACQUISITION FRAME COUNT written
  uint32_t start;                     // ACQUISITION COMMAND written first
};

const start_case k_starts[] = {
    {"snap_of_two_bundles_of_64", k_snap, {2 * 64}, 9},
    {"sequence", k_sequence, {}, 8},
};

class coaxial_start : public testing::TestWithParam<start_case> {};

TEST_P(coaxial_start, writes_the_frame_count_and_the_start_and_stop_commands) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const start_case& each = GetParam();
    platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : "0.1");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50173-01", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("sensor mode", host.set_property(camera, k_sensorMode, k_line), ZYRA_OK);
    failure += expect_answer("bundle height", host.set_property(camera, k_bundleHeight, 64), ZYRA_OK);
    const size_t countsBefore = writes_of(log, k_frameCountValue).size();
    const size_t commandsBefore = writes_of(log, k_acquisitionCommandValue).size();
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, each.mode), ZYRA_OK);
    simulated::transfer_info info;
    failure += simulated::wait_for_frames(host, camera, k_buffers, info);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    const auto since = [&](uint64_t address, size_t before) {
      std::vector<uint32_t> words = writes_of(log, address);
      words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(std::min(before, words.size())));
      return words;
    };
    if (since(k_frameCountValue, countsBefore) != each.frameCounts) failure += "the frame count written differs; ";
    const std::vector<uint32_t> commands = since(k_acquisitionCommandValue, commandsBefore);
    // A snap that ends itself is stopped once more by the host: each stop stops the camera.
    if (commands.size() < 2 || commands.front() != each.start || commands.back() != k_stopCommand) {
      failure += "the commands written are";
      for (const uint32_t command : commands) failure += " " + std::to_string(command);
      failure += "; ";
    }
    return failure + simulated::close_camera(host, camera);
  });
}

std::string start_name(const testing::TestParamInfo<start_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(iidc2_line_camera, coaxial_start, testing::ValuesIn(k_starts), start_name);

// ---- Direct capture ----

// A grabber that can write the frames straight into the module's buffers is handed them (request
// 0x1B40), unless the host's option sends frames through a primary buffer first: then only a live
// record file takes them straight in. Either way the frame holds the sensor's pixels.
struct direct_case {
  const char* name;
  const char* itemValues;    // ZYRA_SIM_ITEM_VALUES: 10013E2 the grabber's "can capture direct"
  bool primaryBufferOption;  // "force.extra.primary.buffer"
  bool direct;
};

const direct_case k_directs[] = {
    {"a_grabber_that_can_takes_the_module_buffers", "10013E2=1", false, true},
    {"a_grabber_that_cannot_leaves_the_copy_to_the_module", "", false, false},
    {"through_a_primary_buffer_without_a_record_file_the_module_copies", "10013E2=1", true, false},
};

class coaxial_direct : public testing::TestWithParam<direct_case> {};

TEST_P(coaxial_direct, capture_goes_straight_into_the_module_buffers_only_where_it_may) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const direct_case& each = GetParam();
    platform::set_environment("ZYRA_SIM_ITEM_VALUES", each.itemValues);
    platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : "0.1");
    if (each.primaryBufferOption) {
      constexpr int32_t k_on = 1;
      platform::registry_key::create(platform::registry_root::local_machine, k_interfacesKey)
          .set("force.extra.primary.buffer", platform::registry_type::dword,
               std::span(reinterpret_cast<const uint8_t*>(&k_on), sizeof k_on));
    }
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50173-01", failure);
    if (camera == nullptr) return failure;
    zyraframe record{.size = sizeof(zyraframe), .frame = 0};
    failure += snap_and_lock_first(host, camera, record);
    if (failure.empty()) failure += simulated::check_sensor_pixels(record, 0, {.bits = 16});
    const bool handed = read_log(log).find(" 1B40 ") != std::string::npos;
    if (handed != each.direct)
      failure += handed ? "the grabber was handed the module's buffers; " : "the module kept the frames to copy; ";
    return failure + simulated::close_camera(host, camera);
  });
}

std::string direct_name(const testing::TestParamInfo<direct_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(iidc2_line_camera, coaxial_direct, testing::ValuesIn(k_directs), direct_name);

}  // namespace
}  // namespace zyra
