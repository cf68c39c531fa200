// The output trigger group of the second-generation views, against simulated cameras whose three
// output lines send the exposure, trigger ready, a timer's pulse, a low or high level or any row's
// exposure, and whose timers start on the exposure's start at open.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "../gen1/iidc2_view_fixture.h"
#include "iidc2/gen2/coax_view.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace kind = propvalue::output_trigger_kind;
namespace source = propvalue::output_trigger_source;
constexpr uint32_t k_firstElement = 0x8000000;
constexpr uint32_t k_laterElement = 0x4000000;

class output_usb_view : public viewiidc2usb {
 public:
  using viewiidc2base::property_at;
};
class output_coax_view : public viewiidc2coax {
 public:
  using viewiidc2base::property_at;
};

template <typename view_type>
class output_trigger_fixture {
 protected:
  void open(const char* model) {
    const sim::iidc2_model* row = sim::find_iidc2_model(model);
    ASSERT_NE(row, nullptr) << model;
    m_grabber = std::make_unique<test::iidc2_grabber>(*row);
    m_view = std::make_unique<view_type>();
    ASSERT_TRUE(m_view->attach_grabber(m_grabber.get(), nullptr));
    ASSERT_TRUE(m_view->open_camera(default_camera_options()).succeeded());
    ASSERT_EQ(m_view->open(&m_owner).code(), ZYRA_OK);
  }
  void close() {
    if (m_view != nullptr && m_view->is_open(false, nullptr)) m_view->close(true).ignore();
  }
  zyra_property& element(uint32_t first, uint32_t connector) { return m_view->property_at(first + connector); }
  bool effective(uint32_t first, uint32_t connector) {
    return element(first, connector).get_attribute().has(prop_attr::effective);
  }
  std::vector<int32_t> offered(uint32_t first, uint32_t connector) {
    const auto list = element(first, connector).get_valuelist();
    return {list.begin(), list.end()};
  }

  std::unique_ptr<test::iidc2_grabber> m_grabber;
  test::counting_owner m_owner;
  std::unique_ptr<view_type> m_view;
};

class usb_output_trigger_test : public output_trigger_fixture<output_usb_view>, public ::testing::Test {
 protected:
  void TearDown() override { close(); }
};
class coax_output_trigger_test : public output_trigger_fixture<output_coax_view>, public ::testing::Test {
 protected:
  void TearDown() override { close(); }
};

// Each line offers every kind its sources give: the timer outputs PROGRAMABLE, the expanded
// sources LOW, HIGH and ANYROW EXPOSURE. The first connector is marked apart from the others.
TEST_F(usb_output_trigger_test, three_connectors_offer_every_kind_their_sources_give) {
  open("Z50183-20UP");
  EXPECT_EQ(m_view->property_at(prop_index::number_of_output_trigger_connector).get_int(), 3);
  for (uint32_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(offered(prop_index::output_trigger_kind, n),
              (std::vector<int32_t>{kind::low, kind::exposure, kind::programmable, kind::trigger_ready, kind::high,
                                    kind::anyrow_exposure}));
    const uint32_t mark = n == 0 ? k_firstElement : k_laterElement;
    EXPECT_TRUE(
        element(prop_index::output_trigger_kind, n).get_attribute2().has_any(flags<prop_attr2>::from_word(mark)));
  }
  EXPECT_EQ(
      offered(prop_index::output_trigger_source, 0),
      (std::vector<int32_t>{source::exposure, source::readout_end, source::vsync, source::hsync, source::trigger}));
}

// A line sending the exposure leaves its timer's settings without effect, not its polarity nor
// which view's exposure it follows; a pulse gives the timer's settings effect, a high level takes
// the polarity's.
TEST_F(usb_output_trigger_test, what_acts_follows_the_kind) {
  open("Z50183-20UP");
  EXPECT_EQ(element(prop_index::output_trigger_kind, 1).get_int(), kind::exposure);
  for (uint32_t family : {prop_index::output_trigger_source, prop_index::output_trigger_active,
                          prop_index::output_trigger_delay, prop_index::output_trigger_period}) {
    EXPECT_FALSE(effective(family, 1)) << family;
  }
  EXPECT_TRUE(effective(prop_index::output_trigger_polarity, 1));
  EXPECT_TRUE(effective(prop_index::output_trigger_base_sensor, 1));
  ASSERT_TRUE(
      m_view->set_propertyvalue(&element(prop_index::output_trigger_kind, 1), 0, kind::programmable).succeeded());
  ASSERT_TRUE(m_view->update_properties().succeeded());
  EXPECT_TRUE(effective(prop_index::output_trigger_delay, 1));
  EXPECT_TRUE(effective(prop_index::output_trigger_polarity, 1));
  ASSERT_TRUE(m_view->set_propertyvalue(&element(prop_index::output_trigger_kind, 1), 0, kind::high).succeeded());
  ASSERT_TRUE(m_view->update_properties().succeeded());
  EXPECT_FALSE(effective(prop_index::output_trigger_delay, 1));
  EXPECT_FALSE(effective(prop_index::output_trigger_polarity, 1));
}

// The fourth connector would have no timer of its own; an infinite delay stands for the longest.
TEST_F(usb_output_trigger_test, values_outside_the_group_are_refused_and_delays_kept_in_range) {
  open("Z50183-20UP");
  zyra_property& kindOf3 = element(prop_index::output_trigger_kind, 3);
  kindOf3.set_attribute(flags<prop_attr>::from_word(0x30000));
  kindOf3.set_valuelist(std::vector<int32_t>{kind::low, kind::programmable});
  EXPECT_EQ(m_view->set_outputtrigger_property(kindOf3, 0, kind::programmable).code(), ZYRAERR_INVALIDVALUE);
  zyra_property& delay = element(prop_index::output_trigger_delay, 0);
  ASSERT_TRUE(m_view->set_outputtrigger_property(delay, 0, std::numeric_limits<double>::infinity()).succeeded());
  EXPECT_DOUBLE_EQ(delay.get_value(), delay.get_max());
  EXPECT_EQ(m_view->set_outputtrigger_property(delay, 0, std::numeric_limits<double>::quiet_NaN()).code(),
            ZYRAERR_INVALIDPARAM);
  EXPECT_DOUBLE_EQ(delay.get_value(), delay.get_max());
}

// Each write lands in the camera as the group's table maps it, and the refresh reads it back as
// the value written: timer n's pulse is line source 8 + n, POSITIVE sets the line's inverter bit.
// The camera's lines follow all views' or any view's exposure.
TEST_F(usb_output_trigger_test, each_value_is_written_as_its_register_and_read_back) {
  open("Z50183-20UP");
  namespace sensor = propvalue::output_trigger_base_sensor;
  namespace polarity = propvalue::trigger_polarity;
  iidc2regmap& map = *m_view->regmap();
  const auto lineSource = [&map](uint32_t n) { return map.get_io_line_source(n).value_or(-1); };
  const auto timerSource = [&map](uint32_t n) { return map.get_timer_trigger_source(n).value_or(-1); };
  const auto exposureTiming = [&map](uint32_t n) { return map.get_io_line_exposure_timing(n).value_or(-1); };
  const auto inverterBit = [&map](uint32_t n) {
    iidc2feature* all = map.feature(feature_id::io_line_inverter_all);
    const std::optional<uint32_t> word = all != nullptr ? map.get_int(*all) : std::nullopt;
    return word ? static_cast<int32_t>((*word >> (n + 1)) & 1) : -1;
  };
  struct write_case {
    uint32_t family;
    uint32_t connector;
    int32_t value;
    std::function<int32_t(uint32_t)> read;
    int32_t expected;
  };
  const write_case cases[] = {
      {prop_index::output_trigger_source, 0, source::vsync, timerSource, 4},
      {prop_index::output_trigger_source, 1, source::hsync, timerSource, 3},
      {prop_index::output_trigger_source, 2, source::trigger, timerSource, 5},
      {prop_index::output_trigger_source, 0, source::readout_end, timerSource, 2},
      {prop_index::output_trigger_kind, 0, kind::programmable, lineSource, 8},
      {prop_index::output_trigger_kind, 1, kind::programmable, lineSource, 9},
      {prop_index::output_trigger_kind, 2, kind::programmable, lineSource, 10},
      {prop_index::output_trigger_kind, 0, kind::trigger_ready, lineSource, 3},
      {prop_index::output_trigger_kind, 1, kind::high, lineSource, 15},
      {prop_index::output_trigger_kind, 2, kind::anyrow_exposure, lineSource, 4},
      {prop_index::output_trigger_kind, 0, kind::low, lineSource, 1},
      {prop_index::output_trigger_base_sensor, 0, sensor::any_view, exposureTiming, 2},
      {prop_index::output_trigger_base_sensor, 1, sensor::any_view, exposureTiming, 2},
      {prop_index::output_trigger_base_sensor, 0, sensor::all_views, exposureTiming, 1},
      {prop_index::output_trigger_polarity, 1, polarity::positive, inverterBit, 1},
      {prop_index::output_trigger_polarity, 1, polarity::negative, inverterBit, 0},
      {prop_index::output_trigger_polarity, 2, polarity::positive, inverterBit, 1},
  };
  for (const write_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.family << "[" << c.connector << "] = " << c.value);
    zyra_property& p = element(c.family, c.connector);
    ASSERT_EQ(m_view->set_outputtrigger_property(p, 0, c.value).code(), ZYRA_OK);
    EXPECT_EQ(c.read(c.connector), c.expected);
    p.set_value(0, 0, true);
    m_view->m_changes.raise(prop_group::output_trigger, {});
    ASSERT_TRUE(m_view->update_properties().succeeded());
    EXPECT_EQ(p.get_int(), c.value);
  }
  // LINE TOGGLE is never offered nor written.
  EXPECT_EQ(m_view->set_outputtrigger_property(element(prop_index::output_trigger_kind, 0), 0, 7).code(),
            ZYRAERR_INVALIDPARAM);
}

// The coaxial camera's connectors start from the source timer 0 ran at open; it builds no BASE
// SENSOR and marks what acts on every refresh, one that rebuilds only the ranges too.
TEST_F(coax_output_trigger_test, connectors_default_to_the_first_timers_source) {
  open("Z50159-20C");
  EXPECT_EQ(m_view->property_at(prop_index::number_of_output_trigger_connector).get_int(), 3);
  for (uint32_t n = 0; n < 3; ++n) {
    EXPECT_EQ(element(prop_index::output_trigger_source, n).get_default(), source::exposure) << n;
  }
  EXPECT_FALSE(element(prop_index::output_trigger_base_sensor, 0).is_readable());
  // A line sending the exposure leaves its timer without effect, after a rebuild of the ranges too.
  EXPECT_EQ(element(prop_index::output_trigger_kind, 0).get_int(), kind::exposure);
  m_view->m_changes.raise({}, prop_group::output_trigger);
  ASSERT_TRUE(m_view->update_properties().succeeded());
  EXPECT_FALSE(effective(prop_index::output_trigger_delay, 0));
  EXPECT_TRUE(effective(prop_index::output_trigger_polarity, 0));
}

}  // namespace
}  // namespace zyra
