/*
 * Derives the mode record and the frame-rate limits of the vertical-tap sensors from the current
 * command values. The record is copied from the table and its height trimmed to an even number of
 * binned lines; tap_limit then picks a limit from that copy, using the SPX code and the SMD
 * letter. For letter 'W' the upper limit comes from the timing formula when the model supplies
 * one. Nothing here changes the table or the commands.
 */
#include "flatpanel/models/vertical_tap_models.h"

namespace zyra {

namespace {

constexpr char k_letter_area = 'A';
constexpr char k_letter_binned = 'S';
constexpr char k_letter_w = 'W';

// The 'W' frame time in microseconds: line x (L / divisor + 3) + skip x (1533 - L) + overhead,
// with L the lines of one tap's window. The unbinned form sums the skipped lines first.
struct w_timing {
  double lineUs;
  int32_t divisor;
  double skipUs;
  double overheadUs;
  bool skipFirst;
};
constexpr int32_t k_tap_lines = 1533;
constexpr int32_t k_line_overhead = 3;
constexpr int32_t k_spx_by2 = 2;
constexpr int32_t k_spx_by4 = 4;
constexpr w_timing k_w_unbinned{.lineUs = 42.9, .divisor = 1, .skipUs = 5, .overheadUs = 221, .skipFirst = true};
constexpr w_timing k_w_standard_by2{
    .lineUs = 21.28, .divisor = 2, .skipUs = 2.5, .overheadUs = 250, .skipFirst = false};
constexpr w_timing k_w_standard_by4{.lineUs = 21.1, .divisor = 4, .skipUs = 2.5, .overheadUs = 170, .skipFirst = false};
constexpr w_timing k_w_low_light_by2{
    .lineUs = 28.2, .divisor = 2, .skipUs = 2.5, .overheadUs = 250, .skipFirst = false};
constexpr w_timing k_w_low_light_by4{
    .lineUs = 28.2, .divisor = 4, .skipUs = 2.5, .overheadUs = 170, .skipFirst = false};
constexpr double k_us_per_ms = 1000.0;
constexpr double k_ms_per_s = 1000.0;

// Example with k_w_standard_by2 and 1000 lines: 21.28 x (500 + 3) + 2.5 x 533 + 250 = 12286.34 us,
// about 81.4 frames per second. The division is an integer one, so 1001 lines also count as 500.
double w_frame_time_us(const w_timing& t, int32_t lines) {
  double read = t.lineUs * (lines / t.divisor + k_line_overhead);
  double skipped = t.skipUs * (k_tap_lines - lines);
  return t.skipFirst ? skipped + read + t.overheadUs : read + skipped + t.overheadUs;
}

}  // namespace

binrate_slot fpssensorinfo_verttap::spx_slot() const {
  std::optional<binrate_slot> slot = binrate_slot_of(m_commands.m_SPX.get_effectivevalue());
  // Codes without a slot, and the 1x3 and 1x4 slots, fall back to the unbinned entry, so callers
  // always get a slot to look up.
  if (!slot || *slot == binrate_slot::b1x3 || *slot == binrate_slot::b1x4) return binrate_slot::b1x1;
  return *slot;
}

// Takes one binned line off when the binned count is odd. A height of 1578 with factor 2 gives 789
// lines, so the height becomes 1576 and the count 788; 3072 with factor 4 gives 768 and stays.
void fpssensorinfo_verttap::apply_even_lines(fpsmoderecord& record) const {
  const fcmd_long& spx = m_commands.m_SPX;
  if (!spx.is_supported()) return;
  int32_t b = spx.get_effectivevalue();
  // A code above the base packs two factors; the remainder is the one applied to the height.
  if (b > binning::k_code_base) b = b % binning::k_code_base;
  const fcmd_char& smd = m_commands.m_SMD;
  char letter = smd.get_effectivevalue();
  if (smd.is_supported() && letter != k_letter_area && letter != k_letter_binned) b = 1;
  // A failed sweep or an echo "SPX 0" leaves no factor: the lines stay unbinned.
  if (b < 1) b = 1;
  if ((record.m_height / b) % 2 != 0) record.m_height -= b;
}

std::optional<fpsmoderecord> fpssensorinfo_verttap::copy_moderecord() const {
  if (get_readout() != readout::full) return std::nullopt;
  // Trimming a copy keeps the table's height intact, so repeated calls cannot shrink it further.
  fpsmoderecord record = m_modeTable[k_area];
  apply_even_lines(record);
  return record;
}

std::optional<fpsmoderecord> fpssensorinfo_verttap::copy_default_moderecord() const {
  if (get_readout() != readout::full || !m_defaultModeTable) return std::nullopt;
  fpsmoderecord record = (*m_defaultModeTable)[k_area];
  apply_even_lines(record);
  return record;
}

bool fpssensorinfo_verttap::is_binning_supported(int32_t code) const {
  const fcmd_long& spx = m_commands.m_SPX;
  return get_readout() == readout::full && spx.is_supported() && spx.holds_value(code);
}

bool fpssensorinfo_verttap::is_binning_allowed(int32_t h, int32_t v) const {
  return get_readout() == readout::full && m_commands.m_SPX.holds_value(binning{.h = h, .v = v}.code());
}

// The order of the tests matters: a subarray readout is settled first, then a sensor without SPX
// yields no limit, and only then does the letter decide between the unbinned entry and the one SPX
// selects.
std::optional<double> fpssensorinfo_verttap::tap_limit(rate_bound bound) const {
  bool max = bound == rate_bound::max;
  fpsmoderecord record = copy_moderecord().value_or(fpsmoderecord{});
  const fcmd_char& smd = m_commands.m_SMD;
  char letter = smd.get_effectivevalue();
  const fpsbinrate& entry = record.rate(spx_slot());
  if (subarray_in_readout()) {
    if (get_modebit() != mode_bit::area) return record.min_or_max(max);
    // Only the upper limit is computed; the lower one for 'W' comes from the entry.
    if (letter == k_letter_w && max) {
      std::optional<double> computed = get_mode_w_framerate();
      return computed ? *computed : entry.m_maxFrameRate;
    }
    if (letter == k_letter_w || letter == k_letter_binned) return entry.min_or_max(max);
    return record.min_or_max(max);
  }
  if (!m_commands.m_SPX.is_supported()) return std::nullopt;
  // Where 'S' is offered but another letter is in force, SPX does not count: with 15 at 1x1 and 60
  // at factor 2, letter 'N' gives 15 even if SPX is 2.
  if (smd.is_allowed(k_letter_binned) && letter != k_letter_binned) {
    return record.rate(binrate_slot::b1x1).min_or_max(max);
  }
  return entry.min_or_max(max);
}

std::optional<double> fpssensorinfo_verttap_Z50166DK_81::get_mode_w_framerate() const {
  if (!m_commands.m_SMD.is_allowed(k_letter_w)) return std::nullopt;
  int32_t s = m_commands.m_SPX.get_effectivevalue();
  // Index 2 is the first size of the vertical window, the line count of one tap.
  int32_t lines = m_commands.m_FDV.get_value(2);
  // Stays in force for SPX values other than 2 and 4, in both variants.
  const w_timing* timing = &k_w_unbinned;
  if (m_variant == k_variant_standard) {
    if (s == k_spx_by2) timing = &k_w_standard_by2;
    if (s == k_spx_by4) timing = &k_w_standard_by4;
  } else if (m_variant == k_variant_low_light) {
    if (s == k_spx_by2) timing = &k_w_low_light_by2;
    if (s == k_spx_by4) timing = &k_w_low_light_by4;
  } else {
    // An unset variant has no coefficients; tap_limit then uses the entry's maximum.
    return std::nullopt;
  }
  double seconds = w_frame_time_us(*timing, lines) / k_us_per_ms / k_ms_per_s;
  if (seconds <= 0) return std::nullopt;
  return 1.0 / seconds;
}

}  // namespace zyra
