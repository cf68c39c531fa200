// The confocal unit's view against the simulated unit, its memory read through the grab object's
// extended parameter requests.
#include "iidc2/gen2/confocal_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "../gen1/iidc2_view_fixture.h"
#include "base/module_context.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// The unit's grabber also serves its memory, a page a request.
class unit_grabber : public test::iidc2_grabber {
 public:
  using test::iidc2_grabber::iidc2_grabber;
  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    if (head.code != GRABREQ_PARAMBLOCK) return test::iidc2_grabber::call_grabproc(block);
    const auto& request = *static_cast<grab_paramblock*>(block);
    const auto* words = static_cast<const uint8_t*>(request.block);
    uint32_t address = 0;
    uint64_t count = 0;
    uint8_t* buffer = nullptr;
    std::memcpy(&address, words + 20, 4);
    std::memcpy(&count, words + 24, 8);
    std::memcpy(&buffer, words + 32, sizeof buffer);
    ++pages;
    camera.read_memory(address, {buffer, static_cast<size_t>(count * 4)});
    return ZYRA_OK;
  }
  int32_t pages = 0;
};

class confocal_view_test : public ::testing::Test {
 protected:
  void SetUp() override {
    const sim::iidc2_model* row = sim::find_iidc2_model("Z50188-1");
    ASSERT_NE(row, nullptr);
    m_grabber = std::make_unique<unit_grabber>(*row);
  }
  void create() {
    module_context::get().set_api_level(400);  // hosts below it get no tables
    std::unique_ptr<viewbase> base = viewiidc2pelor::create(m_grabber.get(), nullptr);
    ASSERT_NE(base, nullptr);
    m_view.reset(static_cast<viewiidc2pelor*>(base.release()));
  }
  void TearDown() override {
    if (m_view != nullptr && m_view->is_open(false, nullptr)) m_view->close(true).ignore();
    m_view.reset();
    module_context::get().set_api_level(m_level);
  }
  int32_t m_level = module_context::get().api_level();
  std::unique_ptr<unit_grabber> m_grabber;
  std::unique_ptr<viewiidc2pelor> m_view;
  test::counting_owner m_owner;
};

TEST_F(confocal_view_test, OpensWithItsSubunitsAndTables) {
  create();
  EXPECT_STREQ(m_view->subunit_text(0), "PMT-561(S/N:7001)");
  EXPECT_STREQ(m_view->subunit_text(1), "");
  EXPECT_STREQ(m_view->subunit_text(2), "PMT-561(S/N:7001)");
  EXPECT_EQ(confocal_model_suffix("U-12345"), "123");
  EXPECT_EQ(confocal_model_suffix("U12345"), "0");
  ASSERT_EQ(m_view->open(&m_owner).code(), ZYRA_OK);
  EXPECT_FALSE(m_view->distortion_failed());
  EXPECT_EQ(m_view->distortion_record(distortion_record_number(2, 5, 1)).columns, 120);
  EXPECT_TRUE(m_view->distortion_record(distortion_record_number(1, 0, 0)).empty()) << "subunit 1 is not offered";
  EXPECT_TRUE(m_view->correction_in_use());
}

// The unit's ranges and choices as its features give them: subunits 0 and 2, 240 to 960 scan
// lines, zoom 1 to 2, both scan modes.
TEST_F(confocal_view_test, AnswersItsSubunitsScanAndZoom) {
  create();
  ASSERT_EQ(m_view->open(&m_owner).code(), ZYRA_OK);
  int32_t subunits = 0;
  EXPECT_EQ(m_view->get_subunit_count(subunits).code(), ZYRA_OK);
  EXPECT_EQ(subunits, 2);
  gen2_range lines;
  ASSERT_EQ(m_view->get_scanlines_range(lines).code(), ZYRA_OK);
  EXPECT_EQ(lines.minimum, 240);
  EXPECT_EQ(lines.maximum, 960);
  gen2_range zoom;
  ASSERT_EQ(m_view->get_zoom_range(zoom).code(), ZYRA_OK);
  EXPECT_EQ(zoom.minimum, 1);
  EXPECT_EQ(zoom.maximum, 2);
  uint32_t modes = 0;
  EXPECT_EQ(m_view->get_scanmode_caps(modes).code(), ZYRA_OK);
  EXPECT_EQ(modes, 0x3u);
}

// A sensor-mode setting is refused by the unit itself before the camera is asked; the scan mode
// goes to the camera as its register value.
TEST_F(confocal_view_test, RefusesASensorModeSettingItCannotTake) {
  create();
  ASSERT_EQ(m_view->open(&m_owner).code(), ZYRA_OK);
  zyra_property& mode = *m_view->m_properties.device(prop_index::sensor_mode);
  ASSERT_FALSE(mode.is_writable()) << "the unit scans in one sensor mode";
  EXPECT_EQ(m_view->set_propertyvalue(&mode, 0, mode.get_value()).code(), ZYRAERR_NOTWRITABLE);
  zyra_property& scan = *m_view->m_properties.device(prop_index::confocal_scanmode);
  ASSERT_TRUE(scan.is_writable());
  EXPECT_EQ(m_view->set_propertyvalue(&scan, 0, 7).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(m_grabber->camera.value_of("CONFOCAL SCANMODE"), 0u);
  EXPECT_EQ(m_view->set_propertyvalue(&scan, 0, propvalue::confocal_scanmode::sequential).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber->camera.value_of("CONFOCAL SCANMODE"), 1u);
}

}  // namespace
}  // namespace zyra
