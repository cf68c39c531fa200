// The coaxial-link view against the simulated register cameras: the order in which its open
// refuses a camera, a link or a grabber (the memory a wide link needs is the machine's, so a view
// here is told how much there is), and what identification sets from model and firmware.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "../gen1/iidc2_view_fixture.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/gen2/coax_view.h"
#include "viewcore/property.h"
#include "viewcore/property_catalogue.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr uint64_t k_gib = 1ull << 30;
constexpr uint64_t k_fourGib = 4 * k_gib;

class sized_coax_view : public viewiidc2coax {
 public:
  using viewiidc2base::m_captureFlags;
  using viewiidc2base::m_quirkFlags;
  using viewiidc2base::m_transferBlockBytes;
  using viewiidc2base::property_at;
  std::optional<uint64_t> memory = 8 * k_gib;

 protected:
  std::optional<uint64_t> machine_memory_bytes() override { return memory; }
};

class coax_view_test : public ::testing::Test {
 protected:
  void make(std::string_view row, std::string_view version) {
    const sim::iidc2_model* model = sim::find_iidc2_row(row);
    ASSERT_NE(model, nullptr) << row;
    m_view.reset();
    m_grabber = std::make_unique<test::iidc2_grabber>(*model, version);
    m_grabber->versionText = std::string(version);
  }
  result identify(const camera_options* options = nullptr) {
    m_view = std::make_unique<sized_coax_view>();
    EXPECT_TRUE(m_view->attach_grabber(m_grabber.get(), nullptr));
    camera_options defaults = default_camera_options();
    return m_view->open_camera(options != nullptr ? *options : defaults);
  }
  void TearDown() override {
    if (m_view != nullptr && m_view->is_open(false, nullptr)) m_view->close(true).ignore();
  }
  sim::iidc2_camera& camera() { return m_grabber->camera; }

  std::unique_ptr<test::iidc2_grabber> m_grabber;
  test::counting_owner m_owner;
  std::unique_ptr<sized_coax_view> m_view;
};

// Each case also carries every later fault, so a refusal that came out of order would show.
TEST_F(coax_view_test, open_refuses_in_order_configuring_link_memory_version_grabber) {
  enum fault : uint32_t {
    configuring = 0x1,
    link_differs = 0x2,
    wide_link = 0x4,
    version_refused = 0x8,
    firmware_outdated = 0x10,
    pixels_refused = 0x20,
    pixels_need_firmware = 0x40,
  };
  struct row {
    const char* name;
    uint32_t faults;
    uint64_t memory;
    int32_t expected;
  };
  const uint32_t all = configuring | link_differs | wide_link | version_refused | firmware_outdated | pixels_refused;
  const row rows[] = {
      {"configuring", all, k_fourGib, ZYRAERR_CAMERACONFIGMODE},
      {"link registers differ", all & ~configuring, k_fourGib, ZYRAERR_MISMATCHCONFIG},
      {"wide link on 4 GiB", all & ~(configuring | link_differs), k_fourGib, ZYRAERR_LESSSYSTEMMEMORY},
      {"limited version refused", all & ~(configuring | link_differs), k_fourGib + 1, ZYRAERR_FIRMWARELEVEL},
      {"grabber firmware", firmware_outdated | pixels_refused, k_fourGib, ZYRAERR_GRABBERFIRMWARE},
      {"pixels refused", pixels_refused, k_fourGib, ZYRAERR_UNREACH},
      {"pixels need firmware", pixels_need_firmware, k_fourGib, ZYRAERR_GRABBERFIRMWARE},
      {"nothing wrong", 0, k_fourGib, ZYRA_OK},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(each.name);
    make("Z50185-1/k5", "1.10");
    if ((each.faults & configuring) != 0) camera().set_value("CONFIGRATION STATUS", 1);
    if ((each.faults & wide_link) != 0) {
      camera().set_word(sim::iidc2_camera::link_config, viewiidc2coax::wide_link_first);
      camera().set_word(sim::iidc2_camera::link_config_copy, viewiidc2coax::wide_link_first);
    }
    if ((each.faults & link_differs) != 0) camera().set_word(sim::iidc2_camera::link_config_copy, 0x10001);
    if ((each.faults & firmware_outdated) != 0) m_grabber->values[GRABITEM_FIRMWARE_OUTDATED] = 1;
    if ((each.faults & pixels_refused) != 0) m_grabber->itemResults[GRABITEM_GRABBER_PIXEL_BITS] = ZYRAERR_INVALIDPARAM;
    if ((each.faults & pixels_need_firmware) != 0) {
      m_grabber->itemResults[GRABITEM_GRABBER_PIXEL_BITS] = ZYRAERR_GRABBERFIRMWARE;
    }
    ASSERT_TRUE(identify().succeeded());
    m_view->memory = each.memory;
    if ((each.faults & version_refused) != 0) {
      // The camera's limited version is its own firmware's; the view asks it to run as 1.00.
      camera().refusesLimitedVersion = true;
    }
    EXPECT_EQ(m_view->open(&m_owner).code(), each.expected);
    if (m_view->is_open(false, nullptr)) m_view->close(true).ignore();
  }
}

// Only a link from 0x40000 to 0x4FFFF asks for the memory, and then more than 4 GiB lets the
// view size its frame buffers from the link's layout.
TEST_F(coax_view_test, a_wide_link_needs_more_than_4_gib) {
  struct row {
    uint32_t link;
    std::optional<uint64_t> memory;
    int32_t expected;
    bool laidOut;
  };
  const row rows[] = {
      {0x3FFFF, 1 * k_gib, ZYRA_OK, false},
      {0x40000, 0xFFFFFFFFull, ZYRAERR_LESSSYSTEMMEMORY, false},
      {0x40000, k_fourGib, ZYRAERR_LESSSYSTEMMEMORY, false},
      {0x4FFFF, std::nullopt, ZYRAERR_LESSSYSTEMMEMORY, false},
      {0x40000, k_fourGib + 1, ZYRA_OK, true},
      {0x50000, 1 * k_gib, ZYRA_OK, false},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(each.link);
    make("Z50159-60-50P", "1.00");
    camera().set_word(sim::iidc2_camera::link_config, each.link);
    camera().set_word(sim::iidc2_camera::link_config_copy, each.link);
    ASSERT_TRUE(identify().succeeded());
    m_view->memory = each.memory;
    EXPECT_EQ(m_view->open(&m_owner).code(), each.expected);
    EXPECT_EQ(m_view->m_captureFlags.has(capture_flag::device_ring_by_layout), each.laidOut);
    if (each.laidOut) {
      EXPECT_EQ(m_view->m_transferBlockBytes, viewiidc2coax::wide_link_buffer_bytes);
    }
    if (each.expected == ZYRA_OK) {
      EXPECT_EQ(m_view->link_config(), each.link);
    }
    if (m_view->is_open(false, nullptr)) m_view->close(true).ignore();
  }
}

TEST_F(coax_view_test, a_camera_without_a_type_needs_the_option) {
  make("Z50159-60-50P", "1.00");
  m_grabber->modelText = "Z59999-01";
  EXPECT_TRUE(identify().failed());
  camera_options options = default_camera_options();
  options.m_flags6 |= camera_flags6::enable_unknown_iidc2camera;
  ASSERT_TRUE(identify(&options).succeeded());
  EXPECT_EQ(m_view->get_cameratype(), 0);
  EXPECT_FALSE(m_view->m_quirkFlags.has(gen2_quirk::extra_presync_line));
  EXPECT_EQ(m_view->open(&m_owner).code(), ZYRA_OK);
}

// A Z50169 camera whose software switch 15 is on stands in for the model it replaces, keeping what
// follows its own model's name.
TEST_F(coax_view_test, a_switched_z50169_takes_the_model_it_replaces) {
  struct row {
    const char* model;
    uint32_t switches;
    const char* expected;
  };
  const row rows[] = {
      {"Z50169-20C", 0x5, "Z50169-20C"},
      {"Z50169-20C", 0x8005, "Z50145-20C"},
      {"Z50169-20UP", 0x8000, "Z50145-20C"},
      {"Z50169-20UP-B2", 0x8000, "Z50145-20C-B2"},
  };
  sim::iidc2_model switched = *sim::find_iidc2_row("Z50159-60-50P");
  switched.softwareDipsw = true;
  for (const row& each : rows) {
    SCOPED_TRACE(each.model);
    m_view.reset();
    m_grabber = std::make_unique<test::iidc2_grabber>(switched);
    m_grabber->modelText = each.model;
    camera().set_value("SOFTWARE DIPSW ALL", each.switches);
    ASSERT_TRUE(identify().succeeded());
    EXPECT_EQ(m_view->get_cameratype(), gen2_camera_type::z50169);
    EXPECT_STREQ(m_view->model_text(), each.expected);
    EXPECT_EQ(m_view->feature_quirks().has(coax_feature_quirk::substituted_model), (each.switches & 0x8000) != 0);
    EXPECT_EQ(m_view->subarray_unit_h(), 1);
  }
}

// The replacing model runs at its highest readout speed or the one below it; at open a camera at
// any other speed is set to the highest.
TEST_F(coax_view_test, a_switched_z50169_opens_at_one_of_two_readout_speeds) {
  struct row {
    uint32_t speed;
    uint32_t expected;
  };
  const row rows[] = {{1, 3}, {2, 2}, {3, 3}};
  sim::iidc2_model switched = *sim::find_iidc2_row("Z50159-60-50P");
  switched.softwareDipsw = true;
  switched.readoutSpeeds = {1, 2, 3};
  for (const row& each : rows) {
    SCOPED_TRACE(each.speed);
    m_view.reset();
    m_grabber = std::make_unique<test::iidc2_grabber>(switched);
    m_grabber->modelText = "Z50169-20C";
    camera().set_value("SOFTWARE DIPSW ALL", 0x8000);
    camera().set_value("READOUT SPEED", each.speed);
    ASSERT_TRUE(identify().succeeded());
    ASSERT_EQ(m_view->open(&m_owner).code(), ZYRA_OK);
    EXPECT_EQ(camera().value_of("READOUT SPEED"), each.expected);
    m_view->close(true).ignore();
  }
}

// The family's early firmware lacks features unless the host lifts that, and its version's first
// number decides the subarray grid.
TEST_F(coax_view_test, early_firmware_quirks_and_units_follow_the_version) {
  struct row {
    const char* version;
    bool unlimited;
    uint32_t quirks;
    int32_t unitH;
    int32_t unitV;
  };
  const row rows[] = {
      {"0.95", false, 0x3E, 128, 4},
      {"0.95", true, 0, 128, 4},
      {"1.05", false, 0, 0, 0},
      {"2.00", false, 0, 0, 0},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(each.version);
    make("Z50159-20C", each.version);
    camera_options options = default_camera_options();
    if (each.unlimited) options.m_flags6 |= camera_flags6::unlimited_camera_features;
    ASSERT_TRUE(identify(&options).succeeded());
    EXPECT_EQ(m_view->feature_quirks().value(), each.quirks);
    EXPECT_EQ(m_view->subarray_unit_h(), each.unitH);
    EXPECT_EQ(m_view->subarray_unit_v(), each.unitV);
    EXPECT_TRUE(m_view->m_quirkFlags.has(gen2_quirk::extra_presync_line));
    EXPECT_TRUE(m_view->m_quirkFlags.has(gen2_quirk::internal_as_software_start));
  }
}

// Firmware before 1.00 hides high dynamic range, the LUT, the cooler fan and the conversion
// factors; the host's option gives them back.
TEST_F(coax_view_test, early_firmware_hides_what_it_lacks_unless_the_host_lifts_it) {
  struct row {
    const char* version;
    bool unlimited;
    bool hidden;
  };
  const row rows[] = {{"0.95", false, true}, {"0.95", true, false}, {"1.05", false, false}};
  for (const row& each : rows) {
    SCOPED_TRACE(std::string(each.version) + (each.unlimited ? " unlimited" : ""));
    make("Z50159-20C", each.version);
    camera_options options = default_camera_options();
    if (each.unlimited) options.m_flags6 |= camera_flags6::unlimited_camera_features;
    ASSERT_TRUE(identify(&options).succeeded());
    uint32_t caps = 0;
    EXPECT_EQ(m_view->get_coolerfan_caps(caps).code(), each.hidden ? ZYRAERR_NOTSUPPORT : ZYRA_OK);
    EXPECT_EQ(m_view->get_lutenable_caps(caps).code(), each.hidden ? ZYRAERR_NOTSUPPORT : ZYRA_OK);
    EXPECT_EQ(m_view->get_hdrmode_caps(caps).code(), ZYRAERR_NOTSUPPORT);  // the camera has none
    EXPECT_EQ(m_view->has_lut(), !each.hidden);
    EXPECT_EQ(m_view->has_conversion_factor(), !each.hidden);
    EXPECT_EQ(m_view->has_conversion_factor2(), !each.hidden);
  }
}

// Without SENSOR READOUT TIME and EXPOSURE DELAY an early camera reads four lines at a time with
// two more, and waits two lines; a later type says nothing of either.
TEST_F(coax_view_test, an_early_camera_times_its_readout_in_lines) {
  make("Z50159-20C", "1.05");
  ASSERT_TRUE(identify().succeeded());
  ASSERT_EQ(m_view->get_cameratype(), gen2_camera_type::z50159_early);
  const double line = m_view->get_frameinterval_scale();
  double readout = 0;
  ASSERT_TRUE(m_view->get_sensor_readout_time(readout));
  EXPECT_DOUBLE_EQ(readout, (2048 / 4 + 2) * line);
  double delay = 0;
  ASSERT_TRUE(m_view->get_exposuredelay(delay));
  EXPECT_DOUBLE_EQ(delay, 2 * line);
  make("Z50159-20C", "1.20");
  ASSERT_TRUE(identify().succeeded());
  EXPECT_FALSE(m_view->get_sensor_readout_time(readout));
  EXPECT_FALSE(m_view->get_exposuredelay(delay));
}

// The early camera's own exposure delay, two lines, is what its invalid exposure period shows; the
// global exposure of a rolling camera waits the readout too when running free with a long exposure.
TEST_F(coax_view_test, an_early_camera_shows_its_own_exposure_delay) {
  make("Z50159-20C", "1.05");
  ASSERT_TRUE(identify().succeeded());
  const double line = m_view->get_frameinterval_scale();
  const double readout = (2048 / 4 + 2) * line;
  zyra_property& rolling = m_view->property_at(prop_index::timing_exposure);
  rolling.set_attribute(iidc2_attr::readable);
  const int32_t exposures[] = {propvalue::timing_exposure::rolling};
  rolling.set_valuelist(exposures);
  m_view->update_timing_properties(true, true);
  const zyra_property& invalid = m_view->property_at(prop_index::timing_invalid_exposure_period);
  const zyra_property& global = m_view->property_at(prop_index::timing_global_exposure_delay);
  EXPECT_DOUBLE_EQ(invalid.get_max(), 2 * line);
  EXPECT_DOUBLE_EQ(invalid.get_value(), 2 * line);
  EXPECT_DOUBLE_EQ(global.get_max(), 2 * line + readout);
}

// A property the test gives a value, as its group would.
void give(zyra_property& property, double value, flags<prop_attr> access = iidc2_attr::read_write) {
  property.set_attribute(access);
  property.set_range(0, 1e6, 0);
  property.set_value(value);
}

// Running free, the pre-sync delay covers the lines the frame interval leaves beyond the pre-sync
// lines (one on the early cameras, two on the later), exposure and readout; the early camera's
// readout is its own line count.
TEST_F(coax_view_test, the_presync_delay_covers_what_the_frame_interval_leaves) {
  struct row {
    const char* version;
    double extraLines;
    double readoutLines;
  };
  const row rows[] = {{"1.05", 1, 2048 / 4 + 2}, {"1.20", 2, 0}};
  for (const row& each : rows) {
    SCOPED_TRACE(each.version);
    make("Z50159-20C", each.version);
    ASSERT_TRUE(identify().succeeded());
    ASSERT_EQ(m_view->open(&m_owner).code(), ZYRA_OK);
    give(m_view->property_at(prop_index::sensor_mode), propvalue::sensor_mode::progressive);
    give(m_view->property_at(prop_index::trigger_source), 1);  // INTERNAL
    give(m_view->property_at(prop_index::exposure_time), 0.01);
    const double line = m_view->get_frameinterval_scale();
    ASSERT_GT(line, 0);
    // 100.5 lines beyond the frame: 101 lines of delay.
    const double interval = (each.extraLines + 100.5 + each.readoutLines) * line + 0.01;
    zyra_property& frameInterval = m_view->property_at(prop_index::internal_frame_interval);
    give(frameInterval, interval);
    EXPECT_EQ(m_view->apply_prehsync(frameInterval, interval).code(), ZYRA_OK);
    EXPECT_EQ(camera().value_of("OUTPUT PREHSYNC DELAY NUMBER"), 101u);
    gen2_range range;
    ASSERT_TRUE(m_view->get_frameinterval_range(range));
    EXPECT_DOUBLE_EQ(range.minimum, (each.extraLines + each.readoutLines) * line + 0.01);
    EXPECT_DOUBLE_EQ(range.maximum, (each.extraLines + 4000 + each.readoutLines) * line + 0.01);
    m_view->close(true).ignore();
  }
}

// Where the host cannot set the frame interval, a later camera offers ACQUISITION FRAME INTERVAL's
// limits: 1 ms to 10 s.
TEST_F(coax_view_test, a_fixed_frame_interval_takes_the_cameras_limits) {
  make("Z50159-20C", "1.20");
  ASSERT_TRUE(identify().succeeded());
  gen2_range range;
  ASSERT_TRUE(m_view->get_frameinterval_range(range));
  EXPECT_DOUBLE_EQ(range.minimum, 0.001);
  EXPECT_DOUBLE_EQ(range.maximum, 10);
}

}  // namespace
}  // namespace zyra
