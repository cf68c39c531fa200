// The sensor cooler as both generations of IIDC2 views show it: the cooler switch, its target and
// the fan, which the host sets, and the temperature and cooler status, which change by themselves
// and are read again at most once a second. A view hands its properties and its differences in;
// the rules keep no state but the re-read times the view owns.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "viewcore/property.h"

namespace zyra {

class iidc2regmap;
class property_table;

struct cooling_properties {
  zyra_property& temperature;
  zyra_property& target;
  zyra_property& cooler;
  zyra_property& status;
  zyra_property& fan;
};

// The group's properties in a view's table.
cooling_properties cooling_properties_in(const property_table& table);

// Where the views differ in what they offer of the cooler.
struct cooling_offer {
  bool readsCapabilities = true;  // false: the model's fixed capabilities, the camera's are not asked
  bool offersCooler = true;       // false: SENSOR COOLER keeps the catalogue's choices
  bool offersFan = true;          // false: SENSOR COOLER FAN gets no choices
  // The cooler status is the camera's warning bit of DEVICE STATUS ALL, READY or WARNING; its
  // choices are offered only while the view opens.
  bool statusFromDevice = false;
  // The cooler's choices come after the status's, which then asks for MAX among the choices of
  // the last refresh, and its value after the target's, which then follows the last cooler read.
  bool coolerLast = false;
  bool temperatureOnOpen = true;  // false: the temperature waits for the host's first read
};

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

// When the temperature and the cooler status were read last; owned by the view.
struct cooling_rereads {
  int64_t temperatureMs = 0;
  int64_t statusMs = 0;
  bool temperatureRead = false;
  bool statusRead = false;
};

// When the temperature or the cooler status is read from the camera again.
struct cooling_reread_rule {
  int64_t intervalMs = 1000;
  // Due only once more than the interval has passed (else once the interval has passed).
  bool afterInterval = false;
  bool statusFromDevice = false;  // as in `cooling_offer`
};

// Whether a value last read at `stampMs` is due at `nowMs`; a value never read is due at once.
bool is_reread_due(const cooling_reread_rule& rule, bool readBefore, int64_t stampMs, int64_t nowMs);

// A set of the target, the cooler or the fan. `coolerChanged` tells the caller that the cooler's
// switch moved, which changes what the target and the status show.
result set_cooling_value(iidc2regmap& regmap, cooling_properties& properties, zyra_property& property, double value,
                         bool& coolerChanged);

// The choices and ranges the camera offers, in the order the properties depend on each other.
void publish_cooling_choices(iidc2regmap& regmap, cooling_properties& properties, const cooling_offer& offer,
                             bool opening = false);

// The values of the cooler, the target and the fan; while the view opens also the temperature,
// the status and the target's requested value. The status reads as `statuses` say.
void read_cooling_values(iidc2regmap& regmap, cooling_properties& properties, cooling_rereads& rereads, bool opening,
                         std::span<const cooler_status_row> statuses, const cooling_reread_rule& rule = {},
                         const cooling_offer& offer = {});

// The temperature or the cooler status, read again when a second has passed since the last read,
// the status as `statuses` say; between reads the last value stands. ZYRAERR_NOTIMPLEMENT for any
// other property, ZYRAERR_CAMERAREADFAIL, the property and its stamp as they were, when the
// camera does not answer.
result reread_cooling_value(iidc2regmap& regmap, cooling_properties& properties, cooling_rereads& rereads,
                            zyra_property& property, std::span<const cooler_status_row> statuses,
                            const cooling_reread_rule& rule = {});

}  // namespace zyra
