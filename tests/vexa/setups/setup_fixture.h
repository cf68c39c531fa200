// What the model setup tests share: a camera identified by type, model text and firmware, its
// pattern slots by mode code, and the check that its exposure range is a usable one.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "vexa/setups/dispatch.h"

namespace zyra::setup_test {

struct identified {
  int32_t type;
  const char* model;
  const char* version = "1.00";
};

inline bool identify(vexa_camstate& camera, const identified& id) {
  return setup_model(camera, {.model = id.model, .version = id.version, .typeCode = id.type});
}

inline std::optional<vexa_modepattern> mode(const vexa_camstate& camera, int32_t code, int ordinal = 1) {
  return camera.m_modePatterns[static_cast<size_t>(*slot_of_mode(code, ordinal))];
}

// Sets the camera up (after the identification answers that `prepare` gives it) and checks that it
// has a timing model and a finite, ordered exposure range.
inline void expect_usable_setup(const identified& id, void (*prepare)(vexa_camstate&) = nullptr) {
  SCOPED_TRACE(std::string(id.model) + " " + id.version);
  vexa_camstate camera;
  if (prepare) prepare(camera);
  ASSERT_TRUE(identify(camera, id));
  ASSERT_NE(camera.m_timing, nullptr);
  timing_range range;
  if (camera.get_exposure_range(range)) {
    EXPECT_TRUE(std::isfinite(range.min) && std::isfinite(range.max) && std::isfinite(range.step));
    EXPECT_LE(range.min, range.max);
  }
  double rounded = 0;
  if (camera.round_exposure(range.max, rounded)) {
    EXPECT_TRUE(std::isfinite(rounded));
  }
}

}  // namespace zyra::setup_test
