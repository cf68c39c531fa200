// The simulated sensors that their bridge describes: record, description and the trigger codes
// each bridge takes.
#include "sim/cameras/described_sensor.h"

namespace zyra::sim {

namespace {

// Record trigger bits: any bit offers internal; 0x4 software, 0x8 edge, 0x10 level, 0x20 sync
// readout, 0x40 start by software, 0x80 external start, 0x100 and 0x200 TDI.
constexpr uint32_t k_area_triggers = 0x4 | 0x8;
constexpr uint32_t k_line_triggers = 0x4 | 0x8 | 0x100 | 0x200;

const described_model k_models[] = {
    {.description = "Vantrel,Z6119-10,1.00,2.1,x,10001",
     .width = 1024,
     .height = 1024,
     .bits = 12,
     .triggerCaps = k_area_triggers,
     .triggerCodes = {1, 2, 3}},
    // Its bridge takes every area code, for a record that offers more triggers than its own.
    {.description = "Vantrel,Z6126,1.00,2.1,x,10002",
     .width = 1536,
     .height = 1536,
     .triggerCaps = k_area_triggers,
     .triggerCodes = {1, 2, 3, 4, 5, 6, 7}},
    {.description = "Vantrel,Z6127,1.00,2.1,x,10003",
     .width = 1360,
     .height = 1024,
     .triggerCaps = k_area_triggers,
     .triggerCodes = {1, 2, 3, 5}},
    {.description = "Vantrel,Z6128DK-21,1.00,2.1,x,10004",
     .width = 2304,
     .height = 2304,
     .triggerCaps = k_area_triggers,
     .triggerCodes = {1, 2, 3, 5}},
    {.description = "Vantrel,Z6128DT-11,1.00,2.1,x,10005",
     .width = 1020,
     .height = 1020,
     .triggerCaps = k_area_triggers,
     .triggerCodes = {1, 2, 3, 5}},
    // A model no built-in row names: the registry calls it a colour sensor.
    {.description = "Vantrel,Z7000-01,1.00,2.1,x,10006",
     .width = 1024,
     .height = 768,
     .bits = 12,
     .binningCaps = 0x2,
     .triggerCaps = 0,
     .triggerCodes = {1, 2, 3}},
    {.description = "Vantrel,Z6120-931,1.50,2.1,x,10007",
     .width = 2048,
     .height = 4,
     .bits = 12,
     .triggerCaps = k_line_triggers,
     .lineBundle = 0x4,
     .lineBundleHeights = 0x4,
     .multilineRows = 4,
     .coolingCaps = 0x7,
     .triggerCodes = {1, 2, 3, 8, 9},
     .tdiCodes = {8, 9}},
    {.description = "Vantrel,Z6120-931,2.02,2.1,x,10008",
     .width = 2048,
     .height = 4,
     .bits = 12,
     .triggerCaps = k_line_triggers,
     .lineBundle = 0x4,
     .multilineRows = 9,
     .multilineOffset = 2,
     .multilineExtra = 2,
     .targetMax = 0,
     .targetMin = -30,
     .coolingCaps = 0x7,
     .exposureLimits = std::array<double, 3>{0.00001, 1, 0.000001},
     .triggerCodes = {1, 2, 3, 8, 9},
     .tdiCodes = {8, 9}},
    {.description = "Vantrel,Z50112-501,1.00,2.1,x,10009",
     .width = 1024,
     .height = 1024,
     .bits = 14,
     .binningCaps = 0x6,
     .triggerCaps = k_area_triggers | 0x10,
     .multiFrameMax = 4,
     .lutPages = 3,
     .bitDepthMask = 0x9,
     .triggerCodes = {1, 2, 3, 4}},
    {.description = "Vantrel,Z50112-502,1.00,2.1,x,10010",
     .width = 1024,
     .height = 1024,
     .bits = 14,
     .triggerCaps = k_area_triggers,
     .triggerCodes = {1}},
    {.description = "Vantrel,Z50112-503,2.05,2.1,x,10011",
     .width = 1360,
     .height = 1024,
     .bits = 12,
     .exposureStep = 1,
     .microseconds = true,
     .exposureCaps = 4,
     .coolingCaps = 0x7,
     .exposureLimits = std::array<double, 3>{0.0005, 5, 0.000001},
     .triggerCodes = {1}},
};

}  // namespace

std::span<const described_model> described_models() { return k_models; }

const described_model* find_described_model(std::string_view modelField, std::string_view version) {
  for (const described_model& model : k_models) {
    const std::string_view text = model.description;
    const std::size_t first = text.find(',');
    const std::size_t second = text.find(',', first + 1);
    const std::size_t third = text.find(',', second + 1);
    if (text.substr(first + 1, second - first - 1) != modelField) continue;
    if (!version.empty() && text.substr(second + 1, third - second - 1) != version) continue;
    return &model;
  }
  return nullptr;
}

}  // namespace zyra::sim
