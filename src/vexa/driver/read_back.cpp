/*
 * Brings the command objects in vexa_camstate into line with the camera, and can later read four
 * of them again. read_all_commands runs the groups in a fixed order: the handshake first, then
 * speed and gain, modes and geometry, outputs, exposure and corrections, and at the end the
 * settings that depend on the model. A failed sync in a group ends the whole read-back with its
 * code. The send of the firmware exposure limit and the closing model action are exceptions, whose
 * failures are dropped.
 */
#include "vexa/driver/read_back.h"

#include <initializer_list>

#include "base/tray.h"
#include "vexa/driver/command_execution.h"
#include "vexa/setups/timing_by_firmware.h"

namespace zyra {
namespace {

// The tray utility hears that the camera's fan is off.
constexpr uint32_t k_tray_fan_off = 0x4000002;
// The "INI" handshake is asked again at this pace, for at most so long.
constexpr int64_t k_handshake_pause_ms = 100;
constexpr int64_t k_handshake_limit_ms = 21000;
// What the model asks for once the read-back is done.
constexpr int32_t k_after_readback_line_mode = 103;
constexpr int32_t k_after_readback_intensity_off = 101;
// Exposure limits of the models 41 to 47, by their "FBL" range.
constexpr int32_t k_first_fbl_limited_type = 41;
constexpr int32_t k_last_fbl_limited_type = 47;
constexpr int32_t k_long_exposure_type = 46;
constexpr int32_t k_full_fbl_range = 0xFFFF;
constexpr double k_long_exposure_max_s = 60;
constexpr double k_fbl_exposure_max_s = 10;
constexpr double k_short_exposure_max_s = 1;

// Commands are synchronised from left to right, and the first failure leaves the rest of the list
// unread. The order of the entries in the lists below is therefore the order in which the camera
// is asked.
result sync_each(command_execution& commands, std::initializer_list<command*> list) {
  for (command* cmd : list) ZYRA_TRY(commands.sync_command(*cmd));
  return ZYRA_OK;
}

result sync_channels(command_execution& commands, std::initializer_list<command*> list) {
  for (command* cmd : list) ZYRA_TRY(commands.sync_command_channels(*cmd));
  return ZYRA_OK;
}

// Cameras that boot slowly answer "INI" once they are ready for feature access.
result wait_for_handshake(command_execution& commands) {
  command_channel& channel = commands.channel();
  const int64_t started = channel.now_ms();
  result last = ZYRAERR_WRONGHANDSHAKE;
  for (;;) {
    std::string reply;
    const result sent = channel.sendcommand(0, false, "INI", reply);
    if (sent.succeeded() && reply == "INI") return ZYRA_OK;
    // The code of the latest try is kept, so a timeout tells a failed send from a camera that
    // answered with some other text.
    last = sent.failed() ? sent : result{ZYRAERR_WRONGHANDSHAKE};
    // The limit is tested after a try, so at least one try is made. A slow last send can carry the
    // total wait past the limit, since the clock is not looked at while it runs.
    if (channel.now_ms() - started >= k_handshake_limit_ms) return last;
    channel.sleep_ms(k_handshake_pause_ms);
  }
}

// The speed and gain pairs: in slow mode the second of each pair is the one in force.
result sync_speed_and_gain(command_execution& commands) {
  vexa_camstate& camera = commands.camera();
  if (camera.is_ceg_slowmode()) {
    // Without SSP2 there is no second speed command to read, so SSP is synchronised in slow mode
    // too.
    if (camera.m_cmdSSP2.is_supported()) {
      camera.m_cmdSSP.m_state.set(cmd_state::reread);
      ZYRA_TRY(commands.sync_command(camera.m_cmdSSP2));
    } else {
      ZYRA_TRY(commands.sync_command(camera.m_cmdSSP));
    }
    // The half of the pair that is not in force is only marked for rereading, not synchronised
    // here.
    camera.m_cmdCEG.m_state.set(cmd_state::reread);
    return commands.sync_command(camera.m_cmdCEG2);
  }
  ZYRA_TRY(commands.sync_command(camera.m_cmdSSP));
  if (camera.m_cmdSSP2.is_supported()) camera.m_cmdSSP2.m_state.set(cmd_state::reread);
  ZYRA_TRY(commands.sync_command(camera.m_cmdCEG));
  if (camera.m_cmdCEG2.is_supported()) camera.m_cmdCEG2.m_options.set(cmd_option::view_mark);
  return ZYRA_OK;
}

// The FBL range read here is what limit_exposure_by_fbl later decides by, so this group has to
// come before it.
result sync_mode_and_geometry(command_execution& commands) {
  vexa_camstate& c = commands.camera();
  return sync_each(
      commands,
      {&c.m_cmdESC,  &c.m_cmdAMD,  &c.m_cmdEMD, &c.m_cmdTDI, &c.m_cmdTMD, &c.m_cmdATP,     &c.m_cmdATN, &c.m_cmdACN,
       &c.m_cmdUSO,  &c.m_cmdUSW,  &c.m_cmdUSX, &c.m_cmdIIG, &c.m_cmdHVC, &c.m_cmdHVN,     &c.m_cmdEMG, &c.m_cmdLMD,
       &c.m_cmdMSL,  &c.m_cmdCSW,  &c.m_cmdTMP, &c.m_cmdTST, &c.m_cmdTMH, &c.m_cmdNMD,     &c.m_cmdFMD, &c.m_cmdTNS,
       &c.m_cmdSMD,  &c.m_cmdSSM,  &c.m_cmdSPX, &c.m_cmdSHB, &c.m_cmdSVB, &c.m_cmdHLX,     &c.m_cmdSHO, &c.m_cmdSHW,
       &c.m_cmdSVO,  &c.m_cmdSVW,  &c.m_cmdSAR, &c.m_cmdSHA, &c.m_cmdSVA, &c.m_cmdSHAChar, &c.m_cmdLVW, &c.m_cmdLHB,
       &c.m_cmdLVB,  &c.m_cmdFRW,  &c.m_cmdFBL, &c.m_cmdSHT, &c.m_cmdEST, &c.m_cmdAET,     &c.m_cmdFCN, &c.m_cmdRAT,
       &c.m_cmdPET,  &c.m_cmdSFD,  &c.m_cmdSOP, &c.m_cmdCEC, &c.m_cmdCEO, &c.m_cmdCVG,     &c.m_cmdCVO, &c.m_cmdSAG,
       &c.m_cmdCEGA, &c.m_cmdCEGB, &c.m_cmdOMD, &c.m_cmdADS, &c.m_cmdHLN, &c.m_cmdSYO,     &c.m_cmdMTX});
}

result sync_identity_and_colour(command_execution& commands) {
  vexa_camstate& c = commands.camera();
  ZYRA_TRY(sync_each(
      commands,
      {&c.m_cmdTPS,  &c.m_cmdCAI_I, &c.m_cmdCAI_S, &c.m_cmdCAI_H, &c.m_cmdCAI_V, &c.m_cmdCAI_A, &c.m_cmdCAI_B,
       &c.m_cmdPLP,  &c.m_cmdPLS,   &c.m_cmdCOS,   &c.m_cmdPSW,   &c.m_cmdMST,   &c.m_cmdMCG,   &c.m_cmdYOFR,
       &c.m_cmdYOFG, &c.m_cmdYOFB,  &c.m_cmdYOPR,  &c.m_cmdYOPG,  &c.m_cmdYOPB,  &c.m_cmdEMC,   &c.m_cmdFAN}));
  // A model that always writes its three colour counts through "MST" now holds the ones just
  // synchronised there, so its exposure is read from them until the host sets another.
  if (c.m_cmdMST.is_supported() && c.m_mstFlags.has(mst_option::always_mst))
    c.m_mstFlags.set(mst_option::last_written_by_mst);
  // This looks at the value just synchronised, so it has to follow the list above. A query_only
  // command gives no notice, even when its value is 'F'.
  if (c.m_cmdFAN.is_supported() && !c.m_cmdFAN.m_state.has(cmd_state::query_only) && c.m_cmdFAN.is_value('F'))
    notify_tray_utility(k_tray_fan_off);
  return ZYRA_OK;
}

// Plain and per-channel commands go through different calls of command_execution, which is why the
// list is cut into pieces. A new entry must go into the kind of list that fits it, and the cuts
// keep OTP, OTD and OTW each directly before its per-channel form.
result sync_outputs_and_extras(command_execution& commands) {
  vexa_camstate& c = commands.camera();
  ZYRA_TRY(sync_each(commands, {&c.m_cmdLLS, &c.m_cmdOTP}));
  ZYRA_TRY(sync_channels(commands, {&c.m_cmdOTPCh}));
  ZYRA_TRY(commands.sync_command(c.m_cmdOTD));
  ZYRA_TRY(sync_channels(commands, {&c.m_cmdOTDCh}));
  ZYRA_TRY(commands.sync_command(c.m_cmdOTW));
  ZYRA_TRY(sync_channels(commands, {&c.m_cmdOTWCh}));
  ZYRA_TRY(sync_each(commands, {&c.m_cmdEMW, &c.m_cmdEML, &c.m_cmdEMA, &c.m_cmdEMP, &c.m_cmdUNQ_1, &c.m_cmdRATLong,
                                &c.m_cmdTRD, &c.m_cmdTRDList, &c.m_cmdLIX, &c.m_cmdFSN, &c.m_cmdROR, &c.m_cmdSHEChar,
                                &c.m_cmdATG, &c.m_cmdATC, &c.m_cmdATD, &c.m_cmdATDLong, &c.m_cmdPEC, &c.m_cmdOSS}));
  ZYRA_TRY(sync_channels(commands, {&c.m_cmdOSSListCh}));
  ZYRA_TRY(sync_each(commands, {&c.m_cmdOBN, &c.m_cmdTDN, &c.m_cmdSDH, &c.m_cmdSDV, &c.m_cmdDPC, &c.m_cmdCSC,
                                &c.m_cmdACP, &c.m_cmdTSG, &c.m_cmdCPN, &c.m_cmdCSS}));
  ZYRA_TRY(sync_channels(commands, {&c.m_cmdOTS, &c.m_cmdOTSListCh}));
  ZYRA_TRY(sync_each(commands,
                     {&c.m_cmdRGB,  &c.m_cmdFRD,    &c.m_cmdLSM, &c.m_cmdOPH, &c.m_cmdWMD,  &c.m_cmdWRD, &c.m_cmdWETT,
                      &c.m_cmdWETB, &c.m_cmdUNQ_50, &c.m_cmdESP, &c.m_cmdESN, &c.m_cmdOTF,  &c.m_cmdSRM, &c.m_cmdSRN,
                      &c.m_cmdSRS,  &c.m_cmdSRD,    &c.m_cmdSRT, &c.m_cmdDCO, &c.m_cmdDXO,  &c.m_cmdASH, &c.m_cmdPSC,
                      &c.m_cmdPMD,  &c.m_cmdPGO,    &c.m_cmdPGN, &c.m_cmdPGI, &c.m_cmdPGI2, &c.m_cmdPCL}));
  ZYRA_TRY(sync_channels(commands, {&c.m_cmdOSE}));
  return sync_each(commands, {&c.m_cmdLUT, &c.m_cmdLTD, &c.m_cmdDMX, &c.m_cmdATI, &c.m_cmdATT, &c.m_cmdTTP, &c.m_cmdTTI,
                              &c.m_cmdTTT, &c.m_cmdBFL});
}

// A firmware exposure limit above the camera's own is sent once through the time form of "AET",
// which is made writable for that one send and then put back as it was.
result apply_firmware_exposure_limit(command_execution& commands) {
  vexa_camstate& c = commands.camera();
  // Zero, a negative number and NaN all fail this test and leave the command as it is.
  if (!(c.m_maxExposureFirmware > 0)) return ZYRA_OK;
  cmd_time& aet = c.m_cmdAETTime;
  // Range, state and retry count are saved before the first change, because all three are altered
  // for the send and restored from these copies.
  const cmd_real::range range = aet.get_range();
  const flags<cmd_state> state = aet.m_state;
  const int32_t retries = aet.m_retryCount;
  aet.m_state |= cmd_state::readable | cmd_state::writable;
  // The limit becomes the upper end of the range, so that the value sent below lies within it.
  aet.set_range(range.min, c.m_maxExposureFirmware, range.step);
  aet.m_retryCount = 1;
  // The result is kept instead of being returned at once: the command must be restored after a
  // failed send too, or it would stay writable with the widened range.
  const result sent = commands.set_command_real(aet, c.m_maxExposureFirmware);
  if (sent.succeeded()) update_timing_maxexposure(c, c.m_maxExposureFirmware);
  aet.m_retryCount = retries;
  aet.m_state.set(cmd_state::readable, state.has(cmd_state::readable));
  // Writable comes back only together with readable; a state that had writable alone ends with
  // neither.
  aet.m_state.set(cmd_state::writable, state.has(cmd_state::readable) && state.has(cmd_state::writable));
  aet.set_range(range.min, range.max, range.step);
  // A refused limit does not stop the read-back; the maximum exposure is then simply not updated
  // here.
  return ZYRA_OK;
}

result sync_exposure_time(command_execution& commands) {
  vexa_camstate& c = commands.camera();
  ZYRA_TRY(commands.sync_command(c.m_cmdAETTime));
  // In the percent dialect the maximum comes from the command that was just synchronised. As this
  // runs after apply_firmware_exposure_limit, it is the later of the two updates.
  if (c.m_cmdAETTime.m_dialect == range_dialect::percent) update_timing_maxexposure(c, c.m_cmdAETTime.get_maximum());
  return commands.sync_command_channels(c.m_cmdAETCh);
}

result sync_corrections(command_execution& commands) {
  vexa_camstate& c = commands.camera();
  ZYRA_TRY(sync_each(commands, {&c.m_cmdIPR, &c.m_cmdAVN, &c.m_cmdREC, &c.m_cmdRCN, &c.m_cmdBGC, &c.m_cmdBGPLong}));
  // The wait follows directly on the sync of its command, so BGO and the commands after it are not
  // asked until it has succeeded. SHPLong is handled the same way before SHV.
  ZYRA_TRY(commands.wait_calibration(c.m_cmdBGPLong));
  ZYRA_TRY(sync_each(commands, {&c.m_cmdBGO, &c.m_cmdSHC, &c.m_cmdSHPLong}));
  ZYRA_TRY(commands.wait_calibration(c.m_cmdSHPLong));
  return sync_each(commands, {&c.m_cmdSHV, &c.m_cmdMBS, &c.m_cmdBGN, &c.m_cmdSHN, &c.m_cmdIFN, &c.m_cmdDEM, &c.m_cmdDEP,
                              &c.m_cmdDEN, &c.m_cmdWPT, &c.m_cmdBLN});
}

// With a range that ends at 0xFFFF, type 46 gets 60 s and type 43 gets 10 s. With any other
// maximum, or no range at all, both get 1 s. Types 40 and 48 lie outside the limits and keep the
// value they had.
void limit_exposure_by_fbl(vexa_camstate& c) {
  if (c.m_typeCode < k_first_fbl_limited_type || c.m_typeCode > k_last_fbl_limited_type) return;
  const std::optional<cmd_long::range> range = c.m_cmdFBL.get_range();
  if (range.has_value() && range->max == k_full_fbl_range) {
    c.m_maxFramesExposure = c.m_typeCode == k_long_exposure_type ? k_long_exposure_max_s : k_fbl_exposure_max_s;
  } else {
    c.m_maxFramesExposure = k_short_exposure_max_s;
  }
}

// Models that must leave the read-back in a mode of their own; what the camera answers changes
// nothing about the open.
void run_post_readback_action(command_execution& commands) {
  vexa_camstate& c = commands.camera();
  // Other action values do nothing. After the letters are sent, the same commands are synchronised
  // again, so that their objects follow what the camera reports and not just what was asked.
  if (c.m_postReadbackAction == k_after_readback_line_mode) {
    commands.set_command_char(c.m_cmdAMD, 'L').ignore();
    commands.set_command_char(c.m_cmdFRD, 'F').ignore();
    commands.sync_command(c.m_cmdAMD, true).ignore();
    commands.sync_command(c.m_cmdFRD, true).ignore();
  } else if (c.m_postReadbackAction == k_after_readback_intensity_off) {
    commands.set_command_char(c.m_cmdIPR, 'F').ignore();
    for (command* cmd :
         std::initializer_list<command*>{&c.m_cmdAMD, &c.m_cmdSMD, &c.m_cmdACN, &c.m_cmdBGC, &c.m_cmdSHC, &c.m_cmdIPR})
      commands.sync_command(*cmd, true).ignore();
    // This has to stay behind the loop, whose last entry synchronises IPR and could replace the
    // letter. The object ends up holding 'I' whatever the camera answered.
    c.m_cmdIPR.store_value('I');
  }
}

}  // namespace

result read_all_commands(command_execution& commands) {
  vexa_camstate& c = commands.camera();
  // Has to come before the first sync, since such a camera is not ready for feature access until
  // it answers.
  if (c.m_capFlags.has(capability::ini_handshake)) ZYRA_TRY(wait_for_handshake(commands));
  ZYRA_TRY(sync_each(commands, {&c.m_cmdLTV, &c.m_cmdACT, &c.m_cmdASL}));
  ZYRA_TRY(sync_speed_and_gain(commands));
  ZYRA_TRY(sync_channels(commands, {&c.m_cmdCEGCh, &c.m_cmdCEGCh2, &c.m_cmdCEOCh}));
  ZYRA_TRY(sync_mode_and_geometry(commands));
  ZYRA_TRY(commands.probe_wbl_modes());
  ZYRA_TRY(sync_identity_and_colour(commands));
  ZYRA_TRY(sync_outputs_and_extras(commands));
  // Placed after the groups that synchronise the subarray commands, SDH and SDV, so that none of
  // these is still unread at this point.
  c.update_subarray_limits();
  // The limit is sent before the exposure time is synchronised, so the sync that follows reads the
  // command with its own range and access restored.
  ZYRA_TRY(apply_firmware_exposure_limit(commands));
  ZYRA_TRY(sync_exposure_time(commands));
  ZYRA_TRY(sync_corrections(commands));
  limit_exposure_by_fbl(c);
  // Comes last because it changes modes that the groups above have read; run earlier, the later
  // groups would be read in the changed mode.
  run_post_readback_action(commands);
  return ZYRA_OK;
}

result readback_exposure_commands(command_execution& commands) {
  vexa_camstate& c = commands.camera();
  // Any other mode answers ZYRA_OK without asking the camera anything.
  if (c.m_requeryMode != 1) return ZYRA_OK;
  // Synchronised as at open: one command the camera refuses does not keep the others unread.
  result first_failure = ZYRA_OK;
  for (command* cmd : std::initializer_list<command*>{&c.m_cmdSHT, &c.m_cmdEST, &c.m_cmdNMD, &c.m_cmdAMD}) {
    const result synced = commands.sync_command(*cmd);
    // If EST and AMD both fail, the answer is the code of EST, and NMD between them has still been
    // read.
    if (synced.failed() && first_failure.succeeded()) first_failure = synced;
  }
  return first_failure;
}

}  // namespace zyra
