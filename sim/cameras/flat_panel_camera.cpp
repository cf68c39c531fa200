/*
 * Plays the panel's side of a line-based command protocol and derives the frame it sends from the
 * values those commands left behind. A line is logged, checked against the injected faults, then
 * answered from the model's identity or the value table, which the constructor fills and accepted
 * sets change. frame() reads the same table together with the grabber's switches, so a window or
 * binning set by command shows in the next frame. Public methods that touch this state take the
 * lock; the private helpers do not, as the mutex is not recursive.
 */
#include "sim/cameras/flat_panel_camera.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace zyra::sim {

namespace {

constexpr std::size_t k_name_length = 3;
constexpr std::size_t k_long_reply = 250;
constexpr int32_t k_window_values = 4;

// An entry that is not a number, has a blank before it or overflows int32_t empties the whole
// result. The callers check the count, so that becomes a refusal.
std::vector<int32_t> numbers_of(std::string_view text) {
  std::vector<int32_t> numbers;
  while (!text.empty()) {
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) return {};
    numbers.push_back(value);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (text.empty()) break;
    if (text.front() != ',') return {};
    text.remove_prefix(1);
  }
  return numbers;
}

std::string join(std::span<const int32_t> values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(values[i]);
  }
  return text;
}

}  // namespace

const flat_panel_model* find_flat_panel_model(std::string_view key, std::string_view firmware) {
  for (const flat_panel_model& model : flat_panel_models()) {
    if (model.key == key && (firmware.empty() || model.firmware == firmware)) return &model;
  }
  return nullptr;
}

// The table keeps pointers into the model's command rows, so the model has to outlive the camera.
// A letter command starts at its initial value if that is not zero, else at the first letter it
// takes, else at 'N'.
flat_panel_camera::flat_panel_camera(const flat_panel_model& model) : m_model(model) {
  for (const panel_command& command : model.commands) {
    held start{.row = &command, .values = command.initial, .letter = 0};
    if (command.kind == panel_value::letter) start.letter = command.letters.empty() ? 'N' : command.letters.front();
    if (command.kind == panel_value::letter && command.initial[0] != 0)
      start.letter = static_cast<char>(command.initial[0]);
    m_values.emplace(std::string(command.name), start);
  }
}

panel_answer flat_panel_camera::answer(std::string_view line) {
  std::lock_guard lock(m_lock);
  m_log.emplace_back(line);
  // Comes after the logging, so faulted lines are in the log too, and before reply_to, so a set
  // that meets a fault leaves the held value as it was.
  const panel_fault fault = fault_for(line);
  switch (fault) {
    case panel_fault::read_failure:
      return {.readFailure = true};
    case panel_fault::write_failure:
      return {.writeFailure = true};
    case panel_fault::silence:
      return {};
    case panel_fault::refuse:
      return {.reply = std::string(k_panelRefusal)};
    case panel_fault::long_reply:
      return {.reply = std::string(line.substr(line.starts_with('?') ? 1 : 0, k_name_length)) + ' ' +
                       std::string(k_long_reply, '7')};
    case panel_fault::bare_name:
      return {.reply = std::string(line.substr(line.starts_with('?') ? 1 : 0, k_name_length))};
    case panel_fault::wrong_name:
      return {.reply = "XYZ 1"};
    case panel_fault::none:
      break;
  }
  std::optional<std::string> reply = reply_to(line);
  if (!reply) return {};
  if (*reply == k_panelRefusal) m_refused.emplace_back(line);
  return {.reply = std::move(*reply)};
}

std::optional<std::string> flat_panel_camera::reply_to(std::string_view line) {
  // Caught first because ?CAI T is longer than the four characters a table query may have and
  // would be refused below.
  if (line.starts_with("?CAI ") || line == "?VER") return identity(line.substr(1));
  const bool query = line.starts_with('?');
  const std::string_view name = line.substr(query ? 1 : 0, k_name_length);
  auto found = m_values.find(name);
  if (found == m_values.end()) return std::string(k_panelRefusal);
  if (query) {
    if (line.size() != k_name_length + 1) return std::string(k_panelRefusal);
    // A reply set by a test changes the query's text alone; the held value stays, and the name
    // must still be one the model knows.
    if (auto replaced = m_replies.find(name); replaced != m_replies.end()) return replaced->second;
    return text_of(found->second);
  }
  if (line.size() < k_name_length + 2 || line[k_name_length] != ' ') return std::string(k_panelRefusal);
  return set(found->second, line.substr(k_name_length + 1));
}

// A model without answersFlatPanel still answers CAI T, with its key, and VER. The other queries
// need the flag, and a serial or required version left empty is refused.
std::optional<std::string> flat_panel_camera::identity(std::string_view query) const {
  if (query == "CAI T") {
    return "CAI T " + std::string(m_model.answersFlatPanel ? "Vantrel FPS" : m_model.key);
  }
  if (query == "VER") return "VER " + std::string(m_model.firmware);
  if (!m_model.answersFlatPanel) return std::string(k_panelRefusal);
  if (query == "CAI M") return "CAI M " + std::string(m_model.shown) + ',' + std::string(m_model.key);
  if (query == "CAI N" && !m_model.serial.empty()) return "CAI N " + std::string(m_model.serial);
  if (query == "CAI D" && !m_model.requiredVersion.empty()) return "CAI D " + std::string(m_model.requiredVersion);
  return std::string(k_panelRefusal);
}

// Leaving the switch by break means refusal, and it happens before the value is written, so a
// refused set changes nothing. The echo is built from the stored value, not the line: an integer
// sent as 007 comes back as 7.
std::optional<std::string> flat_panel_camera::set(held& command, std::string_view parameters) {
  const panel_command& row = *command.row;
  if (row.readOnly) return std::string(k_panelRefusal);
  switch (row.kind) {
    case panel_value::letter:
      if (parameters.size() != 1 || row.letters.find(parameters.front()) == std::string_view::npos) break;
      command.letter = parameters.front();
      return text_of(command);
    case panel_value::integer: {
      const std::vector<int32_t> numbers = numbers_of(parameters);
      if (numbers.size() != 1 || numbers[0] < row.min || numbers[0] > row.max) break;
      command.values[0] = numbers[0];
      return text_of(command);
    }
    case panel_value::window: {
      std::vector<int32_t> numbers = numbers_of(parameters);
      // Three values give two equal sizes.
      if (numbers.size() == k_window_values - 1) numbers.push_back(numbers.back());
      if (numbers.size() != k_window_values) break;
      if (std::any_of(numbers.begin(), numbers.end(), [&row](int32_t v) { return v < row.min || v > row.max; })) break;
      // 0,10,500 is stored and echoed as 0,10,500,500, provided the limits admit all four.
      std::copy(numbers.begin(), numbers.end(), command.values.begin());
      return text_of(command);
    }
    case panel_value::real:
      break;
  }
  return std::string(k_panelRefusal);
}

// value() cuts the first four characters of this text, so the name has to be three letters and the
// space must stay. A real command's number comes from the model row, to one decimal: 12.34 reads
// 12.3.
std::string flat_panel_camera::text_of(const held& command) const {
  std::string text(command.row->name);
  text += ' ';
  switch (command.row->kind) {
    case panel_value::letter:
      text += command.letter;
      break;
    case panel_value::integer:
      text += std::to_string(command.values[0]);
      break;
    case panel_value::window:
      text += join(command.values);
      break;
    case panel_value::real: {
      char number[32];
      std::snprintf(number, sizeof number, "%.1f", command.row->real);
      text += number;
      break;
    }
  }
  return text;
}

// Faults are tried in the order they were injected. One that is still skipping counts the line and
// lets the next look at it; the first that is due takes the line, so the skip counts of later ones
// do not move.
panel_fault flat_panel_camera::fault_for(std::string_view line) {
  for (prefix_fault& fault : m_faults) {
    if (fault.times == 0 || !line.starts_with(fault.prefix)) continue;
    if (fault.skip > 0) {
      --fault.skip;
      continue;
    }
    // A negative count is not lowered, so that fault lasts; one that reaches zero is passed over
    // from then on.
    if (fault.times > 0) --fault.times;
    return fault.fault;
  }
  return panel_fault::none;
}

void flat_panel_camera::inject_on(std::string_view prefix, panel_fault fault, int32_t times) {
  std::lock_guard lock(m_lock);
  m_faults.push_back({std::string(prefix), fault, times});
}

void flat_panel_camera::inject_nth(std::string_view prefix, panel_fault fault, int32_t nth) {
  std::lock_guard lock(m_lock);
  if (nth < 1) {
    m_faults.push_back({std::string(prefix), fault, -1});
  } else {
    // For nth 3 the skip is 2: two matching lines pass, the third meets the fault and uses up its
    // one time.
    m_faults.push_back({std::string(prefix), fault, 1, nth - 1});
  }
}

void flat_panel_camera::set_reply(std::string_view name, std::string_view text) {
  std::lock_guard lock(m_lock);
  m_replies[std::string(name)] = std::string(text);
}

const flat_panel_camera::held* flat_panel_camera::find(std::string_view name) const {
  auto found = m_values.find(name);
  return found == m_values.end() ? nullptr : &found->second;
}

std::optional<std::string> flat_panel_camera::value(std::string_view name) const {
  std::lock_guard lock(m_lock);
  const held* command = find(name);
  if (command == nullptr) return std::nullopt;
  const std::string text = text_of(*command);
  return text.substr(k_name_length + 1);
}

std::vector<std::string> flat_panel_camera::log() const {
  std::lock_guard lock(m_lock);
  return m_log;
}

std::vector<std::string> flat_panel_camera::refused() const {
  std::lock_guard lock(m_lock);
  return m_refused;
}

// Both lists go together, so refused() holds no line that log() lacks. Held values, set replies
// and faults stay.
void flat_panel_camera::clear_log() {
  std::lock_guard lock(m_lock);
  m_log.clear();
  m_refused.clear();
}

// The fallback stands in for a command the model lacks, not for a held value of zero.
int32_t flat_panel_camera::int_of(std::string_view name, int32_t fallback) const {
  const held* command = find(name);
  return command == nullptr ? fallback : command->values[0];
}

namespace {

// A readout's whole frame, binned by `bin` against the area: it begins at its first margin pixel.
flat_panel_camera::frame_window whole_readout(const panel_readout& readout, int32_t binH, int32_t binV) {
  // Positions count from the first active pixel, so a left margin of 8 gives x = -8.
  return {.x = -readout.left,
          .y = -readout.top,
          .width = readout.full_width(),
          .height = readout.full_height(),
          .binH = std::max(binH, 1),
          .binV = std::max(binV, 1)};
}

constexpr int32_t k_binned_area_bin = 2;

}  // namespace

flat_panel_camera::frame_window flat_panel_camera::frame(const panel_switches& switches) const {
  std::lock_guard lock(m_lock);
  if (m_model.switchReadout) return switched_frame(switches);
  // The grabber's switches select a sensor's panoramic band whatever its mode letter says.
  const panel_readout& band = m_model.geometry.panoramic;
  if (band.present() && !switches.area && !switches.binned) return commanded_binning(whole_readout(band, 1, 1));
  if (const held* smd = find("SMD")) return lettered_frame(smd->letter);
  return commanded_binning(whole_readout(m_model.geometry.area, 1, 1));
}

// The readout the switches select; one the sensor does not have is the area. A band's lines count
// from its own first line, and its samples sum the sensor pixels its record says, which a band
// narrower than the area does not tell by its width.
flat_panel_camera::frame_window flat_panel_camera::switched_frame(const panel_switches& switches) const {
  const panel_geometry& g = m_model.geometry;
  const panel_readout* chosen = &g.area;
  if (switches.binned) {
    // With the area switch off, the partial readout replaces the binned one; a sensor without it
    // keeps the binned area, and one with neither the area.
    if (g.binned.present()) chosen = &g.binned;
    if (!switches.area && g.partial.present()) chosen = &g.partial;
  } else if (!switches.area && g.panoramic.present()) {
    chosen = &g.panoramic;
  }
  const int32_t bin = chosen == &g.binned ? k_binned_area_bin : chosen->bin;
  return commanded_binning(whole_readout(*chosen, bin, bin));
}

// By its mode letter: the area window of FHO/FHW and FVO/FVW ('A'), the area binned by SPX
// ('S'), the window of FDH and FDV ('W'), else the whole area. The window commands count in the
// full readout, margins included.
flat_panel_camera::frame_window flat_panel_camera::lettered_frame(char letter) const {
  const panel_readout& area = m_model.geometry.area;
  frame_window window = whole_readout(area, 1, 1);
  // Taking off the margin turns a count in the full readout into an active position: FHO 100 with
  // a left margin of 20 gives x = 80. An axis without its window command stays whole.
  switch (letter) {
    case 'A':
      if (find("FHW") != nullptr) {
        window.x = int_of("FHO", 0) - area.left;
        window.width = int_of("FHW", area.full_width());
      }
      if (find("FVW") != nullptr) {
        window.y = int_of("FVO", 0) - area.top;
        window.height = int_of("FVW", area.full_height());
      }
      break;
    case 'W':
      if (const held* fdh = find("FDH")) {
        window.x = fdh->values[0] - area.left;
        window.width = fdh->values[2];
      }
      if (const held* fdv = find("FDV")) {
        // Two vertical taps read from the middle line out: each side of the window comes whole.
        window.y = fdv->values[0] - area.top;
        // With two taps a three-value FDV ending in 500 gives 1000 lines, as the copied size is
        // added.
        window.height = m_model.geometry.verticalTaps > 1 ? fdv->values[2] + fdv->values[3] : fdv->values[2];
      }
      break;
    default:
      break;
  }
  return commanded_binning(window);
}

// The binning of SPX (a code h x 100 + v, or one factor for both), else of SHB and SVB, divides
// the frame the panel sends.
flat_panel_camera::frame_window flat_panel_camera::commanded_binning(frame_window window) const {
  constexpr int32_t k_code_base = 100;
  int32_t h = 1;
  int32_t v = 1;
  if (const held* spx = find("SPX")) {
    // Code 102 is 1 across and 2 down, while 2 is 2 both ways; the zero left by 200 is raised to 1
    // below.
    const int32_t code = spx->values[0];
    h = code >= k_code_base ? code / k_code_base : code;
    v = code >= k_code_base ? code % k_code_base : code;
  } else {
    h = int_of("SHB", 1);
    v = int_of("SVB", 1);
  }
  h = std::max(h, 1);
  v = std::max(v, 1);
  // Adds to the binning the readout already has: 1000 pixels at binH 2 under a factor of 2 become
  // 500 at binH 4. Division truncates towards zero, so x = -5 becomes -2.
  window.x /= h;
  window.y /= v;
  window.width /= h;
  window.height /= v;
  window.binH *= h;
  window.binV *= v;
  return window;
}

// Frame 2, x 5, y 3 gives 262 + 51 + 5 = 318, or 62 when cut to 8 bits. It reads the model alone
// and so takes no lock.
uint32_t flat_panel_camera::pixel(int64_t frame, int32_t x, int32_t y) const {
  // Shifting a 32-bit value by 32 is undefined, so that depth gets its mask directly.
  const uint32_t mask = m_model.bits >= 32 ? 0xFFFFFFFFU : (1U << m_model.bits) - 1U;
  const auto value = static_cast<uint64_t>(frame) * 131U + static_cast<uint64_t>(y) * 17U + static_cast<uint64_t>(x);
  return static_cast<uint32_t>(value) & mask;
}

}  // namespace zyra::sim
