// Cameras are recognised by their model text against wildcard patterns, and firmware by comparing
// version texts. These are the match and the version rule that every model table of the module uses.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace zyra {

// True when the model text matches the pattern: "*" matches the rest, "?" any one character (a
// control character included), "#" a decimal digit or a "#", anything else itself, letter case
// counting. Where a pattern without "*" ends, the model text must end too; its first character
// below 0x20 ends it, so a trailing carriage return does not matter.
bool match_model_pattern(std::string_view model, std::string_view pattern);

// True when any of the patterns matches; for the predicates "is this one of our models".
bool match_any_model_pattern(std::string_view model, std::initializer_list<std::string_view> patterns);
bool match_any_model_pattern(std::string_view model, std::span<const std::string_view> patterns);

// Firmware versions compare as texts without letter case, character by character, so "1.10" sorts
// below "1.4". The result is negative, zero or positive.
int compare_version_text(std::string_view version, std::string_view reference);

// How a row's version text must relate to the camera's. The numbers are those of the stored tables;
// any other value never matches.
enum class version_rule : int32_t { equal = 0, at_least = 1, below = -2 };

// A row's firmware condition; without a text every version (and no version at all) passes.
struct version_condition {
  const char* text = nullptr;
  version_rule rule = version_rule::at_least;
};

// True when the condition holds for the camera's version; a conditioned row never holds for a
// camera whose version is unknown (null).
bool version_condition_holds(const version_condition& condition, const char* version);

// The first row whose `pattern` matches the model and whose `version` condition holds, or null.
// Rows are tried in order, so a specific pattern stands before a general one.
template <typename Row>
const Row* find_model_row(std::span<const Row> rows, std::string_view model, const char* version) {
  for (const Row& row : rows)
    if (match_model_pattern(model, row.pattern) && version_condition_holds(row.version, version)) return &row;
  return nullptr;
}

}  // namespace zyra
