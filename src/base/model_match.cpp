#include "base/model_match.h"

#include <algorithm>

#include "platform/text.h"

namespace zyra {
namespace {

constexpr char k_anyRest = '*';
constexpr char k_anyOne = '?';
constexpr char k_anyDigit = '#';

// The model text as the match sees it: past its end, or at a zero, there is a zero.
char model_at(std::string_view model, size_t i) { return i < model.size() ? model[i] : '\0'; }

bool ends_model(char c) { return static_cast<unsigned char>(c) < 0x20; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool match_model_pattern(std::string_view model, std::string_view pattern) {
  for (size_t i = 0;; ++i) {
    if (i == pattern.size() || pattern[i] == '\0') return ends_model(model_at(model, i));
    const char want = pattern[i];
    const char have = model_at(model, i);
    if (want == k_anyRest) return true;
    if (want == k_anyOne) {
      // A "?" still passes at the model's end when a "*" follows it, which matches nothing.
      if (have == '\0') return i + 1 < pattern.size() && pattern[i + 1] == k_anyRest;
      continue;
    }
    if (want == k_anyDigit) {
      if (!is_digit(have) && have != k_anyDigit) return false;
      continue;
    }
    if (have != want) return false;
  }
}

bool match_any_model_pattern(std::string_view model, std::span<const std::string_view> patterns) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [model](std::string_view pattern) { return match_model_pattern(model, pattern); });
}

bool match_any_model_pattern(std::string_view model, std::initializer_list<std::string_view> patterns) {
  return match_any_model_pattern(model, std::span<const std::string_view>(patterns.begin(), patterns.size()));
}

int compare_version_text(std::string_view version, std::string_view reference) {
  return platform::compare_nocase(version, reference);
}

bool version_condition_holds(const version_condition& condition, const char* version) {
  if (condition.text == nullptr) return true;
  if (version == nullptr) return false;
  const int order = compare_version_text(version, condition.text);
  switch (condition.rule) {
    case version_rule::equal:
      return order == 0;
    case version_rule::at_least:
      return order >= 0;
    case version_rule::below:
      return order < 0;
  }
  return false;
}

}  // namespace zyra
