#include "sim/cameras/iidc2_engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "sim/bridge/sensor_row.h"
#include "sim/cameras/sim_settings.h"

namespace zyra::sim {
namespace {

// TRIGGER MODE, SEQUENCE and SOURCE as the camera's registers hold them.
constexpr uint32_t k_modeFreeRunning = 0;
constexpr uint32_t k_sequenceStart = 126;
constexpr uint32_t k_sourceMasterPulse = 127;

constexpr int32_t k_wordBytes = 4;

// The pixel width a coaxial link's grabber takes from the camera: it unpacks 12-bit pixels.
constexpr int32_t k_linkPixelBits = 12;

// FRAME BUNDLE MODE while the camera bundles its frames.
constexpr uint32_t k_bundleModeOn = 1;

// The frames a coaxial camera sends in one transfer: FRAME BUNDLE NUMBER while FRAME BUNDLE MODE
// is on, one otherwise. A line sensor sending lines fills transfers as high as the grabber's
// region, which cuts them itself. Called with the camera's lock held.
int32_t frames_a_transfer(const iidc2_camera& camera) {
  if (!camera.sends_line_footer() || camera.sends_lines() || !camera.has("FRAME BUNDLE MODE") ||
      camera.value_of("FRAME BUNDLE MODE") != k_bundleModeOn)
    return 1;
  return static_cast<int32_t>(std::clamp<uint32_t>(camera.value_of("FRAME BUNDLE NUMBER"), 1, INT32_MAX));
}

// One entry of ZYRA_SIM_IIDC2_FAULTS as iidc2_camera::inject_faults reads it: "connection:lost",
// "tables:empty", "tables:short" or "tables:nan", "NAME:stuck", "BGR STATUS:N", or "NAME:read:N", "NAME:write:N" and
// "NAME:valuewrite:N" with an optional "=readfail", "=writefail",
// "=access" or "=address".
setting_error fault_entry_error(std::string_view entry) {
  if (entry.empty()) return setting_error::empty_entry;
  if (entry == "connection:lost") return setting_error::none;
  if (entry == "tables:empty" || entry == "tables:short" || entry == "tables:nan") return setting_error::none;
  const size_t colon = entry.find(':');
  if (colon == std::string_view::npos || colon == 0) return setting_error::missing_separator;
  std::string_view rest = entry.substr(colon + 1);
  if (rest == "stuck") return setting_error::none;
  if (entry.substr(0, colon) == "BGR STATUS") return setting_number_error(rest, INT32_MAX);
  const size_t second = rest.find(':');
  if (second == std::string_view::npos) return setting_error::missing_separator;
  const std::string_view kind = rest.substr(0, second);
  if (kind != "read" && kind != "write" && kind != "valuewrite") return setting_error::unknown_fault;
  rest = rest.substr(second + 1);
  const size_t equals = rest.find('=');
  const std::string_view count = rest.substr(0, equals);
  if (const setting_error number = setting_number_error(count, INT32_MAX); number != setting_error::none) return number;
  if (*setting_number(count, INT32_MAX) < 1) return setting_error::count_below_one;
  if (equals == std::string_view::npos) return setting_error::none;
  constexpr std::array<std::string_view, 4> k_answers = {"readfail", "writefail", "access", "address"};
  const std::string_view answer = rest.substr(equals + 1);
  return std::find(k_answers.begin(), k_answers.end(), answer) != k_answers.end() ? setting_error::none
                                                                                  : setting_error::unknown_fault;
}

// The faults of the setting, or nothing when any entry is malformed.
std::optional<std::string> parse_faults(const std::string& text) {
  for (std::string_view entry : setting_entries(text, ',')) {
    if (const setting_error error = fault_entry_error(entry); error != setting_error::none) {
      report_refused_setting("ZYRA_SIM_IIDC2_FAULTS", {.error = error, .entry = std::string(entry)});
      return std::nullopt;
    }
  }
  return text;
}

}  // namespace

iidc2_engine::iidc2_engine(const engine_camera& camera, const iidc2_model& model)
    : sim_camera_engine(camera), m_camera(model, camera.firmware), m_coaxial(model.coaxial) {}

int32_t iidc2_engine::read_register(uint64_t address, uint32_t& value) {
  std::array<uint8_t, k_wordBytes> bytes{};
  std::lock_guard guard(m_lock);
  const int32_t answer = m_camera.read(address, bytes);
  if (answer != k_iidc2Done) return answer;
  value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  return ZYRA_OK;
}

int32_t iidc2_engine::write_register(uint64_t address, uint32_t value) {
  const std::array<uint8_t, k_wordBytes> bytes = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  std::lock_guard guard(m_lock);
  const int32_t answer = m_camera.write(address, bytes);
  return answer == k_iidc2Done ? ZYRA_OK : answer;
}

// The image size counts binned pixels from its position, two views one below the other in the
// formats with two image areas; a camera left without an image sends nothing.
std::optional<camera_frames> iidc2_engine::frames(int32_t regionLines) const {
  std::lock_guard guard(m_lock);
  iidc2_frame_geometry shape = m_camera.geometry();
  // A line sensor in its line or TDI format sends lines without end; the grabber cuts them into
  // frames as high as its region.
  if (m_camera.sends_lines() && regionLines > 0) shape.height = regionLines;
  if (shape.width < 1 || shape.height < 1) return std::nullopt;
  // Each frame of a bundle is followed by its footer line, the bundle's frames one below the other.
  if (m_camera.sends_line_footer()) {
    const int64_t lines = (int64_t{shape.height} + 1) * frames_a_transfer(m_camera);
    if (lines > INT32_MAX) return std::nullopt;
    shape.height = static_cast<int32_t>(lines);
  }
  return camera_frames{.width = shape.width,
                       .height = shape.height,
                       .bits = shape.bits,
                       .binH = static_cast<int32_t>(std::max<uint32_t>(1, m_camera.value_of("BINNING HORIZONTAL"))),
                       .binV = static_cast<int32_t>(std::max<uint32_t>(1, m_camera.value_of("BINNING VERTICAL"))),
                       .x = shape.first[0],
                       .y = shape.first[1],
                       .views = shape.views,
                       .secondX = shape.second[0],
                       .secondY = shape.second[1],
                       .bottomUpLines = shape.bottomUpLines};
}

// Free running and the master pulse's own pulses bring frames by themselves; a start trigger
// starts them; every other trigger brings one frame.
camera_trigger iidc2_engine::trigger() const {
  std::lock_guard guard(m_lock);
  if (!m_camera.acquiring()) return camera_trigger::stopped;
  if (m_camera.value_of("TRIGGER MODE") == k_modeFreeRunning) return camera_trigger::internal;
  if (m_camera.value_of("TRIGGER SOURCE") == k_sourceMasterPulse) return camera_trigger::internal;
  if (m_camera.value_of("TRIGGER SEQUENCE") == k_sequenceStart) return camera_trigger::software_start;
  return camera_trigger::one_per_trigger;
}

int32_t iidc2_engine::take_triggers() {
  std::lock_guard guard(m_lock);
  const int32_t taken = m_camera.triggers() - m_triggersTaken;
  m_triggersTaken = m_camera.triggers();
  return taken;
}

void iidc2_engine::fill_footer(std::span<uint8_t> slot, int64_t frame) const {
  std::lock_guard guard(m_lock);
  m_camera.fill_footer(slot, static_cast<uint32_t>(frame));
}

// The pixels as the sensor pattern has them, the camera's footer in the line below the frame.
// Transfer `frame` of a bundle of N holds camera frames N x frame to N x frame + N - 1, each with
// its own pixels and footer.
bool iidc2_engine::paint_frame(int64_t frame, uint8_t* destination, int32_t rowBytes, const camera_frames& window,
                               int32_t sampleBytes) const {
  std::lock_guard guard(m_lock);
  if (!m_camera.sends_line_footer()) return false;
  const iidc2_frame_geometry shape = m_camera.geometry();
  const int32_t binH = std::max(window.binH, 1);
  const int32_t binV = std::max(window.binV, 1);
  const int64_t bundled = frames_a_transfer(m_camera);
  const int64_t frameLines = int64_t{shape.height} + 1;
  for (int32_t row = 0; row < window.height; ++row) {
    uint8_t* line = destination + static_cast<std::ptrdiff_t>(row) * rowBytes;
    const int64_t transferLine = int64_t{window.y} - shape.first[1] + row;
    if (transferLine < 0) {
      // Lines above the camera's first one carry nothing it sent.
      std::memset(line, 0, static_cast<size_t>(window.width) * static_cast<size_t>(sampleBytes));
      continue;
    }
    const int64_t ownLine = transferLine % frameLines;
    const int64_t own = frame * bundled + transferLine / frameLines;
    if (ownLine == shape.height) {
      const auto bytes = static_cast<size_t>(window.width) * static_cast<size_t>(sampleBytes);
      m_camera.fill_line_footer({line, bytes}, static_cast<uint32_t>(own), sampleBytes);
      continue;
    }
    write_sensor_row(line,
                     {.x = int64_t{window.x} * binH,
                      .y = static_cast<int32_t>((shape.first[1] + ownLine) * binV),
                      .step = binH,
                      .columns = window.width,
                      .ownColumns = window.width},
                     own, window.bits, sampleBytes);
  }
  return true;
}

void iidc2_engine::describe_channel(grab_channel_info& info) const {
  if (m_coaxial) info.feature_mask |= GRABCHANNEL_COAXIAL_IIDC2;
}

// A coaxial link's grabber runs firmware that needs no update.
std::optional<int32_t> iidc2_engine::camera_value(int32_t item) const {
  if (m_coaxial && item == GRABITEM_FIRMWARE_OUTDATED) return 0;
  return std::nullopt;
}

std::optional<int32_t> iidc2_engine::set_camera_value(int32_t item, int32_t value) {
  if (!m_coaxial || item != GRABITEM_GRABBER_PIXEL_BITS) return std::nullopt;
  return value == k_linkPixelBits ? ZYRA_OK : ZYRAERR_INVALIDPARAM;
}

// The layout block is {lines minimum, maximum, step, line bytes}: every height asked fits.
std::optional<int32_t> iidc2_engine::camera_block(int32_t code, const grab_block& request) {
  if (code != GRABREQ_GETBLOCK || request.item != GRABITEM_DEVICEBUFFER_LAYOUT) return std::nullopt;
  constexpr int32_t k_layoutBytes = 16;
  return request.data != nullptr && request.length >= k_layoutBytes ? ZYRA_OK : ZYRAERR_INVALIDPARAM;
}

// The unit's memory, a page a request: the block names the device address and the words to read
// into the host's buffer.
std::optional<int32_t> iidc2_engine::param_block(const grab_paramblock& request) {
  constexpr uint32_t k_memoryRead = 0x801081A2;
  constexpr int32_t k_blockBytes = 40;
  constexpr uint64_t k_mostBytes = 1024;
  if (request.block == nullptr || request.first < k_blockBytes) return std::nullopt;
  const auto* block = static_cast<const uint8_t*>(request.block);
  uint32_t id = 0;
  std::memcpy(&id, block + 4, 4);
  if (id != k_memoryRead) return std::nullopt;
  uint32_t address = 0;
  uint64_t words = 0;
  uint8_t* buffer = nullptr;
  std::memcpy(&address, block + 20, 4);
  std::memcpy(&words, block + 24, 8);
  std::memcpy(&buffer, block + 32, sizeof buffer);
  if (buffer == nullptr || words > k_mostBytes / 4) return ZYRAERR_INVALIDPARAM;
  std::lock_guard guard(m_lock);
  m_camera.read_memory(address, {buffer, static_cast<size_t>(words * 4)});
  return ZYRA_OK;
}

void iidc2_engine::inject_faults(std::string_view text) {
  std::lock_guard guard(m_lock);
  m_camera.inject_faults(text);
}

std::unique_ptr<sim_camera_engine> make_iidc2_engine(const engine_camera& camera, const engine_settings& settings) {
  const iidc2_model* model = find_iidc2_row(camera.name);
  if (model == nullptr) model = find_iidc2_model(camera.modelText);
  if (model == nullptr) return nullptr;
  auto engine = std::make_unique<iidc2_engine>(camera, *model);
  if (const std::optional<std::string> faults = parse_faults(settings("ZYRA_SIM_IIDC2_FAULTS"))) {
    engine->inject_faults(*faults);
  }
  return engine;
}

}  // namespace zyra::sim
