// Frames of a camera whose image the host turns: each orientation and rotation the view offers
// gives the host an image whose size, subarray and pixels are those of the turned sensor, copied
// out whole or by a window. The frames of a 12-bit camera copy out the same way, sample by sample.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;
using simulated::hex;

enum property_id : int32_t {
  k_outputDataOrientation = 0x00400420,
  k_outputDataRotation = 0x00400430,
  k_subarrayHpos = 0x00402110,
  k_subarrayHsize = 0x00402120,
  k_subarrayVpos = 0x00402130,
  k_subarrayVsize = 0x00402140,
  k_subarrayMode = 0x00402150,
  k_imageWidth = 0x00420210,
  k_imageHeight = 0x00420220,
  k_bitPerChannel = 0x00420130,
  k_sensorMode = 0x00400210,
  k_numberOfView = 0x004201C0,
};

constexpr double k_subarrayOn = 2;
constexpr int32_t k_frames = 2;
constexpr int32_t k_snap = 0;
constexpr int32_t k_pixelBytes = 2;
constexpr uint8_t k_untouched = 0xA5;

// A sensor turned as the host sees it: `width` x `height` sensor pixels and the code of the turn,
// 0 none, 1 mirror, 2 flip, 3 both, 4 to 7 the transposed ones.
struct turned_sensor {
  int32_t width;
  int32_t height;
  int32_t code;
  int32_t top = 0;  // sensor rows above the turned part
};
constexpr int32_t k_firstTransposed = 4;

// The sensor pixel that the host sees at column `x`, row `y` of its turned image. A sensor pixel at
// row r and column c of a w x h sensor goes to: code 1 (r, w-1-c), 2 (h-1-r, c), 3 (h-1-r, w-1-c),
// 4 (c, h-1-r), 5 (w-1-c, h-1-r), 6 (w-1-c, r), 7 (c, r); here that is run backwards.
struct sensor_at {
  int32_t x;
  int32_t y;
};
sensor_at sensor_of(const turned_sensor& s, int32_t x, int32_t y) {
  switch (s.code) {
    case 1:
      return {s.width - 1 - x, y};
    case 2:
      return {x, s.height - 1 - y};
    case 3:
      return {s.width - 1 - x, s.height - 1 - y};
    case 4:
      return {y, s.height - 1 - x};
    case 5:
      return {s.width - 1 - y, s.height - 1 - x};
    case 6:
      return {s.width - 1 - y, x};
    case 7:
      return {y, x};
    default:
      return {x, y};
  }
}

// The host's orientation choice and rotation, and the turn they make.
struct orientation_case {
  const char* name;
  double orientation;  // 1 NORMAL, 2 MIRROR, 3 FLIP
  double rotation;     // degrees
  int32_t code;
};

constexpr orientation_case k_orientations[] = {
    {"normal", 1, 0, 0}, {"normal, 90", 1, 90, 4}, {"normal, 180", 1, 180, 3}, {"normal, 270", 1, 270, 6},
    {"mirror", 2, 0, 1}, {"mirror, 90", 2, 90, 5}, {"mirror, 180", 2, 180, 2}, {"mirror, 270", 2, 270, 7},
    {"flip", 3, 0, 2},   {"flip, 90", 3, 90, 7},   {"flip, 180", 3, 180, 1},   {"flip, 270", 3, 270, 5},
};

// The host's subarray, in the coordinates of its turned image.
struct host_subarray {
  int32_t hpos;
  int32_t vpos;
  int32_t hsize;
  int32_t vsize;
};

using window = simulated::image_window;

// The windows copied out of a `width` x `height` image: all of it, one off its middle and its far
// corner.
std::vector<window> windows_of(int32_t width, int32_t height) {
  return {{"the whole image", 0, 0, width, height},
          {"a window off the middle", 7, 5, 33, 21},
          {"the far corner", width - 3, height - 2, 3, 2}};
}

// Where the host's image begins in the turned sensor: the host's subarray.
struct image_origin {
  int32_t x;
  int32_t y;
};

// Copies `asked` of frame `frame` into a host buffer with one spare pixel a row and one spare row,
// and checks each pixel against the turned sensor seen through the host's subarray, and that the
// spare bytes stay untouched.
std::string check_window(const sim::zyra_host& host, void* camera, int32_t frame, const window& asked,
                         const turned_sensor& sensor, image_origin origin, int32_t bits, uint32_t view = 0) {
  const int32_t rowBytes = (asked.width + 1) * k_pixelBytes;
  std::vector<uint8_t> destination(static_cast<size_t>(rowBytes) * static_cast<size_t>(asked.height + 1), k_untouched);
  zyraframe record = simulated::copy_record(frame, asked, destination.data(), rowBytes);
  record.option = view;
  const std::string which = std::string{asked.name} + ", frame " + std::to_string(frame) + ": ";
  const int32_t copied = request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &record, sizeof record);
  if (copied != ZYRA_OK) return which + "the copy answered " + hex(copied) + "; ";
  int64_t wrong = 0;
  std::string first;
  for (int32_t y = 0; y <= asked.height; ++y) {
    for (int32_t x = 0; x <= asked.width; ++x) {
      const uint8_t* at = destination.data() + static_cast<ptrdiff_t>(y) * rowBytes + static_cast<ptrdiff_t>(x) * 2;
      uint16_t got = 0;
      std::memcpy(&got, at, sizeof got);
      uint16_t expected = k_untouched * 0x101;
      if (x < asked.width && y < asked.height) {
        const sensor_at s = sensor_of(sensor, origin.x + asked.left + x, origin.y + asked.top + y);
        expected = static_cast<uint16_t>(simulated::sensor_value(frame, s.x, s.y + sensor.top, bits));
      }
      if (got == expected) continue;
      if (wrong++ == 0)
        first = " (at " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(got) + ", not " +
                std::to_string(expected) + ")";
    }
  }
  return wrong == 0 ? std::string{} : which + std::to_string(wrong) + " pixels are wrong" + first + "; ";
}

// Locks frame `frame` and checks that the host's pointer, row bytes and size give the turned
// sensor seen through the host's subarray, pixel by pixel.
std::string check_lock(const sim::zyra_host& host, void* camera, int32_t frame, const host_subarray& area,
                       const turned_sensor& sensor, int32_t bits) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = frame;
  const std::string which = "the lock of frame " + std::to_string(frame) + ": ";
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK) return which + "answered " + hex(locked) + "; ";
  if (record.width != area.hsize || record.height != area.vsize || record.data == nullptr ||
      record.rowBytes < area.hsize * k_pixelBytes)
    return which + std::to_string(record.width) + " x " + std::to_string(record.height) + " at " +
           std::to_string(record.rowBytes) + " bytes a row; ";
  int64_t wrong = 0;
  std::string first;
  const auto* data = static_cast<const uint8_t*>(record.data);
  for (int32_t y = 0; y < record.height; ++y) {
    for (int32_t x = 0; x < record.width; ++x) {
      uint16_t got = 0;
      std::memcpy(&got, data + static_cast<ptrdiff_t>(y) * record.rowBytes + static_cast<ptrdiff_t>(x) * 2, sizeof got);
      const sensor_at s = sensor_of(sensor, area.hpos + x, area.vpos + y);
      const auto expected = static_cast<uint16_t>(simulated::sensor_value(frame, s.x, s.y, bits));
      if (got == expected) continue;
      if (wrong++ == 0)
        first = " (at " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(got) + ", not " +
                std::to_string(expected) + ")";
    }
  }
  return wrong == 0 ? std::string{} : which + std::to_string(wrong) + " pixels are wrong" + first + "; ";
}

std::string reads(const sim::zyra_host& host, void* camera, const char* what, int32_t id, double expected) {
  const std::optional<double> value = host.get_property(camera, id);
  if (value == expected) return {};
  return std::string{what} + " reads " + (value ? std::to_string(*value) : std::string{"nothing"}) + ", not " +
         std::to_string(expected) + "; ";
}

// One orientation on an open camera: the host turns the image, sets its subarray in the turned
// image, reads the image size and subarray back, snaps and copies out every window of each frame.
std::string check_orientation(const sim::zyra_host& host, void* camera, const orientation_case& turn,
                              const host_subarray& area, int32_t width, int32_t height, int32_t bits,
                              bool alsoLocks = false) {
  std::string failure;
  failure +=
      expect_answer("orientation", host.set_property(camera, k_outputDataOrientation, turn.orientation), ZYRA_OK);
  failure += expect_answer("rotation", host.set_property(camera, k_outputDataRotation, turn.rotation), ZYRA_OK);
  failure += expect_answer("subarray mode", host.set_property(camera, k_subarrayMode, k_subarrayOn), ZYRA_OK);
  // From the corner, so that no step leaves the turned sensor.
  failure += expect_answer("subarray at 0", host.set_property(camera, k_subarrayHpos, 0), ZYRA_OK);
  failure += expect_answer("subarray at 0", host.set_property(camera, k_subarrayVpos, 0), ZYRA_OK);
  failure += expect_answer("subarray hsize", host.set_property(camera, k_subarrayHsize, area.hsize), ZYRA_OK);
  failure += expect_answer("subarray vsize", host.set_property(camera, k_subarrayVsize, area.vsize), ZYRA_OK);
  failure += expect_answer("subarray hpos", host.set_property(camera, k_subarrayHpos, area.hpos), ZYRA_OK);
  failure += expect_answer("subarray vpos", host.set_property(camera, k_subarrayVpos, area.vpos), ZYRA_OK);
  failure += reads(host, camera, "IMAGE WIDTH", k_imageWidth, area.hsize);
  failure += reads(host, camera, "IMAGE HEIGHT", k_imageHeight, area.vsize);
  failure += reads(host, camera, "SUBARRAY HPOS", k_subarrayHpos, area.hpos);
  failure += reads(host, camera, "SUBARRAY VPOS", k_subarrayVpos, area.vpos);
  failure += reads(host, camera, "SUBARRAY HSIZE", k_subarrayHsize, area.hsize);
  failure += reads(host, camera, "SUBARRAY VSIZE", k_subarrayVsize, area.vsize);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  if (failure.empty()) failure += simulated::wait_for_frames(host, camera, k_frames, info);
  const turned_sensor sensor{.width = width, .height = height, .code = turn.code};
  for (int32_t frame = 0; frame < k_frames && failure.empty(); ++frame) {
    for (const window& asked : windows_of(area.hsize, area.vsize))
      failure += check_window(host, camera, frame, asked, sensor, {area.hpos, area.vpos}, bits);
    if (alsoLocks) failure += check_lock(host, camera, frame, area, sensor, bits);
  }
  failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
  failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
  return failure.empty() ? failure : std::string{turn.name} + ": " + failure;
}

// A camera whose view offers the turns: its model, its sensor and the host's subarray. Where the
// model's view offers no quarter turns by itself, the module's option "enable.rotate" asks for them.
struct oriented_camera {
  const char* model;
  int32_t width;
  int32_t height;
  host_subarray area;
  bool asksForTurns;
};

constexpr oriented_camera k_orientedCameras[] = {
    {"Z6102-80", 640, 480, {48, 32, 192, 128}, false},
    // Cameras whose frame is wider than the host's window: the grabber mirrors whole lines.
    {"Z6125-49", 1000, 1000, {48, 64, 192, 128}, true},
    {"Z6116-16", 512, 512, {48, 64, 192, 128}, true},
    {"Z6105", 1280, 1024, {48, 64, 192, 128}, true},
    // A head that sends its lines mirrored.
    {"Z6116-15S", 128, 128, {16, 16, 64, 32}, true},
    // A head whose frame converts on the way out, though the grabber has turned it already: the
    // whole sensor, whose two halves read as one window; a window that a turn may move into the
    // lower half, read after its mirror image in the upper half; and one across the middle in every
    // turn, read as one block of lines. Its lines come in over ten taps, so the grabber turns the
    // window where it lies in the line.
    {"Z50145-20C", 2048, 2048, {0, 0, 2048, 2048}, true},
    {"Z50145-20C", 2048, 2048, {48, 64, 192, 128}, true},
    {"Z50145-20C", 2048, 2048, {960, 976, 192, 128}, true},
};

void ask_for_turns() {
  constexpr int32_t k_on = 1;
  platform::registry_key modules =
      platform::registry_key::create(platform::registry_root::local_machine, k_interfacesKey);
  modules.set("enable.rotate", platform::registry_type::dword,
              std::span(reinterpret_cast<const uint8_t*>(&k_on), sizeof k_on));
}

// Every orientation and quarter turn of each camera; the grabber turns each frame as it copies it
// into the module's buffers.
TEST(oriented_frames, each_orientation_turns_the_image_its_size_and_its_subarray) {
  for (const oriented_camera& each : k_orientedCameras) {
    std::string which{each.model};
    which.append(", subarray ").append(std::to_string(each.area.hsize)).append(" x ");
    which.append(std::to_string(each.area.vsize)).append(" at ").append(std::to_string(each.area.hpos));
    which.append(", ").append(std::to_string(each.area.vpos));
    SCOPED_TRACE(which);
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      if (each.asksForTurns) ask_for_turns();
      std::string failure;
      void* camera = simulated::open_only_camera(host, each.model, failure);
      if (camera == nullptr) return failure;
      const auto bits = static_cast<int32_t>(host.get_property(camera, k_bitPerChannel).value_or(0));
      for (const orientation_case& turn : k_orientations)
        failure += check_orientation(host, camera, turn, each.area, each.width, each.height, bits);
      return failure + simulated::close_camera(host, camera);
    });
  }
}

// A split view holds two views in each frame, the upper half's window first and the lower half's
// second, both of one size. The host places each view's window by that view's copies of the
// subarray position, in the coordinates of its turned image, and each view comes from that place on
// the turned sensor. The head's lines come in over ten taps, so the grabber turns each window where
// it lies in the line. A quarter turn keeps the views apart: each is its own half of the sensor,
// turned on its own, and the frame holds them one after the other at the turned width.
struct view_window {
  int32_t hpos;
  int32_t vpos;  // from the top of the view's half of the turned image
};

struct split_case {
  orientation_case turn;
  view_window views[2];
};

// Unturned, each view has a window of its own; turned, the two share one. The quarter turns are
// one of each transposing kind.
constexpr split_case k_splitCases[] = {
    {{"normal", 1, 0, 0}, {{48, 64}, {96, 32}}},        {{"mirror", 2, 0, 1}, {{96, 32}, {96, 32}}},
    {{"flip", 3, 0, 2}, {{96, 32}, {96, 32}}},          {{"normal, 90", 1, 90, 4}, {{96, 32}, {96, 32}}},
    {{"mirror, 90", 2, 90, 5}, {{96, 32}, {96, 32}}},   {{"normal, 270", 1, 270, 6}, {{96, 32}, {96, 32}}},
    {{"mirror, 270", 2, 270, 7}, {{96, 32}, {96, 32}}},
};

std::string place_views(const sim::zyra_host& host, void* camera, const host_subarray& size, const split_case& each) {
  constexpr int32_t k_viewIds[] = {0x01000000, 0x02000000};
  std::string failure;
  failure += expect_answer("hsize", host.set_property(camera, k_subarrayHsize, size.hsize), ZYRA_OK);
  failure += expect_answer("vsize", host.set_property(camera, k_subarrayVsize, size.vsize), ZYRA_OK);
  for (int32_t view = 0; view < 2; ++view) {
    const std::string which = "view " + std::to_string(view + 1);
    const view_window& at = each.views[view];
    failure += expect_answer((which + " hpos").c_str(),
                             host.set_property(camera, k_subarrayHpos | k_viewIds[view], at.hpos), ZYRA_OK);
    failure += expect_answer((which + " vpos").c_str(),
                             host.set_property(camera, k_subarrayVpos | k_viewIds[view], at.vpos), ZYRA_OK);
  }
  return failure;
}

TEST(oriented_frames, each_view_of_a_split_frame_comes_from_its_place_on_the_turned_sensor) {
  constexpr int32_t k_side = 2048;
  constexpr int32_t k_splitView = 14;
  constexpr uint32_t k_viewBits[] = {0x100000, 0x200000};
  constexpr host_subarray k_size{0, 0, 256, 128};
  for (const split_case& each : k_splitCases) {
    const orientation_case& turn = each.turn;
    SCOPED_TRACE(turn.name);
    in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      if (turn.code != 0) ask_for_turns();
      std::string failure;
      void* camera = simulated::open_only_camera(host, "Z50145-20C", failure);
      if (camera == nullptr) return failure;
      const auto bits = static_cast<int32_t>(host.get_property(camera, k_bitPerChannel).value_or(0));
      if (turn.code != 0) {
        failure +=
            expect_answer("orientation", host.set_property(camera, k_outputDataOrientation, turn.orientation), ZYRA_OK);
        failure += expect_answer("rotation", host.set_property(camera, k_outputDataRotation, turn.rotation), ZYRA_OK);
      }
      failure += expect_answer("subarray mode", host.set_property(camera, k_subarrayMode, k_subarrayOn), ZYRA_OK);
      failure += expect_answer("split view", host.set_property(camera, k_sensorMode, k_splitView), ZYRA_OK);
      // The views follow the sensor mode; their number is shown, not set.
      failure += reads(host, camera, "NUMBER OF VIEW", k_numberOfView, 2);
      failure +=
          expect_answer("setting NUMBER OF VIEW", host.set_property(camera, k_numberOfView, 1), ZYRAERR_NOTWRITABLE);
      failure += place_views(host, camera, k_size, each);
      failure += reads(host, camera, "IMAGE WIDTH", k_imageWidth, k_size.hsize);
      failure += reads(host, camera, "IMAGE HEIGHT", k_imageHeight, k_size.vsize);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
      failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      simulated::transfer_info info;
      if (failure.empty()) failure += simulated::wait_for_frames(host, camera, k_frames, info);
      const bool transposed = turn.code >= k_firstTransposed;
      for (int32_t frame = 0; frame < k_frames && failure.empty(); ++frame) {
        for (int32_t view = 0; view < 2 && failure.empty(); ++view) {
          const int32_t half = k_side / 2;
          turned_sensor sensor{.width = k_side, .height = k_side, .code = turn.code};
          image_origin origin{each.views[view].hpos, each.views[view].vpos + view * half};
          if (transposed) {
            sensor = {.width = k_side, .height = half, .code = turn.code, .top = view * half};
            origin = {each.views[view].hpos, each.views[view].vpos};
          }
          for (const window& asked : windows_of(k_size.hsize, k_size.vsize))
            failure += check_window(host, camera, frame, asked, sensor, origin, bits, k_viewBits[view]);
          if (!failure.empty())
            failure = "frame " + std::to_string(frame) + ", view " + std::to_string(view + 1) + ": " + failure;
        }
      }
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
      return failure + simulated::close_camera(host, camera);
    });
  }
}

// A snap of two split frames delivers both, every time: the camera sends two views in each frame,
// and the module counts frames, not views.
TEST(oriented_frames, a_two_frame_snap_in_split_view_delivers_both_frames) {
  constexpr int32_t k_splitView = 14;
  constexpr int32_t k_snaps = 10;
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "Z50145-20C", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("subarray mode", host.set_property(camera, k_subarrayMode, k_subarrayOn), ZYRA_OK);
    failure += expect_answer("split view", host.set_property(camera, k_sensorMode, k_splitView), ZYRA_OK);
    failure += place_views(host, camera, {0, 0, 256, 128}, k_splitCases[0]);
    for (int32_t snap = 0; snap < k_snaps && failure.empty(); ++snap) {
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
      failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      simulated::transfer_info info;
      if (failure.empty()) failure += simulated::wait_for_frames(host, camera, k_frames, info);
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
      if (!failure.empty()) failure = "snap " + std::to_string(snap) + ": " + failure + read_log(log);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

// A grabber that writes the frames straight into the module's buffers leaves them as the camera
// sends them, whole lines with the image at its region's place, and the module turns each window
// as it copies it out; a frame the host locks is read in place, or, when turned, as a turned copy.
// A few of the turns, one of each transposing kind among them.
TEST(oriented_frames, frames_captured_straight_into_the_buffers_are_turned_as_they_are_copied_out) {
  constexpr const char* k_directModel = "Z50117-22C-63";
  constexpr int32_t k_side = 2048;
  constexpr host_subarray k_area{48, 64, 192, 128};
  constexpr orientation_case k_some[] = {
      {"normal", 1, 0, 0}, {"mirror", 2, 0, 1}, {"flip", 3, 0, 2}, {"normal, 90", 1, 90, 4}, {"flip, 270", 3, 270, 5},
  };
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
    ask_for_turns();
    std::string failure;
    void* camera = simulated::open_only_camera(host, k_directModel, failure);
    if (camera == nullptr) return failure;
    const auto bits = static_cast<int32_t>(host.get_property(camera, k_bitPerChannel).value_or(0));
    for (const orientation_case& turn : k_some)
      failure += check_orientation(host, camera, turn, k_area, k_side, k_side, bits, true);
    // 0x1B40 hands the grabber the module's buffers to capture into.
    if (read_log(log).find(" 1B40 ") == std::string::npos) failure += "the frames were not captured straight in; ";
    return failure + simulated::close_camera(host, camera);
  });
}

// A camera of 12-bit samples, its frames copied out of the module's buffers: every window holds
// the sensor's samples whole.
TEST(oriented_frames, a_twelve_bit_camera_copies_out_its_samples_whole) {
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = simulated::open_only_camera(host, "directD001", failure);
    if (camera == nullptr) return failure;
    const auto bits = static_cast<int32_t>(host.get_property(camera, k_bitPerChannel).value_or(0));
    const auto width = static_cast<int32_t>(host.get_property(camera, k_imageWidth).value_or(0));
    const auto height = static_cast<int32_t>(host.get_property(camera, k_imageHeight).value_or(0));
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_frames), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    if (failure.empty()) failure += simulated::wait_for_frames(host, camera, k_frames, info);
    const turned_sensor sensor{.width = width, .height = height, .code = 0};
    for (int32_t frame = 0; frame < k_frames && failure.empty(); ++frame) {
      for (const window& asked : windows_of(width, height))
        failure += check_window(host, camera, frame, asked, sensor, {0, 0}, bits);
    }
    return failure + simulated::close_camera(host, camera);
  });
}

}  // namespace
}  // namespace zyra
