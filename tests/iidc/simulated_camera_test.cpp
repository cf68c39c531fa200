// The simulated IIDC camera's own register rules, which the calibration waits of the view meet: a
// calibration command stays busy for a few reads, and the inquiry bits of the subtract and shading
// registers take no write. And the frames it says it sends in each colour coding, with the frame
// number it writes after them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "sim/cameras/iidc_camera.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::test::simulated_registers {
namespace {

constexpr uint32_t k_darkCalibration = 0x1194;
constexpr uint32_t k_shadingCalibration = 0x119C;
constexpr uint32_t k_subtract = 0x1190;
constexpr uint32_t k_shading = 0x1198;

int32_t write_register(sim::iidc_camera& camera, uint32_t offset, uint32_t value) {
  grab_register record{.offset = offset, .value = static_cast<int32_t>(value), .zero12 = 0};
  grab_block request{{sizeof request, GRABREQ_SETBLOCK}, GRABITEM_CAMERA_REGISTER, 0, &record, sizeof record, 0};
  return camera.handle(&request).value_or(ZYRAERR_NOTSUPPORT);
}

uint32_t read_register(sim::iidc_camera& camera, uint32_t offset) {
  grab_register record{.offset = offset, .value = 0, .zero12 = 0};
  grab_block request{{sizeof request, GRABREQ_GETBLOCK}, GRABITEM_CAMERA_REGISTER, 0, &record, sizeof record, 0};
  EXPECT_EQ(camera.handle(&request), ZYRA_OK);
  return static_cast<uint32_t>(record.value);
}

sim::iidc_model emccd_model() {
  sim::iidc_model model = *sim::iidc_camera::find_model("Z6116-24B");
  model.registers[k_subtract] = 0x50000000;  // what its dark calibration offers
  model.registers[k_shading] = 0;            // and its shading calibration none
  model.calibrationBusyReads = 3;
  return model;
}

// Start (bit 31), finish (bit 23), store (bit 15) and memory select (bit 7) are busy for three
// reads; the other fields stay as written.
TEST(simulated_iidc_camera, a_calibration_command_is_busy_for_three_reads_then_done) {
  sim::iidc_camera camera(emccd_model());
  for (uint32_t offset : {k_darkCalibration, k_shadingCalibration}) {
    for (uint32_t command : {0x80000000u, 0x00800000u, 0x00008000u, 0x00000080u}) {
      const uint32_t fields = 0x03000105;  // samples 3, store index 1, memory index 5
      ASSERT_EQ(write_register(camera, offset, command | fields), ZYRA_OK);
      const std::vector<uint32_t> reads = {read_register(camera, offset), read_register(camera, offset),
                                           read_register(camera, offset), read_register(camera, offset)};
      EXPECT_EQ(reads, (std::vector<uint32_t>{command | fields, command | fields, command | fields, fields}))
          << std::hex << offset << " " << command;
    }
    // A word without a command is done at once.
    ASSERT_EQ(write_register(camera, offset, 0x03000000), ZYRA_OK);
    EXPECT_EQ(read_register(camera, offset), 0x03000000u);
  }
}

TEST(simulated_iidc_camera, the_inquiry_bits_of_the_subtract_and_shading_registers_take_no_write) {
  sim::iidc_camera camera(emccd_model());
  ASSERT_EQ(write_register(camera, k_subtract, 0x00801234), ZYRA_OK);
  EXPECT_EQ(read_register(camera, k_subtract), 0x50801234u);
  ASSERT_EQ(write_register(camera, k_subtract, 0xFFFFFFFF), ZYRA_OK);
  EXPECT_EQ(read_register(camera, k_subtract), 0x57FFFFFFu);
  ASSERT_EQ(write_register(camera, k_shading, 0xF8C00010), ZYRA_OK);
  EXPECT_EQ(read_register(camera, k_shading), 0x00C00010u);
}

// The frame bytes the camera answers are the bytes it sends: three samples a pixel in the RGB
// codings, each of one byte in 8-bit RGB. The number after the frame takes the form of its samples
// (8-bit: the second byte 128 above it; deeper: two zero bytes, the low byte, 128 above the high
// byte), so a view that reads it after the frame's bytes finds it there in every coding.
TEST(simulated_iidc_camera, a_colour_coding_sends_three_samples_a_pixel_and_numbers_the_frame_in_their_form) {
  struct coding_case {
    int32_t coding;
    int32_t bits;
    int32_t bytesAPixel;
    std::array<uint8_t, 4> trailer;  // of frame 5
  };
  const coding_case cases[] = {
      {.coding = 0, .bits = 8, .bytesAPixel = 1, .trailer = {0, 128 + 6, 0, 0}},  // mono 8: counts from 1
      {.coding = 4, .bits = 8, .bytesAPixel = 3, .trailer = {0, 128 + 6, 0, 0}},  // RGB 8
      {.coding = 5, .bits = 12, .bytesAPixel = 2, .trailer = {0, 0, 5, 128}},     // mono 16
      {.coding = 6, .bits = 12, .bytesAPixel = 6, .trailer = {0, 0, 5, 128}},     // RGB 16
  };
  sim::iidc_camera camera(*sim::iidc_camera::find_model("Z50117-50B"));
  camera.set_item(GRABITEM_FRAMEEVENT_MODE, 1);
  for (const coding_case& each : cases) {
    camera.set_item(GRABITEM_COLORCODING, each.coding);
    camera.set_item(GRABITEM_BITS_PER_CHANNEL, each.bits);
    const sim::iidc_camera::frame_geometry frame = camera.sent_frame();
    EXPECT_EQ(camera.answered_value(GRABITEM_FRAME_BYTES), frame.width * frame.height * each.bytesAPixel)
        << "coding " << each.coding;
    std::array<uint8_t, 4> trailer{0xEE, 0xEE, 0xEE, 0xEE};
    camera.write_frame_number(trailer, 5);
    EXPECT_EQ(trailer, each.trailer) << "coding " << each.coding;
  }
}

}  // namespace
}  // namespace zyra::test::simulated_registers
