// The USB 3 view's trigger, exposure and sequential trigger groups against the simulated register
// cameras: the delay the pre-sync lines take in the progressive modes, the offset on the exposure
// written again, and the presets each block keeps.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../gen1/iidc2_view_fixture.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/direct_gain.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

class group_usb_view : public viewiidc2usb {
 public:
  using viewiidc2base::property_at;
  using viewiidc2usb::set_exposure_property;
  using viewiidc2usb::set_trigger_property;
};

class usb3_groups_test : public ::testing::Test {
 protected:
  void make(std::string_view model) {
    const sim::iidc2_model* row = sim::find_iidc2_model(model);
    ASSERT_NE(row, nullptr) << model;
    m_view.reset();
    m_grabber = std::make_unique<test::iidc2_grabber>(*row);
  }
  void identify() {
    m_view = std::make_unique<group_usb_view>();
    ASSERT_TRUE(m_view->attach_grabber(m_grabber.get(), nullptr));
    ASSERT_TRUE(m_view->open_camera(default_camera_options()).succeeded());
    ASSERT_TRUE(m_view->init_propertylist().succeeded());
  }
  sim::iidc2_camera& camera() { return m_grabber->camera; }
  zyra_property& property(uint32_t index) { return m_view->property_at(index); }
  // The view in a mode the sensor mode group would have switched to.
  void show_mode(int32_t mode) {
    property(prop_index::sensor_mode).add_attribute(prop_attr::readable);
    property(prop_index::sensor_mode).set_value(mode, 0, true);
  }

  std::unique_ptr<test::iidc2_grabber> m_grabber;
  std::unique_ptr<group_usb_view> m_view;
};

// A progressive frame on an external trigger waits its delay in pre-sync lines of 1 us, counted
// from the larger of the pulses (20) and the shortest delay the camera takes (100 lines): 1 ms is
// 1,100 lines, and the property shows the 1 ms those lines hold beyond the 100.
TEST_F(usb3_groups_test, a_progressive_trigger_delay_shows_the_lines_beyond_the_least_count) {
  make("Z50183-20UP");
  camera().set_word(camera().address_of("OUTPUT PREHSYNC DELAY NUMBER") + 20, 100);  // the raw minimum
  identify();
  show_mode(propvalue::sensor_mode::progressive);
  property(prop_index::trigger_source).set_value(propvalue::trigger_source::external, 0, true);
  property(prop_index::trigger_mode).set_value(propvalue::trigger_mode::normal, 0, true);
  property(prop_index::output_trigger_pre_hsync_count).set_value(20, 0, true);
  zyra_property& delay = property(prop_index::trigger_delay);
  delay.set_attribute(iidc2_attr::read_write);
  delay.set_range(0, 1, 1e-6);
  delay.set_effective(true);

  ASSERT_EQ(m_view->set_trigger_property(delay, 0, 0.001).code(), ZYRA_OK);
  EXPECT_EQ(camera().value_of("OUTPUT PREHSYNC DELAY NUMBER"), 1100u);
  EXPECT_EQ(camera().value_of("OUTPUT PREHSYNC PULSE NUMBER"), 20u);
  EXPECT_NEAR(delay.get_value(), 0.001, 1e-9);

  // A delay or pulse count the camera refuses is answered as a refused write, and the property and
  // the camera keep their delay.
  for (const char* fault : {"OUTPUT PREHSYNC DELAY NUMBER:valuewrite:1", "OUTPUT PREHSYNC PULSE NUMBER:valuewrite:1"}) {
    SCOPED_TRACE(fault);
    camera().inject_faults(fault);
    EXPECT_EQ(m_view->set_trigger_property(delay, 0, 0.002).code(), ZYRAERR_INVALIDPARAM);
    EXPECT_NEAR(delay.get_value(), 0.001, 1e-9);
    EXPECT_EQ(camera().value_of("OUTPUT PREHSYNC DELAY NUMBER"), 1100u);
    EXPECT_EQ(camera().value_of("OUTPUT PREHSYNC PULSE NUMBER"), 20u);
  }
}

// Switching the exposure back on writes the host's 5 ms again as the camera counts it, less its
// 100 us offset.
TEST_F(usb3_groups_test, an_exposure_switched_back_on_is_written_less_the_offset) {
  make("Z50210-1");
  identify();
  zyra_property& control = property(prop_index::exposure_time_control);
  ASSERT_TRUE(control.is_writable());
  ASSERT_EQ(m_view->set_exposure_property(control, 0, propvalue::exposure_time_control::off).code(), ZYRA_OK);
  property(prop_index::exposure_time).set_value(0.005, 0, true);
  camera().clear_log();

  ASSERT_EQ(m_view->set_exposure_property(control, 0, propvalue::exposure_time_control::normal).code(), ZYRA_OK);
  EXPECT_EQ(camera().control_of("EXPOSURE TIME"), 1u);
  EXPECT_EQ(camera().value_of("EXPOSURE TIME"), 4900u);
}

// A camera that claims 300 presets in a gain array of 300 keeps only the 256 presets of each block:
// the 257th gain preset would be the first exposure preset, which this camera has none of.
TEST_F(usb3_groups_test, presets_beyond_a_block_are_not_kept) {
  make("Z50210-1");
  camera().set_word(camera().address_of("SEQUENTIAL NUMBER OF PRESET") + 24, 300);  // the raw maximum
  camera().set_word(camera().address_of("ARRAY OF GAIN") + 12, 300);                // its element count
  identify();
  ASSERT_EQ(property(prop_index::sequential_trigger_number_of_preset).get_max(), 300);
  constexpr uint32_t k_laterPreset = 0x4000000;  // second attribute word: a preset after the first
  EXPECT_NE(property(prop_index::preset_feature_contrast_gain + 255).get_attribute2().value() & k_laterPreset, 0u);
  EXPECT_EQ(property(prop_index::preset_feature_exposure_time).get_attribute2().value() & k_laterPreset, 0u);
}

// A gain register the camera reports past either end of the direct gain table reads that end; a
// factor above every entry is written as the last register value.
TEST(iidc2_direct_gain, a_register_value_past_the_table_reads_its_nearest_end) {
  const std::vector<double> table = direct_gain_factors();
  ASSERT_EQ(table.size(), 241u);
  EXPECT_DOUBLE_EQ(direct_gain_of(table, 241), table.back());
  EXPECT_DOUBLE_EQ(direct_gain_of(table, 4000), table.back());
  EXPECT_DOUBLE_EQ(direct_gain_of(table, -1), 1.0);
  EXPECT_DOUBLE_EQ(direct_gain_of(table, 20), 1.25);  // 10^(20/200) = 1.2589, cut to two decimals
  EXPECT_DOUBLE_EQ(direct_gain_register(table, 100), 240);
}

// A camera that rounds a gain it does not take up to its next step of 60, no higher than `top`.
class stepped_gain_grabber : public test::iidc2_grabber {
 public:
  stepped_gain_grabber(const sim::iidc2_model& model, uint32_t top) : test::iidc2_grabber(model), m_top(top) {}
  result call_grabproc(void* block) override {
    const result answer = test::iidc2_grabber::call_grabproc(block);
    constexpr uint32_t k_step = 60;
    const uint32_t gain = camera.value_of("GAIN");
    camera.set_value("GAIN", std::min((gain + k_step - 1) / k_step * k_step, m_top));
    return answer;
  }

 private:
  uint32_t m_top;
};

// The camera of type 142 offers the gains it reaches by stepping up from the lowest: the list ends
// at the highest, or where the camera goes no further, and the camera has its own gain back.
TEST_F(usb3_groups_test, the_type_142_gain_list_holds_the_gains_the_camera_steps_to) {
  struct gain_case {
    uint32_t top;
    std::vector<int32_t> offered;
  };
  const gain_case cases[] = {{240, {0, 60, 120, 180, 240}}, {180, {0, 60, 120, 180}}};
  for (const gain_case& each : cases) {
    SCOPED_TRACE(each.top);
    const sim::iidc2_model* row = sim::find_iidc2_model("Z50209-1");
    ASSERT_NE(row, nullptr);
    m_view.reset();
    m_grabber = std::make_unique<stepped_gain_grabber>(*row, each.top);
    camera().set_value("GAIN", 120);
    identify();
    const zyra_property& gain = property(prop_index::contrast_gain);
    const std::span<const int32_t> offered = gain.get_valuelist();
    EXPECT_EQ(std::vector<int32_t>(offered.begin(), offered.end()), each.offered);
    EXPECT_EQ(camera().value_of("GAIN"), 120u);
    EXPECT_EQ(gain.get_value(), 120);
  }
}

}  // namespace
}  // namespace zyra
