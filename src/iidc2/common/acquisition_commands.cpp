/*
 * Turns a capture's length into a mode word, the word into a command, and the command into the
 * register map's noted state. A start runs in a fixed order: command, master pulse, then the first
 * software trigger, and a failure of either of the first two ends it there. A stop switches the
 * pulse off before it notes the stopped state.
 */
#include "iidc2/common/acquisition_commands.h"

#include "base/whole_number.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// MASTER PULSE CONTROL's types.
constexpr int32_t k_masterPulseOff = 1;
constexpr int32_t k_masterPulseOn = 2;

// ACQUISITION COMMAND offers value v with bit v of its capability word.
constexpr uint32_t offered_bit(int32_t command) { return 1u << static_cast<uint32_t>(command); }

// The acquisition mode word: a counted capture, and a count the camera took.
constexpr uint32_t k_acqCounted = 0x100;
constexpr uint32_t k_acqCountTaken = 0x1;

}  // namespace

uint32_t acquisition_mode_word(iidc2regmap& regmap, int32_t frames, int32_t bundle, bool multiframe) {
  // The product is 64 bits wide so a long capture of large bundles can't overflow; it is narrowed
  // only for the camera write.
  const int64_t cameraFrames = frames < 0 ? -1 : int64_t{frames} * bundle;
  uint32_t modeWord = cameraFrames >= 0 ? k_acqCounted : 0;
  // The low byte becomes 1 only once the count is written: 10 frames of bundle 3 write 30 and give
  // 0x101, a multi-frame command. A refused count leaves 0x100, which acquisition_command_of reads
  // as continuous.
  if (cameraFrames >= 0 && multiframe &&
      regmap.set_acquisition_frame_count(static_cast<double>(saturated_int(cameraFrames)))) {
    modeWord |= k_acqCountTaken;
  }
  return modeWord;
}

int32_t acquisition_command_of(uint32_t modeWord) {
  switch (modeWord & 0xFF) {
    case 1:
      return acquisition_multi;
    case 2:
      return acquisition_buffered;
    default:
      return acquisition_continuous;
  }
}

result record_acquisition_start(iidc2regmap& regmap, int32_t command, bool masterPulseTrigger, bool writeCommand) {
  // An unreadable capability word counts as 0, so it refuses every command.
  const uint32_t offered = regmap.get_acquisition_command_caps().value_or(0);
  // The range test must come before offered_bit, because shifting a 32-bit value by a negative
  // amount or by 32 and more is undefined.
  if (command < 0 || command > 31 || (offered & offered_bit(command)) == 0) return ZYRAERR_CAMERAWRITEFAIL;
  if (writeCommand) {
    if (!regmap.send_acquisition_command(command, false)) return ZYRAERR_CAMERAWRITEFAIL;
  } else {
    regmap.m_acqState = command;
  }
  if (masterPulseTrigger && !regmap.set_master_pulse_control(k_masterPulseOn)) return ZYRAERR_CAMERAWRITEFAIL;
  return ZYRA_OK;
}

void record_acquisition_stop(iidc2regmap& regmap, bool masterPulseTrigger) {
  if (masterPulseTrigger) regmap.set_master_pulse_control(k_masterPulseOff);
  if ((regmap.get_acquisition_command_caps().value_or(0) & k_acquisitionStopCap) != 0) {
    regmap.m_acqState = acquisition_stopped;
  }
}

result record_view_start(viewbase& view, iidc2regmap& regmap, uint32_t modeWord, bool startsBySoftware,
                         int32_t softwareMode, bool writeCommand) {
  ZYRA_TRY(record_acquisition_start(regmap, acquisition_command_of(modeWord), view.is_triggersource_masterpulse(),
                                    writeCommand));
  if (startsBySoftware && view.is_triggersource_internal()) {
    view.fire_trigger(softwareMode, 0).ignore();  // a camera that misses it shows no frames, which the host sees
  }
  return ZYRA_OK;
}

result record_view_stop(viewbase& view, iidc2regmap& regmap, result stopped) {
  record_acquisition_stop(regmap, view.is_triggersource_masterpulse());
  return stopped;
}

}  // namespace zyra
