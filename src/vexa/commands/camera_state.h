// The serial-command state of one VEXA camera: one command object per camera command, the
// constants of the identified model, its mode pattern slots and the selectors that the driver's
// feature groups switch on. The view embeds exactly one; nothing here touches the serial channel.
// The state has no lock of its own: the view serialises command transactions, and the few words
// that the frame thread writes are atomic.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vexa/commands/command.h"
#include "vexa/commands/flag_map_command.h"
#include "vexa/commands/integer_command.h"
#include "vexa/commands/letter_command.h"
#include "vexa/commands/line_map_command.h"
#include "vexa/commands/mode_lock_command.h"
#include "vexa/commands/mode_patterns.h"
#include "vexa/commands/multi_value_commands.h"
#include "vexa/commands/real_command.h"
#include "vexa/commands/state_bits.h"
#include "vexa/commands/text_command.h"
#include "vexa/commands/timinginfo.h"

namespace zyra {

// One value the camera reported, sorted by key and subkey.
struct vexa_keyedvalue {
  int32_t value = 0;
  int32_t key = 0;
  int32_t subkey = 0;
};

// A named region of the sensor ("QL", "QR"): position and size as fractions of the full extent.
struct areaentry {
  int32_t positionNumerator = 0;
  int32_t positionDenominator = 0;
  int32_t sizeNumerator = 0;
  int32_t sizeDenominator = 0;
  std::string label;
};

// A flag word that the frame thread rewrites while the host thread reads it.
template <typename Enum>
class atomic_flags {
 public:
  flags<Enum> load() const { return flags<Enum>::from_word(m_bits.load(std::memory_order_acquire)); }
  void store(flags<Enum> value) { m_bits.store(value.value(), std::memory_order_release); }
  bool has(Enum bit) const { return load().has(bit); }
  void set(Enum bit, bool on = true) {
    auto word = static_cast<typename flags<Enum>::word>(bit);
    if (on) {
      m_bits.fetch_or(word, std::memory_order_acq_rel);
    } else {
      m_bits.fetch_and(static_cast<typename flags<Enum>::word>(~word), std::memory_order_acq_rel);
    }
  }
  void clear(Enum bit) { set(bit, false); }
  atomic_flags& operator|=(flags<Enum> bits) {
    m_bits.fetch_or(bits.value(), std::memory_order_acq_rel);
    return *this;
  }

 private:
  std::atomic<typename flags<Enum>::word> m_bits{0};
};

class vexa_camstate {
 public:
  static constexpr size_t k_command_count = 263;
  static constexpr int32_t k_serial_timeout_ms = 1000;
  static constexpr double k_default_readout_delay = 0.0005;
  static constexpr size_t k_keyed_values = 8;
  static constexpr size_t k_inf_part1 = 15;  // characters of the three "INF" parts
  static constexpr size_t k_inf_part2 = 31;
  static constexpr size_t k_inf_part3 = 15;

  vexa_camstate();
  ~vexa_camstate();
  vexa_camstate(const vexa_camstate&) = delete;
  vexa_camstate& operator=(const vexa_camstate&) = delete;

  // How long the view waits for the reply to a command, in ms.
  int32_t get_reply_timeout(const command& cmd) const;
  // Refreshes the readout delay from the scan speed on the models whose delay follows it.
  void update_readoutdelay_by_scanspeed();
  // Splits the "INF" text at its first two "-", each part cut to its size.
  void split_inf_text(std::string_view text);

  // Every command object, in member order.
  std::array<command*, k_command_count> commands();

  // --- commands, in the camera's member order ---
  cmd_char m_cmdACT{"ACT", feature_group::none};
  cmd_char m_cmdASL{"ASL", feature_group::readout_format | feature_group::contrast | feature_group::readout_speed};
  cmd_AMD m_cmdAMD;
  cmd_char m_cmdEMD{"EMD", feature_group::trigger};
  cmd_char m_cmdTDI{"TDI", feature_group::none};
  cmd_char m_cmdTMD{"TMD", feature_group::trigger};
  cmd_char m_cmdATP{"ATP", feature_group::trigger};
  cmd_long m_cmdATN{"ATN", feature_group::trigger};
  cmd_long m_cmdTDN{"TDN", feature_group::trigger};
  cmd_char m_cmdESC{"ESC", feature_group::trigger};
  cmd_long m_cmdACN{"ACN", feature_group::none};
  cmd_long m_cmdUSO{"USO", feature_group::trigger};
  cmd_long m_cmdUSW{"USW", feature_group::exposure};
  cmd_long m_cmdUSX{"USX", feature_group::exposure};
  cmd_long m_cmdMGS{"MGS", feature_group::trigger};
  cmd_noparam m_cmdMON{"MON", feature_group::none};
  cmd_noparam m_cmdACQ{"ACQ", feature_group::none};
  cmd_noparam m_cmdCAN{"CAN", feature_group::none};
  cmd_char m_cmdASH{"ASH", feature_group::shutter};
  cmd_long m_cmdIIG{"IIG", feature_group::gain};
  cmd_char m_cmdHVC{"HVC", feature_group::gain};
  cmd_long m_cmdHVN{"HVN", feature_group::gain};
  cmd_long m_cmdEMG{"EMG", feature_group::gain};
  cmd_char m_cmdLMD{"LMD", feature_group::light_mode};
  cmd_char m_cmdCSW{"CSW", feature_group::cooling};
  cmd_real m_cmdTMP{"TMP", feature_group::cooling};
  cmd_long m_cmdTST{"TST", feature_group::cooling};
  cmd_real m_cmdTMH{"TMH", feature_group::cooling};
  cmd_char m_cmdNMD{"NMD", feature_group::exposure};
  cmd_long m_cmdFBL{"FBL", feature_group::exposure};
  cmd_long m_cmdSHT{"SHT", feature_group::exposure};
  cmd_long m_cmdEST{"EST", feature_group::exposure};
  cmd_long m_cmdHLN{"HLN", feature_group::exposure | feature_group::line_timing};
  cmd_long m_cmdHLX{"HLX", feature_group::exposure | feature_group::line_timing};
  cmd_long m_cmdAET{"AET", feature_group::exposure};
  cmd_long m_cmdFCN{"FCN", feature_group::exposure};
  cmd_time m_cmdAETTime{"AET", feature_group::exposure};
  cmd_time_ch m_cmdAETCh{"AET", feature_group::exposure, "/"};
  cmd_time m_cmdRAT{"RAT", feature_group::none};
  cmd_time m_cmdPET{"PET", feature_group::none};
  cmd_char m_cmdFMD{"FMD", feature_group::readout_format};
  cmd_char m_cmdSSP{"SSP", feature_group::exposure | feature_group::readout_speed | feature_group::line_timing |
                               feature_group::area_size};
  cmd_char m_cmdSSP2{"SSP", feature_group::exposure | feature_group::readout_speed | feature_group::line_timing |
                                feature_group::area_size};
  cmd_long m_cmdTNS{"TNS", feature_group::exposure | feature_group::readout_speed | feature_group::line_timing};
  cmd_char m_cmdSMD{"SMD", feature_group::exposure | feature_group::area_position | feature_group::line_timing |
                               feature_group::area_size};
  cmd_char m_cmdSSM{"SSM", feature_group::exposure | feature_group::area_position | feature_group::line_timing |
                               feature_group::area_size};
  cmd_long m_cmdSPX{"SPX", feature_group::exposure | feature_group::area_position | feature_group::line_timing |
                               feature_group::area_size};
  cmd_long m_cmdSHB{"SHB", feature_group::exposure | feature_group::area_position | feature_group::line_timing |
                               feature_group::area_size};
  cmd_long m_cmdSVB{"SVB", feature_group::exposure | feature_group::area_position | feature_group::line_timing |
                               feature_group::area_size};
  cmd_long m_cmdSHO{"SHO", feature_group::area_position};
  cmd_long m_cmdSHW{"SHW", feature_group::exposure | feature_group::area_position | feature_group::line_timing |
                               feature_group::area_size};
  cmd_long m_cmdSVO{"SVO", feature_group::area_position};
  cmd_long m_cmdSVW{"SVW", feature_group::exposure | feature_group::area_position | feature_group::line_timing |
                               feature_group::area_size};
  cmd_SAR m_cmdSAR;
  cmd_char m_cmdSARChar{"SAR", feature_group::exposure | feature_group::area_position | feature_group::line_timing |
                                   feature_group::area_size};
  cmd_textlist m_cmdSHA{
      "SHA",
      feature_group::exposure | feature_group::area_position | feature_group::line_timing | feature_group::area_size,
      3};
  cmd_textlist m_cmdSVA{
      "SVA",
      feature_group::exposure | feature_group::area_position | feature_group::line_timing | feature_group::area_size,
      3};
  cmd_char m_cmdSHAChar{"SHA", feature_group::area_position | feature_group::area_size};
  cmd_long m_cmdLVW{"LVW", feature_group::exposure | feature_group::area_position | feature_group::line_timing |
                               feature_group::area_size};
  cmd_long m_cmdLHB{"LHB", feature_group::exposure | feature_group::area_position | feature_group::line_timing |
                               feature_group::area_size};
  cmd_long m_cmdLVB{"LVB", feature_group::exposure | feature_group::area_position | feature_group::line_timing |
                               feature_group::area_size};
  cmd_long m_cmdFRW{"FRW", feature_group::area_position | feature_group::area_size};
  cmd_char m_cmdSFD{"SFD", feature_group::area_position | feature_group::area_size};
  cmd_char m_cmdSOP{"SOP", feature_group::area_position | feature_group::area_size};
  cmd_char m_cmdCEC{"CEC", feature_group::contrast};
  cmd_long m_cmdCEG{"CEG", feature_group::contrast};
  cmd_long m_cmdCEG2{"CEG", feature_group::contrast};
  cmd_long_ch m_cmdCEGCh{"CEG", feature_group::contrast};
  cmd_long_ch m_cmdCEGCh2{"CEG", feature_group::contrast};
  cmd_long m_cmdCEO{"CEO", feature_group::contrast};
  cmd_long_ch m_cmdCEOCh{"CEO", feature_group::contrast};
  cmd_long m_cmdCVG{"CVG", feature_group::contrast};
  cmd_long m_cmdCVO{"CVO", feature_group::contrast};
  cmd_char m_cmdSAG{"SAG", feature_group::contrast};
  cmd_long m_cmdCEGA{"CEG", feature_group::contrast, "/A"};
  cmd_long m_cmdCEGB{"CEG", feature_group::contrast, "/B"};
  cmd_ADS m_cmdADS;
  cmd_char m_cmdREC{"REC", feature_group::corrections};
  cmd_long m_cmdRCN{"RCN", feature_group::corrections};
  cmd_char m_cmdBGC{"BGC", feature_group::corrections};
  cmd_long m_cmdBGO{"BGO", feature_group::corrections};
  cmd_noparam m_cmdBGS{"BGS", feature_group::corrections};
  cmd_char m_cmdBGSChar{"BGS", feature_group::corrections};
  cmd_char m_cmdSYO{"SYO", feature_group::corrections};
  cmd_char m_cmdMTX{"MTX", feature_group::colour};
  cmd_long m_cmdWBL_L{"WBL L", feature_group::colour};
  cmd_long m_cmdWBL_S{"WBL S", feature_group::colour};
  cmd_char m_cmdWBL{"WBL", feature_group::colour};
  cmd_long m_cmdTPS{"TPS", feature_group::none};
  cmd_char m_cmdOMD{"OMD", feature_group::output_mode | feature_group::line_timing | feature_group::area_size};
  cmd_long m_cmdCAI_I{"CAI I", feature_group::none};
  cmd_long m_cmdCAI_S{"CAI S", feature_group::none};
  cmd_long m_cmdCAI_H{"CAI H", feature_group::none};
  cmd_long m_cmdCAI_V{"CAI V", feature_group::none};
  cmd_long m_cmdCAI_A{"CAI A", feature_group::none};
  cmd_long m_cmdCAI_B{"CAI B", feature_group::none};
  cmd_text m_cmdCAI_D{"CAI D", feature_group::none, 64};
  cmd_time m_cmdFRT{"FRT", feature_group::none};
  cmd_long m_cmdSCA{"SCA", feature_group::none};
  cmd_long m_cmdPLP{"PLP", feature_group::none};
  cmd_char m_cmdPLS{"PLS", feature_group::none};
  cmd_long m_cmdCOS{"COS", feature_group::none};
  cmd_char m_cmdPSW{"PSW", feature_group::none};
  cmd_rgblong m_cmdMST{"MST", feature_group::exposure};
  cmd_long m_cmdSHTR{"SHT", feature_group::exposure, "/R"};
  cmd_long m_cmdSHTG{"SHT", feature_group::exposure, "/G"};
  cmd_long m_cmdSHTB{"SHT", feature_group::exposure, "/B"};
  cmd_time m_cmdAETR{"AET", feature_group::exposure, "/R"};
  cmd_time m_cmdAETG{"AET", feature_group::exposure, "/G"};
  cmd_time m_cmdAETB{"AET", feature_group::exposure, "/B"};
  cmd_time m_cmdRATR{"RAT", feature_group::none, "/R"};
  cmd_time m_cmdRATG{"RAT", feature_group::none, "/G"};
  cmd_time m_cmdRATB{"RAT", feature_group::none, "/B"};
  cmd_rgblong m_cmdMCG{"MCG", feature_group::contrast};
  cmd_long m_cmdYGNR{"YGN", feature_group::none, "/R"};
  cmd_long m_cmdYGNG{"YGN", feature_group::none, "/G"};
  cmd_long m_cmdYGNB{"YGN", feature_group::none, "/B"};
  cmd_long m_cmdYOFR{"YOF", feature_group::none, "/R"};
  cmd_long m_cmdYOFG{"YOF", feature_group::none, "/G"};
  cmd_long m_cmdYOFB{"YOF", feature_group::none, "/B"};
  cmd_long m_cmdYOPR{"YOP", feature_group::none, "/R"};
  cmd_long m_cmdYOPG{"YOP", feature_group::none, "/G"};
  cmd_long m_cmdYOPB{"YOP", feature_group::none, "/B"};
  cmd_long m_cmdYGWR{"YGW", feature_group::none, "/R"};
  cmd_long m_cmdYGWG{"YGW", feature_group::none, "/G"};
  cmd_long m_cmdYGWB{"YGW", feature_group::none, "/B"};
  cmd_long m_cmdADJ_ST{"ADJ ST", feature_group::none};
  cmd_text m_cmdCAI_O{"CAI O", feature_group::none, 64};
  cmd_text m_cmdCAI_C{"CAI C", feature_group::none, 64};
  cmd_text m_cmdCAI_N{"CAI N", feature_group::none, 64};
  cmd_text m_cmdCAI_N1{"CAI N", feature_group::none, 64, "/1"};
  cmd_text m_cmdINF{"INF", feature_group::none, 64};
  cmd_char m_cmdEMC{"EMC", feature_group::gain};
  cmd_char m_cmdFAN{"FAN", feature_group::cooling};
  cmd_noparam m_cmdBGD{"BGD", feature_group::corrections};
  cmd_long m_cmdBGDLong{"BGD", feature_group::corrections};
  cmd_noparam m_cmdBGP{"BGP", feature_group::corrections};
  cmd_long m_cmdBGPLong{"BGP", feature_group::corrections};
  cmd_char m_cmdBGQ{"BGQ", feature_group::corrections};
  cmd_long m_cmdBGE{"BGE", feature_group::corrections};
  cmd_char m_cmdSHC{"SHC", feature_group::corrections};
  cmd_noparam m_cmdSHM{"SHM", feature_group::corrections};
  cmd_long m_cmdSHMLong{"SHM", feature_group::corrections};
  cmd_noparam m_cmdSHS{"SHS", feature_group::corrections};
  cmd_char m_cmdSHSChar{"SHS", feature_group::corrections};
  cmd_noparam m_cmdSHD{"SHD", feature_group::corrections};
  cmd_long m_cmdSHDLong{"SHD", feature_group::corrections};
  cmd_noparam m_cmdSHP{"SHP", feature_group::corrections};
  cmd_long m_cmdSHPLong{"SHP", feature_group::corrections};
  cmd_char m_cmdSHQ{"SHQ", feature_group::corrections};
  cmd_long m_cmdSHE{"SHE", feature_group::corrections};
  cmd_long m_cmdSHV{"SHV", feature_group::corrections};
  cmd_long m_cmdLLS{"LLS", feature_group::gain};
  cmd_char m_cmdOTP{"OTP", feature_group::output_trigger};
  cmd_char_ch m_cmdOTPCh{"OTP", feature_group::output_trigger, "/"};
  cmd_time m_cmdOTD{"OTD", feature_group::output_trigger};
  cmd_time_ch m_cmdOTDCh{"OTD", feature_group::output_trigger, "/P"};
  cmd_time m_cmdOTW{"OTW", feature_group::output_trigger};
  cmd_time_ch m_cmdOTWCh{"OTW", feature_group::output_trigger, "/P"};
  cmd_char m_cmdIPR{"IPR", feature_group::corrections};
  cmd_long m_cmdAVN{"AVN", feature_group::corrections};
  cmd_char m_cmdEMW{"EMW", feature_group::emission};
  cmd_long m_cmdEML{"EML", feature_group::emission};
  cmd_char m_cmdEMA{"EMA", feature_group::emission};
  cmd_long m_cmdEMP{"EMP", feature_group::emission};
  cmd_text m_cmdORG{"ORG", feature_group::none, 32};
  cmd_text m_cmdCAI_T{"CAI T", feature_group::none, 32};
  cmd_text m_cmdCAI_T1{"CAI T", feature_group::none, 32, "/1"};
  cmd_text m_cmdVER{"VER", feature_group::none, 16};
  cmd_text m_cmdVER1{"VER", feature_group::none, 16, "/1"};
  cmd_text m_cmdUNQ_1{"UNQ 1", feature_group::none, 8};
  cmd_long m_cmdRATLong{"RAT", feature_group::line_timing};
  cmd_long m_cmdATT{"ATT", feature_group::trigger};
  cmd_char m_cmdATI{"ATI", feature_group::trigger};
  cmd_char m_cmdTTP{"TTP", feature_group::trigger};
  cmd_long m_cmdTTT{"TTT", feature_group::trigger};
  cmd_char m_cmdTTI{"TTI", feature_group::trigger};
  cmd_long m_cmdBFL{"BFL", feature_group::shutter};
  cmd_char m_cmdTRD{"TRD", feature_group::trigger};
  cmd_textlist m_cmdTRDList{"TRD", feature_group::trigger, 3};
  cmd_char m_cmdMSL{"MSL", feature_group::light_mode};
  cmd_long m_cmdCLK{"CLK", feature_group::none};
  cmd_MBS m_cmdMBS;
  cmd_char m_cmdLIX{"LIX", feature_group::area_position | feature_group::area_size};
  cmd_long m_cmdFSN{"FSN", feature_group::line_timing};
  cmd_char m_cmdROR{"ROR", feature_group::corrections};
  cmd_char m_cmdSHEChar{"SHE", feature_group::readout_format | feature_group::readout_speed};
  cmd_char m_cmdATG{"ATG", feature_group::trigger};
  cmd_char m_cmdATC{"ATC", feature_group::trigger};
  cmd_time m_cmdATD{"ATD", feature_group::exposure};
  cmd_long m_cmdATDLong{"ATD", feature_group::exposure};
  cmd_char m_cmdOSS{"OSS", feature_group::output_trigger};
  cmd_textlist m_cmdOSSList{"OSS", feature_group::output_trigger, 3};
  cmd_textlist_ch m_cmdOSSListCh{"OSS", feature_group::output_trigger, 3, "/"};
  cmd_char m_cmdPEC{"PEC", feature_group::corrections};
  cmd_long m_cmdBGN{"BGN", feature_group::corrections};
  cmd_noparam m_cmdBGM{"BGM", feature_group::none};
  cmd_long m_cmdSHN{"SHN", feature_group::corrections};
  cmd_noparam m_cmdCC1{"CC1", feature_group::none};
  cmd_long m_cmdOBN{"OBN", feature_group::output_mode | feature_group::line_timing | feature_group::area_size};
  cmd_long m_cmdIFN{"IFN", feature_group::corrections};
  cmd_char m_cmdDCE{"DCE", feature_group::exposure};
  cmd_SDHV m_cmdSDV{"SDV"};
  cmd_SDHV m_cmdSDH{"SDH"};
  cmd_long m_cmdDPC{"DPC", feature_group::none};
  cmd_char m_cmdCSC{"CSC", feature_group::trigger};
  cmd_char m_cmdACP{"ACP", feature_group::trigger};
  cmd_long m_cmdDVI{"DVI", feature_group::none};
  cmd_long m_cmdTSG{"TSG", feature_group::area_position | feature_group::area_size};
  cmd_long m_cmdCPN{"CPN", feature_group::area_position | feature_group::area_size};
  cmd_noparam m_cmdTRG{"TRG", feature_group::none};
  cmd_noparam m_cmdCST{"CST", feature_group::none};
  cmd_char m_cmdCSS{"CSS", feature_group::cooling};
  cmd_char_ch m_cmdOTS{"OTS", feature_group::output_trigger, "/P"};
  cmd_textlist_ch m_cmdOTSListCh{"OTS", feature_group::output_trigger, 5, "/P"};
  cmd_char m_cmdPSC{"PSC", feature_group::pulse_generator};
  cmd_char m_cmdPMD{"PMD", feature_group::pulse_generator};
  cmd_long m_cmdPGN{"PGN", feature_group::pulse_generator};
  cmd_char m_cmdPGO{"PGO", feature_group::pulse_generator};
  cmd_long m_cmdPGI{"PGI", feature_group::pulse_generator};
  cmd_long m_cmdPGI2{"PGI", feature_group::pulse_generator};
  cmd_char m_cmdFRD{"FRD", feature_group::trigger};
  cmd_char m_cmdWRD{"WRD", feature_group::readout_format};
  cmd_char m_cmdLSM{"LSM", feature_group::trigger};
  cmd_long2 m_cmdOPH{"OPH", feature_group::trigger};
  cmd_long_real m_cmdECP;
  cmd_long5 m_cmdECP2;
  cmd_char m_cmdRGB{"RGB", feature_group::trigger};
  cmd_hexlong m_cmdSSW;
  cmd_hexlong m_cmdSSW1{"/1"};
  cmd_hexlong m_cmdSSW2{"/2"};
  cmd_long m_cmdHSW{"HSW", feature_group::none};
  cmd_time m_cmdWETT{"WET", feature_group::exposure, "/T"};
  cmd_time m_cmdWETB{"WET", feature_group::exposure, "/B"};
  cmd_char m_cmdWMD{"WMD", feature_group::trigger};
  cmd_long4 m_cmdUNQ_50;
  cmd_char m_cmdESP{"ESP", feature_group::trigger};
  cmd_long m_cmdESN{"ESN", feature_group::none};
  cmd_char m_cmdOTF{"OTF", feature_group::output_trigger};
  cmd_char m_cmdSRM{"SRM", feature_group::area_position};
  cmd_long m_cmdSRN{"SRN", feature_group::area_position};
  cmd_long m_cmdSRS{"SRS", feature_group::area_position};
  cmd_char m_cmdSRD{"SRD", feature_group::area_position};
  cmd_long m_cmdSRT{"SRT", feature_group::area_position};
  cmd_char m_cmdDCO{"DCO", feature_group::pixel_depth};
  cmd_char m_cmdDXO{"DXO", feature_group::pixel_depth};
  cmd_noparam m_cmdDXC{"DXC", feature_group::corrections};
  cmd_DXS m_cmdDXS;
  cmd_long2 m_cmdDXW{"DXW", feature_group::corrections};
  cmd_long m_cmdDXA{"DXA", feature_group::corrections};
  cmd_char m_cmdLUT{"LUT", feature_group::corrections};
  cmd_LTD m_cmdLTD;
  cmd_long m_cmdLTP{"LTP", feature_group::corrections};
  cmd_char m_cmdPCL{"PCL", feature_group::corrections};
  cmd_textlist_ch m_cmdOSE{"OSE", feature_group::output_trigger, 4, "/"};
  cmd_long m_cmdCFG{"CFG", feature_group::none};
  cmd_char m_cmdDEM{"DEM", feature_group::trigger};
  cmd_char m_cmdDEP{"DEP", feature_group::trigger};
  cmd_long m_cmdDEN{"DEN", feature_group::trigger};
  cmd_char m_cmdWPT{"WPT", feature_group::cooling};
  cmd_long m_cmdBLN{"BLN", feature_group::line_timing};
  cmd_DMX m_cmdDMX;
  cmd_text m_cmdLTV{"LTV", feature_group::none, 16};

  // --- the "INF" text in three parts ---
  std::string m_infPart1;
  std::string m_infPart2;
  std::string m_infPart3;

  // --- model constants and option words ---
  double m_timingClock = 0;  // Hz; every clock count of the timing model is divided by it
  int32_t m_sensorWidth = 0;
  int32_t m_sensorHeight = 0;  // 1 for line sensors
  int32_t m_bitDepth = 0;
  int32_t m_bitDepthBinned = 0;
  int32_t m_bitDepthIpr = 0;  // while "IPR" is 'I'
  double m_cellWidth = 0;     // metres
  double m_cellHeight = 0;
  int32_t m_extraColumns = 0;  // pixels the camera adds to the width
  int32_t m_linePaddingLead = 0;
  int32_t m_linePaddingTrail = 0;
  int32_t m_serialTimeoutMs = k_serial_timeout_ms;
  int32_t m_replyTimeoutMode = 0;  // 1: a command's reply time-out adds the frame interval
  int32_t m_requeryMode = 0;       // 1: "SHT", "EST", "NMD" and "AMD" are read back after sends
  flags<capability> m_capFlags;
  flags<setup_option> m_setupOptionBits;
  int32_t m_triggerEmulation = 0;
  int32_t m_binningListMode = 0;                    // the "SPX" values come from the "CAI B" list
  int32_t m_hsizeModulus = 0;                       // horizontal sizes in binned pixels are cut to a multiple; 0 none
  int32_t m_lineWidthMultiple = 0;                  // output lines are padded to a multiple, in binned pixels; 0 none
  double m_readoutDelay = k_default_readout_delay;  // s, when the timing model gives none
  int32_t m_minHsizeUnits = 0;                      // smallest horizontal size in units of the horizontal binning
  double m_externalPaceTime = 0;                    // s the frame timer uses outside internal modes when positive
  int32_t m_suspendActLetter = 0;                   // the "ACT" letter that suspends acquisition; 0 none
  int32_t m_vposOffset = 0;
  int32_t m_margin = 0;  // border pixels on each side while "RGB" is 'F'
  int32_t m_lineIntervalMode = 0;
  double m_lineIntervalScale = 0;   // s per "HLN" or "SVB" unit
  double m_lineIntervalOffset = 0;  // s added to that line interval
  double m_pacingTime = 0;          // s; the grabber's item time at capture start, when positive
  int32_t m_useTimestamp = 0;
  int32_t m_estFollowsSht = 0;    // "EST" takes the "SHT" count range
  int32_t m_packedThreshold = 0;  // link value between it and twice it selects the packed layout
  int32_t m_shtFromZero = 0;      // the "SHT" count range starts at 0
  flags<mst_option> m_mstFlags;
  int32_t m_deferCorrections = 0;
  int32_t m_subtractRequested = 0;
  int32_t m_shadingRequested = 0;
  int32_t m_memoryResendFlag = 0;
  flags<size_option> m_sizeOptionBits;
  double m_maxFramesExposure = 0;  // s, cap of the frames-and-lines exposure kind
  flags<amd_restore> m_amdRestoreBits;
  double m_darkCalibExtraTime = 0;  // s added to the frame timing during a dark calibration capture
  double m_shadingCalibExtraTime = 0;
  flags<hln_option> m_hlnOptionBits;
  double m_stopDelay = 0;
  flags<readout_option> m_readoutOptions;
  int32_t m_clockDivisor = 0;
  double m_exposureGridLimit = 0;
  flags<host_correction> m_hostCorrectionBits;
  double m_restartDelay = 0;
  flags<readback_option> m_readbackFlags;
  int32_t m_inputClipLevel = 0;
  flags<calib_option> m_calibOptionBits;
  double m_amdRestoreDelay = 0;  // s slept after the AMD lock ends while "AMD" is 'E'
  flags<count_range> m_countRangeFlags;
  std::array<double, 5> m_tdiParams{};  // line clocks, row clocks, row time, line extra time, exposure scale
  int32_t m_postReadbackAction = 0;
  flags<trigger_option> m_triggerOptionBits;
  int32_t m_polarityOnlyProgrammable = 0;
  int32_t m_softwareStartMode = 0;
  int32_t m_startSleepMs = 0;
  flags<start_control> m_startControlBits;
  double m_fixedExposure = 0;
  flags<capture_option> m_captureOptionBits;
  int32_t m_fanSetting = 0;
  flags<output_option> m_optionBits;
  int32_t m_hcOffset = 0;
  int32_t m_hcFilterType = 0;
  atomic_flags<area_option> m_areaOptionBits;  // rewritten by the frame thread
  int32_t m_extractionLines = 0;               // extraction block height in lines; smallest height while "DXO" is 'O'
  int32_t m_extraLines = 0;
  container_mode m_containerMode = container_mode::none;
  double m_maxExposureFirmware = 0;  // s
  flags<view_option> m_viewFlags;
  int32_t m_minApiLevel = 0;
  int32_t m_channelCount = 0;
  int32_t m_lineBundleMin = 0;
  int32_t m_lineBundleMax = 0;
  int32_t m_lineBundleStep = 0;
  int32_t m_lineBundleDefault = 0;
  int32_t m_lineBundleHeight = 0;  // lines per frame of the line modes
  int32_t m_multilineCount = 0;
  flags<timing_option> m_timingFlags;
  int32_t m_frameSkipDefault = 0;
  int32_t m_captureBundleHeight = 0;
  flags<feature_option> m_featureOptions;

  std::array<vexa_keyedvalue, k_keyed_values> m_keyedValues{};
  // Slot 0 holds the normal pattern; a slot left empty is a mode the model does not offer.
  mode_pattern_slots m_modePatterns{};
  std::array<std::span<const int32_t>, 3> m_readoutLists{};  // no reader: stay empty

  sensitivity_kind m_sensitivityModeKind = sensitivity_kind::none;
  sensitivity_kind m_sensitivityKind = sensitivity_kind::none;
  sensitivity_kind m_sensitivity2ModeKind = sensitivity_kind::none;
  sensitivity_kind m_sensitivity2Kind = sensitivity_kind::none;

  // --- classification and selectors ---
  readout_speed_kind m_readoutSpeedKind = readout_speed_kind::none;
  int32_t m_family = 0;  // selects the mode predicates
  int32_t m_readoutClass = 0;
  cooler_kind m_coolerKind = cooler_kind::none;
  int32_t m_hsubarrayClass = 0;
  int32_t m_vsubarrayClass = 0;
  calib_kind m_calibKind = calib_kind::none;
  int32_t m_outputFormat = 0;
  uint32_t m_identFlags = 0;  // the identification's flag word
  capture_kind m_captureKind = capture_kind::none;
  start_rearm_kind m_startRearmKind = start_rearm_kind::none;
  frame_bundle_kind m_frameBundleKind = frame_bundle_kind::none;
  timestamp_kind m_timestampKind = timestamp_kind::none;
  exposure_kind m_exposureKindInternal = exposure_kind::none;
  exposure_kind m_exposureKindExternal = exposure_kind::none;
  exposure_timing_kind m_exposureTimingKind = exposure_timing_kind::none;
  int32_t m_globalExposureOption = 0;
  int32_t m_typeCode = 0;  // camera type code 1-145; 0 before setup
  int32_t m_modelVariantCode = 0;
  uint32_t m_channelMask = 0;  // the channels the model needs; 0 is never enumerated
  int32_t m_progressiveVariant = 0;

  double m_minExposure = 0;  // s; 0: the timing model gives it
  int32_t m_storedExposureLines = 0;
  int32_t m_frameTimeUs = 0;

  // --- trigger letters ---
  char m_softwareSourceLetter = 0;  // internal and software trigger
  char m_externalSourceLetter = 0;
  char m_escMasterPulse = 0;
  std::array<char, 5> m_connectorLetters{};  // by connector number 1-4; entry 0 unused
  int32_t m_fixedTriggerPolarity = 0;

  // --- frame timer, pacing and work buffers; clock times are ms of the platform clock ---
  int32_t m_capturing = 0;
  double m_fixedFrameInterval = 0;
  double m_lineInterval = 0;
  int32_t m_triggerState = 1;
  double m_lineRate = 0;  // Hz of line-scan models
  int32_t m_timerUpdating = 0;
  int32_t m_frameTimerActive = 0;
  int32_t m_uswMode = 0;
  int32_t m_emdExposureControl = 0;
  double m_usoOffset = 0;
  double m_uswOffset = 0;
  double m_uswUnit = 0;
  int32_t m_pendingUso = 0;
  int32_t m_pendingUsw = 0;
  int32_t m_usoUswLimit = 0;
  int64_t m_frameStartMs = 0;
  int64_t m_expectedFrameMs = 0;
  int64_t m_firstFrameDelayMs = 0;
  int64_t m_framePeriodMs = 0;
  int64_t m_periodStartMs = 0;
  int32_t m_periodLen = 0;
  int32_t m_periodA = 0;
  int32_t m_periodB = 0;
  int64_t m_commandStartMs = 0;
  int64_t m_commandDelayMs = 0;
  int32_t m_workBufferMode = 0;
  int32_t m_workFrameCount = 0;
  int32_t m_workSkipFrames = 0;
  int32_t m_workPixels = 0;
  int32_t m_ndReadCount = 0;
  int32_t m_ndReadBase = 0;
  std::vector<uint32_t> m_workSumFirst;
  std::vector<uint32_t> m_workSumSecond;
  int32_t m_workFrameBytes = 0;
  std::vector<uint8_t> m_workFrame;
  std::array<double, 4> m_fakeTimes{};  // the fake camera's fixed times; the last is its frame interval
  int32_t m_captureArmed = 0;
  int32_t m_captureCalibKind = 0;
  int64_t m_busyUntilMs = 0;

  std::unique_ptr<timinginfo> m_timing;  // replaced only at identification and open
  double m_lineTime = 0;                 // s, the cached one-line time

  std::vector<areaentry> m_hAreaTable;
  std::vector<areaentry> m_vAreaTable;
};

}  // namespace zyra
