/*
 * Checks the values that start a capture. For CoaXPress these are the number of frames to count
 * and the start command; for USB, the mode words and the start state that follows from the mode
 * and the commands on offer. A negative frame count stands for an endless capture in both.
 */
#include "linesensor/gen2iidc2/line_capture.h"

#include <gtest/gtest.h>

namespace zyra {
namespace {

TEST(coax_capture, the_camera_counts_the_lines_of_a_finite_capture) {
  // With the flag set, the camera counts lines, 100 bundles of 64 making 6400; without it, the
  // height is ignored.
  EXPECT_EQ(coax_frame_count(100, true, 64), 6400.0);
  EXPECT_EQ(coax_frame_count(100, false, 64), 100.0);
  EXPECT_EQ(coax_frame_count(0, true, 64), 0.0);
  EXPECT_FALSE(coax_frame_count(-1, true, 64).has_value());
  // 100000 bundles of 65536 lines pass 32 bits: nothing is written, the capture runs endless.
  EXPECT_FALSE(coax_frame_count(100000, true, 65536).has_value());
  // This product is exactly 2 to the power 32 minus 1, the largest count that still fits.
  EXPECT_EQ(coax_frame_count(65535, true, 65537), 4294967295.0);
  EXPECT_EQ(coax_start_command(true), 9);
  EXPECT_EQ(coax_start_command(false), 8);
}

TEST(usb_capture, the_grabber_is_told_the_mode) {
  struct row {
    int32_t frames;
    bool buffer;
    bool extra;
    usb_acquisition_words words;
  };
  // A finite count sets 0x100, the buffer flag 0x2 and the extra flag 0x1000. The last shows in
  // the first word alone: 10 frames with both flags give 0x1102, 0x100 and 0x102.
  const row rows[] = {
      {10, false, false, {0x100, 0x100, 0x100}}, {-1, false, false, {0, 0, 0}},
      {10, true, false, {0x102, 0x100, 0x102}},  {10, true, true, {0x1102, 0x100, 0x102}},
      {-1, true, true, {0x1002, 0, 0x2}},
  };
  for (const row& r : rows) {
    const usb_acquisition_words w = usb_acquisition_mode(r.frames, r.buffer, r.extra);
    EXPECT_EQ(w.mode, r.words.mode) << r.frames << r.buffer << r.extra;
    EXPECT_EQ(w.finite, r.words.finite) << r.frames << r.buffer << r.extra;
    EXPECT_EQ(w.base, r.words.base) << r.frames << r.buffer << r.extra;
  }
}

TEST(usb_capture, the_start_state_needs_its_command) {
  EXPECT_EQ(usb_acquisition_state(0x1102, 0x500), 10);  // image buffer mode, command 10 offered
  // The second argument has one bit per command. Buffer mode needs bit 10 (0x400), which 0x100
  // lacks, and there is no falling back to command 8.
  EXPECT_FALSE(usb_acquisition_state(0x102, 0x100).has_value());
  EXPECT_EQ(usb_acquisition_state(0x100, 0x100), 8);
  EXPECT_EQ(usb_acquisition_state(0, 0x102), 8);
  EXPECT_FALSE(usb_acquisition_state(0x100, 0x400).has_value());
}

}  // namespace
}  // namespace zyra
