/*
 * Answers a request for a cooling value either by asking the camera or by setting the value the
 * property already holds once more. cooling_rereads_of bundles references to the view's properties
 * and stamps, and reread_cooling_value finds its path by comparing addresses with that bundle. The
 * stamps decide whether a read is due, so the caller has to keep them and pass the same ones each
 * time.
 */
#include "iidc2/common/cooling_rereads.h"

#include <array>

#include "base/clock.h"
#include "platform/time.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace cooler_status = propvalue::sensor_cooler_status;

constexpr int64_t k_rereadMs = 1000;
constexpr int32_t k_firstError = 16;
constexpr int32_t k_errorCount = 16;

constexpr cooler_status_row k_twoErrors[] = {{1, 1}, {2, 2}, {3, 3}, {16, -1}, {17, -2}};

// The three plain states map to themselves; error e follows at index 3 + e, so e = 0 gives {16,
// -1} and e = 15 gives {31, -16}.
constexpr std::array<cooler_status_row, 3 + k_errorCount> all_errors() {
  std::array<cooler_status_row, 3 + k_errorCount> rows{};
  for (int32_t plain = 1; plain <= 3; ++plain) rows[plain - 1] = {plain, plain};
  for (int32_t e = 0; e < k_errorCount; ++e) rows[3 + e] = {k_firstError + e, -1 - e};
  return rows;
}
constexpr std::array<cooler_status_row, 3 + k_errorCount> k_allErrors = all_errors();

int64_t counter_ms() {
  const int64_t frequency = platform::performance_frequency();
  if (frequency <= 0) return 0;
  // Dividing as doubles keeps the fraction of a second until it is scaled: 25,000,000 ticks at
  // 10,000,000 a second give 2500.
  return static_cast<int64_t>(static_cast<double>(platform::performance_counter()) / static_cast<double>(frequency) *
                              1000.0);
}

int32_t status_value(std::span<const cooler_status_row> rows, int32_t status) {
  for (const cooler_status_row& row : rows) {
    if (row.status == status) return row.value;
  }
  return cooler_status::none;
}

}  // namespace

std::span<const cooler_status_row> two_error_cooler_statuses() { return k_twoErrors; }
std::span<const cooler_status_row> all_error_cooler_statuses() { return k_allErrors; }

// The cooler setting is copied as a number, so a group built before the cooler changes still
// decides by the old setting. All three properties are dereferenced and must exist in the table.
cooling_rereads cooling_rereads_of(viewbase& view, iidc2regmap& regmap, cooling_read_stamps& stamps,
                                   std::span<const cooler_status_row> statuses) {
  property_table& properties = view.m_properties;
  return {.regmap = regmap,
          .temperature = *properties.device(prop_index::sensor_temperature),
          .status = *properties.device(prop_index::sensor_cooler_status),
          .cooler = properties.device(prop_index::sensor_cooler)->get_int(),
          .stamps = stamps,
          .statuses = statuses};
}

result reread_cooling_value(const cooling_rereads& group, zyra_property& property) {
  cooling_read_stamps& stamps = group.stamps;
  if (&property == &group.temperature) {
    const int64_t now = counter_ms();
    // A temperature read at 5000 is repeated up to 5999 and read again from 6000.
    if (!stamps.temperatureRead || now - stamps.temperatureMs >= k_rereadMs) {
      std::optional<double> read = group.regmap.get_temperature();
      if (!read) return ZYRAERR_CAMERAREADFAIL;
      // Stamped only after a successful read, so a failed one is still due on the next call.
      stamps.temperatureRead = true;
      stamps.temperatureMs = now;
      property.set_value(*read, 0, true);
    } else {
      property.set_value(property.get_value(), 0, true);
    }
    return ZYRA_OK;
  }
  if (&property == &group.status) {
    if (group.cooler == propvalue::sensor_cooler::max) {
      property.set_value(cooler_status::always, 0, true);
      return ZYRA_OK;
    }
    const int64_t now = clock_ms(false);
    if (!stamps.statusRead || now - stamps.statusMs >= k_rereadMs) {
      std::optional<int32_t> status = group.regmap.get_cooler_status();
      if (!status) return ZYRAERR_CAMERAREADFAIL;
      stamps.statusRead = true;
      stamps.statusMs = now;
      property.set_value(status_value(group.statuses, *status), 0, true);
    } else {
      property.set_value(property.get_int(), 0, true);
    }
    return ZYRA_OK;
  }
  return ZYRAERR_NOTIMPLEMENT;
}

}  // namespace zyra
