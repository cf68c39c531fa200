// What the property-list preparation leaves in the camera and in the view: the format records,
// the capability words of the older calls, and the small answers the view base asks for.
#include <gtest/gtest.h>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

class iidc2_preparation_test : public test::iidc2_view_test {
 protected:
  std::vector<uint32_t> last_writes(std::string_view name, size_t count) {
    const std::vector<uint32_t> all = camera().writes_of(name);
    return {all.end() - static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end()};
  }
};

constexpr flags<prop_attr> k_readableValue = flags<prop_attr>::from_word(0x10000);

TEST_F(iidc2_preparation_test, every_offered_format_is_recorded_and_the_current_one_kept) {
  make("Z50145-20CU");
  camera().set_value("IMAGE FORMAT SELECTOR", 18);  // the split-view format
  open();
  // Each format was selected once, the current one again at the end (the map's own loading walks
  // the formats too, before).
  EXPECT_EQ(last_writes("IMAGE FORMAT SELECTOR", 5), (std::vector<uint32_t>{0, 16, 18, 17, 18}));
  EXPECT_EQ(camera().value_of("IMAGE FORMAT SELECTOR"), 18u);
  EXPECT_EQ(m_view->format_info(0).area[1], 2048);  // AREA: the image size
  EXPECT_EQ(m_view->format_info(2).area[1], 1024);  // SPLIT VIEW: area 0 of the image areas
  EXPECT_EQ(m_view->format_info(0).bits, 16);
  EXPECT_EQ(m_view->format_info(0).pixelType, propvalue::image_pixel_type::mono16);
  m_view->close(true).ignore();

  make("Z50148-1");
  open();
  EXPECT_EQ(last_writes("IMAGE FORMAT SELECTOR", 2), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(m_view->format_info(1).bits, 0);  // PROGRESSIVE is not offered
}

TEST_F(iidc2_preparation_test, preparation_clears_and_sets_up_the_camera) {
  make("Z50145-20CU");
  open();
  EXPECT_EQ(camera().value_of("INTERNAL BUFFER FRAME COUNT"), 8u);
  EXPECT_FALSE(camera().writes_of("EXTRACTION WRITE DATA").empty());  // the extraction rows cleared
  EXPECT_EQ(camera().text_of("WRITE USER AREA"), "");
  // The master pulse starts at 0.1 s.
  EXPECT_EQ(camera().value_of("MASTER PULSE INTERVAL"), 100000u);
  EXPECT_DOUBLE_EQ(m_view->master_pulse_interval(), 0.1);
  EXPECT_EQ(m_view->m_sensorWidth, 2048);
  EXPECT_EQ(m_view->m_sensorHeight, 2048);
}

TEST_F(iidc2_preparation_test, fixed_capabilities_of_family5) {
  make("Z50117-52U-50");
  open();
  // 0x7010003: edge, level and software triggers, besides the internal one.
  EXPECT_EQ(m_view->m_legacyCaps, 0x100u | 0x200u | 0x30000u | 0x1000u | 0x100000u);
  EXPECT_EQ(m_view->m_datatypeCaps, 0x2u);
  ASSERT_TRUE(m_view->update_binning_choices(true).succeeded());
  EXPECT_EQ(m_view->m_binningCaps, 0u);
  const auto choices = property(prop_index::binning).get_valuelist();
  ASSERT_EQ(choices.size(), size_t{1});
  EXPECT_EQ(choices[0], 1);
}

TEST_F(iidc2_preparation_test, binning_pairs_read_as_hundreds_and_ones) {
  make("Z50148-1");
  struct binning_case {
    double binning;
    int32_t horizontal;
    int32_t vertical;
  };
  for (const binning_case& c : {binning_case{204, 2, 4}, binning_case{0, 1, 1}, binning_case{2, 2, 2}}) {
    property(prop_index::binning).set_value(c.binning, 0, true);
    int32_t h = -1;
    int32_t v = -1;
    m_view->get_currentbinning(h, v);
    EXPECT_EQ(h, c.horizontal) << c.binning;
    EXPECT_EQ(v, c.vertical) << c.binning;
  }
}

TEST_F(iidc2_preparation_test, frame_period_adds_readouts_and_the_lost_frame_margin) {
  make("Z50148-1");
  property(prop_index::exposure_time).set_value(0.01, 0, true);
  property(prop_index::timing_readout_time).set_value(0.005, 0, true);
  property(prop_index::timing_invalid_exposure_period).set_value(0, 0, true);
  EXPECT_DOUBLE_EQ(m_view->get_frameperiod(), 0.12);
  zyra_property& capture = property(prop_index::capture_mode);
  capture.set_attribute(k_readableValue);
  capture.set_value(propvalue::capture_mode::dark_calibration, 0, true);
  EXPECT_EQ(m_view->get_frameperiod(), 0);
}

TEST_F(iidc2_preparation_test, legacy_data_types_choose_the_pixel_format) {
  make("Z50145-20CU");
  open();
  ASSERT_EQ(m_view->set_datatype(1).code(), ZYRA_OK);
  EXPECT_EQ(camera().value_of("PIXEL SIZE"), 8u);
  ASSERT_EQ(m_view->set_datatype(2).code(), ZYRA_OK);
  EXPECT_EQ(camera().value_of("PIXEL SIZE"), 16u);
  ASSERT_EQ(m_view->set_datatype(4).code(), ZYRA_OK);  // packed 12 bits: family 1 offers it
  EXPECT_EQ(camera().value_of("PIXEL CODING"), 2u);
  EXPECT_EQ(m_view->set_datatype(8).code(), ZYRAERR_INVALIDPARAM);
  m_view->close(true).ignore();

  make("Z50148-1");
  open();
  EXPECT_EQ(m_view->set_datatype(4).code(), ZYRAERR_INVALIDPARAM);
}

TEST_F(iidc2_preparation_test, a_group_without_a_writer_is_refused) {
  make("Z50148-1");
  open();
  zyra_property& focus = property(prop_index::back_focus_position_target);
  EXPECT_EQ(m_view->set_propertyvalue(&focus, 0, 1).code(), ZYRAERR_UNREACH);
  // The system group takes every value.
  EXPECT_EQ(m_view->set_system_property(property(prop_index::system_alive), 0, 7).code(), ZYRA_OK);
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

TEST_F(iidc2_preparation_test, two_area_formats_get_per_view_copies) {
  struct copies_case {
    const char* model;
    bool copies;
  };
  for (const copies_case& c : {copies_case{"Z50145-20CU", true}, copies_case{"Z50148-1", false}}) {
    SCOPED_TRACE(c.model);
    make(c.model);
    open();
    // Four copies each of the exposure (from slot 0) and of the buffer top offset (from slot 40).
    for (size_t slot : {size_t{0}, size_t{3}, size_t{40}, size_t{43}}) {
      EXPECT_EQ(m_view->m_properties.view_copy(slot) != nullptr, c.copies) << slot;
    }
    if (c.copies) {
      EXPECT_EQ(m_view->m_properties.view_copy(1)->get_view_count(), 2);
      EXPECT_TRUE(m_view->m_properties.view_copy(41)->get_attribute2().has(prop_attr2::per_view_bytes));
      EXPECT_FALSE(m_view->m_properties.view_copy(1)->get_attribute2().has(prop_attr2::per_view_bytes));
    }
    m_view->close(true).ignore();
  }
}

}  // namespace
}  // namespace zyra
