// Value texts of the property kinds: the words a host shows for the values of a mode property, and
// the rules that give every kind its type and unit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "viewcore/property_ids.h"

namespace zyra {

struct zyra_valuetext {
  double value;
  const char* text;
};

// A table of value texts. The numbers-only table has no rows: its property prints its value as a
// decimal number. The rows of a table are not in ascending order for every kind; texts are found
// by value.
struct valuetext_table {
  std::span<const zyra_valuetext> rows;
  bool numbersOnly = false;

  std::optional<std::string_view> text_of(double value) const;
  // The value of the first row whose text equals `text`, letter case ignored.
  std::optional<double> value_of(std::string_view text) const;
};

// The table of kind 2: values are shown as numbers.
extern const valuetext_table numbers_only_texts;

// A table that carries texts of its own, neither none nor the numbers-only table.
inline bool has_real_texts(const valuetext_table* table) { return table != nullptr && !table->numbersOnly; }

// Kinds outside 1 to 109 are real numbers without unit or texts.
prop_type propkind_type(uint64_t kind);
prop_unit propkind_unit(uint64_t kind);
const valuetext_table* propkind_valuetexts(uint64_t kind);

}  // namespace zyra
