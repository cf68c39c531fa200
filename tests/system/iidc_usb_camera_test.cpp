// IIDC cameras on USB 2 through the module: each simulated model names itself with its texts as
// they come, and opens, closes and opens again; a defect-column list whose columns lie too close
// fails the open; frames carry the camera's counter and frame number from its records in both
// record layouts, and a camera without records is stamped on the host's clock; the presets of the
// sequential trigger reach their registers; a two-view camera keeps each view's exposure.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "camera_settings.h"
#include "module_process.h"
#include "platform/process.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;

constexpr int32_t k_snap = 0;
constexpr int32_t k_sequence = -1;
constexpr int32_t k_buffers = 4;
constexpr double k_timeScale = 0.1;  // the module's clocks, ten times real time

// Property ids as the host sends them.
constexpr int32_t k_triggerSource = 0x00100110;
constexpr int32_t k_triggerMode = 0x00100210;
constexpr int32_t k_presetCount = 0x00900010;
constexpr int32_t k_presetStart = 0x00900020;
constexpr int32_t k_presetGain = 0x00901000;      // element i at + 0x10 i
constexpr int32_t k_presetExposure = 0x00902000;  // element i at + 0x10 i
constexpr int32_t k_presetDelay = 0x00903000;
constexpr int32_t k_elementStep = 0x10;

// Property values.
constexpr double k_software = 3;
constexpr double k_sequential = 9;

// What the simulated camera's record says of frame n: its counter counts 10 ms a frame, in
// microseconds; its frame number is n.
constexpr int64_t k_recordPeriodUs = 10000;

void* open_camera(const sim::zyra_host& host, const char* cameras, std::string& failure,
                  const char* registerValues = "", const char* itemValues = "", const char* faults = "") {
  platform::set_environment("ZYRA_SIM_REGISTER_VALUES", registerValues);
  platform::set_environment("ZYRA_SIM_ITEM_VALUES", itemValues);
  platform::set_environment("ZYRA_SIM_IIDC_FAULTS", faults);
  platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : std::to_string(k_timeScale).c_str());
  return simulated::open_only_camera(host, cameras, failure);
}

// A camera whose test waits on triggered frames keeps real time: the view counts a frame lost when
// it comes later than its period and a margin of the module's clock, which a busy machine's
// simulated frames overrun at ten times real time.
void* open_real_time_camera(const sim::zyra_host& host, const char* cameras, std::string& failure) {
  platform::set_environment("ZYRA_SIM_REGISTER_VALUES", "");
  platform::set_environment("ZYRA_SIM_ITEM_VALUES", "");
  platform::set_environment("ZYRA_SIM_IIDC_FAULTS", "");
  platform::set_environment("ZYRA_TIME_SCALE", "1");
  return simulated::open_only_camera(host, cameras, failure);
}

// A snap into `buffers` buffers, waited out and stopped; what went wrong.
std::string snap_frames(const sim::zyra_host& host, void* camera, int32_t buffers) {
  std::string failure = expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, buffers), ZYRA_OK);
  failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, buffers, info);
  return failure + expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
}

// ---- Names ----

struct named_camera {
  const char* cameras;  // ZYRA_SIM_CAMERAS
  const char* model;    // what the host reads of the camera: the text as the camera gives it
  const char* version;
};

const named_camera k_namedCameras[] = {
    {"Z50117-22CU", "Z50117-22CU", "2.40"},
    {"Z50117-22CU@2.95", "Z50117-22CU", "2.95"},
    {"Z50117-22CU@4.10", "Z50117-22CU", "4.10"},
    {"Z50117-22CU=Z50117-22CU-A", "Z50117-22CU-A", "2.40"},
    {"Z50117-42U", "Z50117-42U", "1.00"},
    {"Z50117-52U", "Z50117-52U", "1.10"},
    {"Z50117-62U", "Z50117-62U", "2.10"},
    {"Z50117-50U-52", "Z50117-50U-52", "1.09"},
    {"Z50117-50U-52@1.10", "Z50117-50U-52", "1.10"},
    {"Z50117-50U-54", "Z50117-50U-54", "1.00"},
    {"Z50117NZ1U", "Z50117NZ1U", "1.00"},
    {"Z50112-505", "Z50112-505", "1.00"},
    {"Z50142-01", "Z50142-01", "1.00"},
    {"Z50142-01@1.01", "Z50142-01", "1.01"},
    {"Z50117-36U", "Z50117-36U", "1.10"},
    {"Z50117-57U-50", "Z50117-57U-50", "1.00"},
    {"Z50131-03", "Z50131-03", "1.00"},
    {"Z50131-52", "Z50131-52", "1.00"},
    {"Z50131-52@0.95", "Z50131-52", "0.95"},
    {"Z50154-51U", "Z50154-51U", "1.00"},
    {"Z50154-51U@0.95", "Z50154-51U", "0.95"},
    {"IIDC2-based-USB", "VANTREL IIDC2 Based Camera", "1.00"},
    // A text no row of the model table has opens with the defaults, on any bus.
    {"Z59002-01", "Z59002-01", "1.00"},
    {"Z59002-01=Vantrel Z59002-01", "Vantrel Z59002-01", "1.00"},
};

std::string check_texts(const sim::zyra_host& host, void* camera, const named_camera& row) {
  std::string failure;
  for (const auto& [id, wanted] :
       {std::pair{ZYRASTR_MODEL, row.model}, std::pair{ZYRASTR_VENDOR, "Vantrel"},
        std::pair{ZYRASTR_CAMERAID, "000001"}, std::pair{ZYRASTR_CAMERAVERSION, row.version}}) {
    const std::string text = host.camera_text(camera, id);
    if (text != wanted) failure += "text " + hex(id) + " is \"" + text + "\", not \"" + wanted + "\"; ";
  }
  return failure;
}

TEST(iidc_usb_camera, every_model_names_itself_with_its_texts_and_opens_closes_and_opens_again) {
  for (const named_camera& row : k_namedCameras) {
    SCOPED_TRACE(row.cameras);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_camera(host, row.cameras, failure);
      if (camera == nullptr) return failure;
      failure += check_texts(host, camera, row);
      failure += expect_answer("close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("open again", request(host, camera, ZYRAFN_DEV_OPEN), ZYRA_OK);
      failure += check_texts(host, camera, row);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// ---- Trigger delay ----

// TRIGGER DELAY rounds a host's value up to its step: the camera's own, unless the model sets a
// finer one, as "Z50117-36U" does from firmware 1.05 on.
struct delay_case {
  const char* cameras;
  double written;
  double read;
};

constexpr int32_t k_triggerDelay = 0x00100260;
const delay_case k_delayCases[] = {
    {"Z50117-36U", 0.00012, 0.00012},
    {"Z50117-36U", 0.0001205, 0.000121},
    {"Z50117-42U", 0.00012, 0.0002},
};

TEST(iidc_usb_camera, the_trigger_delay_rounds_up_to_the_models_own_step_where_it_has_one) {
  for (const delay_case& row : k_delayCases) {
    SCOPED_TRACE(std::string(row.cameras) + " " + std::to_string(row.written));
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_camera(host, row.cameras, failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("delay", host.set_property(camera, k_triggerDelay, row.written), ZYRA_OK);
      failure += simulated::reads(host, camera, k_triggerDelay, row.read);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// ---- Defect columns ----

// The line cameras send their defect columns to the grabber at open; columns must lie at least 3
// apart, inside the sensor's width, with their second value inside its height.
struct defect_case {
  const char* what;
  const char* registers;  // ZYRA_SIM_REGISTER_VALUES over the camera's own list of 10 and 20
  int32_t answer;
};

const defect_case k_defectCases[] = {
    {"columns 3 apart", "0xF0E01104=0xA0000;0xF0E01108=0xD0000", ZYRA_OK},
    {"columns 2 apart", "0xF0E01104=0xA0000;0xF0E01108=0xC0000", static_cast<int32_t>(0x83001007u)},
    {"columns out of order but apart", "0xF0E01104=0x140000;0xF0E01108=0xA0000", ZYRA_OK},
    {"the first column", "0xF0E01104=0x0", static_cast<int32_t>(0x83001007u)},
    {"the last column", "0xF0E01104=0x7FF0000", static_cast<int32_t>(0x83001007u)},
    {"a second value below the sensor", "0xF0E01104=0xA0040", static_cast<int32_t>(0x83001007u)},
    {"no list", "0xF0E010C0=0", ZYRA_OK},
    {"a list of another format", "0xF0E01100=0x20002;0xF0E01104=0xA0000;0xF0E01108=0xB0000", ZYRA_OK},
};

TEST(iidc_usb_camera, a_defect_column_list_with_columns_too_close_fails_the_open) {
  for (const defect_case& row : k_defectCases) {
    SCOPED_TRACE(row.what);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      platform::set_environment("ZYRA_SIM_REGISTER_VALUES", row.registers);
      void* camera = simulated::find_only_camera(host, "Z50131-03", failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("open", request(host, camera, ZYRAFN_DEV_OPEN), row.answer);
      request(host, camera, ZYRAFN_DEV_CLOSE);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// ---- Frames and their stamps ----

// A camera's frames in a sequence, with the stamps they carry: the camera's counter and frame
// number from its records, or the host's clock without them.
struct stamped_camera {
  const char* what;
  const char* cameras;
  const char* items;  // ZYRA_SIM_ITEM_VALUES
  int32_t width;
  int32_t height;
  enum class stamps { device, host, none } stamped;
};

const stamped_camera k_stampedCameras[] = {
    {"big-endian records", "Z50117-22CU", "", 2048, 2048, stamped_camera::stamps::device},
    {"little-endian records", "Z50117-50U-52@1.10", "", 1360, 1024, stamped_camera::stamps::device},
    {"records of the old layout", "Z50117-50U-52", "", 1360, 1024, stamped_camera::stamps::device},
    // The four-tap models send 2048 x 64; their early firmware sends its 320 x 256 image as
    // 640 x 128, two rows side by side.
    {"four taps", "Z50131-52", "", 2048, 64, stamped_camera::stamps::device},
    {"four taps, early firmware", "Z50131-52@0.95", "", 640, 128, stamped_camera::stamps::device},
    {"four taps of the other model, early firmware", "Z50154-51U@0.95", "", 640, 128, stamped_camera::stamps::device},
    {"no records", "Z50117-22CU", "020072B2=0", 2048, 2048, stamped_camera::stamps::host},
    // Records of 8 bytes hold neither the counter nor the frame number: the frames come unstamped.
    {"records too short for their stamps", "Z50117-22CU", "020072B2=8", 2048, 2048, stamped_camera::stamps::none},
};

std::string check_stamps(const sim::zyra_host& host, void* camera, const stamped_camera& row, int32_t index,
                         int64_t frame, int64_t& stampUs) {
  zyraframe record{};
  record.size = sizeof record;
  record.frame = index;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  const std::string which = "frame " + std::to_string(index) + ": ";
  if (locked != ZYRA_OK) return which + "the lock answered " + hex(locked) + "; ";
  if (record.width != row.width || record.height != row.height)
    return which + std::to_string(record.width) + " x " + std::to_string(record.height) + "; ";
  // The set-up chooses the camera's 16-bit coding, which carries its 12-bit samples.
  constexpr int32_t k_mono16 = 2;
  std::string failure = simulated::check_sensor_pixels(record, frame, {.bits = record.pixelType == k_mono16 ? 12 : 8});
  stampUs = int64_t{record.stampSeconds} * 1000000 + record.stampMicroseconds;
  if ((stampUs > 0) != (row.stamped != stamped_camera::stamps::none))
    failure += which + "stamped " + std::to_string(stampUs) + "; ";
  if (row.stamped == stamped_camera::stamps::device && record.frameStamp != (frame & 0xFFFF))
    failure += which + "numbered " + std::to_string(record.frameStamp) + "; ";
  return failure;
}

TEST(iidc_usb_camera, frames_carry_the_cameras_counter_and_frame_number_or_host_stamps_without_records) {
  for (const stamped_camera& row : k_stampedCameras) {
    SCOPED_TRACE(row.what);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_camera(host, row.cameras, failure, "", row.items);
      if (camera == nullptr) return failure;
      failure += snap_frames(host, camera, k_buffers);
      if (!failure.empty()) return failure;
      int64_t first = 0;
      int64_t second = 0;
      failure += check_stamps(host, camera, row, 0, 0, first);
      failure += check_stamps(host, camera, row, 1, 1, second);
      // The camera's counter moves 10 ms a frame; the host's clock runs ten times faster here.
      if (row.stamped == stamped_camera::stamps::device && second - first != k_recordPeriodUs)
        failure += "frames are stamped " + std::to_string(second - first) + " us apart; ";
      if (row.stamped == stamped_camera::stamps::host && second - first == k_recordPeriodUs)
        failure += "frames carry the camera's counter; ";
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// The grabber reports its frames from a thread of its own, which can fall behind the copy: the
// copy then finds a frame in the grabber's ring before its event. Here frame 1's events are held
// back, and frame 2's event has the copy take frames 1 and 2 at once. Each still carries its own
// record, and a camera without records stamps each on the host's clock.
TEST(iidc_usb_camera, a_frame_the_copy_reaches_before_its_event_keeps_its_own_stamp) {
  constexpr const stamped_camera* k_rows[] = {&k_stampedCameras[2], &k_stampedCameras[6]};
  constexpr uint64_t k_onlyChannel = 0x5A000001;
  constexpr int32_t k_frames = 3;
  for (const stamped_camera* row : k_rows) {
    SCOPED_TRACE(row->what);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_camera(host, row->cameras, failure, "", row->items);
      const simulated::bridge_controls bridge;
      if (camera == nullptr || !bridge.complete()) return failure + "no camera, or the bridge's test entries; ";
      bridge.manual(1);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
      failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
      simulated::transfer_info info;
      if (bridge.step(k_onlyChannel, 1) != 1) failure += "frame 0 was not delivered; ";
      failure += simulated::wait_for_frames(host, camera, 1, info);
      failure += expect_answer("late events", bridge.fault(k_onlyChannel, BRGSIM_LATE_EVENTS, 0), 1);
      if (bridge.step(k_onlyChannel, 2) != 2) failure += "frames 1 and 2 were not delivered; ";
      failure += simulated::wait_for_frames(host, camera, k_frames, info);
      bridge.manual(0);
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      if (!failure.empty()) return failure;
      int64_t previous = 0;
      for (int32_t frame = 0; frame < k_frames; ++frame) {
        int64_t stampUs = 0;
        failure += check_stamps(host, camera, *row, frame, frame, stampUs);
        if (frame > 0 && row->stamped == stamped_camera::stamps::device && stampUs - previous != k_recordPeriodUs)
          failure += "frame " + std::to_string(frame) + " is stamped " + std::to_string(stampUs - previous) +
                     " us after the one before; ";
        if (frame > 0 && row->stamped == stamped_camera::stamps::host && stampUs < previous)
          failure += "frame " + std::to_string(frame) + " is stamped before the one before; ";
        previous = stampUs;
      }
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// A camera that counts its exposure in whole milliseconds starts at its own 13 ms, though its
// float register holds a hair more: the open keeps it on its millisecond.
TEST(iidc_usb_camera, a_whole_millisecond_camera_opens_at_its_own_start_exposure) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr int32_t k_exposureTime = 0x001F0110;
    constexpr double k_startExposure = 0.013;
    std::string failure;
    void* camera = open_camera(host, "Z50112-505", failure);
    if (camera == nullptr) return failure;
    failure += simulated::reads(host, camera, k_exposureTime, static_cast<double>(static_cast<float>(k_startExposure)));
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// The USB models' timing gives their shortest exposure, a time no float holds exactly; the camera
// keeps each exposure in a float register, so the range a host reads ends on floats within it,
// and a time set at its minimum reads back within the range. In split view the two-view copy
// shows the same.
TEST(iidc_usb_camera, an_exposure_range_from_the_timing_model_ends_on_floats) {
  struct range_case {
    const char* camera;
    double sensorMode;
    bool setMinimum;
  };
  constexpr range_case k_cases[] = {{"Z50117-22CU", 1, true}, {"Z50117-42U", 1, true}, {"Z50117-42U", 14, true}};
  constexpr int32_t k_exposureTime = 0x001F0110;
  constexpr int32_t k_sensorMode = 0x00400210;
  const auto is_float = [](double x) { return x == static_cast<double>(static_cast<float>(x)); };
  for (const range_case& row : k_cases) {
    SCOPED_TRACE(std::string(row.camera) + " mode " + std::to_string(row.sensorMode));
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_camera(host, row.camera, failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("sensor mode", host.set_property(camera, k_sensorMode, row.sensorMode), ZYRA_OK);
      zyra_propattr attr{.size = sizeof(zyra_propattr), .id = k_exposureTime};
      failure += expect_answer(
          "attributes", request(host, camera, ZYRAFN_PROP_GETATTR, k_exposureTime, &attr, sizeof attr), sizeof attr);
      if (!is_float(attr.min) || !is_float(attr.max))
        failure += "the range " + std::to_string(attr.min) + " to " + std::to_string(attr.max) + " is not of floats; ";
      if (row.setMinimum) {
        failure += expect_answer("set the minimum", host.set_property(camera, k_exposureTime, attr.min), ZYRA_OK);
        const std::optional<double> read = host.get_property(camera, k_exposureTime);
        if (!read || *read < attr.min || *read > attr.max)
          failure += "the minimum reads back as " + (read ? std::to_string(*read) : std::string("nothing")) + "; ";
      }
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// ---- Split view ----

// What a host reads of the frame-size properties in split view, by view: each view's copy counts
// one view of 2048 x 1024 at the depth, the pair's read both views, and every view's frames start
// at their buffer's first byte.
std::string expect_view_bytes(const sim::zyra_host& host, void* camera) {
  constexpr int32_t k_view1 = 0x01000000;
  constexpr int32_t k_view2 = 0x02000000;
  constexpr int32_t k_imageFramebytes = 0x00420240;
  constexpr int32_t k_imageTopOffset = 0x00420250;
  constexpr int32_t k_bufferFramebytes = 0x00420340;
  constexpr int32_t k_bufferTopOffset = 0x00420350;
  constexpr int32_t k_bitPerChannel = 0x00420130;
  constexpr int32_t k_fewestBits = 8;
  const std::optional<double> bits = host.get_property(camera, k_bitPerChannel);
  if (!bits) return "BIT PER CHANNEL does not read; ";
  const double sampleBytes = *bits > k_fewestBits ? 2 : 1;
  const double viewBytes = 2048.0 * 1024 * sampleBytes;
  const simulated::property_setting k_reads[] = {
      {k_imageFramebytes, 2 * viewBytes},
      {k_imageFramebytes | k_view1, viewBytes},
      {k_imageFramebytes | k_view2, viewBytes},
      {k_bufferFramebytes, 2 * viewBytes},
      {k_bufferFramebytes | k_view1, viewBytes},
      {k_bufferFramebytes | k_view2, viewBytes},
      {k_imageTopOffset, 0},
      {k_imageTopOffset | k_view1, 0},
      {k_imageTopOffset | k_view2, 0},
      {k_bufferTopOffset, 0},
      {k_bufferTopOffset | k_view1, 0},
      {k_bufferTopOffset | k_view2, 0},
  };
  std::string failure;
  for (const simulated::property_setting& each : k_reads)
    failure += simulated::reads(host, camera, each.id, each.value);
  return failure;
}

// In split view the camera sends its two views one below the other, each of the size its
// registers give: 2048 x 1024, both from the sensor's top row as the open leaves them. The host
// reads each view's frame bytes and locks each view of the frame.
TEST(iidc_usb_camera, split_view_gives_both_views_one_below_the_other) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr int32_t k_sensorMode = 0x00400210;
    constexpr double k_splitView = 14;
    constexpr int32_t k_viewWidth = 2048;
    constexpr int32_t k_viewHeight = 1024;
    std::string failure;
    void* camera = open_camera(host, "Z50117-42U", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("split view", host.set_property(camera, k_sensorMode, k_splitView), ZYRA_OK);
    failure += expect_view_bytes(host, camera);
    failure += snap_frames(host, camera, 2);
    if (!failure.empty()) return failure;
    constexpr uint32_t k_viewOption[] = {0x100000, 0x200000};  // the lock of view 1, of view 2
    constexpr int32_t k_mono16 = 2;
    for (int32_t index = 0; index < 2; ++index) {
      zyraframe view{};
      view.size = sizeof view;
      view.option = k_viewOption[index];
      const std::string which = "view " + std::to_string(index + 1) + ": ";
      if (const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &view, sizeof view);
          locked != ZYRA_OK) {
        failure += which + "the lock answered " + hex(locked) + "; ";
        continue;
      }
      if (view.width != k_viewWidth || view.height != k_viewHeight) {
        failure += which + std::to_string(view.width) + " x " + std::to_string(view.height) + "; ";
        continue;
      }
      const std::string wrong = simulated::check_sensor_pixels(view, 0, {.bits = view.pixelType == k_mono16 ? 12 : 8});
      if (!wrong.empty()) failure += which + wrong;
    }
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// ---- The two views' exposures ----

constexpr int32_t k_exposureTime = 0x001F0110;
constexpr int32_t k_firstView = 0x01000000;
constexpr int32_t k_secondView = 0x02000000;
constexpr int32_t k_sensorModeId = 0x00400210;
constexpr double k_areaMode = 1;
constexpr double k_splitViewMode = 14;

double as_float(double seconds) { return static_cast<double>(static_cast<float>(seconds)); }

// The two-view camera's first view is its own exposure: outside split view a time is taken and
// reads back as the float the camera holds, and split view starts both views from it.
TEST(iidc_usb_camera, a_two_view_camera_takes_its_exposure_outside_split_view) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr double k_seconds = 0.0123;
    std::string failure;
    void* camera = open_camera(host, "Z50117-42U", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("area mode", host.set_property(camera, k_sensorModeId, k_areaMode), ZYRA_OK);
    failure += expect_answer("exposure", host.set_property(camera, k_exposureTime, k_seconds), ZYRA_OK);
    failure += simulated::reads(host, camera, k_exposureTime, as_float(k_seconds));
    failure += expect_answer("split view", host.set_property(camera, k_sensorModeId, k_splitViewMode), ZYRA_OK);
    failure += simulated::reads(host, camera, k_exposureTime | k_firstView, as_float(k_seconds));
    failure += simulated::reads(host, camera, k_exposureTime | k_secondView, as_float(k_seconds));
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// In split view each view keeps its own exposure; while they differ the shared value answers that
// it is by view, and once they are equal it reads their time.
TEST(iidc_usb_camera, split_view_keeps_each_views_exposure_and_flags_when_they_differ) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = open_camera(host, "Z50117-42U", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("split view", host.set_property(camera, k_sensorModeId, k_splitViewMode), ZYRA_OK);
    failure += expect_answer("view 1", host.set_property(camera, k_exposureTime | k_firstView, 0.01), ZYRA_OK);
    failure += expect_answer("view 2", host.set_property(camera, k_exposureTime | k_secondView, 0.02), ZYRA_OK);
    failure += simulated::reads(host, camera, k_exposureTime | k_firstView, as_float(0.01));
    failure += simulated::reads(host, camera, k_exposureTime | k_secondView, as_float(0.02));
    int32_t answer = ZYRA_OK;
    host.get_property(camera, k_exposureTime, &answer);
    failure += expect_answer("the shared exposure while the views differ", answer, ZYRAERR_VALUEBYVIEW);
    failure += expect_answer("view 1 again", host.set_property(camera, k_exposureTime | k_firstView, 0.02), ZYRA_OK);
    failure += simulated::reads(host, camera, k_exposureTime, as_float(0.02));
    failure += expect_answer("both views", host.set_property(camera, k_exposureTime, 0.03), ZYRA_OK);
    failure += simulated::reads(host, camera, k_exposureTime | k_firstView, as_float(0.03));
    failure += simulated::reads(host, camera, k_exposureTime | k_secondView, as_float(0.03));
    failure += simulated::reads(host, camera, k_exposureTime, as_float(0.03));
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// A time for both views that the second view's register refuses leaves both views as they were:
// the first view's register, already written, is put back, and the host hears the value refused.
TEST(iidc_usb_camera, a_refused_view_exposure_puts_both_registers_back) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    // The open starts the second view's register from the camera's exposure and the first set
    // writes it again: the third write fails.
    const std::string faults = "0x3128#3:" + std::to_string(static_cast<uint32_t>(ZYRAERR_INVALIDPARAM));
    std::string failure;
    void* camera = open_camera(host, "Z50117-42U", failure, "", "", faults.c_str());
    if (camera == nullptr) return failure;
    failure += expect_answer("area mode", host.set_property(camera, k_sensorModeId, k_areaMode), ZYRA_OK);
    failure += expect_answer("exposure", host.set_property(camera, k_exposureTime, 0.01), ZYRA_OK);
    failure += expect_answer("refused exposure", host.set_property(camera, k_exposureTime, 0.03), ZYRAERR_INVALIDVALUE);
    failure += expect_answer("split view", host.set_property(camera, k_sensorModeId, k_splitViewMode), ZYRA_OK);
    failure += simulated::reads(host, camera, k_exposureTime | k_firstView, as_float(0.01));
    failure += simulated::reads(host, camera, k_exposureTime | k_secondView, as_float(0.01));
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// ---- Frame bundles ----

// Four frames of 2048 x 256 a bundle: each buffer frame holds four camera frames one below the
// other, a bundle step apart, and takes the records of all four: its number is that of its first
// camera frame, and its stamp moves four camera periods a bundle.
TEST(iidc_usb_camera, a_bundle_holds_its_camera_frames_and_takes_their_records) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr int32_t k_subarrayMode = 0x00402150;
    constexpr int32_t k_subarrayVsize = 0x00402140;
    constexpr int32_t k_bundleMode = 0x00421010;
    constexpr int32_t k_bundleNumber = 0x00421020;
    constexpr int32_t k_bundleStepBytes = 0x00421040;
    constexpr double k_on = 2;
    constexpr int32_t k_width = 2048;
    constexpr int32_t k_lines = 256;
    constexpr int32_t k_frames = 4;
    constexpr int32_t k_stepBytes = k_width * 2 * k_lines;  // 16-bit samples, no records in the image
    std::string failure;
    void* camera = open_camera(host, "Z50117-22CU", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("subarray", host.set_property(camera, k_subarrayMode, k_on), ZYRA_OK);
    failure += expect_answer("lines", host.set_property(camera, k_subarrayVsize, k_lines), ZYRA_OK);
    failure += expect_answer("bundles", host.set_property(camera, k_bundleMode, k_on), ZYRA_OK);
    failure += expect_answer("frames", host.set_property(camera, k_bundleNumber, k_frames), ZYRA_OK);
    failure += simulated::reads(host, camera, k_bundleStepBytes, k_stepBytes);
    failure += snap_frames(host, camera, 2);
    if (!failure.empty()) return failure;
    int64_t stampsUs[2] = {0, 0};
    for (int32_t bundle = 0; bundle < 2; ++bundle) {
      zyraframe record{};
      record.size = sizeof record;
      record.frame = bundle;
      const std::string which = "bundle " + std::to_string(bundle) + ": ";
      if (const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
          locked != ZYRA_OK)
        return which + "the lock answered " + hex(locked);
      if (record.width != k_width || record.height != k_lines)
        failure += which + std::to_string(record.width) + " x " + std::to_string(record.height) + "; ";
      for (int32_t part = 0; part < k_frames; ++part) {
        zyraframe image = record;
        image.data = static_cast<uint8_t*>(record.data) + int64_t{k_stepBytes} * part;
        failure += simulated::check_sensor_pixels(image, int64_t{bundle} * k_frames + part, {.bits = 12});
      }
      if (record.frameStamp != bundle * k_frames)
        failure += which + "numbered " + std::to_string(record.frameStamp) + "; ";
      stampsUs[bundle] = int64_t{record.stampSeconds} * 1000000 + record.stampMicroseconds;
    }
    if (stampsUs[1] - stampsUs[0] != k_frames * k_recordPeriodUs)
      failure += "bundles are stamped " + std::to_string(stampsUs[1] - stampsUs[0]) + " us apart; ";
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// ---- Sequential trigger ----

constexpr const char* k_setBlock = "1C11";

// The register a request log line wrote, and its word; none for another line.
struct register_write {
  uint64_t offset;
  uint32_t word;
};
std::vector<register_write> register_writes(const std::string& log) {
  std::vector<register_write> writes;
  for (const logged_request& each : logged_requests(log)) {
    unsigned long long offset = 0;
    unsigned int word = 0;
    const size_t at = each.words.find("address=");
    if (each.code != k_setBlock || at == std::string::npos) continue;
    if (std::sscanf(each.words.c_str() + at, "address=0x%llX value=0x%X", &offset, &word) == 2)
      writes.push_back({offset, word});
  }
  return writes;
}

std::optional<uint32_t> last_register_write(const std::string& log, uint64_t offset) {
  std::optional<uint32_t> word;
  for (const register_write& each : register_writes(log))
    if (each.offset == offset) word = each.word;
  return word;
}

// With 4 presets at most, preset i keeps its gain at 0x5100 + 4 i, its exposure at 0x5110 + 4 i and
// its delay at 0x5120 + 4 i; the count and start index go into 0x5000, the mode into its bit 30.
TEST(iidc_usb_camera, a_sequential_trigger_steps_through_presets_written_to_their_registers) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = open_real_time_camera(host, "Z50117-50U-54", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("software", host.set_property(camera, k_triggerSource, k_software), ZYRA_OK);
    failure += expect_answer("sequential", host.set_property(camera, k_triggerMode, k_sequential), ZYRA_OK);
    failure += expect_answer("count", host.set_property(camera, k_presetCount, 3), ZYRA_OK);
    failure += expect_answer("start", host.set_property(camera, k_presetStart, 1), ZYRA_OK);
    const double exposures[] = {0.01, 0.02, 0.03};
    for (int32_t i = 0; i < 3; ++i) {
      failure += expect_answer("exposure",
                               host.set_property(camera, k_presetExposure + k_elementStep * i, exposures[i]), ZYRA_OK);
      failure += expect_answer("gain", host.set_property(camera, k_presetGain + k_elementStep * i, 10 + i), ZYRA_OK);
      failure +=
          expect_answer("delay", host.set_property(camera, k_presetDelay + k_elementStep * i, 0.001 * i), ZYRA_OK);
    }
    const std::string written = read_log(log);
    for (uint32_t i = 0; i < 3; ++i) {
      const auto exposure = last_register_write(written, 0x5110 + 4 * i);
      if (exposure != std::bit_cast<uint32_t>(static_cast<float>(exposures[i])))
        failure +=
            "exposure " + std::to_string(i) + " went as " + hex(static_cast<int32_t>(exposure.value_or(0))) + "; ";
      if (last_register_write(written, 0x5100 + 4 * i) != 10 + i) failure += "gain " + std::to_string(i) + "; ";
      if (last_register_write(written, 0x5120 + 4 * i) != std::bit_cast<uint32_t>(static_cast<float>(0.001 * i)))
        failure += "delay " + std::to_string(i) + "; ";
    }
    const std::optional<uint32_t> control = last_register_write(written, 0x5000);
    if (!control || (*control & 0xFFFF) != 0x0301 || (*control & 0x40000000u) == 0)
      failure += "the control register went as " + hex(static_cast<int32_t>(control.value_or(0))) + "; ";
    failure += simulated::reads(host, camera, k_presetExposure + k_elementStep, 0.02);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    for (int32_t frame = 0; frame < 3; ++frame) {
      failure += expect_answer("trigger", request(host, camera, ZYRAFN_CAP_FIRETRIGGER), ZYRA_OK);
      simulated::transfer_info info;
      failure += simulated::wait_for_frames(host, camera, frame + 1, info);
    }
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// ---- On-camera calibration ----

// A dark calibration capture starts the camera's calibration through its register, ends with
// CAMERA STATUS CALIBRATION DONE and switches SUBTRACT back ON.
TEST(iidc_usb_camera, a_dark_calibration_ends_done_with_the_subtraction_on_again) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr int32_t k_captureMode = 0x00380410;
    constexpr int32_t k_subtract = 0x00380210;
    constexpr int32_t k_calibrationStatus = 0x004D1130;
    constexpr double k_darkCalibration = 2;
    constexpr double k_done = 1;
    constexpr double k_notYet = 2;
    constexpr double k_subtractOn = 2;
    std::string failure;
    void* camera = open_camera(host, "Z50142-01@1.01", failure);
    if (camera == nullptr) return failure;
    failure += simulated::reads(host, camera, k_calibrationStatus, k_notYet);
    failure += expect_answer("dark", host.set_property(camera, k_captureMode, k_darkCalibration), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::comes_true([&] { return host.get_property(camera, k_calibrationStatus).value_or(0) == k_done; });
    failure += simulated::reads(host, camera, k_calibrationStatus, k_done);
    failure += simulated::reads(host, camera, k_subtract, k_subtractOn);
    const std::optional<uint32_t> start = last_register_write(read_log(log), 0x1194);
    if (!start || (*start & 0x80000000u) == 0) failure += "the calibration was not started; ";
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// ---- On-camera corrections ----

// The cameras that correct on the camera take SUBTRACT, SUBTRACT OFFSET and SHADING CORRECTION
// while they read an area, each written to its register: 0x1190 carries the subtraction in bit 23
// and the offset in its low bits, 0x1198 the shading in bit 23. Once a shading calibration has
// finished, STORE SHADING DATA TO MEMORY 1 keeps it in the first memory: bit 15 of 0x119C, with
// store index 0 in bits 14-8.
TEST(iidc_usb_camera, a_camera_that_corrects_itself_takes_its_corrections_and_stores_a_calibration) {
  constexpr int32_t k_subtract = 0x00380210;
  constexpr int32_t k_subtractOffset = 0x00380240;
  constexpr int32_t k_shading = 0x00380310;
  constexpr int32_t k_storeShading = 0x00380330;
  constexpr int32_t k_captureMode = 0x00380410;
  constexpr int32_t k_calibrationStatus = 0x004D1130;
  constexpr double k_on = 2;
  constexpr double k_shadingCalibration = 3;
  constexpr double k_normalData = 1;
  constexpr double k_done = 1;
  constexpr uint32_t k_switchBit = 1u << 23;
  constexpr uint32_t k_offsetBits = 0x3FFFFF;
  constexpr uint32_t k_storeBit = 1u << 15;
  constexpr uint32_t k_storeIndexBits = 0x7F00;
  for (const char* cameras : {"Z50131-03", "Z50154-51U", "Z50142-01@1.01"}) {
    SCOPED_TRACE(cameras);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = open_camera(host, cameras, failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("subtract", host.set_property(camera, k_subtract, k_on), ZYRA_OK);
      failure += expect_answer("offset", host.set_property(camera, k_subtractOffset, 100), ZYRA_OK);
      failure += simulated::reads(host, camera, k_subtractOffset, 100);
      failure += expect_answer("shading", host.set_property(camera, k_shading, k_on), ZYRA_OK);
      failure += simulated::reads(host, camera, k_shading, k_on);
      const std::string written = read_log(log);
      const std::optional<uint32_t> subtract = last_register_write(written, 0x1190);
      if (!subtract || (*subtract & k_switchBit) == 0 || (*subtract & k_offsetBits) != 100)
        failure += "the subtraction went as " + hex(static_cast<int32_t>(subtract.value_or(0))) + "; ";
      const std::optional<uint32_t> shading = last_register_write(written, 0x1198);
      if (!shading || (*shading & k_switchBit) == 0)
        failure += "the shading went as " + hex(static_cast<int32_t>(shading.value_or(0))) + "; ";
      failure += expect_answer("calibrate", host.set_property(camera, k_captureMode, k_shadingCalibration), ZYRA_OK);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
      failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      simulated::comes_true([&] { return host.get_property(camera, k_calibrationStatus).value_or(0) == k_done; });
      failure += simulated::reads(host, camera, k_calibrationStatus, k_done);
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      failure += expect_answer("normal", host.set_property(camera, k_captureMode, k_normalData), ZYRA_OK);
      failure += expect_answer("store", host.set_property(camera, k_storeShading, 1), ZYRA_OK);
      const std::optional<uint32_t> store = last_register_write(read_log(log), 0x119C);
      if (!store || (*store & k_storeBit) == 0 || (*store & k_storeIndexBits) != 0)
        failure += "the store went as " + hex(static_cast<int32_t>(store.value_or(0))) + "; ";
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// ---- Focus measurement ----

// The value of the last block write of `item`: the first eight bytes of its record, in host order.
std::optional<uint64_t> last_block_value(const std::string& log, const std::string& item) {
  std::optional<uint64_t> value;
  for (const logged_request& each : logged_requests(log)) {
    const size_t at = each.words.find("data=");
    if (each.item != item || at == std::string::npos || each.words.size() < at + 5 + 16) continue;
    uint64_t word = 0;
    for (int32_t byte = 7; byte >= 0; --byte)
      word = (word << 8) | std::stoull(each.words.substr(at + 5 + 2 * byte, 2), nullptr, 16);
    value = word;
  }
  return value;
}

// A focus capture starts the camera's measurement through the focus register's block item: the
// start bit 31, FINE in bits 28-30, the data kind (VARDATA 2 is kind 1) in bits 24-27, the imaging
// bit 23 for KVX FOCUS IMAGING, GETFNUM in bits 8-22 and OUTFNUM in bits 0-7.
TEST(iidc_usb_camera, a_focus_capture_starts_the_cameras_measurement_with_its_settings) {
  constexpr int32_t k_captureMode = 0x00380410;
  constexpr int32_t k_focusMode = 0x004F0010;
  constexpr int32_t k_focusVardata = 0x004F0020;
  constexpr int32_t k_focusFrames = 0x004F0040;
  constexpr int32_t k_focusOutputs = 0x004F0050;
  constexpr double k_fine = 2;
  struct focus_case {
    double captureMode;
    uint32_t word;
  };
  for (const focus_case& row : {focus_case{7, 0x9180C807u}, focus_case{6, 0x9100C807u}}) {
    SCOPED_TRACE(row.captureMode);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = open_camera(host, "Z50117NZ1U", failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("capture mode", host.set_property(camera, k_captureMode, row.captureMode), ZYRA_OK);
      failure += expect_answer("fine", host.set_property(camera, k_focusMode, k_fine), ZYRA_OK);
      failure += expect_answer("vardata", host.set_property(camera, k_focusVardata, 2), ZYRA_OK);
      failure += expect_answer("frames", host.set_property(camera, k_focusFrames, 200), ZYRA_OK);
      failure += expect_answer("outputs", host.set_property(camera, k_focusOutputs, 7), ZYRA_OK);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
      failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      const std::optional<uint64_t> started = last_block_value(read_log(log), "02007441");
      if (started != row.word)
        failure += "the focus started with " + hex(static_cast<int32_t>(started.value_or(0))) + "; ";
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

// ---- Frame geometry ----

// A 2048-pixel camera sends 16-bit samples: the image, the buffer and every locked frame say
// MONO16 and 4096 row bytes, in every firmware, and the frame copies at those sizes.
TEST(iidc_usb_camera, the_buffer_and_the_frames_have_the_pixel_type_and_row_bytes_the_image_says) {
  constexpr int32_t k_imagePixelType = 0x00420270;
  constexpr int32_t k_imageRowbytes = 0x00420230;
  constexpr int32_t k_bufferRowbytes = 0x00420330;
  constexpr int32_t k_bufferPixelType = 0x00420360;
  constexpr double k_mono16 = 2;
  for (const char* cameras : {"Z50117-22CU", "Z50117-22CU@2.95", "Z50117-22CU@4.10"}) {
    SCOPED_TRACE(cameras);
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_camera(host, cameras, failure);
      if (camera == nullptr) return failure;
      for (int32_t id : {k_imagePixelType, k_bufferPixelType}) failure += simulated::reads(host, camera, id, k_mono16);
      for (int32_t id : {k_imageRowbytes, k_bufferRowbytes}) failure += simulated::reads(host, camera, id, 4096);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
      failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      simulated::transfer_info info;
      failure += simulated::wait_for_frames(host, camera, 1, info);
      zyraframe record{};
      record.size = sizeof record;
      failure += expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record), ZYRA_OK);
      if (record.width != 2048 || record.height != 2048 || record.rowBytes != 4096 || record.pixelType != k_mono16)
        failure += "the frame is " + std::to_string(record.width) + " x " + std::to_string(record.height) + " at " +
                   std::to_string(record.rowBytes) + " row bytes of pixel type " + std::to_string(record.pixelType) +
                   "; ";
      // A copy takes the lock's own sizes into exactly the bytes they make.
      std::vector<uint8_t> copied(static_cast<size_t>(record.rowBytes) * static_cast<size_t>(record.height));
      zyraframe copy = record;
      copy.data = copied.data();
      failure += expect_answer("copy", request(host, camera, ZYRAFN_BUF_COPYFRAME, 0, &copy, sizeof copy), ZYRA_OK);
      failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    });
  }
}

}  // namespace
}  // namespace zyra
