/*
 * Two constant tables give the CoaXPress and the USB 3 models their settings, and a lookup
 * function for each searches its table by model pattern. The result points to a row of the table,
 * so callers share rows they can neither change nor free. The lists inside the rows are spans over
 * the arrays declared first, which have static storage and so outlive each lookup.
 */
#include "linesensor/gen2iidc2/model_settings.h"

namespace zyra {
namespace {

constexpr const char* k_limitedVersions[] = {"1.00.00"};
// The Z50161-901 row leaves this list out while Z50161-* has it, so with the two rows swapped the
// exact model would be offered contrast gains.
constexpr double k_contrastGains[] = {0.0625, 0.125, 0.25, 0.5, 1, 2, 4, 8};
constexpr double k_rtgcIntervals[] = {1, 3, 5, 10};
constexpr double k_multiLineHeights[] = {1, 2, 8};
constexpr double k_multiLineHeightsZ50196[] = {1, 4};

// The two interval flags are the bits that rounds_on_interval_grid and snaps_line_interval test in
// the CoaXPress view.
constexpr coax_model_row k_coaxModels[] = {
    {.pattern = "Z50173-*",
     .modelFlags = coax_model_flag::packed12_variant | coax_model_flag::cooler_from_status |
                   coax_model_flag::interval_grid | coax_model_flag::interval_snapping,
     .limitedVersions = k_limitedVersions,
     .unitAligned = 1,
     .linesPerFrame = 1024,
     .stopDelayMs = 190,
     .stamps = true},
};

// Besides the gap correction, the family bit makes write_readout_direction apply the subarray
// again and turn OUTPUT DATA ORIENTATION.
constexpr uint32_t k_multiLineFlags = usb_model_flag::gap_correction | usb_model_flag::multi_line_family;

// The first matching row holds, so the exact model stands before its family.
constexpr usb_model_row k_usbModels[] = {
    {.pattern = "Z50161-901",
     .usbFlags = usb_model_flag::gap_correction,
     .unitAligned = 1,
     .rtgcIntervals = k_rtgcIntervals,
     .limitedVersions = k_limitedVersions},
    {.pattern = "Z50161-*",
     .usbFlags = usb_model_flag::gap_correction,
     .unitAligned = 1,
     .contrastGains = k_contrastGains,
     .rtgcIntervals = k_rtgcIntervals,
     .limitedVersions = k_limitedVersions},
    {.pattern = "Z50122-*",
     .unitAligned = 1,
     .contrastGains = k_contrastGains,
     .rtgcIntervals = k_rtgcIntervals,
     .limitedVersions = k_limitedVersions},
    {.pattern = "Z50196-*",
     .usbFlags = k_multiLineFlags,
     .unitAligned = 0,
     .rtgcIntervals = k_rtgcIntervals,
     .multiLineHeights = k_multiLineHeightsZ50196,
     .limitedVersions = k_limitedVersions},
    {.pattern = "Z50190-*",
     .usbFlags = k_multiLineFlags,
     .unitAligned = 1,
     .rtgcIntervals = k_rtgcIntervals,
     .multiLineHeights = k_multiLineHeights,
     .limitedVersions = k_limitedVersions},
    {.pattern = "Z50195-*",
     .usbFlags = k_multiLineFlags,
     .unitAligned = 1,
     .rtgcIntervals = k_rtgcIntervals,
     .multiLineHeights = k_multiLineHeights,
     .limitedVersions = k_limitedVersions},
    {.pattern = "Z50208-*",
     .usbFlags = k_multiLineFlags,
     .unitAligned = 1,
     .rtgcIntervals = k_rtgcIntervals,
     .multiLineHeights = k_multiLineHeights,
     .limitedVersions = k_limitedVersions},
};

}  // namespace

const coax_model_row* find_coax_model(std::string_view model) {
  return find_model_row(std::span<const coax_model_row>(k_coaxModels), model, nullptr);
}

const usb_model_row* find_usb_model(std::string_view model) {
  return find_model_row(std::span<const usb_model_row>(k_usbModels), model, nullptr);
}

}  // namespace zyra
