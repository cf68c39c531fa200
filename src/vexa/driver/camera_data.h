// Data blocks that a host pushes into a VEXA camera: the region mask of the extraction ("DXA",
// "DXC", "DXS", "DXW"), a page of the intensity lookup table ("LTD") and the data-reduction
// parameter block ("DMX").
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "vexa/driver/group_context.h"

namespace zyra {

// Writes a region mask (one byte per detector element, `width` x `height`) as the changes against
// `written`, the mask the camera last took, which the view keeps; empty when the camera holds none.
// The camera is sent only the line chunks that differ, unless `unsure`: then, as without a mask,
// it is cleared and written whole. Answers the last command, or the first refusal; a refused write
// leaves `written` as it was and sets `unsure` when there was one, since the camera may then hold
// part of each.
result write_region_mask(const group_context& context, std::span<const uint8_t> mask, int32_t width, int32_t height,
                         std::vector<uint8_t>& written, bool& unsure);

// Sends one page of a point-list lookup table from the host's block (already checked by the base
// view): ZYRAERR_INVALIDVALUE for a bad page or point count, ZYRAERR_NOTSUPPORT for the table kind.
result write_lut_page(const group_context& context, std::span<const uint8_t> block);

// Sends the data-reduction parameters through "DMX"; ZYRAERR_NOTSUPPORT without it. A block over
// 32 bytes answers ZYRA_OK and sends nothing.
result write_datareduction_parameters(const group_context& context, std::span<const uint8_t> block);

}  // namespace zyra
