// Flat panels and the sensors that their bridge describes, driven as a host drives them: each kind
// of panel is found on its channel or by the serial probe and opens with its row's readout and
// texts; the open's sweep, refused and silent commands, the exposure pair, the status and the
// temperature reach the panel as its rules say; its first frame after a start and every frame but
// a triggered one stay with the module; the described sensor opens from its record and
// description, and a refused one gives no camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "camera_settings.h"
#include "frame_geometry.h"
#include "module_process.h"
#include "platform/process.h"
#include "platform/time.h"
#include "sensor_pixels.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::request;
using simulated::hex;

constexpr int32_t k_triggerSource = 0x00100110;
constexpr int32_t k_exposureTime = 0x001F0110;
constexpr int32_t k_sensorMode = 0x00400210;
constexpr int32_t k_binning = 0x00401110;
constexpr int32_t k_imageWidth = 0x00420210;
constexpr int32_t k_imageHeight = 0x00420220;
constexpr int32_t k_bitPerChannel = 0x00420130;
constexpr int32_t k_contrastGain = 0x00300120;
constexpr int32_t k_sensorTemperature = 0x00200310;
constexpr int32_t k_systemAlive = 0x00FF0010;
constexpr double k_internal = 1;
constexpr double k_software = 3;
constexpr double k_areaMode = 1;
constexpr double k_partialAreaMode = 6;
constexpr double k_tdiMode = 4;
constexpr int32_t k_triggerMode = 0x00100210;
constexpr int32_t k_triggerActive = 0x00100120;
constexpr double k_startMode = 6;
constexpr double k_external = 2;
constexpr double k_level = 2;
constexpr int32_t k_noSupport = static_cast<int32_t>(0x80000F03u);
constexpr double k_panoramicMode = 11;
constexpr double k_systemError = 3;
constexpr int32_t k_buffers = 2;
constexpr int32_t k_sequence = -1;
constexpr int32_t k_snap = 0;  // fills the buffers once
constexpr int32_t k_wrongHandshake = static_cast<int32_t>(0x80000827u);
constexpr int32_t k_noTrigger = static_cast<int32_t>(0x80000303u);
constexpr int32_t k_runtimeVersion = static_cast<int32_t>(0x84002002u);
// A host that looks for a frame that must not come looks this long.
constexpr uint32_t k_quietMs = 300;

void* open_panel(const sim::zyra_host& host, const char* models, std::string& failure) {
  // Under the sanitizers the module keeps real time: its waits for a panel's exposure ends and
  // calibrations are then as long as the slower frames need.
  platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "1" : "0.1");
  return simulated::open_only_camera(host, models, failure);
}

// A panel whose test waits for a software trigger's frame within the module's frame period, which
// leaves a tenth of a second of module time for the event path: at real time or slower, so that a
// busy machine's late events still come within it. Under the thread sanitizer, beside four other
// builds' tests, the simulated grabber's events came later than four times real time allows.
void* open_triggered_panel(const sim::zyra_host& host, const char* models, std::string& failure) {
  platform::set_environment("ZYRA_TIME_SCALE", simulated::k_underSanitizer ? "12" : "1");
  return simulated::open_only_camera(host, models, failure);
}

std::string finish(const sim::zyra_host& host, void* camera, const std::string& failure) {
  if (camera == nullptr) return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  return failure + simulated::close_camera(host, camera);
}

// ---- Each kind opens with its row ----

struct panel_row {
  const char* camera;  // in ZYRA_SIM_CAMERAS
  const char* model;   // the model text shown: the "CAI M" text before its comma
  const char* version;
  double width;  // of the image the panel opens with, margins removed
  double height;
  double bits;
  std::vector<double> modes;     // SENSOR MODE's values: 1 AREA, 6 PARTIAL AREA, 11 PANORAMIC
  double mode;                   // the one it opens in
  std::vector<double> binnings;  // BINNING's values with a text
};

// The panels open in PANORAMIC where their switch states are both off and they have a band: then
// the image is the band of the mode record, its margins cut.
const std::vector<panel_row> k_panels = {
    {"Z50102D", "Z50102D", "2.0", 608, 616, 13, {1}, 1, {1}},
    {"Z50130D-56", "Z50130D-56", "1.2", 1860, 50, 14, {1}, 1, {1}},
    {"Z50110D-40", "Z50110D-40", "1.0", 1216, 72, 12, {1, 6, 11}, 11, {1}},
    {"Z50118DK-40", "Z50118DK-40", "4.0", 1328, 84, 14, {1, 11}, 11, {1}},
    {"Z50118DK-40probed", "Z50118DK-40", "4.0", 1328, 84, 14, {1, 11}, 11, {1}},
    {"Z50118DK-44", "Z50118DK-44", "4.85", 1344, 84, 16, {1, 11}, 11, {}},
    {"Z50162DK-51_STD", "Z50162DK-51", "1.00", 1328, 1308, 16, {1}, 1, {}},
    {"Z50166DK-81_STD", "Z50166DK-81", "1.00", 3072, 3072, 16, {1}, 1, {1, 2, 4}},
};

std::string opens_with_its_row(const sim::zyra_host& host, const panel_row& row) {
  std::string failure;
  void* camera = open_panel(host, row.camera, failure);
  if (camera == nullptr) return finish(host, camera, failure);
  if (host.camera_text(camera, ZYRASTR_MODEL) != row.model)
    failure += "model \"" + host.camera_text(camera, ZYRASTR_MODEL) + "\"; ";
  if (host.camera_text(camera, ZYRASTR_CAMERAVERSION) != row.version)
    failure += "version \"" + host.camera_text(camera, ZYRASTR_CAMERAVERSION) + "\"; ";
  if (host.camera_text(camera, ZYRASTR_CAMERAID) != "S/N: 0012345")
    failure += "camera id \"" + host.camera_text(camera, ZYRASTR_CAMERAID) + "\"; ";
  failure += simulated::reads(host, camera, k_imageWidth, row.width);
  failure += simulated::reads(host, camera, k_imageHeight, row.height);
  failure += simulated::reads(host, camera, k_bitPerChannel, row.bits);
  failure += simulated::reads(host, camera, k_sensorMode, row.mode);
  if (row.modes.size() > 1 && simulated::offered_values(host, camera, k_sensorMode) != row.modes)
    failure += "other sensor modes are offered; ";
  if (!row.binnings.empty() && simulated::offered_values(host, camera, k_binning) != row.binnings &&
      !(row.binnings.size() == 1 && simulated::offered_values(host, camera, k_binning).empty()))
    failure += "other binnings are offered; ";
  return finish(host, camera, failure);
}

// Runs `check` on each panel of the table, each opened afresh.
void for_each_panel(std::string (*check)(const sim::zyra_host&, const panel_row&)) {
  in_fresh_module(analog::k_registryWithBridge, [check](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const panel_row& row : k_panels) {
      const std::string found = check(host, row);
      if (!found.empty()) failure += std::string(row.camera) + ": " + found + "\n";
    }
    return failure;
  });
}

TEST(flat_panel_camera, each_kind_is_found_and_opens_with_the_readout_and_texts_of_its_row) {
  for_each_panel(opens_with_its_row);
}

// The panel has no command for the trigger's activation: it is the edge under the internal and
// software triggers and the synchronised readout under the external one, and a host that asks for
// another is refused rather than told a success that the panel never sees.
std::string trigger_active_follows_the_source(const sim::zyra_host& host, const panel_row& row) {
  constexpr double k_edge = 1;
  constexpr double k_syncReadout = 3;
  std::string failure;
  void* camera = open_panel(host, row.camera, failure);
  if (camera == nullptr) return finish(host, camera, failure);
  if (host.set_property(camera, k_triggerActive, k_syncReadout) >= 0) failure += "SYNCREADOUT taken internally; ";
  failure += simulated::reads(host, camera, k_triggerActive, k_edge);
  if (host.set_property(camera, k_triggerSource, k_external) >= 0) {
    failure += simulated::reads(host, camera, k_triggerActive, k_syncReadout);
    if (host.set_property(camera, k_triggerActive, k_edge) >= 0) failure += "EDGE taken externally; ";
    failure += simulated::reads(host, camera, k_triggerActive, k_syncReadout);
    failure += expect_answer("internal", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
    failure += simulated::reads(host, camera, k_triggerActive, k_edge);
    if (host.set_property(camera, k_triggerActive, k_syncReadout) >= 0) failure += "SYNCREADOUT taken again; ";
  }
  if (host.set_property(camera, k_triggerMode, k_startMode) >= 0) failure += "START taken; ";
  return finish(host, camera, failure);
}

TEST(flat_panel_camera, the_trigger_activation_follows_the_source_and_another_is_refused) {
  for_each_panel(trigger_active_follows_the_source);
}

// A sensor that its bridge describes keeps the activation chosen under the internal trigger for
// the external one: each it offers reads back as set, and the external trigger runs with it.
TEST(flat_panel_camera, a_described_sensor_keeps_the_trigger_activation_set_before_its_external_trigger) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const char* model : {"Z50112-501", "Z6126"}) {
      std::string found;
      void* camera = open_panel(host, model, found);
      if (camera != nullptr) {
        for (const double active : simulated::offered_values(host, camera, k_triggerActive)) {
          const std::string each = "active " + std::to_string(active) + ": ";
          if (host.set_property(camera, k_triggerActive, active) < 0) found += each + "refused; ";
          found += simulated::reads(host, camera, k_triggerActive, active);
          if (host.set_property(camera, k_triggerSource, k_external) >= 0)
            found += simulated::reads(host, camera, k_triggerActive, active);
          found += expect_answer("internal", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
        }
      }
      found = finish(host, camera, found);
      if (!found.empty()) failure += std::string(model) + ": " + found + "\n";
    }
    return failure;
  });
}

// The sensor-mode base panel at 4.0 opens in its band, 84 lines whose rates run from 50 to 294 a
// second: its exposures run from ceil(1 / 294 s, to 1 us) = 0.003402 s to 1 / 50 s.
TEST(flat_panel_camera, the_exposure_range_follows_the_rates_of_the_open_readout) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = open_panel(host, "Z50118DK-40", failure);
    if (camera == nullptr) return finish(host, camera, failure);
    zyra_propattr attr{.size = sizeof(zyra_propattr), .id = k_exposureTime};
    if (request(host, camera, ZYRAFN_PROP_GETATTR, k_exposureTime, &attr, sizeof attr) < 0)
      failure += "EXPOSURE TIME has no attributes; ";
    if (std::abs(attr.min - 0.003402) > 1e-9 || std::abs(attr.max - 0.02) > 1e-9)
      failure += "the range is " + std::to_string(attr.min) + " .. " + std::to_string(attr.max) + "; ";
    return finish(host, camera, failure);
  });
}

// ---- Panels that give no camera ----

TEST(flat_panel_camera, a_channel_of_another_family_gives_no_camera_and_a_newer_requirement_is_told_at_open) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    // The first family's panel on a channel of the second family alone.
    platform::set_environment("ZYRA_SIM_CHANNEL_WORDS", "0=0x2000000");
    platform::set_environment("ZYRA_SIM_CAMERAS", "Z50118DK-40");
    const zyrainit_record record{24, 0, nullptr, analog::k_modulePath};
    failure += expect_answer("init", host.initialize(record), ZYRA_OK);
    host.enumerate_ex(&record);
    if (host.camera_count() != 0) failure += "a camera on a channel of another family; ";
    failure += expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    platform::set_environment("ZYRA_SIM_CHANNEL_WORDS", "");
    // A panel of no row that needs module 99.1.1: it is found, and its open says so.
    platform::set_environment("ZYRA_SIM_CAMERAS", "Z59999XX-99");
    failure += expect_answer("init", host.initialize(record), ZYRA_OK);
    host.enumerate_ex(&record);
    void* camera = nullptr;
    failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
    if (camera == nullptr) return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
    failure += expect_answer("device open", request(host, camera, ZYRAFN_DEV_OPEN), k_runtimeVersion);
    const std::string text = host.camera_text(camera, ZYRAERR_RUNTIMEVERSION);
    if (text.find("99") == std::string::npos) failure += "the text names no version: " + text + "; ";
    failure += expect_answer("device close", request(host, camera, ZYRAFN_DEV_CLOSE), ZYRA_OK);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  });
}

// ---- What the open and the settings send ----

TEST(flat_panel_camera, the_open_sweeps_the_commands_in_order_and_a_silent_one_does_not_fail_it) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    // FHO and FVO are readable and their defaults are the margins: each goes to 0 first, so that
    // the default width fits, and back to its default after it.
    void* camera = open_panel(host, "Z50118DK-41", failure);
    const std::vector<std::string> sent = simulated::commands_since(read_log(log), 0);
    failure += simulated::sent_in_order(
        sent, {"SMD N", "FHO 0", "FHW 1328", "FHO 8", "FVO 0", "FVW 1308", "FVO 8", "SVO 612", "SPX 1"});
    failure = finish(host, camera, failure);
    platform::set_environment("ZYRA_SIM_PANEL_FAULTS", "SVO:silence");
    camera = open_panel(host, "Z50118DK-40", failure);
    platform::set_environment("ZYRA_SIM_PANEL_FAULTS", "");
    return finish(host, camera, failure);
  });
}

TEST(flat_panel_camera, a_set_refused_three_times_fails_and_keeps_the_value) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    platform::set_environment("ZYRA_SIM_PANEL_FAULTS", "CEG 2:refuse");
    std::string failure;
    void* camera = open_panel(host, "Z50162DK-52JMv2", failure);
    platform::set_environment("ZYRA_SIM_PANEL_FAULTS", "");
    if (camera == nullptr) return finish(host, camera, failure);
    const size_t from = read_log(log).size();
    failure += expect_answer("contrast gain", host.set_property(camera, k_contrastGain, 2), k_wrongHandshake);
    failure += simulated::reads(host, camera, k_contrastGain, 0);
    const std::vector<std::string> sent = simulated::commands_since(read_log(log), from);
    if (std::count(sent.begin(), sent.end(), "CEG 2") != 3) failure += "sent " + simulated::joined(sent) + "; ";
    // The value did not change: writing it again is a new attempt, refused as well.
    failure += expect_answer("again", host.set_property(camera, k_contrastGain, 2), k_wrongHandshake);
    return finish(host, camera, failure);
  });
}

// Replies the panel garbles in the open's sweep cost only their command: a reply of another
// command, 250 characters, none, or one that cannot be read. The panel opens and its frames come.
struct garbled_case {
  const char* faults;  // ZYRA_SIM_PANEL_FAULTS
};
constexpr garbled_case k_garbled[] = {
    {"SPX:echo"},
    {"SMD:overlong"},
    {"SPX:silence"},
    {"SMD:read"},
};

TEST(flat_panel_camera, garbled_replies_in_the_sweep_cost_only_their_command) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const garbled_case& each : k_garbled) {
      platform::set_environment("ZYRA_SIM_PANEL_FAULTS", each.faults);
      std::string found;
      void* camera = open_panel(host, "Z50162DK-51_STD", found);
      if (camera != nullptr && found.empty()) {
        found += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
        found += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
        simulated::transfer_info info;
        found += simulated::wait_for_frames(host, camera, 1, info);
      }
      found = finish(host, camera, found);
      if (!found.empty()) failure += std::string(each.faults) + ": " + found + "\n";
    }
    platform::set_environment("ZYRA_SIM_PANEL_FAULTS", "");
    return failure;
  });
}

// The grabber never holds a half exposure above the exposure: a longer exposure is written before
// its half, a shorter one after it; both are read back.
TEST(flat_panel_camera, the_exposure_and_its_half_are_written_in_the_safe_order_and_read_back) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = open_panel(host, "Z50118DK-40", failure);
    if (camera == nullptr) return finish(host, camera, failure);
    const auto reals_since = [&](size_t from) {
      std::vector<std::string> written;
      for (const logged_request& each : logged_requests(read_log(log).substr(from)))
        if (each.code == "1C21" || each.code == "1C22")
          written.push_back(each.code + " " + each.item + " " + each.words);
      return written;
    };
    size_t from = read_log(log).size();
    failure += expect_answer("longer", host.set_property(camera, k_exposureTime, 0.01), ZYRA_OK);
    failure += simulated::sent_in_order(reals_since(from), {"1C21 01803043 value=0.01", "1C21 01803033 value=0.005",
                                                            "1C22 01803043*", "1C22 01803033*"});
    from = read_log(log).size();
    failure += expect_answer("shorter", host.set_property(camera, k_exposureTime, 0.005), ZYRA_OK);
    failure += simulated::sent_in_order(reals_since(from), {"1C21 01803033 value=0.0025", "1C21 01803043 value=0.005",
                                                            "1C21 01803033 value=0.0025", "1C22 01803043*"});
    failure += simulated::reads(host, camera, k_exposureTime, 0.005);
    return finish(host, camera, failure);
  });
}

TEST(flat_panel_camera, the_status_temperature_and_device_buffer_are_the_panels) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    platform::set_environment("ZYRA_SIM_PANEL_VALUES", "DGS=DGS 4");
    std::string failure;
    void* camera = open_panel(host, "Z50162DK-52JMv2", failure);
    platform::set_environment("ZYRA_SIM_PANEL_VALUES", "");
    if (camera == nullptr) return finish(host, camera, failure);
    failure += simulated::reads(host, camera, k_systemAlive, k_systemError);
    failure += simulated::reads(host, camera, k_sensorTemperature, 31.5);
    // A panel with memory offers THRU, SNAPSHOT and SNAPSHOTEX.
    if (simulated::offered_values(host, camera, 0x00490000) != std::vector<double>{1, 2, 6})
      failure += "DEVICE BUFFER MODE offers other modes; ";
    return finish(host, camera, failure);
  });
}

// A panel that keeps frames in its memory (64 of its full readout here) snaps into it: a snapshot
// of more frames than it holds, of no frame count, or in software trigger is refused before it
// starts; one that fits delivers every frame.
TEST(flat_panel_camera, a_device_buffer_snapshot_delivers_every_frame_or_is_refused) {
  constexpr int32_t k_deviceBufferMode = 0x00490000;
  constexpr double k_snapshot = 2;
  constexpr int32_t k_softwareSnapshot = static_cast<int32_t>(0xE0100110u);
  constexpr int32_t k_tooManyFrames = static_cast<int32_t>(0x8000083Bu);
  constexpr int32_t k_noFrameCount = static_cast<int32_t>(0x8000083Cu);
  constexpr int32_t k_memoryFrames = 64;
  in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    void* camera = open_panel(host, "Z50162DK-51_STD", failure);
    if (camera == nullptr) return finish(host, camera, failure);
    failure += simulated::reads(host, camera, 0x00490020, k_memoryFrames);
    failure += expect_answer("snapshot mode", host.set_property(camera, k_deviceBufferMode, k_snapshot), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_memoryFrames + 1), ZYRA_OK);
    failure += expect_answer("too many", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), k_tooManyFrames);
    failure += expect_answer("no count", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), k_noFrameCount);
    failure += expect_answer("release", request(host, camera, ZYRAFN_BUF_RELEASE, 0), ZYRA_OK);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    failure += expect_answer("software source", host.set_property(camera, k_triggerSource, k_software), ZYRA_OK);
    failure +=
        expect_answer("in software trigger", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), k_softwareSnapshot);
    failure += expect_answer("internal source", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
    failure += expect_answer("snapshot", request(host, camera, ZYRAFN_CAP_STARTMODE, k_snap), ZYRA_OK);
    simulated::transfer_info info;
    failure += simulated::wait_for_frames(host, camera, k_buffers, info);
    return finish(host, camera, failure);
  });
}

// ---- Frames ----

// The host's frame `index`, checked against the sensor's camera frame `frame` in `window`.
// The host's first frame holds a camera frame after the first, the first that a busy machine's
// copy reached: frames its grabber's ring overwrote meanwhile are lost to the host. The camera's
// first frame, or a frame of two, is found wrong.
std::string holds_a_later_frame(const sim::zyra_host& host, void* camera, const simulated::sensor_window& window) {
  constexpr int64_t k_firstDelivered = 1;
  zyraframe record{};
  record.size = sizeof record;
  record.frame = 0;
  const int32_t locked = request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &record, sizeof record);
  if (locked != ZYRA_OK) return "locking answered " + hex(locked) + "; ";
  return simulated::check_sensor_pixels(record, simulated::frame_shown(record, k_firstDelivered, window), window);
}

struct readout_case {
  const char* camera;
  std::vector<simulated::property_setting> settings;
  simulated::sensor_window window;
};

// After a start the panel's first frame stays with the module: the host's first frame is the
// camera's second, with the sensor's pixels of the readout its settings ask for, margins cut.
const std::vector<readout_case> k_readouts = {
    {"Z50118DK-40", {{k_sensorMode, k_areaMode}}, {.bits = 14}},
    {"Z50110D-40", {{k_sensorMode, k_areaMode}}, {.bits = 12}},
    // The bands count their lines from their own first one, as their records' regions do.
    {"Z50110D-40", {{k_sensorMode, k_partialAreaMode}}, {.bin = 2, .bits = 12}},
    {"Z50110D-40", {{k_sensorMode, k_panoramicMode}}, {.bits = 12}},
    {"Z50119CK-40", {{k_sensorMode, k_partialAreaMode}}, {.bin = 2, .bits = 14}},
    {"Z50119CK-40", {{k_sensorMode, k_panoramicMode}}, {.bits = 14}},
    // It opens in PANORAMIC, both its switches off: the grabber's switches select the band.
    {"Z50136D-48K", {}, {.bits = 16}},
    // It reads out binned only, and opens so.
    {"Z50110D-49", {}, {.bin = 2, .bits = 12}},
    {"Z50162DK-51_STD", {{k_binning, 2}}, {.bin = 2, .bits = 16}},
    {"Z50105D-71", {}, {.bits = 16}},
    {"Z50166DK-81_STD", {{k_binning, 2}}, {.bin = 2, .bits = 16}},
};

std::string captures_its_readout(const sim::zyra_host& host, const readout_case& each) {
  std::string failure;
  void* camera = open_panel(host, each.camera, failure);
  if (camera == nullptr) return finish(host, camera, failure);
  for (const simulated::property_setting& setting : each.settings)
    failure += expect_answer(hex(setting.id).c_str(), host.set_property(camera, setting.id, setting.value), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, 1, info);
  if (failure.empty()) failure += holds_a_later_frame(host, camera, each.window);
  return finish(host, camera, failure);
}

TEST(flat_panel_camera, frames_hold_the_sensor_pixels_of_the_readout_and_the_first_frame_is_not_delivered) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const readout_case& each : k_readouts) {
      const std::string found = captures_its_readout(host, each);
      if (!found.empty()) failure += std::string(each.camera) + ": " + found + "\n";
    }
    return failure;
  });
}

// A software trigger on a free-running panel: no frame comes until the trigger, then exactly one,
// whether the grabber reports exposure ends, reports none, or the panel's family asks for its
// pipeline's event.
struct trigger_case {
  const char* camera;
  const char* events;  // ZYRA_SIM_PANEL_EVENTS
};
constexpr trigger_case k_triggerCases[] = {
    {"Z50162DK-51_STD", "exposure-end"},
    {"Z50162DK-51_STD", "none"},
    {"Z50118DK-41", "none"},  // the first family announces its exposure ends with the frames
};

std::string one_frame_a_trigger(const sim::zyra_host& host, const trigger_case& each) {
  platform::set_environment("ZYRA_SIM_PANEL_EVENTS", each.events);
  std::string failure;
  void* camera = open_triggered_panel(host, each.camera, failure);
  if (camera == nullptr) return finish(host, camera, failure);
  failure += expect_answer("software source", host.set_property(camera, k_triggerSource, k_software), ZYRA_OK);
  failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
  failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
  platform::sleep_ms(k_quietMs);
  if (simulated::frames_arrived(host, camera) != 0) failure += "a frame came before the trigger; ";
  failure += expect_answer("trigger", request(host, camera, ZYRAFN_CAP_FIRETRIGGER, 0), ZYRA_OK);
  simulated::transfer_info info;
  failure += simulated::wait_for_frames(host, camera, 1, info);
  platform::sleep_ms(k_quietMs);
  if (simulated::frames_arrived(host, camera) != 1)
    failure += std::to_string(simulated::frames_arrived(host, camera)) + " frames for one trigger; ";
  return finish(host, camera, failure);
}

TEST(flat_panel_camera, a_software_trigger_delivers_exactly_one_frame_in_each_event_variant) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const trigger_case& each : k_triggerCases) {
      const std::string found = one_frame_a_trigger(host, each);
      if (!found.empty()) failure += std::string(each.camera) + " " + each.events + ": " + found + "\n";
    }
    platform::set_environment("ZYRA_SIM_PANEL_EVENTS", "");
    return failure;
  });
}

TEST(flat_panel_camera, a_trigger_without_a_frame_and_a_start_without_an_exposure_end_fail_in_bounded_time) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    platform::set_environment("ZYRA_SIM_PANEL_FRAMES", "stopped");
    void* camera = open_panel(host, "Z50162DK-51_STD", failure);
    if (camera != nullptr) {
      failure += expect_answer("software source", host.set_property(camera, k_triggerSource, k_software), ZYRA_OK);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
      failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
      failure += expect_answer("trigger", request(host, camera, ZYRAFN_CAP_FIRETRIGGER, 0), k_noTrigger);
    }
    failure = finish(host, camera, failure);
    platform::set_environment("ZYRA_SIM_PANEL_FRAMES", "");
    // The second family's panel announces exposure ends that never come.
    platform::set_environment("ZYRA_SIM_PANEL_EVENTS", "lost");
    camera = open_panel(host, "Z50162DK-51_STD", failure);
    if (camera != nullptr) {
      failure += expect_answer("internal source", host.set_property(camera, k_triggerSource, k_internal), ZYRA_OK);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
      const size_t from = read_log(log).size();
      failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRAERR_TIMEOUT);
      // The grabber that started is stopped again.
      const std::vector<logged_request> after = logged_requests(read_log(log).substr(from));
      const bool stopped =
          std::any_of(after.begin(), after.end(), [](const logged_request& each) { return each.code == "1A60"; });
      if (!stopped) failure += "the grabber was left running; ";
    }
    platform::set_environment("ZYRA_SIM_PANEL_EVENTS", "");
    return finish(host, camera, failure);
  });
}

// A dark calibration runs on the panel's frames, and the dark image is stored in the calibration
// folder of the panel's model and serial texts. The calibration sums a hundred frames, each copied
// and summed whole: under the thread sanitizer on a busy machine a full 1328 x 1308 frame takes
// a third of a second or more (the frames between are overwritten in the ring and never counted),
// so that the calibration may outlast the minute the host looks for it. Binned 2 x 2, with the
// panel's frames coming at the real clock's pace, it takes a third of that time.
TEST(flat_panel_camera, a_dark_calibration_runs_on_the_panel_and_is_stored_for_its_model_and_serial) {
  constexpr int32_t k_captureMode = 0x00380410;
  constexpr int32_t k_calibrationStatus = 0x004D1130;
  constexpr int32_t k_storeSubtract = 0x00380230;
  constexpr double k_darkCalibration = 2;
  constexpr double k_normalData = 1;
  constexpr double k_calibrationDone = 1;
  constexpr double k_memory = 2;
  in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
    const std::filesystem::path root = std::filesystem::path(testing::TempDir()) /
                                       ("zyra_panel_calib_" + std::to_string(platform::current_process_id()));
    platform::set_environment("ZYRA_COMMON_DATA", root.string().c_str());
    std::string failure;
    void* camera = open_panel(host, "Z50162DK-41", failure);
    if (camera != nullptr) {
      failure += expect_answer("binning", host.set_property(camera, k_binning, 2), ZYRA_OK);
      failure += expect_answer("dark", host.set_property(camera, k_captureMode, k_darkCalibration), ZYRA_OK);
      failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
      failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
      if (!simulated::comes_true(
              [&] { return host.get_property(camera, k_calibrationStatus).value_or(0) == k_calibrationDone; }))
        failure += "the calibration did not end; ";
      request(host, camera, ZYRAFN_CAP_STOP);
      failure += expect_answer("normal", host.set_property(camera, k_captureMode, k_normalData), ZYRA_OK);
      failure += expect_answer("store", host.set_property(camera, k_storeSubtract, k_memory), ZYRA_OK);
    }
    failure = finish(host, camera, failure);
    // The model's folder, then the serial's, then the dark image of memory 2.
    const std::filesystem::path stored =
        root / "Vantrel" / "ZYRA" / "CalibData" / "Z50162DK-41" / "0012345" / "dark_2.dat";
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(stored, ignored)) failure += "no dark image at " + stored.string() + "; ";
    platform::set_environment("ZYRA_COMMON_DATA", nullptr);
    std::filesystem::remove_all(root, ignored);
    return failure;
  });
}

// ---- The bridge-described sensor ----

struct described_case {
  const char* camera;
  const char* refused;  // ZYRA_SIM_DESCRIBED_REFUSED
  const char* record;   // ZYRA_SIM_DESCRIBED_RECORD
  bool opens;
  double width;
  double height;
};

const std::vector<described_case> k_describedCases = {
    {"Z6126", "", "", true, 1536, 1536},
    {"Z6128DT-11", "", "", true, 1020, 1020},
    {"Z6126", "02004002", "", false, 0, 0},  // the record is refused
    {"Z6126", "02004053", "", false, 0, 0},  // the description is refused
    {"Z6126", "", "4=0", false, 0, 0},       // a record of no width
    // No region to read in several lines. Its vertical unit follows the width's, 8 lines, above
    // the 4 lines its sensor sends: the image is the frames' 4.
    {"Z6120-931", "", "40=1", true, 2048, 4},
    {"Z50112-501", "", "80=300", true, 1024, 1024},  // more frames than it holds
};

std::string opens_from_record(const sim::zyra_host& host, const described_case& each) {
  platform::set_environment("ZYRA_SIM_DESCRIBED_REFUSED", each.refused);
  platform::set_environment("ZYRA_SIM_DESCRIBED_RECORD", each.record);
  platform::set_environment("ZYRA_SIM_CAMERAS", each.camera);
  const zyrainit_record record{24, 0, nullptr, analog::k_modulePath};
  std::string failure = expect_answer("init", host.initialize(record), ZYRA_OK);
  host.enumerate_ex(&record);
  void* camera = nullptr;
  if (host.camera_count() == 1) failure += expect_answer("open camera", host.open_camera(0, camera), ZYRA_OK);
  if (camera != nullptr && request(host, camera, ZYRAFN_DEV_OPEN) != ZYRA_OK) {
    failure += each.opens ? "the open failed; " : "";
    request(host, camera, ZYRAFN_DEV_CLOSE);
    return failure + expect_answer("uninit", host.uninitialize(), ZYRA_OK);
  }
  if ((camera != nullptr) != each.opens) failure += each.opens ? "no camera; " : "a camera; ";
  if (camera != nullptr) {
    failure += simulated::reads(host, camera, k_imageWidth, each.width);
    failure += simulated::reads(host, camera, k_imageHeight, each.height);
    failure += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
    failure += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
    simulated::transfer_info info;
    failure += simulated::wait_for_frames(host, camera, 1, info);
    zyraframe frame{};
    frame.size = sizeof frame;
    if (failure.empty() && request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &frame, sizeof frame) == ZYRA_OK)
      failure += simulated::geometry_agrees(host, camera, frame);
  }
  return finish(host, camera, failure);
}

TEST(flat_panel_camera, a_described_sensor_opens_from_its_record_and_a_refused_one_gives_no_camera) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const described_case& each : k_describedCases) {
      const std::string found = opens_from_record(host, each);
      if (!found.empty()) failure += std::string(each.camera) + " " + each.refused + each.record + ": " + found + "\n";
    }
    platform::set_environment("ZYRA_SIM_DESCRIBED_REFUSED", "");
    platform::set_environment("ZYRA_SIM_DESCRIBED_RECORD", "");
    return failure;
  });
}

// The sensor modes a described sensor offers are those its record gives triggers or regions for:
// the line camera at 1.50 reads no regions of several lines, at 2.02 up to three.
TEST(flat_panel_camera, a_described_sensor_offers_the_modes_of_its_record) {
  struct offered {
    const char* camera;
    std::vector<double> modes;  // 1 AREA, 3 LINE, 4 TDI, 8 MULTI LINE
  };
  const std::vector<offered> cases = {{"Z6120-931", {1, 3, 4}}, {"Z6120-931@2.02", {1, 3, 4, 8}}, {"Z50112-501", {1}}};
  in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const offered& each : cases) {
      std::string found;
      void* camera = open_panel(host, each.camera, found);
      if (camera != nullptr) {
        const std::vector<double> modes = simulated::offered_values(host, camera, k_sensorMode);
        if (modes != each.modes && !(each.modes.size() == 1 && modes.empty())) found += "other modes; ";
      }
      found = finish(host, camera, found);
      if (!found.empty()) failure += std::string(each.camera) + ": " + found + "\n";
    }
    return failure;
  });
}

// In LINE and TDI the line camera reads single lines, and a frame holds the bundle of them that
// its image properties say.
TEST(flat_panel_camera, a_described_line_sensors_frames_in_line_and_tdi_are_the_image_its_properties_say) {
  constexpr double k_lineMode = 3;
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const char* model : {"Z6120-931", "Z6120-931@2.02"}) {
      for (const double mode : {k_lineMode, k_tdiMode}) {
        std::string found;
        void* camera = open_panel(host, model, found);
        if (camera != nullptr) {
          found += expect_answer("sensor mode", host.set_property(camera, k_sensorMode, mode), ZYRA_OK);
          found += expect_answer("allocate", request(host, camera, ZYRAFN_BUF_ALLOC, k_buffers), ZYRA_OK);
          found += expect_answer("sequence", request(host, camera, ZYRAFN_CAP_STARTMODE, k_sequence), ZYRA_OK);
          simulated::transfer_info info;
          if (found.empty()) found += simulated::wait_for_frames(host, camera, 1, info);
          zyraframe frame{};
          frame.size = sizeof frame;
          if (found.empty()) {
            found +=
                expect_answer("lock", request(host, camera, ZYRAFN_BUF_LOCKFRAME, 0, &frame, sizeof frame), ZYRA_OK);
            found += simulated::geometry_agrees(host, camera, frame);
          }
        }
        found = finish(host, camera, found);
        if (!found.empty()) failure += std::string(model) + " mode " + std::to_string(mode) + ": " + found + "\n";
      }
    }
    return failure;
  });
}

// In MULTIFRAME the bridge is told each frame's exposure, frame by frame.
TEST(flat_panel_camera, a_multi_frame_trigger_gives_the_bridge_each_frames_exposure) {
  constexpr double k_multiFrame = 8;
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    void* camera = open_panel(host, "Z50112-501", failure);
    if (camera == nullptr) return finish(host, camera, failure);
    const size_t from = read_log(log).size();
    failure += expect_answer("multi frame", host.set_property(camera, k_triggerMode, k_multiFrame), ZYRA_OK);
    std::vector<std::string> written;
    for (const logged_request& each : logged_requests(read_log(log).substr(from)))
      if (each.item == "01006081" || each.item == "01804023") written.push_back(each.item + " " + each.words);
    // The record holds four frames: each is selected, then given its exposure.
    failure += simulated::sent_in_order(written, {"01006081 value=1", "01804023*", "01006081 value=2", "01804023*",
                                                  "01006081 value=3", "01804023*", "01006081 value=4", "01804023*"});
    return finish(host, camera, failure);
  });
}

// Settings of a described sensor travel to its bridge as items: the lookup table's mode (PAGE is
// the bridge's 1) and page, and the cooling target as a real.
struct bridge_setting_case {
  const char* camera;
  std::vector<simulated::property_setting> settings;
  std::vector<std::string> written;  // item writes in order: "ITEM value=V"
};

TEST(flat_panel_camera, a_described_sensors_settings_reach_its_bridge_items) {
  constexpr int32_t k_lutMode = 0x00380510;
  constexpr int32_t k_lutPage = 0x00380520;
  constexpr int32_t k_temperatureTarget = 0x00200330;
  const std::vector<bridge_setting_case> cases = {
      {"Z50112-501", {{k_lutMode, 2}, {k_lutPage, 3}}, {"01006053 value=1", "01006061 value=3"}},
      {"Z6120-931@2.02", {{k_temperatureTarget, -30}}, {"01806031 value=-30"}},
  };
  in_fresh_module(analog::k_registryWithBridge, [&](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    for (const bridge_setting_case& each : cases) {
      std::string found;
      void* camera = open_panel(host, each.camera, found);
      if (camera != nullptr) {
        const size_t from = read_log(log).size();
        for (const simulated::property_setting& setting : each.settings)
          found +=
              expect_answer(hex(setting.id).c_str(), host.set_property(camera, setting.id, setting.value), ZYRA_OK);
        std::vector<std::string> written;
        for (const logged_request& request : logged_requests(read_log(log).substr(from)))
          if (request.code == "1C01" || request.code == "1C21") written.push_back(request.item + " " + request.words);
        found += simulated::sent_in_order(written, each.written);
      }
      found = finish(host, camera, found);
      if (!found.empty()) failure += std::string(each.camera) + ": " + found + "\n";
    }
    return failure;
  });
}

// The 14-bit sensor that also reads out 8 bits gives them when the host asks for 8-bit data: its
// bridge is told the depth (setting 26, bit 0x1), and the image has 8 bits. The windowed sensor's
// bridge rounds an exposure to its 1 us step, and the property shows what the bridge holds.
TEST(flat_panel_camera, a_described_sensor_gives_8_bits_and_its_bridge_rounds_the_exposure) {
  constexpr uint32_t k_mono8 = 1;
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    const auto written_since = [&log](size_t from, const char* item) {
      std::vector<std::string> written;
      for (const logged_request& each : logged_requests(read_log(log).substr(from)))
        if (each.item == item) written.push_back(each.code + " " + each.words);
      return written;
    };
    std::string failure;
    void* camera = open_panel(host, "Z50112-501", failure);
    if (camera != nullptr) {
      failure += simulated::reads(host, camera, k_bitPerChannel, 14);
      const size_t from = read_log(log).size();
      uint32_t type = k_mono8;
      failure +=
          expect_answer("8 bits", request(host, camera, ZYRAFN_LEGACY_SETDATATYPE, 0, &type, sizeof type), ZYRA_OK);
      // Setting 26 by index, its value the bit of 8 bits.
      failure += simulated::sent_in_order(written_since(from, "02004043"), {"1C11 length=8 data=1A00000001000000"});
      failure += simulated::reads(host, camera, k_bitPerChannel, 8);
    }
    failure = finish(host, camera, failure);
    camera = open_panel(host, "Z50112-503", failure);
    if (camera != nullptr) {
      const size_t from = read_log(log).size();
      failure += expect_answer("exposure", host.set_property(camera, k_exposureTime, 0.0123456), ZYRA_OK);
      failure += simulated::sent_in_order(written_since(from, "01804023"), {"1C21 value=0.012346"});
      failure += simulated::reads(host, camera, k_exposureTime, 0.012346);
    }
    return finish(host, camera, failure);
  });
}

// A description that fills its 256 bytes without an end: the camera still opens, its fields cut
// where the bytes end.
TEST(flat_panel_camera, a_description_without_its_end_still_opens_the_sensor) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string&) {
    constexpr size_t k_descriptionBytes = 256;
    std::string text = "Vantrel,Z6126,1.00,2.1,x,";
    text.append(k_descriptionBytes - text.size(), '7');
    platform::set_environment("ZYRA_SIM_DESCRIBED_TEXT", text.c_str());
    std::string failure;
    void* camera = open_panel(host, "Z6126", failure);
    platform::set_environment("ZYRA_SIM_DESCRIBED_TEXT", "");
    if (camera == nullptr) return finish(host, camera, failure);
    failure += simulated::reads(host, camera, k_imageWidth, 1536);
    if (host.camera_text(camera, ZYRASTR_MODEL) != "Z6126")
      failure += "model \"" + host.camera_text(camera, ZYRASTR_MODEL) + "\"; ";
    return finish(host, camera, failure);
  });
}

// Each trigger combination that the record offers goes to the bridge as its code, 1 to 9: the
// external ones by the one active the record offers, the start ones by the start it offers, TDI's
// by its source. A combination of no code, and a code the bridge refuses, fail the set and keep
// the old value. The record's trigger word (offset 24): 0x4 software, 0x8 edge, 0x10 level, 0x20
// sync readout, 0x40 start by software, 0x80 external start.
struct trigger_code_case {
  const char* camera;
  const char* record;                                 // ZYRA_SIM_DESCRIBED_RECORD
  const char* refused;                                // ZYRA_SIM_DESCRIBED_REFUSED
  std::vector<simulated::property_setting> settings;  // the last is the one checked
  int32_t answer;
  const char* sent;  // the item write of the code in the log; empty: none
};
const std::vector<trigger_code_case> k_triggerCodes = {
    {"Z6126", "", "", {{k_triggerSource, k_software}, {k_triggerSource, k_internal}}, ZYRA_OK, "value=1"},
    {"Z6126", "", "", {{k_triggerSource, k_software}}, ZYRA_OK, "value=2"},
    {"Z6126", "", "", {{k_triggerSource, k_external}}, ZYRA_OK, "value=3"},
    {"Z50112-501", "24=20", "", {{k_triggerSource, k_external}}, ZYRA_OK, "value=4"},
    {"Z6126", "24=36", "", {{k_triggerSource, k_external}}, ZYRA_OK, "value=5"},
    {"Z6126", "24=68", "", {{k_triggerMode, k_startMode}}, ZYRA_OK, "value=6"},
    {"Z6126", "24=132", "", {{k_triggerMode, k_startMode}}, ZYRA_OK, "value=7"},
    {"Z6120-931@2.02", "", "", {{k_sensorMode, k_tdiMode}}, ZYRA_OK, "value=8"},
    {"Z6120-931@2.02", "", "", {{k_sensorMode, k_tdiMode}, {k_triggerSource, k_external}}, ZYRA_OK, "value=9"},
    // Edge and level offered: LEVEL has no code.
    {"Z50112-501", "", "", {{k_triggerSource, k_external}, {k_triggerActive, k_level}}, k_noSupport, ""},
    // Level and sync readout offered, its "FPS" description adding the second: no code for EDGE.
    {"Z6126", "24=20", "", {{k_triggerSource, k_external}}, k_noSupport, ""},
    // The bridge refuses the code it is sent.
    {"Z6126", "", "01004063", {{k_triggerSource, k_software}}, ZYRAERR_INVALIDPARAM, "value=2"},
};

std::string sends_its_code(const sim::zyra_host& host, const std::string& log, const trigger_code_case& each) {
  std::string failure;
  platform::set_environment("ZYRA_SIM_DESCRIBED_REFUSED", each.refused);
  platform::set_environment("ZYRA_SIM_DESCRIBED_RECORD", each.record);
  void* camera = open_panel(host, each.camera, failure);
  platform::set_environment("ZYRA_SIM_DESCRIBED_REFUSED", "");
  platform::set_environment("ZYRA_SIM_DESCRIBED_RECORD", "");
  if (camera == nullptr) return finish(host, camera, failure);
  const simulated::property_setting& checked = each.settings.back();
  for (auto setting = each.settings.begin(); setting + 1 != each.settings.end(); ++setting)
    failure += expect_answer(hex(setting->id).c_str(), host.set_property(camera, setting->id, setting->value), ZYRA_OK);
  const double before = host.get_property(camera, checked.id).value_or(-1);
  const size_t from = read_log(log).size();
  failure += expect_answer(hex(checked.id).c_str(), host.set_property(camera, checked.id, checked.value), each.answer);
  std::string written;
  for (const logged_request& request : logged_requests(read_log(log).substr(from)))
    if (request.code == "1C01" && request.item == "01004063") written = request.words;
  if (written != each.sent) failure += "the code written is \"" + written + "\"; ";
  if (each.answer != ZYRA_OK) failure += simulated::reads(host, camera, checked.id, before);
  return finish(host, camera, failure);
}

TEST(flat_panel_camera, a_described_sensor_takes_its_trigger_source_as_the_bridges_code) {
  in_fresh_module(analog::k_registryWithBridge, [](const sim::zyra_host& host, const std::string& log) {
    std::string failure;
    for (const trigger_code_case& each : k_triggerCodes) {
      const std::string found = sends_its_code(host, log, each);
      if (!found.empty())
        failure += std::string(each.camera) + " " + each.record + " " + each.sent + ": " + found + "\n";
    }
    return failure;
  });
}

}  // namespace
}  // namespace zyra
