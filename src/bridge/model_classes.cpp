/*
 * Sorts cameras into driver classes by model name and finds the type number of second-generation
 * line cameras. The pattern tables are constant and hold all the knowledge; the functions only
 * choose which table to ask and in what order. classify_model_name and classify_iidc2_model are
 * separate entry points with separate tables, so one name can get a different class from each. For
 * line cameras the version text is first brought into one fixed form, so that it can be held
 * against the versions in the type table.
 */
#include "bridge/model_classes.h"

#include <array>
#include <cstdio>
#include <span>
#include <string>

#include "base/text_parse.h"

namespace zyra {
namespace {

// Z50190-2510SY04 is listed in full because the rest of its series belongs to
// k_lineSensorGen2UsbPatterns. classify_iidc2_model does not consult this table and puts that same
// name in the USB class.
constexpr std::string_view k_lineSensorGen2CmdPatterns[] = {
    "Z50126-*", "Z50160-*", "Z50176-*", "Z50182-*", "Z6111-VE73720", "Z6111-DA73721", "Z50206-*", "Z50190-2510SY04",
};
constexpr std::string_view k_lineSensorGen1Patterns[] = {"Z6129*",  "Z50103*", "Z50108*",
                                                         "Z50109*", "Z50123*", "Z50128*"};
constexpr std::string_view k_flatPanelPatterns[] = {
    "Z50104*", "Z50105*", "Z50110*", "Z50111*", "Z50118*",     "Z50119*",     "Z50124*", "Z50125*",
    "Z50129*", "Z50130*", "Z50132*", "Z50133*", "Z50134*",     "Z50135*",     "Z50136*", "Z50137*",
    "Z50138*", "Z50140*", "Z50141*", "Z50157*", "Z50158*",     "Z50164*",     "Z50165*", "Z50162*",
    "Z50163*", "Z50174*", "Z50175*", "Z50199*", "PROB_TEST_*", "Vantrel FPS",
};

// Whole model names: these patterns have no "*", so the model must end where they end.
struct named_class {
  std::string_view pattern;
  model_class modelClass;
};
constexpr named_class k_namedClasses[] = {
    {.pattern = "Z50171", .modelClass = model_class::special_line_registers},
    {.pattern = "Z50186", .modelClass = model_class::special_line_text},
    {.pattern = "Z50192", .modelClass = model_class::special_line_text},
    {.pattern = "Z50191-10C", .modelClass = model_class::special_line_dictionary},
    {.pattern = "Z50191-20C", .modelClass = model_class::special_line_dictionary},
    {.pattern = "Z50191-30C", .modelClass = model_class::special_line_dictionary},
    {.pattern = "CMOS-AIS-001", .modelClass = model_class::command_set},
};

constexpr std::string_view k_iidc2Patterns[] = {
    "Z50145-*", "Z50117-52U-50", "Z50147-51U", "Z50152-50U-50", "Z50146-*", "Z50147-*",  "Z50152-*",
    "Z50148-*", "Z50149-*",      "Z50144-*",   "Z50159-*",      "Z50185-*", "W50215-21",
};
constexpr std::string_view k_confocalPatterns[] = {"MemsConfocal-ProtoType", "Z50188-*", "Z50207-*"};
constexpr std::string_view k_lineSensorGen2UsbPatterns[] = {"Z50161-*", "Z50122-*", "Z50190-*",
                                                            "Z50195-*", "Z50196-*", "Z50208-*"};

// Used by matchmodel alone. Some first-generation line sensors, such as Z6129* and Z50103*, are
// listed here as well, yet classify_model_name still calls them line_sensor_gen1 because it checks
// that table first.
constexpr std::string_view k_vexaModelPatterns[] = {
    "Z6115-*",
    "Z6121-*",
    "Z6123*",
    "Z6114-90S",
    "Z6113-05C-forQRT",
    "Z6113-##C*",
    "Z6124-##C*",
    "Z6106-*",
    "Z50101*",
    "Z6101-98-26KW2-07U796",
    "Z6101-98-24KAS2-07U796",
    "Z6101-98XA*",
    "Z6102-20-2#WDS",
    "Z6102-50-22*",
    "Z6102-51-24WDS-08Z058",
    "Z6102-51-26WDS-08Z058",
    "Z6102-41SF-08Z050",
    "Z6102-41SF-09C355",
    "Z6102-22-26WDS",
    "Z6112-26*",
    "Z50107-34*",
    "Z6129*",
    "Z50103*",
    "Z50108*",
    "Z50109*",
    "Z50123*",
    "Z50128*",
    "Z50117-10*",
    "Z50117-22*",
    "Z50145-*",
    "Z50204-*",
};

constexpr std::string_view k_coaxialLineSensorPattern = "Z50173-01";

// Where a pattern appears twice, the row with a version rule stands before the open one.
// Z50126-321 gets type 301 from version 3.00.00 on and 300 below that; with the rows swapped, the
// open row would catch every version. Keep that order when adding rows.
constexpr cameratype_entry k_lineCameraTypes[] = {
    {.pattern = "Z50126-121", .version = {}, .type = 299},
    {.pattern = "Z50126-321", .version = {.text = "3.00.00", .rule = version_rule::at_least}, .type = 301},
    {.pattern = "Z50126-321", .version = {}, .type = 300},
    {.pattern = "Z50126-321?", .version = {.text = "3.00.00", .rule = version_rule::at_least}, .type = 301},
    {.pattern = "Z50126-321?", .version = {}, .type = 300},
    {.pattern = "Z50126-322", .version = {}, .type = 302},
    {.pattern = "Z50126-323", .version = {}, .type = 302},
    {.pattern = "Z50126-461B", .version = {}, .type = 303},
    {.pattern = "Z50160-501", .version = {}, .type = 304, .flags = 3},
    {.pattern = "Z50160-621", .version = {}, .type = 304, .flags = 3},
    {.pattern = "Z50160-621?", .version = {}, .type = 304, .flags = 3},
    {.pattern = "Z50176-*", .version = {}, .type = 306, .flags = 6},
    {.pattern = "Z50182-30-50A", .version = {}, .type = 307},
    {.pattern = "Z50206-*", .version = {}, .type = 309, .flags = 0xA},
    {.pattern = "Z6111-VE73720", .version = {}, .type = 308, .flags = 2},
    {.pattern = "Z6111-DA73721", .version = {}, .type = 308, .flags = 2},
    {.pattern = "Z50190-2510SY04", .version = {}, .type = 310, .flags = 2},
};

constexpr bool is_version_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
constexpr bool is_version_digit(char c) { return c >= '0' && c <= '9'; }

// How many characters the number at the start of the text takes: blanks, a sign and digits. 0 when
// there are no digits, and the version ends there.
size_t leading_number_length(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && is_version_blank(text[end])) ++end;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  const size_t digits = end;
  while (end < text.size() && is_version_digit(text[end])) ++end;
  // A blank or a sign with no digit after it counts as no number, so "-" gives 0 while " 12.5"
  // gives 3.
  return end == digits ? 0 : end;
}

}  // namespace

// Brings a version into the form the type table uses: "3.1.7b" becomes "3.01.07" and "2" becomes
// "2.00.00". A null pointer gives an empty string, but text without a leading number gives
// "0.00.00", so the two cases stay apart.
std::string normalised_version(const char* version) {
  if (version == nullptr) return {};
  constexpr size_t k_versionParts = 3;
  std::string_view cursor(version);
  std::array<int32_t, k_versionParts> parts{};
  for (int32_t& part : parts) {
    const size_t length = leading_number_length(cursor);
    if (length == 0) break;
    part = parse_leading_int(cursor.substr(0, length));
    cursor.remove_prefix(length);
    // Anything but a dot ends the version, and the parts not reached stay 0: "1.2x.5" becomes
    // "1.02.00".
    if (!cursor.starts_with('.')) break;
    cursor.remove_prefix(1);
  }
  // An int32 takes at most 11 characters with its sign, so three of them, two dots and the
  // terminator need 36 of the 48 bytes.
  char text[48];  // three int32 and two dots
  std::snprintf(text, sizeof text, "%d.%02d.%02d", parts[0], parts[1], parts[2]);
  return text;
}

bool is_line_sensor_gen2_cmd_model(std::string_view model) {
  return match_any_model_pattern(model, std::span(k_lineSensorGen2CmdPatterns));
}
bool is_line_sensor_gen1_model(std::string_view model) {
  return match_any_model_pattern(model, std::span(k_lineSensorGen1Patterns));
}
bool is_flat_panel_model(std::string_view model) {
  return match_any_model_pattern(model, std::span(k_flatPanelPatterns));
}

// The first match wins, from the pattern tables down to the whole names. No name is turned away:
// one that matches nothing, even an empty one, is classed as vexa, so the result does not prove
// that the model is known.
model_class classify_model_name(std::string_view model) {
  if (is_line_sensor_gen2_cmd_model(model)) return model_class::line_sensor_gen2_cmd;
  if (is_line_sensor_gen1_model(model)) return model_class::line_sensor_gen1;
  if (is_flat_panel_model(model)) return model_class::flat_panel;
  for (const named_class& row : k_namedClasses)
    if (match_model_pattern(model, row.pattern)) return row.modelClass;
  return model_class::vexa;
}

// Unlike classify_model_name, this has no default class; an unlisted model gives no value, and the
// caller must check for that.
std::optional<model_class> classify_iidc2_model(std::string_view model) {
  if (match_any_model_pattern(model, std::span(k_iidc2Patterns))) return model_class::iidc2;
  if (match_any_model_pattern(model, std::span(k_confocalPatterns))) return model_class::confocal_unit;
  if (match_any_model_pattern(model, std::span(k_lineSensorGen2UsbPatterns))) return model_class::line_sensor_gen2_usb;
  return std::nullopt;
}

bool is_coaxial_line_sensor_model(std::string_view model) {
  return match_model_pattern(model, k_coaxialLineSensorPattern);
}

// The second parameter is ignored. The Z6116 series is decided by the first test and does not
// reach the table: Z6116-50 matches, Z6116-90S does not.
bool matchmodel(std::string_view model, int32_t) {
  // Every Z6116 but the Z6116-90 series.
  if (match_model_pattern(model, "Z6116-*")) return !match_model_pattern(model, "Z6116-90*");
  return match_any_model_pattern(model, std::span(k_vexaModelPatterns));
}

// The length check asks for at least one character before the suffix, so "A#2" passes and a bare
// "#2" does not.
bool ends_with_pair_suffix(std::string_view model) { return model.size() >= 3 && model.ends_with("#2"); }

// With model Z50126-321, version "3.1" is normalised to "3.01.00" and finds type 301, while "2.9"
// becomes "2.09.00" and falls through to 300. The normalised string is kept in a local because the
// search reads it through a bare pointer.
std::optional<camera_type> find_line_camera_type(std::string_view model, const char* version) {
  const std::string normalised = normalised_version(version);
  const cameratype_entry* row =
      find_model_row(std::span<const cameratype_entry>(k_lineCameraTypes), model, normalised.c_str());
  // No row means a model this table does not cover, reported as no value rather than as a type of
  // 0.
  if (row == nullptr) return std::nullopt;
  return camera_type{.type = row->type, .flags = row->flags};
}

}  // namespace zyra
