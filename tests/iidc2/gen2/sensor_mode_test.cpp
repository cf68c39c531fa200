// The sensor mode group of the second-generation views against the simulated cameras: each mode
// writes its image format and gets back what that mode keeps for itself, SELECTED LINES sends its
// mask of abandoned lines first or is refused with the mode left as it was, and the restore that
// both IIDC2 generations share puts a refused value back and still goes on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../gen1/iidc2_view_fixture.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/mode_settings.h"
#include "iidc2/common/view_directions.h"
#include "iidc2/gen2/coax_view.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

namespace sensor = propvalue::sensor_mode;

constexpr uint32_t k_sensorMode = 0x00400210;
constexpr uint32_t k_binning = 0x00401110;
constexpr uint32_t k_subarrayHpos = 0x00402110;
constexpr uint32_t k_subarrayHsize = 0x00402120;
constexpr uint32_t k_subarrayMode = 0x00402150;
constexpr uint32_t k_triggerSource = 0x00100110;
constexpr uint32_t k_triggerActive = 0x00100120;
constexpr uint32_t k_exposureTime = 0x001F0110;
constexpr uint32_t k_readoutDirection = 0x00400130;
constexpr uint32_t k_lineBundleHeight = 0x00400250;
constexpr uint32_t k_selectedLineCount = 0x00440010;
constexpr uint32_t k_selectedVpos = 0x441000;
constexpr uint32_t k_selectedVsize = 0x442000;
constexpr uint32_t k_arrayStep = 0x10;

template <class base>
class open_view : public base {
 public:
  using base::get_triggertype;
  using viewiidc2base::property_at;
  void set_sensor_height(int32_t lines) { this->m_sensorHeight = lines; }
};

template <class view>
class opened {
 public:
  explicit opened(const char* row) {
    const sim::iidc2_model* model = sim::find_iidc2_row(row);
    EXPECT_NE(model, nullptr) << row;
    grabber = std::make_unique<test::iidc2_grabber>(*model);
    it = std::make_unique<view>();
    EXPECT_TRUE(it->attach_grabber(grabber.get(), nullptr));
    EXPECT_TRUE(it->open_camera(default_camera_options()).succeeded());
    EXPECT_EQ(it->open(&owner).code(), ZYRA_OK);
  }
  ~opened() {
    if (it->is_open(false, nullptr)) it->close(true).ignore();
  }
  int32_t set(uint32_t id, double value) { return it->prop_setvalue(id, value, 0, false).code(); }
  double get(uint32_t id) {
    double value = -1;
    EXPECT_EQ(it->prop_getvalue(id, value, 0, true).code(), ZYRA_OK) << std::hex << id;
    return value;
  }
  sim::iidc2_camera& camera() { return grabber->camera; }
  uint32_t format() { return camera().value_of("IMAGE FORMAT SELECTOR"); }

  std::unique_ptr<test::iidc2_grabber> grabber;
  test::counting_owner owner;
  std::unique_ptr<view> it;
};

using usb_camera = opened<open_view<viewiidc2usb>>;
using coax_camera = opened<open_view<viewiidc2coax>>;

// A camera with AREA, PROGRESSIVE, the two formats of two image areas and SELECTED LINES.
constexpr const char* k_usbRow = "Z50183-20UP";

TEST(gen2_sensor_mode, each_usb_mode_selects_its_image_format) {
  usb_camera cam(k_usbRow);
  const zyra_property& mode = cam.it->property_at(prop_index::sensor_mode);
  for (int32_t offered :
       {sensor::area, sensor::selected_lines, sensor::progressive, sensor::split_view, sensor::dual_light_sheet}) {
    EXPECT_TRUE(mode.is_validvalue(offered)) << offered;
  }
  // LINE is not among the camera's formats.
  EXPECT_FALSE(mode.is_validvalue(sensor::line));
  struct row {
    int32_t mode;
    uint32_t selector;
  };
  const row rows[] = {{sensor::progressive, 16},
                      {sensor::selected_lines, 22},
                      {sensor::split_view, 18},
                      {sensor::dual_light_sheet, 17},
                      {sensor::area, 0}};
  for (const row& each : rows) {
    SCOPED_TRACE(each.mode);
    ASSERT_EQ(cam.set(k_sensorMode, each.mode), ZYRA_OK);
    EXPECT_EQ(cam.format(), each.selector);
    EXPECT_EQ(cam.get(k_sensorMode), each.mode);
  }
  // The same mode again writes nothing.
  cam.camera().clear_log();
  EXPECT_EQ(cam.set(k_sensorMode, sensor::area), ZYRA_OK);
  EXPECT_TRUE(cam.camera().writes_of("IMAGE FORMAT SELECTOR").empty());
}

// AREA keeps a 2 x 2 binning and a window 1024 wide from pixel 512, PROGRESSIVE reads the whole
// sensor unbinned; each mode keeps its own trigger activation (a level trigger set in PROGRESSIVE
// leaves AREA on the edge), and each switch sends the host's exposure of 50 ms again, less the
// camera's offset of 3 us.
TEST(gen2_sensor_mode, a_mode_gets_back_its_own_binning_subarray_trigger_and_exposure) {
  usb_camera cam(k_usbRow);
  ASSERT_EQ(cam.set(k_binning, 2), ZYRA_OK);
  ASSERT_EQ(cam.set(k_subarrayMode, propvalue::off_on::on), ZYRA_OK);
  ASSERT_EQ(cam.set(k_subarrayHsize, 1024), ZYRA_OK);
  ASSERT_EQ(cam.set(k_subarrayHpos, 512), ZYRA_OK);
  ASSERT_EQ(cam.set(k_exposureTime, 0.05), ZYRA_OK);
  const std::vector<uint32_t> exposureSent = {50000 - 3};
  int32_t type = 0;

  cam.camera().clear_log();
  ASSERT_EQ(cam.set(k_sensorMode, sensor::progressive), ZYRA_OK);
  EXPECT_EQ(cam.camera().value_of("BINNING HORIZONTAL"), 1u);
  EXPECT_EQ(cam.camera().rect_of("IMAGE SIZE"), (std::array<uint32_t, 4>{0, 2048, 0, 2048}));
  EXPECT_EQ(cam.camera().writes_of("EXPOSURE TIME"), exposureSent);
  ASSERT_EQ(cam.set(k_triggerSource, propvalue::trigger_source::external), ZYRA_OK);
  ASSERT_EQ(cam.set(k_triggerActive, propvalue::trigger_active::level), ZYRA_OK);
  ASSERT_TRUE(cam.it->get_triggertype(type).succeeded());
  EXPECT_EQ(type, iidc2_trigger_type::external_level);

  cam.camera().clear_log();
  ASSERT_EQ(cam.set(k_sensorMode, sensor::area), ZYRA_OK);
  EXPECT_EQ(cam.get(k_binning), 2);
  EXPECT_EQ(cam.get(k_subarrayMode), propvalue::off_on::on);
  EXPECT_EQ(cam.get(k_subarrayHsize), 1024);
  EXPECT_EQ(cam.get(k_subarrayHpos), 512);
  EXPECT_EQ(cam.camera().value_of("BINNING HORIZONTAL"), 2u);
  EXPECT_EQ(cam.camera().rect_of("IMAGE SIZE"), (std::array<uint32_t, 4>{256, 512, 0, 1024}));
  ASSERT_TRUE(cam.it->get_triggertype(type).succeeded());
  EXPECT_EQ(type, iidc2_trigger_type::external_edge);
  EXPECT_EQ(cam.camera().writes_of("EXPOSURE TIME"), exposureSent);
}

// READOUT DIRECTION offers FORWARD and BACKWARD in PROGRESSIVE, BACKWARD written as register value
// 1, and DIVERGE alone in AREA; BY TRIGGER is no value the camera takes, listed or not.
TEST(gen2_sensor_mode, readout_direction_follows_the_mode_and_each_view) {
  namespace direction = propvalue::readout_direction;
  usb_camera cam(k_usbRow);
  zyra_property& readout = cam.it->property_at(prop_index::readout_direction);
  EXPECT_FALSE(readout.is_writable());
  ASSERT_EQ(cam.set(k_sensorMode, sensor::progressive), ZYRA_OK);
  ASSERT_EQ(cam.set(k_readoutDirection, direction::backward), ZYRA_OK);
  EXPECT_EQ(cam.camera().value_of("READOUT DIRECTION"), 1u);
  EXPECT_EQ(cam.get(k_readoutDirection), direction::backward);
  EXPECT_EQ(cam.it->set_sensormode_property(readout, 0, direction::by_trigger).code(), ZYRAERR_INVALIDVALUE);
  // Even where the list takes BY TRIGGER, it has no direction type to write.
  readout.set_valuelist(std::vector<int32_t>{direction::forward, direction::backward, direction::by_trigger});
  cam.camera().clear_log();
  EXPECT_EQ(cam.it->set_sensormode_property(readout, 0, direction::by_trigger).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_TRUE(cam.camera().writes_of("READOUT DIRECTION").empty());
  EXPECT_EQ(cam.get(k_readoutDirection), direction::backward);

  // Back in AREA the camera offers its one direction there.
  ASSERT_EQ(cam.set(k_sensorMode, sensor::area), ZYRA_OK);
  EXPECT_EQ(cam.get(k_readoutDirection), direction::diverge);
  EXPECT_FALSE(readout.is_writable());
}

// A USB line camera runs LINE in image format type 1, register value 0; its line bundle is the
// image's height, and a height the camera refuses leaves the bundle as it was.
TEST(gen2_sensor_mode, a_usb_line_bundle_is_the_image_height) {
  usb_camera cam("Z50179-1");
  cam.camera().clear_log();
  ASSERT_EQ(cam.set(k_sensorMode, sensor::line), ZYRA_OK);
  EXPECT_EQ(cam.camera().writes_of("IMAGE FORMAT SELECTOR"), std::vector<uint32_t>{0});
  EXPECT_EQ(cam.get(k_sensorMode), sensor::line);
  const zyra_property& bundle = cam.it->property_at(prop_index::sensor_mode_line_bundle_height);
  ASSERT_TRUE(bundle.is_writable());
  ASSERT_EQ(cam.set(k_lineBundleHeight, 64), ZYRA_OK);
  EXPECT_EQ(cam.camera().rect_of("IMAGE SIZE")[3], 64u);
  EXPECT_EQ(cam.get(k_lineBundleHeight), 64);
  cam.camera().inject_faults("IMAGE SIZE:write:1");
  EXPECT_EQ(cam.set(k_lineBundleHeight, 32), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(cam.get(k_lineBundleHeight), 64);
  EXPECT_EQ(cam.camera().rect_of("IMAGE SIZE")[3], 64u);
}

// A coaxial camera is not told the bundle's height: the grabber cuts the lines, and the view keeps
// the height for it.
TEST(gen2_sensor_mode, a_coaxial_line_bundle_stays_with_the_grabber) {
  coax_camera cam("Z50183-20C");
  zyra_property& bundle = cam.it->property_at(prop_index::sensor_mode_line_bundle_height);
  bundle.set_longrange(8, 65536, 1);
  bundle.set_attribute(iidc2_attr::read_write);
  cam.camera().clear_log();
  ASSERT_EQ(cam.it->set_sensormode_property(bundle, 0, 256).code(), ZYRA_OK);
  EXPECT_EQ(bundle.get_value(), 256);
  EXPECT_EQ(cam.it->m_format6Buffer[viewiidc2coax::format6_lines_set], 256);
  EXPECT_TRUE(cam.camera().writes_of("IMAGE SIZE").empty());
}

class selected_lines : public ::testing::Test {
 protected:
  void regions(std::vector<std::array<int32_t, 2>> each) {
    ASSERT_EQ(cam.set(k_selectedLineCount, static_cast<double>(each.size())), ZYRA_OK);
    for (size_t i = 0; i < each.size(); ++i) {
      const auto at = static_cast<uint32_t>(i) * k_arrayStep;
      ASSERT_EQ(cam.set(k_selectedVpos + at, each[i][0]), ZYRA_OK) << i;
      ASSERT_EQ(cam.set(k_selectedVsize + at, each[i][1]), ZYRA_OK) << i;
    }
  }
  // The camera's mask of abandoned lines, one bit a line.
  std::vector<uint32_t> mask() {
    const uint64_t data = cam.camera().address_of("ABANDON QUADLETS") + 16;
    std::vector<uint32_t> words;
    for (uint64_t i = 0; i < 64; ++i) words.push_back(cam.camera().word(data + 4 * i));
    return words;
  }
  usb_camera cam{k_usbRow};
};

// Regions that touch are taken: lines 0 to 19 and 40 to 43 are read, every other line of the
// 2048 is abandoned, in 64 words.
TEST_F(selected_lines, the_mode_sends_the_mask_of_the_lines_not_read) {
  regions({{0, 10}, {10, 10}, {40, 4}});
  ASSERT_EQ(cam.set(k_sensorMode, sensor::selected_lines), ZYRA_OK);
  std::vector<uint32_t> expected(64, 0xFFFFFFFFu);
  expected[0] = 0xFFF00000u;
  expected[1] = 0xFFFFF0FFu;
  EXPECT_EQ(mask(), expected);
  EXPECT_EQ(cam.format(), 22u);
}

// Overlapping regions, and a mask the camera refuses, leave the camera in AREA.
TEST_F(selected_lines, a_mask_that_cannot_be_sent_leaves_the_mode) {
  const auto still_in_area = [this] {
    EXPECT_EQ(cam.get(k_sensorMode), sensor::area);
    EXPECT_EQ(cam.format(), 0u);
    EXPECT_TRUE(cam.camera().writes_of("IMAGE FORMAT SELECTOR").empty());
  };
  regions({{0, 10}, {9, 11}});
  cam.camera().clear_log();
  EXPECT_EQ(cam.set(k_sensorMode, sensor::selected_lines), ZYRAERR_INVALIDSELECTEDLINES);
  EXPECT_TRUE(cam.camera().writes_of("ABANDON QUADLETS").empty());
  still_in_area();

  regions({{0, 10}});
  cam.camera().clear_log();
  cam.camera().inject_faults("ABANDON QUADLETS:write:1");
  EXPECT_EQ(cam.set(k_sensorMode, sensor::selected_lines), ZYRAERR_CAMERAWRITEFAIL);
  still_in_area();
}

// The mask covers the sensor's lines, but never fewer than 256 nor more than 8064: a 100-line
// sensor sends 8 words, and a region past line 8064 of a taller sensor cannot be sent.
TEST_F(selected_lines, the_mask_length_is_bounded_by_256_and_8064_lines) {
  const uint64_t data = cam.camera().address_of("ABANDON QUADLETS") + 16;
  constexpr uint32_t k_untouched = 0x12345678u;
  cam.camera().set_word(data + 4 * 8, k_untouched);
  cam.it->set_sensor_height(100);
  regions({{0, 10}, {90, 10}});
  ASSERT_EQ(cam.set(k_sensorMode, sensor::selected_lines), ZYRA_OK);
  std::vector<uint32_t> expected(8, 0xFFFFFFFFu);
  expected[0] = 0xFFFFFC00u;  // lines 0 to 9
  expected[2] = 0x03FFFFFFu;  // 90 to 95
  expected[3] = 0xFFFFFFF0u;  // 96 to 99
  std::vector<uint32_t> sent = mask();
  sent.resize(8);
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(cam.camera().word(data + 4 * 8), k_untouched);

  ASSERT_EQ(cam.set(k_sensorMode, sensor::area), ZYRA_OK);
  cam.it->set_sensor_height(9000);
  const auto widen_and_set = [&](uint32_t index, double value) {
    zyra_property& element = cam.it->property_at(index);
    element.set_longrange(0, 9000, 1);
    element.set_value(value, 0, true);
  };
  widen_and_set(prop_index::selected_lines_vpos + 1, 8000);
  widen_and_set(prop_index::selected_lines_vsize + 1, 100);
  cam.camera().clear_log();
  EXPECT_EQ(cam.set(k_sensorMode, sensor::selected_lines), ZYRAERR_INVALIDSELECTEDLINES);
  EXPECT_EQ(cam.get(k_sensorMode), sensor::area);
  EXPECT_TRUE(cam.camera().writes_of("IMAGE FORMAT SELECTOR").empty());
}

// PHOTON NUMBER RESOLVING MODE keeps the host's request with its value, unless an override has
// locked the property: then the request stays as the override left it.
TEST(gen2_sensor_mode, an_override_lock_keeps_the_photon_resolving_request) {
  namespace off_on = propvalue::off_on;
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    usb_camera cam(k_usbRow);
    zyra_property& photon = cam.it->property_at(prop_index::photon_number_resolving_mode);
    photon.set_longrange(off_on::off, off_on::on, 1);
    photon.set_attribute(iidc2_attr::read_write);
    photon.set_value(off_on::on, 0, true);
    photon.set_aux_value(off_on::on, true);
    if (locked) photon.change_attribute2(prop_attr2::locked, {});
    ASSERT_EQ(cam.it->set_sensormode_property(photon, 0, off_on::off).code(), ZYRA_OK);
    EXPECT_EQ(cam.format(), 0u);
    EXPECT_EQ(photon.get_value(), off_on::off);
    EXPECT_EQ(photon.get_aux_value(), locked ? off_on::on : off_on::off);
  }
}

// AREA with PHOTON NUMBER RESOLVING MODE asked ON runs in the photon resolving format, which this
// camera lacks: the switch is refused and the camera stays in PROGRESSIVE.
TEST(gen2_sensor_mode, area_with_photon_resolving_asked_on_selects_its_format) {
  usb_camera cam(k_usbRow);
  ASSERT_EQ(cam.set(k_sensorMode, sensor::progressive), ZYRA_OK);
  zyra_property& photon = cam.it->property_at(prop_index::photon_number_resolving_mode);
  photon.set_attribute(iidc2_attr::readable);
  photon.set_aux_value(propvalue::off_on::on, true);
  cam.camera().clear_log();
  EXPECT_EQ(cam.set(k_sensorMode, sensor::area), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(cam.format(), 16u);
  EXPECT_EQ(cam.get(k_sensorMode), sensor::progressive);
  photon.set_aux_value(propvalue::off_on::off, true);
  ASSERT_EQ(cam.set(k_sensorMode, sensor::area), ZYRA_OK);
  EXPECT_EQ(cam.format(), 0u);
}

// ROI SWITCHING is the coaxial camera's format 65; leaving it gives the subarray back the values
// the host asked for, and TRIGGER SOURCE its choices.
TEST(gen2_sensor_mode, a_coaxial_camera_enters_and_leaves_roi_switching) {
  coax_camera cam("Z50183-20C");
  zyra_property& hsize = cam.it->property_at(prop_index::subarray_hsize);
  // The area mode keeps the host's subarray in its record; ROI switching shows its own areas.
  ASSERT_EQ(cam.set(k_subarrayHsize, 1024), ZYRA_OK);
  hsize.set_aux_value(1024);
  ASSERT_EQ(cam.set(k_sensorMode, sensor::roi_switching), ZYRA_OK);
  EXPECT_EQ(cam.format(), 65u);
  // Leaving it builds TRIGGER SOURCE's choices again from what the camera offers: its connector,
  // the interface and the free run, and no pulse generator.
  zyra_property& source = cam.it->property_at(prop_index::trigger_source);
  source.clear_valuelist();
  source.set_valuelist(std::vector<int32_t>{propvalue::trigger_source::internal});
  ASSERT_EQ(cam.set(k_sensorMode, sensor::area), ZYRA_OK);
  EXPECT_EQ(cam.format(), 0u);
  EXPECT_EQ(hsize.get_value(), 1024);
  for (int32_t offered : {propvalue::trigger_source::internal, propvalue::trigger_source::external,
                          propvalue::trigger_source::software}) {
    EXPECT_TRUE(source.is_validvalue(offered)) << offered;
  }
  EXPECT_FALSE(source.is_validvalue(propvalue::trigger_source::master_pulse));
}

// The restore both generations share: every value goes into its property before the camera is
// told, in the order binning, SUBARRAY MODE off, HSIZE, HPOS, VSIZE, VPOS, SUBARRAY MODE back, then
// the trigger; a refused HSIZE gets its value and request back and the rest still comes.
TEST(mode_restore, a_refused_value_is_put_back_and_the_rest_still_comes) {
  std::vector<zyra_property> properties(property_slot_count);
  for (uint32_t index : {prop_index::binning, prop_index::subarray_mode, prop_index::subarray_hpos,
                         prop_index::subarray_hsize, prop_index::subarray_vpos, prop_index::subarray_vsize}) {
    properties[index].set_longrange(0, 4096, 1);
    properties[index].set_value(3, 0, true);
    properties[index].set_aux_value(3, true);
  }
  properties[prop_index::subarray_mode].set_value(propvalue::off_on::on, 0, true);
  std::vector<std::string> applied;
  std::vector<int32_t> trigger;
  int32_t refreshes = 0;
  const auto name = [](uint32_t index) -> std::string {
    switch (index) {
      case prop_index::binning:
        return "binning";
      case prop_index::subarray_mode:
        return "mode";
      case prop_index::subarray_hpos:
        return "hpos";
      case prop_index::subarray_hsize:
        return "hsize";
      case prop_index::subarray_vpos:
        return "vpos";
      default:
        return "vsize";
    }
  };
  const auto index_of = [&](const zyra_property& p) { return static_cast<uint32_t>(&p - properties.data()); };
  const mode_restore_steps steps{.property = [&](uint32_t index) -> zyra_property& { return properties[index]; },
                                 .select_datatype = [](double) {},
                                 .apply_bits = [](double) {},
                                 .apply = [&](zyra_property& p, double value) -> result {
                                   applied.push_back(name(index_of(p)) + "=" + std::to_string(static_cast<int>(value)));
                                   return index_of(p) == prop_index::subarray_hsize ? result{ZYRAERR_INVALIDSUBARRAY}
                                                                                    : result{ZYRA_OK};
                                 },
                                 .apply_trigger =
                                     [&](int32_t s, int32_t m, int32_t a) {
                                       trigger = {s, m, a};
                                     },
                                 .raise = [](flags<prop_group>) {},
                                 .refresh = [&] { ++refreshes; }};
  iidc2formatinfo record{.verticalBinning = 2, .area = {8, 16, 24, 32}, .triggerSource = 2, .triggerActive = 2};
  restore_mode_settings(record, steps, k_firstGenerationRestore);
  EXPECT_EQ(applied,
            (std::vector<std::string>{"binning=2", "mode=1", "hsize=16", "hpos=8", "vsize=32", "vpos=24", "mode=2"}));
  EXPECT_EQ(properties[prop_index::subarray_hsize].get_value(), 3);
  EXPECT_EQ(properties[prop_index::subarray_hsize].get_aux_value(), 3);
  EXPECT_EQ(properties[prop_index::subarray_vpos].get_aux_value(), 24);
  EXPECT_EQ(trigger, (std::vector<int32_t>{2, 1, 2}));
  EXPECT_EQ(refreshes, 2);
  refreshes = 0;
  restore_mode_settings(record, steps, k_secondGenerationRestore);
  EXPECT_EQ(refreshes, 3);  // and once more after the binning
}

// Two views read each forward or backward; a type names the pair.
TEST(view_directions, a_direction_type_names_the_pair_of_views) {
  namespace direction = propvalue::readout_direction;
  for (int32_t type = 1; type <= 4; ++type) {
    const std::optional<iidc2_direction_pair> pair = direction_pair_of(type);
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(combined_direction_type(*pair), type);
  }
  EXPECT_EQ(combined_direction_type({direction::forward, direction::backward}), 3);
  EXPECT_FALSE(direction_pair_of(5).has_value());
  EXPECT_EQ(split_direction_type(std::nullopt).view2, direction::forward);
  EXPECT_FALSE(combined_direction_type({direction::forward, direction::diverge}).has_value());
}

}  // namespace
}  // namespace zyra
