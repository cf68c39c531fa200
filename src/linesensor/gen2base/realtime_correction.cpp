#include "linesensor/gen2base/realtime_correction.h"

#include "viewcore/device_values.h"

namespace zyra {

bool realtime_correction_in_effect(const property_table& table) {
  return readable_equals(table, prop_index::subtract, propvalue::off_on::on) &&
         readable_equals(table, prop_index::shading_correction, propvalue::off_on::on);
}

}  // namespace zyra
