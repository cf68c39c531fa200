#include "discovery/driver_table.h"

#include <algorithm>

namespace zyra {

const driver_row* driver_table::find(driver_key key) const {
  auto found = std::find_if(m_rows.begin(), m_rows.end(), [key](const driver_row& row) { return row.key == key; });
  return found == m_rows.end() ? nullptr : &*found;
}

// Each driver adds its row here as it is built.
const driver_table& product_drivers() {
  static constexpr driver_table k_drivers{};
  return k_drivers;
}

}  // namespace zyra
