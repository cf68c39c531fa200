#include "discovery/driver_table.h"

#include <algorithm>

#include "simpleviews/analog_view.h"

namespace zyra {

const driver_row* driver_table::find(driver_key key) const {
  auto found = std::find_if(m_rows.begin(), m_rows.end(), [key](const driver_row& row) { return row.key == key; });
  return found == m_rows.end() ? nullptr : &*found;
}

namespace {

std::unique_ptr<viewbase> create_analog(const driver_request& request) { return viewanalog_create(request.grabber); }

// Each driver adds its row here as it is built.
constexpr driver_row k_productRows[] = {
    {.key = driver_key::analog, .create = create_analog},
};

}  // namespace

const driver_table& product_drivers() {
  static constexpr driver_table k_drivers{k_productRows};
  return k_drivers;
}

}  // namespace zyra
