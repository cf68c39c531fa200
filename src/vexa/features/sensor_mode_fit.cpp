/*
 * Fits a camera's window, delays and output triggers to the readout that a sensor-mode switch has
 * just left behind. The entry function takes the effective "AMD" letter and the type code once,
 * and these two pick the subarray routine and the kind of delay. The subarray goes first, then the
 * delay, then the output triggers. Delay and trigger sends land in the caller's record, while the
 * subarray sends drop their results and raise change marks instead, so the properties are rebuilt
 * from what the camera holds. The requested values come from the aux values of the device
 * properties or of their view copies.
 */
#include "vexa/features/sensor_mode_fit.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/whole_number.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/output_trigger_refit.h"
#include "vexa/features/subarray_commands.h"

namespace zyra {
namespace {

namespace smode = propvalue::sensor_mode;

constexpr int32_t k_typeSplitFrame = 102;
constexpr int32_t k_typeSplitLine = 105;
constexpr int32_t k_typeLightSheet = 118;
constexpr int32_t k_programmableKind = 3;
constexpr int32_t k_sourceHsync = 4;
constexpr int32_t k_sourceVsync = 3;
// The numbers of "VS" and "HS" have to stay equal to k_sourceVsync and k_sourceHsync, because
// refit_output_triggers picks the text to send by those two values.
constexpr cmdtextvalue k_outputSources[] = {{"I", 1}, {"RE", 2}, {"VS", 3}, {"HS", 4}, {"T", 6}};

// Positions go down to a multiple of the unit: 1030 with unit 8 gives 1024. A unit of 0 or 1
// leaves the value alone, which also keeps the division from a zero unit.
int32_t lower_to(int32_t value, int32_t unit) { return unit > 1 ? value / unit * unit : value; }
// Sizes go up instead, so a window never gets smaller than asked by rounding: 1030 with unit 8
// gives 1032, and 1024 stays 1024.
int32_t raise_to(int32_t value, int32_t unit) { return unit > 1 ? (value + unit - 1) / unit * unit : value; }
// A command without a range counts as step 1, which lower_to and raise_to take as "do not round".
int32_t step_of(const cmd_long& cmd) {
  const std::optional<cmd_long::range> range = cmd.get_range();
  return range ? range->step : 1;
}
// Callers use entry 0 as the step of a position and entry 2 as the step of a size.
int32_t sdhv_step(const cmd_SDHV& cmd, int index) {
  const std::optional<cmd_SDHV::entry> entry = cmd.get_entryrange(index);
  return entry ? entry->step : 1;
}

struct requested_window {
  int32_t hpos = 0;
  int32_t hsize = 0;
  int32_t vpos = 0;
  int32_t vsize = 0;
};

// Falls back to the device property when the model has no view copies or this copy is null;
// device_requested in turn gives 0 for a property that does not exist.
double requested_of(const view_copies& copies, zyra_property* copy, const group_context& context, size_t index) {
  return copies.exist() && copy != nullptr ? copy->get_aux_value() : device_requested(context, index);
}

result refit_two_view(const group_context& context, bool horizontal_split) {
  const view_copies hpos = view_copies_of(context, view_copy_block::subarray_hpos);
  const view_copies hsize = view_copies_of(context, view_copy_block::subarray_hsize);
  const view_copies vpos = view_copies_of(context, view_copy_block::subarray_vpos);
  const view_copies vsize = view_copies_of(context, view_copy_block::subarray_vsize);
  // Takes the requested value of a copy, not its current one, and reads a missing copy as 0. It is
  // called only after the rebuild below, so it sees the regions that the rebuild may have filled
  // in.
  const auto aux = [](zyra_property* p) { return p == nullptr ? 0 : truncated_int(p->get_aux_value()); };
  // The two-view regions come from the binning group's offer; before its first build there is none.
  if (vpos.both != nullptr && !vpos.both->has_default())
    rebuild_group_attributes(context, feature_slot::binning, prop_group::subarray);
  // The two views may start at different positions but share one size, so the size of the "both"
  // copy is passed twice. Without a horizontal split the device window is used, as both views then
  // have the same columns.
  if (horizontal_split) {
    ZYRA_TRY(apply_split_subarray_h(context, aux(hpos.first), aux(hpos.second), aux(hsize.both), aux(hsize.both)));
  } else {
    ZYRA_TRY(apply_subarray_h(context, truncated_int(device_requested(context, prop_index::subarray_hpos)),
                              truncated_int(device_requested(context, prop_index::subarray_hsize))));
  }
  return apply_split_subarray_v(context, aux(vpos.first), aux(vpos.second), aux(vsize.both), aux(vsize.both));
}

// The single-view window, snapped to the units of the new readout.
requested_window snapped_window(const group_context& context, int32_t amd) {
  const vexa_camstate& camera = context.camera;
  const view_copies vpos = view_copies_of(context, view_copy_block::subarray_vpos);
  const view_copies vsize = view_copies_of(context, view_copy_block::subarray_vsize);
  // Only this type takes the vertical request from its single-view copies; the horizontal request
  // comes from the device property for each type that gets here.
  const bool single_copies = camera.m_typeCode == k_typeSplitLine;
  requested_window w{
      .hpos = truncated_int(device_requested(context, prop_index::subarray_hpos)),
      .hsize = truncated_int(device_requested(context, prop_index::subarray_hsize)),
      .vpos = truncated_int(single_copies ? requested_of(vpos, vpos.single, context, prop_index::subarray_vpos)
                                          : device_requested(context, prop_index::subarray_vpos)),
      .vsize = truncated_int(single_copies ? requested_of(vsize, vsize.single, context, prop_index::subarray_vsize)
                                           : device_requested(context, prop_index::subarray_vsize))};
  const bool line = amd == 'L';
  const std::optional<cmd_long::range> spx = camera.m_cmdSPX.get_range();
  // In the 'L' readout columns need no rounding. Otherwise the unit is the largest "SPX" value, or
  // the present one when no range is known: with 4, position 1030 becomes 1028 and size 1030
  // becomes 1032.
  const int32_t hunit = line ? 1 : spx ? spx->max : camera.m_cmdSPX.get_adjustedvalue();
  // The vertical steps belong to the command pair that the readout uses: "SVO" and "SVW" for 'L',
  // the entries of "SDV" otherwise.
  const int32_t vpos_unit = line ? step_of(camera.m_cmdSVO) : sdhv_step(camera.m_cmdSDV, 0);
  const int32_t vsize_unit = line ? step_of(camera.m_cmdSVW) : sdhv_step(camera.m_cmdSDV, 2);
  w.hpos = lower_to(w.hpos, hunit);
  w.hsize = raise_to(w.hsize, hunit);
  w.vpos = lower_to(w.vpos, vpos_unit);
  w.vsize = raise_to(w.vsize, vsize_unit);
  return w;
}

void refit_subarray_split(const group_context& context, int32_t mode, int32_t amd, bool apply_flag) {
  vexa_camstate& camera = context.camera;
  const zyra_property* views = context.property(prop_index::number_of_view);
  // The split-view mode alone is not enough: a camera whose view count is absent or unreadable is
  // fitted as a single view.
  const bool two_views = mode == smode::split_view && views != nullptr && views->is_readable();
  if (two_views) {
    refit_two_view(context, false).ignore();  // the binning group shows what the camera took
    context.changes.raise(prop_group::subarray);
    return;
  }
  const requested_window w = snapped_window(context, amd);
  // The snapped window is stored before anything is sent, so the device properties hold it even on
  // the path below that sends nothing.
  force_device_value(context, prop_index::subarray_hpos, w.hpos);
  force_device_value(context, prop_index::subarray_hsize, w.hsize);
  force_device_value(context, prop_index::subarray_vpos, w.vpos);
  force_device_value(context, prop_index::subarray_vsize, w.vsize);
  if (camera.m_typeCode == k_typeSplitFrame) {
    if (!apply_flag) return;
    apply_subarray_v(context, w.vpos, w.vsize).ignore();  // the binning group shows what the camera took
    context.changes.raise(prop_group::subarray);
    return;
  }
  const result applied = apply_subarray_v(context, w.vpos, w.vsize);
  context.changes.raise(prop_group::subarray);
  // Rounding the size up can push the window past the right edge: 1028 + 1032 = 2060 does not fit
  // a width of 2048. The sum is made in 64 bits so that it cannot overflow. Such a window, or a
  // refused vertical send, leads to the subarray being switched off below.
  if (applied.succeeded() && int64_t{w.hpos} + w.hsize <= camera.m_sensorWidth) return;
  if (device_int(context, prop_index::subarray_mode) == propvalue::off_on::on) {
    force_device_value(context, prop_index::subarray_mode, propvalue::off_on::off);
  }
  // 'W' must not stay once the window is given up, so the letter goes back to the one for the
  // binning: 'N' at binning 1, 'S' for other values.
  if (letter_is(camera.m_cmdSMD, 'W')) {
    const int32_t letter = device_requested(context, prop_index::binning) != 1 ? 'S' : 'N';
    context.commands.set_command_char(camera.m_cmdSMD, letter).ignore();  // the subarray is off either way
  }
}

void refit_subarray_light_sheet(const group_context& context, int32_t mode, int32_t amd) {
  const vexa_camstate& camera = context.camera;
  // These two letters read out two views side by side, so both get a horizontal and a vertical
  // region of their own and the single-view fit is skipped.
  if (amd == 'W' || amd == 'D') {
    refit_two_view(context, true).ignore();  // the binning group shows what the camera took
    context.changes.raise(prop_group::subarray | prop_group::system);
    return;
  }
  const auto single = [&](view_copy_block block, size_t index) {
    const view_copies copies = view_copies_of(context, block);
    return truncated_int(requested_of(copies, copies.single, context, index));
  };
  requested_window w{.hpos = single(view_copy_block::subarray_hpos, prop_index::subarray_hpos),
                     .hsize = single(view_copy_block::subarray_hsize, prop_index::subarray_hsize),
                     .vpos = single(view_copy_block::subarray_vpos, prop_index::subarray_vpos),
                     .vsize = single(view_copy_block::subarray_vsize, prop_index::subarray_vsize)};
  const bool progressive = mode == smode::progressive;
  const std::optional<cmd_SDHV::entry> sdh = camera.m_cmdSDH.get_entryrange(2);
  const std::optional<cmd_long::range> shw = camera.m_cmdSHW.get_range();
  // The right limit comes from the command that will carry the width, "SHW" in the progressive
  // mode and "SDH" otherwise; the sensor width stands in when that command tells no range.
  const int32_t hmax = progressive ? (shw ? shw->max : camera.m_sensorWidth) : (sdh ? sdh->max : camera.m_sensorWidth);
  w.hpos = lower_to(w.hpos, progressive ? step_of(camera.m_cmdSHO) : sdhv_step(camera.m_cmdSDH, 0));
  w.hsize = raise_to(w.hsize, progressive ? step_of(camera.m_cmdSHW) : sdhv_step(camera.m_cmdSDH, 2));
  w.vpos = lower_to(w.vpos, progressive ? step_of(camera.m_cmdSVO) : sdhv_step(camera.m_cmdSDV, 0));
  w.vsize = raise_to(w.vsize, progressive ? step_of(camera.m_cmdSVW) : sdhv_step(camera.m_cmdSDV, 2));
  // A window that is too far right is moved and keeps its size: with a limit of 2048, position
  // 1800 and size 512 become position 1536. This has to follow the rounding, which may itself have
  // enlarged the size.
  if (int64_t{w.hpos} + w.hsize > hmax) w.hpos = hmax - w.hsize;
  // The binning group shows what the camera took.
  if (apply_subarray_h(context, w.hpos, w.hsize).succeeded()) apply_subarray_v(context, w.vpos, w.vsize).ignore();
  context.changes.raise(prop_group::subarray);
}

void send_line_delay(const group_context& context, send_record& record) {
  vexa_camstate& camera = context.camera;
  double li = 0;
  // Without a positive line interval no delay can be turned into lines, so nothing is sent and the
  // divisions below are never by zero.
  if (!camera.m_cmdOPH.is_writable() || !camera.get_lineinterval(li) || li <= 0) return;
  const int32_t second = camera.m_cmdOPH.get_adjustedvalue(1);
  int64_t lines = 0;
  if (letter_is_any(camera.m_cmdLSM, "IS")) {
    double exposure = 0;
    double line = 0;
    camera.get_exposuretime(exposure);
    camera.get_cached_linetime(line);  // no cached line adds nothing
    const double idle =
        std::max(0.0, device_requested(context, prop_index::internal_frame_interval) - (exposure + line));
    // The idle time is what the frame interval leaves after exposure and one line, rounded up to
    // lines. The second "OPH" value is taken off because it is added again below: 1 ms idle at 10
    // us a line is 100, less 8 gives 92, and with a smaller range minimum the sum is 100 again.
    lines = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(idle / li)) - second);
  } else if (!letter_is(camera.m_cmdESC, 'I')) {
    // A trigger delay is rounded up to whole lines, so 25 us at 10 us a line gives 3. When "ESC"
    // is 'I' there is no delay to add, and the count stays 0 before the floor below.
    lines = static_cast<int64_t>(std::ceil(device_requested(context, prop_index::trigger_delay) / li));
  }
  const std::optional<cmd_long::range> first = camera.m_cmdOPH.get_range(0);
  // The first value never falls below the second one or below its own range minimum.
  lines += std::max(first ? first->min : 0, second);
  const int64_t max = first ? first->max : INT32_MAX;
  // The cut to the maximum is made in 64 bits before the cast, so a long delay cannot wrap; the
  // second value is sent back unchanged.
  record.note(context.commands.set_command_pair(camera.m_cmdOPH, static_cast<int32_t>(std::min(max, lines)), second));
}

void send_trigger_delay(const group_context& context, int32_t amd, send_record& record) {
  vexa_camstate& camera = context.camera;
  if (!camera.m_cmdATD.is_writable()) return;
  // Zero is sent too when the new readout or "ESC" has no use for a delay, so that an earlier
  // delay does not stay in the camera.
  double delay = 0;
  if (!letter_is(camera.m_cmdESC, 'I') && (amd == 'E' || amd == 'S')) {
    const cmd_real::range range = camera.m_cmdATD.get_range();
    delay = device_requested(context, prop_index::trigger_delay);
    // Rounds up to the step, so 12 us at a step of 5 us becomes 15 us. The cap comes afterwards
    // because the rounding can pass the maximum.
    if (range.step > 0) delay = std::ceil(delay / range.step) * range.step;
    delay = std::min(delay, range.max);
  }
  record.note(context.commands.set_command_real(camera.m_cmdATD, delay));
}

zyra_property* element(const group_context& context, size_t head, int32_t i) {
  zyra_property* first = context.property(head);
  // Element 0 is the head property itself; higher indexes look into its list and give null past
  // the end.
  if (first == nullptr || i == 0) return first;
  const auto elements = first->elements();
  return static_cast<size_t>(i) < elements.size() ? elements[static_cast<size_t>(i)].get() : nullptr;
}

void refit_output_triggers(const group_context& context, bool line_mode, send_record& record) {
  vexa_camstate& camera = context.camera;
  // A camera whose source list has no "HS" cannot have a trigger started by HSYNC, so there is
  // nothing to refit.
  if (camera.m_cmdOTSListCh.texts().find("HS") < 0) return;
  const zyra_property* count = context.property(prop_index::number_of_output_trigger_connector);
  const int32_t connectors = count != nullptr && count->is_readable() ? count->get_int() : 1;
  const zyra_property* period = element(context, prop_index::output_trigger_period, 0);
  double li = 0;
  camera.get_lineinterval(li);
  for (int32_t i = 0; i < connectors; ++i) {
    const zyra_property* kind = element(context, prop_index::output_trigger_kind, i);
    zyra_property* source = element(context, prop_index::output_trigger_source, i);
    const zyra_property* delay = element(context, prop_index::output_trigger_delay, i);
    const bool programmable = camera.m_featureOptions.has(feature_option::hsync_every_mode) ||
                              (kind != nullptr && kind->get_int() == k_programmableKind);
    // The test is on the requested source, not the current one. Other sources do not depend on the
    // line readout and are left as they are.
    if (!programmable || source == nullptr || truncated_int(source->get_aux_value()) != k_sourceHsync) continue;
    std::optional<line_sync_limit> limit;
    // Only a line readout limits the delay; the margin is the smallest period of the first
    // connector and serves for all connectors.
    if (line_mode) limit = line_sync_limit{.line = li, .margin = period != nullptr ? period->get_min() : 0};
    // The delay, the channel selection and the source belong to one connector, so the channel is
    // held until all have gone out; another send in between could change the selection. Channels
    // count from 1, elements from 0.
    auto lock = context.commands.channel().hold();
    record.note(refit_output_trigger_delay(context, i + 1, delay != nullptr ? delay->get_aux_value() : 0, limit));
    camera.m_cmdOTSListCh.select_channel(i + 1);
    // The same request goes out as "HS" in a line readout and as "VS" in the others.
    record.note(set_text_command_from_property(context.sends, *source, camera.m_cmdOTSListCh,
                                               line_mode ? k_sourceHsync : k_sourceVsync, k_outputSources));
  }
}

}  // namespace

void refit_after_switch(const group_context& context, int32_t mode, bool sent_clean, bool apply_flag,
                        send_record& record) {
  vexa_camstate& camera = context.camera;
  const int32_t type = camera.m_typeCode;
  const int32_t amd = camera.m_cmdAMD.get_effectivevalue();
  // 'D' is a line readout for the other types but not for this one, which changes both the delay
  // command and the output-trigger source.
  const bool line_letter = type == k_typeSplitLine ? amd == 'L' : (amd == 'L' || amd == 'D');
  if (type == k_typeLightSheet) {
    refit_subarray_light_sheet(context, mode, amd);
  } else if (sent_clean) {
    refit_subarray_split(context, mode, amd, apply_flag);
  }
  // The light-sheet type is fitted even after a failed send; the other types keep their window and
  // delay until the letters went out cleanly.
  if (type == k_typeLightSheet || sent_clean) {
    if (line_letter) {
      send_line_delay(context, record);
    } else {
      send_trigger_delay(context, amd, record);
    }
    if (type == k_typeSplitFrame && camera.m_extractionLines > 0) context.changes.raise(prop_group::data_reduction);
  }
  // The output triggers are refitted after a failed send as well, going by the letter that is in
  // effect.
  const bool line_mode = line_letter || camera.m_featureOptions.has(feature_option::hsync_every_mode);
  refit_output_triggers(context, line_mode, record);
}

}  // namespace zyra
