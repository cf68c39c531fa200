// The frame processing of a capture whose frames the driver combines: the frames of a run are held
// back, the last one delivers the result after the camera was told to start its next run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "vexa_view_fixture.h"
#include "viewcore/capture_workers.h"

namespace zyra {
namespace {

const sim::vexa_model& camera_model() {
  static const sim::vexa_model model{.model = "Z6199-05",
                                     .firmware = "1.00",
                                     .commands = {{.name = "CAI T", .value = "Z6199-05", .readOnly = true},
                                                  {.name = "VER", .value = "1.00", .readOnly = true},
                                                  {.name = "CAN", .kind = sim::vexa_value::parameterless}}};
  return model;
}

struct host_frames : vexa_view_fixture {
  host_frames() : vexa_view_fixture(camera_model()) {}

  test_vexa_view& open_view() {
    test_vexa_view& v = make_view();
    EXPECT_TRUE(v.init_camera_info(options, identity_of("Z6199-05", k_testType, {}), nullptr));
    v.camera().m_cmdCAN.m_state |= cmd_state::writable;
    EXPECT_EQ(v.open(nullptr).code(), ZYRA_OK);
    for (const auto& [index, value] :
         {std::pair{prop_index::image_width, 2}, {prop_index::image_height, 1}, {prop_index::bit_per_channel, 12}}) {
      zyra_property* p = v.m_properties.device(index);
      EXPECT_NE(p, nullptr);
      if (p == nullptr) continue;
      p->set_attribute(prop_attr::readable);
      p->set_value(value);
    }
    v.prepare_host_correction();
    return v;
  }
  static std::vector<uint8_t> frame_of(std::vector<uint16_t> samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
  }
};

TEST_F(host_frames, a_run_of_two_is_held_back_and_its_last_frame_delivers_the_difference) {
  test_vexa_view& v = open_view();
  vexa_camstate& c = v.camera();
  c.m_workBufferMode = 1;
  c.m_ndReadCount = 2;
  c.m_workSkipFrames = 0;
  ASSERT_TRUE(c.alloc_work_buffers(2, 1, 12));
  v.capture_state().settings.readoutFormD = true;
  const size_t heard = camera.log().size();

  std::vector<uint8_t> first = frame_of({10, 50});
  EXPECT_EQ(v.process_calibframe(first.data()).code(), calib_more_frames);
  std::vector<uint8_t> last = frame_of({30, 40});
  EXPECT_EQ(v.process_calibframe(last.data()).code(), 2);
  // (30 - 10) x 4 / 2, and nothing where the second half is darker.
  std::vector<uint16_t> result(2);
  std::memcpy(result.data(), last.data(), 4);
  EXPECT_EQ(result, (std::vector<uint16_t>{40, 0}));
  const std::vector<std::string> log = camera.log();
  EXPECT_NE(std::find(log.begin() + static_cast<std::ptrdiff_t>(heard), log.end(), "CAN"), log.end());
  v.close(false).ignore();
}

// An event without pixels is passed on as it came: it is no frame of the run, and nothing is
// combined into it or corrected in it.
TEST_F(host_frames, a_frame_without_pixels_is_passed_on_and_takes_no_place_in_the_run) {
  test_vexa_view& v = open_view();
  vexa_camstate& c = v.camera();
  c.m_hostCorrectionBits.set(host_correction::driver_correction);
  for (const int32_t buffer_mode : {0, 1}) {
    SCOPED_TRACE(buffer_mode);
    c.m_workBufferMode = buffer_mode;
    v.capture_state().settings.readoutFormD = buffer_mode != 0;
    EXPECT_EQ(v.process_calibframe(nullptr).code(), ZYRA_OK);
  }
  c.m_ndReadCount = 2;
  c.m_workSkipFrames = 0;
  ASSERT_TRUE(c.alloc_work_buffers(2, 1, 12));
  EXPECT_EQ(v.process_calibframe(nullptr).code(), ZYRA_OK);
  std::vector<uint8_t> first = frame_of({10, 50});
  EXPECT_EQ(v.process_calibframe(first.data()).code(), calib_more_frames);
  std::vector<uint8_t> last = frame_of({30, 40});
  EXPECT_EQ(v.process_calibframe(last.data()).code(), 2);
  v.close(false).ignore();
}

}  // namespace
}  // namespace zyra
