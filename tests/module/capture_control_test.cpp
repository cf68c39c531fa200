// A snap's internal stop may run late, once the host has stopped the snap and started the next
// capture: it must leave that capture running. Nor may it run early enough to meet a start that
// holds the capture mutex while it prepares the buffers again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "../viewcore/test_view.h"
#include "module/camera_object.h"

namespace zyra {
namespace {

constexpr int32_t status_busy = 1;
constexpr int32_t status_ready = 2;
constexpr int32_t status_not_set_up = 4;

// A view whose captures run until a stop reaches it.
class capture_view final : public testing::test_view {
 public:
  // A host of this module's own version, which needs no precapture before its buffers.
  capture_view() { m_moduleValue = INT32_MAX; }
  int32_t m_stops = 0;
  bool m_prepareEachStart = false;
  std::function<void()> m_onRelease;  // what happens elsewhere while the buffers go
  bool needs_prepare_eachstart() override { return m_prepareEachStart; }
  // Its frames stay in the device: buffers are attached, not allocated.
  result setup_capture(int32_t, int32_t) override { return ZYRA_OK; }
  bool keeps_frames_indevice() override { return true; }
  result attach_buffers(uint8_t* const*, int32_t, int32_t) override {
    m_status = status_ready;
    return ZYRA_OK;
  }
  result release_buffers() override {
    if (m_onRelease) m_onRelease();
    m_status = status_not_set_up;
    return ZYRA_OK;
  }
  result start_capture(int32_t) override {
    m_status = status_busy;
    return ZYRA_OK;
  }
  result stop_capture() override {
    ++m_stops;
    m_status = status_ready;
    return ZYRA_OK;
  }
};

class capture_control_test : public ::testing::Test {
 protected:
  capture_control_test() {
    auto view = std::make_unique<capture_view>();
    m_view = view.get();
    m_camera = std::make_unique<zyraview>(std::move(view));
    EXPECT_EQ(m_camera->open_view(nullptr, true).code(), ZYRA_OK);
    m_view->m_status = status_not_set_up;  // no buffers yet
    EXPECT_EQ(m_camera->alloc_frames(2).code(), ZYRA_OK);
    m_view->m_status = status_ready;
  }
  // The view has all the frames of the capture running and asks for its stop later.
  callback_fromview& snap_completes() {
    callback_fromview& owner = *m_camera->view_callback();
    owner.on_capture_complete();
    return owner;
  }

  capture_view* m_view = nullptr;
  std::unique_ptr<zyraview> m_camera;
};

TEST_F(capture_control_test, a_late_internal_stop_leaves_the_next_capture_running) {
  ASSERT_EQ(m_camera->start_capture(1).code(), ZYRA_OK);
  callback_fromview& owner = snap_completes();
  ASSERT_EQ(m_camera->stop_capture().code(), ZYRA_OK);
  ASSERT_EQ(m_camera->start_capture(-1).code(), ZYRA_OK);

  owner.request_capture_stop().ignore();
  EXPECT_EQ(m_view->m_stops, 1);
  EXPECT_EQ(m_view->m_status, status_busy);

  // The stop of the capture that is running still stops it.
  snap_completes().request_capture_stop().ignore();
  EXPECT_EQ(m_view->m_stops, 2);
  EXPECT_EQ(m_view->m_status, status_ready);
}

TEST_F(capture_control_test, an_internal_stop_without_a_reported_end_stops_the_capture_running) {
  ASSERT_EQ(m_camera->start_capture(1).code(), ZYRA_OK);
  m_camera->view_callback()->request_capture_stop().ignore();
  EXPECT_EQ(m_view->m_stops, 1);
  EXPECT_EQ(m_view->m_status, status_ready);
}

// The snap has all its frames and the grabber has ended it, but its own stop, which opens the idle
// gate, comes from the copy worker only once the host's next start holds the capture mutex to
// prepare the buffers again: that start must not wait at the gate for a stop that waits for it.
TEST_F(capture_control_test, a_start_that_prepares_its_buffers_again_runs_the_snap_stop_it_held_up) {
  using namespace std::chrono_literals;
  m_view->m_prepareEachStart = true;
  ASSERT_EQ(m_camera->start_capture(1).code(), ZYRA_OK);
  callback_fromview& owner = snap_completes();
  m_view->m_status = status_ready;
  m_view->m_onRelease = [&owner] { std::thread([&owner] { owner.request_capture_stop().ignore(); }).join(); };

  std::packaged_task<result()> start([this] { return m_camera->start_capture_checked(1); });
  std::future<result> started = start.get_future();
  std::thread host(std::move(start));
  if (started.wait_for(10s) != std::future_status::ready) {
    host.detach();  // it waits for ever; the camera stays with it
    static_cast<void>(m_camera.release());
    FAIL() << "the start waits at the idle gate while it holds the capture mutex";
  }
  host.join();
  m_view->m_onRelease = nullptr;
  EXPECT_EQ(started.get().code(), ZYRA_OK);
  EXPECT_EQ(m_view->m_stops, 1) << "the snap's stop ran when the start let the mutex go";
  EXPECT_EQ(m_view->m_status, status_busy);
  EXPECT_EQ(m_camera->stop_capture().code(), ZYRA_OK);  // the process priority goes back
}

}  // namespace
}  // namespace zyra
