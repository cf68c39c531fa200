// The table of camera engines: one row a serial protocol, each naming the maker of its engine.
// The two smallest protocols, which only name the camera, have their engines here.
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "sim/bridge/sim_models.h"
#include "sim/cameras/bridge_property_engine.h"
#include "sim/cameras/described_sensor_engine.h"
#include "sim/cameras/flat_panel_engine.h"
#include "sim/cameras/gen1_line_engine.h"
#include "sim/cameras/gen2_line_engine.h"
#include "sim/cameras/iidc2_engine.h"
#include "sim/cameras/iidc_engine.h"
#include "sim/cameras/special_line_engine.h"
#include "sim/cameras/vexa_engine.h"

namespace zyra::sim {
namespace {

// A camera that answers "?CAI T" with its model text, or the one it was given to answer, and
// "?VER" with its firmware; nothing else.
class model_inquiry_engine final : public sim_camera_engine {
 public:
  explicit model_inquiry_engine(const engine_camera& camera)
      : sim_camera_engine(camera),
        m_model(camera.answeredModel.empty() ? camera.modelText : camera.answeredModel),
        m_firmware(camera.firmware) {}
  command_answer answer(std::string_view line) override {
    if (line == "?CAI T") return {.reply = "CAI T " + m_model + "\r"};
    if (line == "?VER") return {.reply = "VER " + m_firmware + "\r"};
    return {};
  }

 private:
  const std::string m_model;
  const std::string m_firmware;
};

// A camera that answers "CT" with its model text and "RR" with its firmware; nothing else.
class line_identity_engine final : public sim_camera_engine {
 public:
  explicit line_identity_engine(const engine_camera& camera)
      : sim_camera_engine(camera), m_model(camera.modelText), m_firmware(camera.firmware) {}
  command_answer answer(std::string_view line) override {
    if (line == "CT") return {.reply = m_model + "\r"};
    if (line == "RR") return {.reply = m_firmware + "\r"};
    return {};
  }

 private:
  const std::string m_model;
  const std::string m_firmware;
};

template <typename Engine>
std::unique_ptr<sim_camera_engine> make_plain(const engine_camera& camera, const engine_settings&) {
  return std::make_unique<Engine>(camera);
}

struct engine_row {
  camera_protocol protocol;
  engine_maker make;
};

constexpr engine_row k_engines[] = {
    {camera_protocol::model_inquiry, make_plain<model_inquiry_engine>},
    {camera_protocol::line_commands, make_plain<line_identity_engine>},
    {camera_protocol::vexa_commands, make_vexa_engine},
    {camera_protocol::gen1_line_commands, make_gen1_line_engine},
    {camera_protocol::flat_panel_commands, make_flat_panel_engine},
    {camera_protocol::described_items, make_described_sensor_engine},
    {camera_protocol::gen2_line_commands, make_gen2_line_engine},
    {camera_protocol::iidc_registers, make_iidc_engine},
    {camera_protocol::iidc2_registers, make_iidc2_engine},
    {camera_protocol::special_text_commands, make_special_text_engine},
    {camera_protocol::special_sensor_commands, make_special_sensor_engine},
    {camera_protocol::special_register_commands, make_special_register_engine},
    {camera_protocol::special_register_dictionary, make_special_dictionary_engine},
    {camera_protocol::bridge_properties, make_bridge_property_engine},
};

std::string setting_of_environment(const char* variable) { return platform::get_environment(variable).value_or(""); }

}  // namespace

std::unique_ptr<sim_camera_engine> make_camera_engine(const sim_camera& camera) {
  const camera_protocol protocol = camera.model->protocol;
  const auto row = std::find_if(std::begin(k_engines), std::end(k_engines),
                                [protocol](const engine_row& each) { return each.protocol == protocol; });
  if (row == std::end(k_engines)) return nullptr;
  const engine_camera described{.name = camera.model->name,
                                .modelText = camera.model->modelText,
                                .firmware = camera.firmware,
                                .answeredModel = camera.answeredModel,
                                .cameraId = camera.cameraId,
                                .width = camera.model->width,
                                .height = camera.model->height,
                                .bits = camera.model->bitsPerSample};
  const engine_settings settings = setting_of_environment;
  return row->make(described, settings);
}

}  // namespace zyra::sim
