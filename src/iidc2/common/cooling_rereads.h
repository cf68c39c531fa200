// The temperature and the cooler's status change by themselves, so both IIDC2 generations read
// them again when the host asks, once a second at most; between reads the last value stands.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/property.h"
#include "viewcore/view_base.h"

namespace zyra {

// A cooler status as the register map gives it (register value + 1 for the plain states, 16 and
// up for the errors), and the SENSOR COOLER STATUS it shows as.
struct cooler_status_row {
  int32_t status;
  int32_t value;
};

// OFF, READY and BUSY, and the first two errors; every other status shows as NONE.
std::span<const cooler_status_row> two_error_cooler_statuses();
// The same with all sixteen errors.
std::span<const cooler_status_row> all_error_cooler_statuses();

// When each was last read from the camera, on the millisecond clocks named below.
struct cooling_read_stamps {
  int64_t temperatureMs = 0;  // the performance counter's
  int64_t statusMs = 0;       // the module's clock
  bool temperatureRead = false;
  bool statusRead = false;
};

struct cooling_rereads {
  iidc2regmap& regmap;
  zyra_property& temperature;  // SENSOR TEMPERATURE
  zyra_property& status;       // SENSOR COOLER STATUS
  int32_t cooler;              // SENSOR COOLER as set: at MAX the cooler always runs
  cooling_read_stamps& stamps;
  std::span<const cooler_status_row> statuses;
};

// The view's SENSOR TEMPERATURE and SENSOR COOLER STATUS, read as `statuses` say.
cooling_rereads cooling_rereads_of(viewbase& view, iidc2regmap& regmap, cooling_read_stamps& stamps,
                                   std::span<const cooler_status_row> statuses);

// SENSOR TEMPERATURE or SENSOR COOLER STATUS as the camera reports it now; ZYRAERR_NOTIMPLEMENT
// for any other property, ZYRAERR_CAMERAREADFAIL, the property and its stamp as they were, when
// the camera does not answer.
result reread_cooling_value(const cooling_rereads& group, zyra_property& property);

}  // namespace zyra
