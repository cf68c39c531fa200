// The image-processing switch "IPR" of the accumulating cameras (type 100). While the camera
// accumulates ('I') it reads the full normal readout with its own corrections off; a trigger mode,
// a binning or a capture mode that needs the plain image switches it off ('F') and gives the
// subarray readout and the corrections back, and the way back switches it on again. The sends go
// in the order given and stop at the first refused one, whose code is the answer.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "vexa/driver/group_context.h"

namespace zyra {

// One send on the way back to accumulation.
enum class ipr_step : uint8_t {
  smd_normal,      // "SMD" 'N': the full readout
  acn_zero,        // "ACN" 0
  bgc_off,         // "BGC" 'F': no background subtraction
  shc_off,         // "SHC" 'F': no shading correction
  amd_normal,      // "AMD" 'N': the internal trigger
  ipr_accumulate,  // "IPR" 'I'
};

// Back to accumulation after a binning or capture-mode change.
inline constexpr ipr_step k_accumulate_again[] = {ipr_step::smd_normal, ipr_step::acn_zero, ipr_step::bgc_off,
                                                  ipr_step::shc_off, ipr_step::ipr_accumulate};
// Back to accumulation when the trigger returns to internal: the mode letter goes just before.
inline constexpr ipr_step k_accumulate_on_internal_trigger[] = {ipr_step::smd_normal, ipr_step::bgc_off,
                                                                ipr_step::shc_off,    ipr_step::acn_zero,
                                                                ipr_step::amd_normal, ipr_step::ipr_accumulate};
// The corrections off for the full readout, without switching.
inline constexpr ipr_step k_full_readout_without_corrections[] = {ipr_step::smd_normal, ipr_step::acn_zero,
                                                                  ipr_step::bgc_off, ipr_step::shc_off};

result send_ipr_sequence(const group_context& context, std::span<const ipr_step> steps);

// With SUBARRAY MODE on, the subarray readout comes back: "SMD" 'A' (after "SPX" 1) when the
// partial subarray is valid, else 'N', stored to go out with the next transfer.
result store_subarray_readout(const group_context& context);

// The corrections the host asked for come back: "BGC" 'O' when SUBTRACT was asked on, "SHC" 'O'
// when SHADING CORRECTION was.
result restore_requested_corrections(const group_context& context);

// "IPR" 'F', then the subarray readout and the requested corrections.
result leave_accumulation(const group_context& context);

}  // namespace zyra
