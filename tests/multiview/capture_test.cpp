// What the combined camera answers for both cameras' captures together: one correction applies to
// both images, so it holds only when both cameras would apply the same; a back-focus calibration
// that fails to start leaves the pair as it was.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "../viewcore/test_grab.h"
#include "fake_camera.h"
#include "frames/frame_buffer_set.h"
#include "multiview/combined_view.h"
#include "viewcore/device_values.h"
#include "viewcore/frame_window.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

using testing::camera_pair;
using testing::combine;

constexpr frameproc_params k_smoothing{.kernel_size = 3, .kernel = {1, 2, 1, 2, 4, 2, 1, 2, 1}, .offset = 0, .gain = 1};

frameproc_params with(frameproc_params params, void (*change)(frameproc_params&)) {
  change(params);
  return params;
}

struct frameproc_case {
  const char* name;
  std::optional<frameproc_params> first;
  std::optional<frameproc_params> second;
  int32_t answer;
};

class pair_frameproc : public ::testing::TestWithParam<frameproc_case> {};

TEST_P(pair_frameproc, holds_only_when_both_cameras_agree) {
  const frameproc_case& each = GetParam();
  camera_pair pair{{}, {}};
  pair.first->m_frameproc = each.first;
  pair.second->m_frameproc = each.second;
  std::unique_ptr<viewmulti> view = combine(pair);
  frameproc_params params{};
  EXPECT_EQ(view->get_frameproc_params(0, params).code(), each.answer);
  if (each.answer == ZYRA_OK) {
    EXPECT_EQ(params.kernel, k_smoothing.kernel);
  }
}

const frameproc_case k_frameprocs[] = {
    {"the_same_on_both", k_smoothing, k_smoothing, ZYRA_OK},
    {"other_weights", k_smoothing, with(k_smoothing, [](frameproc_params& p) { p.kernel[4] = 8; }), ZYRAERR_NONE},
    {"another_kernel_size", k_smoothing, with(k_smoothing, [](frameproc_params& p) { p.kernel_size = 1; }),
     ZYRAERR_NONE},
    {"another_gain", k_smoothing, with(k_smoothing, [](frameproc_params& p) { p.gain = 2; }), ZYRAERR_NONE},
    {"the_second_has_none", k_smoothing, std::nullopt, ZYRAERR_NONE},
    {"the_first_has_none", std::nullopt, k_smoothing, ZYRAERR_NONE},
};

INSTANTIATE_TEST_SUITE_P(capture, pair_frameproc, ::testing::ValuesIn(k_frameprocs),
                         [](const auto& info) { return std::string(info.param.name); });

// A back-focus calibration runs camera 2 alone on its internal trigger. No stop follows a start
// that fails, so the trigger source, both cameras and the newest frame come back at once.
struct failed_backfocus_case {
  const char* name;
  result triggerWrite;  // camera 2's answer to the trigger source write
  result secondStart;   // and to the start
};

// A pair whose cameras offer TRIGGER SOURCE and CAPTURE MODE, opened on EXTERNAL and set to a
// back-focus calibration.
struct backfocus_pair {
  camera_pair pair{{}, {}};
  std::unique_ptr<viewmulti> view;

  backfocus_pair() {
    for (testing::fake_camera* camera : {pair.first, pair.second}) {
      camera->offer(prop_index::trigger_source, {.min = 1, .max = 3, .step = 1, .value = 2});
      camera->offer(prop_index::capture_mode, {.min = 1, .max = 5, .step = 1, .value = 5});
      EXPECT_EQ(camera->open_plain().code(), ZYRA_OK);
    }
    view = combine(pair);
    for (uint32_t index : {prop_index::trigger_source, prop_index::capture_mode}) {
      zyra_property& own = *view->m_properties.host(index);
      own.set_attribute(prop_attr::readable | prop_attr::writable);
      own.set_range(1, 5, 1);
    }
    EXPECT_EQ(view->open(nullptr).code(), ZYRA_OK);
    EXPECT_EQ(view->prop_setvalue(prop_id::trigger_source, propvalue::trigger_source::external, 0, true).code(),
              ZYRA_OK);
    EXPECT_EQ(
        view->prop_setvalue(prop_id::capture_mode, propvalue::capture_mode::back_focus_calibration, 0, true).code(),
        ZYRA_OK);
  }
};

class failed_backfocus : public ::testing::TestWithParam<failed_backfocus_case> {};

TEST_P(failed_backfocus, leaves_the_pair_as_it_was) {
  const failed_backfocus_case& each = GetParam();
  backfocus_pair opened;
  camera_pair& pair = opened.pair;
  viewmulti* view = opened.view.get();
  pair.second->m_setterAnswer = each.triggerWrite;
  pair.second->m_startRefusal = each.secondStart;

  EXPECT_TRUE(view->start_capture(1).failed());
  EXPECT_FALSE(view->captures_alone());
  EXPECT_EQ(view->active_subview_index(), -1);
  double source = 0;
  EXPECT_EQ(view->prop_getvalue(prop_id::trigger_source, source, 0, true).code(), ZYRA_OK);
  EXPECT_EQ(source, propvalue::trigger_source::external);
  EXPECT_EQ(pair.first->property(prop_index::trigger_source).get_value(), propvalue::trigger_source::external);
  pair.second->m_setterAnswer = ZYRA_OK;
  pair.second->m_startRefusal = ZYRA_OK;
  view->m_properties.host(prop_index::capture_mode)->set_value(propvalue::capture_mode::normal_data);
  EXPECT_EQ(view->start_capture(1).code(), ZYRA_OK);
  EXPECT_EQ(view->active_subview_index(), -1);
}

const failed_backfocus_case k_failedBackfocus[] = {
    {"the_trigger_write_is_refused", ZYRAERR_NOTSUPPORT, ZYRA_OK},
    {"camera_2_does_not_start", ZYRA_OK, ZYRAERR_NOTREADY},
};

INSTANTIATE_TEST_SUITE_P(capture, failed_backfocus, ::testing::ValuesIn(k_failedBackfocus),
                         [](const auto& info) { return std::string(info.param.name); });

// A host write of ACTIVE VIEW INDEX during a back-focus calibration leaves camera 2 capturing
// alone; the stop selects the active camera by the value the host wrote.
TEST(capture, a_backfocus_stop_selects_by_the_active_view_index_of_now) {
  backfocus_pair opened;
  ASSERT_EQ(opened.view->start_capture(1).code(), ZYRA_OK);
  EXPECT_EQ(opened.view->active_subview_index(), 1);
  zyra_property* active = opened.view->m_properties.host(prop_index::active_view_index);
  active->set_attribute(active->get_attribute() | prop_attr::writable);
  active->set_range(0, 2, 1);
  EXPECT_EQ(opened.view->set_activeview(active, 1).code(), ZYRA_OK);
  EXPECT_EQ(active->get_value(), 1);
  EXPECT_EQ(opened.view->active_subview_index(), 1);  // camera 2 goes on alone
  EXPECT_EQ(opened.view->stop_capture().code(), ZYRA_OK);
  EXPECT_EQ(opened.view->active_subview_index(), 0);
  EXPECT_FALSE(opened.view->captures_alone());
}

// The side-by-side pair's buffers attached while both cameras act hold frames of both images:
// with camera 1 alone acting since, no capture starts in them until both act again.
TEST(capture, the_side_by_side_pair_captures_only_as_its_buffers_were_attached) {
  camera_pair pair{{.model = "Z50117-50B"}, {.model = "Z50117-50B"}};
  for (testing::fake_camera* camera : {pair.first, pair.second}) {
    camera->m_imageFormatCache.image_frame_bytes = 8;
    camera->m_imageFormatCache.image_row_bytes = 4;  // two rows of four pixels
    camera->m_imageFormatCache.image_height = 2;
    camera->m_imageFormatCache.image_width = 4;
    ASSERT_EQ(camera->open_plain().code(), ZYRA_OK);
  }
  std::unique_ptr<viewmulti> view = combine(pair, 1);
  test::counting_owner owner;
  ASSERT_EQ(view->open(&owner).code(), ZYRA_OK);
  ASSERT_EQ(view->mode(), combine_mode::private_frames_rows);
  view->m_imageFormatCache.image_row_bytes = 8;  // both cameras' rows side by side
  ASSERT_EQ(view->attach_buffers(nullptr, 2, 0).code(), ZYRA_OK);
  zyra_property* active = view->m_properties.host(prop_index::active_view_index);
  active->set_attribute(active->get_attribute() | prop_attr::writable);
  active->set_range(0, 2, 1);
  ASSERT_EQ(view->set_activeview(active, 1).code(), ZYRA_OK);
  EXPECT_EQ(view->start_capture(0).code(), ZYRAERR_INVALIDPARAM);
  ASSERT_EQ(view->set_activeview(active, 0).code(), ZYRA_OK);
  EXPECT_EQ(view->start_capture(0).code(), ZYRA_OK);
  EXPECT_EQ(view->stop_capture().code(), ZYRA_OK);
}

// The side-by-side cameras capture into rings of their own, two frames at least, whatever the
// host's count: each camera's records hold an entry for every frame of its ring, so that the
// record of a frame copied is not that of the camera's newest frame.
TEST(capture, side_by_side_cameras_keep_a_record_for_each_frame_of_their_rings) {
  camera_pair pair{{.model = "Z50117-50B"}, {.model = "Z50117-50B"}};
  for (testing::fake_camera* camera : {pair.first, pair.second}) {
    camera->m_imageFormatCache.image_frame_bytes = 8;
    camera->m_imageFormatCache.image_row_bytes = 4;
    camera->m_imageFormatCache.image_height = 2;
    camera->m_imageFormatCache.image_width = 4;
    ASSERT_EQ(camera->open_plain().code(), ZYRA_OK);
  }
  std::unique_ptr<viewmulti> view = combine(pair, 1);
  test::counting_owner owner;
  ASSERT_EQ(view->open(&owner).code(), ZYRA_OK);
  view->m_imageFormatCache.image_row_bytes = 8;
  for (const auto& [hostFrames, ring] : {std::pair{1, 2}, std::pair{3, 3}}) {
    view->set_bufferlayout(hostFrames, 1);
    ASSERT_EQ(view->attach_buffers(nullptr, hostFrames, 0).code(), ZYRA_OK);
    for (const testing::fake_camera* camera : {pair.first, pair.second})
      EXPECT_EQ(camera->m_bufferLayoutA, ring) << hostFrames << " host frames";
    EXPECT_EQ(view->release_buffers().code(), ZYRA_OK);
  }
}

// The 1394 pair with a 1392 x 1040 sensor numbers its exposures from the first one and counts the
// numbers a camera skipped; with any other sensor the exposure numbers are used as they come.
struct exposure_numbering_case {
  const char* name;
  int32_t width;
  int32_t height;
  int32_t exposed;  // camera 1's count after exposures 10, 11 and 13
  int32_t lost;
};

class exposure_numbering : public ::testing::TestWithParam<exposure_numbering_case> {};

TEST_P(exposure_numbering, follows_the_sensor_of_camera_1) {
  const exposure_numbering_case& each = GetParam();
  camera_pair pair{{.model = "Z50116-10B"}, {.model = "Z50116-10B"}};
  for (testing::fake_camera* camera : {pair.first, pair.second}) {
    camera->m_sensorWidth = each.width;
    camera->m_sensorHeight = each.height;
    ASSERT_EQ(camera->open_plain().code(), ZYRA_OK);
  }
  std::unique_ptr<viewmulti> view = combine(pair, 1);
  test::counting_owner owner;
  ASSERT_EQ(view->open(&owner).code(), ZYRA_OK);
  ASSERT_EQ(view->finish_open().code(), ZYRA_OK);
  ASSERT_EQ(view->start_capture(0).code(), ZYRA_OK);
  for (int32_t number : {10, 11, 13})
    pair.first->m_owner->on_view_event(make_view_event(view_event::exposure_end, static_cast<uint16_t>(number)), 0);
  EXPECT_EQ(view->counters(0).exposed_count, each.exposed);
  EXPECT_EQ(view->counters(0).lost_frames, each.lost);
  EXPECT_EQ(view->stop_capture().code(), ZYRA_OK);
}

const exposure_numbering_case k_exposureNumberings[] = {
    {"sensor_1392_by_1040", 1392, 1040, 4, 1},
    {"sensor_1280_by_1024", 1280, 1024, 13, 0},
    {"sensor_1392_by_1024", 1392, 1024, 13, 0},
};

INSTANTIATE_TEST_SUITE_P(capture, exposure_numbering, ::testing::ValuesIn(k_exposureNumberings),
                         [](const auto& info) { return std::string(info.param.name); });

// The pairs whose frames carry headers keep one 8-byte entry for each camera, at its header in its
// part of the frame; a whole-frame copy and a copy into the caller's window hand out the frame as the cameras wrote it,
// without the markers put over the entries.
struct header_entry_case {
  const char* name;
  const char* model;
  bool direct;
};

class header_entries : public ::testing::TestWithParam<header_entry_case> {};

TEST_P(header_entries, one_for_each_camera_and_put_back_in_copies) {
  constexpr int32_t k_cameraBytes = 32;
  constexpr int32_t k_headerAt = 4;
  const header_entry_case& each = GetParam();
  camera_pair pair{{.model = each.model}, {.model = each.model}};
  for (testing::fake_camera* camera : {pair.first, pair.second}) {
    camera->m_direct = each.direct;
    camera->m_directOffset = k_headerAt;
    camera->m_copyBytes = k_cameraBytes;
    for (uint32_t index : {prop_index::image_framebytes, prop_index::buffer_framebytes})
      camera->offer(index, {.min = 0, .max = 1024, .value = k_cameraBytes});
    camera->offer(prop_index::buffer_top_offset_bytes, {.min = 0, .max = 1024, .value = 0});
    ASSERT_EQ(camera->open_plain().code(), ZYRA_OK);
  }
  std::unique_ptr<viewmulti> view = combine(pair);
  ASSERT_EQ(view->open(nullptr).code(), ZYRA_OK);
  framebuf frames;
  ASSERT_EQ(frames.alloc(2 * k_cameraBytes, 2, 0, false), 2);
  ASSERT_TRUE(view->prepare_directheader_entries(frames));
  const std::span<const side_region> entries = frames.marker_regions();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].bytes, 8);
  EXPECT_EQ(entries[0].offset, k_headerAt);
  EXPECT_EQ(entries[1].bytes, 8);
  EXPECT_EQ(entries[1].offset, k_cameraBytes + k_headerAt);

  view->m_frameBuffers = &frames;
  EXPECT_TRUE(view->has_directheader_entries());
  uint8_t* frame = frames.lock_frame(0);
  ASSERT_NE(frame, nullptr);
  std::array<uint8_t, 2 * k_cameraBytes> written{};
  for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(i + 1);
  std::memcpy(frame, written.data(), written.size());
  const uint8_t* saved = frames.put_marker(0);
  ASSERT_NE(saved, nullptr);
  ASSERT_NE(std::memcmp(frame, written.data(), written.size()), 0);  // the markers lie over the entries
  std::array<uint8_t, 2 * k_cameraBytes> copy{};
  EXPECT_EQ(
      view->copyout_frame_layout(copy.data(), frame, {.saved = saved, .size = frames.marker_size()}, entries, 0).code(),
      ZYRA_OK);
  EXPECT_EQ(copy, written);

  std::array<uint8_t, 2 * k_cameraBytes> window{};
  host_framerecord record{.size = sizeof(host_framerecord),
                          .frame = window.data(),
                          .row_bytes = k_cameraBytes,
                          .width = k_cameraBytes,
                          .height = 2};  // one row of each camera
  EXPECT_EQ(
      view->copyframe_tocaller_layout(frame, {.saved = saved, .size = frames.marker_size()}, entries, record).code(),
      ZYRA_OK);
  EXPECT_EQ(window, written);

  // A copy that names a camera takes its part of the frame alone, with its entry put back, and
  // writes no byte past the one camera's row it was given.
  if (each.direct) {
    for (const uint32_t camera : {1u, 2u}) {
      std::array<uint8_t, 2 * k_cameraBytes> one{};
      host_framerecord named{.size = sizeof(host_framerecord),
                             .frame = one.data(),
                             .row_bytes = k_cameraBytes,
                             .width = k_cameraBytes,
                             .height = 1};
      named.options = camera << 20;
      EXPECT_EQ(
          view->copyframe_tocaller_layout(frame, {.saved = saved, .size = frames.marker_size()}, entries, named).code(),
          ZYRA_OK);
      const auto part = written.begin() + (camera - 1) * k_cameraBytes;
      EXPECT_TRUE(std::equal(one.begin(), one.begin() + k_cameraBytes, part)) << "camera " << camera;
      EXPECT_TRUE(std::all_of(one.begin() + k_cameraBytes, one.end(), [](uint8_t b) { return b == 0; }));
    }
  }
  view->m_frameBuffers = nullptr;
}

const header_entry_case k_headerEntries[] = {
    {"captured_straight_in", "Z50117-22C", true},
    {"shared_frames", "Z50117-22CU", false},
};

INSTANTIATE_TEST_SUITE_P(capture, header_entries, ::testing::ValuesIn(k_headerEntries),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy into the host's window lays both cameras' images one below the other in it; the parts of
// a bundle would lie below the window, and the host is told so.
struct copy_extent_case {
  const char* name;
  int32_t cameraWindows;  // windows one camera's copy lays down, in its own height
  uint32_t options;
  int32_t windows;  // of the host's window
};

class copy_extent : public ::testing::TestWithParam<copy_extent_case> {};

TEST_P(copy_extent, counts_the_windows_of_both_cameras) {
  const copy_extent_case& each = GetParam();
  camera_pair pair{{}, {}};
  pair.first->m_copyWindows = each.cameraWindows;
  pair.second->m_copyWindows = each.cameraWindows;
  std::unique_ptr<viewmulti> view = testing::open_pair(pair);
  const host_framerecord record{.size = sizeof(host_framerecord), .options = each.options, .height = 200};
  caller_extent extent;
  ASSERT_EQ(view->caller_copy_extent(record, extent).code(), ZYRA_OK);
  EXPECT_EQ(extent.windows, each.windows);
}

const copy_extent_case k_copyExtents[] = {
    {"both_images", 1, 0, 1},
    {"both_with_two_bundle_parts_each", 3, 0, 2},
    {"both_with_four_bundle_parts_each", 7, 0, 4},
    {"camera_2_alone", 1, 0x200000, 1},
    {"camera_2_with_two_bundle_parts", 2, 0x200000, 2},
};

INSTANTIATE_TEST_SUITE_P(capture, copy_extent, ::testing::ValuesIn(k_copyExtents),
                         [](const auto& info) { return std::string(info.param.name); });

// The host's window is shared among both cameras' images, and each image's share among the frames
// of that camera's bundle: the rows each frame of the copy takes.
struct stacked_windows_case {
  const char* name;
  int32_t cameraShares;  // shares one camera's copy gives its bundle's frames
  uint32_t options;
  bool secondActive;  // ACTIVE VIEW INDEX 2: camera 2 runs alone
  int32_t windows;
};

class stacked_windows : public ::testing::TestWithParam<stacked_windows_case> {};

TEST_P(stacked_windows, share_the_rows_among_both_images_and_their_bundles) {
  const stacked_windows_case& each = GetParam();
  camera_pair pair{{}, {}};
  pair.first->m_stackedWindows = each.cameraShares;
  pair.second->m_stackedWindows = each.cameraShares;
  std::unique_ptr<viewmulti> view = testing::open_pair(pair);
  if (each.secondActive) {
    zyra_property* active = view->m_properties.host(prop_index::active_view_index);
    active->set_attribute(active->get_attribute() | prop_attr::writable);
    active->set_range(0, 2, 1);
    ASSERT_EQ(view->set_activeview(active, 2).code(), ZYRA_OK);
    ASSERT_EQ(view->active_subview_index(), 1);
    pair.first->m_stackedWindows = 0;  // a camera that does not copy
  }
  EXPECT_EQ(view->caller_stacked_windows(each.options), each.windows);
}

const stacked_windows_case k_stackedWindows[] = {
    {"both_images", 1, 0, false, 2},
    {"both_with_four_bundle_frames_each", 4, 0, false, 8},
    {"camera_2_with_two_bundle_frames", 2, 0x200000, false, 2},
    {"the_active_camera_with_two_bundle_frames", 2, 0, true, 2},
};

INSTANTIATE_TEST_SUITE_P(capture, stacked_windows, ::testing::ValuesIn(k_stackedWindows),
                         [](const auto& info) { return std::string(info.param.name); });

// A header entry must lie inside the frame.
TEST(capture, header_entries_beyond_the_frame_are_refused) {
  camera_pair pair{{.model = "Z50117-22C"}, {.model = "Z50117-22C"}};
  for (testing::fake_camera* camera : {pair.first, pair.second}) {
    camera->m_direct = true;
    camera->offer(prop_index::buffer_framebytes, {.min = 0, .max = 1024, .value = 32});
    ASSERT_EQ(camera->open_plain().code(), ZYRA_OK);
  }
  std::unique_ptr<viewmulti> view = combine(pair);
  ASSERT_EQ(view->open(nullptr).code(), ZYRA_OK);
  framebuf frames;
  ASSERT_EQ(frames.alloc(32, 2, 0, false), 2);  // room for camera 1 only
  EXPECT_FALSE(view->prepare_directheader_entries(frames));
  EXPECT_EQ(frames.marker_size(), 0);
}

// An owner that counts the frames it hears of; the worker reports from its own thread.
class frame_count_owner : public test::counting_owner {
 public:
  std::atomic<int32_t> ready{0};
  std::atomic<int32_t> errors{0};

  void on_frame_ready() override { ++ready; }
  void on_view_event(uint32_t event_word, double value) override {
    if (view_event_code(event_word) == view_event::capture_error) ++errors;
    test::counting_owner::on_view_event(event_word, value);
  }
};

// A pair that captures straight into the host's frames, running on its internal trigger with
// an exposure of 1 s; each camera's frame comes as its three events.
struct running_direct_pair {
  camera_pair pair{{.model = "Z50117-22C"}, {.model = "Z50117-22C"}};
  std::unique_ptr<viewmulti> view;
  frame_count_owner owner;
  std::array<uint8_t, 64> memory{};
  std::array<uint8_t*, 4> frames{};

  running_direct_pair() {
    for (testing::fake_camera* camera : {pair.first, pair.second}) {
      camera->m_direct = true;
      camera->offer(prop_index::trigger_source, {.min = 1, .max = 3, .step = 1, .value = 1});
      camera->offer(prop_index::exposure_time, {.min = 0, .max = 10, .step = 0, .value = 1});
      EXPECT_EQ(camera->open_plain().code(), ZYRA_OK);
    }
    view = combine(pair);
    EXPECT_EQ(view->open(&owner).code(), ZYRA_OK);
    for (uint32_t index : {prop_index::trigger_source, prop_index::exposure_time}) {
      zyra_property& own = *view->m_properties.host(index);
      own.set_attribute(prop_attr::readable | prop_attr::writable);
      own.set_range(0, 10, 0);
      own.set_value(1);
    }
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = memory.data() + 16 * i;
    EXPECT_EQ(view->attach_buffers(frames.data(), static_cast<int32_t>(frames.size()), 0).code(), ZYRA_OK);
    EXPECT_EQ(view->start_capture(0).code(), ZYRA_OK);
    for (testing::fake_camera* camera : {pair.first, pair.second}) camera->m_status = 1;
  }
  ~running_direct_pair() { EXPECT_EQ(view->stop_capture().code(), ZYRA_OK); }

  static void deliver(testing::fake_camera& camera) {
    for (view_event code : {view_event::exposure_end, view_event::frame_transferred, view_event::frame_counter})
      camera.m_owner->on_view_event(make_view_event(code), 0);
  }
  void deliver_both(int32_t count) {
    for (int32_t frame = 0; frame < count; ++frame)
      for (testing::fake_camera* camera : {pair.first, pair.second}) deliver(*camera);
  }
  // The frames published once the worker has had the time for `expected` of them, and a little more.
  int32_t published(int32_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (owner.ready.load() < expected && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // nothing more comes
    return owner.ready.load();
  }
};

// The pair that captures straight into the host's frames publishes each frame that both cameras
// made ready, however many became ready before its worker ran.
TEST(capture, direct_capture_publishes_every_frame_both_cameras_made_ready) {
  running_direct_pair running;
  constexpr int32_t k_frames = 6;
  running.deliver_both(k_frames);
  EXPECT_EQ(running.published(k_frames), k_frames);
  EXPECT_EQ(running.owner.framesTransferred.load(), k_frames);
}

// An exposure change restarts the pair's counts from "no frame yet". Camera 2, which nothing holds
// back, exposes as soon as it resumes, camera 1 only once it is told to go on: those two frames are
// one combined frame, and the frames after them publish as before the change.
TEST(capture, direct_capture_goes_on_after_an_exposure_change) {
  running_direct_pair running;
  running.deliver_both(3);
  ASSERT_EQ(running.published(3), 3);
  running.pair.second->m_onResume = [&running] { running_direct_pair::deliver(*running.pair.second); };
  EXPECT_EQ(running.view->prop_setvalue(prop_id::exposure_time, 2, 0, true).code(), ZYRA_OK);
  running.pair.second->m_onResume = nullptr;
  running_direct_pair::deliver(*running.pair.first);
  EXPECT_EQ(running.published(4), 4);
  running.deliver_both(2);
  EXPECT_EQ(running.published(6), 6);
  EXPECT_EQ(running.owner.framesTransferred.load(), 6);
}

// After an exposure change camera 1 may give its first frame before camera 2: the frames count
// from "none" again on both, so camera 1's frame is no error of camera 2.
TEST(capture, camera_1_first_after_an_exposure_change_reports_no_error) {
  running_direct_pair running;
  running.deliver_both(2);
  ASSERT_EQ(running.published(2), 2);
  EXPECT_EQ(running.view->prop_setvalue(prop_id::exposure_time, 2, 0, true).code(), ZYRA_OK);
  for (testing::fake_camera* camera : {running.pair.first, running.pair.second}) running_direct_pair::deliver(*camera);
  EXPECT_EQ(running.published(3), 3);
  EXPECT_EQ(running.owner.errors.load(), 0);
}

// An exposure change whose suspend camera 2 refuses: the pair resumes at once, and a camera that
// refuses that resume too reaches the host that waits for frames, as after a full restart.
TEST(capture, a_refused_suspend_reports_a_refused_resume) {
  running_direct_pair running;
  running.pair.second->m_suspendAnswer = ZYRAERR_DEVICEPROBLEM;
  running.pair.second->m_resumeAnswer = ZYRAERR_DEVICEPROBLEM;
  EXPECT_EQ(running.view->prop_setvalue(prop_id::exposure_time, 2, 0, true).code(), ZYRA_OK);
  EXPECT_EQ(running.owner.waitErrors.load(), 1);
  EXPECT_EQ(running.owner.lastWaitError.load(), ZYRAERR_DEVICEPROBLEM);
}

// A two-stream pair capturing into host frames of 16 bytes, with a ring of `ring` frames in its tables.
struct two_stream_pair {
  camera_pair pair{{}, {}};
  std::unique_ptr<viewmulti> view;
  test::counting_owner owner;
  std::array<uint8_t, 64> memory{};
  std::array<uint8_t*, 4> frames{};

  explicit two_stream_pair(int32_t ring) {
    for (testing::fake_camera* camera : {pair.first, pair.second}) EXPECT_EQ(camera->open_plain().code(), ZYRA_OK);
    view = combine(pair);
    EXPECT_EQ(view->open(&owner).code(), ZYRA_OK);
    for (size_t k = 0; k < frames.size(); ++k) frames[k] = memory.data() + 16 * k;
    view->m_bufferLayoutA = ring;
    EXPECT_EQ(view->attach_buffers(frames.data(), ring, 0).code(), ZYRA_OK);
    EXPECT_EQ(view->start_capture(0).code(), ZYRA_OK);
  }
};

// Camera 2 of the two-stream pair takes its next frame as soon as camera 1 gave back the frame
// before, and stamps it into its ring of one frame while the ready reports of the frame before are
// still on their way: the pair's frame keeps the number that both cameras gave it.
TEST(capture, two_stream_frame_keeps_its_number_when_a_camera_stamps_its_next_one_early) {
  two_stream_pair running(1);
  camera_pair& pair = running.pair;
  viewmulti* view = running.view.get();
  uint8_t** frames = running.frames.data();
  for (testing::fake_camera* camera : {pair.first, pair.second}) {
    camera->m_deviceFrameTables.frame_stamps = {7};
    camera->m_deviceFrameTables.time_stamps = {1};
  }
  for (testing::fake_camera* camera : {pair.first, pair.second}) camera->m_owner->release_dest_frame(frames[0], 0);
  pair.second->m_deviceFrameTables.frame_stamps = {8};
  for (testing::fake_camera* camera : {pair.first, pair.second}) camera->m_owner->on_frame_ready();
  ASSERT_EQ(view->m_deviceFrameTables.frame_stamps.size(), 1u);
  EXPECT_EQ(view->m_deviceFrameTables.frame_stamps[0], 7);
  EXPECT_EQ(view->stop_capture().code(), ZYRA_OK);
}

// The two-stream pair's camera 1 gives back frames 7 and 8 before camera 2 gives back its 7, late:
// frame 7 is merged all the same from the stamps each camera had as it gave it back, and each
// camera's own record of a combined frame holds that camera's stamp and number.
TEST(capture, two_stream_frame_given_back_late_by_one_camera_keeps_both_stamps) {
  two_stream_pair running(4);
  camera_pair& pair = running.pair;
  viewmulti* view = running.view.get();
  uint8_t** frames = running.frames.data();
  const auto stamp = [](testing::fake_camera* camera, int32_t number, int64_t time) {
    camera->m_deviceFrameTables.frame_stamps.resize(4);
    camera->m_deviceFrameTables.time_stamps.resize(4);
    camera->m_deviceFrameTables.frame_stamps[static_cast<size_t>(number % 4)] = number;
    camera->m_deviceFrameTables.time_stamps[static_cast<size_t>(number % 4)] = time;
  };
  stamp(pair.first, 7, 30);
  pair.first->m_owner->release_dest_frame(frames[3], 7);
  stamp(pair.first, 8, 40);
  pair.first->m_owner->release_dest_frame(frames[0], 8);
  stamp(pair.first, 11, 99);  // camera 1 has moved on in its ring: its 7 is gone there
  stamp(pair.second, 7, 31);
  pair.second->m_owner->release_dest_frame(frames[3], 7);
  EXPECT_EQ(view->m_deviceFrameTables.frame_stamps[3], 7);
  EXPECT_EQ(view->m_deviceFrameTables.time_stamps[3], 31);
  struct camera_record {
    uint32_t camera;
    int32_t number;
    int64_t time;
  };
  for (const camera_record& each : {camera_record{1, 7, 30}, camera_record{2, 7, 31}}) {
    host_framerecord record{.size = sizeof(host_framerecord), .options = each.camera << 20, .frame_index = 7};
    ASSERT_EQ(view->fill_framerecord(running.memory.data(), record).code(), ZYRA_OK);
    int64_t time = 0;
    std::memcpy(&time, &record.stamp_seconds, sizeof time);
    EXPECT_EQ(record.frame_stamp, each.number) << "camera " << each.camera;
    EXPECT_EQ(time, each.time) << "camera " << each.camera;
  }
  EXPECT_EQ(view->stop_capture().code(), ZYRA_OK);
}

// A host frame of the two-stream pair holds one camera frame of each camera: a camera that got no
// frame for an index as the stop came asks for that index again with its next camera frame, which
// would join camera 2's image of the frame before. It gets none from there until the next capture.
struct destination_event {
  int32_t camera;  // 0 or 1
  bool ask;        // asks for the frame of `index`, else gives it back
  int32_t index;
  bool stopping;  // while the pair stops
  bool given;     // what an ask gets
};

constexpr destination_event k_destinationEvents[] =
    {
        {0, true, 0, false, true},   {1, true, 0, false, true},
        {0, false, 0, false, false}, {1, false, 0, false, false},
        {0, true, 1, false, true},   {0, false, 1, false, false},
        {0, true, 2, true, false},  // camera 2 still fills frame 1: camera 1's frame 2 is lost
        {1, true, 1, true, true},    {1, false, 1, true, false},
        {0, true, 2, true, false},  // camera 1's next camera frame is no frame 2 of camera 2's
        {1, true, 2, true, true},    {0, true, 3, true, false},
};

class frame_ring_owner : public test::counting_owner {
 public:
  std::array<uint8_t, 64> memory{};
  uint8_t* get_dest_frame(int32_t index) override { return memory.data() + 16 * ring_position(index, 4); }
};

TEST(capture, a_two_stream_camera_that_lost_a_frame_in_the_stop_fills_no_later_frame) {
  camera_pair pair{{}, {}};
  for (testing::fake_camera* camera : {pair.first, pair.second}) ASSERT_EQ(camera->open_plain().code(), ZYRA_OK);
  std::unique_ptr<viewmulti> view = combine(pair);
  frame_ring_owner owner;
  ASSERT_EQ(view->open(&owner).code(), ZYRA_OK);
  std::array<uint8_t*, 4> frames{};
  for (size_t k = 0; k < frames.size(); ++k) frames[k] = owner.memory.data() + 16 * k;
  ASSERT_EQ(view->attach_buffers(frames.data(), 4, 0).code(), ZYRA_OK);
  ASSERT_EQ(view->start_capture(0).code(), ZYRA_OK);
  const std::array<testing::fake_camera*, 2> cameras{pair.first, pair.second};
  const auto run = [&](bool stopping) {
    for (const destination_event& event : k_destinationEvents) {
      if (event.stopping != stopping) continue;
      callback_fromview& camera = *cameras[static_cast<size_t>(event.camera)]->m_owner;
      uint8_t* frame = frames[static_cast<size_t>(ring_position(event.index, 4))];
      if (!event.ask) {
        camera.release_dest_frame(frame, event.index);
        continue;
      }
      EXPECT_EQ(camera.get_dest_frame(event.index) != nullptr, event.given)
          << "camera " << event.camera + 1 << " asks for frame " << event.index << (stopping ? " in the stop" : "");
    }
  };
  run(false);
  bool ran = false;
  pair.second->m_whileStopping = [&] {
    if (!std::exchange(ran, true)) run(true);
  };
  EXPECT_EQ(view->stop_capture().code(), ZYRA_OK);
  EXPECT_TRUE(ran);
  pair.second->m_whileStopping = nullptr;
  // The next capture gives camera 1 its frames again.
  ASSERT_EQ(view->start_capture(0).code(), ZYRA_OK);
  for (int32_t index : {0, 1}) {
    EXPECT_NE(pair.second->m_owner->get_dest_frame(index), nullptr);
    pair.second->m_owner->release_dest_frame(frames[static_cast<size_t>(index)], index);
  }
  EXPECT_NE(pair.first->m_owner->get_dest_frame(2), nullptr);
  EXPECT_EQ(view->stop_capture().code(), ZYRA_OK);
}

// A camera of the 1394 pair whose frame records are scripted: the number each buffer holds, and a
// frame that lands in a record between the worker's search and its mark.
class numbered_camera : public testing::fake_camera {
 public:
  numbered_camera() : fake_camera({.model = "Z50116-10B"}) {}

  bool find_frameindex(int32_t counter, bool untaken_only) override {
    for (size_t k = 0; k < m_records.size(); ++k)
      if (m_records[k].number == counter && (!untaken_only || !m_records[k].taken)) {
        m_foundEntryIndex = static_cast<int32_t>(k);
        m_foundNumber = counter;
        return true;
      }
    m_foundEntryIndex = -1;
    return false;
  }
  void mark_frametaken() override {
    if (m_foundEntryIndex < 0) return;
    record& found = m_records[static_cast<size_t>(m_foundEntryIndex)];
    if (m_landsBeforeMark && found.number == *m_landsBeforeMark) found.number += 2;
    if (found.number == m_foundNumber)
      found.taken = true;
    else
      m_foundEntryIndex = -1;  // a record that changed is refused, and nothing is found any more
  }
  int32_t get_latestframeindex(int32_t) override { return m_newest; }
  // The records stand for the frames in the buffers, which show their numbers.
  bool read_frameindex(int32_t buffer, int32_t& counter) override {
    if (buffer < 0 || static_cast<size_t>(buffer) >= m_records.size()) return false;
    counter = m_records[static_cast<size_t>(buffer)].number;
    return true;
  }
  bool queue_calibframe(uint8_t* destination, const uint8_t*) override {
    if (!m_takesCopies) return false;
    m_copiedInto = destination;
    return true;
  }

  struct record {
    int32_t number;
    bool taken = false;
  };
  std::vector<record> m_records;
  std::optional<int32_t> m_landsBeforeMark;  // the number whose record the camera's next frame takes
  int32_t m_foundNumber = -1;
  uint8_t* m_copiedInto = nullptr;
  bool m_takesCopies = true;  // false: the camera's copy worker has stopped
  int32_t m_newest = -1;      // the number after the newest frame the camera holds
};

// An owner that hands out one host frame and counts what comes back.
class host_frame_owner : public test::counting_owner {
 public:
  std::array<uint8_t, 64> frame{};
  std::atomic<int32_t> released{0};
  std::atomic<int32_t> discarded{0};
  std::atomic<int32_t> ready{0};

  uint8_t* get_dest_frame(int32_t) override { return frame.data(); }
  void release_dest_frame(uint8_t*, int32_t) override { ++released; }
  void discard_dest_frame(uint8_t*) override { ++discarded; }
  void on_frame_ready() override { ++ready; }
};

// The 1394 pair, its private frames attached and capturing. The worker runs the jobs that the
// events wake; the tests run them as well, so that each job has run once they look.
struct private_frames_pair {
  numbered_camera* cameras[2] = {nullptr, nullptr};
  std::unique_ptr<viewmulti> view;
  host_frame_owner owner;

  // `counting`: the cameras' 1392 x 1040 sensor, whose pair counts its frames from the first;
  // `sequence`: the capture runs until stopped.
  explicit private_frames_pair(bool counting = false, bool sequence = false) {
    auto first = std::make_unique<numbered_camera>();
    auto second = std::make_unique<numbered_camera>();
    cameras[0] = first.get();
    cameras[1] = second.get();
    for (numbered_camera* camera : cameras) {
      camera->m_imageFormatCache.image_frame_bytes = 8;
      camera->m_records = {{0}, {1}};
      if (counting) {
        camera->m_sensorWidth = 1392;
        camera->m_sensorHeight = 1040;
      }
      EXPECT_EQ(camera->open_plain().code(), ZYRA_OK);
    }
    view = std::make_unique<viewmulti>(std::move(first), std::move(second), 1);
    EXPECT_EQ(view->open(&owner).code(), ZYRA_OK);
    if (counting) {
      EXPECT_EQ(view->finish_open().code(), ZYRA_OK);
    }
    view->set_bufferlayout(2, 1);  // as the camera object lays out the host's 2 frames
    EXPECT_EQ(view->attach_buffers(nullptr, 2, 0).code(), ZYRA_OK);
    if (sequence) {
      EXPECT_EQ(view->setup_capture(1, 0).code(), ZYRA_OK);
    }
    EXPECT_EQ(view->start_capture(0).code(), ZYRA_OK);
    for (numbered_camera* camera : cameras) camera->m_status = 1;
  }
  // Both cameras hold frame numbers 0 and 1 and report them ready.
  void both_ready() {
    for (numbered_camera* camera : cameras)
      camera->m_owner->on_view_event(make_view_event(view_event::frame_counter, 1), 0);
  }
};

// Camera `k` exposes, transfers and makes ready its frame `number`.
void make_counted_frame(private_frames_pair& running, int32_t k, int32_t number) {
  callback_fromview& events = *running.cameras[k]->m_owner;
  events.on_view_event(make_view_event(view_event::exposure_end, static_cast<uint16_t>(number)), 0);
  events.on_view_event(make_view_event(view_event::frame_transferred), 0);
  events.on_view_event(make_view_event(view_event::frame_counter, static_cast<uint16_t>(number)), 0);
}

void report_copies(private_frames_pair& running) {
  for (numbered_camera* camera : running.cameras)
    camera->m_owner->on_view_event(make_view_event(view_event::calib_frame_copied), 0);
  running.view->on_framecopied_job();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker's own run is over
}

// The counting pair's snap of 2: camera 1 made both its frames ready before camera 2 made any. The
// frames are combined one by one, each from the slot that holds it, so that the snap gets both.
TEST(capture, counted_frames_ready_before_the_worker_ran_are_combined_one_by_one) {
  private_frames_pair running{true};
  for (const int32_t k : {0, 1})
    for (const int32_t number : {1, 2}) make_counted_frame(running, k, number);
  running.view->on_frameready_job();
  for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(running.view->counters(k).queued_slot, 0) << "camera " << k + 1;
  report_copies(running);
  EXPECT_EQ(running.owner.ready.load(), 1);
  for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(running.view->counters(k).queued_slot, 1) << "camera " << k + 1;
  report_copies(running);
  EXPECT_EQ(running.owner.ready.load(), 2);
  EXPECT_EQ(running.view->stop_capture().code(), ZYRA_OK);
}

// A sequence of the counting pair, two slots a camera: camera 1 makes frames 2 and 3 ready while
// its copy of frame 1 is still to be done, and frame 3 lands in frame 1's slot. The combined frame
// would hold frame 3 under frame 1's name: it is given up, and frame 3 of both is combined instead.
TEST(capture, a_sequence_frame_whose_slot_a_camera_wrote_again_before_its_copy_is_not_published) {
  private_frames_pair running{true, true};
  for (const int32_t k : {0, 1}) make_counted_frame(running, k, 1);
  running.view->on_frameready_job();
  for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(running.view->counters(k).queued_slot, 0) << "camera " << k + 1;
  for (const int32_t number : {2, 3}) make_counted_frame(running, 0, number);
  report_copies(running);
  EXPECT_EQ(running.owner.ready.load(), 0);
  EXPECT_EQ(running.owner.discarded.load(), 1);
  for (const int32_t number : {2, 3}) make_counted_frame(running, 1, number);
  running.view->on_frameready_job();
  for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(running.view->counters(k).queued_slot, 0) << "camera " << k + 1;
  report_copies(running);
  EXPECT_EQ(running.owner.ready.load(), 1);
  EXPECT_EQ(running.view->stop_capture().code(), ZYRA_OK);
}

// In a sequence of two slots a camera both cameras report frame 0, and camera 1 moves on while the
// copies run: its frame 2 lands in the slot of frame 0 before the camera reports it, or it makes
// frame 1 ready, so that its frame 2 is under way into that slot, whose number (written behind the
// image) still reads 0. The combined frame would hold parts of frame 2 under the name of frame 0:
// it is given up, and the copies of frame 1, which both cameras hold, are queued next.
TEST(capture, a_frame_whose_slot_a_camera_writes_again_during_its_copy_is_not_published) {
  struct moving_on {
    const char* what;
    void (*meanwhile)(private_frames_pair&);
  };
  const moving_on cases[] = {
      {"frame 2 landed unreported", [](private_frames_pair& running) { running.cameras[0]->m_records[0].number = 2; }},
      {"frame 1 ready, frame 2 under way",
       [](private_frames_pair& running) {
         running.cameras[0]->m_owner->on_view_event(make_view_event(view_event::frame_counter, 1), 0);
       }},
  };
  for (const moving_on& each : cases) {
    private_frames_pair running{false, true};
    for (numbered_camera* camera : running.cameras)
      camera->m_owner->on_view_event(make_view_event(view_event::frame_counter, 0), 0);
    running.view->on_frameready_job();
    for (int32_t k = 0; k < 2; ++k)
      EXPECT_EQ(running.view->counters(k).queued_slot, 0) << each.what << ", camera " << k + 1;
    each.meanwhile(running);
    report_copies(running);
    EXPECT_EQ(running.owner.ready.load(), 0) << each.what;
    EXPECT_EQ(running.owner.discarded.load(), 1) << each.what;
    for (int32_t k = 0; k < 2; ++k)
      EXPECT_EQ(running.view->counters(k).queued_slot, 1) << each.what << ", camera " << k + 1;
    EXPECT_EQ(running.view->stop_capture().code(), ZYRA_OK);
  }
}

// A frame that lands in camera 2's record of number 0 as the worker marks it: number 0 is no
// longer there to copy, and the combined frame is made of number 1, which both still hold.
TEST(capture, a_record_that_changed_before_its_mark_is_not_copied) {
  private_frames_pair running;
  running.cameras[1]->m_landsBeforeMark = 0;
  running.both_ready();
  running.view->on_frameready_job();
  for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(running.view->counters(k).queued_slot, 1) << "camera " << k + 1;
  EXPECT_EQ(running.view->stop_capture().code(), ZYRA_OK);
}

// Camera 2 holds frame number 0 in its second record, camera 1 in its first: the combined frame
// made of number 0 takes each camera's stamp and number from the record its image came from.
TEST(capture, a_combined_frame_keeps_the_record_of_the_frames_it_holds) {
  private_frames_pair running;
  running.cameras[1]->m_records = {{1}, {0}};
  running.cameras[0]->m_deviceFrameTables.frame_stamps = {0, 1};
  running.cameras[0]->m_deviceFrameTables.time_stamps = {10, 20};
  running.cameras[1]->m_deviceFrameTables.frame_stamps = {1, 0};
  running.cameras[1]->m_deviceFrameTables.time_stamps = {21, 11};
  running.both_ready();
  running.view->on_frameready_job();
  for (numbered_camera* camera : running.cameras)
    camera->m_owner->on_view_event(make_view_event(view_event::calib_frame_copied), 0);
  running.view->on_framecopied_job();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker's own run is over
  EXPECT_EQ(running.owner.ready.load(), 1);
  const device_frame_tables& tables = running.view->m_deviceFrameTables;
  ASSERT_FALSE(tables.frame_stamps.empty());
  ASSERT_FALSE(tables.time_stamps.empty());
  EXPECT_EQ(tables.frame_stamps[0], 0);
  EXPECT_EQ(tables.time_stamps[0], 11);
  // Camera 2's own record of the combined frame is the one its image came from.
  host_framerecord record{.size = sizeof(host_framerecord), .options = 2u << 20, .frame_index = 0};
  ASSERT_EQ(running.view->fill_framerecord(running.owner.frame.data(), record).code(), ZYRA_OK);
  EXPECT_EQ(record.frame_stamp, 0);
  EXPECT_EQ(record.stamp_seconds, 11);
  EXPECT_EQ(running.view->stop_capture().code(), ZYRA_OK);
}

// Cameras that report each frame with its number keep no number in their tables (here the numbers
// of the buffers' first frames, 0 and 1). The second pass through the buffers gives frames 2 and
// 3: their combined records hold those numbers, in the pair's tables and in each camera's own.
TEST(capture, a_combined_frame_made_of_a_camera_number_holds_that_number) {
  private_frames_pair running;
  for (numbered_camera* camera : running.cameras) {
    camera->m_records = {{2}, {3}};
    camera->m_deviceFrameTables.frame_stamps = {0, 1};
    camera->m_deviceFrameTables.time_stamps = {10, 11};
  }
  const auto publish_copies = [&running] {
    for (numbered_camera* camera : running.cameras)
      camera->m_owner->on_view_event(make_view_event(view_event::calib_frame_copied), 0);
    running.view->on_framecopied_job();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker's own run is over
  };
  running.both_ready();
  running.view->on_frameready_job();
  publish_copies();  // number 2, and the copies of number 3 are queued
  publish_copies();
  EXPECT_EQ(running.owner.ready.load(), 2);
  for (const uint32_t camera : {0u, 1u, 2u}) {
    for (const int32_t frame : {0, 1}) {
      host_framerecord record{.size = sizeof(host_framerecord), .options = camera << 20, .frame_index = frame};
      ASSERT_EQ(running.view->fill_framerecord(running.owner.frame.data(), record).code(), ZYRA_OK);
      EXPECT_EQ(record.frame_stamp, 2 + frame) << "camera " << camera << ", frame " << frame;
      EXPECT_EQ(record.stamp_seconds, 10 + frame) << "camera " << camera << ", frame " << frame;
    }
  }
  EXPECT_EQ(running.view->stop_capture().code(), ZYRA_OK);
}

// A camera of the shared-frames pair that delivers a record with each frame: its number in the
// record's first word. It writes no table entry for the frame.
class recording_camera : public testing::fake_camera {
 public:
  recording_camera() : fake_camera({.model = "Z50117-22CU"}) {}
  result get_framedata_size(int32_t& bytes) override {
    bytes = sizeof(int32_t);
    return ZYRA_OK;
  }
  result get_framedata_number(std::span<uint8_t> record) override {
    int32_t number = 0;
    std::memcpy(&number, record.data(), sizeof number);
    return result{number};
  }
};

// An owner whose shared frame both cameras have filled: frame `tag`, with camera 1's record of it
// and camera 2's after it.
class shared_frame_owner : public test::counting_owner {
 public:
  std::array<uint8_t, 64> frame{};
  std::array<int32_t, 2> records{};
  int32_t tag = 0;
  bool filled = false;

  uint8_t* stamp_frames(int32_t& index) override {
    if (!std::exchange(filled, false)) return nullptr;
    index = tag;
    return frame.data();
  }
  uint8_t* get_dest_frame_for(viewbase*, int32_t, uint8_t** data) override {
    if (data != nullptr) *data = reinterpret_cast<uint8_t*>(records.data());
    return frame.data();
  }
};

// The shared-frames pair's cameras number their frames in the records they deliver: the combined
// frames of a sequence that runs past the ring are stamped with those numbers, not with what the
// cameras' tables hold from the buffers' first frames.
TEST(capture, a_shared_frame_takes_the_numbers_of_the_records_the_cameras_delivered) {
  auto first = std::make_unique<recording_camera>();
  auto second = std::make_unique<recording_camera>();
  const std::array<recording_camera*, 2> cameras{first.get(), second.get()};
  for (recording_camera* camera : cameras) EXPECT_EQ(camera->open_plain().code(), ZYRA_OK);
  shared_frame_owner owner;
  viewmulti view(std::move(first), std::move(second), 4);
  ASSERT_EQ(view.open(&owner).code(), ZYRA_OK);
  std::array<uint8_t*, 2> frames{owner.frame.data(), owner.frame.data()};
  view.set_bufferlayout(2, 1);
  ASSERT_EQ(view.attach_buffers(frames.data(), 2, 0).code(), ZYRA_OK);
  ASSERT_EQ(view.start_capture(0).code(), ZYRA_OK);
  for (recording_camera* camera : cameras) camera->m_deviceFrameTables.frame_stamps = {0, 1};
  for (const int32_t number : {0x40, 0x41, 0x42}) {
    owner.records = {number, number};
    owner.tag = number;
    owner.filled = true;
    view.on_sharedframe_job();
  }
  for (const uint32_t camera : {0u, 1u, 2u}) {
    host_framerecord record{.size = sizeof(host_framerecord), .options = camera << 20, .frame_index = -1};
    ASSERT_EQ(view.fill_framerecord(owner.frame.data(), record).code(), ZYRA_OK);
    EXPECT_EQ(record.frame_stamp, 0x42) << "camera " << camera;
  }
  owner.records = {0x43, 0x44};  // the cameras' records disagree
  owner.filled = true;
  view.on_sharedframe_job();
  host_framerecord record{.size = sizeof(host_framerecord), .frame_index = -1};
  ASSERT_EQ(view.fill_framerecord(owner.frame.data(), record).code(), ZYRA_OK);
  EXPECT_EQ(record.frame_stamp, -1);
  EXPECT_EQ(view.stop_capture().code(), ZYRA_OK);
}

// Each camera's next frame lands in the slot of number 0 while its copy runs: the combined frame
// keeps the record that each camera held for number 0 as its copy was queued.
TEST(capture, a_combined_frame_keeps_the_records_its_frames_had_when_their_copies_were_queued) {
  private_frames_pair running;
  for (numbered_camera* camera : running.cameras) {
    camera->m_deviceFrameTables.frame_stamps = {0, 1};
    camera->m_deviceFrameTables.time_stamps = {10, 20};
  }
  running.both_ready();
  running.view->on_frameready_job();
  for (numbered_camera* camera : running.cameras) {
    camera->m_deviceFrameTables.frame_stamps[0] = 2;
    camera->m_deviceFrameTables.time_stamps[0] = 30;
    camera->m_owner->on_view_event(make_view_event(view_event::calib_frame_copied), 0);
  }
  running.view->on_framecopied_job();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker's own run is over
  EXPECT_EQ(running.owner.ready.load(), 1);
  const device_frame_tables& tables = running.view->m_deviceFrameTables;
  ASSERT_FALSE(tables.frame_stamps.empty());
  ASSERT_FALSE(tables.time_stamps.empty());
  EXPECT_EQ(tables.frame_stamps[0], 0);
  EXPECT_EQ(tables.time_stamps[0], 10);
  EXPECT_EQ(running.view->stop_capture().code(), ZYRA_OK);
}

// Camera 1 acting alone: its next frame lands in the slot being copied from while its copy runs,
// and camera 2 still holds the records of its last capture. The combined frame keeps the record
// that camera 1 held in that slot as its copy was queued.
TEST(capture, a_frame_of_one_acting_camera_keeps_its_record_from_when_its_copy_was_queued) {
  private_frames_pair running;
  for (numbered_camera* camera : running.cameras) {
    camera->m_deviceFrameTables.frame_stamps = {0, 1};
    camera->m_deviceFrameTables.time_stamps = {10, 20};
  }
  running.cameras[1]->m_deviceFrameTables.frame_stamps = {7, 8};
  running.view->select_active_view(1);
  running.cameras[0]->m_owner->on_view_event(make_view_event(view_event::frame_counter, 1), 0);
  running.view->on_frameready_job();
  ASSERT_EQ(running.view->counters(0).queued_slot, 0);
  running.cameras[0]->m_deviceFrameTables.frame_stamps[0] = 2;
  running.cameras[0]->m_deviceFrameTables.time_stamps[0] = 30;
  running.cameras[0]->m_owner->on_view_event(make_view_event(view_event::calib_frame_copied), 0);
  running.view->on_framecopied_job();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker's own run is over
  EXPECT_EQ(running.owner.ready.load(), 1);
  const device_frame_tables& tables = running.view->m_deviceFrameTables;
  ASSERT_FALSE(tables.frame_stamps.empty());
  EXPECT_EQ(tables.frame_stamps[0], 0);
  EXPECT_EQ(running.view->stop_capture().code(), ZYRA_OK);
}

// Camera 2 alone captures: the record area of camera 1 in the shared frame holds what an earlier
// capture left there, and the frame's record is camera 2's.
TEST(capture, a_shared_frame_of_one_camera_takes_the_record_of_that_camera) {
  auto first = std::make_unique<recording_camera>();
  auto second = std::make_unique<recording_camera>();
  for (recording_camera* camera : {first.get(), second.get()}) EXPECT_EQ(camera->open_plain().code(), ZYRA_OK);
  shared_frame_owner owner;
  viewmulti view(std::move(first), std::move(second), 4);
  ASSERT_EQ(view.open(&owner).code(), ZYRA_OK);
  zyra_property* active = view.m_properties.host(prop_index::active_view_index);
  active->set_attribute(active->get_attribute() | prop_attr::writable);
  active->set_range(0, 2, 1);
  ASSERT_EQ(view.set_activeview(active, 2).code(), ZYRA_OK);
  std::array<uint8_t*, 2> frames{owner.frame.data(), owner.frame.data()};
  view.set_bufferlayout(2, 1);
  ASSERT_EQ(view.attach_buffers(frames.data(), 2, 0).code(), ZYRA_OK);
  ASSERT_EQ(view.start_capture(0).code(), ZYRA_OK);
  owner.records = {0x07, 0x42};
  owner.tag = 0;
  owner.filled = true;
  view.on_sharedframe_job();
  host_framerecord record{.size = sizeof(host_framerecord), .frame_index = -1};
  ASSERT_EQ(view.fill_framerecord(owner.frame.data(), record).code(), ZYRA_OK);
  EXPECT_EQ(record.frame_stamp, 0x42);
  EXPECT_EQ(view.stop_capture().code(), ZYRA_OK);
}

// The cameras hold numbers 5 and 6 only, further than the forward search looks after "none": the
// search from the newest takes 5, which both hold, and leaves its records to the cameras.
TEST(capture, a_frame_found_from_the_newest_is_not_marked_taken) {
  private_frames_pair running;
  for (numbered_camera* camera : running.cameras) {
    camera->m_records = {{6}, {5}};
    camera->m_newest = 7;
  }
  running.both_ready();
  running.view->on_frameready_job();
  for (int32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(running.view->counters(k).queued_slot, 1) << "camera " << k + 1;
    for (const numbered_camera::record& held : running.cameras[k]->m_records)
      EXPECT_FALSE(held.taken) << "camera " << k + 1 << " number " << held.number;
  }
  EXPECT_EQ(running.view->stop_capture().code(), ZYRA_OK);
}

// Camera 2 started first and reports its frame 1; camera 1 has not started and still holds its
// last capture's numbers 0 and 1: no combined frame is made of them.
TEST(capture, a_camera_that_reported_no_frame_of_the_capture_gives_none_to_combine) {
  private_frames_pair running;
  running.cameras[1]->m_owner->on_view_event(make_view_event(view_event::frame_counter, 1), 0);
  running.view->on_frameready_job();
  for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(running.view->counters(k).queued_slot, -1) << "camera " << k + 1;
  for (numbered_camera* camera : running.cameras) EXPECT_EQ(camera->m_copiedInto, nullptr);
  EXPECT_EQ(running.view->stop_capture().code(), ZYRA_OK);
}

// With camera 1 acting alone, a copy report with no frame being filled assembles the next frame:
// that frame is published only once camera 1 has reported its copy.
TEST(capture, a_frame_of_one_acting_camera_waits_for_its_copy) {
  private_frames_pair running;
  running.view->select_active_view(1);
  running.view->on_framecopied_job();
  ASSERT_NE(running.cameras[0]->m_copiedInto, nullptr);
  EXPECT_EQ(running.owner.ready.load(), 0);
  EXPECT_EQ(running.owner.released.load(), 0);
  running.cameras[0]->m_owner->on_view_event(make_view_event(view_event::calib_frame_copied), 0);
  running.view->on_framecopied_job();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker's own run is over
  EXPECT_EQ(running.owner.ready.load(), 1);
  EXPECT_EQ(running.view->stop_capture().code(), ZYRA_OK);
}

// Camera 2's copy worker stopped before the worker queued its half: the frame is discarded, not
// given back in place of the host's frame at its index, and no copy is waited for, so the next
// frame can be assembled. The worker's own run of the job may take the next number as well, and
// its frame goes the same way.
TEST(capture, a_copy_that_a_stopped_camera_refuses_discards_the_frame) {
  private_frames_pair running;
  running.cameras[1]->m_takesCopies = false;
  running.both_ready();
  running.view->on_frameready_job();
  EXPECT_EQ(running.owner.released.load(), 0);
  EXPECT_GE(running.owner.discarded.load(), 1);
  EXPECT_EQ(running.owner.ready.load(), 0);
  for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(running.view->counters(k).queued_slot, -1) << "camera " << k + 1;
  EXPECT_EQ(running.view->stop_capture().code(), ZYRA_OK);
}

// A copy report that comes after the buffers were released finds no frame being filled: the host
// frame that went with the buffers is neither given back nor published.
TEST(capture, a_copy_report_after_the_release_touches_no_frame) {
  private_frames_pair running;
  running.both_ready();
  running.view->on_frameready_job();
  ASSERT_NE(running.cameras[0]->m_copiedInto, nullptr);
  EXPECT_EQ(running.view->stop_capture().code(), ZYRA_OK);
  EXPECT_EQ(running.view->release_buffers().code(), ZYRA_OK);
  for (numbered_camera* camera : running.cameras)
    camera->m_owner->on_view_event(make_view_event(view_event::calib_frame_copied), 0);
  running.view->on_framecopied_job();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker's own run is over
  EXPECT_EQ(running.owner.released.load(), 0);
  EXPECT_EQ(running.owner.ready.load(), 0);
}

}  // namespace
}  // namespace zyra
