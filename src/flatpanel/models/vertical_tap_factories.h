// The factories of the sensors read through two vertical taps.
#pragma once

#include <memory>

#include "flatpanel/models/sensor_model.h"

namespace zyra {

std::unique_ptr<fpssensorinfo> make_fpssensorinfo_203(int32_t type);
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_252();
std::unique_ptr<fpssensorinfo> make_fpssensorinfo_253(int32_t type);

}  // namespace zyra
