// The "|"-separated key=value items of an init option text. A quoted part (single or double
// quotes) may hold a "|"; two equal quotes in a row stand for one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyra {

class keyvaluelist {
 public:
  // Appends the items of the text; runs of "|" make no empty items.
  void parse(std::string_view text);

  int32_t count() const { return static_cast<int32_t>(m_items.size()); }
  // The item as stored: "key=value" or a bare key. Empty outside the list.
  std::string_view item(int32_t index) const;

  // True when the item is the key (letter case aside), alone or followed by "=".
  bool has_key(int32_t index, std::string_view key) const;
  // The text after the item's first "=", or none.
  std::optional<std::string_view> value_at(int32_t index) const;
  // The value of the first item that is the key followed by "=", or an empty text for an item that
  // is the key alone; none when no item qualifies.
  std::optional<std::string_view> find(std::string_view key) const;

 private:
  std::vector<std::string> m_items;
};

}  // namespace zyra
