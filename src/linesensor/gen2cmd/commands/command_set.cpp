/*
 * Derives what the rest of the view needs to know about a camera model (binning, geometry, region
 * limits, pixel format, reply timeout) from its command objects. `configure` has to succeed first,
 * since it fills the commands and the model code that the other methods read. Those methods mostly
 * ask two things of a command: whether it is present, which tells what the model can do, and what
 * its current value is, which tells the state it is in. Area mode is tested early in many of them
 * because it overrides the line settings.
 */
#include "linesensor/gen2cmd/commands/command_set.h"

#include <limits>

#include "base/whole_number.h"
#include "linesensor/gen2cmd/commands/model_setup.h"

namespace zyra {

namespace {

constexpr int32_t k_first_code = cmd2_model::z50126_121;
constexpr int32_t k_last_code = cmd2_model::z50190;
constexpr int32_t k_three_samples = 1;  // `MB`
constexpr int32_t k_second_length = 3;  // the field of the four-value `TI` that opens the second pair
constexpr int32_t k_samples_per_pixel = 3;
constexpr int32_t k_doubled_binning = 1;  // `OM`
// Kept in ascending order: `get_max_binning` lets the last allowed step win.
constexpr std::array<int32_t, 4> k_binning_steps{2, 4, 8, 16};
constexpr std::size_t k_linerate_text_limit = 63;

// The pixel formats of the frames.
constexpr uint32_t k_two_tap_mono12 = pixelcode::taps_2_halves | pixelcode::mono12;
constexpr uint32_t k_eight_tap_mono16 =
    pixelcode::taps_8 | pixelcode::family_packed | pixelcode::container_8bit | pixelcode::mono16;

// The `z50126_321_v3` code needs no entry, as `configure` stores it as `z50126_321`.
bool is_two_tap_model(int32_t code) {
  return code == cmd2_model::z50126_121 || code == cmd2_model::z50126_321 || code == cmd2_model::z50126_322 ||
         code == cmd2_model::z50160 || code == cmd2_model::z50182;
}

}  // namespace

xcmd2set::xcmd2set() {
  for (xcommand2* inquiry : std::initializer_list<xcommand2*>{&m_cmdAH, &m_cmdMT, &m_cmdMT2, &m_cmdWF})
    inquiry->m_status.set(cmd2_status::volatile_value);
}

xcmd2set::~xcmd2set() = default;

// The pointers lead to members of this object and last no longer than it does. A list shorter than
// `k_command_count` would still compile and end in null pointers, so a new command changes both.
std::array<xcommand2*, xcmd2set::k_command_count> xcmd2set::commands() {
  return {&m_cmdAA,   &m_cmdAD, &m_cmdAE,  &m_cmdAG,     &m_cmdAH,   &m_cmdAI,   &m_cmdAQ,   &m_cmdBA,   &m_cmdBG,
          &m_cmdBG2,  &m_cmdBJ, &m_cmdBS,  &m_cmdBS4,    &m_cmdCAIB, &m_cmdCAIH, &m_cmdCAII, &m_cmdCAIN, &m_cmdCAIT,
          &m_cmdCAIV, &m_cmdCF, &m_cmdCI,  &m_cmdCL,     &m_cmdCM,   &m_cmdCP,   &m_cmdCS,   &m_cmdCT,   &m_cmdDB,
          &m_cmdDC,   &m_cmdDF, &m_cmdDV,  &m_cmdES,     &m_cmdFB,   &m_cmdFC,   &m_cmdGA,   &m_cmdGI,   &m_cmdGM,
          &m_cmdGN,   &m_cmdGT, &m_cmdGT3, &m_cmdGW,     &m_cmdII,   &m_cmdIT,   &m_cmdJS,   &m_cmdLD,   &m_cmdLG,
          &m_cmdLT,   &m_cmdMB, &m_cmdMR,  &m_cmdMR2,    &m_cmdMT,   &m_cmdMT2,  &m_cmdNS,   &m_cmdOE,   &m_cmdOM,
          &m_cmdPA,   &m_cmdPP, &m_cmdQF,  &m_cmdQH,     &m_cmdQR,   &m_cmdRG,   &m_cmdRO,   &m_cmdRR,   &m_cmdRW,
          &m_cmdSP,   &m_cmdSR, &m_cmdSS,  &m_cmdSSTime, &m_cmdTD,   &m_cmdTE,   &m_cmdTI,   &m_cmdTI4,  &m_cmdTL,
          &m_cmdTP,   &m_cmdTR, &m_cmdUE,  &m_cmdUI,     &m_cmdVC,   &m_cmdVER,  &m_cmdWF,   &m_cmdWO,   &m_cmdXF,
          &m_cmdXO,   &m_cmdXS, &m_cmdPS,  &m_cmdPL,     &m_cmdPY,   &m_cmdPO};
}

bool xcmd2set::configure(std::string_view model, int32_t code, flags<line_config> options) {
  // Cleared first, so a failed call leaves 0 and not the code of the previous model.
  m_modelCode = 0;
  if (code < k_first_code || code > k_last_code || code == cmd2_model::unused) return false;
  if (!configure_model(*this, model, code)) return false;
  // The set-up above gets the code as passed in; the folded one is for the later model tests.
  m_modelCode = code == cmd2_model::z50126_321_v3 ? cmd2_model::z50126_321 : code;
  m_frameHeightDefault = m_frameHeight;
  // No query goes out here: the number comes from the reply `m_cmdCAII` already holds.
  if (options.has(line_config::output_bits_from_info) && m_cmdCAII.is_readable()) m_outputBits = m_cmdCAII.reply_int();
  return true;
}

int32_t xcmd2set::reply_timeout_ms(const xcommand2& cmd) const {
  constexpr int64_t k_wait_unit = 100;
  constexpr int64_t k_second_ms = 1000;
  constexpr int64_t k_base_timeout_ms = 5000;
  const int64_t waits = int64_t{cmd.get_replywait()} + m_viewWaitMs;
  // Each full 100 ms of waiting adds a second to the base of five, and the division drops the
  // remainder: 250 ms gives 7000 ms, 50 ms gives 5000 ms. The sum is made in 64 bits and narrowed
  // at the end.
  return saturated_int(waits / k_wait_unit * k_second_ms + k_base_timeout_ms);
}

// The terms of the model.

bool xcmd2set::is_area_mode() const { return m_cmdGM.is_present() && m_cmdGM.current() == k_area_sensor_mode; }

bool xcmd2set::allows_area_mode() const { return m_cmdGM.is_present() && m_cmdGM.allows(k_area_sensor_mode); }

int32_t xcmd2set::timing_vertical_binning() const {
  int32_t binning = 1;
  if (is_area_mode()) return 1;
  if (m_cmdBG.is_present()) {
    // A mode command that cannot select area mode means that `BG` does not bin vertically;
    // `get_binning` follows the same rule.
    binning = m_cmdGM.is_present() && !allows_area_mode() ? 1 : m_cmdBG.current();
  } else if (m_cmdBG2.is_present()) {
    binning = m_cmdBG2.current(1);
  }
  // Before the camera's start-up values are applied the binning reads 0; the timing divides by it.
  return binning < 1 ? 1 : binning;
}

bool xcmd2set::counts_area_lines() const {
  return !m_modelFlags.has(model_flag::single_line_area) && !m_cmdTI.is_present() && !m_cmdTI4.is_present() &&
         !m_cmdDC.is_present() && !m_cmdAD.is_present();
}

line_binning xcmd2set::get_binning() const {
  line_binning binning;
  if (is_area_mode()) {
    binning = {1, 1};
  } else if (m_cmdBG.is_present()) {
    binning = {m_cmdBG.current(), m_cmdBG.current()};
    if (m_cmdGM.is_present() && !allows_area_mode()) binning.vertical = 1;
  } else if (m_cmdBG2.is_present()) {
    binning = {m_cmdBG2.current(0), m_cmdBG2.current(1)};
  }
  // Applied after every branch, so in area mode {1, 1} becomes {2, 1} while doubling is on.
  if (m_cmdOM.is_present() && m_cmdOM.current() == k_doubled_binning) binning.horizontal *= 2;
  return binning;
}

line_binning xcmd2set::get_max_binning() const {
  line_binning largest;
  if (m_cmdBG.is_present()) {
    for (int32_t binning : k_binning_steps)
      if (m_cmdBG.allows(binning)) largest = {binning, binning};
  } else if (m_cmdBG2.is_present()) {
    for (int32_t binning : k_binning_steps) {
      // Each direction is searched alone: 2 and 4 allowed horizontally but 2 vertically give {4,
      // 2}.
      if (m_cmdBG2.allows(binning, 0)) largest.horizontal = binning;
      if (m_cmdBG2.allows(binning, 1)) largest.vertical = binning;
    }
  }
  // Presence is enough here, since the question is what the model can reach and not what is
  // switched on.
  if (m_cmdOM.is_present()) largest.horizontal *= 2;
  return largest;
}

sensor_geometry xcmd2set::get_sensor_geometry() const {
  sensor_geometry geometry;
  const bool area = is_area_mode();
  if (m_modelCode != cmd2_model::z50206) {
    geometry.width = m_width;
    const bool area_height = area || (m_cmdGM.is_present() && whole_lines());
    geometry.height = area_height ? m_areaLines : m_frameHeight;
    geometry.fits = area || geometry.height <= m_frameHeightMax;
    return geometry;
  }
  // The three-sample sensor: its samples side by side, with the extra columns that `II` reports.
  const int64_t m = m_cmdTI4.is_present() && m_cmdTI4.current(k_second_length) >= 1 ? 2 : 1;
  int64_t w = int64_t{k_samples_per_pixel} * m_width * m;
  // Area mode is tested before `MB` and drops the factor for the second pair: a width of 4096
  // gives 12288 whatever the other two commands hold.
  if (area) {
    w = int64_t{k_samples_per_pixel} * m_width;
  } else if (m_cmdMB.is_present() && m_cmdMB.current() != k_three_samples) {
    w = int64_t{m_width} * m;
  }
  int64_t a = 0;
  int64_t b = 0;
  if (m_cmdII.is_readable()) {
    const std::string& reply = m_cmdII.reply();
    // Negative counts are taken as 0 and a reply without a comma leaves the second at 0, so the
    // extra columns cannot narrow the frame.
    a = std::max(0, leading_int(reply));
    const std::size_t comma = reply.find(',');
    if (comma != std::string::npos) b = std::max(0, leading_int(std::string_view(reply).substr(comma + 1)));
  }
  const int64_t widened = a + b + w;
  const int64_t most = std::numeric_limits<int32_t>::max();
  // If the sum does not fit 32 bits the extra columns are dropped, and the plain width is capped
  // as a last resort.
  geometry.width = static_cast<int32_t>(widened <= most ? widened : std::min(w, most));
  geometry.height = area ? m_areaLines : m_frameHeightDefault;
  geometry.fits = geometry.height <= m_frameHeightMax;
  return geometry;
}

void xcmd2set::fill_region_limits(subarraylimits& limits, int32_t height) const {
  limits = subarraylimits{};
  const int32_t width = get_sensor_geometry().width;
  // Equal minimum and maximum with step 0 fix the width, extra columns included.
  limits.h_size = {.min = width, .max = width, .step = 0};
  // The `height` argument counts only when this is false; otherwise the area lines fix the height.
  const bool area_height = is_area_mode() || (m_modelCode != cmd2_model::z50206 && whole_lines());
  limits.v_size = area_height ? int_limits{.min = m_areaLines, .max = m_areaLines, .step = 0}
                              : int_limits{.min = 1, .max = height, .step = 0};
}

imageformat xcmd2set::get_imageformat() const {
  const bool area = is_area_mode();
  uint32_t code = pixelcode::mono16;
  if (is_two_tap_model(m_modelCode)) {
    code = k_two_tap_mono12;
  } else if (m_modelCode == cmd2_model::z50126_461b) {
    code = k_eight_tap_mono16;
  } else if (m_modelCode == cmd2_model::z6111 && whole_lines()) {
    // Whole lines on this model are described without the line mode bit, even outside area mode.
    return {.flags = 0, .code = pixelcode::mono16};
  }
  return {.flags = 0, .code = area ? code : code | pixelcode::line_mode};
}

bool xcmd2set::read_linerate_reply() {
  if (!m_cmdTL.is_readable()) return false;
  const std::string_view reply = m_cmdTL.reply();
  const std::size_t first = reply.find(',');
  if (first == std::string_view::npos) return false;
  const std::size_t second = reply.find(',', first + 1);
  if (second == std::string_view::npos) return false;
  // The rate is the second of at least three fields: "1,48.5,0" gives 48.5. With fewer than two
  // commas the method has already returned false and the former rate stands.
  const std::string_view rate = reply.substr(first + 1, std::min(second - first - 1, k_linerate_text_limit));
  m_cmdSS.rate().current = leading_real(rate);
  return true;
}

}  // namespace zyra
