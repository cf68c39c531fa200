// The trigger-mode word that the older calls read from a VEXA camera, as a host reads it: it names
// the trigger modes that TRIGGER SOURCE and TRIGGER ACTIVE offer, and none whose letters the camera
// lacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analog_camera.h"
#include "camera_settings.h"
#include "simulated_camera.h"
#include "zyra/host.h"

namespace zyra {
namespace {

using analog::k_registryWithBridge;
using analog::request;
using simulated::hex;
using simulated::offered_values;

constexpr int32_t k_triggerSource = 0x00100110;
constexpr int32_t k_triggerActive = 0x00100120;
constexpr double k_internal = 1;
constexpr double k_edge = 1;
constexpr double k_level = 2;

// The function word of the older capability request, and its trigger-mode bits.
constexpr int32_t k_functionCaps = 0;
constexpr uint32_t k_internalTrigger = 0x100000;
constexpr uint32_t k_edgeTrigger = 0x100;
constexpr uint32_t k_levelTrigger = 0x200;
constexpr uint32_t k_softwareTrigger = 0x1000;
constexpr uint32_t k_pivTrigger = 0x2000;
constexpr uint32_t k_tdiExternalTrigger = 0x4000;
constexpr uint32_t k_tdiInternalTrigger = 0x8000;
constexpr uint32_t k_startTrigger = 0x40000;
constexpr uint32_t k_syncReadoutTrigger = 0x800000;
constexpr uint32_t k_everyModeBit = k_edgeTrigger | k_levelTrigger | k_softwareTrigger | k_pivTrigger |
                                    k_tdiExternalTrigger | k_tdiInternalTrigger | k_startTrigger | k_syncReadoutTrigger;

// Z6118-10 has no "EMD", which its external and software patterns name: it offers the internal
// trigger alone, and the word names no other mode. Z6102-20's "EMD" has no 'S' for the sync
// readout: edge and level are offered and named, the sync readout neither.
TEST(vexa_legacy_trigger, the_trigger_mode_word_names_only_the_triggers_offered) {
  struct word_case {
    const char* model;
    int32_t offerId;
    std::vector<double> offered;
    uint32_t named;
    uint32_t unnamed;
  };
  const word_case cases[] = {
      {"Z6118-10", k_triggerSource, {k_internal}, k_internalTrigger, k_everyModeBit},
      {"Z6102-20",
       k_triggerActive,
       {k_edge, k_level},
       k_internalTrigger | k_edgeTrigger | k_levelTrigger,
       k_syncReadoutTrigger},
  };
  in_fresh_module(k_registryWithBridge, [&](const sim::zyra_host& host, const std::string&) {
    std::string failure;
    for (const word_case& each : cases) {
      void* camera = simulated::open_only_camera(host, each.model, failure);
      if (camera == nullptr) continue;
      const std::string model = std::string(each.model) + ": ";
      if (offered_values(host, camera, each.offerId) != each.offered)
        failure += model + hex(each.offerId) + " offers other values; ";
      uint32_t word = 0;
      const int32_t answer = request(host, camera, ZYRAFN_LEGACY_GETCAPABILITY, k_functionCaps, &word, sizeof word);
      if (answer < 0) failure += model + "the capability request fails with " + hex(answer) + "; ";
      if ((word & each.named) != each.named)
        failure += model + "the word " + hex(static_cast<int32_t>(word)) + " lacks a trigger; ";
      if ((word & each.unnamed) != 0)
        failure += model + "the word " + hex(static_cast<int32_t>(word)) + " names a trigger not offered; ";
      failure += simulated::close_camera(host, camera);
    }
    return failure;
  });
}

}  // namespace
}  // namespace zyra
