#include "base/key_value_list.h"

#include "platform/text.h"

namespace zyra {
namespace {

constexpr char k_itemSeparator = '|';
constexpr char k_valueSeparator = '=';

bool is_quote(char c) { return c == '"' || c == '\''; }

// What follows the key at the start of the item: none when the item does not start with it.
std::optional<std::string_view> after_key(std::string_view item, std::string_view key) {
  if (!platform::starts_with_nocase(item, key)) return std::nullopt;
  return item.substr(key.size());
}

}  // namespace

void keyvaluelist::parse(std::string_view text) {
  std::string item;
  char open_quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_quote(c) && i + 1 < text.size() && text[i + 1] == c) {
      item += c;  // a doubled quote is one literal quote, in a quoted part or not
      ++i;
    } else if (open_quote != 0 && c == open_quote) {
      open_quote = 0;
    } else if (open_quote == 0 && is_quote(c)) {
      open_quote = c;
    } else if (open_quote == 0 && c == k_itemSeparator) {
      if (!item.empty()) m_items.push_back(std::move(item));
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) m_items.push_back(std::move(item));
}

std::string_view keyvaluelist::item(int32_t index) const {
  if (index < 0 || index >= count()) return {};
  return m_items[static_cast<std::size_t>(index)];
}

bool keyvaluelist::has_key(int32_t index, std::string_view key) const {
  if (index < 0 || index >= count()) return false;
  const std::optional<std::string_view> rest = after_key(item(index), key);
  return rest && (rest->empty() || rest->front() == k_valueSeparator);
}

std::optional<std::string_view> keyvaluelist::value_at(int32_t index) const {
  const std::string_view text = item(index);
  const std::size_t separator = text.find(k_valueSeparator);
  if (separator == std::string_view::npos) return std::nullopt;
  return text.substr(separator + 1);
}

std::optional<std::string_view> keyvaluelist::find(std::string_view key) const {
  for (const std::string& entry : m_items) {
    const std::optional<std::string_view> rest = after_key(entry, key);
    if (!rest) continue;
    if (rest->empty()) return rest;
    if (rest->front() == k_valueSeparator) return rest->substr(1);
  }
  return std::nullopt;
}

}  // namespace zyra
