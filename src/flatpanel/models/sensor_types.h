// From the sensor type number of the sensor table to the sensor's model: each type names its
// creator, the argument the creator takes when the table row gives none, the type code set after
// it and whether the row's memory code gives the sensor frame memory.
#pragma once

#include <cstdint>
#include <memory>

#include "flatpanel/models/sensor_model.h"

namespace zyra {

// The generic sensor, which has no model.
inline constexpr int32_t k_generic_sensor_type = 245;

// The frame memory of a memory code of the sensor table.
enum class memory_code : int32_t { none = 0, half_gib = 1, one_gib = 2, two_gib = 4 };

// The model of a sensor type, with the row's factory argument (0 = the creator's default) and
// memory code; none for a type without a creator, the generic type included.
std::unique_ptr<fpssensorinfo> create_sensor_model(int32_t type, int32_t argument, memory_code memory);

}  // namespace zyra
