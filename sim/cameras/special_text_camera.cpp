/*
 * Answers command lines against a table of limits for each model and keeps two copies of the
 * settings: the values last sent and the values in use. A line is logged, may be turned into a
 * fault, and otherwise goes to reply_to(), which stores an accepted value in the first copy and,
 * on the apply command, copies that whole map over the second. frame(), and pixel() through it,
 * read only the second, so a set alone changes no image. The private helpers rely on the lock
 * their caller holds.
 */
#include "sim/cameras/special_text_camera.h"

#include <algorithm>
#include <charconv>

namespace zyra::sim {
namespace {

constexpr std::string_view k_probe = "?CAI T";
constexpr std::string_view k_version_query = "Q70";
constexpr std::string_view k_apply = "S08";
constexpr std::string_view k_start_group = "S31";
constexpr std::string_view k_height_groups = "S09";
// S09 and S31 count in groups of this many lines: 100 groups make 300 lines.
constexpr int32_t k_lines_per_group = 3;
constexpr int32_t k_first_group = 2;            // the start group that reads line 0
constexpr int32_t k_longest_ticks = 2'000'000;  // 5 s in ticks of 2.5 us
constexpr uint16_t k_pixel_mask = 0x3FF;

std::vector<text_setting> z50186_settings() {
  return {{"S00", 0, 1, 0},   {"S01", 0, 1, 0},
          {"S02", 0, 60, 0},  {"S03", 0, 40, 0},
          {"S04", 0, 2, 0},   {"S07", 0, 1, 0},
          {"S08", 1, 1, 1},   {"S09", 1, 100, 100},
          {"S0B", 0, 255, 0}, {"S0C", 0, 15, 0},
          {"S0D", 0, 15, 0},  {"S10", 0, 255, 0x73},
          {"S20", 0, 255, 0}, {"S30", 1, k_longest_ticks, 1},
          {"S31", 2, 101, 2}, {"S32", 103, k_longest_ticks, 103}};
}

std::vector<text_setting> z50192_settings() {
  // S31 starts at 9, so the first frame begins at sensor line (9 - 2) * 3 = 21. At its maximum of
  // 17, a frame of 256 lines covers 45 to 300, within the 312 of the sensor.
  return {{"S00", 0, 1, 0},
          {"S04", 0, 2, 0},
          {"S08", 1, 1, 1},
          {"S09", 1, 86, 86},
          {"S10", 0, 255, 0x73},
          {"S20", 0, 255, 0},
          {"S30", 1, k_longest_ticks, 1},
          {"S31", 9, 17, 9},
          {"S32", 89, k_longest_ticks, 89}};
}

const std::vector<text_camera_model>& models() {
  // Built on the first call and constant afterwards, so spans and pointers to the rows stay valid.
  // Each camera refers to its row instead of copying it.
  static const std::vector<text_camera_model> rows{
      {.model = "Z50186", .firmware = "", .settings = z50186_settings(), .sensorLines = 300, .overscanLines = 312},
      {.model = "Z50192",
       .firmware = "1.2.3.40",
       .settings = z50192_settings(),
       .sensorLines = 312,
       .overscanLines = 0,
       .lineLimit = 256},
  };
  return rows;
}

std::optional<int32_t> read_int(std::string_view text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text left over, as in "5.5", or a number too large for int32_t gives no value, and the set is
  // refused.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::span<const text_camera_model> text_camera_models() { return models(); }

const text_camera_model* find_text_camera_model(std::string_view model) {
  for (const text_camera_model& row : models())
    if (row.model == model) return &row;
  return nullptr;
}

special_text_camera::special_text_camera(const text_camera_model& model) : m_model(model) {
  for (const text_setting& setting : model.settings) {
    m_values[std::string(setting.name)] = setting.start;
    m_applied[std::string(setting.name)] = setting.start;
  }
}

void special_text_camera::inject(int32_t n, text_camera_fault fault) {
  std::lock_guard held(m_lock);
  m_faults.inject(n, fault);
}
void special_text_camera::inject_on(std::string_view prefix, text_camera_fault fault) {
  std::lock_guard held(m_lock);
  m_faults.inject_on(prefix, fault);
}
void special_text_camera::inject_always(text_camera_fault fault) {
  std::lock_guard held(m_lock);
  m_faults.inject_always(fault);
}

serial_answer special_text_camera::answer(std::string_view line) {
  std::lock_guard held(m_lock);
  m_log.emplace_back(line);
  // A faulted line never reaches reply_to(), so an "S08 1" that is refused here applies nothing.
  switch (m_faults.next(line)) {
    case text_camera_fault::silence:
      return {.failure = k_line_read_failure};
    case text_camera_fault::refused:
      return {.reply = "E3\r"};
    case text_camera_fault::empty_line:
      return {.reply = "\r"};
    case text_camera_fault::none:
      break;
  }
  return {.reply = reply_to(line) + "\r"};
}

const text_setting* special_text_camera::find(std::string_view name) const {
  for (const text_setting& setting : m_model.settings)
    if (setting.name == name) return &setting;
  return nullptr;
}

std::string special_text_camera::reply_to(std::string_view line) {
  if (line == k_probe) return "CAI T " + std::string(m_model.model);
  // A model without firmware text falls through to the table, which has no Q70, and so answers
  // "E3".
  if (line == k_version_query && !m_model.firmware.empty()) return "Q70 " + std::string(m_model.firmware);
  const std::size_t blank = line.find(' ');
  // Without a blank the length is npos, and substr takes the whole line as the name.
  const std::string_view name = line.substr(0, blank);
  const text_setting* setting = find(name);
  if (setting == nullptr) return "E3";
  // The constructor gave each setting of the model an entry, so this lookup cannot miss. The
  // answer is the value last sent, applied or not.
  if (blank == std::string_view::npos) return std::string(name) + " " + std::to_string(m_values.find(name)->second);
  const std::optional<int32_t> value = read_int(line.substr(blank + 1));
  // Group 0 lies below the minimum of S31 but selects the overscan frame: the Z50186 echoes "S31
  // 0", the Z50192 refuses it. An empty value never equals 0, so unreadable text is still refused.
  const bool overscan = name == k_start_group && m_model.overscanLines > 0 && value == 0;
  if (!value || (!overscan && (*value < setting->min || *value > setting->max))) return "E3";
  m_values[std::string(name)] = *value;
  if (name == k_apply) m_applied = m_values;
  return std::string(line);
}

std::optional<int32_t> special_text_camera::value(std::string_view name) const {
  std::lock_guard held(m_lock);
  const auto it = m_values.find(name);
  return it == m_values.end() ? std::nullopt : std::optional<int32_t>(it->second);
}

std::optional<int32_t> special_text_camera::applied(std::string_view name) const {
  std::lock_guard held(m_lock);
  const auto it = m_applied.find(name);
  return it == m_applied.end() ? std::nullopt : std::optional<int32_t>(it->second);
}

std::vector<std::string> special_text_camera::log() const {
  std::lock_guard held(m_lock);
  return m_log;
}

text_camera_frame special_text_camera::frame() const {
  std::lock_guard held(m_lock);
  // Looked up without a check, so the settings of each model must include S31 and S09.
  const int32_t start = m_applied.find(k_start_group)->second;
  if (start == 0) return {.width = k_overscan_width, .height = m_model.overscanLines, .firstLine = 0};
  int32_t lines = m_applied.find(k_height_groups)->second * k_lines_per_group;
  // On the Z50192, 86 groups would be 258 lines, which this cuts to 256.
  if (m_model.lineLimit > 0) lines = std::min(lines, m_model.lineLimit);
  return {.width = k_image_width, .height = lines, .firstLine = (start - k_first_group) * k_lines_per_group};
}

uint16_t special_text_camera::pixel(int64_t frame, int32_t x, int32_t y) const {
  // frame() takes the lock itself, so locking here first would deadlock. The parameter of the same
  // name hides the method, hence this->.
  const int64_t line = this->frame().firstLine + y;
  // Uses the sensor line, not the row, so a spot keeps its value when the window moves. Frame 1, x
  // 10, y 0 with group 5 applied gives 7 + 10 + 27 = 44; sums from 1024 up wrap.
  return static_cast<uint16_t>((frame * 7 + x + line * 3) & k_pixel_mask);
}

}  // namespace zyra::sim
