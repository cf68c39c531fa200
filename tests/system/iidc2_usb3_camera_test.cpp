// Second-generation IIDC2 cameras on USB 3 through the module: every simulated model opens with
// its texts, closes and opens again; a camera that calls itself compatible shows the identity its
// registers keep, and a model whose DIP switch says so stands in for the model it replaces; the
// two-view readouts send both views in each frame, each from its own corner of the sensor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "iidc2_register_log.h"
#include "platform/time.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;
using iidc2_log::expect_value;
using iidc2_log::log_lines_with;
using iidc2_log::set_or_fail;

// SOFTWARE DIPSW ALL's value, as the simulated camera lays out its registers: group 65 at
// 0x100000 + 0x10000 x 65, the feature at 0x20, a bit field's value 16 bytes in.
constexpr uint64_t k_dipSwitchValue = 0x100000 + 0x10000 * 65 + 0x20 + 16;
constexpr uint32_t k_dipSwitch15 = 0x8000;

std::string dip_switches(uint32_t value) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%llX=0x%X", static_cast<unsigned long long>(k_dipSwitchValue), value);
  return text;
}
const std::string k_substituting = dip_switches(k_dipSwitch15);

struct usb3_case {
  const char* cameras;
  const char* model;               // ZYRASTR_MODEL once opened
  const char* version;             // ZYRASTR_CAMERAVERSION
  const char* cameraId = nullptr;  // ZYRASTR_CAMERAID, when the camera gives its own
  const char* registers = "";      // ZYRA_SIM_REGISTER_VALUES
};

const usb3_case k_cameras[] = {
    {"Z50169-20UP", "Z50169-20UP", "1.21"},
    {"Z50169-20UP@1.22", "Z50145-20CU", "1.22", nullptr, k_substituting.c_str()},
    {"Z50183-20UP", "Z50183-20UP", "1.20"},
    {"Z50184-23UP", "Z50184-23UP", "1.00"},
    {"Z50197-20UP", "Z50197-20UP", "1.00"},
    {"Z50210-1", "Z50210-1", "1.00"},
    {"Z50117-42U40", "Z50117-42U40", "1.00"},
    {"Z50200-40U", "Z50200-40U", "1.00"},
    {"Z50209-1", "Z50209-1", "1.00"},
    {"Z50179-1", "Z50179-1", "1.00"},
    {"Z50179-2", "Z50179-2", "1.00"},
    {"Z50180-1", "Z50180-1", "1.00"},
    {"Z50181-1", "Z50181-1", "1.00"},
    {"Z50194", "Z50194", "1.00"},
    {"Z50205", "Z50205", "1.0"},
    {"Z50205@0.9.1.8", "Z50205", "0.9.1.8"},
    {"Z50299-10U", "Z50299-10U", "1.00"},
    // The model and the id come from the camera's own registers; the version is its firmware's.
    {"Vantrel-Compatible", "Z50197-20UP", "0.00", "S/N: 301234"},
};

class usb3_model : public testing::TestWithParam<usb3_case> {};

TEST_P(usb3_model, opens_with_its_texts_closes_and_opens_again) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    const usb3_case& each = GetParam();
    platform::set_environment("ZYRA_SIM_REGISTER_VALUES", each.registers);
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
    if (each.cameraId != nullptr) text_is("the camera id", ZYRASTR_CAMERAID, each.cameraId);
    failure += expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("open again", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
    text_is("the model after opening again", ZYRASTR_MODEL, each.model);
    return failure + simulated::close_camera(host, camera);
  });
}

std::string case_name(const testing::TestParamInfo<usb3_case>& info) {
  std::string name;
  for (const char c : std::string(info.param.cameras)) name.push_back(std::isalnum(c) != 0 ? c : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(iidc2_usb3_camera, usb3_model, testing::ValuesIn(k_cameras), case_name);

// ---- Two views in a frame ----

constexpr uint32_t k_sensorMode = 0x00400210;
constexpr uint32_t k_subarrayMode = 0x00402150;
constexpr uint32_t k_subarrayHpos = 0x00402110;
constexpr uint32_t k_subarrayHsize = 0x00402120;
constexpr uint32_t k_subarrayVpos = 0x00402130;
constexpr uint32_t k_subarrayVsize = 0x00402140;
constexpr uint32_t k_numberOfView = 0x004201C0;
constexpr uint32_t k_imageFramebytes = 0x00420240;
constexpr uint32_t k_imageTopOffset = 0x00420250;
constexpr uint32_t k_bufferFramebytes = 0x00420340;
constexpr uint32_t k_bufferTopOffset = 0x00420350;
constexpr uint32_t k_view1 = 0x01000000;
constexpr uint32_t k_view2 = 0x02000000;
constexpr uint32_t k_firstViewOption = 0x100000;
constexpr uint32_t k_secondViewOption = 0x200000;
constexpr double k_on = 2;

// Both views are 512 x 1024 pixels of 16 bits: view 1 from the sensor's corner, view 2 from
// (256, 512). A frame holds view 1's rows, then view 2's.
constexpr int32_t k_viewWidth = 512;
constexpr int32_t k_viewLines = 1024;
constexpr double k_viewBytes = double{k_viewWidth} * k_viewLines * 2;
const simulated::sensor_window k_viewCorners[] = {{.bits = 16}, {.left = 256, .top = 512, .bits = 16}};

struct two_view_case {
  const char* name;
  double sensorMode;
};
const two_view_case k_twoViewModes[] = {{"split_view", 14}, {"dual_light_sheet", 16}};

// Each view's share of the frame bytes, and where view 2 begins.
std::string expect_view_figures(const sim::zyra_host& host, void* camera) {
  struct figure {
    const char* what;
    uint32_t id;
    double expected;
  };
  const figure k_figures[] = {
      {"NUMBER OF VIEW", k_numberOfView, 2},
      {"IMAGE FRAMEBYTES", k_imageFramebytes, 2 * k_viewBytes},
      {"view 1's IMAGE FRAMEBYTES", k_imageFramebytes | k_view1, k_viewBytes},
      {"view 2's IMAGE FRAMEBYTES", k_imageFramebytes | k_view2, k_viewBytes},
      {"view 1's IMAGE TOP OFFSET BYTES", k_imageTopOffset | k_view1, 0},
      {"view 2's IMAGE TOP OFFSET BYTES", k_imageTopOffset | k_view2, k_viewBytes},
      {"BUFFER FRAMEBYTES", k_bufferFramebytes, 2 * k_viewBytes},
      {"view 2's BUFFER TOP OFFSET BYTES", k_bufferTopOffset | k_view2, k_viewBytes},
      {"view 2's SUBARRAY HPOS", k_subarrayHpos | k_view2, 256},
      {"view 2's SUBARRAY VPOS", k_subarrayVpos | k_view2, 512},
      {"view 1's SUBARRAY HPOS", k_subarrayHpos | k_view1, 0},
  };
  std::string failure;
  for (const figure& each : k_figures) failure += expect_value(host, camera, each.what, each.id, each.expected);
  return failure;
}

// A copy of the whole locked frame `locked` holds the same bytes.
std::string expect_copy_of_lock(const sim::zyra_host& host, void* camera, const zyraframe& locked,
                                const std::string& which) {
  std::vector<uint8_t> copy(static_cast<size_t>(locked.rowBytes) * locked.height);
  zyraframe copied = simulated::copy_record(locked.frame, {"the whole frame", 0, 0, locked.width, locked.height},
                                            copy.data(), locked.rowBytes);
  if (const int32_t answer = request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &copied, sizeof copied); answer != ZYRA_OK)
    return which + "the copy answered " + simulated::hex(answer) + "; ";
  if (std::memcmp(copy.data(), locked.data, copy.size()) != 0) return which + "the copy is not the locked frame; ";
  return "";
}

// Locks buffer frame `index` into `locked`; the failure, prefixed by `which`, when it cannot.
std::string lock_frame(const sim::zyra_host& host, void* camera, int32_t index, const std::string& which,
                       zyraframe& locked) {
  locked = {};
  locked.size = sizeof locked;
  locked.frame = index;
  if (const int32_t answer = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &locked, sizeof locked); answer != ZYRA_OK)
    return which + "the lock answered " + simulated::hex(answer) + "; ";
  return "";
}

// Frame `index`: each view locked alone, and the whole frame locked and copied, both views one
// below the other; all of them camera frame `frame`'s pixels from each view's corner.
std::string check_two_views(const sim::zyra_host& host, void* camera, int32_t index) {
  const std::string which = "frame " + std::to_string(index) + ", ";
  zyraframe whole{};
  if (std::string failed = lock_frame(host, camera, index, which, whole); !failed.empty()) return failed;
  if (whole.width != k_viewWidth || whole.height != 2 * k_viewLines)
    return which + "the whole frame is " + std::to_string(whole.width) + " x " + std::to_string(whole.height) + "; ";
  const int64_t frame = whole.frameStamp;
  std::string failure;
  const uint32_t k_options[] = {k_firstViewOption, k_secondViewOption};
  for (size_t view = 0; view < 2; ++view) {
    const std::string named = which + "view " + std::to_string(view + 1) + ": ";
    zyraframe lock{};
    lock.size = sizeof lock;
    lock.frame = index;
    lock.option = k_options[view];
    if (const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &lock, sizeof lock); locked != ZYRA_OK) {
      failure += named + "the lock answered " + simulated::hex(locked) + "; ";
      continue;
    }
    if (lock.width != k_viewWidth || lock.height != k_viewLines)
      failure += named + std::to_string(lock.width) + " x " + std::to_string(lock.height) + "; ";
    failure += simulated::check_sensor_pixels(lock, frame, k_viewCorners[view]);
    zyraframe half = whole;
    half.height = k_viewLines;
    half.data = static_cast<uint8_t*>(whole.data) + static_cast<size_t>(whole.rowBytes) * k_viewLines * view;
    if (const std::string wrong = simulated::check_sensor_pixels(half, frame, k_viewCorners[view]); !wrong.empty())
      failure += named + "in the whole frame, " + wrong;
  }
  return failure + expect_copy_of_lock(host, camera, whole, which);
}

// Two frames snapped, each checked, then a sequence past the ring's end whose newest frame is
// checked too: past the wrap it still holds its own camera frame.
std::string snap_then_sequence(const sim::zyra_host& host, void* camera,
                               const std::function<std::string(int32_t)>& check) {
  constexpr int32_t k_frames = 2;
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, 0), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, k_frames, info);
  for (int32_t index = 0; failure.empty() && index < k_frames; ++index) failure += check(index);
  failure += expect_answer("stop the snap", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, -1), ZYRA_OK);
  failure += simulated::wait_for_frames(host, camera, 3 * k_frames, info);
  failure += expect_answer("stop the sequence", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  info = {};
  failure += expect_answer("transfer information",
                           request(host, camera, ZYRAFN_CAP_TRANSFERINFO, 0, &info, sizeof info), ZYRA_OK);
  if (failure.empty()) failure += check(info.index);
  return failure;
}

class two_view_frames : public testing::TestWithParam<two_view_case> {};

TEST_P(two_view_frames, hold_both_views_from_their_own_corners_in_snaps_and_sequences) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50183-20UP", failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "sensor mode", k_sensorMode, GetParam().sensorMode);
    failure += set_or_fail(host, camera, "subarray mode", k_subarrayMode, k_on);
    failure += set_or_fail(host, camera, "hsize", k_subarrayHsize, k_viewWidth);
    failure += set_or_fail(host, camera, "vsize", k_subarrayVsize, k_viewLines);
    failure += set_or_fail(host, camera, "view 2's hpos", k_subarrayHpos | k_view2, 256);
    failure += set_or_fail(host, camera, "view 2's vpos", k_subarrayVpos | k_view2, 512);
    failure += expect_view_figures(host, camera);
    if (!failure.empty()) return failure + simulated::close_camera(host, camera);
    failure += snap_then_sequence(host, camera, [&](int32_t index) { return check_two_views(host, camera, index); });
    return failure + simulated::close_camera(host, camera);
  });
}

std::string two_view_name(const testing::TestParamInfo<two_view_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(iidc2_usb3_camera, two_view_frames, testing::ValuesIn(k_twoViewModes), two_view_name);

// ---- Frames written straight into the module's buffers ----

constexpr uint32_t k_imagePixelType = 0x00420270;
constexpr double k_mono16 = 2;
constexpr double k_mono12 = 3;
// The grabber's switch between writing frames into the module's buffers and into its own ring.
constexpr const char* k_directCaptureItem = "020020C2";

// Whether the grabber was told, at every capture, to write the frames straight in (`direct`) or
// into its own ring.
std::string expect_direct_switch(const std::string& log, bool direct) {
  const size_t straight = log_lines_with(log, {k_directCaptureItem, " value=1"}).size();
  const size_t copied = log_lines_with(log, {k_directCaptureItem, " value=0"}).size();
  if (direct && (straight == 0 || copied != 0)) return "the grabber was not told to write every capture straight in; ";
  if (!direct && (straight != 0 || copied == 0)) return "the grabber was told to write frames straight in; ";
  return "";
}

struct direct_case {
  const char* name;
  const char* model;
  double pixelType;
  int32_t width;
  int32_t height;
  bool direct;  // the grabber writes the frames straight into the module's buffers
};
const direct_case k_directCases[] = {
    // A camera with the extra 12-bit type whose 16-bit frames need no copy.
    {"sixteen_bits", "Z50169-20UP", k_mono16, 2304, 2304, true},
    // Twelve-bit samples that the copier widens, and rows that run past the image in the transfer.
    {"twelve_bits_through_the_copy", "Z50169-20UP", k_mono12, 2304, 2304, false},
    {"rows_past_the_image_through_the_copy", "Z50194", k_mono16, 2048, 64, false},
};

// Frame `index`: the size asked for and the pixels of the camera frame its stamp names, also in a
// copy; the stamp, which it returns, beyond `after`.
std::string check_direct_frame(const sim::zyra_host& host, void* camera, const direct_case& each, int32_t index,
                               int64_t& after) {
  const std::string which = "frame " + std::to_string(index) + ": ";
  zyraframe locked{};
  if (std::string failed = lock_frame(host, camera, index, which, locked); !failed.empty()) return failed;
  if (locked.width != each.width || locked.height != each.height)
    return which + std::to_string(locked.width) + " x " + std::to_string(locked.height) + "; ";
  std::string failure;
  if (locked.frameStamp <= after)
    failure += which + "stamped " + std::to_string(locked.frameStamp) + " after " + std::to_string(after) + "; ";
  after = locked.frameStamp;
  const simulated::sensor_window window{.bits = each.pixelType == k_mono12 ? 12 : 16};
  failure += simulated::check_sensor_pixels(locked, locked.frameStamp, window);
  return failure + expect_copy_of_lock(host, camera, locked, which);
}

class direct_capture : public testing::TestWithParam<direct_case> {};

TEST_P(direct_capture, takes_frames_straight_in_only_where_they_need_no_copy_in_snaps_and_sequences) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const direct_case& each = GetParam();
    std::string failure;
    void* camera = simulated::open_only_camera(host, each.model, failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "pixel type", k_imagePixelType, each.pixelType);
    int64_t after = -1;
    failure += snap_then_sequence(host, camera,
                                  [&](int32_t index) { return check_direct_frame(host, camera, each, index, after); });
    failure += simulated::close_camera(host, camera);
    return failure + expect_direct_switch(log, each.direct);
  });
}

std::string direct_name(const testing::TestParamInfo<direct_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(iidc2_usb3_camera, direct_capture, testing::ValuesIn(k_directCases), direct_name);

// ---- Bundles written straight into the module's buffers ----

constexpr uint32_t k_bundleMode = 0x00421010;
constexpr uint32_t k_bundleNumber = 0x00421020;
constexpr uint32_t k_bundleStepBytes = 0x00421040;

// Bundle `index` of four camera frames of 2048 x 512: the lock shows the first frame, numbered as
// it, and the others follow one FRAMEBUNDLE FRAME STEP BYTES apart; a copy of the whole bundle
// holds the four frames one below the other. All with the camera frames' own pixels.
std::string check_direct_bundle(const sim::zyra_host& host, void* camera, int32_t index, double step) {
  constexpr int32_t k_width = 2048;
  constexpr int32_t k_lines = 512;
  constexpr int32_t k_frames = 4;
  constexpr int32_t k_rowBytes = k_width * 2;
  const std::string which = "bundle " + std::to_string(index) + ": ";
  zyraframe locked{};
  if (std::string failed = lock_frame(host, camera, index, which, locked); !failed.empty()) return failed;
  if (locked.width != k_width || locked.height != k_lines || locked.rowBytes != k_rowBytes)
    return which + std::to_string(locked.width) + " x " + std::to_string(locked.height) + " in rows of " +
           std::to_string(locked.rowBytes) + "; ";
  const int64_t first = locked.frameStamp;
  if (first % k_frames != 0) return which + "numbered " + std::to_string(first) + "; ";
  std::string failure;
  std::vector<uint8_t> copy(size_t{k_rowBytes} * k_lines * k_frames);
  zyraframe copied =
      simulated::copy_record(index, {"the whole bundle", 0, 0, k_width, k_lines * k_frames}, copy.data(), k_rowBytes);
  failure += expect_answer("the copy", request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &copied, sizeof copied), ZYRA_OK);
  for (int32_t part = 0; part < k_frames; ++part) {
    zyraframe image = locked;
    image.data = static_cast<uint8_t*>(locked.data) + static_cast<int64_t>(step) * part;
    failure += simulated::check_sensor_pixels(image, first + part, {.bits = 16});
    image.data = copy.data() + size_t{k_rowBytes} * k_lines * part;
    failure += simulated::check_sensor_pixels(image, first + part, {.bits = 16});
  }
  return failure.empty() ? "" : which + failure;
}

// A camera of a type made for it takes its bundles straight into the module's buffers, each frame
// with its footer behind its rows as the host walks them, in a snap and past a sequence's ring end;
// so does one whose grabber replays the bundles it holds, whose ring the test does not run past.
class direct_bundles : public testing::TestWithParam<const char*> {};

TEST_P(direct_bundles, go_straight_into_the_modules_buffers_with_each_frames_pixels) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, GetParam(), failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "subarray mode", k_subarrayMode, k_on);
    failure += set_or_fail(host, camera, "vsize", k_subarrayVsize, 512);
    failure += set_or_fail(host, camera, "bundles", k_bundleMode, k_on);
    failure += set_or_fail(host, camera, "frames", k_bundleNumber, 4);
    const std::optional<double> step = host.get_property(camera, k_bundleStepBytes);
    if (!step || *step < 2048.0 * 2 * 512) return failure + "FRAMEBUNDLE FRAME STEP BYTES holds no frame; ";
    failure += snap_then_sequence(host, camera,
                                  [&](int32_t index) { return check_direct_bundle(host, camera, index, *step); });
    failure += simulated::close_camera(host, camera);
    return failure + expect_direct_switch(log, true);
  });
}

INSTANTIATE_TEST_SUITE_P(iidc2_usb3_camera, direct_bundles, testing::Values("Z50197-20UP", "Z50183-20UP-replay"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// ---- Selected lines changed in their mode ----

// In SELECTED LINES mode a new region goes to the camera's mask at once; regions that overlap are
// refused with 0x80000842 and the value stays as it was. The first word of ABANDON QUADLETS' list
// holds lines 0 to 31, 1 for a line not read.
TEST(iidc2_usb3_camera, selected_lines_changed_in_their_mode_reach_the_camera_or_are_refused) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr uint32_t k_count = 0x00440010;
    constexpr uint32_t k_vpos = 0x441000;
    constexpr uint32_t k_vsize = 0x442000;
    constexpr uint32_t k_second = 0x10;
    constexpr double k_selectedLinesMode = 7;
    const uint64_t firstMaskWord = iidc2_log::group_base(2) + 0x3000 + 16;
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50183-20UP", failure);
    if (camera == nullptr) return failure;
    failure += set_or_fail(host, camera, "two regions", k_count, 2);
    failure += set_or_fail(host, camera, "first lines", k_vsize, 10);
    failure += set_or_fail(host, camera, "second start", k_vpos + k_second, 10);
    failure += set_or_fail(host, camera, "second lines", k_vsize + k_second, 10);
    failure += set_or_fail(host, camera, "SELECTED LINES", k_sensorMode, k_selectedLinesMode);
    failure += iidc2_log::expect_written(log, "the mask of lines 0 to 19", firstMaskWord, 0xFFF00000u);
    failure += set_or_fail(host, camera, "second lines in the mode", k_vsize + k_second, 12);
    failure += iidc2_log::expect_written(log, "the mask of lines 0 to 21", firstMaskWord, 0xFFC00000u);
    failure += expect_answer("overlapping regions", host.set_property(camera, k_vpos + k_second, 5),
                             ZYRAERR_INVALIDSELECTEDLINES);
    failure += expect_value(host, camera, "the second start after the refusal", k_vpos + k_second, 10);
    failure += iidc2_log::expect_written(log, "the mask after the refusal", firstMaskWord, 0xFFC00000u);
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
