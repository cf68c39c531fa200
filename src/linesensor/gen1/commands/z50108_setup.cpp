// The Z50108 TDI family: paced models with a software trigger, tapped models whose taps lag by
// their own line offsets, and the plain models whose timing depends on the channel and firmware.
#include <array>
#include <span>

#include "linesensor/gen1/commands/command_set.h"
#include "linesensor/gen1/commands/model_setups.h"
#include "linesensor/gen1/commands/setup_steps.h"

namespace zyra {

namespace {

// How the line count of a variant is bounded.
enum class line_rule {
  fixed,        // the row's limits
  tap_offsets,  // the spread of the taps' line offsets
  per_tap,      // 10000 lines shared by the taps
};

// One constant row per variant. `apply_variant` copies the clock, timing, exposure and rates into
// the set, and `setup_lines` follows `lines`; `fixedLines` counts only under `line_rule::fixed`.
struct z50108_variant {
  double clock = 0;  // Hz
  line_timing_parameters timing;
  double maxExposure = 0;  // s
  xline_rate_limits rates;
  line_rule lines = line_rule::fixed;
  line_count_limits fixedLines;
};

// The `.th` of the slow and fast timings is one period of the matching clock: 1 / 2500000 = 4e-7
// and 1 / 4000000 = 2.5e-7. A changed clock needs a changed `.th`.
constexpr double k_slowClock = 2500000;
constexpr double k_fastClock = 4000000;
constexpr double k_slowLongest = 0.0263;
constexpr double k_fastLongest = 0.016129;
constexpr int32_t k_defaultLines = 128;
constexpr int32_t k_perTapLines = 10000;

constexpr line_timing_parameters k_slowTiming{
    .ta = 32e-6, .tb = 32e-6, .tc = 32e-6, .te = 0, .tf = 20e-6, .pixels = k_tdiPixelsPerTap, .th = 4e-7, .tl = 6e-6};
constexpr line_timing_parameters k_fastTiming{
    .ta = 32e-6, .tb = 32e-6, .tc = 32e-6, .te = 0, .tf = 20e-6, .pixels = k_tdiPixelsPerTap, .th = 2.5e-7, .tl = 6e-6};
// Differs from `k_fastTiming` only in `.te`, which is 32e-6 here and 0 there.
constexpr line_timing_parameters k_fastTiming304{.ta = 32e-6,
                                                 .tb = 32e-6,
                                                 .tc = 32e-6,
                                                 .te = 32e-6,
                                                 .tf = 20e-6,
                                                 .pixels = k_tdiPixelsPerTap,
                                                 .th = 2.5e-7,
                                                 .tl = 6e-6};
// The slow counterpart, again with only `.te` changed from `k_slowTiming`.
constexpr line_timing_parameters k_slowTiming304{.ta = 32e-6,
                                                 .tb = 32e-6,
                                                 .tc = 32e-6,
                                                 .te = 32e-6,
                                                 .tf = 20e-6,
                                                 .pixels = k_tdiPixelsPerTap,
                                                 .th = 4e-7,
                                                 .tl = 6e-6};
// The tapped "-511" at vertical binning 4.
constexpr binning_timing k_binning4Timing{.binning = 4,
                                          .timing = {.ta = 16e-6,
                                                     .tb = 16e-6,
                                                     .tc = 16e-6,
                                                     .te = 16e-6,
                                                     .tf = 16e-6,
                                                     .pixels = k_tdiPixelsPerTap,
                                                     .th = 2.5e-7,
                                                     .tl = 1e-5}};

// Used for both paced suffixes whatever the firmware or connection.
constexpr z50108_variant k_paced{.clock = k_slowClock,
                                 .timing = k_slowTiming,
                                 .maxExposure = k_slowLongest,
                                 .rates = {.min = {38.023, 0, 0}, .max = {1358, 0, 0}},
                                 .fixedLines = {1, 7128, 1, k_defaultLines}};
// From firmware 3.04 the highest rates are lower than in `k_tapped61`, 2109 against 2262, and the
// taps' offsets bound the line count instead of a shared total.
constexpr z50108_variant k_tapped61_304{.clock = k_fastClock,
                                        .timing = k_fastTiming304,
                                        .maxExposure = k_fastLongest,
                                        .rates = {.min = {62, 62, 0}, .max = {2109, 1858, 0}},
                                        .lines = line_rule::tap_offsets};
constexpr z50108_variant k_tapped61{.clock = k_fastClock,
                                    .timing = k_fastTiming,
                                    .maxExposure = k_fastLongest,
                                    .rates = {.min = {62, 62, 0}, .max = {2262, 1976, 0}},
                                    .lines = line_rule::per_tap};
// The one row with a third rate pair. It takes the 3.04 timing without asking for the firmware
// version.
constexpr z50108_variant k_tapped511{.clock = k_fastClock,
                                     .timing = k_fastTiming304,
                                     .maxExposure = k_fastLongest,
                                     .rates = {.min = {62, 62, 62}, .max = {2109, 1858, 1858}},
                                     .lines = line_rule::tap_offsets};
// The two channel rows run at the slow clock and stop at 7000 lines, while the plain models on
// other connections run at the fast clock with up to 65536.
constexpr z50108_variant k_channel304{.clock = k_slowClock,
                                      .timing = k_slowTiming304,
                                      .maxExposure = k_slowLongest,
                                      .rates = {.min = {38.0, 38.0, 0}, .max = {1300, 1300, 0}},
                                      .fixedLines = {1, 7000, 1, k_defaultLines}};
constexpr z50108_variant k_channel{.clock = k_slowClock,
                                   .timing = k_slowTiming,
                                   .maxExposure = k_slowLongest,
                                   .rates = {.min = {38.023, 38.023, 0}, .max = {1358, 1358, 0}},
                                   .fixedLines = {1, 7000, 1, k_defaultLines}};
constexpr z50108_variant k_fast304{.clock = k_fastClock,
                                   .timing = k_fastTiming304,
                                   .maxExposure = k_fastLongest,
                                   .rates = {.min = {62, 62, 0}, .max = {2109, 1858, 0}},
                                   .fixedLines = {1, 65536, 1, k_defaultLines}};
constexpr z50108_variant k_fast{.clock = k_fastClock,
                                .timing = k_fastTiming,
                                .maxExposure = k_fastLongest,
                                .rates = {.min = {62, 62, 0}, .max = {2262, 1976, 0}},
                                .fixedLines = {1, 65536, 1, k_defaultLines}};

constexpr std::array<int32_t, 5> k_pacedModes{0, 1, 5, 6, 10};
constexpr int32_t k_lastFrameCountLong = 5000;

bool is_paced(std::string_view suffix) { return suffix.starts_with("-501") || suffix.starts_with("-502"); }
// Narrow models have 1520 pixels per tap instead of 1536. The setup applies this only to models
// that are neither paced nor tapped.
bool is_narrow(std::string_view suffix) {
  return suffix.starts_with("-221") || suffix.starts_with("-504") || suffix.starts_with("-507");
}

// The suffix tests come first, so the connection matters only for the plain models and the
// firmware only for those and the "61" models. The result refers to a constant of this file and
// therefore stays valid after the call.
const z50108_variant& variant_of(const xcmdset& set, std::string_view suffix) {
  const bool from304 = set.is_firmware_304();
  if (is_paced(suffix)) return k_paced;
  if (suffix.starts_with("-511")) return k_tapped511;
  if (is_tapped_suffix(suffix)) return from304 ? k_tapped61_304 : k_tapped61;
  if (set.m_connection == connection_code::grabber_channel) return from304 ? k_channel304 : k_channel;
  return from304 ? k_fast304 : k_fast;
}

void apply_variant(xcmdset& set, const z50108_variant& variant) {
  set.m_pixelClock = variant.clock;
  set.m_timing = variant.timing;
  set.m_maxExposure = variant.maxExposure;
  set.m_rates = variant.rates;
}

// The first-exposure line count, the trigger count and the pace-control lines of the paced models.
void offer_pace_control(xcmdset& set) {
  constexpr int32_t k_firstLines = 5000;
  constexpr int32_t k_fewestLines = 100;
  constexpr int32_t k_mostLines = 7000;
  // "IL" takes two values, the first 0 or 1 and the second 100 to 7000 lines. Both start at their
  // defaults, 0 and 5000.
  set.m_cmdIL.set_range(0, 0, 1, 1);
  set.m_cmdIL.set_range(1, k_fewestLines, k_mostLines, 1);
  set.m_cmdIL.set_default(0, 0);
  set.m_cmdIL.set_default(1, k_firstLines);
  set.m_cmdIL.set_values(0, k_firstLines);
  set.m_cmdDT.set_range(1, 2, 1);
  set.m_cmdDT.set_default(1);
  set.m_cmdDT.set_value(1);
  constexpr int32_t k_lastPaceEntry = 10;
  constexpr int32_t k_fewestInterval = 1753;
  constexpr int32_t k_mostInterval = 64103;
  // "DF" takes three values: an entry from 1 to 10, a line count from 100 to 7000 and an interval
  // from 1753 to 64103. The defaults and the current values are set to the same 1, 5000 and 1753,
  // so they should change together.
  set.m_cmdDF.set_range(0, 1, k_lastPaceEntry, 1);
  set.m_cmdDF.set_range(1, k_fewestLines, k_mostLines, 1);
  set.m_cmdDF.set_range(2, k_fewestInterval, k_mostInterval, 1);
  set.m_cmdDF.set_default(0, 1);
  set.m_cmdDF.set_default(1, k_firstLines);
  set.m_cmdDF.set_default(2, k_fewestInterval);
  set.m_cmdDF.set_values({1, k_firstLines, k_fewestInterval});
}

// Two of the rules use `m_tapCount`, so the tapped models must have read their taps before this
// runs; the fixed rule needs nothing from the camera.
void setup_lines(xcmdset& set, const z50108_variant& variant) {
  switch (variant.lines) {
    case line_rule::tap_offsets:
      offer_zigzag_lines(set, k_defaultLines);
      break;
    // The maximum is 10000 divided by the taps, rounded down: 8 taps leave 1250 lines each. The
    // test for 0 also prevents a division by zero.
    case line_rule::per_tap:
      // A camera that reports no taps keeps the whole count.
      set_line_limits(set, {1, set.m_tapCount > 0 ? k_perTapLines / set.m_tapCount : k_perTapLines, 1, k_defaultLines});
      break;
    case line_rule::fixed:
      set_line_limits(set, variant.fixedLines);
      break;
  }
}

}  // namespace

// Chooses the variant from suffix, connection and firmware, applies its constants, then offers the
// commands and reads the sensor. Setting the letters and pixels per tap early matters, because the
// tapped models already count their taps in the middle of the setup.
void setup_Z50108(xcmdset& set, std::string_view suffix) {
  // A grabber channel set beforehand is kept, as `variant_of` picks the channel rows by it; any
  // other connection becomes `features_tdi`.
  if (set.m_connection != connection_code::grabber_channel) set.m_connection = connection_code::features_tdi;
  const z50108_variant& variant = variant_of(set, suffix);
  const bool paced = is_paced(suffix);
  const bool tapped = !paced && (suffix.starts_with("-511") || is_tapped_suffix(suffix));
  set.m_cmdCAI.set_letters("ITVHB");
  apply_variant(set, variant);
  // Must come before the taps are read: with the "H" letter, a width of 6080 is 4 taps at 1520
  // pixels but only 3 at 1536.
  set.m_pixelsPerTap = !paced && !tapped && is_narrow(suffix) ? k_narrowTdiPixelsPerTap : k_tdiPixelsPerTap;
  set.m_timedByParameters = !paced;
  if (!paced && !tapped) set.m_cmdET.m_rangeBinning = 1;
  // Gives the "-511" a separate timing for binning 4, beside the general timing that
  // `apply_variant` has just stored.
  if (suffix.starts_with("-511")) set.m_binningTiming[0] = k_binning4Timing;
  if (paced) {
    set.m_cmdGM.set_valuelist(k_pacedModes);
    offer_pace_control(set);
  } else {
    set.m_cmdGM.set_valuelist(k_tdiModes);
  }
  // The tapped models bound their line count by their taps, so they count them before the other
  // sensor values are read.
  if (tapped) read_taps(set);
  setup_lines(set, variant);
  set.m_cmdGM.set_default(0);
  offer_binning_lists(set);
  if (suffix.starts_with("-511")) set.m_cmdBG.m_equalOnly = true;
  // "-504" and "-505" share "AA" but not the tap width: `is_narrow` holds for "-504" and not for
  // "-505".
  if (suffix.starts_with("-504") || suffix.starts_with("-505")) set.m_cmdAA.make_available();
  // Firmware below API level 320 gets no "FB" range here. The "-507" may count up to 5000
  // exposures, the other models up to 255.
  if (set.m_modelApiLevel == xcmdset::k_apiLevel320)
    offer_frame_counts(set, suffix.starts_with("-507") ? k_lastFrameCountLong : k_lastFrameCount);
  set.m_cmdCP.make_available();
  set.m_bpFlag = false;
  // Runs for every model and so counts the taps of a tapped one a second time, from the same
  // letters, suffix and pixels per tap.
  read_sensor(set);
  // Without the "V" letter the sensor counts as one line, where the Z50123 setup falls back to
  // 110.
  set.m_sensorLines = set.m_cmdCAI.has_letter('V') ? set.m_cmdCAI.lines() : 1;
}

}  // namespace zyra
