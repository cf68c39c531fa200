// The grabber view's shared property handling, through the smallest grabber driver.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/whole_number.h"
#include "frames/frame_buffer_set.h"
#include "frames/frame_layout.h"
#include "scripted_imageop.h"
#include "test_grab.h"
#include "viewcore/grab_setters.h"

namespace zyra {
namespace {

using test::scripted_imageop;

// A driver whose setters answer what the test chooses and whose property writes are logged.
class setter_view : public test::test_grabview {
 public:
  // The id is what get_id() answers, so the tests compare it with prop_id constants and not with
  // the prop_index values that device() and host() take.
  struct write {
    uint32_t id;
    double value;
  };
  // set_averagingframes() returns this as it stands and stores nothing. A value found in the
  // property after a call therefore comes from the shared code, not from this driver.
  result averagingAnswer = ZYRA_OK;
  int32_t averagingCalls = 0;
  result interframeAnswer = ZYRA_OK;
  std::vector<char> interframeLetters;
  std::vector<write> writes;
  bool lineSensor = false;
  uint32_t reductionSupport = 0;
  bool bothAtOnce = true;
  bool regionData = true;

  // The table has to be built before device() and host() can hand out entries, because both
  // dereference what the lookup answers.
  setter_view() { build_property_table().ignore(); }
  zyra_property& device(uint32_t index) { return *m_properties.device(index); }
  zyra_property& host(uint32_t index) { return *m_properties.host(index); }
  // Attributes, range and value are put straight into the device entry, without a setter, so
  // nothing reaches writes or the call counters. The step is fixed at 1. The attributes replace
  // what the entry had before.
  zyra_property& offer(uint32_t index, double min, double max, double value) {
    zyra_property& property = device(index);
    property.set_attribute(prop_attr::readable | prop_attr::writable);
    property.set_range(min, max, 1);
    property.set_value(value);
    return property;
  }

  result set_averagingframes(int32_t) override {
    ++averagingCalls;
    return averagingAnswer;
  }
  result set_interframe_alu(char function, bool) override {
    interframeLetters.push_back(function);
    return interframeAnswer;
  }
  // Logs the write before storing it and checks neither range nor attributes. Since the value is
  // kept, a second window change in the same test starts from the geometry the first one left.
  result set_propertyvalue(zyra_property* property, uint32_t element, double value) override {
    writes.push_back({property->get_id(), value});
    property->set_value(value, element);
    return ZYRA_OK;
  }
  bool is_sensormode_line() override { return lineSensor; }
  bool is_sensormode_tdi() override { return false; }
  // Support without a single bit is answered as false, so the default of 0 stands for a driver
  // that offers no data reduction at all.
  bool get_datareduction_support(uint32_t& bits) override {
    bits = reductionSupport;
    return reductionSupport != 0;
  }
  bool allows_extraction_with_compression() override { return bothAtOnce; }
  bool is_extraction_usable() override { return true; }
  bool has_regiondata() override { return regionData; }
  result set_extraction_mode(int32_t) override { return ZYRA_OK; }
  result set_compression_mode(int32_t) override { return ZYRA_OK; }
  int32_t headerBytes = 0;
  result get_frameheader_bytes(int32_t& bytes, bool) override {
    bytes = headerBytes;
    return ZYRA_OK;
  }
};

// Looks at the first mask only; a group raised just in m_changedMask2 is not seen here.
bool raised(const viewbase& view, prop_group group) {
  return (view.m_changes.m_changedMask1.load() & static_cast<uint32_t>(group)) != 0;
}

class grab_setters_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both masks start empty, so a group found raised later comes from the test's own calls and
    // not from building the property table.
    view.m_changes.m_changedMask1 = 0;
    view.m_changes.m_changedMask2 = 0;
  }
  setter_view view;
};

TEST_F(grab_setters_test, a_correction_write_is_checked_stored_and_raises_its_groups) {
  zyra_property& frames = view.offer(prop_index::frame_averaging_frames, 1, 16, 2);

  // 99 lies above the maximum of 16. The count of 0 below shows that the range is checked before
  // the driver's setter is called.
  EXPECT_EQ(view.set_imageproc_property(&frames, 99).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(view.averagingCalls, 0);

  // The driver only answers ZYRA_OK, so the 8 read back below was stored by
  // set_imageproc_property() itself, after the driver had agreed.
  EXPECT_EQ(view.set_imageproc_property(&frames, 8).code(), ZYRA_OK);
  EXPECT_EQ(frames.get_int(), 8);
  EXPECT_TRUE(raised(view, prop_group::corrections));
  EXPECT_TRUE(raised(view, prop_group::system));

  // 4 is inside the range, which leaves the missing writable attribute as the reason for the
  // refusal.
  frames.remove_attribute(prop_attr::writable);
  EXPECT_EQ(view.set_imageproc_property(&frames, 4).code(), ZYRAERR_NOTWRITABLE);
}

TEST_F(grab_setters_test, a_setter_that_stored_itself_or_failed_leaves_property_and_groups_alone) {
  zyra_property& frames = view.offer(prop_index::frame_averaging_frames, 1, 16, 2);
  // Both answers must skip the store and the group raising, but they differ in what the caller
  // hears: setter_stored_itself becomes ZYRA_OK, while a real error is passed on unchanged. This
  // driver does not really store anything, so the property still holding 2 proves that the shared
  // code kept its hands off.
  for (int32_t answer : {setter_stored_itself, ZYRAERR_UNREACH}) {
    view.averagingAnswer = answer;
    const result written = view.set_imageproc_property(&frames, 8);
    EXPECT_EQ(written.code(), answer == setter_stored_itself ? ZYRA_OK : answer);
    EXPECT_EQ(frames.get_int(), 2) << answer;
    EXPECT_FALSE(raised(view, prop_group::corrections)) << answer;
  }
}

TEST_F(grab_setters_test, stores_need_a_finished_calibration_and_other_properties_are_refused) {
  zyra_property& store = view.offer(prop_index::store_shading_data_to_memory, 1, 3, 1);
  // The value 2 is within 1 to 3 and the property is writable; being not effective is what turns
  // the store into ZYRAERR_NOCORRECTIONDATA.
  store.set_effective(false);
  EXPECT_EQ(view.set_imageproc_property(&store, 2).code(), ZYRAERR_NOCORRECTIONDATA);
  // Offered as writable and given a value in range, so the refusal can only come from the property
  // not being one that this function handles.
  zyra_property& exposure = view.offer(prop_index::exposure_time, 0, 10, 1);
  EXPECT_EQ(view.set_imageproc_property(&exposure, 2).code(), ZYRAERR_INVALIDPROPERTY);
}

TEST_F(grab_setters_test, one_interframe_function_runs_at_a_time) {
  // Averaging starts at 1, off, while the two other functions start at 2, on. Switching averaging
  // on has to bring both of them back to 1.
  zyra_property& averaging = view.offer(prop_index::frame_averaging_mode, 1, 2, 1);
  zyra_property& recursive = view.offer(prop_index::recursive_filter, 1, 2, 2);
  zyra_property& spot = view.offer(prop_index::spot_noise_reducer, 1, 2, 2);

  // When the driver refuses, the functions already running must stay on. Switching them off before
  // the answer is known would leave the camera state and the properties apart.
  view.interframeAnswer = ZYRAERR_UNREACH;
  EXPECT_EQ(view.set_imageproc_property(&averaging, 2).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(recursive.get_int(), 2);

  view.interframeAnswer = ZYRA_OK;
  EXPECT_EQ(view.set_imageproc_property(&averaging, 2).code(), ZYRA_OK);
  // The first 'A' is from the refused call, which is logged as well. No further letters appear, so
  // the other two functions are set to off in their properties without a driver call of their own.
  EXPECT_EQ(view.interframeLetters, (std::vector<char>{'A', 'A'}));
  EXPECT_EQ(averaging.get_int(), 2);
  EXPECT_EQ(recursive.get_int(), 1);
  EXPECT_EQ(spot.get_int(), 1);
}

// The plain fixture gives the view no sensor size and no cloned geometry. Applying the subarray
// then succeeds and does nothing, so callers need not ask first.
TEST_F(grab_setters_test, an_unchecked_view_applies_no_subarray) {
  EXPECT_EQ(view.apply_subarray().code(), ZYRA_OK);
  EXPECT_TRUE(view.writes.empty());
}

class split_subarray_test : public grab_setters_test {
 protected:
  void SetUp() override {
    grab_setters_test::SetUp();
    view.m_sensorWidth = 2048;
    view.m_sensorHeight = 1024;
    // From here on the host's window and the sensor's window are held apart: host_window() sets
    // the one, the offers below set the other. The sensor window starts as the full 2048 by 1024.
    view.clone_geometry_properties();
    host_window(0, 0, 2048, 1024);
    for (uint32_t index : {prop_index::subarray_hpos, prop_index::subarray_vpos}) view.offer(index, 0, 2047, 0);
    view.offer(prop_index::subarray_hsize, 1, 2048, 2048);
    view.offer(prop_index::subarray_vsize, 1, 2048, 1024);
  }
  // Sets the host's wish only; nothing is written to the device until apply_subarray() runs. Each
  // value is checked against its own range at most, so a window whose position and size do not fit
  // together can be set up.
  void host_window(int32_t hpos, int32_t vpos, int32_t hsize, int32_t vsize) {
    for (auto [index, value] :
         {std::pair{prop_index::subarray_hpos, hpos}, std::pair{prop_index::subarray_vpos, vpos},
          std::pair{prop_index::subarray_hsize, hsize}, std::pair{prop_index::subarray_vsize, vsize}}) {
      zyra_property& property = view.host(index);
      property.set_attribute(prop_attr::readable | prop_attr::writable);
      property.set_range(0, index == prop_index::subarray_hsize ? 2048 : 1024, 1);
      property.set_value(value);
    }
  }
};

TEST_F(split_subarray_test, a_window_beyond_the_sensor_writes_nothing) {
  // 1000 + 1200 = 2200 exceeds the 2048 columns, although each number fits its own range. The
  // empty log shows that the sum is checked before the first write, so no half-applied window is
  // left behind.
  host_window(1000, 0, 1200, 100);
  EXPECT_EQ(view.apply_subarray().code(), ZYRAERR_INVALIDSUBARRAY);
  EXPECT_TRUE(view.writes.empty());

  // Turned by a quarter, the host's width runs along the sensor's 1024 rows.
  host_window(0, 0, 1100, 100);
  view.device(prop_index::output_data_rotation).set_attribute(prop_attr::readable);
  view.device(prop_index::output_data_rotation).set_range(0, 270, 90);
  view.device(prop_index::output_data_rotation).set_value(90);
  EXPECT_EQ(view.apply_subarray().code(), ZYRAERR_INVALIDSUBARRAY);
}

TEST_F(split_subarray_test, a_mirrored_window_is_counted_from_the_far_edge) {
  zyra_property& orientation = view.device(prop_index::output_data_orientation);
  orientation.set_attribute(prop_attr::readable | prop_attr::writable);
  orientation.set_range(1, 3, 1);
  orientation.set_value(propvalue::output_data_orientation::mirror);
  // The vertical pair stays at 0 and 1024, as the device already has it, yet four writes are
  // expected: the whole window is written, not just the part that changed.
  host_window(100, 0, 500, 1024);
  EXPECT_EQ(view.apply_subarray().code(), ZYRA_OK);
  ASSERT_EQ(view.writes.size(), 4u);
  // Shrinking from the full width: the size goes first, then the far-edge position.
  EXPECT_EQ(view.writes[0].id, prop_id::subarray_hsize);
  EXPECT_EQ(view.writes[1].id, prop_id::subarray_hpos);
  // The mirrored position is the sensor width less the host's position and size: 2048 - 100 - 500
  // = 1448.
  EXPECT_EQ(view.writes[1].value, 1448);
}

TEST_F(split_subarray_test, shrinking_writes_the_size_first_and_growing_the_position) {
  // The sensor window is still 2048 wide. Moving it to 1500 first would make it end at 3548, past
  // the last column, so the width has to drop to 512 before the move.
  EXPECT_EQ(view.set_subarray_rect(1500, 0, 512, 1024).code(), ZYRA_OK);
  ASSERT_GE(view.writes.size(), 2u);
  EXPECT_EQ(view.writes[0].id, prop_id::subarray_hsize);
  EXPECT_EQ(view.writes[1].id, prop_id::subarray_hpos);

  view.writes.clear();
  // Now the window stands at 1500 with a width of 512. Widening it first would again end at 3548,
  // so it goes back to position 0 before it grows.
  EXPECT_EQ(view.set_subarray_rect(0, 0, 2048, 1024).code(), ZYRA_OK);
  EXPECT_EQ(view.writes[0].id, prop_id::subarray_hpos);
  EXPECT_EQ(view.writes[1].id, prop_id::subarray_hsize);
}

TEST_F(grab_setters_test, orientation_choices_follow_the_support_and_the_sensor_mode) {
  struct row {
    const char* what;
    int32_t support;
    bool frame_events;
    bool line;
    // The largest angle offered: 270 when quarter turns are possible, 180 when just half turns
    // are. Running frame events bring support 4 down to 180 as well.
    double rotation_max;
  };
  const row rows[] = {
      {"quarter turns", 4, false, false, 270},
      {"quarter turns while frame events run", 4, true, false, 180},
      {"half turns", 1, false, false, 180},
  };
  for (const row& r : rows) {
    // Hides the fixture's view on purpose. A new one for each row keeps the attributes and value
    // lists of the previous row out of the result.
    setter_view view;
    view.m_opening = true;
    view.m_orientationSupport = r.support;
    view.m_viewFlags.set(grab_view_flag::frame_event_mode, r.frame_events);
    EXPECT_EQ(view.update_orientation_choices(false, true).code(), ZYRA_OK) << r.what;
    EXPECT_EQ(view.device(prop_index::output_data_rotation).get_max(), r.rotation_max) << r.what;
    EXPECT_EQ(view.device(prop_index::output_data_orientation).get_valuelist().size(), 3u) << r.what;
  }
  setter_view line;
  line.m_opening = true;
  line.m_orientationSupport = 4;
  // The line sensor overrides the same support of 4 that gave 270 degrees above: one orientation
  // choice is dropped and rotation is not even readable.
  line.lineSensor = true;
  EXPECT_EQ(line.update_orientation_choices(false, true).code(), ZYRA_OK);
  EXPECT_EQ(line.device(prop_index::output_data_orientation).get_valuelist().size(), 2u);
  EXPECT_FALSE(line.device(prop_index::output_data_rotation).is_readable());
}

TEST_F(grab_setters_test, extraction_on_makes_compression_read_only_unless_both_run_at_once) {
  view.m_opening = true;
  view.reductionSupport = static_cast<uint32_t>(datareduction_support::extraction) |
                          static_cast<uint32_t>(datareduction_support::compression);
  // This answer is what makes the two modes exclude each other; the driver's default lets them run
  // together.
  view.bothAtOnce = false;
  EXPECT_EQ(view.update_datareduction(false, true).code(), ZYRA_OK);
  zyra_property& extraction = view.device(prop_index::extraction_mode);
  zyra_property& compression = view.device(prop_index::compression_mode);
  ASSERT_TRUE(extraction.is_writable());
  // The value goes directly into the property, so no setter reacts to it. The exclusion shows up
  // only when update_datareduction() next looks at the values.
  extraction.set_value(propvalue::off_on::on);
  view.m_opening = false;
  EXPECT_EQ(view.update_datareduction(false, true).code(), ZYRA_OK);
  EXPECT_FALSE(compression.is_writable());
  // Switching extraction off gives compression back.
  extraction.set_value(propvalue::off_on::off);
  EXPECT_EQ(view.update_datareduction(false, true).code(), ZYRA_OK);
  EXPECT_TRUE(compression.is_writable());
  EXPECT_EQ(compression.get_valuelist().size(), 2u);
}

TEST_F(grab_setters_test, a_new_number_of_views_drops_the_region_mask_and_its_lists) {
  view.reductionSupport = static_cast<uint32_t>(datareduction_support::extraction);
  view.offer(prop_index::number_of_view, 1, 2, 2);
  // The contents have no meaning for the test; the mask and the list merely have to be there so
  // that their removal can be seen.
  view.m_regionMask.assign(16, 1);
  view.m_regionLists.resize(1);
  view.m_changes.raise(prop_group::data_reduction);
  EXPECT_EQ(view.update_datareduction(false, true).code(), ZYRA_OK);
  EXPECT_TRUE(view.m_regionMask.empty());
  EXPECT_TRUE(view.m_regionLists.empty());
  // The update uses up the group that was raised before it, so a later update does not find the
  // same change again.
  EXPECT_FALSE(raised(view, prop_group::data_reduction));
}

TEST_F(grab_setters_test, record_frame_bytes_count_rows_view_entries_and_the_frame_header) {
  constexpr int64_t entry = 100;
  view.m_recordLayout.sizes[static_cast<size_t>(record_block_length::metadata_index_record)] = entry;
  view.offer(prop_index::number_of_view, 1, 2, 2);
  view.offer(prop_index::image_width, 1, 64, 64);
  view.offer(prop_index::image_height, 1, 32, 32);
  view.offer(prop_index::image_rowbytes, 1, 4096, 128);
  // Differs from the 128 bytes of image_rowbytes on purpose, so the case with capture into the
  // host's buffers shows which of the two row lengths was counted.
  view.m_imageFormatCache.transfer_row_bytes = 96;
  view.deviceFormat.code = 16;  // 16-bit samples
  const int64_t widest_row = imageformat_rowbytes(view.deviceFormat, 64);
  // Rows are counted once a frame, metadata entries once a view, and a frame header once a frame.
  // For the value with a header that makes 128 * 32 + 100 * 2 + 48 = 4344 bytes; without one, 128
  // * 32 + 112 * 2 = 4320.
  struct record_case {
    const char* name;
    bool values;
    int32_t header;
    bool to_host;
    int64_t bytes;
  };
  // Without a frame header of its own a frame takes a fixed entry a view: the largest one for the
  // range, the direct-capture one for the value. The ranges come first and hold every value.
  const record_case cases[] = {
      {"range without header", false, 0, false, widest_row * 32 + (entry + 20) * 2},
      {"range with header", false, 64, false, widest_row * 32 + entry * 2 + 64},
      {"value without header", true, 0, false, 128 * 32 + (entry + 12) * 2},
      {"value into the host's buffers", true, 0, true, 96 * 32 + (entry + 12) * 2},
      {"value with header", true, 48, false, 128 * 32 + entry * 2 + 48},
  };
  zyra_property& per_frame = view.device(prop_index::record_fixed_bytes_per_frame);
  for (const record_case& c : cases) {
    view.headerBytes = c.header;
    view.m_captureFlags.set(capture_flag::direct_to_host, c.to_host);
    // The two arguments are opposites, so one call updates either the value or the range, and the
    // line below reads back just that one.
    view.update_record_fixedbytes(c.values, !c.values);
    EXPECT_EQ(c.values ? per_frame.get_int() : truncated_int(per_frame.get_max()), c.bytes) << c.name;
  }
}

TEST_F(grab_setters_test, without_an_object_getters_answer_nothing_and_setters_are_refused) {
  int32_t value = 7;
  EXPECT_FALSE(view.get_subtract(value));
  EXPECT_EQ(view.set_subtract(2).code(), ZYRAERR_UNREACH);
  EXPECT_EQ(view.set_capturemode(2).code(), ZYRAERR_UNREACH);
  // With this flag the capture mode needs no object: the same call that was refused above now
  // succeeds and keeps the value in the property.
  view.m_captureStateFlags.set(capture_state_flag::capturemode_without_imageproc);
  EXPECT_EQ(view.set_capturemode(2).code(), ZYRA_OK);
  EXPECT_EQ(view.device(prop_index::capture_mode).get_value(), 2);
}

TEST_F(grab_setters_test, the_object_gets_its_own_capture_mode_and_starts_the_calibration) {
  auto object = std::make_unique<scripted_imageop>();
  // The view takes over ownership on the next line. This reference stays good for as long as
  // m_imageProc holds the object.
  scripted_imageop& imageop = *object;
  view.m_imageProc = std::move(object);
  imageop.correctionFlags = 1;
  EXPECT_EQ(view.set_capturemode(2).code(), ZYRA_OK);
  EXPECT_EQ(view.set_capturemode(4).code(), ZYRA_OK);
  // The host's numbers 2 and 4 are not handed through; the object receives its own constants for
  // them.
  EXPECT_EQ(imageop.modesGiven, (std::vector<int32_t>{IMAGEOP_CAPTURE_DARKCALIB, IMAGEOP_CAPTURE_NORMAL}));
  EXPECT_TRUE(view.m_imageProcFlags.has(imageproc_flag::every_frame));

  view.offer(prop_index::capture_mode, 1, 3, 2);
  // Set beforehand to show that a capture start clears what an earlier run may have left. Because
  // the capture mode is 2, the start also puts the calibration into its dark phase.
  view.m_moduleOptions.set(module_option::draining);
  EXPECT_EQ(view.start_capture_hook(1).code(), ZYRA_OK);
  EXPECT_EQ(view.m_calibState.load(), static_cast<uint32_t>(calib_state::dark_running));
  EXPECT_EQ(view.m_calibPending.load(), 1);
  EXPECT_FALSE(view.m_moduleOptions.has(module_option::draining));

  imageop.frameAnswer = IMAGEOP_CALIB_COMPLETE;
  uint8_t frame[4] = {};
  // The object's answer for a frame comes back unchanged, so the caller can tell a completed
  // calibration from an ordinary ZYRA_OK.
  EXPECT_EQ(view.process_calibframe(frame).code(), IMAGEOP_CALIB_COMPLETE);
}

TEST_F(grab_setters_test, the_minimum_hold_delivers_the_first_frame_unchanged_and_then_the_lower_samples) {
  // The geometry has to agree with itself: 2 samples of 2 bytes make a row of 4 bytes, and one row
  // makes a frame of 4. It must be set before prepare_imageproc_format(), which works from these
  // fields.
  view.m_holdFrameCount = 2;
  view.m_imageWidth = 2;
  view.m_imageHeight = 1;
  view.m_imageRowBytes = 4;
  view.m_imageFrameBytes = 4;
  view.m_imagePixelType = 2;
  view.m_imageProcFlags.set(imageproc_flag::minimum_hold);
  ASSERT_EQ(view.prepare_imageproc_format().code(), ZYRA_OK);

  const auto frame_of = [](uint16_t a, uint16_t b) {
    std::vector<uint8_t> frame(4);
    std::memcpy(frame.data(), &a, 2);
    std::memcpy(frame.data() + 2, &b, 2);
    return frame;
  };
  std::vector<uint8_t> first = frame_of(100, 5);
  // Frames are processed in place, so the result is read from the buffer that was handed in. With
  // no earlier frame held there is nothing to compare, and the samples stay 100 and 5.
  EXPECT_EQ(view.process_calibframe(first.data()).code(), ZYRA_OK);
  EXPECT_EQ(first, frame_of(100, 5));
  std::vector<uint8_t> second = frame_of(40, 9);
  EXPECT_EQ(view.process_calibframe(second.data()).code(), ZYRA_OK);
  // Sample by sample the lower one wins: min(40, 100) = 40 and min(9, 5) = 5.
  EXPECT_EQ(second, frame_of(40, 5));
  std::vector<uint8_t> third = frame_of(50, 50);
  // With a hold of 2 the first frame has dropped out, leaving the second and third: min(50, 40) =
  // 40 and min(50, 9) = 9. Had the first frame still counted, the last sample would be 5.
  EXPECT_EQ(view.process_calibframe(third.data()).code(), ZYRA_OK);
  EXPECT_EQ(third, frame_of(40, 9));  // the ring held the second frame as it came
}

TEST_F(grab_setters_test, an_object_that_cannot_take_the_geometry_fails_the_preparation) {
  auto object = std::make_unique<scripted_imageop>();
  // Has to be set before the move, as the local pointer is empty afterwards.
  object->geometryFits = false;
  view.m_imageProc = std::move(object);
  EXPECT_EQ(view.prepare_imageproc_format().code(), ZYRAERR_NOMEMORY);
}

}  // namespace
}  // namespace zyra
