// First-generation line sensors through the module as a host drives them: the camera found on a
// serial line opens with its model, serial number and firmware, after the start-up lines in the
// camera's order; a camera that cannot start gives no camera; the timing values go out as the
// camera's own commands and read back what it reports; and frames arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analog_camera.h"
#include "frame_geometry.h"
#include "module_process.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "sensor_pixels.h"
#include "sim/cameras/gen1_line_camera.h"
#include "simulated_camera.h"
#include "zyra/errors.h"
#include "zyra/host.h"
#include "zyra/propattr.h"

namespace zyra {
namespace {

using analog::request;

constexpr uint32_t k_exposureTime = 0x001F0110;
constexpr uint32_t k_lineRate = 0x00403830;
constexpr uint32_t k_imageWidth = 0x00420210;
constexpr uint32_t k_imageHeight = 0x00420220;
constexpr uint32_t k_bitPerChannel = 0x00420130;
constexpr uint32_t k_triggerSource = 0x00100110;
constexpr uint32_t k_paceControlMode = 0x004A0110;
constexpr uint32_t k_captureMode = 0x00380410;
constexpr double k_software = 3;
constexpr double k_thinning = 3;
constexpr int32_t k_refusedThreeTimes = static_cast<int32_t>(0x80000827);

// The texts of the serial commands the bridge heard, in order.
std::vector<std::string> serial_texts(const std::string& log) {
  std::vector<std::string> texts;
  for (const logged_request& each : logged_requests(read_log(log)))
    if (each.code == "1913") texts.push_back(each.text());
  return texts;
}

// What is missing of `wanted`, in its order, among the commands each beginning with its text.
std::string missing_in_order(const std::vector<std::string>& heard, const std::vector<std::string>& wanted) {
  auto at = heard.begin();
  for (const std::string& each : wanted) {
    at = std::find_if(at, heard.end(), [&](const std::string& text) { return text.starts_with(each); });
    if (at == heard.end()) return "\"" + each + "\" did not follow in order; ";
    ++at;
  }
  return {};
}

void* open_line_sensor(const sim::zyra_host& host, const char* camera, std::string& failure) {
  return simulated::open_only_camera(host, camera, failure);
}

// A value of the simulated channel's key, which the camera reads as it opens.
void set_channel_value(const char* name, int32_t value) {
  platform::registry_key key =
      platform::registry_key::create(platform::registry_root::local_machine, std::string(k_interfacesKey) + "\\sim");
  key.set(name, platform::registry_type::dword, std::span(reinterpret_cast<const uint8_t*>(&value), sizeof value));
}

struct opened_model {
  const char* camera;
  const char* model;
  const char* firmware;
  int32_t bits;
};
constexpr opened_model k_models[] = {
    {"Z50103-20EA/3.02.00", "Z50103-20EA with W6131-02", "3.02.00", 12},
    {"Z50108-221/3.03.00", "Z50108-221", "3.03.00", 12},
};

TEST(line_sensor_view, a_probed_camera_opens_with_its_texts_after_the_start_up_lines) {
  for (const opened_model& each : k_models) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = open_line_sensor(host, each.camera, failure);
      if (camera == nullptr) {
        std::string heard;
        for (const std::string& t : serial_texts(log)) heard += t + "|";
        return std::string(each.camera) + ": " + failure + heard;
      }
      if (host.camera_text(camera, ZYRASTR_MODEL) != each.model)
        failure += "model \"" + host.camera_text(camera, ZYRASTR_MODEL) + "\"; ";
      if (host.camera_text(camera, ZYRASTR_CAMERAID) != "S/N: 0012345")
        failure += "camera id \"" + host.camera_text(camera, ZYRASTR_CAMERAID) + "\"; ";
      if (host.camera_text(camera, ZYRASTR_CAMERAVERSION) != each.firmware)
        failure += "firmware \"" + host.camera_text(camera, ZYRASTR_CAMERAVERSION) + "\"; ";
      if (host.camera_text(camera, ZYRASTR_VENDOR) != "Vantrel") failure += "vendor; ";
      failure += missing_in_order(serial_texts(log),
                                  {"SR", "SP", "TL", "IT", "CT", "RR", "OT", "NS", "CB", "MR", "TL", "NR", "FR"});
      const std::optional<double> bits = host.get_property(camera, k_bitPerChannel);
      if (bits != each.bits) failure += "BIT PER CHANNEL " + std::to_string(bits.value_or(-1)) + "; ";
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      return failure.empty() ? failure : std::string(each.camera) + ": " + failure;
    });
  }
}

// The oldest model starts at its default line rate, given as its own text: at the start-up and
// again when the host's open builds the property list.
TEST(line_sensor_view, the_oldest_model_takes_its_start_rate_at_each_start_up) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = open_line_sensor(host, "Z6149-08FC/2.05.00/k5", failure);
    if (camera == nullptr) return failure;
    const std::vector<std::string> heard = serial_texts(log);
    const auto starts = std::count(heard.begin(), heard.end(), std::string("SS416.7"));
    if (starts != 2) failure += "\"SS416.7\" went out " + std::to_string(starts) + " times; ";
    failure += missing_in_order(heard, {"SP", "TL", "SS416.7", "IT", "CT", "SP", "TL", "SS416.7", "IT"});
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

// What the open tells the grabber by the model: the Z50108 models that count whole pixels set item
// 0x01001283 to 1, and the older line models on a channel not of their own kind set 0x010011C1 to
// 0.
struct grabber_item_case {
  const char* camera;
  const char* item;
  bool written;
};

TEST(line_sensor_view, the_open_tells_the_grabber_what_the_model_needs) {
  constexpr grabber_item_case k_cases[] = {
      {"Z50108-501/3.02.00", "01001283", true},  {"Z50108-501/3.02.00/k5", "01001283", true},
      {"Z50108-221/3.03.00", "01001283", false}, {"Z50103-20EA/3.02.00", "010011C1", true},
      {"Z50108-221/3.03.00", "010011C1", false},
  };
  for (const grabber_item_case& each : k_cases) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = open_line_sensor(host, each.camera, failure);
      if (camera == nullptr) return std::string(each.camera) + ": " + failure;
      std::vector<std::string> written;
      for (const logged_request& request : logged_requests(read_log(log)))
        if (request.item == each.item) written.push_back(request.code + " " + request.words);
      const std::string value = std::string(each.item) == "01001283" ? "1" : "0";
      const bool found = std::ranges::find(written, "1C01 value=" + value) != written.end();
      if (found != each.written) {
        failure += std::string("item ") + each.item + (each.written ? " not set to " : " set to ") + value + ":";
        for (const std::string& w : written) failure += " [" + w + "]";
        failure += "; ";
      }
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      return failure.empty() ? failure : std::string(each.camera) + ": " + failure;
    });
  }
}

// The host's capability words: the function word names a line sensor (0x100000), and a TDI one
// (0x8000) for the newer class; the device's function options are the image stamp (0x3) when the
// channel's key enables it.
struct capability_case {
  const char* camera;
  int32_t imageStamp;  // the channel key's "enable.dept4.imagestamp"; -1 none
  uint32_t functions;
  uint32_t options;
};

TEST(line_sensor_view, the_capability_words_name_a_line_sensor_and_its_image_stamp) {
  constexpr uint32_t k_lineSensor = 0x100000;
  constexpr uint32_t k_tdi = 0x8000;
  constexpr uint32_t k_imageStamp = 0x3;
  constexpr capability_case k_cases[] = {
      {"Z50103-20EA/3.02.00", -1, k_lineSensor, 0},
      {"Z50108-221/3.03.00", 1, k_lineSensor | k_tdi, k_imageStamp},
  };
  for (const capability_case& each : k_cases) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string&) {
      if (each.imageStamp >= 0) set_channel_value("enable.dept4.imagestamp", each.imageStamp);
      std::string failure;
      void* camera = open_line_sensor(host, each.camera, failure);
      if (camera == nullptr) return std::string(each.camera) + ": " + failure;
      constexpr int32_t k_functionWord = 0;
      uint32_t word = 0;
      failure += expect_answer("function word",
                               request(host, camera, ZYRAFN_LEGACY_GETCAPABILITY, k_functionWord, &word, sizeof word),
                               ZYRA_OK);
      if ((word & (k_lineSensor | k_tdi)) != each.functions)
        failure += "function word " + simulated::hex(static_cast<int32_t>(word)) + "; ";
      // size, domain (0: functions), the word
      std::array<int32_t, 4> block{static_cast<int32_t>(sizeof block), 0, -1, 0};
      failure += expect_answer("function options",
                               request(host, camera, ZYRAFN_DEV_GETCAPABILITY, 0, block.data(), sizeof block), ZYRA_OK);
      if (static_cast<uint32_t>(block[2]) != each.options)
        failure += "function options " + simulated::hex(block[2]) + "; ";
      failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      return failure.empty() ? failure : std::string(each.camera) + ": " + failure;
    });
  }
}

// Beside a camera of another family, on a channel that announces nothing, the line sensor is
// found by the serial probe: "CT" names a line sensor's model.
TEST(line_sensor_view, the_serial_probe_finds_a_line_sensor_beside_another_camera) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    platform::set_environment("ZYRA_SIM_CAMERAS", "Z6113-05C,Z50108-221/3.03.00");
    const int32_t hostBlock[8] = {};
    const zyrainit_record record{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), analog::k_modulePath};
    std::string failure = expect_answer("init", host.initialize(record), ZYRA_OK);
    host.enumerate_ex(&record);
    failure += expect_answer("camera count", host.camera_count(), 2);
    bool found = false;
    for (int32_t index = 0; index < host.camera_count(); ++index) {
      void* camera = nullptr;
      if (host.open_camera(index, camera) != ZYRA_OK) continue;
      found = found || host.camera_text(camera, ZYRASTR_MODEL) == "Z50108-221";
      request(host, camera, ZYRAFN_DEV_CLOSE);
    }
    if (!found) failure += "no camera shows the line sensor's model; ";
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

// A camera that reports it cannot start, refuses "IT" or never answers is no camera, and the
// module leaves nothing running.
TEST(line_sensor_view, a_camera_that_cannot_start_gives_no_camera) {
  for (const char* faults : {"SR:20", "IT:nak", "*:silence"}) {
    in_fresh_module(analog::k_registryWithBridge, [faults](const sim::zyra_host& host, const std::string&) {
      platform::set_environment("ZYRA_SIM_CAMERAS", "Z50103-20EA/3.02.00");
      platform::set_environment("ZYRA_SIM_LINE_FAULTS", faults);
      const int32_t hostBlock[8] = {};
      const zyrainit_record record{24, 0, reinterpret_cast<const zyrainit_hostblock*>(hostBlock), analog::k_modulePath};
      std::string failure = expect_answer("init", host.initialize(record), ZYRA_OK);
      host.enumerate_ex(&record);
      failure += expect_answer("camera count", host.camera_count(), 0);
      failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
      return failure.empty() ? failure : std::string(faults) + ": " + failure;
    });
  }
}

// The exposure goes out as "ET" in ms, the line rate as "SS"; each is read back from "TL".
TEST(line_sensor_view, exposure_and_line_rate_go_out_as_the_cameras_commands) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = open_line_sensor(host, "Z50103-20EA/3.02.00", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("exposure", host.set_property(camera, k_exposureTime, 0.002), ZYRA_OK);
    const std::optional<double> exposure = host.get_property(camera, k_exposureTime);
    if (!exposure || std::abs(*exposure - 0.002) > 1e-9)
      failure += "EXPOSURE TIME reads " + std::to_string(exposure.value_or(-1)) + "; ";
    failure += expect_answer("line rate", host.set_property(camera, k_lineRate, 500), ZYRA_OK);
    const std::optional<double> rate = host.get_property(camera, k_lineRate);
    if (rate != 500.0) failure += "INTERNAL LINE RATE reads " + std::to_string(rate.value_or(-1)) + "; ";
    failure += missing_in_order(serial_texts(log), {"ET2.000", "TL", "SS500.000", "TL"});
    // A step asked for from outside the range lands on the range's bound.
    zyra_propattr range{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(k_lineRate)};
    failure +=
        expect_answer("line rate range", request(host, camera, ZYRAFN_PROP_GETATTR, range.id, &range, sizeof range),
                      ZYRA_PROPATTR_SIZE);
    constexpr uint32_t k_stepUp = 0x01000000;
    constexpr uint32_t k_stepDown = 0xFF000000;
    const struct {
      double asked;
      uint32_t option;
      double answer;
    } k_queries[] = {{range.min / 2, k_stepUp, range.min}, {range.max * 2, k_stepDown, range.max}};
    for (const auto& query : k_queries) {
      double value = query.asked;
      failure += expect_answer("line rate query",
                               request(host, camera, ZYRAFN_PROP_QUERYVALUE, range.id, &value, sizeof value,
                                       reinterpret_cast<void*>(uintptr_t{query.option})),
                               ZYRA_OK);
      if (value != query.answer)
        failure += "the query of " + std::to_string(query.asked) + " answers " + std::to_string(value) + "; ";
    }
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

// A grabber that times the lines itself (top byte 0x01 of its feature word) takes the period of a
// line bundle while the camera is triggered internally, and 0 when the trigger comes from outside.
struct grabber_period_case {
  double triggerSource;
  bool internal;
};

TEST(line_sensor_view, a_grabber_that_times_the_lines_takes_the_bundle_period) {
  constexpr uint32_t k_bundleHeight = 0x00400250;
  constexpr double k_external = 2;
  constexpr grabber_period_case k_cases[] = {{.triggerSource = 1, .internal = true},
                                             {.triggerSource = k_external, .internal = false}};
  for (const grabber_period_case& each : k_cases) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      platform::set_environment("ZYRA_SIM_CHANNEL_WORDS", "0=0x01000000");
      std::string failure;
      void* camera = open_line_sensor(host, "Z50103-20EA/3.02.00", failure);
      platform::set_environment("ZYRA_SIM_CHANNEL_WORDS", "");
      if (camera == nullptr) return failure;
      failure +=
          expect_answer("trigger source", host.set_property(camera, k_triggerSource, each.triggerSource), ZYRA_OK);
      failure += expect_answer("line rate", host.set_property(camera, k_lineRate, 500), ZYRA_OK);
      const double lines = host.get_property(camera, k_bundleHeight).value_or(-1);
      std::string last;
      for (const logged_request& request : logged_requests(read_log(log)))
        if (request.item == "01808141") last = request.words;
      const double wanted = each.internal ? lines / 500 : 0;
      const std::string words = "value=" + [&] {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", wanted);
        return std::string(text);
      }();
      if (last != words) failure += "the grabber's line period is [" + last + "], not [" + words + "]; ";
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : "trigger source " + std::to_string(each.triggerSource) + ": " + failure;
    });
  }
}

// A set the camera refuses on each of its three tries answers the refusal and keeps the value.
TEST(line_sensor_view, a_set_refused_three_times_keeps_the_old_value) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_LINE_FAULTS", "ET#3:nak");
    std::string failure;
    void* camera = open_line_sensor(host, "Z50103-20EA/3.02.00", failure);
    if (camera == nullptr) return failure;
    const std::optional<double> before = host.get_property(camera, k_exposureTime);
    failure += expect_answer("exposure", host.set_property(camera, k_exposureTime, 0.002), k_refusedThreeTimes);
    if (host.get_property(camera, k_exposureTime) != before) failure += "EXPOSURE TIME changed; ";
    const std::vector<std::string> heard = serial_texts(log);
    const auto tries =
        std::count_if(heard.begin(), heard.end(), [](const std::string& t) { return t.starts_with("ET"); });
    if (tries != 3) failure += "\"ET\" went out " + std::to_string(tries) + " times; ";
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

// A paced TDI sensor thins its lines with "GM" 5 and a reverse line; a software trigger takes
// "GM" 6, and each trigger is an "FT".
TEST(line_sensor_view, pace_control_and_the_software_trigger_choose_the_cameras_mode) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = open_line_sensor(host, "Z50108-501/3.02.00", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("thinning", host.set_property(camera, k_paceControlMode, k_thinning), ZYRA_OK);
    failure += expect_answer("software", host.set_property(camera, k_triggerSource, k_software), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
    failure += expect_answer("fire", request(host, camera, ZYRAFN_CAP_FIRETRIGGER, 0), ZYRA_OK);
    failure += expect_answer("fire again", request(host, camera, ZYRAFN_CAP_FIRETRIGGER, 0), ZYRA_OK);
    failure += missing_in_order(serial_texts(log), {"SS-", "GM5", "GM6", "SP", "FT", "FT"});
    failure += simulated::close_camera(host, camera);
    return failure;
  });
}

// The private settings block: a get fills the fields asked for and marks them done, a put sends
// each action, and a block of another id is not the view's.
TEST(line_sensor_view, the_settings_block_reads_and_writes_what_its_mask_asks) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = open_line_sensor(host, "Z50103-20EA/3.02.00", failure);
    if (camera == nullptr) return failure;
    constexpr int32_t k_blockBytes = 136;
    constexpr int32_t k_blockId = static_cast<int32_t>(0xC00281EC);
    constexpr uint32_t k_asked = 0x20 | 0x200 | 0x40000000u | 0x80000000u;
    std::array<int32_t, k_blockBytes / 4> block{};
    block[0] = k_blockBytes;
    block[1] = k_blockId;
    block[2] = static_cast<int32_t>(k_asked);
    failure += expect_answer("get", request(host, camera, ZYRAFN_EXT_GET, 0, block.data(), k_blockBytes), ZYRA_OK);
    if (static_cast<uint32_t>(block[3]) != k_asked) failure += "done mask " + simulated::hex(block[3]) + "; ";
    if (block[30] != 2) failure += "camera status " + std::to_string(block[30]) + "; ";
    if (block[31] != host.get_property(camera, 0x00400250).value_or(-1)) failure += "bundle height; ";
    // Two dark-calibration actions send "DB" twice.
    std::array<int32_t, k_blockBytes / 4> put{};
    put[0] = k_blockBytes;
    put[1] = k_blockId;
    put[2] = 0x4000000 | 0x10000000;
    failure += expect_answer("put", request(host, camera, ZYRAFN_EXT_SET, 0, put.data(), k_blockBytes), ZYRA_OK);
    if (put[3] != put[2]) failure += "put done mask " + simulated::hex(put[3]) + "; ";
    const std::vector<std::string> heard = serial_texts(log);
    if (std::count(heard.begin(), heard.end(), std::string("DB")) != 2) failure += "\"DB\" did not go out twice; ";
    put[1] = 0x12345678;
    failure += expect_answer("foreign id", request(host, camera, ZYRAFN_EXT_GET, 0, put.data(), k_blockBytes),
                             ZYRAERR_UNKNOWNPARAMID);
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

// A dark calibration sends "DB" and polls "SR" until the camera reports it done, then stops the
// line with "SP"; a calibration that reports no trigger, or that the host stops, sends no "SP"
// after its polls.
TEST(line_sensor_view, a_dark_calibration_is_polled_to_its_end) {
  struct calibration_case {
    const char* statuses;
    bool hostStops;
    bool stopsLine;
  };
  for (const calibration_case& each :
       {calibration_case{"calibration:4/4/2", false, true}, calibration_case{"calibration:4/21", false, false},
        calibration_case{"calibration:4/4/4/4/4/4/4/4/4/4", true, false}}) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      platform::set_environment("ZYRA_SIM_LINE_FAULTS", each.statuses);
      std::string failure;
      void* camera = open_line_sensor(host, "Z50103-20EA/3.02.00", failure);
      if (camera == nullptr) return failure;
      constexpr double k_dark = 2;
      failure += expect_answer("capture mode", host.set_property(camera, k_captureMode, k_dark), ZYRA_OK);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
      constexpr int32_t k_snap = 0;
      failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
      if (each.hostStops) failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
      // The poller ends by itself; the wait for its end is the host's.
      int32_t mask = ZYRAEVENT_CAPTURESTOPPED;
      if (!each.hostStops) request(host, camera, ZYRAFN_LEGACY_WAIT, analog::k_waitMs, &mask, sizeof mask);
      const std::vector<std::string> heard = serial_texts(log);
      const auto dark = std::find(heard.begin(), heard.end(), std::string("DB"));
      if (dark == heard.end()) return failure + "no \"DB\"; ";
      const auto lastPoll = std::find(heard.rbegin(), heard.rend(), std::string("SR"));
      const bool stopped = std::find(lastPoll.base(), heard.end(), std::string("SP")) != heard.end();
      if (!each.hostStops && stopped != each.stopsLine)
        failure += std::string("the line was ") + (stopped ? "" : "not ") + "stopped after the polls; ";
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.statuses) + ": " + failure;
    });
  }
}

// One "CI" switches both corrections off, and the other correction's OFF that follows sends
// nothing; a correction switched on again makes the next OFF send "CI" once more.
TEST(line_sensor_view, the_corrections_go_off_together_and_on_one_by_one) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = open_line_sensor(host, "Z50103-20EA/3.02.00", failure);
    if (camera == nullptr) return failure;
    constexpr uint32_t k_subtract = 0x00380210;
    constexpr uint32_t k_shading = 0x00380310;
    constexpr double k_off = 1;
    constexpr double k_on = 2;
    const auto sends = [&](const char* what, uint32_t id, double value) {
      const size_t before = serial_texts(log).size();
      failure += expect_answer(what, host.set_property(camera, id, value), ZYRA_OK);
      std::vector<std::string> heard = serial_texts(log);
      heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(std::min(before, heard.size())));
      std::string sent;
      for (const std::string& each : heard)
        if (each.starts_with("CL") || each == "CI") sent += each + " ";
      return sent;
    };
    if (const std::string sent = sends("subtract on", k_subtract, k_on); !sent.starts_with("CL"))
      failure += "SUBTRACT ON sent \"" + sent + "\"; ";
    if (const std::string sent = sends("subtract off", k_subtract, k_off); sent != "CI ")
      failure += "SUBTRACT OFF sent \"" + sent + "\"; ";
    if (const std::string sent = sends("shading on", k_shading, k_on); !sent.starts_with("CL"))
      failure += "SHADING CORRECTION ON sent \"" + sent + "\"; ";
    if (const std::string sent = sends("shading off", k_shading, k_off); sent != "CI ")
      failure += "SHADING CORRECTION OFF after an ON sent \"" + sent + "\"; ";
    if (const std::string sent = sends("subtract off again", k_subtract, k_off); !sent.empty())
      failure += "the second OFF sent \"" + sent + "\"; ";
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

// The tap-calibration group of a head that reads through sixteen taps: the tap count, the memories
// ("GW" stores, "AI" selects and is not read back) and each tap's gain ("GT", with one gain a unit
// on a two-unit sensor, a gain kept by its unit's element); a tap-gain calibration sends "GA" with
// the base memory and the method less one, and the properties then show the gains that the camera
// reports ("GL"). A gain the camera refuses keeps the old one.
constexpr uint32_t k_tapGainMethod = 0x00380F10;
constexpr uint32_t k_tapBaseMemory = 0x00380F20;
constexpr uint32_t k_storeTapMemory = 0x00380F30;
constexpr uint32_t k_tapDataMemory = 0x00380F40;
constexpr uint32_t k_numberOfTapGains = 0x00380FF0;
constexpr uint32_t tap_gain(uint32_t tap, uint32_t element = 0) { return 0x00381000 + 0x10 * tap + element; }
constexpr int32_t k_gainSteps = 4;  // "GN"
// The gains the simulated camera holds after its tap-gain calibration.
constexpr int32_t calibrated_gain(int32_t tap, int32_t unit) { return (tap * 3 + unit + 1) % k_gainSteps; }

struct tap_gain_case {
  const char* camera;
  bool twoUnits;
  int32_t taps;             // the report's readout count, shared by the units
  uint32_t gainId;          // the gain the host sets to 2
  const char* gainSent;     // and what the camera hears
  const char* calibration;  // the "GA" of base memory 1 and method Maximum
};
constexpr tap_gain_case k_tapGainCases[] = {
    {"Z6129-32FC/3.02.00", false, 16, tap_gain(3), "GT3,2", "GA1,1"},
    // Element 2 is the second unit's gain; the first unit's stays 0.
    {"Z50109-32FC/3.02.00", true, 8, tap_gain(3, 2), "GT3,0,2", "GA1,1,1"},
};

void calibrate_and_wait(const sim::zyra_host& host, void* camera, double mode, std::string& failure) {
  failure += expect_answer("capture mode", host.set_property(camera, k_captureMode, mode), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
  constexpr int32_t k_snap = 0;
  failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
  int32_t mask = ZYRAEVENT_CAPTURESTOPPED;
  request(host, camera, ZYRAFN_LEGACY_WAIT, analog::k_waitMs, &mask, sizeof mask);
  request(host, camera, ZYRAFN_CAP_STOP);
  request(host, camera, ZYRAFN_BUF_RELEASE);
}

TEST(line_sensor_view, the_tap_gains_are_set_and_calibrated_tap_by_tap) {
  for (const tap_gain_case& each : k_tapGainCases) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      platform::set_environment("ZYRA_SIM_LINE_FAULTS", "calibration:4/2,GT5#3:nak");
      std::string failure;
      void* camera = open_line_sensor(host, each.camera, failure);
      if (camera == nullptr) return std::string(each.camera) + ": " + failure;
      const auto sent = [&](const char* what, uint32_t id, double value, int32_t answer = ZYRA_OK) {
        const size_t before = serial_texts(log).size();
        failure += expect_answer(what, host.set_property(camera, id, value), answer);
        const std::vector<std::string> heard = serial_texts(log);
        return heard.size() > before ? heard[before] : std::string();
      };
      if (host.get_property(camera, k_numberOfTapGains) != each.taps) failure += "NUMBER OF TAPCALIB; ";
      if (host.get_property(camera, k_tapGainMethod) != 1.0) failure += "the method does not start as Average; ";
      // A tap past the count is no property of the camera's.
      failure +=
          expect_answer("gain past the taps", host.set_property(camera, tap_gain(static_cast<uint32_t>(each.taps)), 1),
                        ZYRAERR_INVALIDPROPERTY);
      if (const std::string text = sent("gain", each.gainId, 2); text != each.gainSent)
        failure += "the gain sent \"" + text + "\"; ";
      if (host.get_property(camera, each.gainId) != 2.0) failure += "the gain does not read 2; ";
      if (const std::string text = sent("store", k_storeTapMemory, 2); text != "GW2")
        failure += "STORE TAP CALIB DATA TO MEMORY sent \"" + text + "\"; ";
      if (const std::string text = sent("data memory", k_tapDataMemory, 1); text != "AI1")
        failure += "TAP CALIB DATA MEMORY sent \"" + text + "\"; ";
      // Three refusals of a gain answer the refusal, and the gain stays.
      const std::optional<double> before = host.get_property(camera, tap_gain(5));
      failure += expect_answer("refused gain", host.set_property(camera, tap_gain(5), 1), k_refusedThreeTimes);
      if (host.get_property(camera, tap_gain(5)) != before) failure += "a refused gain changed; ";
      failure += expect_answer("method", host.set_property(camera, k_tapGainMethod, 2), ZYRA_OK);
      failure += expect_answer("base memory", host.set_property(camera, k_tapBaseMemory, 1), ZYRA_OK);
      // The tap-gain calibration is offered once dark data are loaded.
      calibrate_and_wait(host, camera, 2, failure);
      calibrate_and_wait(host, camera, 4, failure);
      const std::vector<std::string> heard = serial_texts(log);
      const auto ga = std::find(heard.begin(), heard.end(), std::string(each.calibration));
      if (ga == heard.end())
        failure += std::string("no \"") + each.calibration + "\"; ";
      else
        failure += missing_in_order({ga, heard.end()}, {"SR", "GL", "SP"});
      for (int32_t tap = 0; tap < each.taps; ++tap) {
        for (int32_t unit = 0; unit < (each.twoUnits ? 2 : 1); ++unit) {
          const uint32_t element = each.twoUnits ? static_cast<uint32_t>(unit) + 1 : 0;
          const std::optional<double> gain = host.get_property(camera, tap_gain(static_cast<uint32_t>(tap), element));
          if (gain != calibrated_gain(tap, unit))
            failure += "gain " + std::to_string(tap) + "/" + std::to_string(unit) + " reads " +
                       std::to_string(gain.value_or(-1)) + "; ";
        }
      }
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.camera) + ": " + failure;
    });
  }
}

// A tap-gain calibration that the host stops gives the camera back the gains the properties show:
// one "GT" for each tap whose calibrated gain differs, none for the others.
TEST(line_sensor_view, a_stopped_tap_gain_calibration_restores_the_gains) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_LINE_FAULTS", "calibration:4/4/4/4/4/4/4/4/4/4/4/4/4/4/4/4/4/4/4/4/2");
    std::string failure;
    void* camera = open_line_sensor(host, "Z6129-32FC/3.02.00", failure);
    if (camera == nullptr) return failure;
    failure += expect_answer("gain", host.set_property(camera, tap_gain(3), 2), ZYRA_OK);
    calibrate_and_wait(host, camera, 2, failure);
    failure += expect_answer("capture mode", host.set_property(camera, k_captureMode, 4), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
    failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, 0), ZYRA_OK);
    failure += expect_answer("stop", request(host, camera, ZYRAFN_CAP_STOP), ZYRA_OK);
    const std::vector<std::string> heard = serial_texts(log);
    const auto ga = std::find(heard.begin(), heard.end(), std::string("GA0,0"));
    if (ga == heard.end()) return failure + "no \"GA0,0\"; ";
    // Gains 0 in the properties, 2 for tap 3, against (3 tap + 1) mod 4 in the camera.
    std::vector<std::string> restored;
    for (auto at = ga; at != heard.end(); ++at)
      if (at->starts_with("GT")) restored.push_back(*at);
    std::vector<std::string> wanted;
    for (int32_t tap = 0; tap < 16; ++tap)
      if (calibrated_gain(tap, 0) != (tap == 3 ? 2 : 0)) wanted.push_back("GT" + std::to_string(tap) + ",0");
    if (restored != wanted) {
      failure += "restored";
      for (const std::string& each : restored) failure += " " + each;
      failure += "; ";
    }
    failure += simulated::close_camera(host, camera);
    return failure;
  });
}

// The calibrations' parameters go out at once as the camera's "CM", "JS" and "BS" (one dark and
// one shading limit a unit on a two-unit sensor, the element naming the unit); the defect table
// waits for the capture setup, which clears each entry the camera holds and sends the host's.
struct setting_step {
  uint32_t id;
  double value;
};
struct correction_case {
  const char* camera;
  std::vector<setting_step> steps;
  bool captures;  // the defect table goes out with the capture setup
  std::vector<std::string> heard;
};
constexpr uint32_t k_shadingMethod = 0x00380340;
constexpr uint32_t k_shadingTarget = 0x00380350;
constexpr uint32_t k_shadingStableMin = 0x00380360;
constexpr uint32_t k_shadingSamples = 0x00380370;
constexpr uint32_t k_shadingStableSamples = 0x00380380;
constexpr uint32_t k_darkStableMax = 0x00380250;
constexpr uint32_t k_defectMode = 0x00470010;
constexpr uint32_t k_defectCount = 0x00470020;
constexpr uint32_t defect_position(uint32_t i) { return 0x00471000 + 0x10 * i; }
constexpr uint32_t defect_method(uint32_t i) { return 0x00473000 + 0x10 * i; }
constexpr double k_average = 1;
constexpr double k_useTarget = 3;
constexpr double k_on = 2;
constexpr double k_next = 5;

const std::vector<correction_case>& correction_cases() {
  static const std::vector<correction_case> cases{
      // The method starts as MAXIMUM; AVERAGE is "CM" mode 2; USE TARGET sends the target, at first
      // the 12-bit minimum 1024.
      {"Z50103-20EA/3.02.00",
       {{k_shadingMethod, k_average}, {k_shadingMethod, k_useTarget}, {k_shadingTarget, 2000}},
       false,
       {"CM2", "CM1024", "CM2000"}},
      // 64 samples are 2 to the 6th; the stable samples and error percent start at 10 and 50.
      {"Z50103-20EA/3.02.00",
       {{k_shadingSamples, 64}, {k_shadingStableSamples, 20}},
       false,
       {"JS10,50,6", "JS20,50,6"}},
      // Both units' dark limits, then the second unit's shading limit; 12 bits start at 511 and 512.
      {"Z50109-32FC/3.02.00",
       {{k_darkStableMax, 100}, {k_shadingStableMin + 2, 600}},
       false,
       {"BS100,512,100,512", "BS100,512,100,600"}},
      // Five "BP" entries: each cleared, the first two the host's, with the ceiling method.
      {"Z50103-20EA/3.02.00",
       {{k_defectMode, k_on}, {k_defectCount, 2}, {defect_position(0), 100}, {defect_position(1), 200}},
       true,
       {"BP1,0", "BP1,100", "BP2,0", "BP2,200", "BP3,0", "BP4,0", "BP5,0"}},
      // Ten three-value "DP" entries; NEXT is method 1.
      {"Z50128-27FGC/3.02.00",
       {{k_defectMode, k_on}, {k_defectCount, 1}, {defect_position(0), 300}, {defect_method(0), k_next}},
       true,
       {"DP1,0,0", "DP1,300,1", "DP2,0,0", "DP10,0,0"}},
  };
  return cases;
}

TEST(line_sensor_view, the_calibration_parameters_and_defect_table_reach_the_camera) {
  for (const correction_case& each : correction_cases()) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      std::string failure;
      void* camera = open_line_sensor(host, each.camera, failure);
      if (camera == nullptr) return std::string(each.camera) + ": " + failure;
      const size_t before = serial_texts(log).size();
      for (const setting_step& step : each.steps)
        failure += expect_answer(simulated::hex(static_cast<int32_t>(step.id)).c_str(),
                                 host.set_property(camera, step.id, step.value), ZYRA_OK);
      if (each.captures) {
        failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
        failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
      }
      std::vector<std::string> heard = serial_texts(log);
      heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(std::min(before, heard.size())));
      failure += missing_in_order(heard, each.heard);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.camera) + " " + each.heard.front() + ": " + failure;
    });
  }
}

// A defect entry the camera refuses fails the capture setup (made with the buffers) and stays
// pending: the next setup sends the table again.
TEST(line_sensor_view, a_refused_defect_entry_fails_the_capture_setup) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    // The first entry's clearing and its position are refused three times each.
    platform::set_environment("ZYRA_SIM_LINE_FAULTS", "BP1#6:nak");
    std::string failure;
    void* camera = open_line_sensor(host, "Z50103-20EA/3.02.00", failure);
    if (camera == nullptr) return failure;
    for (const setting_step& step :
         {setting_step{k_defectMode, k_on}, setting_step{k_defectCount, 1}, setting_step{defect_position(0), 100}})
      failure += expect_answer("defect", host.set_property(camera, step.id, step.value), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), k_refusedThreeTimes);
    failure += expect_answer("second allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
    const std::vector<std::string> heard = serial_texts(log);
    if (std::count(heard.begin(), heard.end(), std::string("BP1,100")) != 4)
      failure += "\"BP1,100\" did not go out three times and once more; ";
    failure += simulated::close_camera(host, camera);
    return failure;
  });
}

// The binning group through the camera's commands: equal binning and each axis its own ("BG"),
// the digital binning by its method ("OM", which halves the line), the regions of a capture mode
// at the capture setup ("OE" for a dark calibration, "ME" for a normal capture), and a two-unit
// sensor's window shown unit by unit. A refused "BG" or "OM" keeps the old value, and a window
// past the end of the line is not switched on.
struct reading {
  uint32_t id;
  double value;
};
struct setting_case {
  const char* camera;
  const char* faults = "";
  std::vector<setting_step> steps;
  std::vector<int32_t> answers;  // of each step; empty: all succeed
  double captureMode = 0;        // 0: no capture setup
  std::vector<std::string> heard;
  std::vector<reading> reads;
  std::vector<std::string> unheard;  // no command after the open begins with one of these
};
constexpr uint32_t k_binning = 0x00401110;
constexpr uint32_t k_binningIndependent = 0x00401120;
constexpr uint32_t k_binningHorz = 0x00401130;
constexpr uint32_t k_digitalBinning = 0x00402170;
constexpr uint32_t k_digitalMethod = 0x00402160;
constexpr uint32_t k_subarrayHpos = 0x00402110;
constexpr uint32_t k_subarrayHsize = 0x00402120;
constexpr uint32_t k_subarrayMode = 0x00402150;
constexpr uint32_t k_calibRegionMode = 0x00402410;
constexpr uint32_t k_maskRegionMode = 0x00402510;
constexpr uint32_t k_calibRegionHpos = 0x004B0000;
constexpr uint32_t k_calibRegionHsize = 0x004B1000;
constexpr uint32_t k_maskRegionHpos = 0x004C0000;
constexpr uint32_t k_maskRegionHsize = 0x004C1000;

// Each property read against its value.
std::string expect_readings(const sim::zyra_host& host, void* camera, const std::vector<reading>& reads) {
  std::string failure;
  for (const reading& read : reads) {
    const std::optional<double> value = host.get_property(camera, read.id);
    if (value != read.value)
      failure += simulated::hex(static_cast<int32_t>(read.id)) + " reads " + std::to_string(value.value_or(-1)) + "; ";
  }
  return failure;
}

const std::vector<setting_case>& binning_cases() {
  static const std::vector<setting_case> cases{
      {"Z50108-501/3.02.00",
       "",
       {{k_binning, 2}, {k_binningIndependent, k_on}, {k_binningHorz, 4}},
       {},
       0,
       {"BG2,2", "BG1,1", "BG4,1"},
       {{k_binning, 2}, {k_binningHorz, 4}}},
      // A binning the camera refuses is answered and not kept, so that the same set is sent again.
      {"Z50108-501/3.02.00",
       "BG2#3:nak",
       {{k_binning, 2}, {k_binning, 2}},
       {k_refusedThreeTimes, ZYRA_OK},
       0,
       {"BG2,2", "BG2,2", "BG2,2", "BG2,2"},
       {{k_binning, 2}}},
      // A window that leaves the 2048-pixel line cannot be switched on.
      {"Z50103-20EA/3.02.00",
       "",
       {{k_subarrayHpos, 1000}, {k_subarrayMode, k_on}},
       {ZYRA_OK, ZYRAERR_INVALIDSUBARRAY},
       0,
       {},
       {{k_subarrayMode, 1}, {k_subarrayHpos, 1000}}},
      // 2048 pixels halved; the method goes out only while the digital binning is on.
      {"Z50128-23FC/3.02.00",
       "",
       {{k_digitalMethod, 5}, {k_digitalBinning, 2}, {k_digitalMethod, 3}},
       {},
       0,
       {"OM5", "OM3"},
       {{k_imageWidth, 1024}}},
      // Digital binning with the first method is "OM1".
      {"Z50128-23FC/3.02.00",
       "OM1#3:nak",
       {{k_digitalBinning, 2}},
       {k_refusedThreeTimes},
       0,
       {},
       {{k_digitalBinning, 1}}},
      // A 4096-pixel line of two units: 1000 + 2000 reaches 952 pixels into the second unit.
      {"Z50109-32FC/3.02.00",
       "",
       {{k_subarrayHpos, 1000}, {k_subarrayHsize, 2000}},
       {},
       0,
       {},
       {{k_subarrayHpos + 1, 1000}, {k_subarrayHsize + 1, 1048}, {k_subarrayHpos + 2, 0}, {k_subarrayHsize + 2, 952}}},
      {"Z50103-20EA/3.02.00",
       "",
       {{k_calibRegionMode, k_on}, {k_calibRegionHpos, 100}, {k_calibRegionHsize, 50}},
       {},
       2,
       {"OE1,100,149"},
       {}},
      {"Z50103-20EA/3.02.00",
       "",
       {{k_maskRegionMode, k_on}, {k_maskRegionHpos, 10}, {k_maskRegionHsize, 20}},
       {},
       1,
       {"ME1,10,29"},
       {}},
  };
  return cases;
}

// Opens the case's camera with its faults, sets each step, sets up a capture when it asks, and
// checks the commands heard since the open and the values read back.
void run_setting_cases(const std::vector<setting_case>& cases) {
  for (const setting_case& each : cases) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string& log) {
      platform::set_environment("ZYRA_SIM_LINE_FAULTS", each.faults);
      std::string failure;
      void* camera = open_line_sensor(host, each.camera, failure);
      if (camera == nullptr) return std::string(each.camera) + ": " + failure;
      const size_t before = serial_texts(log).size();
      for (size_t i = 0; i < each.steps.size(); ++i) {
        const setting_step& step = each.steps[i];
        failure += expect_answer(simulated::hex(static_cast<int32_t>(step.id)).c_str(),
                                 host.set_property(camera, step.id, step.value),
                                 i < each.answers.size() ? each.answers[i] : ZYRA_OK);
      }
      if (each.captureMode != 0) {
        failure += expect_answer("capture mode", host.set_property(camera, k_captureMode, each.captureMode), ZYRA_OK);
        failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 1), ZYRA_OK);
        failure += expect_answer("start", request(host, camera, ZYRAFN_CAP_STARTMODE, 0), ZYRA_OK);
      }
      std::vector<std::string> heard = serial_texts(log);
      heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(std::min(before, heard.size())));
      failure += missing_in_order(heard, each.heard);
      for (const std::string& text : each.unheard)
        if (std::ranges::any_of(heard, [&](const std::string& t) { return t.starts_with(text); }))
          failure += "\"" + text + "\" went out; ";
      failure += expect_readings(host, camera, each.reads);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.camera) + ": " + failure;
    });
  }
}

TEST(line_sensor_view, binning_digital_binning_regions_and_unit_windows_reach_the_camera) {
  run_setting_cases(binning_cases());
}

// The trigger, pace-control and timing settings as the camera's commands: a line rate of 0 is
// refused unsent, a line speed in metres per second goes out per minute, an external trigger turns
// the line back on each edge and stops it for a synchronised readout, whose exposure is sent with
// the stopped direction (0 on the wire), more than one trigger needs external normal triggering,
// and a trigger choice or pace mode the camera refuses is not kept.
constexpr uint32_t k_lineSpeed = 0x00403840;
constexpr uint32_t k_triggerActive = 0x00100120;
constexpr uint32_t k_triggerTimes = 0x00100240;
constexpr uint32_t k_sensorMode = 0x00400210;
constexpr double k_internalSource = 1;
constexpr double k_externalSource = 2;
constexpr double k_syncReadout = 3;
constexpr double k_areaMode = 1;
constexpr double k_paceOff = 1;

const std::vector<setting_case>& trigger_cases() {
  static const std::vector<setting_case> cases{
      {.camera = "Z50103-20EA/3.02.00",
       .steps = {{k_lineRate, 0}, {k_lineRate, -5}},
       .answers = {ZYRAERR_INVALIDPARAM, ZYRAERR_INVALIDPARAM},
       .unheard = {"SS"}},
      {.camera = "Z50103-20EA/3.02.00",
       .steps = {{k_lineSpeed, 0.5}},
       .heard = {"LS30.000"},
       .reads = {{k_lineSpeed, 0.5}}},
      {.camera = "Z50103-20EA/3.02.00",
       .steps = {{k_triggerSource, k_externalSource}, {k_triggerActive, k_syncReadout}, {k_exposureTime, 0.002}},
       .heard = {"SS-", "SS0.000", "ET0.000"}},
      {.camera = "Z50108-501/3.02.00",
       .steps = {{k_triggerTimes, 2}, {k_triggerTimes, 1}},
       .answers = {ZYRAERR_INVALIDVALUE, ZYRA_OK},
       .unheard = {"DT2"}},
      {.camera = "Z50108-501/3.02.00",
       .faults = "GM5#3:nak",
       .steps = {{k_paceControlMode, k_thinning}},
       .answers = {k_refusedThreeTimes},
       .reads = {{k_paceControlMode, k_paceOff}}},
      // A trigger choice whose mode or direction the camera refuses is not kept.
      {.camera = "Z50108-501/3.02.00",
       .faults = "GM6#3:nak",
       .steps = {{k_paceControlMode, k_thinning}, {k_triggerSource, k_software}},
       .answers = {ZYRA_OK, k_refusedThreeTimes},
       .reads = {{k_triggerSource, k_internalSource}}},
      {.camera = "Z50103-20EA/3.02.00",
       .faults = "SS-#3:nak",
       .steps = {{k_triggerSource, k_externalSource}},
       .answers = {k_refusedThreeTimes},
       .reads = {{k_triggerSource, k_internalSource}}},
      // In the frame mode the exposure is a count of 0.128 s units at the 2.5 MHz clock.
      {.camera = "Z50108-501/3.02.00",
       .steps = {{k_sensorMode, k_areaMode}, {k_exposureTime, 0.3}},
       .heard = {"GM10", "FB3"},
       .reads = {{k_exposureTime, 0.384}}},
  };
  return cases;
}

TEST(line_sensor_view, trigger_pace_control_and_timing_settings_reach_the_camera) {
  run_setting_cases(trigger_cases());
}

// The test pattern waits for the capture setup and goes out as one "TP" (on, not inverted, the
// LINE pattern's selector 2, its option); the detector pixel is the pitch code's 0.4 mm.
constexpr uint32_t k_outputIntensity = 0x00400410;
constexpr uint32_t k_testPatternKind = 0x00400510;
constexpr uint32_t k_testPatternOption = 0x00400520;
constexpr uint32_t k_detectorPixelWidth = 0x00420810;
constexpr uint32_t k_detectorPixelHeight = 0x00420820;
constexpr double k_testPattern = 2;
constexpr double k_linePattern = 8;
constexpr double k_normalCapture = 1;

const std::vector<setting_case>& system_cases() {
  static const std::vector<setting_case> cases{
      {.camera = "Z50103-20EA/3.02.00",
       .steps = {{k_outputIntensity, k_testPattern}, {k_testPatternKind, k_linePattern}, {k_testPatternOption, 5}},
       .captureMode = k_normalCapture,
       .heard = {"TP1,0,2,5"},
       .reads = {{k_detectorPixelWidth, 400}, {k_detectorPixelHeight, 400}}},
  };
  return cases;
}

TEST(line_sensor_view, the_test_pattern_waits_for_the_capture_and_the_detector_pixel_is_the_pitch) {
  run_setting_cases(system_cases());
}

// A paced TDI sensor takes its line rate from its exposure limits, and its line speed (m/s) is the
// vertical binning times the pixel pitch (0.4 mm for its pitch code 1) times the line rate.
struct speed_range_case {
  double binning;
  double lineBinning;
};

TEST(line_sensor_view, a_paced_sensors_line_speed_is_the_binned_pitch_times_its_line_rate) {
  constexpr double k_pitchMetres = 0.0004;
  constexpr speed_range_case k_cases[] = {{.binning = 1, .lineBinning = 1}, {.binning = 2, .lineBinning = 2}};
  for (const speed_range_case& each : k_cases) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_line_sensor(host, "Z50108-501/3.02.00", failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("binning", host.set_property(camera, k_binning, each.binning), ZYRA_OK);
      zyra_propattr rate{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(k_lineRate)};
      zyra_propattr speed{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(k_lineSpeed)};
      for (zyra_propattr* attr : {&rate, &speed})
        failure += expect_answer("range", request(host, camera, ZYRAFN_PROP_GETATTR, attr->id, attr, sizeof *attr),
                                 ZYRA_PROPATTR_SIZE);
      const double factor = each.lineBinning * k_pitchMetres;
      for (const auto& [shown, wanted] :
           {std::pair{speed.min, factor * rate.min}, std::pair{speed.max, factor * rate.max}})
        if (!(wanted > 0) || std::abs(shown - wanted) > 1e-9 * wanted)
          failure += "a line speed bound " + std::to_string(shown) + " for " + std::to_string(wanted) + "; ";
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : "binning " + std::to_string(each.binning) + ": " + failure;
    });
  }
}

// A TDI camera's rates follow its exposure range only as far as its commands take them: each end
// a host reads in the range, set, reads back as itself.
TEST(line_sensor_view, a_paced_sensors_line_rate_and_speed_read_back_at_the_ends_of_their_ranges) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = open_line_sensor(host, "Z50108-501/3.02.00", failure);
    if (camera == nullptr) return failure;
    for (const uint32_t id : {k_lineRate, k_lineSpeed}) {
      zyra_propattr attr{.size = sizeof(zyra_propattr), .id = static_cast<int32_t>(id)};
      failure += expect_answer("range", request(host, camera, ZYRAFN_PROP_GETATTR, attr.id, &attr, sizeof attr),
                               ZYRA_PROPATTR_SIZE);
      for (const double end : {attr.min, attr.max}) {
        failure += expect_answer("set", host.set_property(camera, attr.id, end), ZYRA_OK);
        const std::optional<double> shown = host.get_property(camera, attr.id);
        if (!shown || std::abs(*shown - end) > 1e-9 * end)
          failure += simulated::hex(static_cast<int32_t>(id)) + " set to " + std::to_string(end) + " reads " +
                     (shown ? std::to_string(*shown) : "nothing") + "; ";
      }
    }
    failure += simulated::close_camera(host, camera);
    return failure;
  });
}

// Where each part of the row lies: a two-unit sensor's units (8 bits by its "CB" 2), and
// the four taps of 1536 pixels of a tapped TDI sensor, lagging 0, 2, 4 and 6 lines, 64 lines high.
constexpr uint32_t k_imageTopOffset = 0x00420250;
constexpr uint32_t k_numberOfChannel = 0x00420180;
constexpr uint32_t k_numberOfImageBlock = 0x004E0000;
constexpr uint32_t block_offset(uint32_t i) { return 0x004E1000 + 0x10 * i; }
constexpr uint32_t block_ypos(uint32_t i) { return 0x004E3000 + 0x10 * i; }
constexpr uint32_t block_xsize(uint32_t i) { return 0x004E4000 + 0x10 * i; }
constexpr uint32_t block_ysize(uint32_t i) { return 0x004E5000 + 0x10 * i; }

struct layout_case {
  const char* camera;
  std::vector<setting_step> steps;
  std::vector<reading> reads;
};

TEST(line_sensor_view, the_units_and_taps_lie_where_the_image_format_says) {
  const std::vector<layout_case> cases{
      {"Z50109-32FC/3.02.00",
       {},
       {{k_numberOfChannel, 2},
        {k_imageWidth + 1, 2048},
        {k_imageWidth + 2, 2048},
        {k_imageTopOffset + 1, 0},
        {k_imageTopOffset + 2, 2048}}},
      // The window of 2000 from 1000 leaves 1048 pixels to the first unit, 952 to the second.
      {"Z50109-32FC/3.02.00",
       {{k_subarrayHpos, 1000}, {k_subarrayHsize, 2000}, {0x00402150, k_on}},
       {{k_imageWidth + 1, 1048}, {k_imageWidth + 2, 952}, {k_imageTopOffset + 1, 0}, {k_imageTopOffset + 2, 1048}}},
      // The taps open aligned: each block holds the 1520 used pixels of its tap, 2 bytes each.
      {"Z50108-461/3.04.00",
       {},
       {{k_numberOfImageBlock, 4},
        {block_offset(0), 0},
        {block_offset(1), 3040},
        {block_offset(3), 9120},
        {block_ypos(1), 2},
        {block_ypos(3), 6},
        {block_xsize(2), 1536},
        {block_ysize(0), 64}}},
  };
  for (const layout_case& each : cases) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_line_sensor(host, each.camera, failure);
      if (camera == nullptr) return std::string(each.camera) + ": " + failure;
      for (const setting_step& step : each.steps)
        failure += expect_answer(simulated::hex(static_cast<int32_t>(step.id)).c_str(),
                                 host.set_property(camera, step.id, step.value), ZYRA_OK);
      failure += expect_readings(host, camera, each.reads);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.camera) + ": " + failure;
    });
  }
}

// A paced sensor on its own channel kind, free-running, whose grabber loses a frame: the grabber
// pauses and the camera takes "CP" again.
TEST(line_sensor_view, a_lost_frame_restarts_a_free_running_paced_sensor) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    const simulated::bridge_controls bridge;
    void* camera = open_line_sensor(host, "Z50108-501/3.02.00/k5", failure);
    if (camera == nullptr || !bridge.complete()) return failure + "no camera or no bridge controls; ";
    constexpr uint64_t k_onlyChannel = 0x5A000001;
    bridge.manual(1);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
    if (bridge.step(k_onlyChannel, 1) != 1) failure += "the first frame was not delivered; ";
    const auto restarts = [&] {
      const std::vector<std::string> heard = serial_texts(log);
      return std::count(heard.begin(), heard.end(), std::string("CP"));
    };
    const auto before = restarts();
    failure += expect_answer("lose a frame", bridge.fault(k_onlyChannel, BRGSIM_LOSE_FRAME, 0), 1);
    if (bridge.step(k_onlyChannel, 1) != 1) failure += "the lost frame's step did not come; ";
    // The restart follows the error's event on the module's own thread.
    simulated::comes_true([&] { return restarts() != before; });
    if (restarts() != before + 1) failure += "\"CP\" went out " + std::to_string(restarts() - before) + " times; ";
    failure += simulated::close_camera(host, camera);
    return failure;
  });
}

// Frames of the whole line arrive, as many lines as the bundle.
TEST(line_sensor_view, frames_of_the_line_arrive) {
  for (const opened_model& each : k_models) {
    in_fresh_module(analog::k_registryWithBridge, [&each](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_line_sensor(host, each.camera, failure);
      if (camera == nullptr) return std::string(each.camera) + ": " + failure;
      const std::optional<double> width = host.get_property(camera, k_imageWidth);
      const std::optional<double> height = host.get_property(camera, k_imageHeight);
      if (!width || *width < 1 || !height || *height < 1) failure += "no image size; ";
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
      failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
      simulated::transfer_info info;
      failure += simulated::wait_for_frames(host, camera, 2, info);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.camera) + ": " + failure;
    });
  }
}

// Starts a sequence, waits for two frames and locks the host's first.
bool capture_first_frame(const sim::zyra_host& host, void* camera, zyraframe& record, std::string& failure) {
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, 2), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, analog::k_sequence), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, 2, info);
  record = zyraframe{};
  record.size = sizeof record;
  record.frame = 0;
  if (request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record) == ZYRA_OK && record.data != nullptr)
    return true;
  failure += "the first frame cannot be locked; ";
  return false;
}

// A frame has the geometry and pixel type the image properties say, and its samples the depth
// BIT PER CHANNEL gives: the model text's depth code where the camera does not report one.
TEST(line_sensor_view, frames_have_the_geometry_and_depth_the_properties_say) {
  for (const char* each : {"Z6111-08FC/2.05.00", "Z6149-08FC/2.05.00", "Z50108-461/3.04.00"}) {
    in_fresh_module(analog::k_registryWithBridge, [each](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_line_sensor(host, each, failure);
      if (camera == nullptr) return std::string(each) + ": " + failure;
      const std::optional<double> bits = host.get_property(camera, k_bitPerChannel);
      // Outside the frame modes a frame is the whole line bundle, whatever lines a host asks for.
      constexpr int32_t k_subarrayVpos = 0x00402130;
      constexpr int32_t k_subarrayVsize = 0x00402140;
      static_cast<void>(host.set_property(camera, k_subarrayVsize, 64));
      static_cast<void>(host.set_property(camera, k_subarrayVpos, 10));
      zyraframe record{};
      if (bits && capture_first_frame(host, camera, record, failure)) {
        failure += simulated::geometry_agrees(host, camera, record);
        failure += expect_readings(host, camera, {{k_subarrayVpos, 0}, {k_subarrayVsize, double(record.height)}});
        const simulated::sensor_window pattern{.left = 0, .top = 0, .bin = 1, .bits = static_cast<int32_t>(*bits)};
        constexpr int64_t k_latestCameraFrame = 8;  // as above: the ring may have moved on
        std::string mismatch = simulated::check_sensor_pixels(record, 0, pattern);
        for (int64_t frame = 1; frame <= k_latestCameraFrame && !mismatch.empty(); ++frame)
          if (simulated::check_sensor_pixels(record, frame, pattern).empty()) mismatch.clear();
        failure += mismatch;
      }
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each) + ": " + failure;
    });
  }
}

// Thinned, a paced sensor sends the lines of its pace table in each frame, more than its bundle,
// and with the current first exposure its stages' lines before them: the image properties say so.
TEST(line_sensor_view, a_thinned_frame_has_the_geometry_the_properties_say) {
  constexpr uint32_t k_triggerFirstExposure = 0x001F0200;
  constexpr double k_newExposure = 1;
  constexpr double k_currentExposure = 2;
  for (const double first : {k_newExposure, k_currentExposure}) {
    in_fresh_module(analog::k_registryWithBridge, [first](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      void* camera = open_line_sensor(host, "Z50108-501/3.02.00", failure);
      if (camera == nullptr) return failure;
      failure += expect_answer("thinning", host.set_property(camera, k_paceControlMode, k_thinning), ZYRA_OK);
      failure += expect_answer("first exposure", host.set_property(camera, k_triggerFirstExposure, first), ZYRA_OK);
      zyraframe record{};
      if (capture_first_frame(host, camera, record, failure))
        failure += simulated::geometry_agrees(host, camera, record);
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : "first exposure " + std::to_string(first) + ": " + failure;
    });
  }
}

constexpr uint32_t k_outputDataOperation = 0x00400440;

// Each tap of a TDI sensor lags the first by its line offset. Aligned (the default), the grabber
// packs the taps' used pixels to the left and the view puts the taps together again: every row of
// a delivered frame holds the sensor's pattern in its place across all taps, one frame behind the
// camera (the first frame is withheld, so the first delivered frame is the camera's first).
TEST(line_sensor_view, aligned_tap_frames_hold_the_sensor_pattern_in_place) {
  constexpr double k_aligned = 2;
  for (const char* each : {"Z50108-461/3.04.00", "Z50123-505/3.02.00", "Z50108-511/3.04.00"}) {
    in_fresh_module(analog::k_registryWithBridge, [each](const sim::zyra_host& host, const std::string&) {
      std::string failure;
      const std::string name(each);
      const size_t slash = name.find('/');
      const sim::line_sensor_model* model = sim::find_line_sensor_model(name.substr(0, slash), name.substr(slash + 1));
      if (model == nullptr || model->taps.empty()) return name + ": no simulated taps; ";
      void* camera = open_line_sensor(host, each, failure);
      if (camera == nullptr) return name + ": " + failure;
      int32_t usedWidth = 0;
      for (const sim::line_tap& tap : model->taps) usedWidth += tap.width;
      failure += expect_readings(host, camera,
                                 {{k_outputDataOperation, k_aligned}, {k_imageWidth, static_cast<double>(usedWidth)}});
      zyraframe record{};
      if (!capture_first_frame(host, camera, record, failure)) return name + ": " + failure;
      if (record.height < 1 || record.width != usedWidth)
        failure += "frame of " + std::to_string(record.width) + " x " + std::to_string(record.height) + "; ";
      // The first frame the copy reached: on a busy machine the grabber's ring may have overwritten
      // the camera's first frames before it.
      constexpr int64_t k_latestCameraFrame = 8;
      const simulated::sensor_window pattern{.left = 0, .top = 0, .bin = 1, .bits = model->bits};
      std::string mismatch = simulated::check_sensor_pixels(record, 0, pattern);
      for (int64_t frame = 1; frame <= k_latestCameraFrame && !mismatch.empty(); ++frame)
        if (simulated::check_sensor_pixels(record, frame, pattern).empty()) mismatch.clear();
      failure += mismatch;
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : name + ": " + failure;
    });
  }
}

// A grabber may copy the capture's first frame before its start has answered. Aligned, that frame
// still only fills the line buffer: a snap of two buffers delivers the camera's first two frames,
// and the snap ends.
TEST(line_sensor_view, an_aligned_snap_whose_first_frame_is_copied_during_its_start_fills_every_buffer) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr uint64_t k_onlyChannel = 0x5A000001;
    constexpr int32_t k_copyWaitMs = 5000;
    constexpr int32_t k_buffers = 2;
    constexpr int32_t k_snap = 0;
    const char* name = "Z50123-505/3.02.00";
    std::string failure;
    const simulated::bridge_controls bridge;
    const sim::line_sensor_model* model = sim::find_line_sensor_model("Z50123-505", "3.02.00");
    void* camera = open_line_sensor(host, name, failure);
    if (camera == nullptr || model == nullptr || !bridge.complete())
      return failure + "no camera or no bridge controls; ";
    failure += expect_answer("copy in the start", bridge.fault(k_onlyChannel, BRGSIM_COPY_IN_START, k_copyWaitMs), 1);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    failure += expect_answer("snap", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    failure += simulated::wait_for_frames(host, camera, k_buffers, info);
    const simulated::sensor_window pattern{.left = 0, .top = 0, .bin = 1, .bits = model->bits};
    for (int32_t index = 0; index < k_buffers && failure.empty(); ++index) {
      zyraframe record{};
      record.size = sizeof record;
      record.frame = index;
      if (request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record) != ZYRA_OK || record.data == nullptr)
        failure += "frame " + std::to_string(index) + " cannot be locked; ";
      else
        failure += simulated::check_sensor_pixels(record, index, pattern);
    }
    failure += simulated::close_camera(host, camera);
    return failure;
  });
}

// The pixels of a whole-line frame as the taps read them: at camera frame `frame`, row r and column
// c show the scene's line (frame × height + r − the line offset of c's tap); what is wrong, or nothing.
std::string check_delayed_taps(const zyraframe& record, int64_t frame, const sim::line_sensor_model& model) {
  const auto* bytes = static_cast<const uint8_t*>(record.data);
  constexpr int32_t k_sampleBytes = 2;
  const auto tapCount = static_cast<int32_t>(model.taps.size());
  const int32_t pixelsPerTap = model.width / tapCount;
  const auto lag_of = [&](int32_t column) {
    const sim::line_tap& tap = model.taps[static_cast<size_t>(std::min(column / pixelsPerTap, tapCount - 1))];
    const int32_t inTap = column % pixelsPerTap - tap.start;
    return inTap >= 0 && inTap < tap.width ? tap.lag : 0;
  };
  const int64_t height = record.height;
  for (int32_t y = 0; y < record.height; ++y) {
    for (int32_t x = 0; x < record.width; ++x) {
      const int64_t line = frame * height + y - lag_of(x);
      const int64_t lineFrame = line >= 0 ? line / height : (line - height + 1) / height;
      const uint32_t expected = sim::sensor_value(lineFrame, x, line - lineFrame * height, model.bits);
      const uint32_t got = simulated::read_sample(
          bytes + static_cast<std::ptrdiff_t>(y) * record.rowBytes + static_cast<std::ptrdiff_t>(x) * k_sampleBytes,
          k_sampleBytes);
      if (got != expected)
        return "camera frame " + std::to_string(frame) + " at (" + std::to_string(x) + ", " + std::to_string(y) +
               ") holds " + std::to_string(got) + ", not " + std::to_string(expected) + "; ";
    }
  }
  return {};
}

// Raw, the grabber passes the whole line as the taps read it and the view delivers every camera
// frame as it came: each tap's pixels lie its line offset behind. A channel whose key holds
// "disable.zigzagcorrection" opens raw; otherwise the host chooses it.
struct raw_case {
  const char* name;
  bool zigzagDisabled;  // the channel key's value
  bool hostChoosesRaw;
};

TEST(line_sensor_view, raw_tap_frames_show_each_tap_its_line_offset_behind) {
  constexpr double k_raw = 1;
  constexpr raw_case k_cases[] = {
      {"raw by the channel's key", true, false},
      {"raw by the host", false, true},
  };
  const char* k_camera = "Z50108-461/3.04.00";
  const sim::line_sensor_model* model = sim::find_line_sensor_model("Z50108-461", "3.04.00");
  ASSERT_TRUE(model != nullptr && !model->taps.empty());
  for (const raw_case& each : k_cases) {
    in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
      if (each.zigzagDisabled) set_channel_value("disable.zigzagcorrection", 1);
      std::string failure;
      void* camera = open_line_sensor(host, k_camera, failure);
      if (camera == nullptr) return std::string(each.name) + ": " + failure;
      if (each.hostChoosesRaw)
        failure += expect_answer("raw", host.set_property(camera, k_outputDataOperation, k_raw), ZYRA_OK);
      failure += expect_readings(host, camera,
                                 {{k_outputDataOperation, k_raw}, {k_imageWidth, static_cast<double>(model->width)}});
      zyraframe record{};
      if (!capture_first_frame(host, camera, record, failure)) return std::string(each.name) + ": " + failure;
      if (record.width != model->width) failure += "frame of " + std::to_string(record.width) + " pixels; ";
      // No frame is withheld: the host's first is the camera's first, unless a busy machine's
      // grabber ring overwrote it before the copy reached it.
      constexpr int64_t k_latestCameraFrame = 8;
      std::string mismatch = check_delayed_taps(record, 0, *model);
      for (int64_t frame = 1; frame <= k_latestCameraFrame && !mismatch.empty(); ++frame)
        if (check_delayed_taps(record, frame, *model).empty()) mismatch.clear();
      failure += mismatch;
      failure += simulated::close_camera(host, camera);
      return failure.empty() ? failure : std::string(each.name) + ": " + failure;
    });
  }
}

// SYSTEM ALIVE asks the camera for its firmware when the grabber cannot tell whether it is
// connected. A host that reads the camera's version text on another thread meanwhile reads the
// firmware the camera gave at the open, whole.
TEST(line_sensor_view, the_version_text_stays_whole_while_system_alive_asks_the_camera) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    constexpr int32_t k_systemAlive = 0x00FF0010;
    constexpr double k_online = 2;
    constexpr int k_asks = 40;
    std::string failure;
    void* camera = open_line_sensor(host, "Z50103-20EA/3.02.00", failure);
    if (camera == nullptr) return failure;
    const auto script = simulated::bridge_entry<brgsim_script_request_fn>(BRGSIM_SCRIPT_REQUEST_ENTRY);
    if (script == nullptr) return std::string("the bridge has no request script");
    const auto firmware_asks = [&] {
      const std::vector<std::string> heard = serial_texts(log);
      return std::ranges::count_if(heard, [](const std::string& text) { return text.starts_with("RR"); });
    };
    const auto asked_at_open = firmware_asks();
    std::atomic<bool> asking{true};
    std::string wrong;
    std::thread reader([&] {
      while (asking.load() && wrong.empty()) {
        const std::string text = host.camera_text(camera, ZYRASTR_CAMERAVERSION);
        if (text != "3.02.00") wrong = text;
      }
    });
    for (int i = 0; i < k_asks; ++i) {
      // A read asks the camera kind, the two region limits, then the connection state.
      script(4, BRGSIM_FAIL, ZYRAERR_DEVICEPROBLEM);
      if (host.get_property(camera, k_systemAlive) != k_online) failure += "SYSTEM ALIVE not online; ";
    }
    asking = false;
    reader.join();
    if (!wrong.empty()) failure += "version text \"" + wrong + "\"; ";
    if (firmware_asks() - asked_at_open != k_asks)
      failure += "\"RR\" asked " + std::to_string(firmware_asks() - asked_at_open) + " times; ";
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    return failure;
  });
}

}  // namespace
}  // namespace zyra
