#include "sim/cameras/gen1_line_engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "sim/bridge/sensor_pattern.h"
#include "sim/cameras/sim_settings.h"

namespace zyra::sim {
namespace {

// The memory the grabber's record gives a line.
constexpr int32_t k_recordMemoryUnits = 4;
// The grabber's tap block: a flag, the tap count, the pixels a tap and eight pairs.
constexpr size_t k_tapBlockBytes = 76;
constexpr int32_t k_tapBlockTaps = 8;
constexpr int32_t k_bitsInByte = 8;
// "SS" 2: the line neither runs forward nor in reverse.
constexpr int32_t k_lineStopped = 2;

struct fault_name {
  std::string_view name;
  line_fault fault;
};
constexpr std::array<fault_name, 4> k_faultNames{{{"nak", line_fault::nak},
                                                  {"silence", line_fault::silence},
                                                  {"read", line_fault::read_failure},
                                                  {"write", line_fault::write_failure}}};

// ZYRA_SIM_LINE_FAULTS, entries separated by ",": "TEXT:FAULT" for every command that begins with
// TEXT ("*" every command), "TEXT#N:FAULT" for the first N of them (FAULT nak, silence, read or write); "SR:N" makes
// the status N, and "calibration:S1/S2/..." the statuses a calibration answers one query each. A
// malformed entry makes no fault and is reported.
void inject_faults(line_sensor_camera& camera, const std::string& text) {
  constexpr const char* k_variable = "ZYRA_SIM_LINE_FAULTS";
  for (std::string_view entry : setting_entries(text, ',')) {
    parsed_setting<text_fault> given = parse_text_fault(entry);
    if (!given.ok()) {
      report_refused_setting(k_variable, given.refusal);
      continue;
    }
    const text_fault& each = *given.value;
    if (each.text == "calibration" && each.nth == 0) {
      std::vector<int32_t> statuses;
      for (std::string_view number : setting_entries(each.fault, '/'))
        if (const std::optional<uint64_t> status = setting_number(number))
          statuses.push_back(static_cast<int32_t>(*status));
      camera.script_calibration(std::move(statuses));
      continue;
    }
    if (each.text == "SR" && each.nth == 0) {
      if (const std::optional<uint64_t> status = setting_number(each.fault)) {
        camera.set_status(static_cast<int32_t>(*status));
        continue;
      }
    }
    const auto known = std::ranges::find(k_faultNames, each.fault, &fault_name::name);
    if (known == k_faultNames.end()) {
      report_refused_setting(k_variable, {setting_error::unknown_fault, std::string(entry)});
      continue;
    }
    const std::string_view prefix = each.text == "*" ? std::string_view() : std::string_view(each.text);
    camera.inject_on(prefix, known->fault, each.nth == 0 ? -1 : static_cast<int32_t>(each.nth));
  }
}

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
  line_sensor_camera::frame_size size = m_camera.frame(std::max(regionLines, 1));
  if (size.width < 1 || size.lines < 1) return std::nullopt;
  m_frameLines = size.lines;
  // A grabber that packs the taps passes only their used pixels.
  if (m_packTaps && !m_model.taps.empty()) size.width = static_cast<int32_t>(m_camera.sent_line(0, true).size());
  if (size.width < 1) return std::nullopt;
  return camera_frames{.width = size.width,
                       .height = size.lines,
                       .bits = m_model.bits,
                       .binH = std::max(m_model.width / size.width, 1),
                       .binV = size.sceneLinesEach};
}

// The grabber of a channel of the line sensor's own kind keeps a record of its camera: the line's
// width (word 1), the TDI stages (word 2) and the memory a line may use, in units of 512 KiB
// (word 13).
std::optional<int32_t> gen1_line_engine::camera_block(int32_t code, const grab_block& request) {
  if (code == GRABREQ_SETBLOCK && request.item == GRABITEM_TAP_LAYOUT) {
    if (request.data == nullptr || request.length < static_cast<int32_t>(k_tapBlockBytes)) return ZYRAERR_INVALIDPARAM;
    std::array<int32_t, k_tapBlockBytes / sizeof(int32_t)> block{};
    std::memcpy(block.data(), request.data, k_tapBlockBytes);
    m_packTaps = block[0] != 0;
    // Words 4 + 2k hold the used widths of the taps.
    const auto count = static_cast<size_t>(std::clamp(block[1], 0, k_tapBlockTaps));
    bool used = false;
    for (size_t k = 0; k < count; ++k) used = used || block[4 + 2 * k] > 0;
    m_tapsLaidOut = used;
    return ZYRA_OK;
  }
  if (code != GRABREQ_GETBLOCK) return std::nullopt;
  if (request.item == GRABITEM_DEVICEBUFFER_LAYOUT) {
    if (request.data == nullptr || request.length < 0) return ZYRAERR_INVALIDPARAM;
    return ZYRA_OK;
  }
  if (request.item != GRABITEM_FPS_CAMERA_INFO) return std::nullopt;
  constexpr size_t k_recordWords = 26;
  if (request.data == nullptr || request.length < static_cast<int32_t>(k_recordWords * sizeof(int32_t)))
    return ZYRAERR_INVALIDPARAM;
  std::array<int32_t, k_recordWords> record{};
  record[1] = m_model.width;
  record[2] = m_model.lines;
  record[13] = k_recordMemoryUnits;
  std::memcpy(request.data, record.data(), sizeof record);
  return ZYRA_OK;
}

// Once the grabber has a tap layout with used pixels, its pattern is the scene as the taps show it: each pixel
// shows it its tap's line offset late, so that packed frames lined up again hold the pattern in
// its place, and a whole line's frame shows each tap's pixels that many lines behind. Before, the
// line is the plain scene, as a firmware that reports no taps sends it.
bool gen1_line_engine::paint_frame(int64_t frame, uint8_t* destination, int32_t rowBytes, const camera_frames& window,
                                   int32_t sampleBytes) const {
  if (m_model.taps.empty() || !m_tapsLaidOut.load()) return false;
  const int64_t lines = std::max(m_frameLines.load(), 1);
  const int32_t binH = std::max(window.binH, 1);
  const int32_t binV = std::max(window.binV, 1);
  const std::vector<int32_t> lags = m_camera.sent_lags(m_packTaps.load());
  for (int32_t row = 0; row < window.height; ++row) {
    const int64_t line = frame * lines + window.y + row;
    uint8_t* out = destination + static_cast<std::ptrdiff_t>(row) * rowBytes;
    for (int32_t column = 0; column < window.width; ++column) {
      const auto at = static_cast<size_t>(window.x) + static_cast<size_t>(column);
      uint32_t value = 0;
      if (at < lags.size()) {
        const int64_t seen = line - lags[at] / binV;
        const int64_t seenFrame = seen >= 0 ? seen / lines : (seen - lines + 1) / lines;
        const int64_t seenRow = seen - seenFrame * lines;
        value = sensor_value(seenFrame, static_cast<int64_t>(at) * binH, seenRow * binV, window.bits);
      }
      for (int32_t b = 0; b < sampleBytes; ++b)  // little-endian samples
        out[static_cast<std::ptrdiff_t>(column) * sampleBytes + b] = static_cast<uint8_t>(value >> (k_bitsInByte * b));
    }
  }
  return true;
}

camera_trigger gen1_line_engine::trigger() const {
  return m_camera.timing().direction == k_lineStopped ? camera_trigger::stopped : camera_trigger::internal;
}

std::unique_ptr<sim_camera_engine> make_gen1_line_engine(const engine_camera& camera, const engine_settings& settings) {
  const line_sensor_model* model = find_line_sensor_model(camera.modelText, camera.firmware);
  if (model == nullptr) model = find_line_sensor_model(camera.modelText);
  if (model == nullptr) return nullptr;
  auto engine = std::make_unique<gen1_line_engine>(camera, *model);
  if (settings) inject_faults(engine->camera(), settings("ZYRA_SIM_LINE_FAULTS"));
  return engine;
}

}  // namespace zyra::sim
