/*
 * Plays a line camera at the far end of a serial line: every command line gets a reply, silence or
 * a failure of the line. answer() applies a planned fault first, then tries the line as a query
 * and last as a setting, whose accepted parameters are stored as text under its two-letter name.
 * Reports and frame sizes are read back from those texts, while pixel values are computed from
 * scene line and position. One mutex that can't be locked twice guards the changing state, so
 * helpers that read it without locking count on their caller to hold it.
 */
#include "sim/cameras/gen1_line_camera.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zyra::sim {

namespace {

// What a camera line holds: queries by their bare names, the taps' values and gain lists by an
// index, actions without parameters.
constexpr std::array<std::string_view, 16> k_queries{"SR", "CT", "RR", "OT", "NS", "CB", "FR", "GN",
                                                     "RM", "ML", "HP", "FL", "MR", "NR", "TL", "IT"};
// These take a tap index from 0 right after the name, as "PS3", and answer from m_taps.
constexpr std::array<std::string_view, 4> k_tapQueries{"PS", "PL", "PY", "PO"};
// set() acknowledges a line without parameters only for these names. With parameters they are
// refused, since accepts() knows none of them. "GA" is a calibration too but needs parameters, so
// it is missing here.
constexpr std::array<std::string_view, 9> k_actions{"SP", "ST", "CP", "FT", "CI", "DA", "BA", "AA", "DB"};
// The commands that start one of the camera's own calibrations.
constexpr std::array<std::string_view, 4> k_calibrations{"DB", "AA", "BA", "GA"};

// The space belongs to the prefix; exactly one letter must follow, as in "?CAI H".
constexpr std::string_view k_infoQuery = "?CAI ";
constexpr std::string_view k_acknowledge = "OK";
// Also the stride between the units in m_gains: readout 3 of the first unit has key 3, that of the
// second 16 + 3 = 19.
constexpr int32_t k_readouts = 16;
constexpr int32_t k_regionsMax = 4;
// The selectors jump from 3 to 8, so a plain range can't express them; accepts() searches this
// list for the third value of "TP".
constexpr std::array<int32_t, 5> k_patternSelectors{0, 1, 2, 3, 8};

// Pixel pitch in mm by the report's pitch code.
double pitch_mm(int32_t code) {
  // Code 0 and codes outside the table give 0, meaning no known pitch. take_timing() then refuses
  // "LS", which would otherwise divide by zero.
  constexpr std::array<double, 7> k_pitch{0, 0.4, 0.8, 1.6, 0.2, 0.048, 0.3};
  return code >= 0 && code < static_cast<int32_t>(k_pitch.size()) ? k_pitch[static_cast<size_t>(code)] : 0;
}

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The whole text must be the number: "12a", " 12", "+12", an empty text and a value beyond 32 bits
// all give nothing.
std::optional<int32_t> read_int(std::string_view text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The fixed format leaves an exponent unread, so "1e3" fails the test for the end of the text.
// from_chars does accept "inf" and "nan", hence the isfinite test.
std::optional<double> read_real(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Every comma-separated field must be an integer.
std::optional<std::vector<int32_t>> read_ints(std::string_view text) {
  std::vector<int32_t> values;
  while (true) {
    const size_t comma = text.find(',');
    // In the last field comma is npos and substr() takes the rest. An empty field fails in
    // read_int(), so "", "1,,2" and "1," are refused as a whole.
    const std::optional<int32_t> value = read_int(text.substr(0, comma));
    if (!value.has_value()) return std::nullopt;
    values.push_back(*value);
    if (comma == std::string_view::npos) return values;
    text.remove_prefix(comma + 1);
  }
}

// The inverse of read_ints() for a list that isn't empty; an empty list gives an empty text.
std::string join(std::span<const int32_t> values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(values[i]);
  }
  return text;
}

std::string fixed3(double value) {
  // The longest finite double takes 309 digits, a sign, a point and three decimals, 314
  // characters, so the conversion always fits and the error needs no test.
  char text[400];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
  return std::string(text, end);
}

// Both ends belong to the range.
struct limits {
  int32_t min;
  int32_t max;
};

// Whether a region list ascends inside the line: a count, then start and end of each region.
bool is_region_list(std::span<const int32_t> values, int32_t width) {
  // The count is checked before it sizes anything, since a negative one would turn into a huge
  // size_t.
  if (values.empty() || values[0] < 0 || values[0] > k_regionsMax) return false;
  const auto count = static_cast<size_t>(values[0]);
  // No region is written as three zeros, "0,0,0", not as a lone 0.
  if (count == 0) return values.size() == 3 && values[1] == 0 && values[2] == 0;
  if (values.size() != 1 + 2 * count) return false;
  int32_t previousEnd = -1;
  for (size_t i = 0; i < count; ++i) {
    const int32_t start = values[1 + 2 * i];
    const int32_t end = values[2 + 2 * i];
    // Ends are inclusive, so a region must start after the previous end; starting from -1 lets the
    // first begin at pixel 0. With a width of 1000, "2,0,99,100,199" passes and "2,0,99,99,199"
    // doesn't.
    if (start <= previousEnd || end < start || end >= width) return false;
    previousEnd = end;
  }
  return true;
}

}  // namespace

// The taps are copied out of the model because set_taps() may replace them later.
line_sensor_camera::line_sensor_camera(const line_sensor_model& model)
    : m_model(model), m_taps(model.taps.begin(), model.taps.end()) {
  // One region over the whole line: a width of 1024 gives "1,0,1023".
  const std::string whole = "1,0," + std::to_string(model.width - 1);
  m_values["ES"] = whole;
  m_values["OE"] = whole;
  m_values["ME"] = "0,0,0";
  // The number of values has to match what accepts() takes for "BS", four with two units and two
  // with one. "IL" gets no starting value at all, and frame() relies on that to keep the caller's
  // line count until one is set.
  m_values["BS"] = model.twoUnits ? "511,512,511,512" : "511,512";
  m_values["JS"] = "10,50,5";
  m_values["CM"] = "1";
  m_values["BM"] = "0";
  m_values["BG"] = "1,1";
  m_values["GM"] = "0";
  m_values["OM"] = "0";
}

line_answer line_sensor_camera::answer(std::string_view line) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_log.emplace_back(line);
  // Must run before m_received is raised: numbered faults are keyed by the count of lines received
  // before theirs.
  const line_fault fault = fault_for(line);
  ++m_received;
  // A faulted line is logged and counted but never reaches reply_to(), so a setting in it is not
  // stored and a status in the script is not used up.
  switch (fault) {
    case line_fault::nak:
      return {.reply = std::string(1, k_lineCameraNak)};
    case line_fault::silence:
      return {};
    case line_fault::read_failure:
      return {.readFailure = true};
    case line_fault::write_failure:
      return {.writeFailure = true};
    case line_fault::none:
      break;
  }
  return {.reply = reply_to(line)};
}

line_fault line_sensor_camera::fault_for(std::string_view line) {
  // A numbered fault goes before the prefix rules and fires once. The rules are not consulted for
  // that line, so none of their counts drops.
  if (const auto found = m_faults.find(m_received); found != m_faults.end()) {
    const line_fault fault = found->second;
    m_faults.erase(found);
    return fault;
  }
  for (prefix_fault& rule : m_prefixFaults) {
    // The first rule in order of injection that matches and has uses left wins. A spent rule stays
    // in the list with 0 and is passed over, while a negative count never runs down.
    if (rule.times == 0 || !line.starts_with(rule.prefix)) continue;
    if (rule.times > 0) --rule.times;
    return rule.fault;
  }
  return line_fault::none;
}

std::string line_sensor_camera::reply_to(std::string_view line) {
  // Queries come first, so a line is only read as a setting when no query claims it. What neither
  // takes, be it too short, unknown or out of range, ends in the NAK below.
  if (std::optional<std::string> reply = query(line)) return *reply;
  constexpr size_t k_nameChars = 2;
  if (line.size() >= k_nameChars) {
    if (std::optional<std::string> reply = set(line.substr(0, k_nameChars), line.substr(k_nameChars))) return *reply;
  }
  return std::string(1, k_lineCameraNak);
}

std::optional<std::string> line_sensor_camera::query(std::string_view line) {
  // A reply put by set_reply() is matched against the whole line and beats everything else. It can
  // even stand in for a setting, which is then answered but not stored.
  if (const auto put = m_replies.find(line); put != m_replies.end()) return put->second;
  if (line.starts_with(k_infoQuery) && line.size() == k_infoQuery.size() + 1) {
    return camera_info(line.back()).value_or(std::string(1, k_lineCameraNak));
  }
  constexpr size_t k_nameChars = 2;
  const std::string_view name = line.substr(0, k_nameChars);
  if (line.size() > k_nameChars && (contains(k_tapQueries, name) || name == "GL")) {
    const std::optional<int32_t> index = read_int(line.substr(k_nameChars));
    // Giving nothing here passes the line on to set(), which refuses it because its parameters are
    // no integers either.
    if (!index.has_value()) return std::nullopt;
    if (name == "GL") return *index > 0 ? std::optional(gain_list(*index)) : std::nullopt;
    return tap_value(name, *index).value_or(std::string(1, k_lineCameraNak));
  }
  // The bare names must match the whole line, so "SR1" is no status query.
  if (!contains(k_queries, line)) return std::nullopt;
  if (line == "SR") {
    // While a calibration runs, each "SR" uses up one scripted status; after that the settled one
    // returns. A script of 1, 1 with m_status 0 answers 1, 1, 0, 0 and so on.
    if (m_running.empty()) return std::to_string(m_status);
    const int32_t status = m_running.front();
    m_running.erase(m_running.begin());
    return std::to_string(status);
  }
  if (line == "CT") return std::string(m_model.model);
  if (line == "RR") return std::string(m_model.firmware);
  if (line == "OT") return std::string(m_model.heads);
  if (line == "NS") return std::string(m_model.serial);
  if (line == "CB") return std::to_string(m_model.bitsCode);
  if (line == "FR") return std::to_string(m_model.memories);
  if (line == "GN") return std::to_string(m_model.gains);
  if (line == "RM") return std::to_string(m_model.gainMemories);
  if (line == "MR") return settings_report();
  if (line == "NR") return region_report();
  if (line == "TL") return timing_report();
  return std::string(k_acknowledge);  // "IT", "ML", "HP", "FL": the camera is ready
}

std::optional<std::string> line_sensor_camera::camera_info(char letter) const {
  // A model without these letters gives nothing, which query() turns into a NAK, the same as for
  // an unknown letter.
  if (!m_model.infoLetters) return std::nullopt;
  std::string head = "CAI ";
  head += letter;
  head += ' ';
  switch (letter) {
    case 'T':
      return head + (m_model.lines > 1 ? "TDI" : "LINE");
    case 'I':
      return head + std::to_string(m_model.bits);
    case 'V':
      return head + std::to_string(m_model.lines);
    case 'H':
      return head + std::to_string(m_model.width);
    case 'B':
      return head + std::string(m_model.binnings);
    default:
      return std::nullopt;
  }
}

std::optional<std::string> line_sensor_camera::tap_value(std::string_view name, int32_t tap) const {
  // Taps count from 0, so the number of taps itself is already out of range.
  if (tap < 0 || tap >= static_cast<int32_t>(m_taps.size())) return std::nullopt;
  const line_tap& values = m_taps[static_cast<size_t>(tap)];
  if (name == "PS") return std::to_string(values.start);
  if (name == "PL") return std::to_string(values.width);
  if (name == "PY") return std::to_string(values.lag);
  // Only "PO" is left here, as query() passes no name outside k_tapQueries.
  return std::to_string(values.extra);
}

// One gain a readout, or one a readout and unit on a two-unit sensor: units one after the other.
std::string line_sensor_camera::gain_list(int32_t count) const {
  std::vector<int32_t> gains;
  const int32_t units = m_model.twoUnits ? 2 : 1;
  for (int32_t unit = 0; unit < units; ++unit) {
    for (int32_t readout = 0; readout < count; ++readout) {
      const auto found = m_gains.find(unit * k_readouts + readout);
      // A readout that neither "GT" nor a calibration has written still reports its starting gain.
      // With two units, a count of 2 lists readouts 0 and 1 of the first unit, then 0 and 1 of the
      // second.
      gains.push_back(found != m_gains.end() ? found->second : first_gain(readout));
    }
  }
  return join(gains);
}

// Gives an empty list both for a name without a value and for a text that isn't all integers;
// callers take that as "not set" and use their default. It takes no lock, because its callers
// already hold it.
std::vector<int32_t> line_sensor_camera::ints_of(std::string_view name) const {
  const auto found = m_values.find(name);
  if (found == m_values.end()) return {};
  return read_ints(found->second).value_or(std::vector<int32_t>{});
}

// Readout count, pitch, a spare value and a real, then "BS", "JS", the "ES" list, "CM" and "BM".
std::string line_sensor_camera::settings_report() const {
  // With the starting values, one unit, a width of 1024 and pitch code 2 the report reads
  // "16,2,0,10.0,511,512,10,50,5,1,0,1023,1,0".
  std::vector<int32_t> head{k_readouts, m_model.pitchCode, 0};
  std::string text = join(head) + ",10.0," + join(ints_of("BS")) + "," + join(ints_of("JS")) + ",";
  text += join(ints_of("ES")) + "," + join(ints_of("CM")) + "," + join(ints_of("BM"));
  return text;
}

// The "OE" list, then the "ME" list.
std::string line_sensor_camera::region_report() const {
  std::vector<int32_t> mask = ints_of("ME");
  // The stored "0,0,0" is reported as a single 0, so a fresh camera of 1024 pixels answers
  // "1,0,1023,0".
  if (!mask.empty() && mask[0] == 0) mask = {0};
  return join(ints_of("OE")) + "," + join(mask);
}

std::string line_sensor_camera::timing_report() const {
  // Lines per second times mm per line, times 60 and over 1000, is metres per minute: 1000 lines
  // at 0.4 mm give 24. The direction then sets the sign, or makes it 0, while the rate is reported
  // as it stands.
  const double speed = m_timing.rate * pitch_mm(m_model.pitchCode) * 60 / 1000;
  double signedSpeed = speed;
  if (m_timing.direction == 1) signedSpeed = -speed;
  if (m_timing.direction == 2) signedSpeed = 0;
  return fixed3(signedSpeed) + "," + fixed3(m_timing.rate) + "," + fixed3(m_timing.exposureMs);
}

// Takes "ET" as an exposure, "LS" as a speed and any other name as a line rate. Both upper limits
// are tested before m_timing is touched, so a refused value changes nothing.
bool line_sensor_camera::take_timing(std::string_view name, double value) {
  constexpr double k_fastestRate = 100000;
  constexpr double k_longestMs = 1000000;
  const double magnitude = std::fabs(value);
  if (name == "ET") {
    if (magnitude > k_longestMs) return false;
    m_timing.exposureMs = magnitude;
    return true;
  }
  double rate = magnitude;
  if (name == "LS") {
    // Metres per minute for one line per second. At a pitch of 0.4 mm this is 0.024, so a speed of
    // 24 becomes 1000 lines per second.
    const double perLine = pitch_mm(m_model.pitchCode) * 60 / 1000;
    if (perLine <= 0) return false;
    rate = magnitude / perLine;
  }
  if (rate > k_fastestRate) return false;
  // Negative is 1, zero is 2 and positive is 0, the codes timing_report() reads back.
  m_timing.direction = value < 0 ? 1 : value == 0 ? 2 : 0;
  // A zero only changes the direction: the last rate and exposure stay, and 1000 / rate is never
  // taken with 0.
  if (rate > 0) {
    m_timing.rate = rate;
    // The exposure never outlasts the line.
    m_timing.exposureMs = std::min(m_timing.exposureMs, 1000 / rate);
  }
  return true;
}

std::optional<std::string> line_sensor_camera::set(std::string_view name, std::string_view parameters) {
  if (parameters.empty()) {
    if (!contains(k_actions, name)) return std::nullopt;
    // The script is copied, not moved, so it plays from its start again with every calibration.
    if (contains(k_calibrations, name)) m_running = m_script;
    return std::string(k_acknowledge);
  }
  if (name == "SS" || name == "LS" || name == "ET") {
    const std::optional<double> value = read_real(parameters);
    if (!value.has_value() || !take_timing(name, *value)) return std::nullopt;
    // The text is kept for value(); reports take the number from m_timing.
    m_values[std::string(name)] = parameters;
    return std::string(k_acknowledge);
  }
  std::optional<std::vector<int32_t>> values;
  if (name == "CW" || name == "CU") {
    // These two carry a real after the first comma, which read_ints() would refuse. The part
    // before it goes to accepts() as one integer, so "CW5,1.25" is checked as position 5, and the
    // real need only be finite.
    const size_t comma = parameters.find(',');
    if (comma == std::string_view::npos || !read_real(parameters.substr(comma + 1))) return std::nullopt;
    values = read_ints(parameters.substr(0, comma));
  } else {
    values = read_ints(parameters);
  }
  // All checks end here, before any state changes, so a refused setting leaves the previous one in
  // force.
  if (!values.has_value() || !accepts(name, *values)) return std::nullopt;
  if (name == "GT") {
    // The first value is the readout, the rest one gain a unit. On a two-unit sensor "GT3,7,9"
    // stores 7 under key 3 and 9 under key 19. accepts() has made sure that the list isn't empty.
    const size_t units = values->size() - 1;
    for (size_t unit = 0; unit < units; ++unit)
      m_gains[static_cast<int32_t>(unit) * k_readouts + (*values)[0]] = (*values)[1 + unit];
  }
  // The new gains are in place at once, even while "SR" still plays the script.
  if (name == "GA") calibrate_gains();
  if (contains(k_calibrations, name)) m_running = m_script;
  m_values[std::string(name)] = parameters;
  return std::string(k_acknowledge);
}

// The gains a readout starts with, and those a tap-gain calibration leaves, inside the camera's
// gain range and different from tap to tap.
int32_t line_sensor_camera::first_gain(int32_t readout) const {
  // With 8 gains readout 10 starts at 2. A model with no gains gets 0, which avoids a remainder by
  // zero.
  return m_model.gains > 0 ? readout % m_model.gains : 0;
}

int32_t line_sensor_camera::calibrated_gain(int32_t readout, int32_t unit) const {
  // With 8 gains readout 2 ends at 7 in the first unit and at 0 in the second, against a start of
  // 2 in both, so a calibration shows in the gain list.
  return m_model.gains > 0 ? (readout * 3 + unit + 1) % m_model.gains : 0;
}

// Writes all 16 readouts of every unit, so gains set by "GT" before it are lost.
void line_sensor_camera::calibrate_gains() {
  const int32_t units = m_model.twoUnits ? 2 : 1;
  for (int32_t unit = 0; unit < units; ++unit)
    for (int32_t readout = 0; readout < k_readouts; ++readout)
      m_gains[unit * k_readouts + readout] = calibrated_gain(readout, unit);
}

// What the camera takes, value by value.
bool line_sensor_camera::accepts(std::string_view name, std::span<const int32_t> values) const {
  const int32_t last = m_model.width - 1;
  const int32_t units = m_model.twoUnits ? 2 : 1;
  // The number of values must match the number of ranges exactly; one too many is refused like one
  // out of range.
  auto within = [&values](std::initializer_list<limits> each) {
    if (values.size() != each.size()) return false;
    size_t i = 0;
    for (const limits& range : each) {
      if (values[i] < range.min || values[i] > range.max) return false;
      ++i;
    }
    return true;
  };
  // The model keeps its binnings as comma-separated text, the same text the "B" info letter sends,
  // so it is parsed on each check.
  auto listed = [](std::string_view list, int32_t value) {
    const std::optional<std::vector<int32_t>> entries = read_ints(list);
    return entries.has_value() && std::find(entries->begin(), entries->end(), value) != entries->end();
  };
  if (name == "ME") return is_region_list(values, m_model.width);
  // Unlike the mask "ME", these two need at least one region.
  if (name == "OE" || name == "ES") return !values.empty() && values[0] > 0 && is_region_list(values, m_model.width);
  if (name == "GM")
    return values.size() == 1 &&
           std::find(m_model.modes.begin(), m_model.modes.end(), values[0]) != m_model.modes.end();
  if (name == "BG")
    return values.size() == 2 && listed(m_model.binnings, values[0]) && listed(m_model.binnings, values[1]);
  if (name == "TP") {
    // The size is tested first, as values[2] may not exist. The range of 0 to 8 below would let 4
    // to 7 through; the selector list keeps them out.
    const bool selector = values.size() == 4 && std::find(k_patternSelectors.begin(), k_patternSelectors.end(),
                                                          values[2]) != k_patternSelectors.end();
    return selector && within({{0, 1}, {0, 1}, {0, 8}, {0, 255}});
  }
  if (name == "GA") {
    // With no gains the range runs from 0 to -1 and refuses every value.
    if (units == 2) return within({{0, m_model.gains - 1}, {0, m_model.gains - 1}, {0, 2}});
    return within({{0, m_model.gains - 1}, {0, 2}});
  }
  if (name == "GT") {
    if (units == 2) return within({{0, k_readouts}, {0, m_model.gains - 1}, {0, m_model.gains - 1}});
    return within({{0, k_readouts}, {0, m_model.gains - 1}});
  }
  if (name == "BS")
    return units == 2 ? within({{0, 65535}, {0, 65535}, {0, 65535}, {0, 65535}}) : within({{0, 65535}, {0, 65535}});
  if (name == "DP")
    return m_model.threeValueDefects ? within({{1, 10}, {0, last}, {0, 1}}) : within({{1, 5}, {0, last}});
  if (name == "OM") return within({{0, 6}});
  if (name == "VO") return within({{0, 1}});
  if (name == "BM") return within({{0, 2}});
  if (name == "GW") return within({{1, 3}});
  if (name == "AI") return within({{0, m_model.gainMemories}});
  if (name == "DT") return within({{1, 2}});
  if (name == "FB") return within({{1, m_model.frameCountMax}});
  if (name == "CM") return within({{0, 65535}});
  if (name == "JS") return within({{0, 100}, {0, 200}, {0, 10}});
  if (name == "IL") return within({{0, 1}, {1, 65536}});
  if (name == "DF") return within({{1, 10}, {100, 7000}, {1753, 64103}});
  if (name == "BP") return within({{1, 5}, {0, last}});
  // Memories count from 0 here, so the last one is a number less than the count "FR" reports.
  if (name == "CS" || name == "CL") return within({{0, m_model.memories - 1}, {0, 2}});
  if (name == "OW" || name == "OR" || name == "CR") return within({{0, last}, {0, last}});
  if (name == "OU") return within({{0, m_model.width / 32}, {0, 1023}});
  // Only the position arrives here; set() has already checked the real after it.
  if (name == "CW" || name == "CU") return within({{0, last}});
  // An unknown name ends as a NAK.
  return false;
}

// Counts from the next line: n of 0 hits the very next one, 2 the third from now. A second fault
// for the same line replaces the first.
void line_sensor_camera::inject(int32_t n, line_fault fault) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_faults[m_received + n] = fault;
}

// A negative times makes the rule last for good, and 0 makes one that never fires.
void line_sensor_camera::inject_on(std::string_view prefix, line_fault fault, int32_t times) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_prefixFaults.push_back({std::string(prefix), fault, times});
}

void line_sensor_camera::set_status(int32_t status) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_status = status;
}

// Takes effect with the next calibration; one already running goes on with its own copy.
void line_sensor_camera::script_calibration(std::vector<int32_t> statuses) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_script = std::move(statuses);
}

// The name is compared with the whole line, so the reply for a tap query needs its index too, as
// "PS0".
void line_sensor_camera::set_reply(std::string_view name, std::string_view text) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_replies[std::string(name)] = text;
}

// Gives the parameters exactly as they were sent, or the starting text; nothing for a name that
// has neither.
std::optional<std::string> line_sensor_camera::value(std::string_view name) const {
  std::lock_guard<std::mutex> hold(m_lock);
  const auto found = m_values.find(name);
  if (found == m_values.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> line_sensor_camera::log() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_log;
}

line_timing_state line_sensor_camera::timing() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_timing;
}

// Expects the lock to be held: frame() and sent_pixels() call it under theirs, and locking again
// would hang. The result is at least 1, so it can serve as divisor and step.
int32_t line_sensor_camera::horizontal_binning() const {
  const std::vector<int32_t> binning = ints_of("BG");
  return binning.size() == 2 && binning[0] > 0 ? binning[0] : 1;
}

line_sensor_camera::frame_size line_sensor_camera::frame(int32_t bundleLines) const {
  std::lock_guard<std::mutex> hold(m_lock);
  const int32_t horizontal = horizontal_binning();
  const std::vector<int32_t> digital = ints_of("OM");
  // Any "OM" mode but 0 halves the width once more. A width of 2048 with "BG" at 2,4 and "OM" at 1
  // gives 2048 / 2 / 2 = 512 pixels, with 4 scene lines to each line sent.
  const int32_t digitalFactor = !digital.empty() && digital[0] != 0 ? 2 : 1;
  const std::vector<int32_t> binning = ints_of("BG");
  const int32_t vertical = binning.size() == 2 && binning[1] > 0 ? binning[1] : 1;
  frame_size size{
      .width = m_model.width / horizontal / digitalFactor, .lines = bundleLines, .sceneLinesEach = vertical};
  const std::vector<int32_t> mode = ints_of("GM");
  constexpr int32_t k_frameModeBit = 8;
  // Frame mode comes before a line count from "IL": the frame then has the sensor's own lines,
  // whatever bundleLines says.
  if (!mode.empty() && (mode[0] & k_frameModeBit) != 0) {
    size.lines = m_model.lines;
  } else if (const std::vector<int32_t> count = ints_of("IL"); count.size() == 2) {
    // A paced camera takes the line count it was given; with the current exposure first, the
    // lines its stages hold at the trigger come before them, binned.
    size.lines = count[1] + (count[0] == 1 ? m_model.lines / vertical : 0);
  }
  return size;
}

uint32_t line_sensor_camera::pixel(int64_t sceneLine, int32_t position) const {
  constexpr int32_t k_widestBits = 32;
  // Shifting a 32-bit one by 32 is undefined, so full width gets its mask directly.
  const uint32_t mask = m_model.bits >= k_widestBits ? 0xFFFFFFFFu : (1u << m_model.bits) - 1;
  const auto mixed = static_cast<uint64_t>(sceneLine) * 7 + static_cast<uint64_t>(position) * 3;
  return static_cast<uint32_t>(mixed) & mask;
}

int64_t line_sensor_camera::first_position(size_t tap) const {
  // Divides by the number of taps, so there must be one; both callers loop over m_taps and never
  // get here without. With 1024 pixels and 4 taps, tap 2 with a start of 8 begins at 2 * 256 + 8 =
  // 520.
  const auto pixelsPerTap = static_cast<int64_t>(m_model.width) / static_cast<int64_t>(m_taps.size());
  return static_cast<int64_t>(tap) * pixelsPerTap + m_taps[tap].start;
}

int32_t line_sensor_camera::lag_at(int32_t position) const {
  // The first tap that covers the position decides; a position between taps has no lag.
  for (size_t i = 0; i < m_taps.size(); ++i) {
    const int64_t first = first_position(i);
    if (position >= first && position - first < m_taps[i].width) return m_taps[i].lag;
  }
  return 0;
}

std::vector<line_sensor_camera::sent_pixel> line_sensor_camera::sent_pixels(bool packTaps) const {
  const int32_t step = horizontal_binning();
  std::vector<sent_pixel> sent;
  if (!packTaps || m_taps.empty()) {
    // Stops before a group that would pass the end, which matches the rounded-down width of
    // frame(): 1025 pixels binned by 2 end with position 1022.
    for (int32_t position = 0; position + step <= m_model.width; position += step)
      sent.push_back({.position = position, .lag = lag_at(position)});
    return sent;
  }
  // Packed, the taps follow one another: pixels no tap covers are left out, and those two taps
  // share are sent twice.
  for (size_t i = 0; i < m_taps.size(); ++i) {
    const int64_t first = first_position(i);
    // A tap may reach past either end of the line; the limits here and in the loop cut it to real
    // positions.
    const int64_t end = std::min<int64_t>(m_model.width, first + m_taps[i].width);
    for (int64_t position = std::max<int64_t>(0, first); position < end; position += step)
      sent.push_back({.position = static_cast<int32_t>(position), .lag = m_taps[i].lag});
  }
  return sent;
}

std::vector<uint32_t> line_sensor_camera::sent_line(int64_t sceneLine, bool packTaps) const {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<uint32_t> line;
  for (const sent_pixel& each : sent_pixels(packTaps)) line.push_back(pixel(sceneLine - each.lag, each.position));
  return line;
}

// Lists the lags in the order of sent_line()'s pixels, so the two match index by index as long as
// binning and taps don't change between the calls.
std::vector<int32_t> line_sensor_camera::sent_lags(bool packTaps) const {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<int32_t> lags;
  for (const sent_pixel& each : sent_pixels(packTaps)) lags.push_back(each.lag);
  return lags;
}

// Changes the answers to the tap queries and the pixels sent together. With an empty list the tap
// queries get a NAK, and the whole line is sent without lag, packed or not.
void line_sensor_camera::set_taps(std::vector<line_tap> taps) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_taps = std::move(taps);
}

}  // namespace zyra::sim
