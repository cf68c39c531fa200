/*
 * Turns a write of EXPOSURE TIME or EXPOSURE TIME CONTROL into the camera commands that carry it.
 * set_exposure_property() sorts the request by its option bits and its property; a time is
 * clamped, cut to the grabber's limit and handed to send_by_kind(), which picks a sender by the
 * camera's exposure kind. The sender converts seconds into that kind's count or grid, and many
 * step a count back when rounding took it past the limit. Unless the sender sets `answered`, the
 * property is then read back from the commands, the programmable interval is refitted and the
 * output-trigger group is raised.
 */
#include "vexa/features/exposure_set.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "base/whole_number.h"
#include "bridge/grab_object.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/exposure_update.h"
#include "vexa/features/exposure_window.h"
#include "vexa/features/shared_commands.h"
#include "vexa/timing/readout_steps.h"

namespace zyra {
namespace {

namespace etc = propvalue::exposure_time_control;
using kind = exposure_kind;

// An option packs three fields: bit 31 asks for a ratio, bits 24 to 27 hold the view and bits 0 to
// 3 the element. So 0x02000001 is view 2, element 1, and 0x80000002 is the ratio of element 2.
constexpr uint32_t k_ratioRequest = 0x80000000U;
constexpr int32_t k_viewShift = 24;
constexpr int32_t k_fieldMask = 0xF;
constexpr int32_t k_colourElements = 3;
constexpr int32_t k_microsecondsPerSecond = 1000000;
constexpr double k_estUnit = 1e-5;                      // "EST" counts 10 us
constexpr double k_aetCountSlack = 1.1920928955078125;  // x 1e-7: a count just over the grid stays on it
constexpr double k_aetCountSlackScale = 1e-7;
constexpr double k_ndReadUnit = 1e-5;
constexpr double k_ndReadMaxSlack = 5e-8;
constexpr double k_limitSlack = 1e-9;  // s: a count that lands on the grabber's limit is within it
constexpr int k_stepsDown = 8;         // a count rounded up from a time passes it by one step at most
constexpr int k_hex4Digits = 4;
constexpr cmdcharvalue k_dceTable[] = {{'F', etc::normal}, {'O', etc::dark_emulation}, {0, 0}};

// The mask after the shift also drops the sign bits that a ratio request, a negative int32_t,
// brings down with it; such a request reads as view 0 when its view bits are clear.
int32_t view_of(int32_t option) { return (option >> k_viewShift) & k_fieldMask; }
int32_t element_of(int32_t option) { return option & k_fieldMask; }
bool asks_ratio(int32_t option) { return (static_cast<uint32_t>(option) & k_ratioRequest) != 0; }
bool is(int32_t code, kind which) { return code == static_cast<int32_t>(which); }
bool readable(const zyra_property* property) { return property != nullptr && property->is_readable(); }

// Takes the count in 64 bits so that it is held to the range before it is narrowed. A range whose
// maximum lies below its minimum collapses to the minimum, because std::clamp needs ordered
// bounds; without a range the limits of int32_t apply.
int32_t clamp_to(const cmd_long& cmd, int64_t count) {
  const std::optional<cmd_long::range> range = cmd.get_range();
  const int64_t low = range ? range->min : INT32_MIN;
  const int64_t high = range ? std::max(range->min, range->max) : INT32_MAX;
  return static_cast<int32_t>(std::clamp(count, low, high));
}

// The clamp comes before the cast, since converting a double beyond the integer's range is
// undefined. 2.1 gives 3, and 1e12 gives 2147483647.
int64_t ceil_count(double x) {
  return static_cast<int64_t>(std::clamp(std::ceil(x), double{INT32_MIN}, double{INT32_MAX}));
}

// The kinds that send a count rounded up from the time, so that a time within the grabber's limit
// can still give a count past it.
bool counts_up(int32_t code) {
  // The kinds that go through round_within_limit() are not listed: their time is cut to the limit
  // after the rounding, so there is no count to step back.
  switch (static_cast<kind>(code)) {
    case kind::nmd_frames_or_lines:
    case kind::fbl_frames:
    case kind::sht_lines:
    case kind::est_lines:
    case kind::hln_lines:
    case kind::hln_clocks:
    case kind::aet_count_lines:
    case kind::stored_lines:
    case kind::hln_by_amd_n:
    case kind::hln_by_amd_i:
    case kind::hln_hlx_frames:
    case kind::hln_hlx_lines:
      return true;
    default:
      return false;
  }
}

// How a kind's camera turns the count that it gets back into a time: through the timing model's
// lines, as 10 us units after the first, or as a fixed time per count.
enum class count_unit : uint8_t { shutter, ten_us, scaled };

struct count_scale {
  count_unit unit = count_unit::scaled;
  double seconds = 0;  // of one count, for `scaled`
};

constexpr count_scale k_shutterCount{count_unit::shutter};
constexpr count_scale k_tenUsCount{count_unit::ten_us};
count_scale seconds_per_count(double seconds) { return {count_unit::scaled, seconds}; }

// The time that `count` gives as the camera counts it; false when that cannot be told.
bool count_time(const vexa_camstate& camera, count_scale scale, int32_t count, double& time) {
  switch (scale.unit) {
    case count_unit::shutter:
      if (!camera.m_timing) return false;
      // The line conversion is the fallback for a timing model that does not answer the shutter
      // conversion.
      if (camera.m_timing->shtcount_to_time(camera, time, count) == timing_status::done) return true;
      return camera.m_timing->linecount_to_time(camera, time, count) == timing_status::done;
    case count_unit::ten_us:
      // The reverse of the + 1 in send_count_form(): 1 unit is no time at all, and 1001 units are
      // 0.01 s.
      time = (static_cast<double>(count) - 1) * k_estUnit;
      return true;
    case count_unit::scaled:
      time = static_cast<double>(count) * scale.seconds;
      // A scale of 0, as callers pass when they do not know the time of a count, is turned down
      // here, and within_limit() then keeps its count.
      return std::isfinite(scale.seconds) && scale.seconds > 0;
  }
  return false;
}

// A count that the kind rounded up from a time within the grabber's limit may still expose past
// it: the camera then gets the largest count below, in the steps of the command that carries it,
// whose time stays within the limit. Other kinds, and channels without the limit, keep the count.
int32_t within_limit(const group_context& context, const cmd_long& carrier, count_scale scale, int32_t count) {
  // Limiting an infinite exposure gives the grabber's limit itself, and a result that is still
  // infinite means that there is none.
  const double limit = limited_exposure_max(context, std::numeric_limits<double>::infinity());
  if (!std::isfinite(limit) || !counts_up(context.camera.get_exposurekind())) return count;
  const std::optional<cmd_long::range> range = carrier.get_range();
  // Without a range the count goes down by 1 and stops at 0.
  const int32_t step = range && range->step > 1 ? range->step : 1;
  const int32_t lowest = range ? range->min : 0;
  double time = 0;
  // With a limit of 0.01 s and 0.003 s per count, a count of 4 exposes 0.012 s and drops to 3,
  // which gives 0.009 s and ends the loop. It also ends when the time cannot be told, or when one
  // more step would pass the command's minimum.
  for (int tries = 0; tries < k_stepsDown && count - step >= lowest; ++tries) {
    if (!count_time(context.camera, scale, count, time) || time <= limit + k_limitSlack) break;
    count -= step;
  }
  return count;
}

// Where "HLN" goes: only stored while idle on the models that send it with the pending commands.
result send_or_store_hln(const group_context& context, int32_t clocks) {
  vexa_camstate& camera = context.camera;
  if (camera.m_hlnOptionBits.has(hln_option::store_while_idle) && !context.view.is_capturing()) {
    context.commands.store_command_value(camera.m_cmdHLN, clocks);
    return ZYRA_OK;
  }
  return context.commands.set_command_value(camera.m_cmdHLN, clocks);
}

// The grid of some cameras rounds a time up past the grabber's limit; the limit holds after the
// rounding, as the camera's own range does.
bool round_within_limit(const group_context& context, double t, double& rounded) {
  if (!context.camera.round_exposure(t, rounded)) return false;
  rounded = limited_exposure_max(context, rounded);
  return true;
}

// Sends the time itself in seconds, not a count. A time that the camera's grid cannot round
// answers ZYRAERR_UNREACH before anything goes out.
result send_rounded_aet(const group_context& context, double t) {
  double rounded = 0;
  if (!round_within_limit(context, t, rounded)) return ZYRAERR_UNREACH;
  return context.commands.set_command_real(context.camera.m_cmdAETTime, rounded);
}

result send_sht_count(const group_context& context, double t) {
  int32_t count = 0;
  if (!context.camera.time_to_shtcount(t, count)) return ZYRAERR_UNREACH;
  cmd_long& sht = context.camera.m_cmdSHT;
  return context.commands.set_command_value(sht, within_limit(context, sht, k_shutterCount, count));
}

// Follows a sent count by switching NMD to 'S'. An external mode, or an NMD that cannot be
// written, is a success without a send, so callers can return this result as their own.
result send_nmd_s_when_internal(const group_context& context) {
  vexa_camstate& camera = context.camera;
  if (!camera.is_internal_mode() || !camera.m_cmdNMD.is_writable()) return ZYRA_OK;
  return context.commands.set_command_char(camera.m_cmdNMD, 'S');
}

// Three colour counts: through "MST" where the model always uses it or the mode is internal, else
// one "SHT" plane after the other, stopping at the first refusal.
result send_colour_counts(const group_context& context, const cmd_rgblong::values& counts) {
  vexa_camstate& camera = context.camera;
  if (camera.m_mstFlags.has(mst_option::always_mst) || camera.is_internal_mode()) {
    const result sent = context.commands.set_command_triple(camera.m_cmdMST, counts);
    if (sent.succeeded()) camera.m_mstFlags.set(mst_option::last_written_by_mst);
    return sent;
  }
  // Cleared before the first plane goes out, so the flag stays clear even when a plane is refused.
  // Planes sent before the refusal keep their new counts.
  camera.m_mstFlags.clear(mst_option::last_written_by_mst);
  const std::array<cmd_long*, k_colourElements> planes{&camera.m_cmdSHTR, &camera.m_cmdSHTG, &camera.m_cmdSHTB};
  result last = ZYRA_OK;
  for (size_t plane = 0; plane < planes.size(); ++plane) {
    last = context.commands.set_command_value(*planes[plane], counts[plane]);
    if (last.failed()) return last;
  }
  return last;
}

// The colour counts of element exposure `base` x ratio; element `replaced` takes `t` instead.
result colour_counts(const group_context& context, const zyra_property& exposure, double base, int32_t replaced,
                     double t, cmd_rgblong::values& counts) {
  // With a base of 0.01 s and ratios 1, 0.5 and 0.25, replacing element 2 by 0.004 s gives 0.01,
  // 0.004 and 0.0025 s. The loop starts at 1, so a `replaced` of 0 leaves the three on their
  // ratios.
  for (int32_t element = 1; element <= k_colourElements; ++element) {
    const double time = element == replaced ? t : base * exposure.get_elementratio(element);
    if (!context.camera.time_to_shtcount(time, counts[static_cast<size_t>(element - 1)])) return ZYRAERR_UNREACH;
  }
  return ZYRA_OK;
}

result set_element_ratio(const group_context& context, zyra_property& exposure, int32_t element, double ratio) {
  if (!exposure.get_attribute().has(prop_attr::follows_ratios)) return ZYRAERR_NOTWRITABLE;
  if (ratio < 0) return ZYRAERR_INVALIDPARAM;
  // The base exposure stays and one share of it changes. The three counts are worked out before
  // the ratio is stored, so a ratio that yields no count leaves the property and the camera as
  // they were.
  const double base = exposure.get_value();
  cmd_rgblong::values counts{};
  for (int32_t each = 1; each <= k_colourElements; ++each) {
    const double r = each == element ? ratio : exposure.get_elementratio(each);
    if (!context.camera.time_to_shtcount(base * r, counts[static_cast<size_t>(each - 1)])) return ZYRAERR_UNREACH;
  }
  exposure.set_elementratio(ratio, element, true);
  return send_colour_counts(context, counts);
}

// --- EXPOSURE TIME CONTROL ---

int32_t nmd_letter_for(const group_context& context, int32_t value, result& error) {
  // Off is 'N' for every kind. Another value is 'S', except for the frames-or-lines kind, where
  // the current exposure decides. When that exposure cannot be split, `error` is set and the
  // returned 0 is no letter to send.
  if (value == etc::off) return 'N';
  const vexa_camstate& camera = context.camera;
  if (camera.get_internal_exposurekind() != static_cast<int32_t>(kind::nmd_frames_or_lines)) return 'S';
  const zyra_property* exposure = context.property(prop_index::exposure_time);
  frames_and_lines split;
  if (exposure == nullptr || !camera.exposure_to_framecount(exposure->get_aux_value(), split)) {
    error = ZYRAERR_UNREACH;
    return 0;
  }
  // The same choice as in send_frames_or_lines(), so both writers agree on the letter: 2 frames,
  // or 1 frame and some lines, give 'F', exactly 1 frame gives 'N', and less than a frame gives
  // 'S'.
  if (split.frames >= 2) return 'F';
  if (split.frames == 1) return split.lines == 0 ? 'N' : 'F';
  return 'S';
}

result set_exposure_control(const group_context& context, zyra_property& control, double value) {
  vexa_camstate& camera = context.camera;
  // With DCE the control has a command of its own. Without it the control is mapped onto NMD,
  // which the exposure senders write too.
  if (camera.m_cmdDCE.is_supported()) {
    return set_char_command_from_property(context.sends, control, camera.m_cmdDCE, value, k_dceTable);
  }
  result error = ZYRA_OK;
  const int32_t letter = nmd_letter_for(context, truncated_int(value), error);
  if (error.failed()) return error;
  const result sent = context.commands.set_command_char(camera.m_cmdNMD, letter);
  // The property moves only after the camera took the letter, so a refusal leaves the old control
  // value showing.
  if (sent.succeeded()) control.set_value(value, 0, true);
  return sent;
}

// --- EXPOSURE TIME by exposure kind; each answers the send, or ZYRA_OK to go on to the read-back ---

// One "FBL" frame of the frames-and-lines kind: the timing model's time of the frames that `t`
// gives, shared out over them; none when the model does not tell it.
count_scale frame_count(const vexa_camstate& camera, double t, int32_t frames) {
  // A time that the model puts at 0.1 s over 2 frames gives 0.05 s per count. The 0 returned on
  // failure makes count_time() fail, and the frame count then goes out as it is.
  double on_frames = t;
  if (frames <= 0 || !camera.m_timing || camera.m_timing->step_exposure(camera, on_frames, 0) != timing_status::done)
    return seconds_per_count(0);
  return seconds_per_count(on_frames / frames);
}

result send_frames_or_lines(const group_context& context, double t) {
  vexa_camstate& camera = context.camera;
  frames_and_lines split;
  if (!camera.exposure_to_framecount(t, split)) return ZYRAERR_UNREACH;
  // In both counted forms the count goes out before NMD, and a refused count returns first, so the
  // letter does not switch to a mode whose count was turned down.
  int32_t letter = 'F';
  if (split.frames == 0) {
    const int32_t lines = within_limit(context, camera.m_cmdSHT, k_shutterCount, split.lines);
    ZYRA_TRY(context.commands.set_command_value(camera.m_cmdSHT, lines));
    letter = 'S';
  } else if (split.frames == 1 && split.lines == 0) {
    // Exactly one frame needs no count; the letter alone says it.
    letter = 'N';
  } else {
    const int32_t frames = within_limit(context, camera.m_cmdFBL, frame_count(camera, t, split.frames), split.frames);
    int32_t status = 0;
    // Status 1 or 2 counts as running, and a status query that fails counts as not running.
    const bool running = context.view.get_capturestatus(status, true).succeeded() && (status == 1 || status == 2);
    // Models with this capability get FBL at once only during a running capture. Otherwise the
    // frames are stored on the command, while the letter below still goes out.
    if (camera.m_capFlags.has(capability::fbl_while_capturing) && !running) {
      context.commands.store_command_value(camera.m_cmdFBL, frames);
    } else {
      ZYRA_TRY(context.commands.set_command_value(camera.m_cmdFBL, frames));
    }
  }
  return context.commands.set_command_char(camera.m_cmdNMD, letter);
}

// "FBL" counts the timing model's line time.
result send_fbl_count(const group_context& context, double t) {
  vexa_camstate& camera = context.camera;
  int32_t count = 0;
  if (!camera.exposure_to_fblcount(t, count)) return ZYRAERR_UNREACH;
  // When the model gives no line time the scale is 0, which count_time() turns down, so the count
  // is sent without being stepped back.
  const std::optional<double> line = camera.m_timing ? camera.m_timing->get_linetime(camera) : std::nullopt;
  const count_scale scale = seconds_per_count(line.value_or(0));
  return context.commands.set_command_value(camera.m_cmdFBL, within_limit(context, camera.m_cmdFBL, scale, count));
}

// The readout letters go out first when they wait, so that the count is taken in their mode.
result send_sht_with_readout(const group_context& context, double t, bool extra) {
  vexa_camstate& camera = context.camera;
  int32_t count = 0;
  if (!camera.time_to_shtcount(t, count)) return ZYRAERR_UNREACH;
  count = within_limit(context, camera.m_cmdSHT, k_shutterCount, count);
  // `extra` is off for the sht_count kind: the SHT count then goes out alone, without the waiting
  // SMD and SPX before it and without NMD after it.
  if (extra) {
    if (camera.m_cmdSMD.is_pending())
      ZYRA_TRY(context.commands.set_command_char(camera.m_cmdSMD, camera.m_cmdSMD.get_effectivevalue()));
    if (camera.m_cmdSPX.is_pending())
      ZYRA_TRY(context.commands.set_command_value(camera.m_cmdSPX, camera.m_cmdSPX.get_adjustedvalue()));
  }
  ZYRA_TRY(context.commands.set_command_value(camera.m_cmdSHT, count));
  return extra ? send_nmd_s_when_internal(context) : result{ZYRA_OK};
}

result send_est_count(const group_context& context, double t) {
  int32_t count = 0;
  if (!context.camera.time_to_shtcount(t, count)) return ZYRAERR_UNREACH;
  // EST carries a shutter count of the timing model here, unlike in send_count_form(), where the
  // same command counts 10 us units; hence the shutter scale.
  cmd_long& est = context.camera.m_cmdEST;
  return context.commands.set_command_value(est, within_limit(context, est, k_shutterCount, count));
}

// "HLN" of the line modes: the time of one line of the bundle, the bundle in binned lines.
result send_hln_per_line(const group_context& context, double t) {
  vexa_camstate& camera = context.camera;
  int32_t horizontal = 1;
  int32_t vertical = 1;
  context.view.get_currentbinning(horizontal, vertical);
  // The height divides the bundle below, so a 0 must not get through.
  vertical = std::max(vertical, 1);
  if (camera.is_modecode_36to41()) vertical = 1;
  // The bundle's height comes from TSG where it is readable, else from LVW, else it is the whole
  // sensor.
  int32_t lines = camera.m_sensorHeight;
  if (camera.m_cmdTSG.is_readable()) {
    lines = camera.m_cmdTSG.get_adjustedvalue();
  } else if (camera.m_cmdLVW.is_readable()) {
    lines = camera.m_cmdLVW.get_adjustedvalue();
  }
  // 200 lines at a vertical binning of 2 are 100 binned lines, so 0.05 s asks for 0.0005 s a line.
  // A bundle smaller than the binning gives 0 lines and is refused, since the time is divided by
  // this number.
  const int32_t binned = lines / vertical;
  if (binned <= 0) return ZYRAERR_UNREACH;
  int32_t clocks = 0;
  if (!camera.exposure_to_hlnclocks(t / binned, clocks)) return ZYRAERR_UNREACH;
  // One more clock lengthens each binned line, so a count is worth the number of lines over the
  // clock: 100 lines at 100 MHz make 1 us. The limit applies to the whole exposure, not to one
  // line.
  const count_scale scale = seconds_per_count(binned / camera.m_timingClock);
  return send_or_store_hln(context, within_limit(context, camera.m_cmdHLN, scale, clocks));
}

result send_hln_clocks(const group_context& context, double t) {
  vexa_camstate& camera = context.camera;
  int32_t clocks = 0;
  if (!camera.exposure_to_hlnclocks(t, clocks)) return ZYRAERR_UNREACH;
  // The clocks span the whole exposure here, so one count is one clock period. The value goes to
  // the camera at once, without the idle storing of send_or_store_hln().
  const count_scale scale = seconds_per_count(1 / camera.m_timingClock);
  return context.commands.set_command_value(camera.m_cmdHLN, within_limit(context, camera.m_cmdHLN, scale, clocks));
}

result send_aet_line_count(const group_context& context, double t) {
  vexa_camstate& camera = context.camera;
  double line = 0;
  ZYRA_TRY(get_linetime(camera, line));
  const std::optional<cmd_long::range> range = camera.m_cmdAET.get_range();
  const double step = range && range->step > 0 ? range->step : 1;
  const double units = t / line;
  // With a step of 1, 100.3 lines become 101, while 100.00000005 lines stay at 100, because that
  // excess is below the slack of about 1.2e-7 and comes from the division rather than from the
  // request.
  double count = std::floor(units / step) * step;
  if (units - count > k_aetCountSlack * k_aetCountSlackScale) count += 1;
  const int32_t lines = clamp_to(camera.m_cmdAET, ceil_count(count));
  return context.commands.set_command_value(camera.m_cmdAET,
                                            within_limit(context, camera.m_cmdAET, seconds_per_count(line), lines));
}

// A register write and the frame time in microseconds: raw texts that the camera takes as they are.
result send_raw_text(const group_context& context, const std::string& text) {
  // The text goes past the command objects, so nothing here remembers the value; the callers keep
  // it on the camera state after a success. The reply is dropped.
  std::string reply;
  return context.commands.channel().sendcommand(0, true, text, reply);
}

// At least four hexadecimal digits, in capitals.
void append_hex4(std::string& text, int32_t value) {
  // The start is remembered so that only the new digits are capitalised and the lower-case x of a
  // "0x" before them stays. 42 is appended as 002A.
  const size_t start = text.size();
  append_hex(text, static_cast<uint32_t>(value), k_hex4Digits);
  for (size_t i = start; i < text.size(); ++i)
    text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

result send_tgw_count(const group_context& context, double t) {
  int32_t count = 0;
  if (!context.camera.time_to_shtcount(t, count)) return ZYRAERR_UNREACH;
  // SHT lends its step and its minimum for the stepping back, while the count itself travels in
  // the text: 42 gives "!TGW 0x1A,0x002A".
  count = within_limit(context, context.camera.m_cmdSHT, k_shutterCount, count);
  std::string text = "!TGW 0x1A,0x";
  append_hex4(text, count);
  ZYRA_TRY(send_raw_text(context, text));
  // Stored only after the text went out, so a refused write leaves the earlier count in place.
  context.camera.m_storedExposureLines = count;
  return ZYRA_OK;
}

result send_rat_microseconds(const group_context& context, double t) {
  // The fraction of a microsecond is cut off: 0.0100007 s goes out as 10000.
  const int32_t us = truncated_int(t * k_microsecondsPerSecond);
  std::string text = "RAT ";
  append_int(text, us);
  ZYRA_TRY(send_raw_text(context, text));
  context.camera.m_frameTimeUs = us;
  return ZYRA_OK;
}

// The three count forms of the "HLN" kinds.
enum class count_form : uint8_t { ten_us, shutter, clocks };

result send_count_form(const group_context& context, count_form form, double t) {
  vexa_camstate& camera = context.camera;
  switch (form) {
    case count_form::ten_us: {
      // The count is one higher than the 10 us units of the time, because the first unit counts as
      // no exposure. 0.010004 s rounds up to 1001 units and is sent as 1002, which exposes 0.01001
      // s.
      const int32_t units = clamp_to(camera.m_cmdEST, ceil_count(t / k_estUnit) + 1);
      return context.commands.set_command_value(camera.m_cmdEST,
                                                within_limit(context, camera.m_cmdEST, k_tenUsCount, units));
    }
    case count_form::shutter:
      return send_sht_count(context, t);
    case count_form::clocks: {
      // Rounded up to whole clocks, held to the command's range and only then checked against the
      // limit, so the stepping back starts from a count that the command can carry.
      const int32_t clocks = clamp_to(camera.m_cmdHLN, ceil_count(t * camera.m_timingClock));
      const count_scale scale = seconds_per_count(1 / camera.m_timingClock);
      return send_or_store_hln(context, within_limit(context, camera.m_cmdHLN, scale, clocks));
    }
  }
  return ZYRAERR_NOTIMPLEMENT;
}

result send_by_amd(const group_context& context, double t, std::string_view normal_letters) {
  const vexa_camstate& camera = context.camera;
  // `normal_letters` are the AMD letters under which SMD chooses between the shutter count and the
  // clocks; another AMD letter means 10 us units. At AMD 'I' the hln_by_amd_n kind thus sends EST,
  // while hln_by_amd_i sends SHT or HLN.
  count_form form = count_form::ten_us;
  if (letter_is_any(camera.m_cmdAMD, normal_letters)) {
    form = letter_is(camera.m_cmdSMD, 'N') ? count_form::shutter : count_form::clocks;
  }
  return send_count_form(context, form, t);
}

result send_line_period(const group_context& context, double period) {
  // The period is kept on the camera state before the grabber is tried. Without a grabber that is
  // enough, and the answer is success.
  context.camera.m_grabberLinePeriod = period;
  if (context.view.m_grabber == nullptr) return ZYRA_OK;
  return context.view.m_grabber->setreal_item1803043(period);
}

result send_colour_exposure(const group_context& context, zyra_property& exposure, int32_t element, double t) {
  vexa_camstate& camera = context.camera;
  // Under AMD 'T' this kind exposes by the grabber's line period, so no colour counts are sent.
  // Without a sensor height the write falls through to the counts.
  if (is(camera.get_exposurekind(), kind::triple_or_line_interval) && letter_is(camera.m_cmdAMD, 'T') &&
      camera.m_sensorHeight > 0) {
    return send_line_period(context, line_period_of(camera, t));
  }
  cmd_rgblong::values counts{};
  // Element 0 writes the common exposure, so `t` itself is the base for the three ratios. For a
  // single element the current exposure stays the base and `t` replaces just that element's time.
  const double base = element == 0 ? t : exposure.get_value();
  ZYRA_TRY(colour_counts(context, exposure, base, element, t, counts));
  ZYRA_TRY(send_colour_counts(context, counts));
  return send_nmd_s_when_internal(context);
}

result send_hln_or_hlx(const group_context& context, double t) {
  vexa_camstate& camera = context.camera;
  if (camera.m_sensorHeight <= 0) return ZYRAERR_UNREACH;
  // The exposure is spread over the sensor's lines: 0.05 s at 100 MHz over 1000 lines gives 5000
  // clocks a line, and each count is worth 10 us of exposure.
  const int64_t count = ceil_count(t * camera.m_timingClock / camera.m_sensorHeight);
  const count_scale scale = seconds_per_count(camera.m_sensorHeight / camera.m_timingClock);
  // AMD 'X' takes the count through HLX, which is sent at once; with other letters it goes to HLN,
  // which some models only store while idle.
  if (letter_is(camera.m_cmdAMD, 'X')) {
    cmd_long& hlx = camera.m_cmdHLX;
    return context.commands.set_command_value(hlx, within_limit(context, hlx, scale, clamp_to(hlx, count)));
  }
  return send_or_store_hln(context, within_limit(context, camera.m_cmdHLN, scale, clamp_to(camera.m_cmdHLN, count)));
}

// The "USW" width; a refused window send is the answer, and only a width that went out moves the
// exposure's range.
result send_usw_window(const group_context& context, double t) {
  // The width is first put on the command and then sent together with the rest of the window, so a
  // time that gives no width ends the write before anything is sent.
  ZYRA_TRY(set_usw_from_real(context.camera, t));
  window_changes changes;
  const result applied = apply_uso_usw(context, changes);
  // Tested apart from `applied`: if the width went out and a later part of the send was refused,
  // the dependent groups must still follow the new width.
  if (changes.width) context.changes.raise(prop_group::trigger, prop_group::exposure);
  return applied;
}

result send_within_range(const group_context& context, double t) {
  timing_range range;
  // The inner std::max keeps the bounds in order for std::clamp when the range is upside down.
  // Without a range the time goes on to the rounding unclamped.
  if (context.camera.get_timing_exposurerange(range)) t = std::clamp(t, range.min, std::max(range.min, range.max));
  return send_rounded_aet(context, t);
}

// Non-destructive reads: the count of reads carries the exposure, and nothing is sent.
result count_nondestructive_reads(const group_context& context, double t) {
  vexa_camstate& camera = context.camera;
  // In other work-buffer modes there is no count of reads to set, and the success lets the caller
  // go on to the read-back.
  if (camera.m_workBufferMode != 1) return ZYRA_OK;
  timing_range range;
  if (!camera.get_timing_exposurerange(range)) return ZYRAERR_UNREACH;
  const int32_t l = truncated_int((t - range.min) / k_ndReadUnit);
  // The slack keeps a maximum that lies on the 10 us grid from being truncated to one unit less.
  const int32_t m = truncated_int((range.max + k_ndReadMaxSlack) / k_ndReadUnit);
  if (m <= 0) return ZYRAERR_UNREACH;
  // Adds two reads for each begun span of the range's maximum. With a range from 0 to 0.1 s,
  // 0.250004 s gives l = 25000 and m = 10000; 2.5 rounds up to 3, so the count is the base plus 6.
  camera.m_ndReadCount = camera.m_ndReadBase + 2 * static_cast<int32_t>(std::ceil(static_cast<double>(l) / m));
  return ZYRA_OK;
}

result send_readout_periods(const group_context& context, double t) {
  vexa_camstate& camera = context.camera;
  // The time is split into periods, which AET carries, and lines, which SHT carries. AET goes
  // first, and its refusal ends the write before SHT is touched.
  const periods_and_lines split = split_exposure_by_readout(camera, t);
  ZYRA_TRY(context.commands.set_command_value(camera.m_cmdAET, split.periods));
  return context.commands.set_command_value(camera.m_cmdSHT, split.lines);
}

result send_view_exposure(const group_context& context, zyra_property& exposure, int32_t view, double t) {
  vexa_camstate& camera = context.camera;
  double rounded = 0;
  if (!camera.round_channelexposure(t, view, rounded)) return ZYRAERR_UNREACH;
  rounded = limited_exposure_max(context, rounded);
  {
    // The hold covers both the choice of the channel and the send, so that another command cannot
    // come between them and the time reaches the view it is meant for. The block ends the hold
    // before the properties are updated.
    auto lock = context.commands.channel().hold();
    camera.m_cmdAETCh.select_channel(view);
    ZYRA_TRY(context.commands.set_command_real(camera.m_cmdAETCh, rounded));
  }
  // The properties are filled from the camera's commands and not from `t`, so they show the time
  // after rounding and limiting, for both views.
  dual_exposure both{};
  camera.get_dualexposure(both);
  show_view_exposures(view_copies_of(context, view_copy_block::exposure_time), both, &exposure);
  return ZYRA_OK;
}

// Sends one "WET" half; a refusal puts the half's old value back.
result send_wet_half(const group_context& context, cmd_time& half, double t, double old) {
  const result sent = context.commands.set_command_real(half, t);
  if (sent.failed()) half.store_value(old);
  return sent;
}

// The halves of a split view that a set writes: "/T" and "/B", by element or by view.
struct wet_halves {
  bool top = false;
  bool bottom = false;
};

wet_halves halves_to_write(const group_context& context, int32_t option) {
  // Without a readable NUMBER OF VIEW the element names the half: 0 is both, 1 the top, 2 the
  // bottom. A higher element writes neither half.
  if (!readable(context.property(prop_index::number_of_view))) {
    switch (element_of(option)) {
      case 0:
        return {true, true};
      case 1:
        return {true, false};
      case 2:
        return {false, true};
      default:
        return {};
    }
  }
  // Views are numbered by output order, not by place: with this option view 1 is the bottom half
  // and view 2 the top.
  const bool bottom_first = context.camera.m_areaOptionBits.has(area_option::bottom_exposure_first);
  switch (view_of(option)) {
    case 0:
      return {true, true};
    case 1:
      return {!bottom_first, bottom_first};
    case 2:
      return {bottom_first, !bottom_first};
    default:
      return {};
  }
}

result send_split_halves(const group_context& context, zyra_property& exposure, int32_t option, double t,
                         double rounded) {
  vexa_camstate& camera = context.camera;
  const wet_halves halves = halves_to_write(context, option);
  // Both old values are taken before the first send. Each half is put back on its own, so when the
  // bottom half is refused, a top half that was already accepted keeps its new time.
  const double old_top = camera.m_cmdWETT.get_value();
  const double old_bottom = camera.m_cmdWETB.get_value();
  if (halves.top) ZYRA_TRY(send_wet_half(context, camera.m_cmdWETT, rounded, old_top));
  if (halves.bottom) ZYRA_TRY(send_wet_half(context, camera.m_cmdWETB, rounded, old_bottom));
  if (!readable(context.property(prop_index::number_of_view))) {
    const int32_t element = element_of(option);
    exposure.set_value(t, element, true);
    // Element 0 stands for both halves, so elements 1 and 2 are set along with it and the three
    // agree.
    if (element == 0) {
      exposure.set_value(t, 1, true);
      exposure.set_value(t, 2, true);
    }
    return ZYRA_OK;
  }
  dual_exposure both{};
  camera.get_dualexposure(both);
  show_view_exposures(view_copies_of(context, view_copy_block::exposure_time), both, &exposure);
  return ZYRA_OK;
}

result send_light_sheet_halves(const group_context& context, zyra_property& exposure, double t) {
  vexa_camstate& camera = context.camera;
  ZYRA_TRY(send_wet_half(context, camera.m_cmdWETT, t, camera.m_cmdWETT.get_value()));
  ZYRA_TRY(send_wet_half(context, camera.m_cmdWETB, t, camera.m_cmdWETB.get_value()));
  // Both sheets were given the same time, so the first half stands for both, in the exposure and
  // in the single copy where there is one.
  dual_exposure both{};
  camera.get_dualexposure(both);
  const view_copies copies = view_copies_of(context, view_copy_block::exposure_time);
  if (copies.single != nullptr) copies.single->set_value(both.first, 0, true);
  exposure.set_value(both.first, 0, true);
  return ZYRA_OK;
}

// The dual-exposure models: the two halves of a split view, the two sheets of the light-sheet
// mode, or one "AET" time.
result send_dual_exposure(const group_context& context, zyra_property& exposure, int32_t option, double t,
                          bool& answered) {
  vexa_camstate& camera = context.camera;
  double rounded = 0;
  if (!round_within_limit(context, t, rounded)) return ZYRAERR_UNREACH;
  const zyra_property* shiftroi = context.property(prop_index::shiftroi_mode);
  // While the shift-ROI mode is on, a split view does not take the two halves and goes on to the
  // branches below.
  const bool shiftroi_on = readable(shiftroi) && shiftroi->get_int() != propvalue::off_on::off;
  if (context.view.is_splitview() && camera.m_cmdWETT.is_supported() && !shiftroi_on) {
    // The half senders fill the properties themselves, so `answered` keeps read_back() from
    // writing over them. The light-sheet branch does the same.
    answered = true;
    return send_split_halves(context, exposure, option, t, rounded);
  }
  if (context.view.is_sensormode_duallightsheet() && camera.m_cmdWETT.is_supported()) {
    answered = true;
    return send_light_sheet_halves(context, exposure, t);
  }
  ZYRA_TRY(context.commands.set_command_real(camera.m_cmdAETTime, rounded));
  if (camera.m_cmdAETTime.get_defaultmode()) context.changes.raise(prop_group::exposure, {});
  if (letter_is_any(camera.m_cmdAMD, "LD")) {
    update_oph_command(context, nullptr, 0).ignore();  // the delay follows with the next trigger change
    context.changes.raise(prop_group::timing);
  }
  return ZYRA_OK;
}

result send_by_kind(const group_context& context, zyra_property& exposure, int32_t option, double t, bool& answered) {
  vexa_camstate& camera = context.camera;
  // Most senders leave `answered` as the caller set it, to false, and rely on the read-back to
  // show their result.
  const int32_t code = camera.get_exposurekind();
  switch (static_cast<kind>(code)) {
    case kind::aet_lines:
    case kind::aet_time:
    case kind::aet_digits:
    case kind::aet_emd_min:
      return send_rounded_aet(context, t);
    case kind::nmd_frames_or_lines:
      return send_frames_or_lines(context, t);
    case kind::fbl_frames:
    case kind::uncounted_frames:
    case kind::line_time:
      return send_fbl_count(context, t);
    case kind::sht_lines:
    case kind::marked_sht:
      return send_sht_with_readout(context, t, true);
    case kind::est_lines:
      return send_est_count(context, t);
    case kind::hln_lines:
      return send_hln_per_line(context, t);
    case kind::hln_clocks:
      return send_hln_clocks(context, t);
    case kind::fixed_interval:
      // Nothing is sent for a fixed interval: set_exposure_time() has already handed the time on.
      // What is left is the timing group, which depends on the interval when the camera triggers
      // itself.
      if (context.view.is_triggersource_internal()) context.changes.raise(prop_group::timing, {});
      return ZYRA_OK;
    case kind::aet_count_lines:
      return send_aet_line_count(context, t);
    case kind::stored_lines:
      return send_tgw_count(context, t);
    case kind::frame_time:
      return send_rat_microseconds(context, t);
    case kind::hln_by_amd_n:
      return send_by_amd(context, t, "N");
    case kind::hln_by_amd_i:
      return send_by_amd(context, t, "NI");
    case kind::triple_counts:
    case kind::triple_or_line_interval:
      return send_colour_exposure(context, exposure, element_of(option), t);
    case kind::counted_lines:
      return ZYRAERR_NOTSUPPORT;
    case kind::hln_hlx_frames:
    case kind::hln_hlx_lines:
      return send_hln_or_hlx(context, t);
    case kind::usw_units:
      return send_usw_window(context, t);
    case kind::above_line_time:
      return send_within_range(context, t);
    case kind::range_by_smd:
      // Under SMD 'D' the count of reads carries the exposure instead of an AET time.
      if (!letter_is(camera.m_cmdSMD, 'D')) return send_rounded_aet(context, t);
      return count_nondestructive_reads(context, t);
    case kind::range_steps:
    case kind::range_by_smd_b:
      // Nothing is sent under SMD 'D'; the success leads to the read-back, which shows the
      // exposure in force instead of the requested one.
      return letter_is(camera.m_cmdSMD, 'D') ? result{ZYRA_OK} : send_rounded_aet(context, t);
    case kind::sht_count:
      return letter_is(camera.m_cmdSMD, 'D') ? result{ZYRA_OK} : send_sht_with_readout(context, t, false);
    case kind::sequence_units:
      return send_dual_exposure(context, exposure, option, t, answered);
    case kind::clocks_1200:
      // The line period goes to the grabber and not into a camera command, so there is nothing to
      // read back.
      answered = true;
      if (camera.m_sensorHeight <= 0) return ZYRAERR_UNREACH;
      // 0.05 s over 1000 lines is a line period of 50 us.
      return send_line_period(context, t / camera.m_sensorHeight);
    case kind::readout_periods:
      return send_readout_periods(context, t);
    case kind::aet_per_view:
      return send_view_exposure(context, exposure, view_of(option), t);
    default:
      return ZYRAERR_NOTIMPLEMENT;
  }
}

// EXPOSURE TIME shows what the commands give.
void read_back(const group_context& context, zyra_property& exposure, int32_t element) {
  const vexa_camstate& camera = context.camera;
  if (element >= 1 && element <= k_colourElements) {
    // An element has a time of its own only when the internal or the external kind is a colour
    // kind; on other cameras the element's value is left as it is.
    const bool colour = camera.get_internal_exposurekind() == static_cast<int32_t>(kind::triple_counts) ||
                        camera.get_internal_exposurekind() == static_cast<int32_t>(kind::triple_or_line_interval) ||
                        camera.get_external_exposurekind() == static_cast<int32_t>(kind::triple_counts) ||
                        camera.get_external_exposurekind() == static_cast<int32_t>(kind::triple_or_line_interval);
    time_triple three{};
    if (colour && camera.get_timetriple(three)) {
      const std::array<double, k_colourElements> values{three.first, three.second, three.third};
      exposure.set_value(values[static_cast<size_t>(element - 1)], element, true);
    }
    return;
  }
  // Without a timing model, or when the exposure in force cannot be told, the property keeps its
  // earlier value.
  if (element != 0 || !camera.m_timing) return;
  double t = 0;
  if (!exposure_in_force(camera, t)) return;
  // With colour elements the time in force is taken as that of the largest ratio, and dividing by
  // it gives the common base: 0.02 s at ratios 1, 2 and 0.5 shows as 0.01 s. If the ratios are all
  // 0, the time is shown undivided.
  if (exposure.get_elementcount() >= 2) {
    double largest = 0;
    for (int32_t each = 1; each <= k_colourElements; ++each)
      largest = std::max(largest, exposure.get_elementratio(each));
    if (largest > 0) t /= largest;
  }
  exposure.set_value(t, 0, true);
}

// While capturing, the programmable interval follows the shorter exposure.
void refit_programmable_interval(const group_context& context) {
  vexa_camstate& camera = context.camera;
  if (!context.view.is_capturing()) return;
  // The new exposure has to be settled in the camera before the cycle time is worked out from it.
  camera.wait_until_ready();
  const zyra_property* handling = context.property(prop_index::internal_trigger_handling);
  // The refit applies only where PGO offers 'O', the master-pulse option is not set and the user
  // chose the handling that favours the shorter exposure. Otherwise the interval stays as it was
  // set.
  if (!offers(camera.m_cmdPGO, 'O') || camera.m_featureOptions.has(feature_option::esc_p_master_pulse) ||
      handling == nullptr || handling->get_int() != propvalue::internal_trigger_handling::shorter_exposure_time) {
    return;
  }
  double cycle = 0;
  if (!camera.calc_cycletime(cycle)) return;
  // Best effort: the exposure is already in force, and the interval follows with the next change.
  if (camera.m_cmdPGI2.is_supported()) {
    // PGI2 counts clocks, so a cycle of 0.01 s at 100 MHz is 1000000. It is rounded up, so that
    // the interval is not shorter than the cycle, and then held to the command's range.
    context.commands
        .set_command_value(camera.m_cmdPGI2, clamp_to(camera.m_cmdPGI2, ceil_count(cycle * camera.m_timingClock)))
        .ignore();
  } else {
    // PGI counts microseconds, so the same 0.01 s is 10000 here.
    context.commands.set_command_value(camera.m_cmdPGI, truncated_int(cycle * k_microsecondsPerSecond)).ignore();
  }
}

result set_exposure_time(const group_context& context, zyra_property& exposure, int32_t option, double requested) {
  vexa_camstate& camera = context.camera;
  // The property takes any time and rounds it here; a grabber that cannot time a longer exposure
  // than its limit gets the longest it can, not what the camera would take.
  const double t = limited_exposure_max(context, requested);
  // Line-rate cameras skip this block, as their exposure does not set a frame interval.
  if (!camera.m_capFlags.has(capability::line_rate_camera)) {
    if (is(camera.get_exposurekind(), kind::fixed_interval) && context.view.m_grabber != nullptr) {
      // The grabber hears the interval first, and its refusal ends the write before the camera
      // state takes the new time.
      ZYRA_TRY(context.view.m_grabber->setreal_item1803033(t));
    }
    camera.set_fixed_frameinterval(t);
  }
  bool answered = false;
  ZYRA_TRY(send_by_kind(context, exposure, option, t, answered));
  // This return also skips the interval refit and the output-trigger change, not just the
  // read-back.
  if (answered) return ZYRA_OK;
  read_back(context, exposure, element_of(option));
  // The cycle time depends on the exposure, so the refit has to come after the send.
  refit_programmable_interval(context);
  context.changes.raise(prop_group::output_trigger, {});
  return ZYRA_OK;
}

}  // namespace

result set_exposure_property(const group_context& context, zyra_property& property, int32_t option, double value) {
  // View 0 addresses the property as a whole. Another view needs a property with views, except
  // that view 1 is also accepted where the normal output runs as a split view.
  const int32_t view = view_of(option);
  if (view != 0 && !property.get_attribute().has(prop_attr::has_views) &&
      !(view == 1 && context.camera.m_optionBits.has(output_option::normal_as_split_view))) {
    return ZYRAERR_NOTWRITABLE;
  }
  // A ratio is not a time, so it leaves before the check and the clamp to the property's range;
  // set_element_ratio() tests it by rules of its own.
  if (asks_ratio(option)) return set_element_ratio(context, property, element_of(option), value);
  ZYRA_TRY(check_set_request(property, value));
  if (property.get_id() == prop_id::exposure_time_control) return set_exposure_control(context, property, value);
  if (property.get_id() == prop_id::exposure_time) {
    // The exposure rounds any value onto its range: one past an end is that end, never a time the
    // camera refuses while the write answers success.
    if (property.get_min() <= property.get_max()) value = std::clamp(value, property.get_min(), property.get_max());
    return set_exposure_time(context, property, option, value);
  }
  return ZYRAERR_NOTSUPPORT;
}

}  // namespace zyra
