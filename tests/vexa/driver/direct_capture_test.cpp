// Frames captured straight into the module's buffers and the geometry the view records for them:
// which cameras may capture so, where the image starts in such a frame and how long its header
// entry is, the host buffer's layout, frame bundles and split frames in the image-format cache,
// the data lines of type 104, the packed samples of type 118 and the busy answer of type 100.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "frames/frame_buffer_set.h"
#include "frames/frame_layout.h"
#include "vexa_view_fixture.h"

namespace zyra {
namespace {

namespace pc = pixelcode;

constexpr int32_t k_directType = 102;
constexpr int32_t k_triggerServedType = 100;
constexpr int32_t k_frameDataType = 104;
constexpr int32_t k_packedType = 118;
// Each type gets the same setup, so a difference between two views in these tests comes from the
// type number and not from the camera's state.
constexpr model_setup_row k_setups[] = {
    {.type = k_testType, .setup = setup_test_camera},          {.type = k_directType, .setup = setup_test_camera},
    {.type = k_triggerServedType, .setup = setup_test_camera}, {.type = k_frameDataType, .setup = setup_test_camera},
    {.type = k_packedType, .setup = setup_test_camera},
};

struct direct_capture : vexa_view_fixture {
  direct_capture() : vexa_view_fixture(plain_camera_model()) {}

  // Identifies a view of the given type but does not open it; a test that needs an open camera
  // calls open() itself. The setup rows have to be in place before init_camera_info(), which is
  // given the type they are keyed by.
  test_vexa_view& view_of_type(int32_t type) {
    test_vexa_view& v = make_view(false);
    v.use_setup_rows(k_setups);
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-02", type, {}), nullptr));
    return v;
  }

  // The grabber can write frames straight in.
  void grabber_captures_direct() { channel.values[GRABITEM_CAN_CAPTURE_DIRECT] = 1; }
};

TEST_F(direct_capture, only_the_direct_types_capture_straight_in_and_only_when_nothing_converts_the_frames) {
  struct direct_case {
    const char* what;
    int32_t type;
    bool grabber;       // the grabber offers direct capture
    bool hostBuffers;   // the host attached buffers of its own
    bool highContrast;  // the grabber converts through its high-contrast table
    bool blocked;       // the view's block word is set
    bool direct;
  };
  // Fields that a row does not name are false, so each row after the first differs from it in
  // exactly one condition, and that one alone must turn the answer to false.
  const direct_case cases[] = {
      {.what = "all allow", .type = k_directType, .grabber = true, .direct = true},
      {.what = "another type", .type = k_testType, .grabber = true},
      {.what = "grabber cannot", .type = k_directType},
      {.what = "host buffers", .type = k_directType, .grabber = true, .hostBuffers = true},
      {.what = "table conversion", .type = k_directType, .grabber = true, .highContrast = true},
      {.what = "blocked", .type = k_directType, .grabber = true, .blocked = true},
  };
  for (const direct_case& each : cases) {
    // The channel belongs to the fixture and keeps its values from row to row. Without the erase,
    // the row whose grabber cannot capture directly would still see the 1 left by the row before
    // it.
    channel.values.erase(GRABITEM_CAN_CAPTURE_DIRECT);
    if (each.grabber) grabber_captures_direct();
    test_vexa_view& v = view_of_type(each.type);
    v.m_captureFlags.set(capture_flag::host_buffers_attached, each.hostBuffers);
    if (each.highContrast) {
      v.m_properties.device(prop_index::high_contrast_mode)->set_attribute(prop_attr::readable);
      v.camera().m_optionBits.set(output_option::high_contrast_emulation);
    }
    v.m_directCaptureBlock = each.blocked ? 1 : 0;
    // The argument makes no difference here because no row sets direct_capture_on_demand; the next
    // test covers the case where it decides.
    EXPECT_EQ(v.can_capturedirect(false), each.direct) << each.what;
    EXPECT_EQ(v.can_capturedirect(true), each.direct) << each.what;
  }
}

TEST_F(direct_capture,
       a_restricted_capture_without_a_record_file_goes_straight_in_only_when_asked_with_an_8_byte_header) {
  grabber_captures_direct();
  test_vexa_view& v = view_of_type(k_directType);
  // This bit makes the argument decide: false gives no direct capture and no header, true gives
  // direct capture with an entry of 8 bytes.
  v.camera().m_areaOptionBits.set(area_option::direct_capture_on_demand);
  EXPECT_TRUE(v.is_directcapture_restricted());
  EXPECT_FALSE(v.can_capturedirect(false));
  EXPECT_TRUE(v.can_capturedirect(true));
  EXPECT_FALSE(v.needs_prepare_eachstart()) << "the start prepares as for a capture that is not direct";
  EXPECT_FALSE(v.has_directcapture_header(false));
  EXPECT_EQ(v.get_directheader_entrysize(false), 0);
  EXPECT_TRUE(v.has_directcapture_header(true));
  EXPECT_EQ(v.get_directheader_entrysize(true), 8);
  // Rows laid out one after another as the transfer sends them carry no header.
  v.m_captureFlags.set(capture_flag::direct_to_host);
  // The flag takes the header away even when direct capture is asked for, so the entry size falls
  // from 8 back to 0.
  EXPECT_TRUE(v.uses_directlinebuffer());
  EXPECT_FALSE(v.has_directcapture_header(true));
  EXPECT_EQ(v.get_directheader_entrysize(true), 0);
}

TEST_F(direct_capture, the_header_entries_are_the_side_bytes_that_the_frame_set_keeps) {
  grabber_captures_direct();
  test_vexa_view& v = view_of_type(k_directType);
  framebuf frames;
  ASSERT_EQ(frames.alloc(4096, 2, 0, false), 2);
  v.m_frameBuffers = &frames;
  EXPECT_FALSE(v.has_directheader_entries()) << "no side bytes yet";
  ASSERT_TRUE(
      frames.set_marker_regions(std::vector<side_region>{{.bytes = 12, .offset = 0}, {.bytes = 4, .offset = 64}}));
  EXPECT_TRUE(v.has_directheader_entries());
  // The entry is the sum of the region sizes, 12 + 4 = 16. The gap between them, with the second
  // region at offset 64, does not count.
  EXPECT_EQ(v.get_directheader_entrysize(true), 16);
  // The restriction wins over the regions: they still add up to 16, yet the answer is the fixed 8.
  v.camera().m_areaOptionBits.set(area_option::direct_capture_on_demand);
  EXPECT_EQ(v.get_directheader_entrysize(true), 8) << "a restricted capture asked for";
  // The frame set is a local of this test while the view belongs to the fixture and outlives it,
  // so the borrowed pointer is taken back before the set is destroyed.
  v.m_frameBuffers = nullptr;
}

TEST_F(direct_capture, the_image_starts_where_the_grabber_leaves_it_in_the_transfer) {
  grabber_captures_direct();
  test_vexa_view& v = view_of_type(k_directType);
  imageformat device;
  ASSERT_TRUE(v.get_device_pixelformat(device).succeeded());
  // A transfer of 100 rows of 4096 bytes. The expected offsets below are whole rows of it.
  v.m_imageFormatCache.transfer_row_bytes = 4096;
  v.m_imageFormatCache.transfer_frame_bytes = 4096 * 100;
  struct offset_case {
    const char* what;
    uint32_t output;
    int32_t offset;
  };
  // The outputs are derived from the device's own code, so the rows hold whichever layout and
  // direction the device reports. Flipping the direction bit starts the image at the last row, 99
  // * 4096 = 405504. The split layout starts it at the last row of the upper half, row 49, which
  // is 4096 * 50 - 4096 = 200704.
  const offset_case cases[] = {
      {.what = "as sent", .output = device.code, .offset = 0},
      {.what = "turned", .output = device.code ^ pc::flipped, .offset = 4096 * 99},
      {.what = "other layout",
       .output = (device.code & ~pc::layout_mask) | pc::layout_split_forward,
       .offset = 4096 * 50 - 4096},
  };
  for (const offset_case& each : cases) {
    channel.outputFormat = {.code = each.output};
    EXPECT_EQ(v.get_directcapture_offset(), each.offset) << each.what;
  }
  // The channel still has the split layout of the last row, which gave 200704 a moment ago. The 0
  // therefore comes from the missing direct capture and not from matching formats.
  channel.values.erase(GRABITEM_CAN_CAPTURE_DIRECT);
  EXPECT_EQ(v.get_directcapture_offset(), 0) << "not captured straight in";
}

TEST_F(direct_capture, the_host_buffer_keeps_the_transfer_rows_when_the_grabber_fills_it) {
  test_vexa_view& v = view_of_type(k_testType);
  const imageformat format{.code = pc::mono16};
  const frameregion full{.x = 0, .y = 0, .width = 2048, .height = 2048};
  const frameregion region{.x = 16, .y = 8, .width = 100, .height = 50};
  ASSERT_TRUE(v.store_imageformat(format, full, region, 0).succeeded());
  // A reference, so the checks after the second store_imageformat() see the new values without
  // fetching the cache again.
  const imageformat_cache& cache = v.m_imageFormatCache;
  // Two bytes a pixel: the region's 100 columns make rows of 200 bytes, and its 50 rows a frame of
  // 10000, with nothing in front of the image.
  EXPECT_EQ(cache.buffer_row_bytes, 200u);
  EXPECT_EQ(cache.buffer_frame_bytes, 200u * 50);
  EXPECT_EQ(cache.buffer_top_offset, 0u);

  // Now the buffer follows the full frame: 2048 * 2 = 4096 bytes a row and 2048 rows. The region
  // at column 16, row 8 then begins 16 * 2 + 4096 * 8 = 32800 bytes into it.
  v.m_userBuffers = true;
  ASSERT_TRUE(v.store_imageformat(format, full, region, 0).succeeded());
  EXPECT_EQ(cache.buffer_row_bytes, 4096u);
  EXPECT_EQ(cache.buffer_frame_bytes, 4096u * 2048);
  EXPECT_EQ(cache.buffer_top_offset, 16u * 2 + 4096u * 8);
  EXPECT_EQ(cache.image_row_bytes, 200u) << "the image keeps its own rows";
}

// A frame captured straight in as one line sequence is handed out where it lies, with the
// transfer's rows. A data-reduced one is handed out decoded, or as its block, with the image's rows.
TEST_F(direct_capture, a_reduced_frame_captured_straight_in_is_described_with_the_rows_of_the_image) {
  grabber_captures_direct();
  test_vexa_view& v = view_of_type(k_directType);
  ASSERT_EQ(v.open(nullptr).code(), ZYRA_OK);
  v.update_properties().ignore();  // the geometry is made now, not at the reads below
  // A window of 100 of the transfer's 2048 columns, two bytes a pixel.
  v.m_imageFormatCache.transfer_row_bytes = 4096;
  // 100 columns of two bytes, against the 4096 bytes of a transfer row, so the record shows which
  // of the two rows it was described with.
  v.m_imageFormatCache.image_row_bytes = 200;
  v.m_captureFlags.set(capture_flag::direct_to_host);
  v.m_bufferLayoutA = 1;
  v.m_deviceFrameTables.time_stamps.assign(1, 0);
  std::vector<uint8_t> frame(16, 0);
  // The caller states the size of the record before the call. Only row_bytes is checked, so the
  // small frame array merely supplies an address.
  host_framerecord record{.size = sizeof(host_framerecord)};
  ASSERT_EQ(v.fill_framerecord(frame.data(), record).code(), ZYRA_OK);
  EXPECT_EQ(record.row_bytes, 4096) << "in place, with the transfer's rows";

  zyra_property& extraction = *v.m_properties.device(prop_index::extraction_mode);
  extraction.set_attribute(prop_attr::readable);
  extraction.set_value(propvalue::off_on::on);
  // Asserted so that the 200 below is known to come from the reduction. The direct flag, the
  // geometry and the record are the same as in the first call, which answered 4096.
  ASSERT_TRUE(v.is_datareduction_on());
  ASSERT_EQ(v.fill_framerecord(frame.data(), record).code(), ZYRA_OK);
  EXPECT_EQ(record.row_bytes, 200) << "decoded into the image's rows";
}

// One frame of 100 x 50 at two bytes is 10000 bytes and becomes a single row of the bundle image.
// Four frames make four such rows, 40000 bytes.
TEST_F(direct_capture, a_bundle_layout_makes_each_frame_one_row_of_the_bundle_image) {
  test_vexa_view& v = view_of_type(k_testType);
  v.m_properties.device(prop_index::framebundle_number)->set_value(4);
  const frameregion full{.x = 0, .y = 0, .width = 2048, .height = 2048};
  const frameregion region{.x = 0, .y = 0, .width = 100, .height = 50};
  ASSERT_TRUE(v.store_imageformat({.code = pc::mono16 | pc::layout_bundle_rows}, full, region, 0).succeeded());
  const imageformat_cache& cache = v.m_imageFormatCache;
  EXPECT_EQ(cache.image_row_bytes, 10000u);
  EXPECT_EQ(cache.image_frame_bytes, 40000u);
  EXPECT_EQ(cache.buffer_row_bytes, 10000u);
  EXPECT_EQ(cache.buffer_frame_bytes, 40000u);

  // As with a single frame, only the buffer's sizes change to those of the full transfer; the
  // bundle image keeps its 40000 bytes.
  v.m_userBuffers = true;
  ASSERT_TRUE(v.store_imageformat({.code = pc::mono16 | pc::layout_bundle_rows}, full, region, 0).succeeded());
  EXPECT_EQ(cache.image_frame_bytes, 40000u);
  EXPECT_EQ(cache.buffer_row_bytes, 4096u) << "the grabber's buffer keeps the transfer rows";
  EXPECT_EQ(cache.buffer_frame_bytes, 4096u * 2048);
}

// A bundle of 4 frames of 100 x 50 at 16 bits in one buffer entry: four images and one frame
// header, not four bundles.
TEST_F(direct_capture, a_bundle_in_one_buffer_sizes_the_buffer_for_its_frames_once) {
  test_vexa_view& v = view_of_type(k_directType);
  // Both properties are made readable as well as set. The assertion after the loop confirms that
  // the view then takes the bundle as lying in one buffer.
  for (const auto& [index, value] : {std::pair{prop_index::framebundle_mode, 2}, {prop_index::framebundle_number, 4}}) {
    zyra_property& bundle = *v.m_properties.device(index);
    bundle.set_attribute(prop_attr::readable);
    bundle.set_value(value);
  }
  ASSERT_TRUE(v.is_bundle_inonebuffer());
  const frameregion full{.x = 0, .y = 0, .width = 2048, .height = 2048};
  const frameregion region{.x = 0, .y = 0, .width = 100, .height = 50};
  ASSERT_TRUE(v.store_imageformat({.code = pc::mono16}, full, region, 0).succeeded());
  // The header's length is asked from the view, so the test depends only on its being counted once
  // and not on its size.
  int32_t header = 0;
  ASSERT_TRUE(v.get_frameheader_bytes(header, false).succeeded());
  int32_t bytes = 0;
  ASSERT_TRUE(v.get_bufferframebytes(bytes, true).succeeded());
  // The images take 4 * 100 * 50 * 2 = 40000 bytes. Counting the bundle twice would give 160000.
  EXPECT_EQ(bytes, 4 * 100 * 50 * 2 + header);
}

TEST_F(direct_capture, each_view_of_a_split_frame_gets_its_record_when_the_views_are_counted) {
  test_vexa_view& v = view_of_type(k_testType);
  v.camera().m_optionBits.set(output_option::normal_as_split_view);
  v.camera().m_optionBits.set(output_option::split_view_possible);
  // The two option bits alone make the view a split one. The count of views per entry still stays
  // 0 until the property can be read.
  ASSERT_TRUE(v.is_multiview());
  const imageformat format{.code = pc::mono16};
  const frameregion full{.x = 0, .y = 0, .width = 2048, .height = 2048};
  const frameregion region{.x = 16, .y = 8, .width = 100, .height = 50};
  ASSERT_TRUE(v.store_imageformat(format, full, region, 0).succeeded());
  EXPECT_EQ(v.m_imageFormatCache.frames_per_entry, 0u) << "NUMBER OF VIEW not readable";

  zyra_property& views = *v.m_properties.device(prop_index::number_of_view);
  views.set_attribute(prop_attr::readable);
  views.set_value(2);
  ASSERT_TRUE(v.store_imageformat(format, full, region, 0).succeeded());
  const imageformat_cache& cache = v.m_imageFormatCache;
  EXPECT_EQ(cache.frames_per_entry, 2u);
  // Each view carries the whole region, 100 x 50 at (16, 8), and not a half of it. The first two
  // driver words repeat the width and the height.
  for (const cache_view& view : cache.views) {
    EXPECT_EQ(view.width, 100u);
    EXPECT_EQ(view.height, 50u);
    EXPECT_EQ(view.row_bytes, 200u);
    EXPECT_EQ(view.frame_bytes, 200u * 50);
    EXPECT_EQ(view.x, 16u);
    EXPECT_EQ(view.y, 8u);
    EXPECT_EQ(view.driver_words[0], 100u);
    EXPECT_EQ(view.driver_words[1], 50u);
  }
}

TEST_F(direct_capture, type_104_carries_one_sensor_row_of_data_below_its_unbinned_image) {
  test_vexa_view& v = view_of_type(k_frameDataType);
  // Eight extra pixels in front of each row, so that an offset worked out from the 2048 image
  // pixels alone would come out wrong.
  v.camera().m_linePaddingLead = 8;
  const imageformat format = v.camera().get_pixelformat();
  // Taken from the camera's format, so the expectations hold for any whole number of bytes a
  // pixel.
  const int64_t pixel_bytes = imageformat_rowbytes(format, 1);
  ASSERT_GT(pixel_bytes, 0);
  // Neither start value is a possible answer, so a result that was never written would show.
  int32_t size = -1;
  int32_t offset = -1;
  ASSERT_TRUE(v.get_framedata_area(size, offset));
  EXPECT_EQ(size, 2048 * pixel_bytes);
  // The full frame holds the leading pixels too: 2056 pixels a row.
  EXPECT_EQ(offset, 8 * pixel_bytes + (2048 + 8) * pixel_bytes * (2048 + 1));

  test_vexa_view& other = view_of_type(k_directType);
  // Both variables still hold the first view's results, so the zeros show that a refused call
  // clears them.
  EXPECT_FALSE(other.get_framedata_area(size, offset));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(offset, 0);
}

TEST_F(direct_capture, type_118_leaves_twelve_bit_samples_packed_only_in_a_restricted_capture_without_reduction) {
  struct unpack_case {
    const char* what;
    int32_t type;
    int32_t pixelType;
    int32_t bits;
    bool restricted;
    bool unpack;
  };
  // The first row meets every condition and each later one breaks a single condition: the type,
  // the pixel type, the depth or the restriction.
  const unpack_case cases[] = {
      {.what = "all hold", .type = k_packedType, .pixelType = 2, .bits = 12, .restricted = true, .unpack = true},
      {.what = "another type", .type = k_directType, .pixelType = 2, .bits = 12, .restricted = true},
      {.what = "MONO12", .type = k_packedType, .pixelType = 3, .bits = 12, .restricted = true},
      {.what = "16 bits", .type = k_packedType, .pixelType = 2, .bits = 16, .restricted = true},
      {.what = "unrestricted", .type = k_packedType, .pixelType = 2, .bits = 12},
  };
  for (const unpack_case& each : cases) {
    test_vexa_view& v = view_of_type(each.type);
    v.m_properties.device(prop_index::image_pixel_type)->set_value(each.pixelType);
    v.m_properties.device(prop_index::bit_per_channel)->set_value(each.bits);
    // The flag is written for both values, so the unrestricted row clears it explicitly and does
    // not rely on the state of a new view.
    v.camera().m_areaOptionBits.set(area_option::direct_capture_on_demand, each.restricted);
    EXPECT_EQ(v.needs_unpack12bit(), each.unpack) << each.what;
  }
}

TEST_F(direct_capture, type_100_is_busy_while_its_software_trigger_is_served) {
  test_vexa_view& v = view_of_type(k_triggerServedType);
  // Both the capture kind and the matching switch are set before the trigger is fired. The check
  // after them shows that this preparation alone does not count as busy.
  v.camera().m_captureKind = capture_kind::trigger_matching;
  v.set_trigger_matching(true);
  EXPECT_FALSE(v.is_firetrigger_busy());
  // Written by the host thread and read here, hence atomic. The result is stored before done, so
  // it is complete once the release loop below ends.
  std::atomic<int32_t> fired{0};
  std::atomic<bool> done{false};
  // The trigger call stays inside the driver until it is released, so it runs on a thread of its
  // own while this one watches the busy state.
  std::thread host([&] {
    fired = v.fire_trigger(viewvexa::k_softwareStartTrigger, 0).code();
    done = true;
  });
  // The deadline keeps the test from hanging if the view never becomes busy; the check after the
  // wait then reports it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!v.is_firetrigger_busy() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // A check that lets the test go on: returning here would destroy a thread that has not been
  // joined, which ends the whole program.
  EXPECT_TRUE(v.is_firetrigger_busy());
  // As the stop lets a waiting trigger go; the trigger may not be waiting yet.
  while (!done) {
    v.capture_sync().intqueue_reset_when_idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Joined before the result is read and before the locals that the lambda captured by reference
  // go out of scope.
  host.join();
  EXPECT_EQ(fired.load(), ZYRA_OK);
  EXPECT_FALSE(v.is_firetrigger_busy());
}

}  // namespace
}  // namespace zyra
