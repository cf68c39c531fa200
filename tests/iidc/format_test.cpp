// The image format of an IIDC camera: the pixel format of each colour coding, the sizes of 8- and
// 16-bit frames, the colour types and depths offered, and the frame bundles.
#include <gtest/gtest.h>

#include <array>

#include "frames/image_format.h"
#include "frames/orientation.h"
#include "iidc_fixture.h"
#include "viewcore/legacy_tables.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

using image_format = iidc_view_test;

// Coding and depth are put straight into the simulated camera, with no property write or refresh
// in between, so each call has to go by what the camera holds at that moment.
TEST_F(image_format, gives_the_pixel_format_of_each_colour_coding) {
  sim::iidc_model model = model_row("Z6113-05");
  model.colourCodings = 0xFFFFFFFF;
  open(model);
  struct coding_case {
    int32_t coding;
    int32_t bits;
    uint32_t code;
  };
  // Coding 5 takes its low byte from the depth: 10 gives 0x030A, 14 gives 0x030E and 16 gives
  // 0x0310. A depth of 13 has no code of its own and falls to the 16-bit one. The other codings
  // are tried at a single depth each.
  const coding_case cases[] = {
      {0, 8, 0x0008},  {2, 12, 0x0010}, {4, 12, 0x8008}, {6, 12, 0x830C}, {11, 12, 0x320C},
      {5, 12, 0x030C}, {5, 10, 0x030A}, {5, 14, 0x030E}, {5, 16, 0x0310}, {5, 13, 0x0310},
  };
  for (const coding_case& c : cases) {
    m_grabber->camera.set_item(GRABITEM_COLORCODING, c.coding);
    m_grabber->camera.set_item(GRABITEM_BITS_PER_CHANNEL, c.bits);
    imageformat format{};
    ASSERT_TRUE(m_view->get_device_pixelformat(format).succeeded());
    EXPECT_EQ(format.code, c.code) << c.coding << " " << c.bits;
  }
  m_grabber->camera.refuse_reads(GRABITEM_COLORCODING, ZYRAERR_NOTSUPPORT);
  imageformat format{};
  EXPECT_EQ(m_view->get_device_pixelformat(format).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(format.code, 0u);
}

// The grabber turns and bins the frames it copies by the format it is handed: the host's
// orientation and the digital binning go with the camera's format.
TEST_F(image_format, the_pixel_format_carries_the_orientation_and_the_digital_binning) {
  sim::iidc_model model = model_row("Z6113-05");
  model.bus = "USB3";
  camera_options options = plain_options();
  options.m_enableRotate = 1;
  // The low half offers horizontal factors and the high half vertical ones, each bit standing for
  // its own value: 0x1 | 0x2 gives 1 and 2 across, 0x10000 | 0x20000 gives 1 and 2 down.
  options.m_supportDigitalBinning = 0x1 | 0x2 | 0x10000 | 0x20000;
  ASSERT_TRUE(identify(model, options));
  ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  imageformat format{};
  ASSERT_TRUE(m_view->get_device_pixelformat(format).succeeded());
  EXPECT_EQ(format.code, 0x0008u);
  EXPECT_EQ((std::array{format.grabber_value, int32_t{format.short_value_a}, int32_t{format.short_value_b}}),
            (std::array{1, 1, 1}));

  ASSERT_EQ(set(prop_id::output_data_orientation, propvalue::output_data_orientation::mirror), ZYRA_OK);
  ASSERT_EQ(set(prop_id::digitalbinning_horz, 2), ZYRA_OK);
  ASSERT_EQ(set(prop_id::digitalbinning_vert, 2), ZYRA_OK);
  ASSERT_TRUE(m_view->get_device_pixelformat(format).succeeded());
  // The orientation sits in the top byte. Widening it to 32 unsigned bits before the shift by 24
  // keeps a high value out of the sign bit. The next check masks that byte out, so the camera's
  // 0x0008 must come through unchanged.
  EXPECT_EQ(format.code & pixelcode::orientation_mask, uint32_t{static_cast<uint8_t>(orientation::mirror)} << 24);
  EXPECT_EQ(format.code & ~pixelcode::orientation_mask, 0x0008u);
  EXPECT_EQ((std::array{format.grabber_value, int32_t{format.short_value_a}, int32_t{format.short_value_b}}),
            (std::array{1, 2, 2}));
}

// Sizes worked out for no format would size the host's buffers for nothing: while the camera does
// not say its coding the sizes stay, no capture is set up, and the next refresh works them out.
TEST_F(image_format, a_coding_the_camera_does_not_say_leaves_the_sizes_and_sets_up_no_capture) {
  open(model_row("Z6113-05"));
  ASSERT_EQ(set(prop_id::subarray_mode, 2), ZYRA_OK);
  ASSERT_EQ(set(prop_id::subarray_hsize, 256), ZYRA_OK);
  EXPECT_EQ(value(prop_id::image_framebytes), 256 * 1024);
  m_grabber->camera.refuse_reads(GRABITEM_COLORCODING, ZYRAERR_NOTSUPPORT);
  // The set itself succeeds although no size can be worked out, so the host goes on reading 256 *
  // 1024. Setting up a capture is where the error surfaces.
  ASSERT_EQ(set(prop_id::subarray_vsize, 512), ZYRA_OK);
  EXPECT_EQ(value(prop_id::image_framebytes), 256 * 1024);
  EXPECT_EQ(m_view->setup_capture(1, 1).code(), ZYRAERR_NOTSUPPORT);
  // ZYRA_OK lifts the refusal. No property is set after it: the height of 512 stored earlier is
  // enough for the size to become 256 * 512 = 131072.
  m_grabber->camera.refuse_reads(GRABITEM_COLORCODING, ZYRA_OK);
  EXPECT_EQ(value(prop_id::image_framebytes), 256 * 512);
}

TEST_F(image_format, sizes_8_and_16_bit_frames) {
  open(model_row("Z6113-05"));
  EXPECT_EQ(value(prop_id::image_pixel_type), propvalue::image_pixel_type::mono8);
  EXPECT_EQ(value(prop_id::image_rowbytes), 1344);
  EXPECT_EQ(value(prop_id::image_framebytes), 1344 * 1024);
  EXPECT_EQ(value(prop_id::bit_per_channel), 8);

  ASSERT_EQ(set(prop_id::image_pixel_type, propvalue::image_pixel_type::mono16), ZYRA_OK);
  // Choosing mono16 writes coding 5 and brings the depth to 12 bits. A 12-bit pixel still fills
  // two bytes, so a row takes 2 * 1344 = 2688 bytes and a frame 2752512.
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_COLORCODING), 5);
  EXPECT_EQ(m_view->m_datatype, legacy_datatype::mono16);
  EXPECT_EQ(value(prop_id::bit_per_channel), 12);
  EXPECT_EQ(value(prop_id::image_rowbytes), 2 * 1344);
  EXPECT_EQ(value(prop_id::image_framebytes), 2 * 1344 * 1024);
  EXPECT_EQ(value(prop_id::buffer_framebytes), 2 * 1344 * 1024);

  // A refused coding leaves the format as it was.
  m_grabber->camera.fail_write(GRABITEM_COLORCODING, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(set(prop_id::image_pixel_type, propvalue::image_pixel_type::mono8), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(value(prop_id::image_pixel_type), propvalue::image_pixel_type::mono16);
  EXPECT_EQ(value(prop_id::image_rowbytes), 2 * 1344);
}

TEST_F(image_format, offers_the_colour_types_and_depths_of_the_camera) {
  sim::iidc_model model = model_row("Z6113-05");
  // 0x13 has bits 0, 1 and 4 set, which come out as the colour types 1, 2 and 6: the type is not
  // simply the bit's position plus one.
  model.colourTypeInquiry = 0x13;
  // Here the bit's position is the depth: bit 8 offers 8 bits and bit 12 offers 12. The default is
  // the deeper of the two.
  model.bitsInquiry = 0x100 | 0x1000;
  open(model);
  const zyra_property& colour = device(prop_index::colortype);
  EXPECT_EQ(std::vector<int32_t>(colour.get_valuelist().begin(), colour.get_valuelist().end()),
            (std::vector<int32_t>{1, 2, 6}));
  EXPECT_EQ(colour.get_default(), 6);
  EXPECT_FALSE(colour.is_writable());
  const zyra_property& depth = device(prop_index::bit_per_channel);
  EXPECT_EQ(std::vector<int32_t>(depth.get_valuelist().begin(), depth.get_valuelist().end()),
            (std::vector<int32_t>{8, 12}));
  EXPECT_TRUE(depth.is_writable());
  EXPECT_EQ(depth.get_default(), 12);
}

TEST_F(image_format, bundles_frames_that_fit_a_full_frame) {
  sim::iidc_model model = model_row("Z6113-05");
  model.sizes = {
      {.key = 1, .width = 2048, .height = 2048, .hposStep = 8, .vposStep = 8, .hsizeStep = 8, .vsizeStep = 8}};
  model.properties.push_back({.id = prop_id::framebundle_number, .min = 2, .max = 16, .step = 1, .initial = 4});
  ASSERT_TRUE(identify(model));
  // The flag goes in between identify and open, so that it is in place when open runs; the
  // camera's bundle mode is checked straight afterwards.
  m_view->m_modelFlags.set(iidc_model_flag::frame_bundles);
  ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  EXPECT_EQ(m_grabber->camera.item(GRABITEM_FRAMEBUNDLE_MODE), 1);
  ASSERT_EQ(set(prop_id::subarray_mode, 2), ZYRA_OK);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  ASSERT_EQ(set(prop_id::subarray_vsize, 256), ZYRA_OK);
  EXPECT_EQ(m_view->frames_per_fullframe(), 8);
  // The image-format group is raised by hand so that the next update works the bundle properties
  // out for 256 lines. At one byte a pixel a row is 2048 bytes, and the frames of a bundle lie
  // 2048 * 256 = 524288 bytes apart.
  m_view->m_changes.raise(prop_group::image_format);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  const zyra_property& mode = device(prop_index::framebundle_mode);
  EXPECT_EQ(std::vector<int32_t>(mode.get_valuelist().begin(), mode.get_valuelist().end()),
            (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(device(prop_index::framebundle_number).get_default(), 4);
  EXPECT_EQ(value(prop_id::framebundle_rowbytes), 2048);
  EXPECT_EQ(value(prop_id::framebundle_frame_step_bytes), 2048 * 256);
  // A refused number keeps the one the buffers are sized for.
  m_grabber->camera.fail_write(prop_id::framebundle_number, 1, ZYRAERR_NOCONNECTION);
  EXPECT_EQ(m_view->set_propertyvalue(&device(prop_index::framebundle_number), 0, 8).code(), ZYRAERR_NOCONNECTION);
  EXPECT_EQ(device(prop_index::framebundle_number).get_value(), 4);
  // A bundle reshapes the frames, their timing and the output; its mode reaches the trigger too.
  struct raised_case {
    uint32_t index;
    double value;
    flags<prop_group> groups;
  };
  const flags<prop_group> reshaped = prop_group::output_data | prop_group::timing | prop_group::image_format;
  const raised_case raises[] = {
      {prop_index::framebundle_number, 8, reshaped},
      {prop_index::framebundle_mode, 2, reshaped | prop_group::trigger},
  };
  for (const raised_case& c : raises) {
    // The pending changes are emptied first because the groups are compared for equality: one left
    // over from an earlier write would fail the check just as a missing one would.
    m_view->m_changes.take(false);
    ASSERT_EQ(write(c.index, c.value), ZYRA_OK) << c.index;
    const group_changes raised = m_view->m_changes.peek();
    EXPECT_EQ(raised.values.value(), c.groups.value()) << c.index;
    EXPECT_EQ(raised.attributes.value(), c.groups.value()) << c.index;
  }
}

// The model row gets no bundle-number property here, unlike in the test above. The range then
// closes to the single value 2, and neither number nor mode can be written although the model flag
// is set.
TEST_F(image_format, fixes_the_bundle_number_without_the_bridge_property) {
  ASSERT_TRUE(identify(model_row("Z6113-05")));
  m_view->m_modelFlags.set(iidc_model_flag::frame_bundles);
  ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  const zyra_property& number = device(prop_index::framebundle_number);
  EXPECT_EQ(number.get_min(), 2);
  EXPECT_EQ(number.get_max(), 2);
  EXPECT_FALSE(number.is_writable());
  EXPECT_FALSE(device(prop_index::framebundle_mode).is_writable());
}

}  // namespace
}  // namespace zyra::test
