// The entry the grabber calls with each capture event of a view's channel.
#pragma once

#include <cstdint>

namespace zyra {

// Registered with the grab object, the view as its context; hands the event to the view and
// answers 0.
int32_t grabber_event_entry(void* context, int32_t event, int32_t argument, double value);

}  // namespace zyra
