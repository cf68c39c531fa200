// The view's side of frames and the older host calls, through the minimal test driver.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "test_grab.h"
#include "test_view.h"
#include "viewcore/region_data.h"
#include "viewcore/view_base.h"

namespace zyra {
namespace {

using testing::test_view;

// A driver that keeps the region masks it is asked to write, fails the writes of one chosen
// property, and reports a device memory of 4-byte units.
class frames_view : public test_view {
 public:
  result write_regiondata(std::span<const uint8_t> mask) override {
    m_written.assign(mask.begin(), mask.end());
    m_regionMask = m_written;
    return ZYRA_OK;
  }
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override {
    if (property->get_id() == m_failingId) return ZYRAERR_INVALIDVALUE;
    return test_view::set_propertyvalue(property, element, value);
  }
  bool get_devicememoryinfo(int64_t& start, int64_t& size, int32_t& unit) override {
    start = 0;
    size = 1 << 20;
    unit = 4;
    return true;
  }
  bool can_capturedirect(bool) override { return m_direct; }
  std::vector<uint32_t> setter_ids() const {
    std::vector<uint32_t> ids;
    for (const setter_call& call : m_setterCalls) ids.push_back(call.id);
    return ids;
  }

  std::vector<uint8_t> m_written;
  uint32_t m_failingId = 0;
  bool m_direct = false;
};

void set_image(viewbase& view, uint32_t width, uint32_t height, uint32_t frame_bytes) {
  view.m_imageFormatCache.image_width = width;
  view.m_imageFormatCache.image_height = height;
  view.m_imageFormatCache.bundle_frame_bytes = frame_bytes;
}

// ---- Display bitmaps ----

TEST(display_bitmap, a_grey_frame_becomes_three_equal_bytes_bottom_up) {
  frames_view view;
  view.offer(prop_index::colortype, {.min = 1, .max = 3, .value = 1});
  view.offer(prop_index::bit_per_channel, {.min = 8, .max = 16, .value = 16});
  ASSERT_EQ(view.set_bitsinputrange(4095, 0).code(), ZYRA_OK);
  view.m_bitstype = 4;
  set_image(view, 4, 2, 16);
  const std::vector<uint16_t> frame = {0, 4095, 2048, 100, 1, 2, 3, 4};
  std::vector<uint8_t> bitmap(2 * 12, 0xEE);
  ASSERT_EQ(view.copy_frames_to_buffer(bitmap.data(), 12, static_cast<int64_t>(bitmap.size()),
                                       reinterpret_cast<const uint8_t*>(frame.data()), 8)
                .code(),
            ZYRA_OK);
  const std::vector<uint8_t> last_row(bitmap.begin() + 12, bitmap.end());
  EXPECT_EQ(last_row, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 127, 127, 127, 6, 6, 6}));
}

TEST(display_bitmap, refuses_colour_frames_as_one_byte_pixels) {
  frames_view view;
  view.offer(prop_index::colortype, {.min = 1, .max = 3, .value = 2});  // RGB
  view.m_bitstype = 1;
  set_image(view, 2, 2, 24);
  std::vector<uint8_t> frame(24, 1);
  std::vector<uint8_t> bitmap(4, 0xEE);
  EXPECT_EQ(view.copy_frames_to_buffer(bitmap.data(), 2, 4, frame.data(), 12).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(bitmap, std::vector<uint8_t>(4, 0xEE));
}

TEST(display_bitmap, converts_each_bundle_part_and_writes_nothing_beyond_the_destination) {
  frames_view view;
  view.offer(prop_index::colortype, {.min = 1, .max = 3, .value = 1});
  view.offer(prop_index::bit_per_channel, {.min = 8, .max = 16, .value = 8});
  view.offer(prop_index::framebundle_mode, {.min = 1, .max = 2, .value = 2});
  view.offer(prop_index::framebundle_number, {.min = 1, .max = 8, .value = 3});
  view.m_bitstype = 4;
  set_image(view, 1, 2, 2);  // one pixel wide, two rows, bundled frame after frame
  const std::vector<uint8_t> bundle = {10, 11, 20, 21, 30, 31};
  std::vector<uint8_t> bitmap(6 * 3, 0);
  ASSERT_EQ(view.copy_frames_to_buffer(bitmap.data(), 3, 18, bundle.data(), 1).code(), ZYRA_OK);
  EXPECT_EQ(bitmap, (std::vector<uint8_t>{11, 11, 11, 10, 10, 10, 21, 21, 21, 20, 20, 20, 31, 31, 31, 30, 30, 30}));

  // Room for four rows: the three parts share them, one row each, and the rest stays untouched.
  std::vector<uint8_t> small(4 * 3 + 3, 0xEE);
  ASSERT_EQ(view.copy_frames_to_buffer(small.data(), 3, 12, bundle.data(), 1).code(), ZYRA_OK);
  EXPECT_EQ(small, (std::vector<uint8_t>{10, 10, 10, 20, 20, 20, 30, 30, 30, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// ---- Older host calls ----

TEST(older_calls, display_bits_types_follow_the_data_type) {
  struct bits_case {
    uint32_t datatype;
    uint32_t bitstype;
    int32_t answer;
  };
  const bits_case cases[] = {
      {0x1, 2, ZYRAERR_NOTSUPPORT},     {0x1, 1, ZYRA_OK},     {0x2, 4, ZYRA_OK},
      {0x40000, 1, ZYRAERR_NOTSUPPORT}, {0x40000, 4, ZYRA_OK}, {0x4, 1, ZYRAERR_UNREACH},
  };
  for (const bits_case& c : cases) {
    frames_view view;
    ASSERT_EQ(view.set_datatype(c.datatype).code(), ZYRA_OK);
    EXPECT_EQ(view.set_bitstype(c.bitstype).code(), c.answer) << c.datatype << " " << c.bitstype;
  }
}

TEST(older_calls, the_packed_data_type_is_for_the_new_calls_only) {
  frames_view view;
  ASSERT_EQ(view.set_datatype(4).code(), ZYRA_OK);
  uint32_t type = 0;
  EXPECT_EQ(view.get_datatype(type, false).code(), ZYRAERR_NEWAPIREQUIRED);
  EXPECT_EQ(view.get_datatype(type, true).code(), ZYRA_OK);
  EXPECT_EQ(type, 4u);
  int32_t pixel_type = 0;
  ASSERT_EQ(view.datatype_to_pixeltype(pixel_type, false).code(), ZYRA_OK);
  EXPECT_EQ(pixel_type, 2);  // a view without a packed type of its own delivers MONO16
}

TEST(older_calls, display_ranges_must_rise_and_rebuild_the_table_only_on_a_change) {
  frames_view view;
  EXPECT_EQ(view.set_bitsinputrange(100, 100).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(view.set_bitsoutputrange(10, 200).code(), ZYRAERR_INVALIDPARAM);
  ASSERT_EQ(view.set_bitsinputrange(200, 100).code(), ZYRA_OK);
  EXPECT_EQ(view.build_display_table()[150], 127);
  ASSERT_EQ(view.set_bitsinputrange(200, 100).code(), ZYRA_OK);
  EXPECT_TRUE(view.m_displayTableValid);
  ASSERT_EQ(view.set_bitsoutputrange(100, 0).code(), ZYRA_OK);
  EXPECT_FALSE(view.m_displayTableValid);
  EXPECT_EQ(view.build_display_table()[150], 50);
}

TEST(older_calls, the_pixel_type_property_lists_what_the_data_types_offer) {
  frames_view view;
  view.m_datatypeCaps = 0x40001;
  ASSERT_EQ(view.update_pixeltype_values(false, true).code(), ZYRA_OK);
  const zyra_property& choice = view.property(prop_index::image_pixel_type);
  EXPECT_EQ(std::vector<int32_t>(choice.get_valuelist().begin(), choice.get_valuelist().end()),
            (std::vector<int32_t>{1, 33}));
  EXPECT_EQ(choice.get_default(), 33);
  EXPECT_TRUE(choice.is_writable());

  frames_view mono;
  mono.m_datatypeCaps = 0x2;
  ASSERT_EQ(mono.update_pixeltype_values(false, true).code(), ZYRA_OK);
  EXPECT_EQ(mono.property(prop_index::image_pixel_type).get_default(), 2);
  EXPECT_FALSE(mono.property(prop_index::image_pixel_type).is_writable());
}

class binning_test : public ::testing::Test {
 protected:
  void SetUp() override {
    view.offer(prop_index::binning, {.min = 1, .max = 8, .value = 1});
    view.offer(prop_index::binning_horz, {.min = 1, .max = 8, .value = 1});
    view.offer(prop_index::binning_vert, {.min = 1, .max = 8, .value = 1});
    view.offer(prop_index::binning_independent, {.min = 1, .max = 2, .value = 1});
    ASSERT_EQ(view.open_plain().code(), ZYRA_OK);
  }
  double value_of(uint32_t index) { return view.property(index).get_elementvalue(0); }
  frames_view view;
};

TEST_F(binning_test, a_split_value_sets_vertical_from_the_low_half_and_turns_independence_on) {
  ASSERT_EQ(view.set_binning(0x00040002).code(), ZYRA_OK);
  EXPECT_EQ(value_of(prop_index::binning_vert), 2);
  EXPECT_EQ(value_of(prop_index::binning_horz), 4);
  EXPECT_EQ(value_of(prop_index::binning_independent), 2);
  EXPECT_EQ(view.setter_ids(),
            (std::vector<uint32_t>{prop_id::binning_vert, prop_id::binning_horz, prop_id::binning_independent}));
}

TEST_F(binning_test, one_value_turns_independence_off) {
  view.property(prop_index::binning_independent).set_value(2);
  ASSERT_EQ(view.set_binning(2).code(), ZYRA_OK);
  EXPECT_EQ(value_of(prop_index::binning), 2);
  EXPECT_EQ(value_of(prop_index::binning_independent), 1);
}

TEST_F(binning_test, a_refused_step_puts_back_what_was_written_before_it) {
  view.m_failingId = prop_id::binning_independent;
  EXPECT_EQ(view.set_binning(0x00040002).code(), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(value_of(prop_index::binning_vert), 1);
  EXPECT_EQ(value_of(prop_index::binning_horz), 1);
}

// ---- Region data ----

class region_test : public ::testing::Test {
 protected:
  void SetUp() override {
    view.offer(prop_index::image_detector_pixel_num_horz, {.min = 1, .max = 4096, .value = 4});
    view.offer(prop_index::image_detector_pixel_num_vert, {.min = 1, .max = 4096, .value = 3});
    ASSERT_EQ(view.open_plain().code(), ZYRA_OK);
    view.m_regionDataCaps = 0x3;
    view.m_status = 3;  // not ready: regions may change
  }
  // A region block of `type` over `data`.
  std::vector<uint8_t> block(int32_t type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes(40, 0);
    const int32_t size = 40;
    const uint8_t* pointer = data.data();
    const uint32_t data_bytes = static_cast<uint32_t>(data.size());
    std::memcpy(bytes.data(), &size, 4);
    std::memcpy(bytes.data() + 20, &type, 4);
    std::memcpy(bytes.data() + 24, &pointer, 8);
    std::memcpy(bytes.data() + 32, &data_bytes, 4);
    return bytes;
  }
  static std::vector<uint8_t> rectangles(std::initializer_list<std::array<int16_t, 4>> list) {
    std::vector<uint8_t> bytes;
    for (const auto& r : list) {
      const auto* raw = reinterpret_cast<const uint8_t*>(r.data());
      bytes.insert(bytes.end(), raw, raw + region_rectangle_bytes);
    }
    return bytes;
  }
  frames_view view;
};

TEST_F(region_test, a_rectangle_list_becomes_a_mask_and_is_kept_once) {
  const std::vector<uint8_t> twice = rectangles({{1, 0, 2, 1}, {1, 0, 2, 1}});
  std::vector<uint8_t> request = block(2, twice);
  ASSERT_EQ(view.set_regiondata(request).code(), ZYRA_OK);
  EXPECT_EQ(view.m_written, (std::vector<uint8_t>{0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0}));
  int32_t kind = 0;
  std::vector<int16_t> kept;
  ASSERT_TRUE(view.get_regionlist(0, kind, kept));
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(kept, (std::vector<int16_t>{1, 0, 2, 1}));
  EXPECT_FALSE(view.get_regionlist(1, kind, kept));
  EXPECT_EQ(kind, 0);

  // A byte mask empties the kept rectangles.
  const std::vector<uint8_t> mask(12, 1);
  std::vector<uint8_t> mask_request = block(1, mask);
  ASSERT_EQ(view.set_regiondata(mask_request).code(), ZYRA_OK);
  EXPECT_FALSE(view.get_regionlist(0, kind, kept));
  EXPECT_EQ(kind, 1);
}

TEST_F(region_test, refuses_what_the_camera_cannot_take) {
  const std::vector<uint8_t> beyond = rectangles({{0, 0, 4, 0}});  // right at the width
  std::vector<uint8_t> outside = block(2, beyond);
  EXPECT_EQ(view.set_regiondata(outside).code(), ZYRAERR_INVALIDVALUE);
  const std::vector<uint8_t> short_mask(11, 1);
  std::vector<uint8_t> wrong_size = block(1, short_mask);
  EXPECT_EQ(view.set_regiondata(wrong_size).code(), ZYRAERR_INVALIDVALUE);
  const std::vector<uint8_t> inside = rectangles({{3, 2, 3, 2}});
  std::vector<uint8_t> request = block(2, inside);
  view.m_status = 2;
  view.m_lutDataCaps = 0x3;  // whatever the other capability words say
  EXPECT_EQ(view.set_regiondata(request).code(), ZYRAERR_NOTSTABLE);
  view.m_status = 1;
  EXPECT_EQ(view.set_regiondata(request).code(), ZYRAERR_BUSY);
  view.m_status = 3;
  request[8 + 2] = 0x10;  // view 1 without per-view support
  EXPECT_EQ(view.set_regiondata(request).code(), ZYRAERR_INVALIDVIEW);
  EXPECT_TRUE(view.m_written.empty());
}

TEST(data_blocks, memory_and_tables_are_checked_before_the_driver_sees_them) {
  frames_view view;
  std::vector<uint8_t> data(8, 0);
  const uint8_t* pointer = data.data();
  std::vector<uint8_t> memory(48, 0);
  const uint32_t type = 1;
  const int32_t six = 6;
  std::memcpy(memory.data() + 16, &type, 4);
  std::memcpy(memory.data() + 32, &pointer, 8);
  std::memcpy(memory.data() + 40, &six, 4);
  view.m_deviceMemoryCaps = 0x1;
  view.m_status = 3;
  EXPECT_EQ(view.write_devicememory(memory).code(), ZYRAERR_INVALIDVALUE);  // 6 bytes in units of 4
  const int32_t eight = 8;
  std::memcpy(memory.data() + 40, &eight, 4);
  EXPECT_EQ(view.write_devicememory(memory).code(), ZYRA_OK);
  EXPECT_EQ(view.read_devicememory(std::span(memory).first(40)).code(), ZYRAERR_INVALIDPARAM);

  std::vector<uint8_t> table(40, 0);
  std::memcpy(table.data() + 16, &type, 4);
  std::memcpy(table.data() + 24, &pointer, 8);
  view.m_lutDataCaps = 0x1;
  view.m_status = 2;
  EXPECT_EQ(view.set_lutdata(table).code(), ZYRAERR_NOTSTABLE);
  view.m_lutDataCaps = 0x1000001;
  EXPECT_EQ(view.set_lutdata(table).code(), ZYRA_OK);
  view.m_lutDataCaps = 0x2;
  EXPECT_EQ(view.set_lutdata(table).code(), ZYRAERR_NOTSUPPORT);
}

// ---- Per-frame information and frame records ----

TEST(frame_information, two_views_get_a_run_each) {
  frames_view view;
  view.offer(prop_index::number_of_view, {.min = 1, .max = 2, .value = 2});
  view.m_bufferLayoutB = 4;
  ASSERT_EQ(view.alloc_frameinfo_block().code(), ZYRA_OK);
  EXPECT_EQ(view.m_frameMetadata.size(), 128u);
  int32_t offset = -1;
  EXPECT_TRUE(view.get_frameinfo_offset(1, offset));
  EXPECT_EQ(offset, 32);
  EXPECT_FALSE(view.get_frameinfo_offset(2, offset));
  EXPECT_TRUE(view.get_frameinfo_offset(3, offset));
  EXPECT_EQ(offset, 96);
  EXPECT_FALSE(view.get_frameinfo_offset(4, offset));

  const int32_t numbers[] = {7, 8};
  const int64_t stamps[] = {70, 80};
  const uint8_t* filled = view.fill_frameinfo_block(2, numbers, stamps, {}, nullptr);
  ASSERT_NE(filled, nullptr);
  int32_t second_view_number = 0;
  std::memcpy(&second_view_number, filled + 4 * 4, 4);  // view 1's run starts after four entries
  EXPECT_EQ(second_view_number, 7);
  int64_t second_view_stamp = 0;
  std::memcpy(&second_view_stamp, filled + 32 + 4 * 8, 8);
  EXPECT_EQ(second_view_stamp, 70);
  EXPECT_EQ(view.fill_frameinfo_block(5, nullptr, nullptr, {}, nullptr), nullptr);  // more than a run holds
}

// Until the buffers are laid out the bundle factor is 0; each frame still takes one entry, as the
// capture path counts it, so that no frame loses its information, header room or stamps.
TEST(frame_information, a_bundle_factor_not_yet_set_counts_one_entry_a_frame) {
  frames_view view;
  ASSERT_EQ(view.m_bufferLayoutB, 0);
  ASSERT_EQ(view.alloc_frameinfo_block().code(), ZYRA_OK);
  EXPECT_EQ(view.m_frameMetadata.size(), 16u);
  const int32_t number = 7;
  const int64_t stamp = 70;
  EXPECT_NE(view.fill_frameinfo_block(1, &number, &stamp, {}, nullptr), nullptr);

  view.m_imageFormatCache.image_frame_bytes = 1000;
  int32_t bytes = 0;
  ASSERT_EQ(view.get_bufferframebytes(bytes, true).code(), ZYRA_OK);
  EXPECT_EQ(bytes, 1000 + 16);

  view.m_bufferLayoutA = 3;
  view.m_deviceFrameTables.time_stamps = {10, 20, 30};
  int64_t found = 0;
  ASSERT_EQ(view.lookup_time_stamp(4, true, found).code(), ZYRA_OK);
  EXPECT_EQ(found, 20);
}

TEST(recording, a_record_file_that_is_no_longer_open_is_not_linked) {
  frames_view view;
  view.m_moduleOptions.set(module_option::setdata_during_capture);
  int closed_file = 0;  // stands for a handle whose file was closed; it is never followed
  EXPECT_EQ(view.attach_and_start_recording(reinterpret_cast<recfile*>(&closed_file), 0, false).code(),
            ZYRAERR_INVALIDRECHANDLE);
  EXPECT_EQ(view.m_recordFile, nullptr);
  EXPECT_FALSE(view.is_record_alive());
  EXPECT_TRUE(view.can_setdata_duringcapture());
}

TEST(owner_notifications, a_held_back_capture_stop_reaches_the_owner_with_its_argument) {
  frames_view view;
  test::counting_owner owner;
  view.m_owner = &owner;
  view.defer_viewevent10();
  ASSERT_TRUE(view.is_viewevent10_pending());
  view.flush_viewevent10(3, 0);
  EXPECT_EQ(owner.viewEvents, 1);
  EXPECT_EQ(static_cast<uint32_t>(owner.lastViewEvent.load()), make_view_event(view_event::capture_stopped, 3));
  EXPECT_FALSE(view.is_viewevent10_pending());
}

TEST(frame_records, frame_headers_follow_the_record_alignment) {
  frames_view view;
  int32_t bytes = 0;
  ASSERT_EQ(view.get_frameheader_bytes(bytes, false).code(), ZYRA_OK);
  EXPECT_EQ(bytes, 16);
  recfile_set_alignment(view.m_recordLayout, 512);
  ASSERT_EQ(view.get_frameheader_bytes(bytes, false).code(), ZYRA_OK);
  EXPECT_EQ(bytes, 512);
  EXPECT_EQ(view.get_metadata_alignment(), 512u);
}

TEST(frame_records, line_and_tdi_cameras_stamp_at_the_transfer) {
  frames_view view;
  view.m_eventCaps.set(host_event::exposure_end);
  view.offer(prop_index::sensor_mode, {.min = 1, .max = 20, .value = 1});
  int32_t event = 0;
  ASSERT_EQ(view.get_timestamp_event(event).code(), ZYRA_OK);
  EXPECT_EQ(event, 8);
  view.property(prop_index::sensor_mode).set_value(4);  // TDI
  ASSERT_EQ(view.get_timestamp_event(event).code(), ZYRA_OK);
  EXPECT_EQ(event, 1);
}

// As the capture is set up, so the frame events fill the ring.
TEST(frame_records, the_frame_index_ring_fills_only_when_the_module_stamps_frames) {
  frames_view view;
  ASSERT_EQ(view.alloc_frame_arrays(4).code(), ZYRA_OK);
  view.m_bufferLayoutB = 2;
  view.offer(prop_index::frame_stamp_producer, {.min = 1, .max = 6, .value = 1});
  int32_t frames = 1;
  ASSERT_EQ(view.setup_captureformat(frames).code(), ZYRA_OK);
  ASSERT_EQ(view.push_frameindex(5).code(), ZYRA_OK);
  EXPECT_EQ(view.m_frameIndexRing, (std::vector<int32_t>{0, 0, 0, 0}));
  view.property(prop_index::frame_stamp_producer).set_value(2);
  ASSERT_EQ(view.setup_captureformat(frames).code(), ZYRA_OK);
  ASSERT_EQ(view.push_frameindex(5).code(), ZYRA_OK);
  ASSERT_EQ(view.push_frameindex(6).code(), ZYRA_OK);
  ASSERT_EQ(view.push_frameindex(7).code(), ZYRA_OK);
  EXPECT_EQ(view.m_frameIndexRing, (std::vector<int32_t>{14, 15, 12, 13}));  // two entries a bundle, wrapping
}

TEST(frame_records, a_buffer_entry_holds_its_images_and_a_header_for_each_bundled_frame) {
  frames_view view;
  view.m_imageFormatCache.image_frame_bytes = 1000;
  view.m_imageFormatCache.frames_per_entry = 2;
  view.m_bufferLayoutB = 3;
  int32_t bytes = 0;
  ASSERT_EQ(view.get_bufferframebytes(bytes, true).code(), ZYRA_OK);
  EXPECT_EQ(bytes, 2000 + 3 * 16);
  view.m_imageFormatCache.image_frame_bytes = 0x7FFFFFF0;  // beyond what one entry can take
  EXPECT_EQ(view.get_bufferframebytes(bytes, true).code(), ZYRAERR_NOMEMORY);
}

TEST(frame_records, one_view_records_the_image_as_the_host_receives_it) {
  frames_view view;
  imageformat_cache& cache = view.m_imageFormatCache;
  cache.region = {.x = 8, .y = 4, .width = 64, .height = 32};
  cache.image_width = 64;
  cache.image_height = 32;
  cache.image_row_bytes = 128;
  std::vector<viewimageinfo> records;
  ASSERT_EQ(view.build_viewimageinfo(records).code(), ZYRA_OK);
  ASSERT_EQ(records.size(), 1u);
  const viewimageinfo& record = records.front();
  EXPECT_EQ(record.size, 44);
  EXPECT_EQ(record.pixel_type, 2);  // no data type yet: MONO16
  EXPECT_EQ(record.x, 0);
  EXPECT_EQ(record.width, 64);
  EXPECT_EQ(record.row_bytes, 128);
  EXPECT_EQ(record.frame_bytes, 128 * 32);
  EXPECT_EQ(record.header_bytes, 16);

  view.m_captureFlags.set(capture_flag::direct_to_host);
  cache.transfer_row_bytes = 200;
  ASSERT_EQ(view.build_viewimageinfo(records).code(), ZYRA_OK);
  EXPECT_EQ(records.front().x, 8);  // straight from the transfer: the region's column, row 0
  EXPECT_EQ(records.front().y, 0);
  EXPECT_EQ(records.front().frame_bytes, 200 * 32);
}

// Captured straight from the transfer, the views share its frame and the last one carries the
// transfer's header; otherwise each view is the image its driver entry describes.
TEST(frame_records, two_views_record_their_own_part_of_the_frame) {
  frames_view view;
  view.offer(prop_index::number_of_view, {.min = 1, .max = 2, .value = 2});
  imageformat_cache& cache = view.m_imageFormatCache;
  cache.transfer_header_bytes = 64;
  cache.transfer_row_bytes = 200;
  cache.transfer_frame_bytes = 64 + 200 * 100;
  cache.views[0] = {.width = 100, .height = 50, .row_bytes = 200, .frame_bytes = 10000, .x = 0, .y = 0};
  cache.views[1] = {.width = 100, .height = 50, .row_bytes = 200, .frame_bytes = 10000, .x = 0, .y = 50};

  struct record_case {
    bool direct;
    int32_t y[2];
    int32_t frame_bytes[2];
  };
  for (const record_case& c : {record_case{.direct = false, .y = {0, 0}, .frame_bytes = {10000, 10000}},
                               record_case{.direct = true, .y = {0, 50}, .frame_bytes = {10000, 10064}}}) {
    SCOPED_TRACE(c.direct ? "direct capture" : "through the copier");
    view.m_direct = c.direct;
    std::vector<viewimageinfo> records;
    ASSERT_EQ(view.build_viewimageinfo(records).code(), ZYRA_OK);
    ASSERT_EQ(records.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(records[i].width, 100);
      EXPECT_EQ(records[i].height, 50);
      EXPECT_EQ(records[i].y, c.y[i]);
      EXPECT_EQ(records[i].row_bytes, 200);
      EXPECT_EQ(records[i].frame_bytes, c.frame_bytes[i]);
      EXPECT_EQ(records[i].header_bytes, 16);
    }
  }
}

TEST(frame_records, the_image_format_cache_takes_the_transfer_and_the_oriented_image) {
  frames_view view;
  imageformat format{.code = pixelcode::mono12 | pixelcode::family_packed | pixelcode::transposed};
  frameregion full{.x = 0, .y = 0, .width = 100, .height = 40, .row_extra_pixels = 4};
  frameregion region{.x = 10, .y = 20, .width = 60, .height = 30};
  ASSERT_EQ(view.store_imageformat(format, full, region, 64).code(), ZYRA_OK);
  const imageformat_cache& cache = view.m_imageFormatCache;
  EXPECT_EQ(cache.transfer_row_bytes, 156u);  // 104 packed 12-bit pixels
  EXPECT_EQ(cache.transfer_frame_bytes, 64u + 156u * 40u);
  EXPECT_EQ(cache.region.x, 10u);
  EXPECT_EQ(cache.image_width, 30u);  // transposed
  EXPECT_EQ(cache.image_height, 60u);
  EXPECT_EQ(cache.image_row_bytes, 60u);
  EXPECT_EQ(cache.bundle_frame_bytes, 60u * 60u);
  EXPECT_EQ(cache.buffer_top_offset, 0u);
}

}  // namespace
}  // namespace zyra
