// Setting EXPOSURE TIME and EXPOSURE TIME CONTROL. The camera's exposure kind decides the form in
// which a time goes out: an "AET" time, a count of lines, frames, clocks or 10 us units, three
// colour counts, a grabber line period, or a raw text. Afterwards EXPOSURE TIME shows the exposure
// the commands give, which can differ from the one asked for.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "vexa/driver/group_context.h"

namespace zyra {

// `option`: bits 24-27 the view, bits 0-3 the element, bit 31 an element ratio instead of a value.
result set_exposure_property(const group_context& context, zyra_property& property, int32_t option, double value);

}  // namespace zyra
