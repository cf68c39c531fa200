#include "viewcore/value_texts.h"

#include <array>
#include <cctype>

namespace zyra {
namespace {

enum class text_source { none, numbers, listed };

struct kind_row {
  prop_type type = prop_type::real;
  prop_unit unit = prop_unit::none;
  text_source texts = text_source::none;
};

constexpr uint64_t last_kind = 109;

constexpr std::array<kind_row, last_kind + 1> make_kind_rows() {
  std::array<kind_row, last_kind + 1> rows{};
#define ZYRA_VALUE_KIND(name, number, type_name, unit_name, texts_name) \
  rows[number] = {.type = prop_type::type_name, .unit = prop_unit::unit_name, .texts = text_source::texts_name};
#include "viewcore/property_rows.inc"
#undef ZYRA_VALUE_KIND
  return rows;
}
constexpr std::array<kind_row, last_kind + 1> kind_rows = make_kind_rows();

// Every kind's texts, kind after kind.
constexpr zyra_valuetext all_texts[] = {
#define ZYRA_VALUE_TEXT(kind, name, value, text) {value, text},
#include "viewcore/property_rows.inc"
#undef ZYRA_VALUE_TEXT
};
constexpr prop_kind text_kinds[] = {
#define ZYRA_VALUE_TEXT(kind, name, value, text) prop_kind::kind,
#include "viewcore/property_rows.inc"
#undef ZYRA_VALUE_TEXT
};
static_assert(std::size(all_texts) == std::size(text_kinds));

constexpr std::array<valuetext_table, last_kind + 1> make_kind_tables() {
  std::array<valuetext_table, last_kind + 1> tables{};
  size_t first = 0;
  while (first < std::size(all_texts)) {
    size_t end = first;
    while (end < std::size(all_texts) && text_kinds[end] == text_kinds[first]) ++end;
    tables[static_cast<size_t>(text_kinds[first])].rows = std::span(all_texts).subspan(first, end - first);
    first = end;
  }
  return tables;
}
constexpr std::array<valuetext_table, last_kind + 1> kind_tables = make_kind_tables();

bool is_known_kind(uint64_t kind) { return kind >= 1 && kind <= last_kind; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

const valuetext_table numbers_only_texts{.rows = {}, .numbersOnly = true};

std::optional<std::string_view> valuetext_table::text_of(double value) const {
  for (const zyra_valuetext& row : rows) {
    if (row.value == value) return row.text;
  }
  return std::nullopt;
}

std::optional<double> valuetext_table::value_of(std::string_view text) const {
  for (const zyra_valuetext& row : rows) {
    if (equals_ignoring_case(row.text, text)) return row.value;
  }
  return std::nullopt;
}

prop_type propkind_type(uint64_t kind) { return is_known_kind(kind) ? kind_rows[kind].type : prop_type::real; }

prop_unit propkind_unit(uint64_t kind) { return is_known_kind(kind) ? kind_rows[kind].unit : prop_unit::none; }

const valuetext_table* propkind_valuetexts(uint64_t kind) {
  if (!is_known_kind(kind)) return nullptr;
  switch (kind_rows[kind].texts) {
    case text_source::numbers:
      return &numbers_only_texts;
    case text_source::listed:
      return &kind_tables[kind];
    case text_source::none:
      break;
  }
  return nullptr;
}

}  // namespace zyra
