// How a requested subarray reaches the camera's commands. A model reads its window in one of a few
// ways, chosen by its horizontal and vertical readout-area classes: as pending "SHO"/"SHW" and
// "SVO"/"SVW" values that go out with the other pending commands, as a region label sent with
// "SHA" or "SVA", as an offset and a width sent at once in the order that keeps the window valid,
// or as the two-view region commands "SDH" and "SDV". Beside these, the partial area, the
// grabber's full-width item and the exposure counts that follow a change of the readout format.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "vexa/driver/group_context.h"

namespace zyra {

// The horizontal window (sensor pixels). Sends stop at the first refused one and answer it.
result apply_subarray_h(const group_context& context, int32_t hpos, int32_t hsize);
// The vertical window (sensor lines).
result apply_subarray_v(const group_context& context, int32_t vpos, int32_t vsize);
// The horizontal windows of the two views of a split-view model; both views share the first
// view's width. ZYRAERR_INVALIDSUBARRAY, with nothing sent, when a view runs past the sensor.
result apply_split_subarray_h(const group_context& context, int32_t hpos1, int32_t hpos2, int32_t hsize1,
                              int32_t hsize2);
// The vertical windows of the two views of a split-view model.
result apply_split_subarray_v(const group_context& context, int32_t vpos1, int32_t vpos2, int32_t vsize1,
                              int32_t vsize2);
// The partial area of the models that read one band of lines; ZYRAERR_NOTSUPPORT on the others.
result set_partial_area_v(const group_context& context, int32_t vpos, int32_t vsize);
// The lines of the band that a line-scan model reads as its whole area: the largest line bundle,
// which may far exceed the sensor, cut to the sensor's height.
int32_t partial_area_height(const vexa_camstate& camera);
// SUBARRAY VPOS and VSIZE lie within the partial-area commands' ranges (readout class 32 only).
bool is_partial_subarray_valid(const group_context& context);
// Realigns the horizontal subarray properties and commands to the steps of a format that counts
// pixels in pairs (the extra pixel type), once the image format is settled.
result fit_subarray_horizontal(const group_context& context);
// Tells the grabber whether the frame it receives spans the full width; the grabber's answer.
result update_fullwidth_grabber_item(const group_context& context);
// Sends the exposure again in the counts of the new readout after a binning or subarray change.
result reapply_exposure_counts(const group_context& context);

// A window folded about the sensor's centre line, as the two halves of a symmetric sensor read it:
// the offsets of view 1 and view 2 counted from their outer edges, and the lines each reads.
struct folded_window {
  int32_t firstOffset = 0;
  int32_t secondOffset = 0;
  int32_t size = 0;
};
folded_window fold_about_centre(int32_t half, int32_t vpos, int32_t vsize);

}  // namespace zyra
