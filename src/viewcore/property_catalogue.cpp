#include "viewcore/property_catalogue.h"

#include <array>
#include <cctype>

namespace zyra {
namespace {

constexpr zyra_propdef catalogue_rows[] = {
#define ZYRA_PROPERTY(name, index, id, text, group, level, kind) \
  {id, index, prop_group::group, level, static_cast<uint64_t>(prop_kind::kind), text},
#include "viewcore/property_rows.inc"
#undef ZYRA_PROPERTY
};

constexpr zyra_proparray array_families[] = {
#define ZYRA_PROPERTY_ARRAY(name, pattern, id, step, count, index, kind, group, level, countprop)               \
  {pattern,           id, step, count, index, static_cast<uint64_t>(prop_kind::kind), prop_group::group, level, \
   prop_id::countprop},
#include "viewcore/property_rows.inc"
#undef ZYRA_PROPERTY_ARRAY
};

// Every slot belongs to one row or one array element at most.
constexpr bool slots_are_disjoint() {
  std::array<bool, property_slot_count> used{};
  for (const zyra_propdef& row : catalogue_rows) {
    if (row.index >= property_slot_count || used[row.index]) return false;
    used[row.index] = true;
  }
  for (const zyra_proparray& family : array_families) {
    for (uint32_t i = 0; i < family.count; ++i) {
      const uint32_t index = family.firstIndex + i;
      if (index >= property_slot_count || used[index]) return false;
      used[index] = true;
    }
  }
  return true;
}
static_assert(slots_are_disjoint(), "two properties share a table slot");

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

std::span<const zyra_propdef> property_catalogue() { return catalogue_rows; }

std::span<const zyra_proparray> property_array_families() { return array_families; }

const zyra_propdef* find_catalogue_row(uint32_t id) {
  const uint32_t base = id & prop_id_bits::catalogue;
  for (const zyra_propdef& row : catalogue_rows) {
    if (row.id != prop_id::placeholder && (row.id & prop_id_bits::catalogue) == base) return &row;
  }
  return nullptr;
}

bool match_property_name(std::string_view text, std::string_view name) {
  if (text.size() != name.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool matches = text[i] == '.' ? name[i] == ' ' : upper(text[i]) == name[i];
    if (!matches) return false;
  }
  return true;
}

std::optional<uint32_t> lookup_property_name(std::string_view& cursor, size_t count) {
  if (count > cursor.size()) return std::nullopt;
  const std::string_view text = cursor.substr(0, count);
  for (const zyra_propdef& row : catalogue_rows) {
    if (match_property_name(text, row.name)) {
      cursor.remove_prefix(count);
      return row.id;
    }
  }
  return std::nullopt;
}

}  // namespace zyra
