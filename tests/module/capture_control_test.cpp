// A snap's internal stop may run late, once the host has stopped the snap and started the next
// capture: it must leave that capture running.
#include <gtest/gtest.h>

#include <memory>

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
  // Its frames stay in the device: buffers are attached, not allocated.
  result setup_capture(int32_t, int32_t) override { return ZYRA_OK; }
  bool keeps_frames_indevice() override { return true; }
  result attach_buffers(uint8_t* const*, int32_t, int32_t) override { return ZYRA_OK; }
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

}  // namespace
}  // namespace zyra
