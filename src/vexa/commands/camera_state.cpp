/*
 * Sets up the command state of one camera and derives from it the wait for a reply, the readout
 * delay that follows the scan speed, and the three parts of the "INF" text. The constructor fills
 * the built-in mode slots and marks how particular commands behave; the other methods work on
 * whatever the members hold when they are called. The reply time-out is computed afresh on each
 * call, whereas the readout delay and the "INF" parts are stored, so they go stale until their
 * method runs again after the type code, the speed letters or the text change.
 */
#include "vexa/commands/camera_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zyra {

namespace {

// The built-in patterns of every model: normal mode, and the external edge and level modes.
constexpr vexa_modepattern k_normal_pattern{.amd = 'N'};
// The sync pair below carries the same letters as this edge and level pair and differs only in
// triggerState, 1 instead of 2. The letters alone therefore cannot tell an edge mode from its sync
// counterpart.
constexpr vexa_modepattern k_edge_pattern{.amd = 'E', .emd = 'E', .triggerState = 2};
constexpr vexa_modepattern k_level_pattern{.amd = 'E', .emd = 'L', .triggerState = 2};
constexpr vexa_modepattern k_edge_sync_pattern{.amd = 'E', .emd = 'E', .triggerState = 1};
constexpr vexa_modepattern k_level_sync_pattern{.amd = 'E', .emd = 'L', .triggerState = 1};

// These are mode numbers, not slot indexes: slot_of_mode translates them. The constructor
// dereferences its answer without a test, so a number put here must have a slot.
constexpr int k_edge_mode = 4;
constexpr int k_level_mode = 5;
constexpr int k_edge_sync_mode = 13;
constexpr int k_level_sync_mode = 14;

// Type codes whose readout delay follows the scan speed, and the delays by "SSP" letter.
constexpr int32_t k_scan_speed_delay_types[] = {57, 58, 59, 63};
constexpr double k_delay_high = 0.0015;
constexpr double k_delay_medium = 0.006;
constexpr double k_delay_slow = 0.024;
constexpr double k_delay_other = 0.00075;

constexpr double k_ms_per_second = 1000;
// The factor multiplies the summed waits and the base is added afterwards, so with no line time
// and no reply wait the result is exactly the base of 1000 ms.
constexpr double k_reply_factor = 3;
constexpr double k_reply_base_ms = 1000;

}  // namespace

vexa_camstate::vexa_camstate() {
  m_modePatterns[slot_normal] = k_normal_pattern;
  m_modePatterns[*slot_of_mode(k_edge_mode)] = k_edge_pattern;
  m_modePatterns[*slot_of_mode(k_level_mode)] = k_level_pattern;
  m_modePatterns[*slot_of_mode(k_edge_sync_mode)] = k_edge_sync_pattern;
  m_modePatterns[*slot_of_mode(k_level_sync_mode)] = k_level_sync_pattern;

  m_cmdCAI_B.m_state.set(cmd_state::value_list);
  m_cmdWBL_L.set_commaformat();
  m_cmdWBL_S.set_commaformat();
  // The listed members have different classes, and a braced list in a range-for needs one element
  // type, hence the casts to the common base.
  for (command* measured :
       {static_cast<command*>(&m_cmdTMP), static_cast<command*>(&m_cmdTMH), static_cast<command*>(&m_cmdRAT),
        static_cast<command*>(&m_cmdFRT), static_cast<command*>(&m_cmdSCA), static_cast<command*>(&m_cmdCSS),
        static_cast<command*>(&m_cmdECP), static_cast<command*>(&m_cmdECP2), static_cast<command*>(&m_cmdWPT)}) {
    measured->m_state.set(cmd_state::volatile_value);
  }
  // The camera keeps its cooler and fan settings: they are read back, never overwritten.
  m_cmdCSW.set_memory_flag(1);
  m_cmdFAN.set_memory_flag(1);
}

vexa_camstate::~vexa_camstate() = default;

std::array<command*, vexa_camstate::k_command_count> vexa_camstate::commands() {
  // The array size is fixed by k_command_count, so a new command needs both an entry here and a
  // higher count: too many entries fail to compile, while a count set too high leaves null
  // pointers at the end. Several entries share one command text, such as the two for "SSP", so a
  // search by text can match more than one object. The pointers refer to members and live only as
  // long as this state.
  return {&m_cmdACT,    &m_cmdASL,     &m_cmdAMD,     &m_cmdEMD,     &m_cmdTDI,       &m_cmdTMD,     &m_cmdATP,
          &m_cmdATN,    &m_cmdTDN,     &m_cmdESC,     &m_cmdACN,     &m_cmdUSO,       &m_cmdUSW,     &m_cmdUSX,
          &m_cmdMGS,    &m_cmdMON,     &m_cmdACQ,     &m_cmdCAN,     &m_cmdASH,       &m_cmdIIG,     &m_cmdHVC,
          &m_cmdHVN,    &m_cmdEMG,     &m_cmdLMD,     &m_cmdCSW,     &m_cmdTMP,       &m_cmdTST,     &m_cmdTMH,
          &m_cmdNMD,    &m_cmdFBL,     &m_cmdSHT,     &m_cmdEST,     &m_cmdHLN,       &m_cmdHLX,     &m_cmdAET,
          &m_cmdFCN,    &m_cmdAETTime, &m_cmdAETCh,   &m_cmdRAT,     &m_cmdPET,       &m_cmdFMD,     &m_cmdSSP,
          &m_cmdSSP2,   &m_cmdTNS,     &m_cmdSMD,     &m_cmdSSM,     &m_cmdSPX,       &m_cmdSHB,     &m_cmdSVB,
          &m_cmdSHO,    &m_cmdSHW,     &m_cmdSVO,     &m_cmdSVW,     &m_cmdSAR,       &m_cmdSARChar, &m_cmdSHA,
          &m_cmdSVA,    &m_cmdSHAChar, &m_cmdLVW,     &m_cmdLHB,     &m_cmdLVB,       &m_cmdFRW,     &m_cmdSFD,
          &m_cmdSOP,    &m_cmdCEC,     &m_cmdCEG,     &m_cmdCEG2,    &m_cmdCEGCh,     &m_cmdCEGCh2,  &m_cmdCEO,
          &m_cmdCEOCh,  &m_cmdCVG,     &m_cmdCVO,     &m_cmdSAG,     &m_cmdCEGA,      &m_cmdCEGB,    &m_cmdADS,
          &m_cmdREC,    &m_cmdRCN,     &m_cmdBGC,     &m_cmdBGO,     &m_cmdBGS,       &m_cmdBGSChar, &m_cmdSYO,
          &m_cmdMTX,    &m_cmdWBL_L,   &m_cmdWBL_S,   &m_cmdWBL,     &m_cmdTPS,       &m_cmdOMD,     &m_cmdCAI_I,
          &m_cmdCAI_S,  &m_cmdCAI_H,   &m_cmdCAI_V,   &m_cmdCAI_A,   &m_cmdCAI_B,     &m_cmdCAI_D,   &m_cmdFRT,
          &m_cmdSCA,    &m_cmdPLP,     &m_cmdPLS,     &m_cmdCOS,     &m_cmdPSW,       &m_cmdMST,     &m_cmdSHTR,
          &m_cmdSHTG,   &m_cmdSHTB,    &m_cmdAETR,    &m_cmdAETG,    &m_cmdAETB,      &m_cmdRATR,    &m_cmdRATG,
          &m_cmdRATB,   &m_cmdMCG,     &m_cmdYGNR,    &m_cmdYGNG,    &m_cmdYGNB,      &m_cmdYOFR,    &m_cmdYOFG,
          &m_cmdYOFB,   &m_cmdYOPR,    &m_cmdYOPG,    &m_cmdYOPB,    &m_cmdYGWR,      &m_cmdYGWG,    &m_cmdYGWB,
          &m_cmdADJ_ST, &m_cmdCAI_O,   &m_cmdCAI_C,   &m_cmdCAI_N,   &m_cmdCAI_N1,    &m_cmdINF,     &m_cmdEMC,
          &m_cmdFAN,    &m_cmdBGD,     &m_cmdBGDLong, &m_cmdBGP,     &m_cmdBGPLong,   &m_cmdBGQ,     &m_cmdBGE,
          &m_cmdSHC,    &m_cmdSHM,     &m_cmdSHMLong, &m_cmdSHS,     &m_cmdSHSChar,   &m_cmdSHD,     &m_cmdSHDLong,
          &m_cmdSHP,    &m_cmdSHPLong, &m_cmdSHQ,     &m_cmdSHE,     &m_cmdSHV,       &m_cmdLLS,     &m_cmdOTP,
          &m_cmdOTPCh,  &m_cmdOTD,     &m_cmdOTDCh,   &m_cmdOTW,     &m_cmdOTWCh,     &m_cmdIPR,     &m_cmdAVN,
          &m_cmdEMW,    &m_cmdEML,     &m_cmdEMA,     &m_cmdEMP,     &m_cmdORG,       &m_cmdCAI_T,   &m_cmdCAI_T1,
          &m_cmdVER,    &m_cmdVER1,    &m_cmdUNQ_1,   &m_cmdRATLong, &m_cmdATT,       &m_cmdATI,     &m_cmdTTP,
          &m_cmdTTT,    &m_cmdTTI,     &m_cmdBFL,     &m_cmdTRD,     &m_cmdTRDList,   &m_cmdMSL,     &m_cmdCLK,
          &m_cmdMBS,    &m_cmdLIX,     &m_cmdFSN,     &m_cmdROR,     &m_cmdSHEChar,   &m_cmdATG,     &m_cmdATC,
          &m_cmdATD,    &m_cmdATDLong, &m_cmdOSS,     &m_cmdOSSList, &m_cmdOSSListCh, &m_cmdPEC,     &m_cmdBGN,
          &m_cmdBGM,    &m_cmdSHN,     &m_cmdCC1,     &m_cmdOBN,     &m_cmdIFN,       &m_cmdDCE,     &m_cmdSDV,
          &m_cmdSDH,    &m_cmdDPC,     &m_cmdCSC,     &m_cmdACP,     &m_cmdDVI,       &m_cmdTSG,     &m_cmdCPN,
          &m_cmdTRG,    &m_cmdCST,     &m_cmdCSS,     &m_cmdOTS,     &m_cmdOTSListCh, &m_cmdPSC,     &m_cmdPMD,
          &m_cmdPGN,    &m_cmdPGO,     &m_cmdPGI,     &m_cmdPGI2,    &m_cmdFRD,       &m_cmdWRD,     &m_cmdLSM,
          &m_cmdOPH,    &m_cmdECP,     &m_cmdECP2,    &m_cmdRGB,     &m_cmdSSW,       &m_cmdSSW1,    &m_cmdSSW2,
          &m_cmdHSW,    &m_cmdWETT,    &m_cmdWETB,    &m_cmdWMD,     &m_cmdUNQ_50,    &m_cmdESP,     &m_cmdESN,
          &m_cmdOTF,    &m_cmdSRM,     &m_cmdSRN,     &m_cmdSRS,     &m_cmdSRD,       &m_cmdSRT,     &m_cmdDCO,
          &m_cmdDXO,    &m_cmdDXC,     &m_cmdDXS,     &m_cmdDXW,     &m_cmdDXA,       &m_cmdLUT,     &m_cmdLTD,
          &m_cmdLTP,    &m_cmdPCL,     &m_cmdOSE,     &m_cmdCFG,     &m_cmdDEM,       &m_cmdDEP,     &m_cmdDEN,
          &m_cmdWPT,    &m_cmdBLN,     &m_cmdDMX,     &m_cmdLTV};
}

int32_t vexa_camstate::get_reply_timeout(const command& cmd) const {
  // The atomic line time is read once, so both sums below use the same value even if another
  // thread refreshes it meanwhile.
  double line_ms = m_lineTime * k_ms_per_second;
  double total = line_ms + cmd.get_replywait();
  // In mode 1 the frame time competes with the command's own wait and the longer one counts; they
  // are not added together. With a line time of 1 ms, a reply wait of 50 and an exposure of 0.2 s,
  // the total is max(51, 201) = 201, giving 3 * 201 + 1000 = 1603 ms; in other modes it is 3 * 51
  // + 1000 = 1153 ms.
  if (m_replyTimeoutMode == 1) {
    double frame_ms = 0;
    // On these models the fixed interval is used even when a timing model exists.
    if (m_capFlags.has_any(capability::grabber_timed_exposure | capability::fixed_frame_interval)) {
      frame_ms = m_fixedFrameInterval * k_ms_per_second;
    } else if (m_timing) {
      frame_ms = m_timing->get_exposuretime(*this).value_or(0) * k_ms_per_second;
    }
    total = std::max(total, line_ms + frame_ms);
  }
  double timeout = k_reply_factor * total + k_reply_base_ms;
  // A time-out beyond the integer waits as long as it can; a broken one falls back to the base.
  if (!std::isfinite(timeout) || timeout < k_reply_base_ms) return static_cast<int32_t>(k_reply_base_ms);
  // Converting a double beyond the integer's range is undefined, so this limit has to come before
  // the cast. Infinity does not reach it: the test above has already turned it into the base.
  if (timeout >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(timeout);
}

// A type code outside the list keeps the delay it has. For type 58 with "ASL" at 'G' and "SSP" at
// 'M', the delay becomes 0.006 s.
void vexa_camstate::update_readoutdelay_by_scanspeed() {
  if (std::find(std::begin(k_scan_speed_delay_types), std::end(k_scan_speed_delay_types), m_typeCode) ==
      std::end(k_scan_speed_delay_types)) {
    return;
  }
  // Both objects stand for the "SSP" command; the "ASL" letter decides which one holds the speed
  // that counts.
  int32_t speed = m_cmdASL.get_value() == 'G' ? m_cmdSSP.get_value() : m_cmdSSP2.get_value();
  switch (speed) {
    case 'H':
      m_readoutDelay = k_delay_high;
      break;
    case 'M':
      m_readoutDelay = k_delay_medium;
      break;
    case 'S':
      m_readoutDelay = k_delay_slow;
      break;
    // Any other value, including one that is no letter at all, ends here with the shortest of the
    // four delays.
    default:
      m_readoutDelay = k_delay_other;
      break;
  }
}

// Later dashes stay in the third part: "AB-12-X-Y" gives "AB", "12" and "X-Y". Without a dash the
// whole text goes to the first part, and the other two are emptied rather than left at their old
// values.
void vexa_camstate::split_inf_text(std::string_view text) {
  size_t first = text.find('-');
  size_t second = first == std::string_view::npos ? std::string_view::npos : text.find('-', first + 1);
  auto part = [text](size_t from, size_t to, size_t limit) {
    // A text that ends in its first or second "-" starts the next part right at its end, which
    // yields an empty part.
    if (from >= text.size()) return std::string();
    std::string_view piece = text.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
    return std::string(piece.substr(0, std::min(piece.size(), limit)));
  };
  m_infPart1 = part(0, first, k_inf_part1);
  // The test for npos matters because npos + 1 wraps to 0: without it, a text with no dash would
  // be copied from its start into this part as well.
  m_infPart2 = first == std::string_view::npos ? std::string() : part(first + 1, second, k_inf_part2);
  m_infPart3 = second == std::string_view::npos ? std::string() : part(second + 1, std::string_view::npos, k_inf_part3);
}

}  // namespace zyra
