// The USB 2 view's ring of camera records beside a grabber that holds more frames than the
// per-frame tables: each frame the grabber still holds reads its own record, and a frame whose
// record a later frame took over reads none.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "iidc/usb/usb_view.h"
#include "iidc2/common/frame_footers.h"
#include "iidc_fixture.h"
#include "zyra/errors.h"

namespace zyra::test {
namespace {

// The grabber keeps the module's record table and writes frame n's record into slot n modulo it.
class record_grabber : public iidc_grabber {
 public:
  using iidc_grabber::iidc_grabber;
  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    if (head.code == GRABREQ_SET_TRANSFERBUFFER) {
      const auto& request = *static_cast<grab_set_transferbuffer*>(block);
      slots.assign(static_cast<void* const*>(request.table), static_cast<void* const*>(request.table) + request.count);
      slotBytes = request.entry_bytes;
      return ZYRA_OK;
    }
    if (head.code == GRABREQ_CLEAR_TRANSFERBUFFER) {
      slots.clear();
      return ZYRA_OK;
    }
    return iidc_grabber::call_grabproc(block);
  }
  // The grabber's frame `frame`, the camera's frame `number` (further on where the grabber lost
  // frames the camera sent).
  void deliver(int64_t frame, int64_t number) {
    ASSERT_FALSE(slots.empty());
    auto* slot = static_cast<uint8_t*>(slots[static_cast<size_t>(frame) % slots.size()]);
    camera.fill_record({slot, static_cast<size_t>(slotBytes)}, number);
  }
  void deliver(int64_t frame) { deliver(frame, frame); }
  std::vector<void*> slots;
  int32_t slotBytes = 0;
};

class usb_records_test : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_view != nullptr) m_view->close(true).ignore();
  }
  // Opened, attached as the camera object attaches for a host's frame (per-frame tables of that
  // frame and five more), with a grabber ring of `buffers` frames.
  void attach(int32_t buffers) {
    m_grabber = std::make_unique<record_grabber>(m_row);
    m_grabber->itemResults[GRABITEM_CAPTURE_STATUS] = ZYRAERR_NOTREADY;
    std::unique_ptr<viewbase> made = viewiidcusb_create(m_grabber.get(), plain_options(), 300);
    m_view.reset(static_cast<viewiidcusb*>(made.release()));
    ASSERT_NE(m_view, nullptr);
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
    int32_t frames = 1;
    ASSERT_EQ(m_view->setup_captureformat(frames).code(), ZYRA_OK);
    m_view->m_bufferLayoutA = 1;
    ASSERT_EQ(m_view->attach_buffers(nullptr, buffers, 0).code(), ZYRA_OK);
    ASSERT_EQ(m_view->m_bufferCount, buffers);
  }
  // The frame number and counter of the record frame `frame` reads.
  iidc2footerstamp record_of(int64_t frame) {
    std::array<uint8_t, iidc2framedata_bytes> record{};
    EXPECT_EQ(m_view->extract_framedata(static_cast<int32_t>(frame), record).code(), ZYRA_OK);
    return read_framedata(record);
  }
  void expect_own(int64_t frame) {
    const iidc2footerstamp stamp = record_of(frame);
    EXPECT_EQ(stamp.frameNumber, static_cast<uint16_t>(frame)) << "frame " << frame;
    EXPECT_EQ(stamp.timeCounter, sim::iidc_camera::record_counter(frame, m_row.recordPeriodUs)) << "frame " << frame;
  }

  const sim::iidc_model m_row = model_row("Z50117-22CU", "2.95");
  std::unique_ptr<record_grabber> m_grabber;
  counting_owner m_owner;
  std::unique_ptr<viewiidcusb> m_view;
};

// Camera 2 of a pair may run the grabber's whole ring ahead of the frame the copy reads.
TEST_F(usb_records_test, a_frame_the_grabber_holds_reads_its_own_record_after_the_camera_ran_ahead) {
  constexpr int32_t k_tables = 6;
  constexpr int32_t k_buffers = 11;
  attach(k_buffers);
  ASSERT_EQ(m_view->m_frameIndexRingSize, k_tables);
  const auto ring = static_cast<int32_t>(m_grabber->slots.size());
  EXPECT_GE(ring, k_buffers);
  EXPECT_EQ(ring % k_tables, 0);
  for (int64_t frame = 0; frame < k_buffers; ++frame) {
    m_grabber->deliver(frame);
    ASSERT_TRUE(m_view->on_frametransferred(m_view.get(), 0, 0).succeeded());
  }
  // The frame events keep the tables' mapping: frame n at entry n modulo the tables.
  for (int64_t frame = k_buffers - k_tables; frame < k_buffers; ++frame)
    EXPECT_EQ(m_view->m_frameTable2[static_cast<size_t>(frame % k_tables)], static_cast<int32_t>(frame));
  for (int64_t frame = 0; frame < k_buffers; ++frame) expect_own(frame);

  // Frame 3's slot now holds the record of frame 3 + ring: frame 3 reads no record, the later
  // frame its own.
  for (int64_t frame = k_buffers; frame <= 3 + ring; ++frame) m_grabber->deliver(frame);
  const iidc2footerstamp overwritten = record_of(3);
  EXPECT_EQ(overwritten.frameNumber, 0);
  EXPECT_EQ(overwritten.timeCounter, 0u);
  expect_own(3 + ring);
  expect_own(4 + ring - k_buffers);
}

// The grabber lost two rings' worth of the camera's frames: the frames after the loss, which their
// events took, read their own records, however far their numbers lie from those before.
TEST_F(usb_records_test, frames_after_the_grabber_lost_more_than_a_ring_read_their_own_records) {
  attach(11);
  const auto lost = static_cast<int64_t>(2 * m_grabber->slots.size());
  for (int64_t frame = 0; frame < 10; ++frame) {
    m_grabber->deliver(frame, frame < 5 ? frame : frame + lost);
    ASSERT_TRUE(m_view->on_frametransferred(m_view.get(), 0, 0).succeeded());
    if (frame == 4) {
      EXPECT_EQ(record_of(frame).frameNumber, 4);
    }
  }
  for (int64_t frame = 5; frame < 10; ++frame)
    EXPECT_EQ(record_of(frame).frameNumber, static_cast<uint16_t>(frame + lost)) << "frame " << frame;
}

// Whether a number found in a ring of 8 slots is its frame's, after frame 100 was numbered 100.
TEST(footer_numbering, a_number_is_its_frames_unless_it_lies_a_ring_away) {
  const struct {
    const char* what;
    int64_t frame;
    uint16_t number;
    bool owns;
  } rows[] = {
      {"the next frame", 101, 101, true},   {"after two frames the grabber lost", 102, 104, true},
      {"an earlier frame", 101, 103, true}, {"a ring later", 103, 113, false},
      {"a ring earlier", 103, 97, false},   {"across the 16-bit wrap", 65534, 1, true},
  };
  footer_numbering numbering;
  ASSERT_TRUE(numbering.owns(100, 100, 8));
  for (const auto& row : rows) EXPECT_EQ(numbering.owns(row.frame, row.number, 8), row.owns) << row.what;
  numbering.reset();
  EXPECT_TRUE(numbering.owns(7, 500, 8)) << "the first number after a reset";
}

}  // namespace
}  // namespace zyra::test
