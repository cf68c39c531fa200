// Two IIDC cameras paired as companions: the one that lays out its frames first writes its own
// settings to its camera, as far as the companion's state allows, and the companion takes the
// video mode that camera then reads back, field for field.
#include <gtest/gtest.h>

#include <memory>

#include "iidc_fixture.h"
#include "module/camera_object.h"

namespace zyra::test {
namespace {

// The module value from which frames are laid out without a precapture.
constexpr int32_t k_relaxedModuleValue = 4000;
constexpr int32_t k_frames = 2;
constexpr int32_t k_width = 256;

// One side of the pair: the simulated camera, its view and the camera object around it.
struct paired_camera {
  explicit paired_camera(const sim::iidc_model& model) : grabber(std::make_unique<iidc_grabber>(model)) {
    grabber->itemResults[GRABITEM_CAPTURE_STATUS] = ZYRAERR_NOTREADY;
    std::unique_ptr<viewbase> made = view1394win_create(grabber.get(), plain_options(), 300);
    view = static_cast<viewiidc*>(made.get());
    if (view != nullptr) view->m_moduleValue = k_relaxedModuleValue;
    camera = std::make_unique<zyraview>(std::move(made));
  }
  ~paired_camera() { camera->close_view(true, true).ignore(); }

  video_mode_record camera_mode() const {
    video_mode_record record;
    EXPECT_TRUE(view->m_trigger->get_videomode_record(record).succeeded());
    return record;
  }
  std::unique_ptr<iidc_grabber> grabber;
  viewiidc* view = nullptr;
  std::unique_ptr<zyraview> camera;
};

class companion : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(first.view, nullptr);
    ASSERT_NE(second.view, nullptr);
    first.camera->set_companion(second.camera.get());
    second.camera->set_companion(first.camera.get());
    ASSERT_EQ(first.camera->open_view(nullptr, true).code(), ZYRA_OK);
    ASSERT_TRUE(second.view->is_open(false, nullptr)) << "the companion opens with the first camera";
    ASSERT_EQ(second.camera->open_view(nullptr, true).code(), ZYRA_OK);
  }
  // The first camera's properties ask for a narrower window and the other trigger polarity; then
  // the camera is put back behind the view's back, as a write through the companion's channel of
  // the same head would.
  void change_first_settings() {
    viewiidc& view = *first.view;
    const video_mode_record whole = first.camera_mode();
    ASSERT_EQ(view.prop_setvalue(prop_id::subarray_mode, 2, 0, true).code(), ZYRA_OK);
    ASSERT_TRUE(view.update_properties().succeeded());
    ASSERT_EQ(view.prop_setvalue(prop_id::subarray_hsize, k_width, 0, true).code(), ZYRA_OK);
    double polarity = 0;
    ASSERT_TRUE(view.prop_getvalue(prop_id::trigger_polarity, polarity, 0, true).succeeded());
    ASSERT_EQ(view.prop_setvalue(prop_id::trigger_polarity, 3 - polarity, 0, true).code(), ZYRA_OK);
    ASSERT_TRUE(view.m_grabber->setblock_item2007043(whole.hpos, whole.vpos, whole.hsize, whole.vsize).succeeded());
    ASSERT_TRUE(view.m_grabber->set_trigger_polarity(whole.polarity).succeeded());
    ASSERT_FALSE(view.check_cameraconfig());
  }

  const sim::iidc_model model = model_row("Z6113-05");
  paired_camera first{model};
  paired_camera second{model};
};

void expect_same_mode(const video_mode_record& got, const video_mode_record& want) {
  EXPECT_EQ(got.binning, want.binning);
  EXPECT_EQ(got.hpos, want.hpos);
  EXPECT_EQ(got.vpos, want.vpos);
  EXPECT_EQ(got.hsize, want.hsize);
  EXPECT_EQ(got.vsize, want.vsize);
  EXPECT_EQ(got.colourCoding, want.colourCoding);
  EXPECT_EQ(got.triggerCode1, want.triggerCode1);
  EXPECT_EQ(got.triggerCode2, want.triggerCode2);
  EXPECT_EQ(got.polarity, want.polarity);
}

// An idle companion lets the first camera take its own settings, and then runs in the video mode
// the first camera reads back.
TEST_F(companion, an_idle_companion_takes_the_video_mode_the_first_camera_runs) {
  change_first_settings();
  const video_mode_record before = second.camera_mode();
  ASSERT_EQ(first.camera->alloc_frames(k_frames).code(), ZYRA_OK);
  const video_mode_record taken = first.camera_mode();
  EXPECT_EQ(taken.hsize, k_width);
  EXPECT_NE(taken.polarity, before.polarity);
  expect_same_mode(second.camera_mode(), taken);
  EXPECT_TRUE(first.view->check_cameraconfig());
}

// A companion whose frames are laid out keeps its format: the first camera's new window is
// refused before either camera hears of it, while a companion without frames takes it.
TEST_F(companion, a_companion_with_frames_refuses_another_format) {
  ASSERT_EQ(second.camera->alloc_frames(k_frames).code(), ZYRA_OK);
  second.grabber->itemResults[GRABITEM_CAPTURE_STATUS] = ZYRA_OK;  // its frames are ready for a capture
  change_first_settings();
  const size_t firstWrites = writes_to(first.grabber->camera, GRABITEM_SUBARRAY).size();
  const size_t secondWrites = second.grabber->camera.writes().size();
  EXPECT_EQ(first.camera->alloc_frames(k_frames).code(), ZYRAERR_NOTSAMEPAIR);
  EXPECT_EQ(writes_to(first.grabber->camera, GRABITEM_SUBARRAY).size(), firstWrites);
  EXPECT_EQ(second.grabber->camera.writes().size(), secondWrites);
  ASSERT_EQ(second.camera->free_frames().code(), ZYRA_OK);
  second.grabber->itemResults[GRABITEM_CAPTURE_STATUS] = ZYRAERR_NOTREADY;
  EXPECT_EQ(first.camera->alloc_frames(k_frames).code(), ZYRA_OK);
  EXPECT_EQ(second.camera_mode().hsize, k_width);
}

}  // namespace
}  // namespace zyra::test
