#include <gtest/gtest.h>

#include "sheet_fixture.h"

namespace zyra::area_and_tdi_sweep_tests {
namespace {

using namespace sheet_test;

struct simulated_camera {
  int32_t type;
  const char* model;
  const char* firmware;
  camera_answers answers;
};

// Every camera type of the TDI, Z6121, Z6123, Z6125, Z6115, Z6116 and Z6120 families, in the
// models and firmware of the simulated cameras.
const simulated_camera k_cameras[] = {
    {81, "Z50101-201", "1.00", {}},
    {83, "Z50101-506", "1.0", {}},
    {92, "Z50101-506", "1.1", {}},
    {92, "Z50101-516", "1.00", {}},
    {87, "Z50101-520", "2.10", {}},
    {88, "Z50101-527", "1.00", {}},
    {89, "Z50101-528", "1.00", {}},
    {91, "Z50101-401", "0.90", {}},
    {91, "Z50101-401", "0.90a", {}},
    {90, "Z50101-401", "2.30", {}},
    {93, "Z50101-701A", "1.00", {}},
    {93, "Z50101-701B", "1.11", {}},
    {94, "Z50101-801", "1.00", {}},
    {95, "Z50101-A01", "1.00", {}},
    {96, "Z50101-C01", "1.00", {.width = 4096}},
    {97, "Z50101-E01", "1.00", {.width = 2048}},
    {98, "Z50101JIG", "1.00", {.unit = "Z50101-511"}},
    {98, "Z50101JIG", "1.00", {.unit = "Z50101-512"}},
    {49, "Z6115-21C", "1.00", {}},
    {49, "Z6115-22C", "1.00", {.option = "T"}},
    {49, "Z6115S-026924", "1.00", {}},
    {50, "Z6115-0586", "1.00", {}},
    {51, "Z6115-53C", "1.00", {}},
    {52, "Z6116-01", "1.00", {}},
    {53, "Z6116-02", "2.0K", {.info = "AB-%CD-EF"}},
    {54, "Z6116-03", "1.00", {.option = "T"}},
    {54, "Z6116-03", "1.00", {}},
    {55, "Z6116-11", "1.00", {}},
    {56, "Z6116-12", "1.2D", {}},
    {57, "Z6116-13", "1.0", {}},
    {58, "Z6116-13", "2.0", {.cooling = "W"}},
    {59, "Z6116-14", "1.09", {}},
    {59, "Z6116-14", "1.1", {}},
    {59, "Z6116-53", "1.1", {}},
    {60, "Z6116-14S", "1.00", {}},
    {61, "Z6116-15S", "1.00", {}},
    {62, "Z6116-16", "1.00", {}},
    {63, "Z6116-23", "1.00", {}},
    {64, "Z6116-50", "1.00", {}},
    {65, "Z6116-51", "1.00", {.option = "M"}},
    {66, "Z6116-54", "1.00", {}},
    {67, "Z6116-56", "1.00", {}},
    {68, "Z6116-90", "1.00", {}},
    {70, "Z6120-007", "1.00", {}},
    {71, "Z6121-001", "1.00", {}},
    {71, "Z6121-001", "1.2", {}},
    {71, "Z6121-024", "1.1", {}},
    {71, "Z6121-024", "1.2", {}},
    {71, "Z6121-510", "1.00", {.org = "Z6121-024"}},
    {72, "Z6121-124", "1.09", {}},
    {72, "Z6121-124", "1.4", {}},
    {72, "Z6121-124A-06R212", "1.00", {}},
    {73, "Z6121-201-07W220", "1.04", {}},
    {73, "Z6121-221", "2.13", {}},
    {74, "Z6121-502", "1.00", {}},
    {74, "Z6121-511", "3.13", {}},
    {74, "Z6121-511", "3.14", {}},
    {74, "Z6121-512", "1.00", {}},
    {75, "BOARD01", "1.00", {}},
    {76, "BOARD02", "1.00", {}},
    {77, "Z6123-01", "1.00", {}},
    {78, "Z6123-900", "1.00", {}},
    {79, "Z6125-69", "1.00", {}},
    {79, "Z6125-7A", "1.00", {}},
    {80, "Z6125-49", "1.00", {}},
    {82, "Z50101-504", "1.00", {}},
    {84, "Z50101-510", "1.00", {}},
    {82, "Z50101-512", "1.00", {}},
    {85, "Z50101-515", "1.00", {}},
    {86, "Z50101-518", "2.1", {}},
};

TEST(area_and_tdi_sweep, every_type_sets_up_with_a_finite_exposure_range_in_each_mode_letter) {
  for (const simulated_camera& sim : k_cameras) {
    auto camera = set_up(sim.type, sim.model, sim.firmware, sim.answers);
    SCOPED_TRACE(std::string(sim.model) + " " + sim.firmware);
    EXPECT_EQ(camera->m_typeCode, sim.type);
    if (!camera->m_timing) continue;
    expect_finite_exposure(*camera, "as set up");
    for (char amd : {'N', 'T', 'E', 'S'}) {
      if (!camera->m_cmdAMD.is_allowed(amd)) continue;
      camera->m_cmdAMD.store_value(amd);
      expect_finite_exposure(*camera, "in each acquisition mode");
    }
  }
}

}  // namespace
}  // namespace zyra::area_and_tdi_sweep_tests
