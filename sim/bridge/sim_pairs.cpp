// The combined pairs the simulator offers: two channels of one model, listed by a name of their
// own, which the module pairs into one camera when the registry's multiview bits let it.
#include <cstdio>
#include <string>

#include "sim/bridge/sim_models.h"

namespace zyra::sim {

namespace {

constexpr sim_pair k_pairs[] = {
    {.name = "Z6116-13x2", .model = "Z6116-13", .mode = 2, .mask = 0x02},
};

}  // namespace

const sim_pair* find_sim_pair(std::string_view name) {
  for (const sim_pair& pair : k_pairs)
    if (pair.name == name) return &pair;
  return nullptr;
}

std::span<const sim_pair> sim_pairs() { return k_pairs; }

std::string sim_pair_line(const sim_pair& pair) {
  const sim_model* model = find_sim_model(pair.model);
  char mask[8];
  std::snprintf(mask, sizeof mask, "0x%02X", static_cast<unsigned>(pair.mask));
  std::string line = std::string(pair.name) + " combined pair of two " + std::string(pair.model) + ", mode " +
                     std::to_string(pair.mode) + ", multiview " + mask;
  if (model != nullptr) line.append(": ").append(model->description);
  return line;
}

}  // namespace zyra::sim
