// VEXA cameras capturing through the module as a host drives them: one model of each capture kind
// snaps and runs a sequence, and the commands that start and stop its acquisition reach the camera
// in the order of its kind, as the bridge's request log shows them.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "calibration_files.h"
#include "camera_settings.h"
#include "frame_geometry.h"
#include "platform/process.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::k_sequence;
using analog::request;
using simulated::hex;

constexpr int32_t k_snap = 0;
constexpr int32_t k_triggerSource = 0x00100110;
constexpr double k_internal = 1;
constexpr int32_t k_buffers = 2;

// The commands that start or stop an acquisition, or change how the camera takes its frames
// around it; the other commands of a start or stop are the camera's settings.
constexpr const char* k_acquisitionCommands[] = {"ACT", "ACN", "ACQ", "MON", "CAN", "AMD", "ESC",
                                                 "BGS", "SHS", "HLN", "TMD", "WMD", "NMD", "SHT"};

// One model of a capture kind, and the acquisition commands of its normal capture on the internal
// trigger: those of its start (after the grabber has started) and of the host's stop of a sequence
// (after the grabber has stopped), each the beginning of a command line. A snap that has taken its
// count may end in the camera by itself, so its stop is not compared.
struct capture_case {
  int32_t kind;
  const char* camera;
  std::vector<const char*> start;
  std::vector<const char*> stop;
  std::optional<std::vector<const char*>> snapStart{};  // when a counted start differs
  bool calibrationFiles = false;                        // the camera opens only with its calibration files
  bool opensExternal = false;  // the camera opens on its external trigger: the host chooses the internal one
};

// The default sequence counts the frames with "ACN" where the model has it and starts with "ACT"
// 'I'; a stop of kinds 2, 3, 12, 16, 17 and 20 ends with "ACT" 'S' once the grabber has stopped (and
// sends it before its subarray nudge too when it finds the grabber still running: repeats of one
// command count once).
// Kinds 5 and 15 run the camera on "MON" and end it with "CAN"; kinds 6 and 7 (outside a
// calibration) send nothing; kinds 1, 13 and 21 stop with "ACT" 'S' where the model has it.
const std::vector<capture_case>& capture_cases() {
  static const std::vector<capture_case> cases = {
      {1, "Z6113-05C", {"SHT"}, {}},          // a rearm through "NMD" 'S': the shutter time is sent again
      {2, "Z6116-02", {"ACT I"}, {"ACT S"}},  // its frame count is fixed at 0: it sends no "ACN"
      {3, "Z6116-56", {"ACN", "ACT I"}, {"ACT S"}},
      {4, "Z6101-98-26KW", {"ACN", "ACT I"}, {"ACT S"}},
      {5, "Z6102-20", {"MON"}, {"CAN"}, {{"ACN", "ACQ"}}},  // a counted capture: count and acquire
      {6, "Z6110-20", {}, {}},
      {7, "Z50101-401", {}, {}},
      {8, "Z50101-701B", {"ACT I"}, {"ACT S"}},
      {9, "Z50101-C01", {"ACT I"}, {"ACT S"}},
      {.kind = 10, .camera = "Z50101JIG", .start = {"ACT I"}, .stop = {"ACT S"}, .opensExternal = true},
      // without a CAPTURE MODE its start sends nothing
      {.kind = 11, .camera = "Z50101-518", .start = {}, .stop = {"ACT S"}, .opensExternal = true},
      {12, "Z50145-20C", {"ESC I", "AMD S", "ACN", "ACT I"}, {"ACT S"}},  // software start: the driver fires it
      {13, "Z6110-30", {}, {}},
      {14, "Z6125-7A", {"ACN", "ACT I"}, {"ACT S"}},
      {.kind = 15, .camera = "Z50107-34HS", .start = {"MON"}, .stop = {"CAN"}, .calibrationFiles = true},
      {16, "Z50131-11@0.3", {"ACN", "ACT I"}, {"ACT S"}},
      {17, "Z50131-51", {"ACN", "ACT I"}, {"ACT S"}},
      {18, "Z50155-01", {"ACT I"}, {"ACT S"}},
      // The stop flushes the line: the bundle height at its lower end, "ACT" 'S', the height back ("AMD"
      // 'N' and "ACT" 'I' are sent only when the camera does not hold them already).
      {19, "Z50178-10E", {"ACT I"}, {"HLN", "ACT S", "HLN"}},
      {20, "16M_TEMCCD", {"ACN", "ACT I"}, {"ACT S"}},
      {21, "Z50204-01", {"ACT I"}, {"ACT S"}},  // it counts no frames: it has no "ACN"
      {22, "Z50153-JIG01", {"ACT I"}, {"ACT S"}},
  };
  return cases;
}

bool is_acquisition_command(const std::string& text) {
  for (const char* name : k_acquisitionCommands)
    if (text.rfind(name, 0) == 0) return true;
  return false;
}

constexpr const char* k_startCapture = "1B60";
constexpr const char* k_stopCapture = "1A60";
constexpr const char* k_serialCommand = "1913";

// The acquisition commands of each start (from the grabber's start to its stop) and of each stop
// (from the grabber's stop to the next start), capture by capture.
struct capture_commands {
  std::vector<std::string> start;
  std::vector<std::string> stop;
};

std::vector<capture_commands> captures_in(const std::string& log) {
  std::vector<capture_commands> captures;
  std::vector<std::string>* into = nullptr;
  for (const logged_request& each : logged_requests(log)) {
    if (each.code == k_startCapture) {
      captures.emplace_back();
      into = &captures.back().start;
    } else if (each.code == k_stopCapture && !captures.empty()) {
      into = &captures.back().stop;
    } else if (each.code == k_serialCommand && into != nullptr && is_acquisition_command(each.text()) &&
               (into->empty() || into->back() != each.text())) {
      into->push_back(each.text());
    }
  }
  return captures;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all.append("\"").append(text).append("\" ");
  return all;
}

// The commands are the expected ones in their order, each beginning with its expected text.
std::string compare(const char* what, const std::vector<std::string>& sent, const std::vector<const char*>& expected) {
  bool same = sent.size() == expected.size();
  for (size_t at = 0; same && at < sent.size(); ++at) same = sent[at].rfind(expected[at], 0) == 0;
  if (same) return {};
  std::vector<std::string> wanted(expected.begin(), expected.end());
  return std::string(what) + " sent " + joined(sent) + "instead of " + joined(wanted) + "; ";
}

// One capture of the camera: started in `mode`, frames awaited, stopped.
std::string capture_once(const sim::zyra_host& host, void* camera, int32_t mode, const char* what) {
  std::string failure = expect_answer(what, request(host, camera, ZYRAFN_CAP_STARTMODE, mode), ZYRA_OK);
  if (!failure.empty()) return failure + "; ";
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_buffers, info);
  failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  return failure;
}

std::string capture_by_kind(const sim::zyra_host& host, const std::string& log, const capture_case& each) {
  const size_t logStart = read_log(log).size();
  std::optional<simulated::calibration_folder> files;
  if (each.calibrationFiles) files.emplace(each.camera);
  std::string failure;
  void* camera = simulated::open_only_camera(host, each.camera, failure);
  if (camera != nullptr && failure.empty()) {
    if (each.opensExternal)
      failure += expect_answer("internal trigger", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    if (failure.empty()) failure += capture_once(host, camera, k_snap, "snap");
    if (failure.empty()) failure += capture_once(host, camera, k_sequence, "sequence");
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  }
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  if (!failure.empty()) return failure;
  const std::vector<capture_commands> captures = captures_in(read_log(log).substr(logStart));
  if (captures.size() != 2) return "the grabber was started " + std::to_string(captures.size()) + " times; ";
  failure += compare("the snap's start", captures[0].start, each.snapStart.value_or(each.start));
  failure += compare("the sequence's start", captures[1].start, each.start);
  return failure + compare("the sequence's stop", captures[1].stop, each.stop);
}

TEST(vexa_capture, one_model_of_each_capture_kind_snaps_and_runs_a_sequence_with_its_start_and_stop_commands) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    for (const capture_case& each : capture_cases()) {
#ifdef _WIN32
      // The calibration files lie in the system folders of Windows, which are the machine's own.
      if (each.calibrationFiles) continue;
#endif
      const std::string found = capture_by_kind(host, log, each);
      if (!found.empty()) failure += "kind " + std::to_string(each.kind) + " " + each.camera + ": " + found + "\n";
    }
    return failure;
  });
}

// Properties of the frame layout and of the region of the sensor.
enum property_id : int32_t {
  k_sensorMode = 0x00400210,
  k_lineBundleHeight = 0x00400250,
  k_binning = 0x00401110,
  k_subarrayHpos = 0x00402110,
  k_subarrayHsize = 0x00402120,
  k_subarrayVpos = 0x00402130,
  k_subarrayVsize = 0x00402140,
  k_subarrayMode = 0x00402150,
  k_numberOfMultiline = 0x0044F010,
  k_imageWidth = 0x00420210,
  k_imageHeight = 0x00420220,
  k_imageRowbytes = 0x00420230,
  k_imageFramebytes = 0x00420240,
  k_bufferRowbytes = 0x00420330,
  k_bufferTopOffset = 0x00420350,
};
constexpr int32_t k_subarrayOn = 2;
constexpr int32_t k_multiLine = 8;
constexpr int32_t k_tdiExtended = 10;
constexpr int32_t k_splitView = 14;

struct property_setting {
  int32_t id;
  double value;
};

// A region or binning that the host sets, and the frame it must give: its size, the sensor
// position of its first pixel and the sensor pixels from one frame pixel to the next.
struct region_case {
  const char* camera;
  const char* name;
  std::vector<property_setting> settings;  // in the order a host can set them
  int32_t size[2];
  int32_t origin[2];
  int32_t step[2];
  int32_t bufferTop = 0;  // captured direct: the bytes of the buffer before the image's first pixel
  int32_t views = 1;      // the images that a frame holds, one after the other
};

// Z6116-56 reads a window of its 512 x 512 sensor and bins it; Z50145-20C bins its 2048 x 2048
// sensor as its binning and view commands say. Both give 16 bits. In its split view the Z50145-20C
// reads the two halves of its sensor, each with the whole width, and a frame holds both, the upper
// one first; a window that the host chose before it entered the split view gives each view as
// many lines, from the top of its half. The fake camera of a simulated channel gives its whole
// 2048 x 2048 sensor, as its setup says.
const std::vector<region_case>& region_cases() {
  static const std::vector<region_case> cases = {
      {"Z6116-56", "whole sensor", {}, {512, 512}, {0, 0}, {1, 1}},
      {"Z6116-56", "binned", {{k_binning, 2}}, {256, 256}, {0, 0}, {2, 2}},
      {"Z6116-56",
       "subarray",
       {{k_subarrayMode, k_subarrayOn},
        {k_subarrayHsize, 128},
        {k_subarrayHpos, 64},
        {k_subarrayVsize, 64},
        {k_subarrayVpos, 32}},
       {128, 64},
       {64, 32},
       {1, 1}},
      {"Z50145-20C", "binned", {{k_binning, 2}}, {1024, 1024}, {0, 0}, {2, 2}},
      {"vexafake", "whole sensor", {}, {2048, 2048}, {0, 0}, {1, 1}},
      {"Z50145-20C", "split view", {{k_sensorMode, k_splitView}}, {2048, 1024}, {0, 0}, {1, 1}, 0, 2},
      {"Z50145-20C",
       "split view after a window",
       {{k_subarrayMode, k_subarrayOn}, {k_subarrayVsize, 512}, {k_sensorMode, k_splitView}},
       {2048, 512},
       {0, 0},
       {1, 1},
       0,
       2},
  };
  return cases;
}

// The simulated pixel of the first frame of a capture at sensor position (x, y), 16 bits.
uint16_t sensor_pixel(int32_t x, int32_t y) { return static_cast<uint16_t>(sim::sensor_value(0, x, y, 16)); }

std::string reads(const sim::zyra_host& host, void* camera, int32_t id, const char* name, double expected) {
  int32_t failure = 0;
  const std::optional<double> value = host.get_property(camera, id, &failure);
  if (value == expected) return {};
  return std::string(name) + " reads " + std::to_string(value.value_or(-1)) + " " + hex(failure) + ", not " +
         std::to_string(expected) + "; ";
}

// A frame captured straight into the module's buffer keeps the rows of the grabber's buffer.
std::string check_region_frame(const sim::zyra_host& host, void* camera, const region_case& each, bool direct) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = 0;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK || record.data == nullptr) return "locking the frame answered " + hex(locked) + "; ";
  std::string failure;
  // Without a view option the frame of a two-view sensor holds both views, one below the other.
  if (record.width != each.size[0] || record.height != each.size[1] * each.views)
    failure += "the frame is " + std::to_string(record.width) + " x " + std::to_string(record.height) + "; ";
  if (direct) {
    // The buffer holds the grabber's whole rows, the image at its region's place in them.
    failure += reads(host, camera, k_bufferRowbytes, "BUFFER ROWBYTES", record.rowBytes);
    failure += reads(host, camera, k_bufferTopOffset, "BUFFER TOP OFFSET BYTES", each.bufferTop);
  } else {
    failure += reads(host, camera, k_imageRowbytes, "IMAGE ROWBYTES", record.rowBytes);
    failure += reads(host, camera, k_imageFramebytes, "IMAGE FRAMEBYTES",
                     static_cast<double>(record.rowBytes) * each.size[1] * each.views);
  }
  if (!failure.empty()) return failure;
  const auto* bytes = static_cast<const uint8_t*>(record.data);
  for (const auto& [column, row] : {std::pair{0, 0}, {each.size[0] - 1, 0}, {3, each.size[1] - 1}}) {
    uint16_t pixel = 0;
    std::memcpy(&pixel, bytes + static_cast<ptrdiff_t>(row) * record.rowBytes + 2 * column, sizeof pixel);
    const uint16_t expected = sensor_pixel(each.origin[0] + column * each.step[0], each.origin[1] + row * each.step[1]);
    if (pixel != expected)
      failure += "pixel " + std::to_string(column) + ", " + std::to_string(row) + " is " + std::to_string(pixel) +
                 ", not " + std::to_string(expected) + "; ";
  }
  return failure;
}

std::string capture_region(const sim::zyra_host& host, const region_case& each, bool direct = false) {
  std::string failure;
  void* camera = simulated::open_only_camera(host, each.camera, failure);
  if (camera != nullptr && failure.empty()) {
    for (const property_setting& setting : each.settings)
      failure += expect_answer("a setting", host.set_property(camera, setting.id, setting.value), ZYRA_OK);
    failure += reads(host, camera, k_imageWidth, "IMAGE WIDTH", each.size[0]);
    failure += reads(host, camera, k_imageHeight, "IMAGE HEIGHT", each.size[1]);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
    if (failure.empty()) failure += check_region_frame(host, camera, each, direct);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  }
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure;
}

TEST(vexa_capture, binning_and_subarray_give_frames_of_the_reported_size_from_their_place_on_the_sensor) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const region_case& each : region_cases()) {
      const std::string found = capture_region(host, each);
      if (!found.empty()) failure += std::string(each.camera) + " " + each.name + ": " + found + "\n";
    }
    return failure;
  });
}

// Buffers allocated, one frame snapped and locked into `record`; what went wrong.
std::string snap_and_lock(const sim::zyra_host& host, void* camera, zyraframe& record) {
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
  record = {};
  record.size = sizeof record;
  if (failure.empty())
    failure += expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record), ZYRA_OK);
  return failure;
}

// Z50117NZ1 in colour reads its border with the sensor and gives frames of 4018 x 3030 pixels: the
// image sizes, the lock and a copy at the lock's sizes all say so.
TEST(vexa_capture, a_colour_frame_has_the_sizes_the_image_properties_say) {
  constexpr int32_t k_rgb24 = 33;
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50117NZ1", failure);
    if (camera == nullptr || !failure.empty()) return failure;
    failure += expect_answer("colour", host.set_property(camera, simulated::k_imagePixelTypeId, k_rgb24), ZYRA_OK);
    zyraframe record{};
    failure += snap_and_lock(host, camera, record);
    if (failure.empty()) {
      failure += simulated::geometry_agrees(host, camera, record);
      std::vector<uint8_t> copied(static_cast<size_t>(record.rowBytes) * static_cast<size_t>(record.height));
      zyraframe copy = record;
      copy.data = copied.data();
      failure += expect_answer("copy", request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &copy, sizeof copy), ZYRA_OK);
    }
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// Z6106-51 (a 1344 x 1024 colour head of 12 bits) opens sending its colours side by side. Chosen
// again after RGB24, RGB48 has the head send its colours line after line ("OMD" 'S'): the grabber
// builds each image row from three of its lines, so the image keeps 1344 x 1024 pixels of three
// colours, in the plain readout and in its line mode alike, and a copy at the lock's sizes is taken.
TEST(vexa_capture, a_colour_head_sending_its_colours_line_after_line_gives_whole_frames) {
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z6106-51", failure);
    if (camera == nullptr || !failure.empty()) return failure;
    const size_t from = read_log(log).size();
    for (const int32_t type : {simulated::k_pixelTypeRgb24, simulated::k_pixelTypeRgb48})
      failure += expect_answer("pixel type", host.set_property(camera, simulated::k_imagePixelTypeId, type), ZYRA_OK);
    failure += simulated::sent_in_order(simulated::commands_since(read_log(log), from), {"OMD S"});
    constexpr int32_t k_plainReadout = 1;
    constexpr int32_t k_lineMode = 4;
    for (const int32_t mode : {k_plainReadout, k_lineMode}) {
      const std::string which = "SENSOR MODE " + std::to_string(mode) + ": ";
      const int32_t set = host.set_property(camera, k_sensorMode, mode);
      if (set != ZYRA_OK) {
        failure += which + "refused " + hex(set) + "; ";
        continue;
      }
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
      failure += expect_answer((which + "snap").c_str(), request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      simulated::transfer_info info;
      if (failure.empty()) {
        const std::string waited = simulated::wait_for_frames(host, camera, 1, info);
        if (!waited.empty()) failure += which + waited;
      }
      zyraframe record{};
      record.size = sizeof record;
      if (failure.empty() && request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record) == ZYRA_OK) {
        if (record.width != 1344 || record.height != 1024 || record.pixelType != simulated::k_pixelTypeRgb48)
          failure += which + "the frame is " + std::to_string(record.width) + " x " + std::to_string(record.height) +
                     " of type " + std::to_string(record.pixelType) + "; ";
        failure += simulated::geometry_agrees(host, camera, record);
        const simulated::sensor_window window{.bits = 12, .colours = simulated::colour_source::colour_head};
        failure += simulated::check_samples(record, 0, window, *simulated::pixel_layout_of(record.pixelType));
        std::vector<uint8_t> copied(static_cast<size_t>(record.rowBytes) * static_cast<size_t>(record.height));
        zyraframe copy = record;
        copy.data = copied.data();
        failure += expect_answer((which + "copy").c_str(),
                                 request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &copy, sizeof copy), ZYRA_OK);
      }
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    }
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// Z6116-51 (1000 x 1000) reads the lines of its "MBS" map in MULTI LINE ("SMD" 'M'), a frame of
// NUMBER OF MULTILINE lines, and in TDI EXTENDED ("AMD" 'X') a frame of SENSOR MODE LINE BUNDLE
// HEIGHT lines. Entering TDI EXTENDED from MULTI LINE ends the map's readout first, so that the
// camera sends the lines the bundle asks for.
TEST(vexa_capture, tdi_extended_after_multi_line_gives_frames_of_its_bundle) {
  struct mode_case {
    int32_t mode;
    int32_t heightId;
    std::vector<std::string> sent;
  };
  const mode_case cases[] = {{k_multiLine, k_numberOfMultiline, {"SMD M"}},
                             {k_tdiExtended, k_lineBundleHeight, {"SMD N", "AMD X"}}};
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z6116-51", failure);
    if (camera == nullptr || !failure.empty()) return failure;
    for (const mode_case& each : cases) {
      const std::string which = "SENSOR MODE " + std::to_string(each.mode) + ": ";
      const size_t from = read_log(log).size();
      failure += expect_answer((which + "set").c_str(), host.set_property(camera, k_sensorMode, each.mode), ZYRA_OK);
      const std::string sent = simulated::sent_in_order(simulated::commands_since(read_log(log), from), each.sent);
      if (!sent.empty()) failure += which + sent;
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
      failure += expect_answer((which + "snap").c_str(), request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      simulated::transfer_info info;
      if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
      zyraframe record{};
      record.size = sizeof record;
      if (failure.empty() && request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record) == ZYRA_OK) {
        failure += reads(host, camera, each.heightId, "the mode's lines", record.height);
        failure += simulated::geometry_agrees(host, camera, record);
      }
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    }
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// In MULTI LINE Z6116-51 holds SUBARRAY VSIZE at the count of its map's lines, below the 8 lines
// its window takes at least. Leaving the map, for TDI EXTENDED or the plain readout, gives the
// window back the height it had, and the plain readout then gives frames of that window.
TEST(vexa_capture, leaving_multi_line_gives_the_window_its_height_back) {
  constexpr int32_t k_plainReadout = 1;
  constexpr int32_t k_asked = 512;
  in_fresh_module(k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z6116-51", failure);
    if (camera == nullptr || !failure.empty()) return failure;
    failure += expect_answer("window on", host.set_property(camera, k_subarrayMode, k_subarrayOn), ZYRA_OK);
    failure += expect_answer("window height", host.set_property(camera, k_subarrayVsize, k_asked), ZYRA_OK);
    for (const int32_t mode : {k_tdiExtended, k_plainReadout}) {
      const std::string which = "SENSOR MODE " + std::to_string(mode) + ": ";
      failure += expect_answer("multi line", host.set_property(camera, k_sensorMode, k_multiLine), ZYRA_OK);
      failure += expect_answer((which + "set").c_str(), host.set_property(camera, k_sensorMode, mode), ZYRA_OK);
      const std::string height = reads(host, camera, k_subarrayVsize, "SUBARRAY VSIZE", k_asked);
      if (!height.empty()) failure += which + height;
    }
    zyraframe record{};
    failure += snap_and_lock(host, camera, record);
    if (failure.empty()) {
      if (record.width != 1000 || record.height != k_asked)
        failure += "the frame is " + std::to_string(record.width) + " x " + std::to_string(record.height) + "; ";
      failure += simulated::geometry_agrees(host, camera, record);
    }
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// The grabber of Z50117-22C-63 (type 105, 2048 x 2048, 16 bits) writes the frames straight into the
// module's buffers: the module hands it the buffers it delivers from, and the frames, whole, binned
// and windowed, come from their place on the sensor in rows of the grabber's buffer.
TEST(vexa_capture, a_direct_type_captures_straight_into_the_module_buffers) {
  const region_case cases[] = {
      {"Z50117-22C-63", "whole sensor", {}, {2048, 2048}, {0, 0}, {1, 1}},
      {"Z50117-22C-63", "binned", {{k_binning, 2}}, {1024, 1024}, {0, 0}, {2, 2}},
      {"Z50117-22C-63",
       "subarray",
       {{k_subarrayMode, k_subarrayOn},
        {k_subarrayHsize, 512},
        {k_subarrayHpos, 256},
        {k_subarrayVsize, 128},
        {k_subarrayVpos, 64}},
       {512, 128},
       {256, 64},
       {1, 1},
       // The camera sends the window's lines, whole: the image starts at its column, 2 x 256 bytes
       // into the first row.
       512},
      // A window of the lower half is read with its fold in the upper half, sent first: the image
      // starts in the 129th row of whole lines.
      {"Z50117-22C-63",
       "subarray of the lower half",
       {{k_subarrayMode, k_subarrayOn},
        {k_subarrayHsize, 512},
        {k_subarrayHpos, 256},
        {k_subarrayVsize, 128},
        {k_subarrayVpos, 1808}},
       {512, 128},
       {256, 1808},
       {1, 1},
       128 * 2048 * 2 + 512},
  };
  for (const region_case& each : cases) {
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      std::string failure = capture_region(host, each, true);
      // 0x1B40 hands the grabber buffers of the caller's to capture into.
      if (read_log(log).find(" 1B40 ") == std::string::npos) failure += "the module kept the frames in its own copy; ";
      return failure.empty() ? failure : std::string(each.name) + ": " + failure;
    });
  }
}

// A window that a host copies out of one view of a frame captured straight into the module's
// buffers comes from that view's place on the sensor. In its split view the Z50145-20C-60 reads
// both halves of its sensor with the whole width, as many lines of each as the window before it
// had, from the top of its half; the buffer holds the grabber's rows, the lower view behind the upper.
std::string check_view_window(const sim::zyra_host& host, void* camera, uint32_t view, const int32_t origin[2],
                              const std::string& which) {
  constexpr int32_t k_left = 5;
  constexpr int32_t k_top = 3;
  constexpr int32_t k_width = 16;
  constexpr int32_t k_height = 4;
  std::vector<uint16_t> pixels(static_cast<size_t>(k_width) * k_height, 0);
  zyraframe record{};
  record.size = sizeof record;
  record.option = view;
  record.frame = 0;
  record.data = pixels.data();
  record.rowBytes = 2 * k_width;
  record.width = k_width;
  record.height = k_height;
  record.left = k_left;
  record.top = k_top;
  const int32_t copied = request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record);
  if (copied != ZYRA_OK) return which + ": copying answered " + hex(copied) + "; ";
  for (int32_t y = 0; y < k_height; ++y)
    for (int32_t x = 0; x < k_width; ++x) {
      const uint16_t expected = sensor_pixel(origin[0] + k_left + x, origin[1] + k_top + y);
      const uint16_t got = pixels[static_cast<size_t>(y) * k_width + x];
      if (got != expected)
        return which + ": pixel " + std::to_string(x) + ", " + std::to_string(y) + " is " + std::to_string(got) +
               ", not " + std::to_string(expected) + "; ";
    }
  return {};
}

TEST(vexa_capture, each_view_of_a_split_frame_captured_straight_in_comes_from_its_own_place_on_the_sensor) {
  constexpr uint32_t k_firstView = 0x100000;
  constexpr uint32_t k_secondView = 0x200000;
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50145-20C-60", failure);
    if (camera == nullptr) return failure;
    for (const property_setting& setting : std::vector<property_setting>{
             {k_subarrayMode, k_subarrayOn}, {k_subarrayVsize, 256}, {k_sensorMode, k_splitView}})
      failure += expect_answer("a setting", host.set_property(camera, setting.id, setting.value), ZYRA_OK);
    failure += reads(host, camera, k_imageWidth, "IMAGE WIDTH", 2048);
    failure += reads(host, camera, k_imageHeight, "IMAGE HEIGHT", 256);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, 1, info);
    if (read_log(log).find(" 1B40 ") == std::string::npos) failure += "the module kept the frames in its own copy; ";
    const int32_t upper[2] = {0, 0};
    const int32_t lower[2] = {0, 1024};
    if (failure.empty()) failure += check_view_window(host, camera, k_firstView, upper, "the first view");
    if (failure.empty()) failure += check_view_window(host, camera, k_secondView, lower, "the second view");
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// The stop of the default sequence asks the grabber whether it still runs once it was told to stop.
// One that does makes the camera stop its acquisition at once ("ACT" 'S') and move its horizontal
// window away and back, so that the readout under way ends; one that stopped has the camera stop
// only after it. The window commands are set in an order that keeps offset and width inside the
// sensor, and end on the values the camera had. The model is of the software-started kind, whose
// stop takes this path and whose window can be read.
TEST(vexa_capture, a_stop_that_finds_the_grabber_running_stops_the_camera_and_nudges_its_window) {
  struct stop_case {
    const char* grabberState;
    std::vector<const char*> stop;
  };
  const stop_case cases[] = {
      {"", {"ACT S"}},
      // The nudge's last two commands put back the whole window of the 2048-pixel sensor; the
      // stop's own "ACT" 'S' after it is not sent again, since the camera holds it.
      {"stuck", {"ACT S", "SHW", "SHO", "SHO 0", "SHW 2048"}},
  };
  for (const stop_case& each : cases) {
    platform::set_environment("ZYRA_SIM_GRABBER_STATE", each.grabberState);
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, "Z50145-20C", failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
      std::size_t stoppedAt = 0;
      if (failure.empty()) {
        failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_START, k_sequence), ZYRA_OK);
        simulated::transfer_info info;
        failure += simulated::wait_for_frames(host, camera, k_buffers, info);
        stoppedAt = read_log(log).size();
        failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      }
      std::vector<std::string> stop;
      for (const logged_request& sent : logged_requests(read_log(log).substr(stoppedAt))) {
        const std::string text = sent.text();
        if (sent.code == k_serialCommand && (text.starts_with("ACT") || text.starts_with("SH")) &&
            !text.starts_with("SHT"))
          stop.push_back(text);
      }
      failure += compare(each.grabberState, stop, each.stop);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      return failure;
    });
  }
  platform::set_environment("ZYRA_SIM_GRABBER_STATE", nullptr);
}

// A snap of four frames into four buffers of a VEXA camera and of a simple one, as the bridge's log
// alone shows it: the grabber is given its ring, then started for four frames, then stopped once
// the host has them, in the order of the requests' numbers (a line is written once its request
// is answered, so the module's copy thread may put its lines between). The simulated grabber waits
// a frame period (33 ms on the module's clock) before each frame but perhaps the first, so the
// start and the stop lie at least three periods apart.
TEST(vexa_capture, the_log_shows_a_snaps_ring_its_frame_count_and_its_pace) {
  constexpr int32_t k_snapFrames = 4;
  constexpr int64_t k_periodMicroseconds = 33'000;
  for (const char* model : {"Z6116-56", "analog"}) {
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = simulated::open_only_camera(host, model, failure);
      if (camera == nullptr) return failure;
      const size_t from = read_log(log).size();
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_snapFrames), ZYRA_OK);
      failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      simulated::transfer_info info;
      if (failure.empty()) failure += simulated::wait_for_frames(host, camera, k_snapFrames, info);
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      std::optional<logged_request> ring;
      std::optional<logged_request> start;
      std::optional<logged_request> stop;
      for (const logged_request& each : logged_requests(read_log(log).substr(from))) {
        if (each.code == "1A20" && !ring) ring = each;
        if (each.code == k_startCapture && !start) start = each;
        if (each.code == k_stopCapture && start && !stop) stop = each;
      }
      if (!ring || !start || !stop) return failure + "the log lacks the ring, the start or the stop; ";
      // Frames this small fit the transfer budget twenty times over: the ring is the largest one.
      if (ring->words != "frames=20") failure += "the ring: " + ring->words + "; ";
      if (ring->number > start->number) failure += "the grabber started before it had its ring; ";
      if (start->number > stop->number) failure += "the grabber stopped before it started; ";
      if (start->words != "frames=" + std::to_string(k_snapFrames)) failure += "the start: " + start->words + "; ";
      const int64_t took = stop->microseconds - start->microseconds;
      if (took < (k_snapFrames - 1) * k_periodMicroseconds) {
        failure += "four frames came within " + std::to_string(took) + " us; ";
      }
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(model) + ": " + failure;
    });
  }
}

}  // namespace
}  // namespace zyra
