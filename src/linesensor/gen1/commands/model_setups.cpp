/*
 * Fills a command set for one camera model. `setup_model` records the kind, API level and sensor
 * class, runs the setup of the kind's family, then keeps the resulting line count as the model's
 * default and sets up the head commands. The line families share one routine driven by a small
 * record of their differences, while the TDI families have setups of their own. The reading steps
 * take the sensor's values from the settings report, the "?CAI" letters or the model text and
 * store them in the same set, so letters and pixels per tap must be in place before they run.
 */
#include "linesensor/gen1/commands/model_setups.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <vector>

#include "base/text_parse.h"
#include "base/whole_number.h"
#include "bridge/reply_text.h"
#include "linesensor/gen1/commands/command_set.h"
#include "linesensor/gen1/commands/head_setup.h"
#include "linesensor/gen1/commands/line_timing.h"
#include "linesensor/gen1/commands/setup_steps.h"

namespace zyra {

namespace {

constexpr int32_t k_lineSensorPixelsPerTap = 128;
constexpr int32_t k_readoutsMax = 256;  // the tap gains and gain lists are sized by it
constexpr size_t k_reportFieldChars = 7;
// Serves twice for the Z50109: as its width divisor and to halve its reported readout count.
constexpr int32_t k_twoUnits = 2;

// What the line-sensor families differ in.
struct line_family {
  connection_code connection = connection_code::features_line;
  int32_t widthDivisor = 0;
  // Applied only together with `offersModes`; letters given to a family without modes would have
  // no effect.
  std::string_view letters;  // the "?CAI" letters the setup reads
  bool offersModes = false;  // "GM" 0 and 18, and "CP"
  // Below level 320 such a family keeps its connection and sensor reading but gets no letters,
  // modes or "CP".
  bool needsApi320 = false;  // the letters, modes and "CP" need the newer firmware
  bool clearsBp = false;
};

// Used for the unlisted and Z6149 kinds, which get neither letters nor modes.
constexpr line_family k_defaultLine{.connection = connection_code::serial_probe};
constexpr line_family k_z6129{.letters = "ITVH", .offersModes = true, .needsApi320 = true};
constexpr line_family k_z50109{.widthDivisor = k_twoUnits, .letters = "ITVH", .offersModes = true, .clearsBp = true};
constexpr line_family k_z50128{
    .connection = connection_code::features_wide, .letters = "ITVH", .offersModes = true, .clearsBp = true};

constexpr std::array<int32_t, 2> k_lineModes{0, 18};
constexpr line_count_limits k_lineSensorLines{1, 65536, 1, 128};
constexpr line_count_limits k_z50123Lines{1, 65536, 1, 110};
constexpr int32_t k_z50123SensorLines = 110;
constexpr int32_t k_z50123FirstLines = 110;
constexpr double k_z50123Clock = 5000000;

// The texts up to and after the first "-": base code and suffix.
std::string_view suffix_of(std::string_view model) {
  // The view keeps the "-", so "Z50108-511" gives "-511", the form that the `starts_with` tests
  // expect. A model without a dash gives an empty view, which fails those tests.
  const size_t dash = model.find('-');
  return dash == std::string_view::npos ? std::string_view{} : model.substr(dash);
}

// The comma-separated field of the settings report, cut as the camera's fields are; none when
// the report has fewer commas than the field needs.
std::optional<int32_t> report_field(const xcmdset& set, size_t index) {
  std::string_view text = set.settings_report().text();
  for (size_t i = 0; i < index; ++i) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    text.remove_prefix(comma + 1);
  }
  const size_t end = text.find(',');
  // A field counts only when a comma closes it: in "8,3" field 0 is 8, but field 1 is missing.
  if (end == std::string_view::npos) return std::nullopt;
  // A field longer than seven characters loses its tail before parsing, so "12345678" reads as
  // 1234567.
  return parse_leading_int(text.substr(0, std::min(end, k_reportFieldChars)));
}

void setup_line_family(xcmdset& set, const line_family& family) {
  set.m_connection = family.connection;
  // Must be set before `read_sensor`, because `read_taps` divides by it and `read_width`
  // multiplies by it.
  set.m_pixelsPerTap = k_lineSensorPixelsPerTap;
  set.m_timing.pixels = k_lineSensorPixelsPerTap;
  set.m_timedByParameters = false;
  set.m_widthDivisor = family.widthDivisor;
  // The API level comes from `setup_model`, which stores it before any family setup runs.
  if (family.offersModes && (!family.needsApi320 || set.m_modelApiLevel == xcmdset::k_apiLevel320)) {
    set.m_cmdGM.set_valuelist(k_lineModes);
    set.m_cmdCAI.set_letters(family.letters);
    set.m_cmdCP.make_available();
  }
  if (family.clearsBp) set.m_bpFlag = false;
  read_sensor(set);
  // A line sensor counts as one line whatever the camera reports; the TDI setups use the "V"
  // letter instead.
  set.m_sensorLines = 1;
  set_line_limits(set, k_lineSensorLines);
}

// Kinds outside the table's range do not get here, as `setup_model` refuses them first. A new kind
// without a case becomes a plain `line` sensor.
sensor_class class_of(line_kind kind) {
  switch (kind) {
    case line_kind::unlisted:
    case line_kind::z6149:
      return sensor_class::basic_line;
    case line_kind::z50108:
    case line_kind::z50108_taps:
    case line_kind::z50123:
    case line_kind::z50123_taps:
      return sensor_class::tdi;
    case line_kind::z50108_paced_501:
    case line_kind::z50108_paced_502:
      return sensor_class::tdi_paced;
    default:
      return sensor_class::line;
  }
}

// The paced kinds pass a fixed suffix because their kind already names the model. The other TDI
// kinds cover several models, so their setups need the suffix of the model text to tell them
// apart.
void run_family_setup(xcmdset& set, std::string_view model, line_kind kind) {
  switch (kind) {
    case line_kind::z6129:
      setup_Z6129(set);
      break;
    case line_kind::z50103:
      setup_Z50103(set);
      break;
    case line_kind::z50108_paced_501:
      setup_Z50108(set, "-501");
      break;
    case line_kind::z50108_paced_502:
      setup_Z50108(set, "-502");
      break;
    case line_kind::z50109:
      setup_Z50109(set);
      break;
    case line_kind::z50123:
    case line_kind::z50123_taps:
      setup_Z50123(set, suffix_of(model));
      break;
    case line_kind::z50128:
      setup_Z50128(set);
      break;
    case line_kind::z50108:
    case line_kind::z50108_taps:
      setup_Z50108(set, suffix_of(model));
      break;
    default:
      setup_defaultline(set);
      break;
  }
}

}  // namespace

void set_line_limits(xcmdset& set, const line_count_limits& lines) {
  set.m_lines = lines;
  set.m_linesPerFrame = lines.initial;
}

void read_width(xcmdset& set) {
  // With the "H" letter the camera's own width counts, a negative one as 0, and the tap count is
  // not used.
  if (set.m_cmdCAI.has_letter('H')) {
    set.m_sensorWidth = std::max(0, set.m_cmdCAI.width());
    return;
  }
  // Multiplied in 64 bits so that a large tap count saturates and does not overflow; 4 taps of
  // 1536 pixels give 6144.
  set.m_sensorWidth = saturated_int(static_cast<int64_t>(set.m_tapCount) * set.m_pixelsPerTap);
}

// The information every family reads from the camera's texts, in this order.
void read_sensor(xcmdset& set) {
  // `read_taps` has to come before `read_width`, which may compute the width from the tap count
  // just stored.
  read_readoutcount(set);
  read_pitchcode(set);
  read_bitdepth(set);
  read_taps(set);
  read_width(set);
}

// Each binning is also its own bit in the mask: mask 5 offers 1 and 4, and mask 0 falls back to 1
// alone, so the lists are not left empty.
void offer_binning_lists(xcmdset& set) {
  constexpr std::array<int32_t, 4> k_binnings{1, 2, 4, 8};
  std::vector<int32_t> offered;
  for (int32_t binning : k_binnings)
    if ((set.m_cmdCAI.binning_mask() & binning) != 0) offered.push_back(binning);
  if (offered.empty()) offered.push_back(1);
  set.m_cmdBG.add_listvalues(0, offered);
  set.m_cmdBG.add_listvalues(1, offered);
  set.m_cmdBG.set_default(0, 1);
  set.m_cmdBG.set_default(1, 1);
  set.m_cmdBG.set_values(1, 1);
}

// Needs the tap count, so the taps must be read first. With offsets 0, 24 and 48 the spread is 48,
// and a `fewestDefault` of 110 gives a minimum of 48 lines and an initial count of 110.
void offer_zigzag_lines(xcmdset& set, int32_t fewestDefault) {
  constexpr int32_t k_mostLines = 65535;
  for (cmd_xZigzag* tap : {&set.m_cmdPS, &set.m_cmdPL, &set.m_cmdPY, &set.m_cmdPO})
    tap->set_index_range(set.m_tapCount);
  set.m_zigzag = true;
  // A tap never read counts as -1; without taps the spread is 0 - 65535.
  int32_t highest = 0;
  // These starting values matter only without taps: the spread is then -65535, which leaves a
  // minimum of 1 and `fewestDefault` as the initial count.
  int32_t lowest = k_mostLines;
  // Only the first taps have line offsets; a count above them does not widen the spread.
  const int32_t taps = std::min(set.m_tapCount, cmd_xZigzag::k_tapsMax);
  for (int32_t tap = 0; tap < taps; ++tap) {
    const int32_t offset = set.m_cmdPY.tap_value(tap);
    highest = tap == 0 ? offset : std::max(highest, offset);
    lowest = tap == 0 ? offset : std::min(lowest, offset);
  }
  // Subtracted in 64 bits, since two far-apart offsets could overflow an int32.
  const int32_t spread = saturated_int(static_cast<int64_t>(highest) - lowest);
  // A frame holds at least one line, also when every tap lags alike.
  set_line_limits(set, {std::max(1, spread), k_mostLines, 1, std::max(fewestDefault, spread)});
}

void offer_frame_counts(xcmdset& set, int32_t last) {
  set.m_cmdFB.set_range(1, last, 1);
  set.m_cmdFB.set_default(1);
  set.m_cmdFB.set_value(1);
}

// "-161S" passes, as anything after the "61" is ignored; "-61" is too short. The length test comes
// first so that the indexed characters exist, and the cast keeps `isdigit` defined for characters
// with a negative value.
bool is_tapped_suffix(std::string_view suffix) {
  constexpr size_t k_digit = 1;
  return suffix.size() >= 4 && suffix[0] == '-' && std::isdigit(static_cast<unsigned char>(suffix[k_digit])) != 0 &&
         suffix.substr(2, 2) == "61";
}

// The minor part is compared as a number, not as text: "3.04.00" has minor 4 and gives level 320,
// "3.1" and "3.01" give the minimum level, and "3.0" or "2.9" gives 0. Major versions above 3 give
// 320 whatever their minor part.
int32_t model_api_level(std::string_view version) {
  constexpr int32_t k_firstApiMajor = 3;
  constexpr int32_t k_api310Minor = 1;
  constexpr int32_t k_api320Minor = 2;
  std::string_view cursor = version;
  const int32_t major = textcursor_read_int(cursor);
  int32_t minor = 0;
  if (!cursor.empty() && cursor.front() == '.') {
    cursor.remove_prefix(1);
    minor = textcursor_read_int(cursor);
  }
  if (major < k_firstApiMajor) return 0;
  if (major > k_firstApiMajor || minor >= k_api320Minor) return xcmdset::k_apiLevel320;
  return minor == k_api310Minor ? xcmdset::k_minApiLevel : 0;
}

// A missing field leaves the earlier count as it was. A Z50109 reports both units together, so 16
// becomes 8; this needs `m_cameraKind` to be set already. The clamp comes after halving and keeps
// the count within the arrays sized by `k_readoutsMax`.
void read_readoutcount(xcmdset& set) {
  const std::optional<int32_t> count = report_field(set, 0);
  if (!count.has_value()) return;
  const int32_t perUnit = set.m_cameraKind == line_kind::z50109 ? *count / k_twoUnits : *count;
  set.m_readoutCount = std::clamp(perUnit, 0, k_readoutsMax);
}

void read_pitchcode(xcmdset& set) {
  if (const std::optional<int32_t> code = report_field(set, 1)) set.m_pitchCode = *code;
}

void read_bitdepth(xcmdset& set) {
  constexpr std::array<int32_t, 5> k_outputDepths{8, 10, 12, 14, 16};
  if (set.m_cmdCAI.has_letter('I')) {
    const int32_t bits = set.m_cmdCAI.bit_depth();
    // A depth outside the list leaves the stored one unchanged; the model suffix is not tried as a
    // second source once the "I" letter exists.
    if (std::find(k_outputDepths.begin(), k_outputDepths.end(), bits) != k_outputDepths.end()) set.m_outputBits = bits;
    return;
  }
  // The fourth character after the "-" codes the depth: "Z6111-08FC" is 12 bits.
  constexpr size_t k_depthCode = 4;
  const std::string_view suffix = suffix_of(set.m_cmdCT.text());
  // Index 0 is the "-", so the code sits at index 4. A short suffix such as "-501" has none and
  // keeps the stored depth.
  if (suffix.size() <= k_depthCode) return;
  switch (suffix[k_depthCode]) {
    case 'C':
    case 'c':
      set.m_outputBits = 12;
      break;
    case 'A':
    case 'a':
      set.m_outputBits = 10;
      break;
    case '8':
      set.m_outputBits = 8;
      break;
    default:
      break;
  }
}

void read_taps(xcmdset& set) {
  if (set.m_cmdCAI.has_letter('H')) {
    // Whole taps only: a width of 6144 at 1536 pixels per tap gives 4, and a remainder is dropped.
    // `m_pixelsPerTap` must not be 0 here.
    set.m_tapCount = std::max(0, set.m_cmdCAI.width()) / set.m_pixelsPerTap;
    return;
  }
  const std::string_view suffix = suffix_of(set.m_cmdCT.text());
  constexpr int32_t k_taps511 = 4;
  // Tested before the general rule, which would read "-511" as 51 taps.
  if (suffix.starts_with("-511")) {
    set.m_tapCount = k_taps511;
    return;
  }
  // The two characters after the "-" count the taps: "Z6111-08FC" has 8.
  constexpr size_t k_countChars = 2;
  // The `min` keeps the start within the text: `substr` throws when it begins past the end, as
  // position 1 would for an empty suffix.
  const std::string_view count = suffix.substr(std::min<size_t>(1, suffix.size()), k_countChars);
  set.m_tapCount = std::max(0, parse_leading_int(count));
}

void setup_defaultline(xcmdset& set) { setup_line_family(set, k_defaultLine); }
void setup_Z6129(xcmdset& set) { setup_line_family(set, k_z6129); }
// Shares the Z6129 record, so a change to that record affects both families.
void setup_Z50103(xcmdset& set) { setup_line_family(set, k_z6129); }
void setup_Z50109(xcmdset& set) { setup_line_family(set, k_z50109); }
void setup_Z50128(xcmdset& set) { setup_line_family(set, k_z50128); }

// The letters and pixels per tap are set before `read_sensor`, and the line limits come after it
// because the tapped case needs the tap count. Unlike the Z50108 setup, this one offers "FB"
// whatever the API level.
void setup_Z50123(xcmdset& set, std::string_view suffix) {
  set.m_connection = connection_code::features_tdi;
  set.m_pixelsPerTap = suffix.starts_with("-221") ? k_narrowTdiPixelsPerTap : k_tdiPixelsPerTap;
  set.m_pixelClock = k_z50123Clock;
  set.m_timedByParameters = true;
  set.m_timingModel = std::make_unique<xtiminginfo_Z50123>();
  set.m_cmdET.m_rangeBinning = 1;
  set.m_cmdCAI.set_letters("ITVHB");
  set.m_cmdGM.set_valuelist(k_tdiModes);
  set.m_cmdGM.set_default(0);
  offer_binning_lists(set);
  offer_frame_counts(set, k_lastFrameCount);
  set.m_cmdCP.make_available();
  set.m_bpFlag = false;
  read_sensor(set);
  set.m_sensorLines = set.m_cmdCAI.has_letter('V') ? set.m_cmdCAI.lines() : k_z50123SensorLines;
  // "-505" needs its own test, since `is_tapped_suffix` looks for "61" after the first digit.
  if (is_tapped_suffix(suffix) || suffix.starts_with("-505")) {
    offer_zigzag_lines(set, k_z50123FirstLines);
  } else {
    set_line_limits(set, k_z50123Lines);
  }
}

// A kind outside 287 to 298 returns false with only `m_cameraKind` changed. Otherwise the kind and
// API level are stored before the family setup, which reads both.
bool xcmdset::setup_model(std::string_view model, const char* version, line_kind kind) {
  const auto code = static_cast<int32_t>(kind);
  if (code < k_lineKindFirst || code > k_lineKindLast) {
    m_cameraKind = line_kind::unknown;
    return false;
  }
  m_cameraKind = kind;
  m_modelApiLevel = model_api_level(version != nullptr ? version : "");
  m_minApiLevel = k_minApiLevel;
  m_sensorClass = class_of(kind);
  run_family_setup(*this, model, kind);
  // Taken after the family setup, because `set_line_limits` is what gives `m_linesPerFrame` the
  // model's initial count.
  m_modelDefaultLines = m_linesPerFrame;
  setup_headcommands(*this);
  return true;
}

bool xcmdset::is_firmware_304() const {
  // Keeps the text up to the first blank, or all of it when there is none. The version comes from
  // the "RR" text, not from the `version` given to `setup_model`.
  const std::string_view version = std::string_view(m_cmdRR.text()).substr(0, m_cmdRR.text().find(' '));
  return compare_version_text(version, "3.04.00") >= 0;
}

}  // namespace zyra
