/*
 * Reloads an enumerated feature before reading the low word of its cache; a null or absent entry,
 * or a cache of another kind, gives none.
 */
#include "iidc2/common/feature_choices.h"

#include <variant>

namespace zyra {

std::optional<uint32_t> reloaded_value_word(iidc2regmap& regmap, feature_id id) {
  iidc2feature* entry = regmap.feature(id);
  if (entry == nullptr || !entry->present()) return std::nullopt;
  regmap.load_enum_feature(*entry, false);
  const enum_cache* cache = std::get_if<enum_cache>(&entry->cache);
  if (cache == nullptr) return std::nullopt;
  return cache->low_word();
}

}  // namespace zyra
