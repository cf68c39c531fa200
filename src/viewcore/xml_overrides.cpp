#include "viewcore/xml_overrides.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/int_set.h"
#include "base/text_parse.h"
#include "base/whole_number.h"
#include "base/xml_document.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

// Longest texts an override element may hold; a longer one counts as absent.
constexpr size_t name_capacity = 255;
constexpr size_t default_capacity = 254;
constexpr size_t limit_capacity = 30;
// Room for the texts of one list, each with its terminator, and the list's closing zero.
constexpr size_t list_bytes = 256;

enum class override_part : uint32_t {
  default_value = 0x1,
  support_values = 0x2,
  attribute_words = 0x4,
  min = 0x8,
  max = 0x10,
  step = 0x20,
};
ZYRA_FLAG_ENUM(override_part);

struct property_override {
  std::string name;
  std::string defaultText;
  std::vector<std::string> supportValues;
  std::vector<std::string> attributeWords;
  std::string minText;
  std::string maxText;
  std::string stepText;
  flags<override_part> present;
};

constexpr std::string_view constant_word = "CONSTANT";

// The text of the first child at `path` when it fits `capacity` characters.
std::optional<std::string> child_text(const xmlnode* element, std::string_view path, size_t capacity) {
  std::vector<char> buffer(capacity + 2);  // the text, its terminator and the closing zero
  const int32_t bytes = xml_child_text(element, path, buffer);
  if (bytes <= 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<size_t>(bytes) - 1);
}

// The texts of the `item` children of the first `list` child, as many as fit the list's bytes.
std::vector<std::string> child_list(const xmlnode* element, std::string_view list, std::string_view item,
                                    bool& present) {
  std::vector<std::string> texts;
  const xmlnode* holder = xml_find_child(element, list);
  present = holder != nullptr;
  if (holder == nullptr) return texts;
  size_t used = 0;
  xml_path path;
  for (const xmlnode* entry = xml_find(path, item, holder->first_child); entry != nullptr;
       entry = xml_find_next(path, entry)) {
    const std::string_view text = entry->has_text ? entry->text : std::string_view();
    if (used + text.size() + 1 >= list_bytes) break;
    used += text.size() + 1;
    texts.emplace_back(text);
  }
  return texts;
}

void take_text(std::optional<std::string> text, std::string& into, flags<override_part>& present, override_part part) {
  if (!text) return;
  into = std::move(*text);
  present.set(part);
}

property_override gather_override(const xmlnode* element) {
  property_override record;
  record.name = child_text(element, "name", name_capacity).value_or(std::string());
  std::optional<std::string> defaultText = child_text(element, "defaultvalue", default_capacity);
  if (!defaultText) defaultText = child_text(element, "valuedefault", default_capacity);
  take_text(std::move(defaultText), record.defaultText, record.present, override_part::default_value);
  bool listed = false;
  record.supportValues = child_list(element, "supportvalues", "value", listed);
  record.present.set(override_part::support_values, listed);
  record.attributeWords = child_list(element, "attributes", "attribute", listed);
  record.present.set(override_part::attribute_words, listed);
  take_text(child_text(element, "valuemin", limit_capacity), record.minText, record.present, override_part::min);
  take_text(child_text(element, "valuemax", limit_capacity), record.maxText, record.present, override_part::max);
  take_text(child_text(element, "valuestep", limit_capacity), record.stepText, record.present, override_part::step);
  return record;
}

// A decimal fraction at the start of the text, as the C runtime's atof reads it ("ab" is 0); none
// for an infinity or a NaN, which no camera setting can take.
std::optional<double> parse_leading_decimal(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  if (parsed.ec != std::errc()) return 0.0;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// A text as a value of the property: a value text for a mode, a number otherwise.
std::optional<double> value_for(const zyra_property& property, std::string_view text) {
  switch (property.get_type()) {
    case prop_type::mode:
      return property.value_from_text(text);
    case prop_type::integer:
      return parse_leading_int(text);
    default:
      return parse_leading_decimal(text);
  }
}

// Answers the default the property took; none when the override's is no valid value.
std::optional<double> apply_default(const property_override& record, zyra_property& property, override_target& view) {
  const std::optional<double> value = value_for(property, record.defaultText);
  if (!value) return std::nullopt;
  if (property.get_type() != prop_type::mode && !property.is_validvalue(*value)) return std::nullopt;
  double taken = *value;
  // A device that refuses still leaves the default at what it reports.
  view.prop_setgetvalue(property, taken).ignore();
  property.set_default(taken);
  return taken;
}

double limit_or(const property_override& record, override_part part, const std::string& text, double current,
                prop_type type) {
  if (!record.present.has(part)) return current;
  if (type == prop_type::integer) return parse_leading_int(text);
  return parse_leading_decimal(text).value_or(current);
}

void apply_range(const property_override& record, zyra_property& property) {
  const prop_type type = property.get_type();
  if (type == prop_type::mode) return;
  const bool hasStep = record.present.has(override_part::step);
  if (!hasStep && !record.present.has_any(override_part::min | override_part::max)) return;
  const double min = limit_or(record, override_part::min, record.minText, property.get_min(), type);
  const double max = limit_or(record, override_part::max, record.maxText, property.get_max(), type);
  if (type == prop_type::integer) {
    const int32_t step = hasStep ? parse_leading_int(record.stepText) : (min != max ? 1 : 0);
    property.set_longrange(truncated_int(min), truncated_int(max), step);
  } else if (hasStep) {
    property.set_range(min, max, parse_leading_decimal(record.stepText).value_or(property.get_step()));
  } else {
    property.set_rangenostep(min, max);
  }
}

void apply_support_values(const property_override& record, zyra_property& property) {
  const prop_type type = property.get_type();
  if (type != prop_type::integer && type != prop_type::mode) return;
  intset allowed;
  for (const std::string& text : record.supportValues) {
    const std::optional<double> value =
        type == prop_type::mode ? property.value_from_text(text) : double(parse_leading_int(text));
    if (value) allowed.insert(truncated_int(*value));
  }
  // Support values given for an integer always replace its list, even by none.
  if (type == prop_type::integer) property.clear_valuelist();
  if (allowed.empty()) return;
  property.clear_valuelist();
  property.set_valuelist(allowed.values());
  // One allowed value leaves nothing to choose.
  if (allowed.count() == 1) property.remove_attribute(prop_attr::writable);
}

void apply_attribute_words(const property_override& record, zyra_property& property) {
  for (std::string_view word : record.attributeWords) {
    const bool unlock = !word.empty() && word.front() == '-';
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) word.remove_prefix(1);
    if (word != constant_word) continue;
    if (unlock) {
      property.change_attribute2({}, prop_attr2::locked);
    } else {
      property.change_attribute2(prop_attr2::locked, {});
    }
  }
}

// Everything of an override but the value it sets: what a group update may have to be given back.
void apply_attributes(const property_override& record, zyra_property& property) {
  apply_range(record, property);
  if (record.present.has(override_part::support_values)) apply_support_values(record, property);
  if (record.present.has(override_part::attribute_words)) apply_attribute_words(record, property);
}

}  // namespace

struct kept_override {
  property_override record;
  std::optional<double> defaultTaken;
};

namespace {

void apply_property_override(const xmlnode* element, override_target& view, std::vector<kept_override>& kept) {
  property_override record = gather_override(element);
  if (record.name.empty() || record.present.none()) return;
  zyra_property* property = view.find_propertybyname(record.name);
  if (property == nullptr) return;
  // The default comes first: it must be valid in the range the camera offers now.
  std::optional<double> defaultTaken;
  if (record.present.has(override_part::default_value)) defaultTaken = apply_default(record, *property, view);
  apply_attributes(record, *property);
  kept.push_back(kept_override{std::move(record), defaultTaken});
}

// The overrides of an action follow its condition.
void apply_overrides_after(const xmlnode* condition, override_target& view, std::vector<kept_override>& kept) {
  xml_path path;
  for (const xmlnode* element = xml_find(path, "override/property", condition->next); element != nullptr;
       element = xml_find_next(path, element)) {
    apply_property_override(element, view, kept);
  }
}

}  // namespace

kept_overrides::kept_overrides() = default;
kept_overrides::kept_overrides(kept_overrides&&) noexcept = default;
kept_overrides& kept_overrides::operator=(kept_overrides&&) noexcept = default;
kept_overrides::~kept_overrides() = default;

void kept_overrides::reapply(override_target& view) const {
  // In file order, as at open, so that a later element for the same property still wins.
  for (const kept_override& kept : m_kept) {
    zyra_property* property = view.find_propertybyname(kept.record.name);
    if (property == nullptr) continue;
    // A default that the range the update has just made no longer holds is left out, as one is at
    // open: the property keeps the default the camera published.
    if (kept.defaultTaken && (property->get_type() == prop_type::mode || property->is_validvalue(*kept.defaultTaken)))
      property->set_default(*kept.defaultTaken);
    apply_attributes(kept.record, *property);
  }
}

kept_overrides apply_propertyoverrides(const qXml& document, std::string_view point, override_target& view) {
  kept_overrides kept;
  xml_path actions;
  for (const xmlnode* action = xml_find_action(actions, document); action != nullptr;
       action = xml_find(actions, "action", action->next)) {
    const xmlnode* condition = xml_find_child(action, "condition");
    if (condition == nullptr || !xml_timing_matches(condition, point)) continue;
    apply_overrides_after(condition, view, kept.m_kept);
  }
  return kept;
}

}  // namespace zyra
