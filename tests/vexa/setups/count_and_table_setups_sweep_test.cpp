// Every camera of the VEXA2, Z6102, Z6101-95, Z6105, Z6113 and Z6118 families sets up and offers an
// exposure range a host can use.
#include <gtest/gtest.h>

#include <cmath>

#include "identified_camera.h"

namespace zyra::count_and_table_setups_sweep_tests {
namespace {

using namespace identified_setup;

// Rows that share a type differ in model text, firmware or sensor size, because a setup may branch
// on those too: type 30 appears with one model text at "2.10" and "3.00" and expects a different
// size for each. A field left out keeps the default of identified_camera, so the version is null,
// and a width or height of 0 makes set_up skip the size report, leaving the setup to work without
// that answer.
constexpr identified_camera k_cameras[] = {
    {.type = 9, .model = "Z6101-98"},
    {.type = 10, .model = "Z6101-98-24KA", .width = 1344, .height = 1024},
    {.type = 10, .model = "Z6102-22-46F", .width = 1024, .height = 1024},
    {.type = 11, .model = "Z6102-52-12WDS", .width = 1344, .height = 1024},
    {.type = 12, .model = "Z6101-98-24LA", .width = 1344, .height = 1024},
    {.type = 13, .model = "Z6101-98-24LW", .width = 1344, .height = 1024},
    {.type = 13, .model = "Z6101-64-24W", .width = 1344, .height = 1024},
    {.type = 14, .model = "Z6101-98-24KA2", .width = 1344, .height = 1024},
    {.type = 15, .model = "Z6101-98-24KW2", .width = 1344, .height = 1024},
    {.type = 15, .model = "Z6101-98-26KW2-07U796", .width = 2048, .height = 2048},
    {.type = 16, .model = "Z6101-98-24LA2", .width = 1344, .height = 1024},
    {.type = 17, .model = "Z6101-98-24LW2", .version = "2.1", .width = 1344, .height = 1024},
    {.type = 18, .model = "Z6101-98ER"},
    {.type = 19, .model = "Z6101-98EW"},
    {.type = 20, .model = "Z6101-98HR", .version = "1.0A"},
    {.type = 20, .model = "Z6101-98HR", .version = "1.0B"},
    {.type = 20, .model = "Z6102-41SF-09C355", .version = "1.1"},
    {.type = 22, .model = "Z6101-98XAF", .width = 1024, .height = 1024},
    {.type = 23, .model = "Z6101-98XAR", .width = 1024, .height = 1024},
    {.type = 24, .model = "Z6101-98XAS", .width = 1024, .height = 1024},
    {.type = 25, .model = "Z6102-20"},
    {.type = 25, .model = "Z6102-51-10"},
    {.type = 26, .model = "Z6102-80"},
    {.type = 26, .model = "Z6102-85"},
    {.type = 26, .model = "Z6103-80"},
    {.type = 27, .model = "Universal"},
    {.type = 28, .model = "Z6102-52-12DS", .width = 1024, .height = 1024},
    {.type = 29, .model = "Z6102-52-12WD", .width = 1024, .height = 1024},
    {.type = 30, .model = "Z6102-22-26WDS", .width = 1024, .height = 1024},
    {.type = 30, .model = "Z6102-51-24WDS-08Z058", .version = "2.10", .width = 1744, .height = 1648},
    {.type = 30, .model = "Z6102-51-24WDS-08Z058", .version = "3.00", .width = 1232, .height = 1136},
    {.type = 31, .model = "Z6102-20-24WDS", .width = 4096, .height = 4096},
    {.type = 1, .model = "Z6101-95"},
    {.type = 2, .model = "Z6101-95-12NR"},
    {.type = 2, .model = "Z6101-95-12SC"},
    {.type = 3, .model = "Z6101-95-10NRK"},
    {.type = 4, .model = "Z6101-95-12ER"},
    {.type = 4, .model = "Z6101-95-12ERPT"},
    {.type = 5, .model = "Z6101-95-12E03"},
    {.type = 6, .model = "Z6101-95-12HR"},
    {.type = 8, .model = "Z6101-95-12ERSP1"},
    {.type = 35, .model = "Z6105"},
    {.type = 36, .model = "Z6105-10-12NRK"},
    {.type = 41, .model = "Z6113-05C", .version = "1.2"},
    {.type = 41, .model = "Z6113-05C", .version = "1.3"},
    {.type = 42, .model = "Z6113-01"},
    {.type = 43, .model = "Z6113-00C"},
    {.type = 44, .model = "Z6113-53-15C"},
    {.type = 45, .model = "Z6113-50C"},
    {.type = 46, .model = "Z6113-16C"},
    {.type = 47, .model = "Z6113-05C-forQRT"},
    {.type = 69, .model = "Z6118-10"},
};

// The types that the driver serves without a timing model of their own.
bool has_no_timing_model(int32_t type) {
  // Each of these six types also has a row in k_cameras, so the sweep meets both outcomes of the
  // timing check. A type that gains or loses a timing model has to be moved in or out of this
  // list.
  for (int32_t untimed : {5, 8, 27, 36, 43, 69}) {
    if (type == untimed) return true;
  }
  return false;
}

// Each camera goes through the same order: setup, defaults, range query, then rounding and
// stepping inside that range. The defaults come before the query so that the range is asked of a
// camera whose number and letter commands already hold values.
TEST(count_and_table_setups, every_camera_sets_up_with_a_finite_exposure_range) {
  for (const identified_camera& id : k_cameras) {
    SCOPED_TRACE(std::string(id.model) + " type " + std::to_string(id.type));
    bool accepted = false;
    auto camera = set_up(id, &accepted);
    // A refused setup ends the whole test here, not just this row, so the cameras after it in the
    // table are not checked in that run.
    ASSERT_TRUE(accepted);
    EXPECT_EQ(camera->m_typeCode, id.type);
    // Comparing two bools checks both directions: a listed type that has a model fails, and so
    // does an unlisted type without one.
    EXPECT_EQ(camera->m_timing == nullptr, has_no_timing_model(id.type));
    take_defaults(*camera);
    timing_range range;
    bool answered = camera->get_exposure_range(range);
    // This stands before the early exit on purpose: a camera without a timing model may decline to
    // answer, yet the range it leaves behind must still hold finite numbers.
    EXPECT_TRUE(std::isfinite(range.min) && std::isfinite(range.max) && std::isfinite(range.step));
    if (!camera->m_timing) continue;
    EXPECT_TRUE(answered);
    EXPECT_LE(range.min, range.max);
    // Rounding and stepping stay finite from one end of the range to the other.
    for (double time : {range.min, (range.min + range.max) / 2, range.max}) {
      // Rounding may be declined by returning false; the result is judged only when the call
      // reports success.
      double rounded = 0;
      if (camera->round_exposure(time, rounded)) {
        EXPECT_TRUE(std::isfinite(rounded)) << time;
      }
      for (int32_t step : {-1, 1}) {
        // step_exposure changes its argument in place, so each direction starts from a fresh copy;
        // otherwise the step of +1 would begin where the step of -1 ended. At range.min the
        // downward step, and at range.max the upward one, may be declined.
        double stepped = time;
        if (camera->step_exposure(stepped, step)) {
          EXPECT_TRUE(std::isfinite(stepped)) << time;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zyra::count_and_table_setups_sweep_tests
