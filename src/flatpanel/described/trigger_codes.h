// The trigger code a described sensor's bridge takes, from the host's trigger trio of the current
// sensor mode, and back.
#pragma once

#include <cstdint>
#include <optional>

namespace zyra {

// TRIGGER MODE, TRIGGER SOURCE and TRIGGER ACTIVE.
struct trigger_trio {
  int32_t mode = 1;
  int32_t source = 1;
  int32_t active = 1;
  bool operator==(const trigger_trio&) const = default;
};

// The code for the trio, 0 when the capability words give none; `trio.active` may be adjusted to
// the one edge the sensor offers.
int32_t trigger_to_code(bool tdi, uint32_t areaCaps, uint32_t tdiCaps, trigger_trio& trio);

// The trio a code stands for, from the remembered one; none for a code of another sensor mode.
std::optional<trigger_trio> trigger_code_to_trio(bool tdi, int32_t code, const trigger_trio& remembered);

}  // namespace zyra
