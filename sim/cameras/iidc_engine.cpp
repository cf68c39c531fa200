#include "sim/cameras/iidc_engine.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cameras/sim_settings.h"
#include "zyra/errors.h"

namespace zyra::sim {
namespace {

// The trigger modes of the bridge that leave the camera on its own clock, or start it.
constexpr int32_t k_internalTrigger = 0x1;
constexpr int32_t k_registerCarried = 0x2;
constexpr int32_t k_softwareStart = 0x100000;

// The vendor trigger register, which carries the trigger in mode `k_registerCarried`: its mode
// field, 0 running by itself, 1 a start trigger and 2 a trigger a frame.
constexpr uint32_t k_triggerRegister = 0x11E0;
constexpr uint32_t k_registerModeShift = 28;
constexpr uint32_t k_registerModeBits = 0x3;
constexpr uint32_t k_registerModeStart = 1;

camera_trigger register_trigger(uint32_t word) {
  switch ((word >> k_registerModeShift) & k_registerModeBits) {
    case 0:
      return camera_trigger::internal;
    case k_registerModeStart:
      return camera_trigger::software_start;
    default:
      return camera_trigger::one_per_trigger;
  }
}

// One entry of ZYRA_SIM_IIDC_FAULTS: the n-th write from the start of an item, block, feature,
// property or register (by its id, index or offset) fails with a code, or the texts come without
// their terminator.
struct planned_fault {
  bool unterminated = false;
  std::optional<iidc_focus_scene> scene;
  int32_t address = 0;
  int32_t nth = 1;
  int32_t code = 0;
};

constexpr std::string_view k_textsEntry = "texts";
constexpr std::string_view k_unterminated = "unterminated";
constexpr std::string_view k_sceneEntry = "scene";
constexpr std::string_view k_darkScene = "dark";
constexpr std::string_view k_brightScene = "bright";

// "ADDRESS#N:CODE" (only the N-th write), "ADDRESS:CODE" (the first), both numbers decimal or "0x"
// and hex, the code as the bridge answers it; "texts:unterminated"; "scene:dark", "scene:bright".
parsed_setting<planned_fault> parse_iidc_fault(std::string_view entry) {
  parsed_setting<text_fault> given = parse_text_fault(entry);
  if (!given.ok()) return {.value = std::nullopt, .refusal = std::move(given.refusal)};
  const text_fault& each = *given.value;
  const auto refuse = [&](setting_error error) {
    return parsed_setting<planned_fault>{.value = std::nullopt, .refusal = {error, std::string(entry)}};
  };
  if (each.text == k_textsEntry) {
    if (each.fault != k_unterminated || each.nth != 0) return refuse(setting_error::unknown_fault);
    return {.value = planned_fault{.unterminated = true}, .refusal = {}};
  }
  if (each.text == k_sceneEntry) {
    if (each.nth != 0 || (each.fault != k_darkScene && each.fault != k_brightScene))
      return refuse(setting_error::unknown_fault);
    const iidc_focus_scene scene = each.fault == k_darkScene ? iidc_focus_scene::dark : iidc_focus_scene::bright;
    return {.value = planned_fault{.scene = scene}, .refusal = {}};
  }
  const std::optional<uint64_t> address = setting_number(each.text);
  const std::optional<uint64_t> code = setting_number(each.fault);
  if (!address) return refuse(setting_number_error(each.text));
  if (!code) return refuse(setting_number_error(each.fault));
  return {.value = planned_fault{.address = static_cast<int32_t>(static_cast<uint32_t>(*address)),
                                 .nth = each.nth > 0 ? static_cast<int32_t>(each.nth) : 1,
                                 .code = static_cast<int32_t>(static_cast<uint32_t>(*code))},
          .refusal = {}};
}

void inject_faults(iidc_camera& camera, const std::string& text) {
  constexpr const char* k_variable = "ZYRA_SIM_IIDC_FAULTS";
  const auto faults = parse_setting_list<planned_fault>(text, ',', parse_iidc_fault);
  if (!faults.ok()) {
    report_refused_setting(k_variable, faults.refusal);
    return;
  }
  for (const planned_fault& each : *faults.value) {
    if (each.unterminated) {
      camera.set_unterminated_texts(true);
    } else if (each.scene) {
      camera.set_focus_scene(*each.scene);
    } else {
      camera.fail_write(each.address, each.nth, each.code);
    }
  }
}

// The camera's answer to a request block it was handed whole.
template <class Block>
std::optional<int32_t> ask(iidc_camera& camera, Block& block) {
  return camera.handle(&block);
}

}  // namespace

namespace {

// The model row, answering another model text where the camera was given one.
iidc_model answering(iidc_model model, std::string_view answered) {
  if (!answered.empty()) model.model = answered;
  return model;
}

}  // namespace

iidc_engine::iidc_engine(const engine_camera& camera, const iidc_model& model)
    : sim_camera_engine(camera), m_answeredModel(camera.answeredModel), m_camera(answering(model, m_answeredModel)) {}

int32_t iidc_engine::read_register(uint64_t address, uint32_t& value) {
  grab_register record{.offset = address, .value = 0, .zero12 = 0};
  grab_block request{.head = {.size = sizeof(grab_block), .code = GRABREQ_GETBLOCK},
                     .item = GRABITEM_CAMERA_REGISTER,
                     .unused12 = 0,
                     .data = &record,
                     .length = sizeof record,
                     .unused28 = 0};
  const int32_t answer = ask(m_camera, request).value_or(ZYRAERR_NOTSUPPORT);
  if (answer == ZYRA_OK) value = static_cast<uint32_t>(record.value);
  return answer;
}

int32_t iidc_engine::write_register(uint64_t address, uint32_t value) {
  grab_register record{.offset = address, .value = static_cast<int32_t>(value), .zero12 = 0};
  grab_block request{.head = {.size = sizeof(grab_block), .code = GRABREQ_SETBLOCK},
                     .item = GRABITEM_CAMERA_REGISTER,
                     .unused12 = 0,
                     .data = &record,
                     .length = sizeof record,
                     .unused28 = 0};
  return ask(m_camera, request).value_or(ZYRAERR_NOTSUPPORT);
}

// The camera sends its binned subarray; in line and TDI modes it reads single lines and sends as
// many as the grabber asks for in a frame.
std::optional<camera_frames> iidc_engine::frames(int32_t regionLines) const {
  const iidc_camera::frame_geometry sent = m_camera.sent_frame();
  const int32_t height = sent.lines && regionLines > 0 ? regionLines : sent.height;
  if (sent.width < 1 || height < 1) return std::nullopt;
  return camera_frames{.width = sent.width,
                       .height = height,
                       .bits = sent.bits,
                       .binH = sent.binH,
                       .binV = sent.binV,
                       .x = sent.x,
                       .y = sent.lines ? 0 : sent.y,
                       .views = sent.views,
                       .secondX = sent.secondX,
                       .secondY = sent.secondY};
}

// On the internal trigger the camera runs by itself; a software start runs it once the grabber
// triggered; every other mode takes one frame a trigger. The grabber's trigger stands for the
// external line too, which nothing drives here.
camera_trigger iidc_engine::trigger() const {
  switch (m_camera.answered_value(GRABITEM_TRIGGER_MODE).value_or(k_internalTrigger)) {
    case k_internalTrigger:
      return camera_trigger::internal;
    case k_softwareStart:
      return camera_trigger::software_start;
    case k_registerCarried:
      return register_trigger(m_camera.reg(k_triggerRegister).value_or(0));
    default:
      return camera_trigger::one_per_trigger;
  }
}

std::optional<int32_t> iidc_engine::camera_value(int32_t item) const { return m_camera.answered_value(item); }

std::optional<int32_t> iidc_engine::set_camera_value(int32_t item, int32_t value) {
  constexpr int32_t k_backFocusCalibration = 5;
  if (item == GRABITEM_IIDC_CAPTURE_MODE) m_camera.look_at_focus_chart(value == k_backFocusCalibration);
  grab_value request{.head = {.size = sizeof(grab_value), .code = GRABREQ_SETVALUE}, .item = item, .value = value};
  return ask(m_camera, request);
}

std::optional<int32_t> iidc_engine::camera_block(int32_t code, const grab_block& request) {
  grab_block asked = request;
  asked.head = {.size = sizeof(grab_block), .code = code};
  return ask(m_camera, asked);
}

void iidc_engine::fill_footer(std::span<uint8_t> slot, int64_t frame) const { m_camera.fill_record(slot, frame); }
void iidc_engine::on_frame_sent(int64_t frame) { m_camera.advance_focus(frame); }
bool iidc_engine::reports_exposure_end() const { return m_camera.numbers_frames(); }
int32_t iidc_engine::event_number(int64_t frame) const {
  return m_camera.numbers_frames() ? m_camera.frame_number(frame) : static_cast<int32_t>(frame);
}
void iidc_engine::fill_trailer(std::span<uint8_t> trailer, int64_t frame) const {
  m_camera.write_frame_number(trailer, frame);
}

bool iidc_engine::paint_frame(int64_t frame, uint8_t* destination, int32_t rowBytes, const camera_frames& window,
                              int32_t sampleBytes) const {
  const iidc_camera::frame_geometry shape{.x = window.x,
                                          .y = window.y,
                                          .width = window.width,
                                          .height = window.height,
                                          .binH = window.binH,
                                          .binV = window.binV,
                                          .sampleBytes = sampleBytes,
                                          .bits = window.bits};
  return m_camera.paint_focus_scene(frame, destination, rowBytes, shape, sampleBytes);
}

std::unique_ptr<sim_camera_engine> make_iidc_engine(const engine_camera& camera, const engine_settings& settings) {
  const iidc_model* model = iidc_camera::find_model(camera.modelText, camera.firmware);
  if (model == nullptr) model = iidc_camera::find_model(camera.modelText);
  if (model == nullptr) return nullptr;
  iidc_model named = *model;
  if (!camera.cameraId.empty()) named.cameraId = camera.cameraId;
  auto engine = std::make_unique<iidc_engine>(camera, named);
  inject_faults(engine->camera(), settings("ZYRA_SIM_IIDC_FAULTS"));
  return engine;
}

}  // namespace zyra::sim
