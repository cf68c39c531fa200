#include "sim/cameras/gen1_line_engine.h"

#include <algorithm>
#include <string>

namespace zyra::sim {
namespace {

// "SS" 2: the line neither runs forward nor in reverse.
constexpr int32_t k_lineStopped = 2;

}  // namespace

gen1_line_engine::gen1_line_engine(const engine_camera& camera, const line_sensor_model& model)
    : sim_camera_engine(camera), m_model(model), m_camera(model) {}

// The camera's replies end with a carriage return on the line.
command_answer gen1_line_engine::answer(std::string_view line) {
  const line_answer answer = m_camera.answer(line);
  if (answer.readFailure) return {.failure = k_serialReadFailure};
  if (answer.writeFailure) return {.failure = k_serialWriteFailure};
  if (!answer.reply.has_value()) return {};
  return {.reply = *answer.reply + "\r"};
}

std::optional<camera_frames> gen1_line_engine::frames(int32_t regionLines) const {
  const line_sensor_camera::frame_size size = m_camera.frame(std::max(regionLines, 1));
  if (size.width < 1 || size.lines < 1) return std::nullopt;
  return camera_frames{.width = size.width,
                       .height = size.lines,
                       .bits = m_model.bits,
                       .binH = std::max(m_model.width / size.width, 1),
                       .binV = 1};
}

camera_trigger gen1_line_engine::trigger() const {
  return m_camera.timing().direction == k_lineStopped ? camera_trigger::stopped : camera_trigger::internal;
}

std::unique_ptr<sim_camera_engine> make_gen1_line_engine(const engine_camera& camera, const engine_settings&) {
  const line_sensor_model* model = find_line_sensor_model(camera.modelText, camera.firmware);
  if (model == nullptr) model = find_line_sensor_model(camera.modelText);
  if (model == nullptr) return nullptr;
  return std::make_unique<gen1_line_engine>(camera, *model);
}

}  // namespace zyra::sim
