/*
 * Starts a line camera and gathers its identity through text commands. init_device stops the line
 * and says whether the camera can be opened, and read_camera_info queries the identity commands
 * and keeps their answers in the shared command set. parse_model_text and fill_identity_texts work
 * from those stored answers without asking the camera again, so they need read_camera_info to have
 * run. negotiate_line_counts fits the line range to the grabber, and two small functions settle
 * the API level.
 */
#include "linesensor/gen1/identification.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <string_view>

#include "base/text_parse.h"
#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "frames/frame_layout.h"
#include "linesensor/gen1/command_transport.h"
#include "linesensor/gen1/commands/command_set.h"
#include "viewcore/toolkit/view_identity.h"

namespace zyra {

namespace {

constexpr int32_t k_timeoutMs = 1000;
// The oldest model starts at its default line rate, set as the camera's own text.
constexpr std::string_view k_startRate = "SS416.7";
constexpr std::string_view k_cameraIdPrefix = "S/N: ";
constexpr std::string_view k_headsJoin = " with ";

// "CB" codes to bits as the camera reports them at open, and as the TDI and two-unit models mean
// them.
constexpr std::array<int32_t, 5> k_reportedBits{10, 8, 8, 14, 16};
// The code is the index, and the tables differ in their first two entries: code 0 is 10 bits in
// the table above and 12 here.
constexpr std::array<int32_t, 5> k_tdiBits{12, 10, 8, 14, 16};

// The head-dependent queries: a command and the heads (by prefix) that have it.
struct head_query {
  // A pointer to a member, so one constant table serves whichever command set is passed in.
  cmd_xnoparam xcmdset::*command;
  // Unfilled places are empty strings, which query_heads must skip because an empty prefix matches
  // every head.
  std::array<std::string_view, 5> heads;
};
const std::array<head_query, 3> k_headQueries{{
    {&xcmdset::m_cmdGN, {"W6130-01"}},
    {&xcmdset::m_cmdML, {"W50212-01"}},
    {&xcmdset::m_cmdRM, {"W6130-01", "W6130-02", "W6130-03", "W6130-04", "W6130-11"}},
}};

constexpr std::array<char, 4> k_infoLetters{'T', 'I', 'V', 'H'};
constexpr char k_binningLetter = 'B';

// The dash stays in the result: "Z50108-501" gives "-501". A model without a dash gives an empty
// suffix.
std::string_view suffix_of(std::string_view model) {
  const size_t dash = model.find('-');
  return dash == std::string_view::npos ? std::string_view{} : model.substr(dash);
}

// The list is separated by commas and spaces are not trimmed. In "W6130-02,W50212-01" the prefix
// "W50212-01" is found on the second pass.
bool any_head_begins(std::string_view heads, std::string_view prefix) {
  while (true) {
    const size_t comma = heads.find(',');
    if (heads.substr(0, comma).starts_with(prefix)) return true;
    if (comma == std::string_view::npos) return false;
    heads.remove_prefix(comma + 1);
  }
}

// The status is dropped, so a caller that cares about a refusal has to look at the text or value
// the command holds.
void query(line_transport& transport, xcommand& command) {
  result status = ZYRA_OK;
  transport.query_command(status, command);
}

// Made read-only after the query, whether or not it succeeded.
void query_readonly(line_transport& transport, xcommand& command) {
  query(transport, command);
  command.make_readonly();
}

// A code outside the table gives the fallback, so a strange answer cannot index past the end.
int32_t bits_of(std::span<const int32_t> table, int32_t code, int32_t otherwise) {
  return code >= 0 && code < static_cast<int32_t>(table.size()) ? table[static_cast<size_t>(code)] : otherwise;
}

// Reads the stored head list, so "OT" must have been queried and a refusal cleared first. Commands
// whose heads are absent are marked unavailable without being sent.
void query_heads(line_transport& transport, xcmdset& set) {
  const std::string_view heads = set.m_cmdOT.text();
  for (const head_query& row : k_headQueries) {
    cmd_xnoparam& command = set.*row.command;
    const bool attached = std::any_of(row.heads.begin(), row.heads.end(), [&](std::string_view head) {
      return !head.empty() && any_head_begins(heads, head);
    });
    if (attached) {
      query_readonly(transport, command);
    } else {
      command.make_unavailable();
    }
  }
}

void query_letters(line_transport& transport, xcmdset& set, flags<line_family_flag> family) {
  if (family.has(line_family_flag::no_info_letters)) return;
  auto ask = [&](char letter) {
    // One command serves all the letters, so the letter has to be chosen before each query.
    set.m_cmdCAI.select_letter(letter);
    query(transport, set.m_cmdCAI);
  };
  for (char letter : k_infoLetters) ask(letter);
  if (family.has(line_family_flag::binning_letter)) ask(k_binningLetter);
}

// The tap count is the digit after the model's "-"; only the first taps have values.
void query_taps(line_transport& transport, xcmdset& set) {
  const std::string_view suffix = suffix_of(set.m_cmdCT.text());
  // The length check protects the index, and the cast is needed because isdigit is undefined for
  // negative characters.
  if (suffix.size() < 2 || std::isdigit(static_cast<unsigned char>(suffix[1])) == 0) return;
  // A suffix "-08" has the digit 0 and asks nothing; "-401" asks for four taps unless the maximum
  // is lower.
  const int32_t taps = std::min(suffix[1] - '0', cmd_xZigzag::k_tapsMax);
  for (int32_t tap = 0; tap < taps; ++tap) {
    for (cmd_xZigzag* command : {&set.m_cmdPS, &set.m_cmdPL, &set.m_cmdPY, &set.m_cmdPO}) {
      command->select_tap(tap);
      query(transport, *command);
    }
  }
}

// The model text's code characters: the pixel pitch code, then the bit depth.
struct code_value {
  char code;
  int32_t value;
};
constexpr std::array<code_value, 7> k_pitchCodes{
    {{'T', 4}, {'t', 4}, {'F', 1}, {'f', 1}, {'E', 2}, {'e', 2}, {'S', 3}}};
constexpr std::array<code_value, 5> k_bitsCodes{{{'C', 12}, {'c', 12}, {'A', 10}, {'a', 10}, {'8', 8}}};

// The first match wins. Callers pass the present value as the fallback, so an unknown character
// changes nothing.
int32_t value_of_code(std::span<const code_value> table, char code, int32_t otherwise) {
  for (const code_value& row : table)
    if (row.code == code) return row.value;
  return otherwise;
}

// "Z6111-08FC": base code, "-", two digits and two code characters.
void parse_model_code(std::string_view model, line_identity& identity) {
  constexpr size_t k_codeChars = 5;  // "-", two digits, two characters
  const size_t dash = model.find('-');
  // Returns with the identity untouched when the code is too short: "Z6111-08FC" has its dash at 5
  // and 10 characters, just enough.
  if (dash == std::string_view::npos || model.size() < dash + k_codeChars) return;
  const std::string_view code = model.substr(dash + 1);
  if (std::isdigit(static_cast<unsigned char>(code[0])) == 0 || std::isdigit(static_cast<unsigned char>(code[1])) == 0)
    return;
  identity.modelBase = model.substr(0, std::min(dash, line_identity::k_modelBaseMax));
  // For "Z6111-08FC" the number is 8, "F" gives pitch code 1 and "C" gives 12 bits.
  identity.report.modelNumber = (code[0] - '0') * 10 + (code[1] - '0');
  identity.report.pitchCode = value_of_code(k_pitchCodes, code[2], identity.report.pitchCode);
  identity.outputBits = value_of_code(k_bitsCodes, code[3], identity.outputBits);
}

}  // namespace

// A missing or zero enable value means the module's level, but an explicit zero, or a module level
// of 0, gives way to a set disable value. Level 1 stands for the newer set. The result lies
// between 220 and 310: 100 becomes 220, 250 stays and 320 becomes 310.
int32_t channel_api_level(const property2_values& key, int32_t moduleLevel) {
  constexpr int32_t k_olderSet = 220;
  constexpr int32_t k_newerSet = 310;
  const int32_t asked = key.enable.value_or(moduleLevel);
  if (asked == 0 && key.disable.value_or(0) != 0) return k_olderSet;
  const int32_t level = asked == 0 ? moduleLevel : asked;
  if (level == 1 || level >= k_newerSet) return k_newerSet;
  return std::max(level, k_olderSet);
}

// The command set's minimum is applied last, so it wins even over the drop for older models.
int32_t opened_api_level(int32_t level, const xcmdset& set) {
  constexpr int32_t k_olderSet = 220;
  if (set.m_modelApiLevel < xcmdset::k_apiLevel320) level = k_olderSet;
  return std::max(level, set.get_min_apilevel());
}

// Returns false when the camera reports not ready or refuses the "IT" query. While calibrating,
// the status already stored is used and not asked for again.
bool init_device(line_transport& transport, xcmdset& set, line_kind kind, bool calibrating) {
  if (!calibrating) {
    result status = ZYRA_OK;
    // A failed status query does not end the start; just a status that was read and says not ready
    // does.
    if (transport.query_command(status, set.m_cmdSR) && set.m_cmdSR.value() == k_lineStatusNotReady) return false;
  } else if (set.m_cmdSR.value() == k_lineStatusNotReady) {
    return false;
  }
  // The line stops for the start; a camera that does not take it still starts.
  static_cast<void>(transport.send_command(set.m_cmdSP));
  query(transport, set.m_cmdTL);
  // A rerun names no kind: the camera is the kind its setup took.
  if (kind == line_kind::unknown) kind = set.m_cameraKind;
  if (kind == line_kind::z6149) {
    std::string reply;
    static_cast<void>(transport.send_rawtext(k_timeoutMs, k_startRate, reply));  // its reply says nothing
  }
  query(transport, set.m_cmdIT);
  return !begins_with_nak(set.m_cmdIT.text());
}

// The order matters: the head list is needed by query_heads, the model text by query_taps, and
// "CB" by the output bits.
void read_camera_info(line_transport& transport, xcmdset& set, flags<line_family_flag> family,
                      line_identity& identity) {
  query_readonly(transport, set.m_cmdCT);
  query_readonly(transport, set.m_cmdRR);
  query_readonly(transport, set.m_cmdOT);
  // A refused head list is no heads, and a refused serial number one that could not be read.
  if (begins_with_nak(set.m_cmdOT.text())) set.m_cmdOT.set_text({});
  result serial = ZYRA_OK;
  // A failed query and a refused one end alike, so refusal text is never kept as a serial number.
  if (!transport.query_command(serial, set.m_cmdNS) || begins_with_nak(set.m_cmdNS.text())) set.m_cmdNS.reset_unread();
  set.m_cmdNS.make_readonly();
  query_readonly(transport, set.m_cmdCB);
  // These bits are provisional, 0 for an unknown code; parse_model_text may replace them.
  identity.outputBits = bits_of(k_reportedBits, set.m_cmdCB.int_value(), 0);

  // The family decides which report command is sent, and the parser must be told the same choice.
  const bool extended = family.has(line_family_flag::extended_report);
  cmd_xnoparam& report = extended ? set.m_cmdMRext : set.m_cmdMR;
  query_readonly(transport, report);
  parse_settings_report(set, identity.report, report.text(), extended);

  query(transport, set.m_cmdTL);
  query_readonly(transport, set.m_cmdNR);
  parse_region_report(set, set.m_cmdNR.text());
  query_heads(transport, set);
  query_readonly(transport, set.m_cmdFR);
  query_letters(transport, set, family);
  if (family.has(line_family_flag::tap_values)) query_taps(transport, set);
}

void parse_model_text(const xcmdset& set, line_identity& identity) {
  const std::string_view model = set.m_cmdCT.text();
  const std::string_view suffix = suffix_of(model);
  const bool z50108 = model.starts_with("Z50108");
  constexpr std::array<std::string_view, 5> k_wholePixelSuffixes{"-501", "-502", "-504", "-505", "-507"};
  // Otherwise the divisor keeps its earlier value. It is the one plan_vertical_limits divides the
  // lines of the record's memory by.
  if (z50108 && std::any_of(k_wholePixelSuffixes.begin(), k_wholePixelSuffixes.end(),
                            [&](std::string_view s) { return suffix.starts_with(s); }))
    identity.pixelDivisor = 1;
  if (z50108 || model.starts_with("Z50123")) {
    constexpr int32_t k_lastPitchCode = 6;
    const std::string_view text = set.m_cmdMR.text();
    const size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
      // Takes the second field: "8,3,12" gives 3. Without a second comma the length is huge and
      // substr stops at the end of the text, so "8,3" gives 3 too.
      const int32_t code = parse_leading_int(text.substr(comma + 1, text.find(',', comma + 1) - comma - 1));
      // A code out of range leaves the one from the settings report in place.
      if (code >= 1 && code <= k_lastPitchCode) identity.report.pitchCode = code;
    }
  } else if (!model.starts_with("Z50109")) {
    // A depth the camera states itself goes before the one spelled in the model text, which is
    // then not parsed at all.
    if (set.m_cmdCAI.bit_depth() > 0) {
      identity.outputBits = set.m_cmdCAI.bit_depth();
    } else {
      parse_model_code(model, identity);
    }
    return;
  }
  // Reached by the Z50108, Z50123 and Z50109 models, whose code 0 thus changes from 10 to 12 bits.
  // An unknown code keeps the earlier bits.
  identity.outputBits = bits_of(k_tdiBits, set.m_cmdCB.int_value(), identity.outputBits);
}

void negotiate_line_counts(grabbase3& grabber, xcmdset& set, const imageformat& format, int32_t headerBytes) {
  // A maximum of 0 means there is no line range, so the grabber is not asked.
  if (set.m_lines.max == 0) return;
  struct {
    int32_t min, max, step, rowBytes;
  } layout{set.m_lines.min, set.m_lines.max, set.m_lines.step,
           saturated_int(imageformat_rowbytes(format, set.m_sensorWidth))};
  // The grabber receives a bare pointer, so the size of the block is part of the agreement with
  // it.
  static_assert(sizeof layout == 16);
  // A refusal clears the block, which makes the range 0 and the row size 0, and the function ends
  // before dividing by it.
  if (!grabber.getblock_item2002042(&layout)) layout = {};
  set.m_lines.min = layout.min;
  // The grabber can lower the maximum but not raise it.
  set.m_lines.max = std::min(set.m_lines.max, layout.max);
  set.m_lines.step = layout.step;
  // Without a row size (a refused width) there are no rows for the header to take.
  if (headerBytes <= 0 || layout.rowBytes <= 0) return;
  // Rounded up, as a partly used row is lost to the image: a header of 5000 bytes in rows of 4096
  // takes 2 rows, so at step 1 a maximum of 1000 becomes 998.
  const int64_t headerRows = (int64_t{headerBytes} + layout.rowBytes - 1) / layout.rowBytes;
  set.m_lines.max = saturated_int(set.m_lines.max - headerRows * set.m_lines.step);
}

void fill_identity_texts(const xcmdset& set, line_identity& identity) {
  std::string model = set.m_cmdCT.text();
  if (!set.m_cmdOT.is_empty()) model += std::string(k_headsJoin) + set.m_cmdOT.text();
  // Cut after joining, so an overlong text loses the end of the head list first.
  identity.modelText = model.substr(0, line_identity::k_modelTextMax);
  identity.cameraId = (std::string(k_cameraIdPrefix) + set.m_cmdNS.text()).substr(0, line_identity::k_cameraIdMax);
}

}  // namespace zyra
