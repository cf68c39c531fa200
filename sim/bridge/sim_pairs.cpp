// The combined pairs the simulator offers: two channels of one model, listed by a name of their
// own, which the module pairs into one camera when the registry's multiview bits let it.
#include <cstdio>
#include <string>

#include "sim/bridge/sim_models.h"

namespace zyra::sim {

namespace {

// The heads of the 1394 camera pair by their ids, which differ only in the last digit; the
// side-by-side camera pairs whatever the mask.
constexpr sim_pair k_pairs[] = {
    {.name = "Z6116-13x2", .model = "Z6116-13", .mode = 2, .mask = 0x02},
    {.name = "Z6116-14x2", .model = "Z6116-14", .mode = 2, .mask = 0x02},
    {.name = "Z50117-22Cx2", .model = "Z50117-22C", .mode = 2, .mask = 0x10},
    {.name = "Z50145-20Cx2", .model = "Z50145-20C", .mode = 2, .mask = 0x10},
    {.name = "Z50116-10Bx2",
     .model = "Z50116-10B",
     .mode = 1,
     .mask = 0x01,
     .firmware = {"1.05", "1.10"},
     .cameraId = {"000001/1", "000001/2"}},
    // Heads whose sensor is not the 1392 x 1040 one.
    {.name = "Z50116-10Bx2-1360",
     .model = "Z50116-10B",
     .mode = 1,
     .mask = 0x01,
     .firmware = {"1.06", "1.11"},
     .cameraId = {"000001/1", "000001/2"}},
    {.name = "Z50117-50Bx2", .model = "Z50117-50B", .mode = 3, .mask = 0, .cameraId = {"000011", "000012"}},
    {.name = "Z50117-22CUx2", .model = "Z50117-22CU", .mode = 4, .mask = 0x10, .firmware = {"2.95", "2.95"}},
    {.name = "Z50117-22CUx2-08", .model = "Z50117-22CU", .mode = 4, .mask = 0x08, .firmware = {"2.95", "2.95"}},
};

// Found by name only: two cameras on joined trigger lines that the module must leave apart, whatever
// the mask (their versions differ, their ids end in a letter, or their models differ), and for
// measuring the module's frame path a two-stream pair whose grabbers replay the frames they hold
// as fast as they are copied.
constexpr sim_pair k_unlisted[] = {
    {.name = "Z6116-13-apart", .model = "Z6116-13", .mode = 0, .mask = 0x02, .firmware = {"2.0", "1.09"}},
    {.name = "Z50117-50B-apart", .model = "Z50117-50B", .mode = 0, .mask = 0x1B, .cameraId = {"00001A", "00001B"}},
    {.name = "Z6116-13-14-apart", .model = "Z6116-13", .mode = 0, .mask = 0x02, .secondModel = "Z6116-14"},
    {.name = "Z6116-13x2-replay", .model = "Z6116-13", .mode = 2, .mask = 0x02, .heldFrames = 32},
};

}  // namespace

const sim_pair* find_sim_pair(std::string_view name) {
  for (std::span<const sim_pair> rows : {std::span<const sim_pair>(k_pairs), std::span<const sim_pair>(k_unlisted)})
    for (const sim_pair& pair : rows)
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
