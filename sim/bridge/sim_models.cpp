#include "sim/bridge/sim_models.h"

#include "sim/bridge/register_rows.h"

#include <algorithm>

#include <string>

#include "sim/cameras/described_sensor.h"
#include "sim/cameras/flat_panel_camera.h"
#include "sim/cameras/gen1_line_camera.h"
#include "sim/cameras/gen2_line_camera.h"
#include "sim/cameras/iidc2_camera.h"
#include "sim/cameras/iidc_camera.h"
#include "sim/cameras/vexa_camera.h"
#include "zyra/bridge.h"

namespace zyra::sim {
namespace {

// A kind the contract does not list: a camera with a serial command line, found by probing.
constexpr int32_t k_serial_camera_kind = 1;
// The kind of a channel whose bridge knows its serial camera is a first-generation line sensor.
constexpr int32_t k_lineSensorSerialKind = 2;

constexpr sim_model k_models[] = {
    {.name = "analog",
     .description = "analog camera on a frame grabber, 640 x 480, 10 bits",
     .kind = GRABKIND_ANALOG,
     .vendor = "Simulated",
     .modelText = "ANALOG CAMERA",
     .firmware = "1.00",
     .width = 640,
     .height = 480,
     .bitsPerSample = 10},
    {.name = "direct",
     .description = "camera that the grabber alone drives, 512 x 512, 8 bits",
     .kind = GRABKIND_DIRECT,
     .vendor = "Simulated",
     .modelText = "DIRECT CAMERA",
     .firmware = "1.00",
     .width = 512,
     .height = 512,
     .bitsPerSample = 8},
    {.name = "playback",
     .description = "images played back from files, 320 x 240, 8 bits",
     .kind = GRABKIND_FILE,
     .vendor = "Simulated",
     .modelText = "FILE PLAYER",
     .firmware = "1.00",
     .width = 320,
     .height = 240,
     .bitsPerSample = 8},
    // The fake VEXA camera of a simulated channel as a grabber that replays the frames it holds,
    // the next as soon as the last was copied: for measuring the module's own frame path.
    {.name = "replay",
     .description = "fake VEXA camera replaying its grabber's ring as fast as it is copied, 2048 x 2048, 16 bits",
     .kind = GRABKIND_SIMULATED,
     .vendor = "Simulated",
     .modelText = "VEXA FAKE",
     .firmware = "1.00",
     .width = 2048,
     .height = 2048,
     .bitsPerSample = 16,
     .heldFrames = 8},
    // USB cameras whose features the bridge reaches: two models that skip exposure times, each with
    // its own table, and one whose model text only begins like the first.
    {.name = "usb13",
     .description = "USB camera that skips some exposure times, 1280 x 1024, 12 bits",
     .kind = GRABKIND_USB,
     .vendor = "Simulated",
     .modelText = "Z50107-13",
     .firmware = "1.00",
     .width = 1280,
     .height = 1024,
     .bitsPerSample = 12},
    {.name = "usb23",
     .description = "USB camera that skips other exposure times, 640 x 480, 10 bits",
     .kind = GRABKIND_USB,
     .vendor = "Simulated",
     .modelText = "Z50107-23",
     .firmware = "1.00",
     .width = 640,
     .height = 480,
     .bitsPerSample = 10},
    {.name = "usb13b",
     .description = "USB camera that takes every exposure time, 1280 x 1024, 12 bits",
     .kind = GRABKIND_USB,
     .vendor = "Simulated",
     .modelText = "Z50107-13B",
     .firmware = "1.00",
     .width = 1280,
     .height = 1024,
     .bitsPerSample = 12},
    // The two halves of a camera that spans two channels: the second names itself with "#2".
    {.name = "halves",
     .description = "first half of a two-channel camera that the bridge describes, 1024 x 512, 12 bits",
     .kind = GRABKIND_DESCRIBED,
     .vendor = "Simulated",
     .modelText = "Z50117-50B",
     .firmware = "1.00",
     .width = 1024,
     .height = 512,
     .bitsPerSample = 12},
    {.name = "halves2",
     .description = "second half of the two-channel camera",
     .kind = GRABKIND_DESCRIBED,
     .vendor = "Simulated",
     .modelText = "Z50117-50B#2",
     .firmware = "1.00",
     .width = 1024,
     .height = 512,
     .bitsPerSample = 12},
    // Serial-command cameras: the bridge knows only that a camera is there.
    {.name = "serial38400",
     .description = "camera named by \"?CAI T\" at 38400 baud",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "Z6115-12",
     .firmware = "1.20",
     .width = 1024,
     .height = 1024,
     .bitsPerSample = 12,
     .protocol = camera_protocol::model_inquiry,
     .serialSettings = "384,n,8,1"},
    {.name = "serial9600",
     .description = "line sensor named by \"?CAI T\" at 9600 baud",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "Z6129-01",
     .firmware = "2.00",
     .width = 2048,
     .height = 1,
     .bitsPerSample = 12,
     .protocol = camera_protocol::model_inquiry,
     .serialSettings = "96,n,8,1"},
    // The fake VEXA camera: the channel says only that it is one, and nothing answers on its line.
    // Its sensor is the module's fixed one.
    {.name = "vexafake",
     .description = "fake VEXA camera of a simulated channel, with no serial traffic, 2048 x 2048, 16 bits",
     .kind = GRABKIND_SIMULATED,
     .vendor = "Simulated",
     .modelText = "VEXA FAKE",
     .firmware = "1.00",
     .width = 2048,
     .height = 2048,
     .bitsPerSample = 16},
    // GenICam line cameras behind a GenICam bridge: what they are is in their features, and the
    // bridge's driver version is one that delivers frame information.
    {.name = "genicam",
     .description = "GenICam line camera with every feature, 4096 x 128, 16 bits",
     .kind = GRABKIND_GENICAM,
     .vendor = "Simulated",
     .modelText = "Z50178-10E03",
     .firmware = "1.02 build 7",
     .width = 4096,
     .height = 128,
     .bitsPerSample = 16,
     .genicam = genicam_features::every,
     .driverVersion = "1.0.0.5106"},
    {.name = "genicambinned",
     .description = "GenICam line camera with every feature, left binned 2 x 2",
     .kind = GRABKIND_GENICAM,
     .vendor = "Simulated",
     .modelText = "Z50178-10E03",
     .firmware = "1.02 build 7",
     .width = 4096,
     .height = 128,
     .bitsPerSample = 16,
     .genicam = genicam_features::binned,
     .driverVersion = "1.0.0.5106"},
    {.name = "genicamfew",
     .description = "GenICam line camera with few features",
     .kind = GRABKIND_GENICAM,
     .vendor = "Simulated",
     .modelText = "Z50203-040E07",
     .firmware = "1.00",
     .width = 4096,
     .height = 128,
     .bitsPerSample = 16,
     .genicam = genicam_features::few,
     .driverVersion = "1.0.0.5106"},
    {.name = "genicamconfig",
     .description = "GenICam line camera in configuration mode",
     .kind = GRABKIND_GENICAM,
     .vendor = "Simulated",
     .modelText = "Z50203-040E-50",
     .firmware = "1.00",
     .width = 4096,
     .height = 128,
     .bitsPerSample = 16,
     .genicam = genicam_features::configuration,
     .driverVersion = "1.0.0.5106"},
    {.name = "genicamrefused",
     .description = "GenICam line camera of a model no driver takes",
     .kind = GRABKIND_GENICAM,
     .vendor = "Simulated",
     .modelText = "Z50178-10E05",
     .firmware = "1.00",
     .width = 4096,
     .height = 128,
     .bitsPerSample = 16,
     .genicam = genicam_features::few,
     .driverVersion = "1.0.0.5106"},
};

// First-generation line sensors on a serial line, which the line sensor engine answers by their
// model text and firmware: a line camera and a TDI camera found by the probe. After the VEXA rows
// come one for each model and firmware of the line sensor engine on a channel that announces a
// first-generation line sensor (kind 2), whose line runs at 7 data bits, and on a channel of the
// line sensor's own kind (5).
constexpr sim_model line_sensor_row(std::string_view name, std::string_view description, int32_t kind,
                                    std::string_view modelText, std::string_view firmware, int32_t width,
                                    std::string_view serialSettings) {
  return {.name = name,
          .description = description,
          .kind = kind,
          .vendor = "Simulated",
          .modelText = modelText,
          .firmware = firmware,
          .width = width,
          .height = 1,
          .bitsPerSample = 12,
          .protocol = camera_protocol::gen1_line_commands,
          .serialSettings = serialSettings};
}
constexpr std::string_view k_probedLine = "96,n,8,1";
constexpr std::string_view k_announcedLine = "96,n,7,1";
constexpr int32_t k_gen1ReplayedFrames = 8;

// "MODEL/FIRMWARE" and its line for people, for every model and firmware of the engine once.
struct line_sensor_text {
  std::string name;
  std::string ownKindName;  // "MODEL/FIRMWARE/k5"
  std::string description;
  const line_sensor_model* model;
};
const std::vector<line_sensor_text>& announced_line_sensors() {
  static const std::vector<line_sensor_text> texts = [] {
    std::vector<line_sensor_text> all;
    for (const line_sensor_model& each : line_sensor_models()) {
      std::string name = std::string(each.model) + "/" + std::string(each.firmware);
      if (std::ranges::any_of(all, [&](const line_sensor_text& t) { return t.name == name; })) continue;
      std::string description = "first-generation line sensor on an announced serial line, ";
      description.append(std::to_string(each.width)).append(" pixels, ").append(std::to_string(each.bits));
      std::string ownKind = name + "/k5";
      all.push_back({std::move(name), std::move(ownKind), description.append(" bits"), &each});
    }
    return all;
  }();
  return texts;
}
constexpr sim_model k_lineSensorModels[] = {
    line_sensor_row("Z50103-20EA", "first-generation line sensor on a serial line, 2048 pixels, 12 bits",
                    k_serial_camera_kind, "Z50103-20EA", "3.02.00", 2048, k_probedLine),
    line_sensor_row("Z50108-221", "first-generation TDI line sensor on a serial line, 1520 pixels, 12 bits",
                    k_serial_camera_kind, "Z50108-221", "3.03.00", 1520, k_probedLine),
};

// Cameras whose bridge carries their features (camera kind 12): a model with exposure times it
// cannot take and steps of 8 and 4; one whose size steps are the whole sensor; one that no
// exclusion table names and whose window has no steps.
constexpr sim_model bridge_property_row(std::string_view name, std::string_view description) {
  return {.name = name,
          .description = description,
          .kind = GRABKIND_OWNCOMMANDS,
          .vendor = "Simulated",
          .modelText = name,
          .firmware = "2.1",
          .width = 640,
          .height = 512,
          .bitsPerSample = 16,
          .protocol = camera_protocol::bridge_properties};
}
constexpr sim_model k_bridgePropertyModels[] = {
    bridge_property_row("Z50107-13", "camera with its features in the bridge, 640 x 512, 14 bits in 16"),
    bridge_property_row("Z50107-23", "camera with its features in the bridge and a whole-sensor size step, 640 x 512"),
    bridge_property_row("Z50107-90", "camera with its features in the bridge and no window steps, 640 x 512"),
};

// The special-purpose serial cameras, which name themselves on "?CAI T" at 38400 baud: the
// text-command area cameras, the sensor-command camera with each sensor code it may report, the
// register-protocol line cameras, told apart by their units, and the register dictionary cameras.
constexpr std::string_view k_special_line_settings = "384,n,8,1";
constexpr sim_model k_specialLineModels[] = {
    {.name = "Z50186",
     .description = "text-command area camera with overscan, 320 x 300, 10 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "Z50186",
     .firmware = "1.00",
     .width = 320,
     .height = 300,
     .bitsPerSample = 10,
     .protocol = camera_protocol::special_text_commands,
     .serialSettings = k_special_line_settings},
    {.name = "Z50192",
     .description = "text-command area camera with a version query, 320 x 312, 10 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "Z50192",
     .firmware = "1.2.3.40",
     .width = 320,
     .height = 312,
     .bitsPerSample = 10,
     .protocol = camera_protocol::special_text_commands,
     .serialSettings = k_special_line_settings},
    {.name = "CMOS-AIS-001",
     .description = "sensor-command camera reporting V50216, 672 x 512, 12 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "CMOS-AIS-001",
     .firmware = "2.01",
     .width = 672,
     .height = 512,
     .bitsPerSample = 12,
     .protocol = camera_protocol::special_sensor_commands,
     .serialSettings = k_special_line_settings},
    {.name = "CMOS-AIS-001-V50217",
     .description = "sensor-command camera reporting V50217, 324 x 244, 12 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "CMOS-AIS-001",
     .firmware = "2.01",
     .width = 324,
     .height = 244,
     .bitsPerSample = 12,
     .protocol = camera_protocol::special_sensor_commands,
     .serialSettings = k_special_line_settings},
    {.name = "CMOS-AIS-001-V50218",
     .description = "sensor-command camera reporting V50218, 664 x 499, 12 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "CMOS-AIS-001",
     .firmware = "2.01",
     .width = 664,
     .height = 499,
     .bitsPerSample = 12,
     .protocol = camera_protocol::special_sensor_commands,
     .serialSettings = k_special_line_settings},
    {.name = "CMOS-AIS-001-V50219",
     .description = "sensor-command camera reporting V50219, 32 x 32, 12 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "CMOS-AIS-001",
     .firmware = "2.01",
     .width = 32,
     .height = 32,
     .bitsPerSample = 12,
     .protocol = camera_protocol::special_sensor_commands,
     .serialSettings = k_special_line_settings},
    {.name = "CMOS-AIS-001-V50299",
     .description = "sensor-command camera reporting V50299, a sensor code no driver knows, 64 x 64, 12 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "CMOS-AIS-001",
     .firmware = "2.01",
     .width = 64,
     .height = 64,
     .bitsPerSample = 12,
     .protocol = camera_protocol::special_sensor_commands,
     .serialSettings = k_special_line_settings},
    {.name = "Z50171",
     .description = "register-protocol line camera of one unit, 4096 x 1, 16 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "Z50171",
     .firmware = "1.00",
     .width = 4096,
     .height = 1,
     .bitsPerSample = 16,
     .protocol = camera_protocol::special_register_commands,
     .serialSettings = k_special_line_settings},
    {.name = "Z50171-units3",
     .description = "register-protocol line camera of two plus one units, 5120 x 1, 16 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "Z50171",
     .firmware = "1.00",
     .width = 5120,
     .height = 1,
     .bitsPerSample = 16,
     .protocol = camera_protocol::special_register_commands,
     .serialSettings = k_special_line_settings},
    {.name = "Z50171-area",
     .description = "register-protocol area camera of four lines, 1024 x 4, 16 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "Z50171",
     .firmware = "1.00",
     .width = 1024,
     .height = 4,
     .bitsPerSample = 16,
     .protocol = camera_protocol::special_register_commands,
     .serialSettings = k_special_line_settings},
    {.name = "Z50191-10C",
     .description = "register dictionary camera, 2048 x 2048, 12 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "Z50191-10C",
     .firmware = "0.1",
     .width = 2048,
     .height = 2048,
     .bitsPerSample = 12,
     .protocol = camera_protocol::special_register_dictionary,
     .serialSettings = k_special_line_settings},
    {.name = "Z50191-20C",
     .description = "register dictionary camera, 2048 x 2048, 12 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "Z50191-20C",
     .firmware = "0.1",
     .width = 2048,
     .height = 2048,
     .bitsPerSample = 12,
     .protocol = camera_protocol::special_register_dictionary,
     .serialSettings = k_special_line_settings},
    {.name = "Z50191-30C",
     .description = "register dictionary camera, 2048 x 2048, 12 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "Z50191-30C",
     .firmware = "0.1",
     .width = 2048,
     .height = 2048,
     .bitsPerSample = 12,
     .protocol = camera_protocol::special_register_dictionary,
     .serialSettings = k_special_line_settings},
    // The first as a grabber that replays the frames it holds, for measuring the module's frame path.
    {.name = "Z50191-10C-replay",
     .description =
         "register dictionary camera replaying its grabber's ring as fast as it is copied, 2048 x 2048, 12 bits",
     .kind = 0,
     .vendor = "Simulated",
     .modelText = "Z50191-10C",
     .firmware = "0.1",
     .width = 2048,
     .height = 2048,
     .bitsPerSample = 12,
     .protocol = camera_protocol::special_register_dictionary,
     .serialSettings = k_special_line_settings,
     .heldFrames = 8},
};

// A VEXA camera talks at 9600 baud while it is identified.
constexpr std::string_view k_vexa_line_settings = "96,n,8,1";

// A second-generation line sensor answers at 38400 baud, where the module looks for it.
constexpr std::string_view k_gen2_line_settings = "384,n,8,1";
// Its firmware changes what some models take: these rows run a model at another firmware than its
// own, by a name of their own.
struct firmware_row {
  std::string_view name;
  std::string_view model;
  std::string_view firmware;
};
constexpr firmware_row k_gen2Firmwares[] = {
    {"Z50126-321v3", "Z50126-321", "3.00.00"},
    {"Z6111-VE73720v0", "Z6111-VE73720", "0.01.00"},
};

constexpr std::string_view k_gen2Replayed = "Z50182-30-50A";
constexpr int32_t k_gen2ReplayedFrames = 8;

// One row for each model of the second-generation line sensor engine, named by its model text, and
// one for each other firmware above.
void add_gen2_line_rows(std::vector<sim_model>& rows) {
  static const std::vector<std::string> summaries = [] {
    std::vector<std::string> texts;
    for (const gen2_line_model& line : gen2_line_models()) {
      std::string text = "second-generation line sensor on a serial line, ";
      text.append(std::to_string(line.width)).append(" x ").append(std::to_string(line.lines));
      text.append(", ").append(std::to_string(line.bits)).append(" bits");
      texts.push_back(std::move(text));
    }
    return texts;
  }();
  const auto row = [](const gen2_line_model& line, std::string_view name, std::string_view firmware,
                      std::string_view description) {
    return sim_model{.name = name,
                     .description = description,
                     .kind = k_serial_camera_kind,
                     .vendor = "Simulated",
                     .modelText = line.model,
                     .firmware = firmware,
                     .width = line.width,
                     .height = line.lines,
                     .bitsPerSample = line.bits,
                     .protocol = camera_protocol::gen2_line_commands,
                     .serialSettings = k_gen2_line_settings};
  };
  size_t index = 0;
  for (const gen2_line_model& line : gen2_line_models())
    rows.push_back(row(line, line.model, line.firmware, summaries[index++]));
  // For measuring the module's frame path with a line sensor: its grabber replays the frames it
  // holds as fast as they are copied.
  if (const gen2_line_model* line = find_gen2_line_model(k_gen2Replayed)) {
    sim_model replaying = row(*line, "linereplay", line->firmware,
                              "second-generation line sensor replaying its grabber's ring as fast as it is copied");
    replaying.heldFrames = k_gen2ReplayedFrames;
    rows.push_back(replaying);
  }
  for (const firmware_row& other : k_gen2Firmwares) {
    const gen2_line_model* line = find_gen2_line_model(other.model);
    const auto described =
        std::find_if(rows.begin(), rows.end(), [&](const sim_model& each) { return each.name == other.model; });
    if (line != nullptr && described != rows.end())
      rows.push_back(row(*line, other.name, other.firmware, described->description));
  }
}

// Cameras of the keyed kinds of direct capture, and one of a direct kind without a row of its own.
struct direct_kind {
  std::string_view name;
  int32_t kind;
  int32_t width;
  int32_t height;
  int32_t bits;
  std::string_view description;
};
constexpr direct_kind k_directKinds[] = {
    {"directD001", 0xD001, 2048, 1024, 12, "direct camera of the packed kind 0xD001"},
    {"directD002", 0xD002, 2048, 1, 12, "direct line camera of kind 0xD002, two interleaved taps"},
    {"directD003", 0xD003, 2048, 1, 14, "direct line camera of kind 0xD003"},
    {"directD004", 0xD004, 2048, 1, 12, "direct line camera of kind 0xD004, two taps"},
    {"directD0FF", 0xD0FF, 512, 512, 8, "direct camera of kind 0xD0FF, which has no row of its own"},
};

// A flat panel answers at 38400 baud, and so does the probe that finds it on a channel of no kind.
constexpr std::string_view k_panel_line_settings = "384,n,8,1";

// The flat panel that a channel of no kind leads to: the probe finds it by its type reply.
constexpr std::string_view k_probed_panel = "Z50118DK-40";
// The 16-bit panel whose grabber replays the frames it holds, and how many it holds.
constexpr std::string_view k_replayed_panel = "Z50162DK-51_STD";
constexpr std::string_view k_replaying_panel = "Z50162DK-51_STD-replay";
constexpr int32_t k_replayed_panel_frames = 8;

std::string sensor_summary(std::string_view what, int32_t width, int32_t height, int32_t bits) {
  std::string text(what);
  text.append(", ").append(std::to_string(width)).append(" x ").append(std::to_string(height));
  text.append(", ").append(std::to_string(bits)).append(" bits");
  return text;
}

// One row for each model key of the flat panel engine, at the firmware of its first description;
// a test reaches the others with "@FIRMWARE". Then the panel that only the probe finds.
void add_flat_panels(std::vector<sim_model>& rows) {
  static const std::vector<std::string> summaries = [] {
    std::vector<std::string> texts;
    for (const flat_panel_model& panel : flat_panel_models()) {
      const panel_readout& area = panel.geometry.area;
      texts.push_back(sensor_summary("flat panel on a serial line", area.width, area.height, panel.bits));
    }
    return texts;
  }();
  std::size_t index = 0;
  for (const flat_panel_model& panel : flat_panel_models()) {
    const std::string& summary = summaries[index++];
    if (find_flat_panel_model(panel.key) != &panel) continue;  // another firmware of a key listed
    rows.push_back({.name = panel.key,
                    .description = summary,
                    .kind = GRABKIND_FLATPANEL,
                    .vendor = "Simulated",
                    .modelText = panel.key,
                    .firmware = panel.firmware,
                    .width = panel.geometry.area.width,
                    .height = panel.geometry.area.height,
                    .bitsPerSample = panel.bits,
                    .protocol = camera_protocol::flat_panel_commands,
                    .serialSettings = k_panel_line_settings});
  }
  // For measuring the module's frame path with a flat panel: its grabber replays the frames it
  // holds as fast as they are copied.
  const auto replayed = std::find_if(rows.begin(), rows.end(), [](const sim_model& each) {
    return each.protocol == camera_protocol::flat_panel_commands && each.name == k_replayed_panel;
  });
  if (replayed != rows.end()) {
    sim_model replaying = *replayed;
    replaying.name = k_replaying_panel;
    replaying.description = "flat panel replaying its grabber's ring as fast as it is copied";
    replaying.heldFrames = k_replayed_panel_frames;
    rows.push_back(replaying);
  }
  const flat_panel_model* probed = find_flat_panel_model(k_probed_panel);
  rows.push_back({.name = "Z50118DK-40probed",
                  .description = "flat panel found by \"?CAI T\" on a channel of no kind",
                  .kind = 0,
                  .vendor = "Simulated",
                  .modelText = probed->key,
                  .firmware = probed->firmware,
                  .width = probed->geometry.area.width,
                  .height = probed->geometry.area.height,
                  .bitsPerSample = probed->bits,
                  .protocol = camera_protocol::flat_panel_commands,
                  .serialSettings = k_panel_line_settings});
}

// The model field of a description "vendor,model,version,...", and its version.
std::string_view description_field(std::string_view description, int32_t field) {
  for (int32_t skipped = 0; skipped < field; ++skipped) description.remove_prefix(description.find(',') + 1);
  return description.substr(0, description.find(','));
}

// One row for each model of the described sensor engine, at the version of its first description.
void add_described_sensors(std::vector<sim_model>& rows) {
  constexpr int32_t k_modelField = 1;
  constexpr int32_t k_versionField = 2;
  static const std::vector<std::string> summaries = [] {
    std::vector<std::string> texts;
    for (const described_model& sensor : described_models()) {
      texts.push_back(sensor_summary("sensor that its bridge describes", sensor.width, sensor.height, sensor.bits));
    }
    return texts;
  }();
  std::size_t index = 0;
  for (const described_model& sensor : described_models()) {
    const std::string& summary = summaries[index++];
    const std::string_view model = description_field(sensor.description, k_modelField);
    if (find_described_model(model) != &sensor) continue;  // another version of a model listed
    rows.push_back({.name = model,
                    .description = summary,
                    .kind = GRABKIND_DESCRIBED,
                    .vendor = "Simulated",
                    .modelText = model,
                    .firmware = description_field(sensor.description, k_versionField),
                    .width = sensor.width,
                    .height = sensor.height,
                    .bitsPerSample = sensor.bits,
                    .protocol = camera_protocol::described_items});
  }
}

void add_direct_cameras(std::vector<sim_model>& rows) {
  for (const direct_kind& direct : k_directKinds) {
    rows.push_back({.name = direct.name,
                    .description = direct.description,
                    .kind = direct.kind,
                    .vendor = "Simulated",
                    .modelText = "DIRECT CAMERA",
                    .firmware = "1.00",
                    .width = direct.width,
                    .height = direct.height,
                    .bitsPerSample = direct.bits});
  }
}

// One row for each VEXA model of the camera engine, named by its model text.
void add_vexa_cameras(std::vector<sim_model>& rows) {
  static const std::vector<std::string> summaries = [] {
    std::vector<std::string> texts;
    for (const vexa_model& vexa : vexa_models()) {
      std::string text = vexa.colourHead ? "VEXA colour head on a serial line, " : "VEXA camera on a serial line, ";
      text.append(std::to_string(vexa.width)).append(" x ").append(std::to_string(vexa.height));
      text.append(", ").append(std::to_string(vexa.bits)).append(" bits");
      texts.push_back(std::move(text));
    }
    return texts;
  }();
  size_t index = 0;
  for (const vexa_model& vexa : vexa_models()) {
    rows.push_back({.name = vexa.model,
                    .description = summaries[index++],
                    .kind = k_serial_camera_kind,
                    .vendor = "Simulated",
                    .modelText = vexa.model,
                    .firmware = vexa.firmware,
                    .width = vexa.width,
                    .height = vexa.height,
                    .bitsPerSample = vexa.bits,
                    .protocol = camera_protocol::vexa_commands,
                    .serialSettings = k_vexa_line_settings,
                    .onSubchannel = vexa.onSubchannel});
  }
}

void add_gen1_line_sensors(std::vector<sim_model>& rows) {
  for (const line_sensor_text& each : announced_line_sensors()) {
    sim_model row = line_sensor_row(each.name, each.description, k_lineSensorSerialKind, each.model->model,
                                    each.model->firmware, each.model->width, k_announcedLine);
    row.bitsPerSample = each.model->bits;
    rows.push_back(row);
    // The same camera on a channel of its own kind, whose grabber keeps a record of it.
    row.name = each.ownKindName;
    row.kind = GRABKIND_LINESENSOR;
    row.serialSettings = k_probedLine;
    rows.push_back(row);
  }
  // The widest TDI line on a channel that announces it, replaying the bundles it holds: the
  // benchmarks'.
  if (const line_sensor_model* widest = find_line_sensor_model("Z50108-507", "3.04.00")) {
    sim_model replaying =
        line_sensor_row("Z50108-507-replay", "first-generation line sensor replaying its bundles, 1520 pixels, 12 bits",
                        k_lineSensorSerialKind, widest->model, widest->firmware, widest->width, k_announcedLine);
    replaying.heldFrames = k_gen1ReplayedFrames;
    rows.push_back(replaying);
  }
}

const std::vector<sim_model>& all_models() {
  static const std::vector<sim_model> all = [] {
    std::vector<sim_model> rows(std::begin(k_models), std::end(k_models));
    rows.insert(rows.end(), std::begin(k_lineSensorModels), std::end(k_lineSensorModels));
    rows.insert(rows.end(), std::begin(k_bridgePropertyModels), std::end(k_bridgePropertyModels));
    add_flat_panels(rows);
    add_described_sensors(rows);
    rows.insert(rows.end(), std::begin(k_specialLineModels), std::end(k_specialLineModels));
    add_direct_cameras(rows);
    const std::vector<sim_model> iidc2 = iidc2_rows();
    rows.insert(rows.end(), iidc2.begin(), iidc2.end());
    add_vexa_cameras(rows);
    add_gen2_line_rows(rows);
    add_gen1_line_sensors(rows);
    add_iidc_cameras(rows);
    return rows;
  }();
  return all;
}

}  // namespace

std::span<const sim_model> sim_models() { return all_models(); }

const sim_model* find_sim_model(std::string_view name) {
  const std::vector<sim_model>& all = all_models();
  auto found = std::find_if(all.begin(), all.end(), [name](const sim_model& model) { return model.name == name; });
  return found == all.end() ? nullptr : &*found;
}

namespace {

// A name that no row has makes no camera. The line on standard error names it and offers the
// names that begin most like it, or every name when none begins like it.
void refuse_unknown_model(std::string_view name) {
  const auto shared = [name](std::string_view known) {
    const auto [end, ignored] = std::mismatch(name.begin(), name.end(), known.begin(), known.end());
    return static_cast<std::size_t>(end - name.begin());
  };
  std::size_t closest = 0;
  for (const sim_model& model : all_models()) closest = std::max(closest, shared(model.name));
  std::string offered;
  for (const sim_model& model : all_models()) {
    if (shared(model.name) == closest) offered.append(offered.empty() ? "" : ", ").append(model.name);
  }
  std::fprintf(stderr, "brgsim: no simulated model \"%.*s\" (zyra-capture models lists them); %s: %s\n",
               static_cast<int>(name.size()), name.data(), closest > 0 ? "the nearest names it knows" : "it knows",
               offered.c_str());
}

}  // namespace

std::vector<sim_camera> parse_sim_cameras(const char* text) {
  std::vector<sim_camera> cameras;
  std::string_view rest = text != nullptr ? text : "";
  if (rest.empty()) {
    for (const sim_model& model : all_models()) cameras.push_back({&model, std::string(model.firmware), {}});
    return cameras;
  }
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t at = item.find('@');
    const std::string_view named = item.substr(0, at);
    const std::size_t equals = named.find('=');
    if (const sim_pair* pair = find_sim_pair(named.substr(0, equals)); pair != nullptr) {
      for (int32_t slot = 1; slot <= 2; ++slot) {
        const std::string_view row = slot == 2 && !pair->secondModel.empty() ? pair->secondModel : pair->model;
        const sim_model* each = find_sim_model(row);
        if (each == nullptr) continue;
        const auto index = static_cast<size_t>(slot - 1);
        const std::string_view firmware = pair->firmware[index].empty() ? each->firmware : pair->firmware[index];
        cameras.push_back(
            {each, std::string(firmware), {}, slot, std::string(pair->cameraId[index]), pair->heldFrames});
      }
      continue;
    }
    const sim_model* model = find_sim_model(named.substr(0, equals));
    if (model == nullptr) {
      refuse_unknown_model(named.substr(0, equals));
      continue;
    }
    const std::string_view firmware = at == std::string_view::npos ? model->firmware : item.substr(at + 1);
    const std::string_view answered = equals == std::string_view::npos ? std::string_view() : named.substr(equals + 1);
    cameras.push_back({model, std::string(firmware), std::string(answered)});
  }
  return cameras;
}

}  // namespace zyra::sim
