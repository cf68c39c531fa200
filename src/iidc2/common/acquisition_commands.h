// The acquisition command of a capture, as both generations record it: the grabber sends the
// command as it starts the camera, so the register map only notes it; the master pulse runs while
// it is the trigger source.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/view_base.h"

namespace zyra {

// The acquisition mode word of a capture of `frames` frames (negative: until stopped), each a
// bundle of `bundle` camera frames: a counted capture, and the count taken by a camera whose
// command takes one (`multiframe`), which is written to it.
uint32_t acquisition_mode_word(iidc2regmap& regmap, int32_t frames, int32_t bundle, bool multiframe);

// The command of a capture's acquisition mode word, by its low byte: 1 a counted multi-frame
// acquisition, 2 a buffered one, anything else continuous.
int32_t acquisition_command_of(uint32_t modeWord);

// Notes `command` as the map's acquisition state when the camera offers it, or writes it to a
// camera that starts on the command itself, and starts the master pulse when it triggers;
// 0x83001003 when the camera offers no such command or refuses the command or the pulse.
result record_acquisition_start(iidc2regmap& regmap, int32_t command, bool masterPulseTrigger,
                                bool writeCommand = false);

// Stops the master pulse it started and notes the stopped state where the camera offers it.
void record_acquisition_stop(iidc2regmap& regmap, bool masterPulseTrigger);

// The start recorded for the view's capture; a camera that starts by software while its trigger
// is internal gets its first trigger of `softwareMode`.
result record_view_start(viewbase& view, iidc2regmap& regmap, uint32_t modeWord, bool startsBySoftware,
                         int32_t softwareMode, bool writeCommand = false);

// The stop recorded after the view's own stop, whose answer it keeps.
result record_view_stop(viewbase& view, iidc2regmap& regmap, result stopped);

}  // namespace zyra
