// The analog camera's view: what it reads from its grabber, the fixed image it shows, and the
// subarray, the only setting that changes.
#include "simpleviews/analog_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../viewcore/test_grab.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// A grabber that names its camera; every text is longer than the view keeps.
class naming_grabber : public test::scripted_grabber {
 public:
  // Keeps the arrival order of every text request, so a test can compare the whole list at once
  // and an added, dropped or reordered request fails it.
  std::vector<int32_t> textsAsked;

  result call_grabproc(void* block) override {
    grab_header head{};
    // The header is copied out first because the block's real type is known only from its code.
    // The check below tests the code before the item, so the item is read only from a block that
    // has one.
    std::memcpy(&head, block, sizeof head);
    auto& request = *static_cast<grab_block*>(block);
    // Relies on the text items being consecutive numbers from GRABSTR_BUS to
    // GRABSTR_DRIVERVERSION. An item outside that range goes to the scripted base.
    if (head.code != GRABREQ_GETBLOCK || request.item < GRABSTR_BUS || request.item > GRABSTR_DRIVERVERSION) {
      return scripted_grabber::call_grabproc(block);
    }
    textsAsked.push_back(request.item);
    // No terminator within the buffer: the view must cut the text itself.
    std::memset(request.data, 'A' + (request.item - GRABSTR_BUS), static_cast<size_t>(request.length));
    return ZYRA_OK;
  }
};

class analog_view : public ::testing::Test {
 protected:
  void SetUp() override {
    // Scripted before the view is created, so the view sees no prepared capture from its first
    // question on. The last test of this file undoes this entry.
    m_grabber.itemResults[GRABITEM_CAPTURE_STATUS] = ZYRAERR_NOTREADY;  // no buffers yet
    m_view = viewanalog_create(&m_grabber);
    ASSERT_NE(m_view, nullptr);
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  }
  void TearDown() override {
    // gtest runs TearDown even when an ASSERT has ended SetUp early, so there may be no view to
    // close.
    if (m_view != nullptr) m_view->close(true).ignore();
  }

  double value(uint32_t id) {
    // A failed read reports -1 instead of an undefined number. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    double read = -1;
    EXPECT_TRUE(m_view->prop_getvalue(id, read, 0, true).succeeded()) << std::hex << id;
    return read;
  }
  // Hands back the bare code instead of checking it, since many tests expect a refusal.
  int32_t set(uint32_t id, double to) { return m_view->prop_setvalue(id, to, 0, true).code(); }
  // Takes a prop_index, not the prop_id that value() and set() take. The index must name an entry
  // of the table, because the result is dereferenced at once.
  zyra_property& device(uint32_t index) { return *m_view->m_properties.device(index); }

  // The grabber and the owner are declared before the view, which is given pointers to both.
  // Members are destroyed in reverse order, so the view goes first.
  naming_grabber m_grabber;
  test::counting_owner m_owner;
  std::unique_ptr<viewbase> m_view;
};

TEST(analog_view_create, needs_a_grabber) { EXPECT_EQ(viewanalog_create(nullptr), nullptr); }

TEST_F(analog_view, reads_its_six_texts_in_order_and_cuts_each_to_its_buffer) {
  EXPECT_EQ(m_grabber.textsAsked,
            (std::vector<int32_t>{GRABSTR_VENDOR, GRABSTR_MODEL, GRABSTR_BUS, GRABSTR_CAMERAVERSION,
                                  GRABSTR_DRIVERVERSION, GRABSTR_CAMERAID}));
  // The letter tells which item filled the field: 'A' plus the item's distance from GRABSTR_BUS,
  // so 'C' is two items after the bus. The grabber fills the whole buffer, so 63 letters mean the
  // view ended the text itself; the camera id keeps only 31.
  EXPECT_EQ(std::string(m_view->m_textVendor), std::string(63, 'C'));
  EXPECT_EQ(std::string(m_view->m_textModel), std::string(63, 'D'));
  EXPECT_EQ(std::string(m_view->m_textBus), std::string(63, 'A'));
  EXPECT_EQ(std::string(m_view->m_textCameraId), std::string(31, 'B'));
  EXPECT_EQ(std::string(m_view->m_textDriverVersion), std::string(63, 'F'));
}

TEST_F(analog_view, shows_a_fixed_ten_bit_image_at_the_video_frame_time) {
  // Ten bits take two bytes per pixel: 640 * 2 = 1280 bytes a row, and 1280 * 480 = 614400 bytes a
  // frame.
  EXPECT_EQ(value(prop_id::image_width), 640);
  EXPECT_EQ(value(prop_id::image_height), 480);
  EXPECT_EQ(value(prop_id::frame_rowbytes), 1280);
  EXPECT_EQ(value(prop_id::frame_framebytes), 614400);
  EXPECT_EQ(value(prop_id::buffer_rowbytes), 1280);
  EXPECT_EQ(value(prop_id::bit_per_channel), 10);
  const zyra_property& bits = device(prop_index::bit_per_channel);
  EXPECT_EQ(bits.get_min(), 10) << "its range holds its value";
  EXPECT_EQ(bits.get_max(), 10);
  EXPECT_EQ(value(prop_id::colortype), propvalue::colortype::b_w);
  EXPECT_EQ(m_view->m_datatype, legacy_datatype::mono16);
  EXPECT_EQ(device(prop_index::buffer_pixel_type).get_valuelist().size(), 1u);
  // One frame at 29.97 frames per second, 1 / 29.97 = 0.0333667 s. Compared as float because the
  // literal is rounded.
  EXPECT_FLOAT_EQ(static_cast<float>(value(prop_id::exposure_time)), 0.0333667f);
  EXPECT_EQ(value(prop_id::binning), 1) << "offered only as a mode, yet it has a value";
}

TEST_F(analog_view, refuses_what_it_cannot_change) {
  EXPECT_EQ(set(prop_id::exposure_time, 0.0333667), ZYRA_OK) << "its present value";
  EXPECT_EQ(set(prop_id::exposure_time, 0.02), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(set(prop_id::trigger_source, 1), ZYRA_OK);
  // The calls below skip prop_setvalue and reach the view's own methods. The same values that
  // set() accepted above are refused here, so that ZYRA_OK does not stand for a completed write.
  // The cast holds because SetUp creates the view with viewanalog_create.
  auto& analog = static_cast<viewanalog&>(*m_view);
  EXPECT_EQ(analog.set_propertyvalue(&device(prop_index::exposure_time), 0, 0.0333667).code(), ZYRAERR_UNREACH)
      << "the write path has no exposure group";
  EXPECT_EQ(analog.set_propertyvalue(&device(prop_index::trigger_source), 0, 1).code(), ZYRAERR_NOTWRITABLE);
  EXPECT_EQ(analog.prepare_firetrigger().code(), ZYRAERR_NOTIMPLEMENT);
}

// The grabber cuts out the subarray once SUBARRAY MODE is ON; a subarray that leaves the frame is
// refused and the value before stays.
TEST_F(analog_view, takes_a_subarray_that_fits_and_refuses_one_that_does_not) {
  struct step {
    uint32_t id;
    double value;
    int32_t answer;
  };
  // One sequence, not separate cases: each position is judged against the size set before it. With
  // a width of 100, position 600 would end at 700, while 540 ends exactly at 640. With a height of
  // 200, 280 ends at 480 and 281 is one row too far.
  const step steps[] = {
      {prop_id::subarray_mode, propvalue::off_on::on, ZYRA_OK},
      {prop_id::subarray_hsize, 100, ZYRA_OK},
      {prop_id::subarray_hpos, 600, ZYRAERR_INVALIDSUBARRAY},
      {prop_id::subarray_hpos, 540, ZYRA_OK},
      {prop_id::subarray_vsize, 200, ZYRA_OK},
      {prop_id::subarray_vpos, 281, ZYRAERR_INVALIDSUBARRAY},
      {prop_id::subarray_vpos, 280, ZYRA_OK},
  };
  for (const step& each : steps)
    EXPECT_EQ(set(each.id, each.value), each.answer) << std::hex << each.id << " " << each.value;
  EXPECT_EQ(value(prop_id::subarray_hpos), 540);
  EXPECT_EQ(value(prop_id::subarray_vpos), 280);
  // The image sizes are read after an explicit update: 100 pixels at two bytes give rows of 200
  // bytes, and 200 such rows make the frame.
  ASSERT_TRUE(m_view->update_properties().succeeded());
  EXPECT_EQ(value(prop_id::image_width), 100);
  EXPECT_EQ(value(prop_id::image_height), 200);
  EXPECT_EQ(value(prop_id::image_rowbytes), 200);
  EXPECT_EQ(value(prop_id::buffer_framebytes), 200 * 200);
}

TEST_F(analog_view, leaves_the_subarray_alone_while_a_capture_is_prepared) {
  // Replaces the refusal scripted in SetUp with a status value while the view is already open, so
  // only the capture state differs from the test above, where the same write succeeds.
  m_grabber.itemResults.erase(GRABITEM_CAPTURE_STATUS);
  m_grabber.values[GRABITEM_CAPTURE_STATUS] = 0;  // buffers attached: ready
  EXPECT_EQ(set(prop_id::subarray_mode, propvalue::off_on::on), ZYRAERR_NOTSTABLE);
  EXPECT_EQ(value(prop_id::subarray_mode), propvalue::off_on::off);
}

}  // namespace
}  // namespace zyra
