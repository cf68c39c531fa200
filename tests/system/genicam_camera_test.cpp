// GenICam line cameras through the module: an accepted model opens with its features' geometry and
// delivers the simulated pixels in a snap and in a sequence; a model the driver does not take gives
// no camera; a camera in configuration mode opens only for a host that allows it; each setting
// writes its features in order and a refused one changes nothing; the camera's own calibrations end
// or are stopped with the stop reported, and a refused sampling start or page load switches the
// corrections on again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analog_camera.h"
#include "camera_settings.h"
#include "frame_geometry.h"
#include "simulated_camera.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;
using simulated::transfer_info;
using simulated::wait_for_frames;

// The pixel checks rest on these sizes agreeing: 4096 columns of two bytes make a row of 8192
// bytes. A change to the width or height has to match the geometry that the simulated "genicam"
// model opens with, since the first test compares both with the camera's own properties.
constexpr int32_t k_width = 4096;
constexpr int32_t k_height = 128;  // the line bundle the view opens with
constexpr int32_t k_rowBytes = k_width * 2;
constexpr int32_t k_frames = 3;
// The start mode goes in as the plain argument of ZYRAFN_CAP_STARTMODE. A snap delivers the
// allocated frames once, while a sequence runs on over the same buffers until ZYRAFN_CAP_STOP.
constexpr int32_t k_snap = 0;
constexpr int32_t k_sequence = -1;
constexpr uint32_t k_imageWidth = 0x00420210;
constexpr uint32_t k_imageHeight = 0x00420220;
// This property decides what a capture start does. At k_normalData the start delivers frames,
// while at one of the two calibration values the same start makes the camera sample correction
// data instead, so tests put it back to k_normalData when they are done.
constexpr uint32_t k_captureMode = 0x00380410;
constexpr uint32_t k_subtract = 0x00380210;
constexpr double k_normalData = 1;
constexpr double k_darkCalibration = 2;
constexpr double k_shadingCalibration = 3;
// Switch properties count from 1, so off is 1 and on is 2. Passing a truth value of 1 to
// set_property would switch a correction off.
constexpr double k_off = 1;
constexpr double k_on = 2;
constexpr int32_t k_statusReady = 2;

// The coordinates are those of the sensor, not of the frame, so a caller looking at a window has
// to add the window's left edge to x. The frame number counts from 0 at the start of the capture.
uint16_t expected_pixel(int32_t frame, int32_t x, int32_t y) {
  return static_cast<uint16_t>(sim::sensor_value(frame, x, y, 16));
}

// Locks the buffer slot `index` and compares it with the pixels of the capture's frame number
// `frame`. The two differ once a sequence reuses its buffers. The answer is empty when everything
// matches, so callers can simply append it to their failure text.
std::string check_frame(const sim::zyra_host& host, void* camera, int32_t index, int32_t frame) {
  zyraframe record{};
  record.size = sizeof record;
  // The request takes the record both ways: its size and the wanted slot go in, and the geometry
  // and the data pointer come back.
  record.frame = index;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK) return "locking frame " + std::to_string(index) + " answered " + hex(locked) + "; ";
  // This has to come before the pixel loop, which walks k_height rows of k_width pixels and would
  // otherwise read outside a smaller frame. The message names just width and height, so one that
  // shows 4096 x 128 points to the row length or a null data pointer.
  if (record.width != k_width || record.height != k_height || record.rowBytes != k_rowBytes || record.data == nullptr) {
    return "frame " + std::to_string(index) + " is " + std::to_string(record.width) + " x " +
           std::to_string(record.height) + "; ";
  }
  int32_t wrong = 0;
  const auto* bytes = static_cast<const uint8_t*>(record.data);
  for (int32_t y = 0; y < k_height; ++y) {
    // The row length is in bytes, so the offset is added to a byte pointer before the cast to
    // 16-bit pixels. The last row, 127, starts at byte 127 * 8192 = 1040384.
    const auto* row = reinterpret_cast<const uint16_t*>(bytes + static_cast<std::ptrdiff_t>(y) * k_rowBytes);
    // Wrong pixels are counted rather than ending the check at the first one, so that the message
    // tells a single bad pixel from a frame that is shifted or belongs to another moment.
    for (int32_t x = 0; x < k_width; ++x) wrong += row[x] != expected_pixel(frame, x, y) ? 1 : 0;
  }
  return wrong == 0 ? std::string{}
                    : std::to_string(wrong) + " pixels of frame " + std::to_string(index) + " are wrong; ";
}

// Initialises the module with the simulated cameras and the host's own id, which may allow
// configuration mode; the number of cameras found.
int32_t enumerate(const sim::zyra_host& host, const char* models, const zyra_guid* hostId, std::string& failure) {
  // The list of simulated cameras has to be in the environment before the module starts and looks
  // for cameras.
  platform::set_environment("ZYRA_SIM_CAMERAS", models);
  zyrainit_hostblock block{};
  // The record points at the block and the block at the caller's id, so the id has to stay alive
  // at least until both calls below have returned.
  block.hostId = hostId;
  const zyrainit_record record{24, 0, &block, analog::k_modulePath};
  failure += expect_answer("init", host.initialize(record), ZYRA_OK);
  failure += expect_answer("enumerate", host.enumerate_ex(&record), ZYRA_OK);
  return host.camera_count();
}

// Steps append to one failure text and the run goes on after a mismatch, so a single run shows
// everything that went wrong. Only a camera that did not open ends it early, because the later
// requests need its handle.
TEST(genicam_camera, an_accepted_model_snaps_and_runs_a_sequence_with_the_cameras_pixels) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "genicam", failure);
    if (camera == nullptr) return failure;
    int32_t code = 0;
    // The property comes back as an optional, and an empty one differs from any number, so a
    // failed read is caught by the same comparison as a wrong width. The message prints the answer
    // code, not the value read.
    if (host.get_property(camera, k_imageWidth, &code) != k_width) failure += "IMAGE WIDTH " + hex(code) + "; ";
    if (host.get_property(camera, k_imageHeight, &code) != k_height) failure += "IMAGE HEIGHT " + hex(code) + "; ";

    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    transfer_info info;
    failure += wait_for_frames(host, camera, k_frames, info);
    // The snap starts with fresh buffers, so slot and frame number run together: slot 0 holds
    // frame 0 and slot 2 holds frame 2.
    for (int32_t frame = 0; frame < k_frames; ++frame) failure += check_frame(host, camera, frame, frame);
    failure += expect_answer("stop the snap", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);

    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    // Two frames more than there are buffers makes the capture go round: with three buffers the
    // fifth frame can only land in a slot that was already used.
    failure += wait_for_frames(host, camera, k_frames + 2, info);
    failure += expect_answer("stop the sequence", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    // The information is asked for after the stop, so the count and the newest slot no longer move
    // while the frame is checked. Clearing it first keeps the values left by the wait from passing
    // for a new answer.
    info = {};
    failure += expect_answer("transfer information",
                             request(host, camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info), ZYRA_OK);
    // The count is one more than the newest frame's number: after five frames the slot in
    // info.index has to hold frame 4. The guard skips the check when too few frames arrived or the
    // request above filled in nothing.
    if (info.count >= k_frames + 2) failure += check_frame(host, camera, info.index, info.count - 1);
    return failure + simulated::close_camera(host, camera);
  });
}

// The refusal is expected from the enumeration, not from the initialisation, which still succeeds.
// The enumerate helper does not fit here because it reports any enumeration answer other than
// ZYRA_OK as a failure.
TEST(genicam_camera, a_model_the_driver_does_not_take_gives_no_camera) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    platform::set_environment("ZYRA_SIM_CAMERAS", "genicamrefused");
    const int32_t hostBlock[8] = {};
    const zyrainit_record record{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), analog::k_modulePath};
    failure += expect_answer("init", host.initialize(record), ZYRA_OK);
    failure += expect_answer("enumerate", host.enumerate_ex(&record), ZYRAERR_NOCAMERA);
    // No camera was opened, so there is none to close and the module is shut down directly.
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// Whether the camera in configuration mode opens for a host with this id.
int32_t open_configured(const sim::zyra_host& host, const zyra_guid* hostId, std::string& failure) {
  if (enumerate(host, "genicamconfig", hostId, failure) != 1) {
    failure += "no camera slot; ";
    return ZYRA_OK;
  }
  void* camera = nullptr;
  // Opening the slot has to succeed for both hosts. The host's permission is tested by the
  // ZYRAFN_DEV_OPEN request that follows, so a refusal here would be reported as a failure of its
  // own.
  failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
  const int32_t opened = camera != nullptr ? request(host, camera, ZYRAFN_DEV_OPEN) : ZYRA_OK;
  // A refused device open leaves nothing to read or close, so the format check and the device
  // close run only after a successful one.
  if (opened == ZYRA_OK && camera != nullptr) {
    int32_t code = 0;
    // In configuration mode the image is expected to be 640 wide, not the 4096 of the normal
    // model, which shows that the camera really opened in that mode.
    if (host.get_property(camera, k_imageWidth, &code) != 640) failure += "no fixed format " + hex(code) + "; ";
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
  }
  failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return opened;
}

// The host's id is handed over at initialisation, so the two hosts need a fresh module each. For
// the host without an id any answer other than ZYRA_OK counts as a refusal; the particular code is
// not checked.
TEST(genicam_camera, configuration_mode_opens_only_for_a_host_that_allows_it) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    if (open_configured(host, nullptr, failure) == ZYRA_OK) failure += "opened without the host's leave; ";
    return failure;
  });
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    const zyra_guid allowing = ZYRA_HOSTID_01;
    // The helper runs to its end before the result is appended, so text that it adds to `failure`
    // itself is kept in front of the comparison's.
    failure += expect_answer("open in configuration mode", open_configured(host, &allowing, failure), ZYRA_OK);
    return failure;
  });
}

// What the host sets reaches the camera and reads back through the module: each setting is one
// the camera holds on its grid, so it reads back as set.
TEST(genicam_camera, trigger_timing_gain_binning_mirror_and_test_pattern_read_back_as_set) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "genicam", failure);
    if (camera == nullptr) return failure;
    // The settings go to one open camera and stay in force, so each is read back with the earlier
    // ones still applied. A new entry needs a value above zero, because the tolerance below is a
    // fraction of the value.
    const struct {
      const char* what;
      uint32_t id;
      double value;
    } settings[] = {
        {"EXPOSURE TIME", 0x001F0110, 0.001},
        {"INTERNAL LINE RATE", 0x00403830, 10000},
        {"CONTRAST GAIN", 0x00300120, 5},
        {"BINNING", 0x00401110, 2},
        {"OUTPUT DATA ORIENTATION (MIRROR)", 0x00400420, 2},
        {"OUTPUT INTENSITY (TESTPATTERN)", 0x00400410, 2},
        {"TRIGGER ACTIVE (SYNCREADOUT)", 0x00100120, 3},
        {"TRIGGER SOURCE (EXTERNAL)", 0x00100110, 2},
    };
    for (const auto& each : settings) {
      failure +=
          expect_answer(each.what, host.set_property(camera, static_cast<int32_t>(each.id), each.value), ZYRA_OK);
      const std::optional<double> read = host.get_property(camera, static_cast<int32_t>(each.id), nullptr);
      // The camera may round to its own grid, so a millionth of the value is allowed. The exposure
      // of 0.001 is sent as ExposureTime=1000.00006 where 1000 would be exact, which is off by
      // 6e-8 of the value and passes; a fixed tolerance would not suit both 0.001 and 10000.
      if (!read || std::abs(*read - each.value) > each.value * 1e-6) {
        failure += std::string(each.what) + " reads " + std::to_string(read.value_or(-1)) + "; ";
      }
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// Binned, the image is the sensor's columns divided by the factor, while SUBARRAY HSIZE keeps
// counting sensor columns: it reads what it read at open and ranges over the sensor, never beyond.
TEST(genicam_camera, binned_the_image_narrows_while_the_subarray_width_counts_sensor_columns) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr auto k_binning = static_cast<int32_t>(0x00401110);
    constexpr auto k_subarrayHsize = static_cast<int32_t>(0x00402120);
    std::string failure;
    void* camera = simulated::open_only_camera(host, "genicam", failure);
    if (camera == nullptr) return failure;
    // Ending with 1 shows that the width grows back after binning: the image should be 2048, then
    // 1024, then 4096 columns wide, while the subarray width stays at 4096 throughout.
    for (const int32_t factor : {2, 4, 1}) {
      const std::string what = "binning " + std::to_string(factor) + ": ";
      failure += expect_answer(what.c_str(), host.set_property(camera, k_binning, factor), ZYRA_OK);
      zyra_propattr hsize{.size = sizeof(zyra_propattr), .id = k_subarrayHsize};
      if (request(host, camera, ZYRAFN_PROP_GETATTR, k_subarrayHsize, &hsize, sizeof hsize) < 0) {
        failure += what + "SUBARRAY HSIZE has no attributes; ";
        // Without attributes the record holds no range to compare, so the remaining checks for
        // this factor are left out and the next factor is tried.
        continue;
      }
      // Smallest width and step follow the factor, as one binned pixel covers that many sensor
      // columns. At a factor of 4 the range has to be 4 .. 4096 in steps of 4.
      if (hsize.min != factor || hsize.max != k_width || hsize.step != factor)
        failure += what + "SUBARRAY HSIZE ranges " + std::to_string(hsize.min) + " .. " + std::to_string(hsize.max) +
                   " step " + std::to_string(hsize.step) + "; ";
      // A read that fails becomes -1, which no valid width equals, so it shows up in the
      // comparison below.
      const double width = host.get_property(camera, static_cast<int32_t>(k_imageWidth)).value_or(-1);
      const double subarray = host.get_property(camera, k_subarrayHsize).value_or(-1);
      if (width != k_width / factor || subarray != k_width)
        failure +=
            what + "the image is " + std::to_string(width) + " wide, SUBARRAY HSIZE " + std::to_string(subarray) + "; ";
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// The subarray is a window in the line the camera sends: switched on, the frames are its columns
// of the sensor, and one past the line's end is refused.
TEST(genicam_camera, a_subarray_switched_on_gives_frames_of_its_columns) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr auto k_subarrayHpos = static_cast<int32_t>(0x00402110);
    constexpr auto k_subarrayHsize = static_cast<int32_t>(0x00402120);
    constexpr auto k_subarrayMode = static_cast<int32_t>(0x00402150);
    // The window covers sensor columns 96 to 607. A left edge other than 0 matters: with 0 a
    // window whose position was ignored would still show the right pixels.
    constexpr int32_t k_left = 96;
    constexpr int32_t k_columns = 512;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "genicam", failure);
    if (camera == nullptr) return failure;
    // Position and size are set while the subarray is still off and take effect together when the
    // mode is switched on, so the image width is checked only after that.
    failure += expect_answer("hpos", host.set_property(camera, k_subarrayHpos, k_left), ZYRA_OK);
    failure += expect_answer("hsize", host.set_property(camera, k_subarrayHsize, k_columns), ZYRA_OK);
    failure += expect_answer("on", host.set_property(camera, k_subarrayMode, k_on), ZYRA_OK);
    failure += simulated::reads(host, camera, k_imageWidth, k_columns);
    // This is the first position that does not fit: 4096 - 512 + 1 = 3585, and a window of 512
    // columns from there would need 4097. The position must still read 96 afterwards, so a refused
    // value may not stick.
    failure += expect_answer("past the end", host.set_property(camera, k_subarrayHpos, k_width - k_columns + 1),
                             ZYRAERR_INVALIDSUBARRAY);
    failure += simulated::reads(host, camera, k_subarrayHpos, k_left);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    transfer_info info;
    failure += wait_for_frames(host, camera, 1, info);
    zyraframe record{};
    record.size = sizeof record;
    // The frame is locked only if everything before went well, since its pixels mean nothing
    // without the right window. After an earlier failure the text "no frame to lock" therefore
    // follows the real cause.
    if (failure.empty() && request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record) == ZYRA_OK &&
        record.data != nullptr) {
      failure += simulated::geometry_agrees(host, camera, record);
      int32_t wrong = 0;
      const auto* bytes = static_cast<const uint8_t*>(record.data);
      // The width belongs to the loop condition so that a narrower frame is not read past the end
      // of its rows. In that case no pixel is compared, `wrong` stays 0, and the width test after
      // the loop reports the frame.
      for (int32_t y = 0; y < record.height && record.width == k_columns; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(bytes + static_cast<std::ptrdiff_t>(y) * record.rowBytes);
        // Column 0 of the frame is column 96 of the sensor and column 511 is column 607, hence the
        // added left edge.
        for (int32_t x = 0; x < k_columns; ++x) wrong += row[x] != expected_pixel(0, k_left + x, y) ? 1 : 0;
      }
      if (record.width != k_columns || wrong != 0)
        failure += std::to_string(wrong) + " pixels of a frame " + std::to_string(record.width) + " wide are wrong; ";
    } else {
      failure += "no frame to lock; ";
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// A camera that its last user left binned 2 x 2 reports its window in binned pixels; the module
// shows it in sensor pixels, as the ranges of the subarray count them.
TEST(genicam_camera, a_camera_opened_binned_shows_its_window_in_sensor_pixels) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr int32_t k_factor = 2;
    constexpr auto k_binning = static_cast<int32_t>(0x00401110);
    constexpr auto k_subarrayHpos = static_cast<int32_t>(0x00402110);
    constexpr auto k_subarrayHsize = static_cast<int32_t>(0x00402120);
    std::string failure;
    void* camera = simulated::open_only_camera(host, "genicambinned", failure);
    if (camera == nullptr) return failure;
    // Appends a mismatch to `failure`, with -1 standing for a property that could not be read.
    auto shown = [&](const char* what, int32_t id, double expected) {
      const double value = host.get_property(camera, id).value_or(-1);
      if (value != expected)
        failure += std::string(what) + " is " + std::to_string(value) + ", not " + std::to_string(expected) + "; ";
    };
    shown("BINNING", k_binning, k_factor);
    shown("SUBARRAY HPOS", k_subarrayHpos, 0);
    shown("SUBARRAY HSIZE", k_subarrayHsize, k_width);
    shown("IMAGE WIDTH", static_cast<int32_t>(k_imageWidth), k_width / k_factor);
    return failure + simulated::close_camera(host, camera);
  });
}

// The feature writes of the bridge's log, as "NAME=VALUE", from the line `from` on; `from` moves
// past the end.
std::vector<std::string> feature_writes(const std::string& log, std::size_t& from) {
  const std::string text = read_log(log);
  std::vector<std::string> writes;
  // substr throws when its start lies past the end of the text, so a log that is shorter than the
  // mark is read as having nothing new.
  for (const logged_request& each : logged_requests(text.substr(std::min(from, text.size())))) {
    if (each.code != "1C11" || each.item != "02008423") continue;
    // "length=N data=HEX NAME=VALUE": the write follows the block's length and first bytes.
    const std::size_t data = each.words.find(" data=");
    // The search starts one character after the space in front of "data=", or it would find that
    // same space again. For "length=6 data=4761 Gain=5" it stops at the space before "Gain", and
    // what follows it is the write.
    const std::size_t name = data == std::string::npos ? std::string::npos : each.words.find(' ', data + 1);
    // A logged write without a name is kept as an empty entry instead of being dropped, so it
    // still takes its place in the order and cannot hide between two expected writes.
    writes.push_back(name == std::string::npos ? std::string() : each.words.substr(name + 1));
  }
  from = text.size();
  return writes;
}

std::string joined(const std::vector<std::string>& writes) {
  std::string all;
  for (const std::string& each : writes) all.append(each).append(" ");
  return all;
}

struct ordered_setting {
  const char* what;
  uint32_t id;
  double value;
  // These are compared as the beginning of what was written, so further writes after them are
  // accepted. An empty list accepts any writes and leaves just the answer to be checked.
  std::vector<std::string> writes;  // the feature writes the camera hears, in order
};

// Each setting writes its features in the camera's order before anything else; the refresh that
// follows may select trigger entries to read them.
TEST(genicam_camera, each_setting_writes_its_features_in_order) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "genicam", failure);
    if (camera == nullptr) return failure;
    // The rows build on one another and cannot be moved or removed singly. INTERNAL LINE RATE
    // needs one write while the line rate is already enabled, but three after EXPOSURE TIME has
    // disabled it; TRIGGER TIMES goes to LineStart or ExposureEnd depending on the last TRIGGER
    // ACTIVE. The intervals are a million divided by the rate: 10000 gives 100 and 20000 gives 50.
    // Binning by 2 also halves the width to 2048.
    const ordered_setting settings[] = {
        {"INTERNAL LINE RATE CONTROL", 0x00403870, 2, {"ExposureMode=Timed", "AcquisitionLineRateEnable=1"}},
        {"INTERNAL LINE RATE", 0x00403830, 10000, {"AcquisitionLineInterval=100"}},
        {"INTERNAL LINE RATE CONTROL", 0x00403870, 1, {"ExposureMode=Timed", "AcquisitionLineRateEnable=0"}},
        {"EXPOSURE TIME",
         0x001F0110,
         0.001,
         {"ExposureMode=Timed", "AcquisitionLineRateEnable=0", "ExposureTime=1000.00006"}},
        {"INTERNAL LINE RATE",
         0x00403830,
         20000,
         {"ExposureMode=Off", "AcquisitionLineRateEnable=1", "AcquisitionLineInterval=50"}},
        {"CONTRAST GAIN", 0x00300120, 5, {"Gain=5"}},
        {"BINNING", 0x00401110, 2, {"BinningHorizontal=2", "BinningVertical=2", "Width=2048"}},
        {"OUTPUT DATA ORIENTATION (MIRROR)", 0x00400420, 2, {"ReverseX=1"}},
        {"TRIGGER POLARITY (NEGATIVE)", 0x00100220, 1, {"TriggerSelector=LineStart", "TriggerActivation=FallingEdge"}},
        {"TRIGGER TIMES", 0x00100240, 3, {"TriggerSelector=LineStart", "TriggerDivider=3"}},
        {"OUTPUT INTENSITY (TESTPATTERN)", 0x00400410, 2, {}},  // makes the pattern kind effective
        {"TEST PATTERN KIND", 0x00400510, 3, {"TestPattern=GreyFlat", "TestPatternInverter=Invert"}},
        // The line trigger switches on under the selector entry that TRIGGER ACTIVE names, and the
        // polarity, connector and divider follow that entry.
        {"TRIGGER SOURCE (EXTERNAL)", 0x00100110, 2, {"TriggerSelector=LineStart", "TriggerMode=On"}},
        {"TRIGGER ACTIVE (SYNCREADOUT)", 0x00100120, 3, {"TriggerSelector=ExposureEnd", "TriggerMode=On"}},
        {"TRIGGER TIMES", 0x00100240, 5, {"TriggerSelector=ExposureEnd", "TriggerDivider=5"}},
        {"TRIGGER ACTIVE (EDGE)", 0x00100120, 1, {"TriggerSelector=LineStart", "TriggerMode=On"}},
        {"TRIGGER SOURCE (INTERNAL)",
         0x00100110,
         1,
         {"TriggerSelector=LineStart", "TriggerMode=Off", "TriggerSelector=ExposureEnd"}},
        {"TRIGGER ENABLE ACTIVE (BURST)", 0x00100410, 6, {"TriggerSelector=FrameBurstStart", "TriggerMode=On"}},
        {"TRIGGER ENABLE ACTIVE (START)", 0x00100410, 4, {"TriggerSelector=AcquisitionStart", "TriggerMode=On"}},
        {"TRIGGER ENABLE ACTIVE (ALWAYS)",
         0x00100410,
         2,
         {"TriggerSelector=FrameBurstStart", "TriggerSelector=AcquisitionStart", "TriggerMode=Off"}},
    };
    std::size_t from = 0;
    // Sets the mark past the writes that opening the camera caused, so that they are not counted
    // for the first setting.
    feature_writes(log, from);
    for (const ordered_setting& each : settings) {
      const int32_t answer = host.set_property(camera, static_cast<int32_t>(each.id), each.value);
      const std::vector<std::string> writes = feature_writes(log, from);
      // The length is compared first because std::equal takes its length from the expected list
      // and would read past the end of a shorter list of writes.
      const bool inOrder =
          writes.size() >= each.writes.size() && std::equal(each.writes.begin(), each.writes.end(), writes.begin());
      // Only a negative answer is a refusal; a positive one still counts as success here.
      if (answer < 0 || !inOrder) {
        failure += std::string(each.what) + " answered " + hex(answer) + " and wrote " + joined(writes) + "; ";
      }
    }
    return failure + simulated::close_camera(host, camera);
  });
}

struct refused_write {
  const char* what;
  uint32_t id;
  double value;
  // Matched against the start of the logged writes, so the name stands without a value.
  const char* feature;  // the feature the camera refuses
};

// A refused write leaves the property as it was; a binning whose vertical factor is refused puts the
// horizontal factor back too.
TEST(genicam_camera, a_refused_feature_write_leaves_the_property_and_its_feature_as_they_were) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    // The faults are in place before the camera opens. For BINNING only the vertical factor is
    // refused, so the horizontal one is accepted first and has to be undone.
    platform::set_environment("ZYRA_SIM_GENICAM_FAULTS",
                              "Gain:refuse,ReverseX:refuse,AcquisitionLineInterval:refuse,BinningVertical:refuse,"
                              "ExposureTime:refuse");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "genicam", failure);
    if (camera == nullptr) return failure;
    const refused_write writes[] = {
        {"CONTRAST GAIN", 0x00300120, 5, "Gain"},
        {"EXPOSURE TIME", 0x001F0110, 0.001, "ExposureTime"},
        {"INTERNAL LINE RATE", 0x00403830, 10000, "AcquisitionLineInterval"},
        {"OUTPUT DATA ORIENTATION (MIRROR)", 0x00400420, 2, "ReverseX"},
        {"BINNING", 0x00401110, 2, "BinningVertical"},
    };
    std::size_t from = 0;
    for (const refused_write& each : writes) {
      const auto id = static_cast<int32_t>(each.id);
      const std::optional<double> before = host.get_property(camera, id, nullptr);
      // Marks the log right before the setting, so that `sent` holds what this one setting wrote,
      // including anything it wrote to undo a part.
      feature_writes(log, from);
      const int32_t answer = host.set_property(camera, id, each.value);
      const std::vector<std::string> sent = feature_writes(log, from);
      const std::optional<double> after = host.get_property(camera, id, nullptr);
      if (answer >= 0 || after != before) {
        failure += std::string(each.what) + " answered " + hex(answer) + " and reads " +
                   std::to_string(after.value_or(-1)) + "; ";
      }
      // Shows that the refusal came from the camera: a module that turned the value down by itself
      // would also leave the property alone, but would write nothing.
      const bool tried =
          std::any_of(sent.begin(), sent.end(), [&](const std::string& w) { return w.starts_with(each.feature); });
      if (!tried) failure += std::string(each.what) + " never tried " + each.feature + "; ";
      // The accepted BinningHorizontal=2 must be followed by BinningHorizontal=1 as the very last
      // write. The test for an empty list comes first because back() needs an element.
      if (each.id == 0x00401110 && (sent.empty() || sent.back() != "BinningHorizontal=1")) {
        failure += "BINNING left the horizontal factor: " + joined(sent) + "; ";
      }
    }
    // The environment belongs to the whole process, so the faults are cleared or they would reach
    // cameras that are opened later.
    platform::set_environment("ZYRA_SIM_GENICAM_FAULTS", nullptr);
    return failure + simulated::close_camera(host, camera);
  });
}

struct refused_trigger {
  const char* what;
  const char* faults;
  // They run with the faults already in place, so a write they make counts towards a fault that is
  // given by number.
  std::vector<std::pair<uint32_t, double>> before;  // settings that the camera takes first
  uint32_t id;
  double value;
};

// A refused trigger write leaves the property as it was, and the camera's trigger too: a connector
// change that follows reads the trigger group back from the camera.
TEST(genicam_camera, a_refused_trigger_write_leaves_the_property_and_the_cameras_trigger_as_they_were) {
  constexpr uint32_t k_source = 0x00100110;
  constexpr uint32_t k_active = 0x00100120;
  constexpr uint32_t k_enableActive = 0x00100410;
  constexpr uint32_t k_connector = 0x00100230;
  constexpr double k_multi = 3;
  // In the second case switching the source to external makes the first write of TriggerMode,
  // which is accepted, and TRIGGER ACTIVE makes the second, which "TriggerMode:2" refuses. The
  // other two cases are refused at their first try and need no setting before.
  const refused_trigger cases[] = {
      {"TRIGGER SOURCE (EXTERNAL)", "TriggerMode:refuse", {}, k_source, 2},
      {"TRIGGER ACTIVE (SYNCREADOUT)", "TriggerMode:2", {{k_source, 2}}, k_active, 3},
      {"TRIGGER ENABLE ACTIVE (BURST)", "TriggerMode:refuse", {}, k_enableActive, 6},
  };
  for (const refused_trigger& each : cases) {
    // A module for each case keeps the trigger state that one case leaves behind out of the next.
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      platform::set_environment("ZYRA_SIM_GENICAM_FAULTS", each.faults);
      std::string failure;
      void* camera = simulated::open_only_camera(host, "genicam", failure);
      if (camera == nullptr) return failure;
      for (const auto& [id, value] : each.before) {
        failure +=
            expect_answer("the setting before", host.set_property(camera, static_cast<int32_t>(id), value), ZYRA_OK);
      }
      const auto id = static_cast<int32_t>(each.id);
      const std::optional<double> before = host.get_property(camera, id, nullptr);
      // Read after the preparing settings, so for TRIGGER ACTIVE the source to be kept is the
      // external one, not the one the camera opened with.
      const std::optional<double> sourceBefore = host.get_property(camera, k_source, nullptr);
      const int32_t answer = host.set_property(camera, id, each.value);
      const std::optional<double> after = host.get_property(camera, id, nullptr);
      // `after` alone could be a value the module merely remembers. This accepted write makes the
      // module read the trigger group again, so `reread` shows what the camera itself holds.
      failure += expect_answer("TRIGGER CONNECTOR", host.set_property(camera, k_connector, k_multi), ZYRA_OK);
      const std::optional<double> reread = host.get_property(camera, id, nullptr);
      // A property that could never be read would compare equal to itself at every stage, so an
      // empty `before` is a failure of its own.
      if (answer >= 0 || !before || after != before || reread != before) {
        failure += std::string(each.what) + " answered " + hex(answer) + ", reads " +
                   std::to_string(after.value_or(-1)) + " and then " + std::to_string(reread.value_or(-1)) + " for " +
                   std::to_string(before.value_or(-1)) + "; ";
      }
      if (host.get_property(camera, k_source, nullptr) != sourceBefore) {
        failure += std::string(each.what) + " changed the camera's TRIGGER SOURCE; ";
      }
      platform::set_environment("ZYRA_SIM_GENICAM_FAULTS", nullptr);
      return failure + simulated::close_camera(host, camera);
    });
  }
}

// Waits for the capture's stop event; what went wrong, or nothing.
std::string wait_for_stop(const sim::zyra_host& host, void* camera) {
  for (int32_t attempt = 0; attempt < 100; ++attempt) {
    // The mask works both ways, naming the event to wait for and coming back with what happened,
    // so it is set anew for each attempt.
    int32_t mask = ZYRAEVENT_CAPTURESTOPPED;
    const int32_t waited = request(host, camera, ZYRAFN_LEGACY_WAIT, analog::k_waitMs, &mask, sizeof mask);
    // Any other answer, such as a wait that ran out, leads to another attempt. After 100 waits of
    // k_waitMs the helper gives up, so a capture that never stops fails the test instead of
    // hanging it.
    if (waited == ZYRA_OK && mask == ZYRAEVENT_CAPTURESTOPPED) return {};
  }
  return "no stop event; ";
}

std::string expect_ready(const sim::zyra_host& host, void* camera, const char* when) {
  // Starting from 0, which is not the ready value of 2, makes a request that filled in nothing
  // count as not ready as well.
  int32_t status = 0;
  std::string failure =
      expect_answer("status", request(host, camera, ZYRAFN_CAP_STATUS, 0, &status, sizeof status), ZYRA_OK);
  if (status != k_statusReady) failure += std::string("status ") + std::to_string(status) + " " + when + "; ";
  return failure;
}

std::string expect_subtract(const sim::zyra_host& host, void* camera, double expected, const char* when) {
  const std::optional<double> read = host.get_property(camera, k_subtract, nullptr);
  // An empty optional never equals a number, so a failed read is reported too, shown as -1.
  if (read == expected) return {};
  return std::string("SUBTRACT reads ") + std::to_string(read.value_or(-1)) + " " + when + "; ";
}

// The first sampling gives the camera data to subtract, so the subtraction can be switched on; a
// second sampling switches it off, and a stop in the middle of it switches it back on.
TEST(genicam_camera, a_dark_calibration_ends_or_is_stopped_with_the_subtraction_back_on_and_the_stop_reported) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "genicam", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
    // Before any sampling the camera has no dark data, and the module has to refuse the switch as
    // not writable. This must stay ahead of the calibration below, which supplies that data.
    failure += expect_answer("SUBTRACT without data", host.set_property(camera, k_subtract, k_on), ZYRAERR_NOTWRITABLE);

    failure += expect_answer("dark calibration", host.set_property(camera, k_captureMode, k_darkCalibration), ZYRA_OK);
    // The start is the same request as for a snap; the capture mode set above turns it into a
    // sampling. No stop is requested this time, so the stop event has to come from the sampling
    // reaching its end.
    failure += expect_answer("sample", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    failure += wait_for_stop(host, camera);
    failure += expect_ready(host, camera, "after the sampling ended");
    failure += expect_answer("SUBTRACT ON", host.set_property(camera, k_subtract, k_on), ZYRA_OK);

    failure += expect_answer("sample again", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    // The property keeps reading on although the subtraction is off in the camera for the length
    // of the sampling: the host sees its own setting, not the temporary state.
    failure += expect_subtract(host, camera, k_on, "while sampling");
    // This sampling is cut short by the host, and both the stop event and the ready status have to
    // follow just as they do after one that ends by itself.
    failure += expect_answer("stop the sampling", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += wait_for_stop(host, camera);
    failure += expect_ready(host, camera, "after the stop");
    failure += expect_subtract(host, camera, k_on, "after the stop");

    failure += expect_answer("normal data", host.set_property(camera, k_captureMode, k_normalData), ZYRA_OK);
    return failure + simulated::close_camera(host, camera);
  });
}

// A sampling that ends in "Error" is not polled for ever: the capture stops, reports it, and leaves
// the subtraction as it was.
TEST(genicam_camera, a_dark_or_shading_calibration_that_fails_ends_with_the_stop_reported) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    platform::set_environment("ZYRA_SIM_GENICAM_FAULTS", "sampling:error");
    std::string failure;
    void* camera = simulated::open_only_camera(host, "genicam", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
    // Both calibrations run on the same open camera, so the second also shows that a failed
    // sampling leaves the capture able to start again.
    for (const double mode : {k_darkCalibration, k_shadingCalibration}) {
      const std::string which = mode == k_darkCalibration ? "dark: " : "shading: ";
      std::string found = expect_answer("calibration", host.set_property(camera, k_captureMode, mode), ZYRA_OK);
      found += expect_answer("sample", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      found += wait_for_stop(host, camera);
      found += expect_ready(host, camera, "after the failed sampling");
      // The subtraction was never switched on in this test, so off is the state to be kept; a
      // restore that switched it on regardless would show here.
      found += expect_subtract(host, camera, k_off, "after the failed sampling");
      // The name of the calibration is added only if something went wrong, as an otherwise good
      // run has to leave the text empty.
      if (!found.empty()) failure += which + found;
    }
    failure += expect_answer("normal data", host.set_property(camera, k_captureMode, k_normalData), ZYRA_OK);
    platform::set_environment("ZYRA_SIM_GENICAM_FAULTS", nullptr);
    return failure + simulated::close_camera(host, camera);
  });
}

constexpr uint32_t k_shading = 0x00380310;
// Setting one of the two memory properties loads the page of that number: a value of 2 for
// k_shadingMemory reaches the camera as ShadingDataPage=2.
constexpr uint32_t k_subtractMemory = 0x00380220;
constexpr uint32_t k_shadingMemory = 0x00380320;

// Samples data for one correction, so that it can be switched on, and goes back to normal data.
std::string sample(const sim::zyra_host& host, void* camera, double mode) {
  std::string failure = expect_answer("calibration", host.set_property(camera, k_captureMode, mode), ZYRA_OK);
  failure += expect_answer("sample", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  failure += wait_for_stop(host, camera);
  return failure + expect_answer("normal data", host.set_property(camera, k_captureMode, k_normalData), ZYRA_OK);
}

// Describes one refusal. A nonzero `mode` makes the refused step a sampling start and leaves
// `load` unused; a `mode` of 0 makes it the page load.
struct refused_correction_step {
  const char* what;
  const char* faults;
  std::vector<double> samplings;                    // the calibrations run first
  std::vector<uint32_t> switchedOn;                 // corrections switched on then, in order
  std::vector<std::pair<uint32_t, double>> loaded;  // pages loaded before that
  double mode;                                      // the calibration that is refused, or 0
  std::pair<uint32_t, double> load;                 // else the page load that is refused
  // This and `restored` are compared with whole log entries, so a command that carries no value is
  // given by its bare name and the others with "=VALUE".
  const char* refused;                              // the camera's refused step
  const char* restored;                             // the feature write that follows it
};

// When the camera refuses a step of a sampling start or of a page load after a correction was
// switched off for it, the correction is switched on again, in the camera too.
TEST(genicam_camera, a_refused_sampling_start_or_page_load_switches_the_corrections_on_again) {
  // The faults ending in ":2" let the preparation pass and refuse the repeat. For the refused
  // switch-off, ShadingCorrectionMode is first written as On during preparation; the new dark
  // sampling then switches off the subtraction and next the shading, which is the second write and
  // is refused. The subtraction, already off by then, has to come back on.
  const refused_correction_step cases[] = {
      {"a refused dark sampling",
       "BackgroundDataSamplingStart:2",
       {k_darkCalibration},
       {k_subtract},
       {},
       k_darkCalibration,
       {},
       "BackgroundDataSamplingStart",
       "BackgroundSubtractionMode=On"},
      {"a refused shading sampling",
       "ShadingDataSamplingStart:2",
       {k_shadingCalibration},
       {k_shading},
       {},
       k_shadingCalibration,
       {},
       "ShadingDataSamplingStart",
       "ShadingCorrectionMode=On"},
      {"a refused second switch-off",
       "ShadingCorrectionMode:2",
       {k_darkCalibration, k_shadingCalibration},
       {k_subtract, k_shading},
       {},
       k_darkCalibration,
       {},
       "ShadingCorrectionMode=Off",
       "BackgroundSubtractionMode=On"},
      {"a refused load command",
       "BackgroundDataLoadCmd:2",
       {},
       {k_subtract},
       {{k_subtractMemory, 1}},
       0,
       {k_subtractMemory, 2},
       "BackgroundDataLoadCmd",
       "BackgroundSubtractionMode=On"},
      {"a refused page write",
       "ShadingDataPage:2",
       {},
       {k_shading},
       {{k_shadingMemory, 1}},
       0,
       {k_shadingMemory, 2},
       "ShadingDataPage=2",
       "ShadingCorrectionMode=On"},
  };
  for (const refused_correction_step& each : cases) {
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      platform::set_environment("ZYRA_SIM_GENICAM_FAULTS", each.faults);
      std::string failure;
      void* camera = simulated::open_only_camera(host, "genicam", failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
      // The order of preparation matters: a correction can be switched on only when it has data,
      // and that comes either from a sampling here or from the page loads that follow.
      for (const double mode : each.samplings) failure += sample(host, camera, mode);
      for (const auto& [id, page] : each.loaded) {
        failure += expect_answer("page load", host.set_property(camera, static_cast<int32_t>(id), page), ZYRA_OK);
      }
      for (const uint32_t id : each.switchedOn) {
        failure += expect_answer("switch on", host.set_property(camera, static_cast<int32_t>(id), k_on), ZYRA_OK);
      }
      if (each.mode != 0) {
        // Entering the calibration mode comes before the mark in the log, so the writes examined
        // later belong to the refused start alone.
        failure += expect_answer("calibration", host.set_property(camera, k_captureMode, each.mode), ZYRA_OK);
      }
      std::size_t from = 0;
      feature_writes(log, from);
      // Exactly one step is refused in each case, either the start of the sampling or the load of
      // the second page.
      const int32_t answer = each.mode != 0
                                 ? request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap)
                                 : host.set_property(camera, static_cast<int32_t>(each.load.first), each.load.second);
      const std::vector<std::string> sent = feature_writes(log, from);
      if (answer >= 0) failure += std::string(each.what) + " answered " + hex(answer) + "; ";
      for (const uint32_t id : each.switchedOn) {
        // Checks the module's side, that each correction still reads on; the log is then searched
        // for the camera's side.
        if (host.get_property(camera, static_cast<int32_t>(id), nullptr) != k_on) {
          failure += std::string(each.what) + " left " + hex(static_cast<int32_t>(id)) + " off; ";
        }
      }
      const auto refused = std::find(sent.begin(), sent.end(), each.refused);
      // The search for the restoring write begins at the refused step, so a switch-on from before
      // it does not count. For the page write, ShadingDataPage=2 has to be followed by
      // ShadingCorrectionMode=On. A refused step that was never sent fails the case as well.
      if (refused == sent.end() || std::find(refused, sent.end(), each.restored) == sent.end()) {
        failure += std::string(each.what) + " left the camera's correction off: " + joined(sent) + "; ";
      }
      // Only the sampling cases left normal data, so only they have to go back to it.
      if (each.mode != 0) {
        failure += expect_answer("normal data", host.set_property(camera, k_captureMode, k_normalData), ZYRA_OK);
      }
      platform::set_environment("ZYRA_SIM_GENICAM_FAULTS", nullptr);
      return failure + simulated::close_camera(host, camera);
    });
  }
}

}  // namespace
}  // namespace zyra
