// How the IIDC2 line sensors start and bound an acquisition: the CoaXPress camera counts the
// lines of a finite capture itself and is started with the command for a counted or an endless
// acquisition; the USB 3 camera is started by the grabber, which is told the acquisition mode.
#pragma once

#include <cstdint>
#include <optional>

namespace zyra {

// The camera's ACQUISITION FRAME COUNT for a capture of `frames` frames: in a line or TDI mode
// each frame is a bundle of lines and the camera counts lines. None for an endless capture, or
// for a count the 32-bit register cannot hold; the capture then runs endless and the module
// stops it.
std::optional<double> coax_frame_count(int32_t frames, bool bundled, double bundleHeight);

// The acquisition command that starts the CoaXPress camera: counted once a frame count was set,
// else continuous.
int32_t coax_start_command(bool frameCountSet);

// The words the USB 3 view hands the grabber for an acquisition (its item 0x01007051).
struct usb_acquisition_words {
  uint32_t mode = 0;    // the whole mode, kept for the start
  uint32_t finite = 0;  // the finite-count bit alone
  uint32_t base = 0;    // the mode without the camera's extra acquisition capability
};
usb_acquisition_words usb_acquisition_mode(int32_t frames, bool imageBufferMode, bool extraCapability);

// The acquisition state the USB 3 view records at the start: buffered in image buffer mode, else
// continuous, each only when the camera offers that command. None when it does not.
std::optional<int32_t> usb_acquisition_state(uint32_t mode, uint32_t commandCaps);

}  // namespace zyra
