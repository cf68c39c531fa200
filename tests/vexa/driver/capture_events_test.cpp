// What the VEXA view answers to the grabber's frame events: one of every bundle passes, the frames
// of a calibration capture are counted down to its end, a software trigger's frame is the one of
// the next exposure, and a point-trigger capture reports its marker frames.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "vexa/driver/capture_events.h"
#include "vexa_view_fixture.h"
#include "viewcore/capture_workers.h"

namespace zyra {
namespace {

constexpr int32_t k_passed = 1;
constexpr int32_t k_calibEnded = static_cast<int32_t>(0x90000001u);
constexpr int32_t k_dropped = static_cast<int32_t>(0x90000002u);

const sim::vexa_model& camera_model() {
  static const sim::vexa_model model{
      .model = "Z6199-05",
      .firmware = "1.00",
      .commands = {{.name = "CAI T", .value = "Z6199-05", .readOnly = true},
                   {.name = "VER", .value = "1.00", .readOnly = true},
                   {.name = "ACT", .value = "S", .kind = sim::vexa_value::letter, .letters = "IS"},
                   {.name = "ACN", .value = "1", .kind = sim::vexa_value::integer, .min = 0, .max = 1000},
                   {.name = "BGS", .kind = sim::vexa_value::parameterless}}};
  return model;
}

struct capture_events : vexa_view_fixture {
  capture_events() : vexa_view_fixture(camera_model()) {}

  test_vexa_view& open_view(capture_kind kind) {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-05", k_testType, {}), nullptr));
    vexa_camstate& c = v.camera();
    c.m_cmdACT.allow_letters("IS");
    c.m_cmdACT.set_default('S');
    c.m_cmdACN.set_range(0, 1000, 1, 1);
    c.m_cmdBGS.m_state |= cmd_state::writable;
    c.m_captureKind = kind;
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
    return v;
  }
  static void set(test_vexa_view& v, uint32_t index, int32_t value) {
    zyra_property* p = v.m_properties.device(index);
    ASSERT_NE(p, nullptr);
    p->set_attribute(prop_attr::readable);
    p->set_value(value);
  }
  static int32_t transfer(test_vexa_view& v) { return v.on_frametransferred(&v, 0, 0).code(); }
  static int32_t exposure_end(test_vexa_view& v) { return v.on_exposureend(0, 0).code(); }
};

TEST_F(capture_events, the_driver_s_bundle_passes_the_first_event_of_every_four) {
  test_vexa_view& v = open_view(capture_kind::default_start);
  v.camera().m_frameBundleKind = frame_bundle_kind::two;
  set(v, prop_index::framebundle_mode, propvalue::off_on::on);
  set(v, prop_index::framebundle_number, 4);
  int32_t frames = 2;
  v.setup_captureformat(frames).ignore();  // the grabber view's part needs the image-format group
  std::vector<int32_t> ends;
  std::vector<int32_t> transfers;
  for (int i = 0; i < 5; ++i) ends.push_back(exposure_end(v));
  for (int i = 0; i < 5; ++i) transfers.push_back(transfer(v));
  EXPECT_EQ(ends, (std::vector<int32_t>{1, 0, 0, 0, 1}));
  EXPECT_EQ(transfers, (std::vector<int32_t>{k_dropped, k_dropped, k_dropped, k_passed, k_dropped}));
  // A frame without pixels at the end of a bundle is a plain success; the frames before it wait.
  std::vector<int32_t> processed;
  for (int i = 0; i < 4; ++i) processed.push_back(v.process_calibframe(nullptr).code());
  EXPECT_EQ(processed, (std::vector<int32_t>{calib_more_frames, calib_more_frames, calib_more_frames, ZYRA_OK}));
  v.close(false).ignore();
}

TEST_F(capture_events, a_sampled_dark_calibration_ends_with_its_last_sample) {
  test_vexa_view& v = open_view(capture_kind::sampled_calib);
  set(v, prop_index::capture_mode, propvalue::capture_mode::dark_calibration);
  set(v, prop_index::darkcalib_samples, 16);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();
  EXPECT_EQ(frames, 16);
  ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  for (int i = 0; i < 15; ++i) ASSERT_EQ(transfer(v), k_dropped) << i;
  EXPECT_EQ(transfer(v), k_calibEnded);
  // Without a finish command the calibration is done with its frames.
  EXPECT_EQ(v.calibration().state(), 0x20000004u);
  EXPECT_EQ(v.process_calibframe(nullptr).code(), calib_capture_complete);
  v.close(false).ignore();
}

TEST_F(capture_events, with_repeat_counting_the_second_calibration_frame_ends_the_calibration) {
  test_vexa_view& v = open_view(capture_kind::host_counted_calib_b);
  v.camera().m_captureOptionBits |= capture_option::calib_repeat_counting;
  set(v, prop_index::capture_mode, propvalue::capture_mode::dark_calibration);
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();
  ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
  EXPECT_EQ(transfer(v), k_dropped);
  EXPECT_EQ(transfer(v), k_calibEnded);
  EXPECT_EQ(transfer(v), k_dropped);
  v.close(false).ignore();
}

// A camera that calibrated on its start command: the frame ends the calibration. Only one that
// ended well offers its data, and the corrections group waits for the host's next request.
TEST_F(capture_events, a_calibration_taken_on_the_start_command_ends_with_its_frame) {
  struct start_case {
    const char* what;
    uint32_t before;
    int32_t answer;
    uint32_t after;
    int32_t done;
  };
  const start_case cases[] = {
      {"running", 0x20000002u, k_passed, 0x20000004u, 1},
      {"stopped meanwhile", 0x20000008u, k_dropped, 0x20000008u, 0},
  };
  for (const start_case& each : cases) {
    SCOPED_TRACE(each.what);
    test_vexa_view& v = open_view(capture_kind::sampled_calib);
    set(v, prop_index::capture_mode, propvalue::capture_mode::dark_calibration);
    int32_t frames = 1;
    v.setup_captureformat(frames).ignore();
    ASSERT_EQ(v.start_capture_hook(frames).code(), ZYRA_OK);
    v.calibration().set_running(calib_target::dark, false);
    v.calibration().set_state(each.before);
    v.m_darkCalibDone = 0;
    v.m_changes.take(false);
    EXPECT_EQ(transfer(v), each.answer);
    EXPECT_EQ(v.calibration().state(), each.after);
    EXPECT_EQ(v.m_darkCalibDone.load(), each.done);
    EXPECT_TRUE(v.m_changes.peek().attributes.has(prop_group::corrections));
    v.close(false).ignore();
  }
}

TEST_F(capture_events, a_trigger_matching_capture_reports_no_frame_that_no_software_trigger_asked_for) {
  test_vexa_view& v = open_view(capture_kind::trigger_matching);
  v.set_trigger_matching(true);  // as TRIGGER SOURCE SOFTWARE leaves it
  int32_t frames = 1;
  v.setup_captureformat(frames).ignore();
  std::array<uint8_t, 4> pixels{};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(exposure_end(v), 0);
    EXPECT_EQ(transfer(v), 2);  // only traced
    EXPECT_EQ(v.process_calibframe(pixels.data()).code(), calib_more_frames);
  }
  v.stop_capture_hook(0).ignore();
  v.close(false).ignore();
}

TEST(capture_marker, the_marker_is_the_first_sample_of_the_last_row_and_a_missing_frame_has_none) {
  std::array<uint16_t, 6> frame{};  // 3 x 2
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
  EXPECT_FALSE(is_marker_frame(bytes, 3, 2));
  frame[3] = 1;
  EXPECT_TRUE(is_marker_frame(bytes, 3, 2));
  EXPECT_FALSE(is_marker_frame(nullptr, 3, 2));
}

}  // namespace
}  // namespace zyra
