// The coaxial view's binning and subarray, readout speed, cooling, trigger and exposure groups
// against the simulated coaxial cameras: what a set writes, what the refresh shows of the camera,
// and where the coaxial camera differs from the USB 3 one.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../gen1/iidc2_view_fixture.h"
#include "iidc2/gen2/coax_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

class groups_view : public viewiidc2coax {
 public:
  using viewbase::m_changes;
  using viewbase::m_opening;
  using viewbase::update_properties;
  using viewiidc2base::property_at;
  using viewiidc2coax::m_featureQuirks;
};

class coax_groups_test : public ::testing::Test {
 protected:
  void open(const sim::iidc2_model& model, const char* modelText = nullptr) {
    m_grabber = std::make_unique<test::iidc2_grabber>(model);
    if (modelText != nullptr) m_grabber->modelText = modelText;
    prepare(*m_grabber);
    m_view = std::make_unique<groups_view>();
    ASSERT_TRUE(m_view->attach_grabber(m_grabber.get(), nullptr));
    ASSERT_TRUE(m_view->open_camera(m_options).succeeded());
    ASSERT_EQ(m_view->open(&m_owner).code(), ZYRA_OK);
  }
  void open(const char* row) {
    const sim::iidc2_model* model = sim::find_iidc2_row(row);
    ASSERT_NE(model, nullptr) << row;
    open(*model);
  }
  void TearDown() override {
    if (m_view != nullptr && m_view->is_open(false, nullptr)) m_view->close(true).ignore();
  }
  zyra_property& at(uint32_t index) { return m_view->property_at(index); }
  int32_t set(uint32_t index, double value) {
    return m_view->prop_setvalue(at(index).get_id(), value, 0, false).code();
  }
  void refresh(flags<prop_group> groups) {
    m_view->m_changes.raise(groups);
    ASSERT_EQ(m_view->update_properties().code(), ZYRA_OK);
  }
  sim::iidc2_camera& camera() { return m_grabber->camera; }

  camera_options m_options = default_camera_options();
  std::function<void(test::iidc2_grabber&)> prepare = [](test::iidc2_grabber&) {};
  std::unique_ptr<test::iidc2_grabber> m_grabber;
  test::counting_owner m_owner;
  std::unique_ptr<groups_view> m_view;
};

// A binning reaches both factors and the area-like mode records; while the subarray is on, the
// camera's rectangle follows in the new binned pixels.
TEST_F(coax_groups_test, a_binning_writes_both_factors_and_sends_the_subarray_again) {
  open("Z50183-20C");
  ASSERT_EQ(set(prop_index::subarray_mode, propvalue::off_on::on), ZYRA_OK);
  ASSERT_EQ(set(prop_index::subarray_hsize, 1024), ZYRA_OK);
  ASSERT_EQ(set(prop_index::subarray_hpos, 512), ZYRA_OK);
  EXPECT_EQ(camera().rect_of("IMAGE SIZE"), (std::array<uint32_t, 4>{512, 1024, 0, 2048}));
  ASSERT_EQ(set(prop_index::binning, 2), ZYRA_OK);
  EXPECT_EQ(camera().value_of("BINNING HORIZONTAL"), 2u);
  EXPECT_EQ(camera().value_of("BINNING VERTICAL"), 2u);
  EXPECT_EQ(camera().rect_of("IMAGE SIZE"), (std::array<uint32_t, 4>{256, 512, 0, 1024}));
  for (size_t record : {0u, 3u, 6u}) EXPECT_EQ(m_view->mode_record(record).verticalBinning, 2) << record;
  for (size_t record : {1u, 2u, 5u, 7u}) EXPECT_EQ(m_view->mode_record(record).verticalBinning, 1) << record;
  EXPECT_EQ(m_view->mode_record(0).area[1], 1024);
}

// The value already held writes nothing; a camera that refuses the
// rectangle leaves the property as it was.
TEST_F(coax_groups_test, an_unchanged_or_refused_subarray_leaves_camera_and_property) {
  open("Z50183-20C");
  ASSERT_EQ(set(prop_index::subarray_mode, propvalue::off_on::on), ZYRA_OK);
  camera().clear_log();
  EXPECT_EQ(set(prop_index::subarray_hsize, at(prop_index::subarray_hsize).get_value()), ZYRA_OK);
  EXPECT_TRUE(camera().writes_of("IMAGE SIZE").empty());
  camera().inject_faults("IMAGE SIZE:write:1");
  EXPECT_NE(set(prop_index::subarray_hsize, 1024), ZYRA_OK);
  EXPECT_EQ(at(prop_index::subarray_hsize).get_value(), 2048);
  EXPECT_EQ(camera().rect_of("IMAGE SIZE")[1], 2048u);
}

// The coaxial camera's tall binnings show as 102 and 104; any other uneven pair as 1.
TEST_F(coax_groups_test, binning_shows_the_cameras_pair) {
  open("Z50183-20C");
  const struct {
    uint32_t h;
    uint32_t v;
    double shown;
  } rows[] = {{1, 1, 1}, {2, 2, 2}, {4, 4, 4}, {1, 2, 102}, {1, 4, 104}, {2, 4, 1}, {4, 2, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    camera().set_value("BINNING HORIZONTAL", row.h);
    camera().set_value("BINNING VERTICAL", row.v);
    refresh(prop_group::subarray);
    EXPECT_EQ(at(prop_index::binning).get_value(), row.shown);
  }
}

// In ROI switching the camera's areas decide: the subarray is the camera's, times the binning,
// and the host sets none of it.
TEST_F(coax_groups_test, roi_switching_shows_the_cameras_area_and_offers_only_on) {
  prepare = [](test::iidc2_grabber& grabber) { grabber.camera.set_value("IMAGE FORMAT SELECTOR", 65); };
  open("Z50183-20C");
  camera().set_value("BINNING HORIZONTAL", 2);
  camera().set_value("BINNING VERTICAL", 2);
  refresh(prop_group::subarray);
  const std::array<uint32_t, 4> rect = camera().rect_of("IMAGE SIZE");
  EXPECT_EQ(at(prop_index::subarray_hsize).get_value(), 2.0 * rect[1]);
  EXPECT_EQ(at(prop_index::subarray_vsize).get_value(), 2.0 * rect[3]);
  for (uint32_t index :
       {prop_index::subarray_hpos, prop_index::subarray_hsize, prop_index::subarray_vpos, prop_index::subarray_vsize}) {
    EXPECT_FALSE(at(index).is_writable()) << index;
  }
  EXPECT_TRUE(at(prop_index::subarray_mode).is_validvalue(propvalue::off_on::on));
  EXPECT_FALSE(at(prop_index::subarray_mode).is_validvalue(propvalue::off_on::off));
  EXPECT_TRUE(at(prop_index::subarray_hpos).get_attribute().has(prop_attr::effective));
}

// READOUT SPEED is the register value; a substituted model shows its two speeds as 1 and 2 and
// writes the two its open kept.
TEST_F(coax_groups_test, readout_speed_writes_the_register_of_its_speed) {
  sim::iidc2_model model = *sim::find_iidc2_row("Z50159-60-50P");
  model.readoutSpeeds = {1, 2, 3};
  open(model);
  EXPECT_EQ(at(prop_index::readout_speed).get_max(), 3);
  ASSERT_EQ(set(prop_index::readout_speed, 1), ZYRA_OK);
  EXPECT_EQ(camera().value_of("READOUT SPEED"), 1u);
  EXPECT_NE(set(prop_index::readout_speed, 4), ZYRA_OK);
  EXPECT_EQ(camera().value_of("READOUT SPEED"), 1u);

  model.softwareDipsw = true;
  prepare = [](test::iidc2_grabber& grabber) {
    grabber.camera.set_value("SOFTWARE DIPSW ALL", 0x8000);
    grabber.camera.set_value("READOUT SPEED", 3);
  };
  open(model, "Z50169-20C");
  const zyra_property& speed = at(prop_index::readout_speed);
  EXPECT_EQ(speed.get_min(), 1);
  EXPECT_EQ(speed.get_max(), 2);
  EXPECT_EQ(speed.get_step(), 1);
  EXPECT_EQ(speed.get_default(), 2);  // it opened at its fast speed
  EXPECT_EQ(speed.get_value(), 2);
  ASSERT_EQ(set(prop_index::readout_speed, 1), ZYRA_OK);
  EXPECT_EQ(camera().value_of("READOUT SPEED"), 2u);  // the fastest but one
  ASSERT_EQ(set(prop_index::readout_speed, 2), ZYRA_OK);
  EXPECT_EQ(camera().value_of("READOUT SPEED"), 3u);
}

// An air-cooled camera of the family offers no cooler choice; a water-cooled one does, and its
// cooler is set as the USB camera's is.
TEST_F(coax_groups_test, the_cooler_list_follows_the_cooler_type) {
  open("Z50159-20C");
  ASSERT_TRUE(at(prop_index::sensor_cooler).is_writable());
  ASSERT_EQ(set(prop_index::sensor_cooler, propvalue::sensor_cooler::max), ZYRA_OK);
  EXPECT_EQ(camera().value_of("COOLING SWITCH"), 2u);

  prepare = [](test::iidc2_grabber& grabber) { grabber.camera.set_value("COOLER TYPE", 0); };
  open("Z50159-20C");
  EXPECT_FALSE(at(prop_index::sensor_cooler).is_writable());
}

// The coaxial camera's exposure grid is its EXPOSURE TIME range in whole microseconds from 10 us,
// whatever EXPOSURE TIME OFFSET it reports: a query rounds onto 10 us, 11 us, ...
TEST_F(coax_groups_test, a_queried_exposure_rounds_onto_the_grid_without_the_offset) {
  sim::iidc2_model model = *sim::find_iidc2_row("Z50183-20C");
  model.exposureOffsetMicros = 3;
  open(model);
  const struct {
    double candidate;
    double value;
  } rows[] = {{5e-6, 10e-6}, {20.5e-6, 21e-6}, {30.2e-6, 31e-6}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.candidate);
    double value = row.candidate;
    ASSERT_EQ(m_view->query_exposure_value(at(prop_index::exposure_time), value, 0).code(), ZYRA_OK);
    EXPECT_NEAR(value, row.value, 1e-12);
  }
}

// The LUT of a camera whose early firmware's limits the host lifted: the open shows the camera's
// mode, and a host's mode and page reach LUT ENABLE and LUT BANK SELECTOR.
TEST_F(coax_groups_test, the_lut_mode_and_page_reach_the_camera) {
  m_options.m_flags6 |= camera_flags6::unlimited_camera_features;
  open("Z50159-20C");
  ASSERT_TRUE(at(prop_index::intensity_lut_mode).is_readable());
  EXPECT_EQ(at(prop_index::intensity_lut_mode).get_int(), propvalue::intensity_lut_mode::through);
  EXPECT_FALSE(at(prop_index::intensity_lut_page).is_effective());
  ASSERT_EQ(set(prop_index::intensity_lut_mode, propvalue::intensity_lut_mode::page), ZYRA_OK);
  EXPECT_EQ(camera().value_of("LUT ENABLE"), 1u);
  ASSERT_EQ(m_view->update_properties().code(), ZYRA_OK);
  EXPECT_TRUE(at(prop_index::intensity_lut_page).is_effective());
  ASSERT_EQ(set(prop_index::intensity_lut_page, 3), ZYRA_OK);
  EXPECT_EQ(camera().value_of("LUT BANK SELECTOR"), 2u);  // pages 1 to 4 are banks 0 to 3
}

// On firmware with the high-dynamic-range switch a LUT mode change puts the image format and the
// gains out of date, in values and attributes; elsewhere it puts nothing out of date.
TEST_F(coax_groups_test, a_lut_mode_change_marks_format_and_gain_only_on_hdr_firmware) {
  m_options.m_flags6 |= camera_flags6::unlimited_camera_features;
  open("Z50159-20C");
  constexpr flags<prop_group> k_marked = prop_group::image_format | prop_group::contrast_gain;
  for (const bool hdrFirmware : {false, true}) {
    SCOPED_TRACE(hdrFirmware ? "hdr firmware" : "other firmware");
    m_view->m_featureQuirks.set(coax_feature_quirk::hdr_firmware, hdrFirmware);
    ASSERT_EQ(m_view->update_properties().code(), ZYRA_OK);
    ASSERT_EQ(m_view->set_intensitylut(&at(prop_index::intensity_lut_mode), propvalue::intensity_lut_mode::page).code(),
              ZYRA_OK);
    const group_changes changes = m_view->m_changes.peek();
    EXPECT_EQ((changes.values & k_marked).value() == k_marked.value(), hdrFirmware);
    EXPECT_EQ((changes.attributes & k_marked).value() == k_marked.value(), hdrFirmware);
  }
}

// A camera with a software start of its own offers only NORMAL and START while it runs a software
// trigger, and its start counts for no activation.
TEST_F(coax_groups_test, the_own_software_types_offer_normal_and_start_and_a_start_no_activation) {
  namespace source = propvalue::trigger_source;
  namespace mode = propvalue::trigger_mode;
  open("Z50183-20C");
  ASSERT_EQ(set(prop_index::trigger_source, source::software), ZYRA_OK);
  EXPECT_EQ(camera().value_of("TRIGGER SOURCE"), 125u);
  refresh(prop_group::trigger);
  EXPECT_TRUE(at(prop_index::trigger_mode).is_validvalue(mode::start));
  EXPECT_FALSE(at(prop_index::trigger_mode).is_validvalue(mode::sequential));
  EXPECT_TRUE(at(prop_index::trigger_active).is_effective());
  ASSERT_EQ(set(prop_index::trigger_mode, mode::start), ZYRA_OK);
  EXPECT_EQ(camera().value_of("TRIGGER SEQUENCE"), 126u);
  refresh(prop_group::trigger);
  EXPECT_EQ(at(prop_index::trigger_mode).get_int(), mode::start);
  EXPECT_FALSE(at(prop_index::trigger_active).is_effective());
}

// A camera with a software source of its own shows a software trigger through either of its
// software sources as the interface.
TEST_F(coax_groups_test, both_software_sources_read_back_as_the_interface_connector) {
  open("Z50183-20C");
  for (const uint32_t wired : {125u, 64u}) {
    SCOPED_TRACE(wired);
    camera().set_value("TRIGGER MODE", 1);
    camera().set_value("TRIGGER SEQUENCE", 0);
    camera().set_value("TRIGGER SOURCE", wired);
    refresh(prop_group::trigger);
    ASSERT_EQ(at(prop_index::trigger_source).get_int(), propvalue::trigger_source::software);
    EXPECT_EQ(at(prop_index::trigger_connector).get_int(), propvalue::trigger_connector::interface_);
  }
}

// A full refresh shows what the camera's combined type leaves open as the property's default,
// which also becomes what the host asked for; a combination the view does not know keeps the source.
TEST_F(coax_groups_test, a_full_refresh_gives_what_the_trigger_type_leaves_open_its_default) {
  namespace source = propvalue::trigger_source;
  namespace mode = propvalue::trigger_mode;
  namespace active = propvalue::trigger_active;
  open("Z50159-20C");
  zyra_property& src = at(prop_index::trigger_source);
  zyra_property& md = at(prop_index::trigger_mode);
  zyra_property& act = at(prop_index::trigger_active);
  ASSERT_TRUE(md.is_readable());
  ASSERT_TRUE(act.is_readable());
  const auto shows = [](const zyra_property& p, double value) {
    EXPECT_EQ(p.get_value(), value) << p.get_name();
    EXPECT_EQ(p.get_aux_value(), value) << p.get_name();
  };
  struct row {
    const char* name;
    uint32_t triggered;
    uint32_t sequence;
    uint32_t connector;
    int32_t source;
    int32_t mode;  // 0: the default
  };
  const row rows[] = {
      {"an external start", 1, 126, 0, source::external, mode::start},
      {"free running", 0, 0, 0, source::internal, 0},
      {"a level trigger through the interface", 1, 1, 64, source::external, 0},
  };
  for (const row& each : rows) {
    SCOPED_TRACE(each.name);
    for (auto [p, v] :
         {std::pair{&src, source::external}, std::pair{&md, mode::sequential}, std::pair{&act, active::level}}) {
      p->set_value(v, 0, true);
      p->set_aux_value(v);
    }
    camera().set_value("TRIGGER MODE", each.triggered);
    camera().set_value("TRIGGER SEQUENCE", each.sequence);
    camera().set_value("TRIGGER SOURCE", each.connector);
    m_view->m_opening = true;
    refresh(prop_group::trigger);
    m_view->m_opening = false;
    shows(src, each.source);
    shows(md, each.mode != 0 ? each.mode : md.get_default());
    shows(act, act.get_default());
  }
}

// A camera that counts EXPOSURE TIME OFFSET in its exposure is told the host's exposure less it, and
// shows the host's again.
TEST_F(coax_groups_test, an_exposure_reaches_the_camera_less_its_offset) {
  sim::iidc2_model model = *sim::find_iidc2_row("Z50183-20C");
  model.exposureOffsetMicros = 3;
  open(model);
  ASSERT_EQ(set(prop_index::exposure_time, 0.02), ZYRA_OK);
  EXPECT_EQ(camera().value_of("EXPOSURE TIME"), 19997u);
  refresh(prop_group::exposure);
  EXPECT_NEAR(at(prop_index::exposure_time).get_value(), 0.02, 1e-12);
}

// A level trigger brings its own exposure: the host's is kept and reaches the camera only once a
// trigger lets the camera expose for it.
TEST_F(coax_groups_test, an_exposure_under_a_level_trigger_is_kept_without_a_write) {
  open("Z50159-20C");
  const uint32_t before = camera().value_of("EXPOSURE TIME");
  ASSERT_EQ(set(prop_index::trigger_source, propvalue::trigger_source::external), ZYRA_OK);
  ASSERT_EQ(set(prop_index::trigger_active, propvalue::trigger_active::level), ZYRA_OK);
  ASSERT_EQ(set(prop_index::exposure_time, 0.03), ZYRA_OK);
  EXPECT_EQ(camera().value_of("EXPOSURE TIME"), before);
  EXPECT_NEAR(at(prop_index::exposure_time).get_value(), 0.03, 1e-12);
  EXPECT_TRUE(m_view->m_changes.peek().values.has(prop_group::exposure));
}

}  // namespace
}  // namespace zyra
