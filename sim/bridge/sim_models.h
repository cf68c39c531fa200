// The cameras that the simulated bridge can offer, one row a model. A row says what the camera
// answers and how its sensor looks; it shares nothing with the module's own tables, so that a
// wrong row in the module shows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cameras/sim_camera_engine.h"

namespace zyra::sim {

// The features a GenICam camera has: none for another camera.
enum class genicam_features { none, every, few, configuration, binned };

// What a camera answers beyond what every grabber does: nothing, "?CAI T" and "?VER", "CT" and
// "RR", or everything a camera family's engine answers: its serial commands, or the items, blocks
// and registers of a camera without a serial line, whose descriptions the engine holds by model
// text. Each has one row in the table of engines (sim_engines.cpp). A camera with line settings
// has a serial line; one without speaks only through its registers, items and blocks.
enum class camera_protocol {
  none,
  model_inquiry,
  line_commands,
  vexa_commands,
  gen1_line_commands,
  flat_panel_commands,
  described_items,
  gen2_line_commands,
  iidc_registers,
  iidc2_registers,
  special_text_commands,
  special_sensor_commands,
  special_register_commands,
  special_register_dictionary,
  bridge_properties,
};

struct sim_model {
  std::string_view name;         // as written in ZYRA_SIM_CAMERAS
  std::string_view description;  // one line for people
  int32_t kind;                  // the camera kind the channel reports
  std::string_view vendor;
  std::string_view modelText;
  std::string_view firmware;  // unless the camera names its own
  int32_t width;
  int32_t height;
  int32_t bitsPerSample;
  camera_protocol protocol = camera_protocol::none;
  std::string_view serialSettings;  // the line settings its serial line runs at
  genicam_features genicam = genicam_features::none;
  std::string_view driverVersion = "brgsim 1.0";
  bool onSubchannel = false;  // its serial line is reached through a sub-channel of its own
  // A grabber that replays the frames it holds in its own ring, made once when its buffers are
  // allocated, the next as soon as the last was copied: frame n shows camera frame n mod
  // `heldFrames`. 0: frames come every frame period and are made as they are copied.
  int32_t heldFrames = 0;
};

std::span<const sim_model> sim_models();
const sim_model* find_sim_model(std::string_view name);

// Two channels of one model that the module pairs into one combined camera: listed by a name of
// their own, with the combine mode and the multiview mask bits the pair needs.
struct sim_pair {
  std::string_view name;
  std::string_view model;             // the row both channels are made of
  int32_t mode;                       // 0: a set of two cameras that must stay apart
  int32_t mask;                       // the bits of the registry's "enable.multiview" that let the pair form
  std::string_view firmware[2] = {};  // each camera's, when not its row's
  std::string_view cameraId[2] = {};  // each camera's, when not its row's
  std::string_view secondModel = {};  // camera 2's row, when not the first's
  int32_t heldFrames = 0;             // frames each camera's grabber replays, as a row's `heldFrames`
};
// The pairs the simulator lists as cameras; the sets that stay apart and the replaying pair of the
// benchmarks are found by name only.
std::span<const sim_pair> sim_pairs();
const sim_pair* find_sim_pair(std::string_view name);
// The list line of a pair: "NAME combined pair of two MODEL, mode M, multiview 0xMM: MODEL'S LINE".
std::string sim_pair_line(const sim_pair& pair);

// One camera of ZYRA_SIM_CAMERAS: its model, the firmware it reports and, for a camera that names
// itself on its serial line, the model text it answers in place of its row's.
struct sim_camera {
  const sim_model* model;
  std::string firmware;
  std::string answeredModel = {};
  int32_t pairSlot = 0;       // 1 or 2 for the cameras of a combined pair, whose trigger lines are joined
  std::string cameraId = {};  // the id it answers in place of its row's; empty: the row's
  int32_t heldFrames = 0;     // the frames its grabber replays in place of its row's; 0: the row's
};

// "NAME[=MODEL TEXT][@FIRMWARE],..." in order, a pair's name making its two channels; unknown
// names are skipped. Unset or empty: one of each model.
std::vector<sim_camera> parse_sim_cameras(const char* text);

// The engine of the camera, made by its protocol's row and given the settings of the environment;
// null for a camera without text commands, or one whose model text its engine does not know.
std::unique_ptr<sim_camera_engine> make_camera_engine(const sim_camera& camera);

}  // namespace zyra::sim
