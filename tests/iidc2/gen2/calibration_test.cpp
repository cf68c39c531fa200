// One look of the calibration status worker against a simulated camera: where the status word
// goes from each state and control reading, what OFFSET RECALIB STATUS shows, and the worker's
// answer (1 ended, -1 failed, 0 still going); and a start whose worker cannot run.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "../gen1/iidc2_view_fixture.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

namespace cm = propvalue::capture_mode;
namespace ors = propvalue::offset_recalib_status;

class calibrating_usb_view : public viewiidc2usb {
 public:
  using viewbase::m_calibPending;
  using viewiidc2base::m_calibKind;
  using viewiidc2base::property_at;
};

constexpr uint32_t k_dark = gen2_calib::dark;
constexpr uint32_t k_offset = gen2_calib::offset;

struct look_case {
  const char* name;
  int32_t captureMode;
  uint32_t status;       // the status word before the look
  uint32_t bgsControl;   // what BGS CONTROL reads
  uint32_t bgrControl;   // what BGR CONTROL reads
  uint32_t bgrStatus;    // what BGR STATUS reads
  uint32_t statusAfter;  // the status word after it
  int32_t answer;
  int32_t shown;  // OFFSET RECALIB STATUS after it; 0 where the look leaves it
  bool sampled;   // the look wrote 17 to BGS CONTROL
};

const look_case k_looks[] = {
    {"dark asked, control idle: samples", cm::dark_calibration, k_dark | 0x02, 0, 0, 16, k_dark | 0x20, 0, 0, true},
    {"dark sampling, control idle: done", cm::dark_calibration, k_dark | 0x20, 0, 0, 16, k_dark | 0x04, 1, 0, false},
    {"dark sampling, control busy: stays", cm::dark_calibration, k_dark | 0x20, 17, 0, 16, k_dark | 0x20, 0, 0, false},
    {"dark aborted, control idle: failed", cm::dark_calibration, k_dark | 0x08, 0, 0, 16, k_dark | 0x10, -1, 0, false},
    {"recalibration ended NOT DARK: done", cm::offset_recalib, k_offset | 0x02, 0, 0, 17, k_offset | 0x04, 1,
     ors::not_dark, false},
    {"recalibration ended GOOD", cm::offset_recalib, k_offset | 0x02, 0, 0, 0, k_offset | 0x04, 1, ors::good, false},
    {"recalibration running: BUSY", cm::offset_recalib, k_offset | 0x02, 0, 16, 16, k_offset | 0x02, 0, ors::busy,
     false},
    {"recalibration aborted: stays, NONE", cm::offset_recalib, k_offset | 0x08, 0, 0, 0, k_offset | 0x08, 0, ors::none,
     false},
    {"normal data: at rest", cm::normal_data, k_dark | 0x20, 0, 0, 16, gen2_calib::at_rest, 1, 0, false},
};

TEST(iidc2_calibration_look, each_state_and_reading_moves_the_status_word_as_the_camera_says) {
  const sim::iidc2_model* row = sim::find_iidc2_model("Z50179-1");
  ASSERT_NE(row, nullptr);
  for (const look_case& each : k_looks) {
    SCOPED_TRACE(each.name);
    test::iidc2_grabber grabber(*row);
    calibrating_usb_view view;
    ASSERT_TRUE(view.attach_grabber(&grabber, nullptr));
    ASSERT_TRUE(view.open_camera(default_camera_options()).succeeded());
    ASSERT_TRUE(view.init_propertylist().succeeded());
    sim::iidc2_camera& camera = grabber.camera;
    camera.set_value("BGS CONTROL", each.bgsControl);
    camera.set_value("BGR CONTROL", each.bgrControl);
    camera.set_value("BGR STATUS", each.bgrStatus);
    zyra_property& shown = view.property_at(prop_index::offset_recalib_status);
    shown.set_value(ors::none, 0, true);
    view.property_at(prop_index::capture_mode).set_value(each.captureMode, 0, true);
    view.m_calibKind = each.status;
    view.m_calibPending = 1;
    camera.clear_log();
    EXPECT_EQ(view.poll_calibration(), each.answer);
    EXPECT_EQ(view.m_calibKind.load(), each.statusAfter);
    if (each.shown != 0) {
      EXPECT_EQ(shown.get_int(), each.shown);
    }
    EXPECT_EQ(camera.writes_of("BGS CONTROL").size(), each.sampled ? 1u : 0u);
  }
}

// The address-space limit that keeps a thread from starting is a POSIX one, and the sanitizers
// need more room than it leaves.
#if !defined(_WIN32) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
// The process's address space, in bytes, as the system counts it against its limit.
uint64_t address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// A dark calibration whose status worker cannot be started is called off on the camera, the
// subtraction goes on again and the start answers that the module is out of resources; nothing is
// left pending that no worker would wind up. A child process with no room left for a thread's
// stack shows it.
TEST(iidc2_calibration_start, a_worker_that_cannot_start_calls_the_calibration_off) {
  const sim::iidc2_model* row = sim::find_iidc2_model("Z50179-1");
  ASSERT_NE(row, nullptr);
  test::iidc2_grabber grabber(*row);
  calibrating_usb_view view;
  ASSERT_TRUE(view.attach_grabber(&grabber, nullptr));
  ASSERT_TRUE(view.open_camera(default_camera_options()).succeeded());
  ASSERT_TRUE(view.init_propertylist().succeeded());
  view.property_at(prop_index::capture_mode).set_value(cm::dark_calibration, 0, true);
  view.property_at(prop_index::subtract).set_value(propvalue::off_on::on, 0, true);
  view.m_calibKind = k_dark | gen2_calib::idle;
  sim::iidc2_camera& camera = grabber.camera;
  camera.clear_log();
  const auto in_child = [&]() -> int {
    // Threads that wait take every stack the process keeps for reuse; then no new one fits.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::thread> holders;
    for (int i = 0; i < 32; ++i) holders.emplace_back([released] { released.wait(); });
    constexpr uint64_t k_room = 1 << 20;
    const rlimit limit{.rlim_cur = address_space_in_use() + k_room, .rlim_max = RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    bool writeCommand = true;
    const int32_t answer = view.start_calibration(writeCommand).code();
    int failures = 0;
    failures += answer == ZYRAERR_NORESOURCE ? 0 : 1;
    failures += camera.writes_of("BGS CONTROL") == std::vector<uint32_t>{16, 8} ? 0 : 2;
    failures += camera.writes_of("BGS MODE") == std::vector<uint32_t>{0, 1} ? 0 : 4;
    failures += view.m_calibPending.load() == 0 ? 0 : 8;
    failures += view.m_calibKind.load() == (k_dark | gen2_calib::idle) ? 0 : 16;
    release.set_value();
    for (std::thread& holder : holders) holder.join();
    return failures;
  };
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(std::_Exit(in_child()), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace zyra
