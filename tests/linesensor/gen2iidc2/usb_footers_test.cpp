// The camera's footers of a USB 3 line capture against the simulated register camera: a frame
// event takes its frame's footer, or, with frame bundles on, the footers of every frame of the
// bundle, as many as FRAME BUNDLE NUMBER read at the capture's set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "../../iidc2/gen1/iidc2_view_fixture.h"
#include "linesensor/gen2iidc2/usb_line_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr int32_t k_bufferFrames = 6;
constexpr uint32_t k_readable = 0x10000;

class usb_line_footers : public ::testing::Test {
 protected:
  // Z50161-01, here with the camera's frame bundles, opened as the host opens it.
  void open() {
    sim::iidc2_model model = *sim::find_iidc2_model("Z50161-01");
    model.frameBundles = true;
    m_view.reset();  // the view goes before its grab object
    m_grabber = std::make_unique<test::iidc2_grabber>(model);
    std::unique_ptr<viewbase> view = viewxline2usb::create(nullptr, m_grabber.get());
    ASSERT_NE(view, nullptr);
    m_view.reset(static_cast<viewxline2usb*>(view.release()));
    ASSERT_EQ(m_view->open(&m_owner).code(), ZYRA_OK);
  }
  void TearDown() override {
    if (m_view != nullptr && m_view->is_open(false, nullptr)) m_view->close(true).ignore();
  }
  // FRAMEBUNDLE MODE as the capture set-up finds it.
  void show_bundles(bool on) {
    zyra_property& mode = *m_view->m_properties.device(prop_index::framebundle_mode);
    mode.set_attribute(flags<prop_attr>::from_word(k_readable));
    mode.set_value(on ? propvalue::off_on::on : propvalue::off_on::off, 0, true);
  }
  // The capture set up and its buffers attached as the view base does, as far as the footers go;
  // the footer slots there are.
  size_t set_up() {
    int32_t frames = -1;
    m_view->setup_captureformat(frames).ignore();  // the grabber view's part needs more than footers
    EXPECT_TRUE(m_view->attach_buffers(nullptr, k_bufferFrames, 0).succeeded());
    const auto slots = static_cast<size_t>(std::max(m_view->m_frameIndexRingSize, 0));
    m_view->m_frameTimes.create(m_view->get_frameinfo_kind(), 16);
    m_view->m_frameTable2.assign(slots, -1);
    return slots;
  }

  std::unique_ptr<test::iidc2_grabber> m_grabber;
  test::counting_owner m_owner;
  std::unique_ptr<viewxline2usb> m_view;
};

TEST_F(usb_line_footers, an_event_takes_the_footers_of_its_frame_or_of_its_whole_bundle) {
  struct row {
    const char* name;
    bool bundled;
    std::optional<uint32_t> bundleNumber;  // FRAME BUNDLE NUMBER; none: the camera cannot read it
    int32_t events;
    int32_t taken;  // the footers of frames 0, 1, ... the events took
  };
  const row rows[] = {
      {"frames one by one", false, 3, 2, 2},
      {"one bundle of 3", true, 3, 1, 3},
      {"two bundles of 2", true, 2, 2, 4},
      // Without a readable number a bundle counts no frames: the events take no footer.
      {"a number the camera cannot read", true, std::nullopt, 1, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    open();
    if (r.bundleNumber) {
      m_grabber->camera.set_value("FRAME BUNDLE NUMBER", *r.bundleNumber);
    } else {
      m_grabber->camera.fault = [](const sim::iidc2_transfer& t) -> std::optional<int32_t> {
        if (!t.write && t.feature == "FRAME BUNDLE NUMBER") return sim::k_iidc2ReadFailure;
        return std::nullopt;
      };
    }
    show_bundles(r.bundled);
    const size_t slots = set_up();
    ASSERT_EQ(m_view->get_frameinfo_kind(), stamp_kind::device_micros);
    ASSERT_EQ(m_grabber->footers.size(), slots);
    ASSERT_GT(slots, size_t{4});  // no row wraps the ring
    for (uint32_t frame = 0; frame < slots; ++frame) m_grabber->deliver_footer(frame);
    for (int32_t event = 0; event < r.events; ++event)
      ASSERT_TRUE(m_view->on_frametransferred(m_view.get(), 0, 0).succeeded());
    std::vector<int32_t> numbers(slots, -1);
    const int32_t taken = r.taken;
    for (int32_t frame = 0; frame < taken; ++frame) numbers[static_cast<size_t>(frame)] = frame;
    EXPECT_EQ(m_view->m_frameTable2, numbers);
    // Each footer taken gives its frame the camera's time: 10 ms a frame.
    EXPECT_EQ(m_view->m_frameTimes.newest(), taken - 1);
    if (taken > 1) {
      stamp_time first;
      stamp_time last;
      ASSERT_TRUE(m_view->m_frameTimes.get(0, first) && m_view->m_frameTimes.get(taken - 1, last));
      const int64_t apart = (int64_t{last.seconds} - first.seconds) * 1000000 + last.microseconds - first.microseconds;
      EXPECT_EQ(apart, int64_t{taken - 1} * m_grabber->camera.microseconds_per_frame());
    }
    m_view->release_buffers().ignore();
    m_view->close(true).ignore();
  }
}

}  // namespace
}  // namespace zyra
