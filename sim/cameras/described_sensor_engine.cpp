/*
 * Decides which grabber requests the simulated sensor answers, and works out the frame size from
 * what the sensor was told. An item that is not the sensor's comes back as nullopt; the sensor's
 * yes or no to a set or a block becomes a status. The region and trigger code are not cached here:
 * frames() reads them from the sensor on each call. The factory picks the model and applies the
 * test settings before it hands the engine out.
 */
#include "sim/cameras/described_sensor_engine.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "sim/cameras/sim_settings.h"
#include "zyra/bridge.h"

namespace zyra::sim {
namespace {

// The items the sensor's bridge answers itself; every other item is the grabber's.
constexpr std::array k_sensorBlocks{
    GRABITEM_FPS_CAMERA_INFO,       GRABITEM_FPS_DESCRIPTION,    GRABITEM_FPS_ATTR_BY_INDEX,
    GRABITEM_FPS_VALUE_BY_INDEX,    GRABITEM_FPS_EXPOSURE_LIMIT, GRABITEM_FPS_ROUND_EXPOSURE,
    GRABITEM_FPS_TEMPERATURE_RANGE, GRABITEM_FPS_REGION,         GRABITEM_FPS_MULTILINE_REGIONS,
};
// An item added here becomes both readable and writable. GRABITEM_CONNECTION_STATE is absent
// because camera_value lets it through for reads alone.
constexpr std::array k_sensorValues{
    GRABITEM_FPS_TRIGGER_CODE, GRABITEM_FPS_MULTILINE,          GRABITEM_FPS_COOLING_CAPS,
    GRABITEM_FPS_COOLER,       GRABITEM_FPS_INTENSITYLUT_MODE,  GRABITEM_FPS_INTENSITYLUT_PAGE,
    GRABITEM_FPS_FRAME_SELECT, GRABITEM_FPS_TRIGGER_FRAMECOUNT,
};
constexpr std::array k_sensorReals{
    GRABITEM_FPS_EXPOSURE_TIME,
    GRABITEM_FPS_SENSOR_TEMPERATURE,
    GRABITEM_FPS_TEMPERATURE_TARGET,
};

template <typename List>
bool listed(const List& list, int32_t item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The region's words: binning h, binning v (0: as h), then x, y, width and height in sensor pixels.
enum region_word { bin_h, bin_v, at_x, at_y, region_width, region_height, region_words };

constexpr std::size_t k_recordBytes = 104;

// ZYRA_SIM_DESCRIBED_REFUSED: "ITEM,..." with each item in hex as the log writes it: the bridge
// refuses every request of these items.
void refuse_items(described_sensor& sensor, const std::string& text) {
  for (std::string_view entry : setting_entries(text, ',')) {
    const std::string hex = entry.starts_with("0x") ? std::string(entry) : "0x" + std::string(entry);
    const std::optional<uint64_t> item = setting_number(hex);
    // A bad entry is reported and ends the loop: the items before it stay refused, those after it
    // are not applied.
    if (!item) {
      report_refused_setting("ZYRA_SIM_DESCRIBED_REFUSED", {setting_number_error(hex), std::string(entry)});
      return;
    }
    sensor.refuse_item(static_cast<int32_t>(*item));
  }
}

// ZYRA_SIM_DESCRIBED_RECORD: "OFFSET=VALUE;..." lays 32-bit words over the model's record.
void lay_record_words(described_sensor& sensor, const std::string& text) {
  if (text.empty()) return;
  // The whole text is parsed before the first word is laid, so a refused text leaves the model's
  // record untouched.
  const auto words = parse_channel_words(text, k_recordBytes);
  if (!words.ok()) {
    report_refused_setting("ZYRA_SIM_DESCRIBED_RECORD", words.refusal);
    return;
  }
  for (const channel_word& word : *words.value) sensor.set_record_word(word.offset, static_cast<int32_t>(word.value));
}

}  // namespace

// The engine and its sensor both keep a reference to the model, so the row has to outlive them.
described_sensor_engine::described_sensor_engine(const engine_camera& camera, const described_model& model)
    : sim_camera_engine(camera), m_model(model), m_sensor(model) {}

// The sensor sends its binned region. A vertical binning that sums the region into one line, and
// a TDI code, make it read single lines, and it sends as many as the grabber asks for in a frame.
std::optional<camera_frames> described_sensor_engine::frames(int32_t regionLines) const {
  camera_frames frames{.width = m_model.width, .height = m_model.height, .bits = m_model.bits};
  const std::vector<int32_t> region = m_sensor.region();
  // With no region of six words to go by, the frame is the whole sensor, unbinned.
  if (region.size() != region_words) return frames;
  frames.binH = std::max(region[bin_h], 1);
  frames.binV = region[bin_v] > 0 ? region[bin_v] : frames.binH;
  // For the words 2, 0, 100, 40, 2000, 1000 both binnings are 2, and the frame is 1000 x 500
  // starting at 50, 20.
  frames.width = region[region_width] / frames.binH;
  frames.height = region[region_height] / frames.binV;
  frames.x = region[at_x] / frames.binH;
  frames.y = region[at_y] / frames.binV;
  const std::optional<int32_t> code = m_sensor.value(GRABITEM_FPS_TRIGGER_CODE);
  const bool tdi = code && m_model.tdiCodes.count(*code) != 0;
  // A region 64 lines high with vertical binning 64 divides to one line; with regionLines 256 the
  // frame has 256. Without a positive regionLines the divided height stands.
  if ((tdi || frames.binV >= region[region_height]) && regionLines > 0 && frames.width >= 1) {
    frames.height = regionLines;
    frames.y = 0;
  }
  // A binning larger than the region divides to zero, which leaves no frame to describe.
  if (frames.width < 1 || frames.height < 1) return std::nullopt;
  return frames;
}

std::optional<int32_t> described_sensor_engine::camera_value(int32_t item) const {
  // A read the sensor refuses also gives nullopt, so the caller cannot tell it from an item of the
  // grabber; the setters keep the two apart.
  if (!listed(k_sensorValues, item) && item != GRABITEM_CONNECTION_STATE) return std::nullopt;
  int32_t value = 0;
  if (!m_sensor.get_value(item, value)) return std::nullopt;
  return value;
}

std::optional<int32_t> described_sensor_engine::set_camera_value(int32_t item, int32_t value) {
  if (!listed(k_sensorValues, item)) return std::nullopt;
  return m_sensor.set_value(item, value) ? ZYRA_OK : ZYRAERR_INVALIDPARAM;
}

std::optional<double> described_sensor_engine::camera_real(int32_t item) const {
  if (!listed(k_sensorReals, item)) return std::nullopt;
  double value = 0;
  if (!m_sensor.get_real(item, value)) return std::nullopt;
  return value;
}

std::optional<int32_t> described_sensor_engine::set_camera_real(int32_t item, double value) {
  if (!listed(k_sensorReals, item)) return std::nullopt;
  return m_sensor.set_real(item, value) ? ZYRA_OK : ZYRAERR_INVALIDPARAM;
}

std::optional<int32_t> described_sensor_engine::camera_block(int32_t code, const grab_block& request) {
  // Tested before the buffer, so a grabber item with a null buffer still gives nullopt rather than
  // an error.
  if (!listed(k_sensorBlocks, request.item)) return std::nullopt;
  if (request.data == nullptr || request.length < 0) return ZYRAERR_INVALIDPARAM;
  const bool answered = code == GRABREQ_SETBLOCK ? m_sensor.set_block(request.item, request.data, request.length)
                                                 : m_sensor.get_block(request.item, request.data, request.length);
  return answered ? ZYRA_OK : ZYRAERR_NOTSUPPORT;
}

std::unique_ptr<sim_camera_engine> make_described_sensor_engine(const engine_camera& camera,
                                                                const engine_settings& settings) {
  // A row with the reported firmware wins; if none has it, the text alone decides, so an unlisted
  // version still gets an engine.
  const described_model* model = find_described_model(camera.modelText, camera.firmware);
  if (model == nullptr) model = find_described_model(camera.modelText);
  if (model == nullptr) return nullptr;
  auto engine = std::make_unique<described_sensor_engine>(camera, *model);
  refuse_items(engine->sensor(), settings("ZYRA_SIM_DESCRIBED_REFUSED"));
  lay_record_words(engine->sensor(), settings("ZYRA_SIM_DESCRIBED_RECORD"));
  if (const std::string text = settings("ZYRA_SIM_DESCRIBED_TEXT"); !text.empty())
    engine->sensor().set_description(text);
  return engine;
}

}  // namespace zyra::sim
