// The USB feature camera's view against a bridge that answers its geometry block and its two
// features: what it refuses at creation, what it resets at open, the subarray steps, the exposure
// times a model skips, a gain the camera refuses, and the property level a channel key asks for.
#include "simpleviews/usb_feature_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../viewcore/test_grab.h"
#include "base/module_context.h"
#include "base/registry.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "viewcore/legacy_tables.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// The expected times are built from this same constant because the sent values are compared with
// plain equality, where a differently rounded sum would already fail.
constexpr double k_exposureStep = 0.0002;

// A USB bridge: a model text, a geometry block and the two features, whose writes it logs.
class usb_grabber : public test::scripted_grabber {
 public:
  // This default is one of the model texts for which 0.0052 is a skipped exposure time.
  std::string model = "Z50107-13";
  // Width, height and bits per pixel, copied into the request as one raw block, so their order
  // here is the order the view reads.
  int32_t geometry[3] = {1280, 1024, 12};
  // Returned after the geometry has been copied, so a failed read still leaves usable numbers in
  // the buffer and the view has to go by the result.
  int32_t geometryAnswer = ZYRA_OK;
  // The values run minimum, maximum, step, default. Open writes the last one back (0.01 and 100),
  // and a gain of 481 lies above the second.
  std::map<int32_t, grab_feature_attr> features{
      {IUSB_FEATURE_EXPOSURE,
       {.index = IUSB_FEATURE_EXPOSURE, .flags = 0, .values = {0.0002, 2.0, k_exposureStep, 0.01}}},
      {IUSB_FEATURE_GAIN, {.index = IUSB_FEATURE_GAIN, .flags = 0, .values = {0, 480, 1, 100}}},
  };
  // These start away from the defaults 0.01 and 100, so reading a default after open proves that
  // the reset reached the camera.
  std::map<int32_t, double> featureValues{{IUSB_FEATURE_EXPOSURE, 0.5}, {IUSB_FEATURE_GAIN, 7}};
  // Every feature write in the order it arrived, refused ones included.
  std::vector<std::pair<int32_t, double>> writes;
  // Lies below the attribute's maximum of 480, so a gain from 401 to 480 passes a range check
  // against the attribute and is still refused by the camera.
  int32_t refuseGainAbove = 400;

  // Answers the block requests the view needs and hands the rest to the scripted base. The header
  // is copied out first because the code in it tells whether the block may be treated as a
  // grab_block at all.
  result call_grabproc(void* block) override {
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    if (head.code != GRABREQ_GETBLOCK && head.code != GRABREQ_SETBLOCK) return scripted_grabber::call_grabproc(block);
    auto& request = *static_cast<grab_block*>(block);
    if (head.code == GRABREQ_SETBLOCK) {
      if (request.item != GRABITEM_IUSB_FEATURE_VALUE) return scripted_grabber::call_grabproc(block);
      grab_feature_value record{};
      std::memcpy(&record, request.data, sizeof record);
      // Logged before the refusal below, so a test can count attempts and tell a refused write
      // from one that was never sent.
      writes.emplace_back(record.index, record.value);
      // Returning here leaves featureValues alone, so the camera keeps its old gain.
      if (record.index == IUSB_FEATURE_GAIN && record.value > refuseGainAbove) return ZYRAERR_OUTOFRANGE;
      featureValues[record.index] = record.value;
      return ZYRA_OK;
    }
    switch (request.item) {
      case GRABSTR_MODEL:
        // strncpy fills the rest of the buffer with zeros, but writes no terminator when the text
        // is as long as request.length or longer.
        std::strncpy(static_cast<char*>(request.data), model.c_str(), static_cast<size_t>(request.length));
        return ZYRA_OK;
      case GRABITEM_USB_IMAGE_GEOMETRY:
        std::memcpy(request.data, geometry, sizeof geometry);
        return geometryAnswer;
      case GRABITEM_IUSB_FEATURE_ATTR: {
        grab_feature_attr record{};
        // The caller's record carries the index in and the whole attribute out, so it is copied
        // both ways. An index missing from the map makes at() throw.
        std::memcpy(&record, request.data, sizeof record);
        record = features.at(record.index);
        std::memcpy(request.data, &record, sizeof record);
        return ZYRA_OK;
      }
      case GRABITEM_IUSB_FEATURE_VALUE: {
        grab_feature_value record{};
        std::memcpy(&record, request.data, sizeof record);
        // Just the value is replaced; the index goes back as it came.
        record.value = featureValues.at(record.index);
        std::memcpy(request.data, &record, sizeof record);
        return ZYRA_OK;
      }
      default:
        return scripted_grabber::call_grabproc(block);
    }
  }
};

// Holds one scripted camera per test and a view on it. The members are destroyed in reverse order,
// so the view goes before the owner and the grabber whose addresses it was given.
class usb_feature_view : public ::testing::Test {
 protected:
  // The capture status fails by default, which stands for no prepared capture. A test that needs
  // one overrides this result and sets a status value.
  void SetUp() override { m_grabber.itemResults[GRABITEM_CAPTURE_STATUS] = ZYRAERR_NOTREADY; }
  // Runs after a failed assertion too, so the view may still be null here.
  void TearDown() override {
    if (m_view != nullptr) m_view->close(true).ignore();
  }
  // The view is left in m_view rather than returned, because the ASSERT macros need a function
  // that returns void.
  void open_view() {
    m_view = view_iusb_create(&m_grabber, nullptr);
    ASSERT_NE(m_view, nullptr);
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
  }
  // Takes a position from prop_index, whereas value() below takes a property id from prop_id; the
  // two numberings are not interchangeable.
  zyra_property& device(uint32_t index) { return *m_view->m_properties.device(index); }
  int32_t write(uint32_t index, double value) { return m_view->set_propertyvalue(&device(index), 0, value).code(); }
  // Starts from -1 so that a read which stores nothing cannot pass for a 0.
  double value(uint32_t id) {
    double read = -1;
    EXPECT_TRUE(m_view->prop_getvalue(id, read, 0, true).succeeded()) << std::hex << id;
    return read;
  }

  usb_grabber m_grabber;
  test::counting_owner m_owner;
  std::unique_ptr<viewbase> m_view;
};

TEST_F(usb_feature_view, gives_no_camera_for_a_geometry_it_cannot_size) {
  struct geometry_case {
    const char* what;
    int32_t width, height, bits, answer;
  };
  // In the third case each 12-bit pixel takes two bytes, so 65536 * 32768 * 2 = 4,294,967,296
  // bytes, which would wrap to 0 in 32 bits. The last case has a good geometry and fails by its
  // answer alone.
  const geometry_case cases[] = {
      {"no width", 0, 1024, 12, ZYRA_OK},
      {"negative height", 1280, -1, 12, ZYRA_OK},
      {"frame bytes beyond an int32", 65536, 32768, 12, ZYRA_OK},
      {"a failed read", 1280, 1024, 12, ZYRAERR_NOTSUPPORT},
  };
  for (const geometry_case& each : cases) {
    m_grabber.geometry[0] = each.width;
    m_grabber.geometry[1] = each.height;
    m_grabber.geometry[2] = each.bits;
    m_grabber.geometryAnswer = each.answer;
    EXPECT_EQ(view_iusb_create(&m_grabber, nullptr), nullptr) << each.what;
  }
  m_grabber.geometry[0] = 32768;  // 32768 x 32768 8-bit pixels still fit
  // At one byte per pixel the frame takes 32768 * 32767 = 1,073,709,056 bytes, below the int32
  // limit of 2,147,483,647.
  m_grabber.geometry[1] = 32767;
  m_grabber.geometry[2] = 8;
  m_grabber.geometryAnswer = ZYRA_OK;
  EXPECT_NE(view_iusb_create(&m_grabber, nullptr), nullptr);
}

TEST_F(usb_feature_view, open_resets_both_features_and_shows_the_full_frame_in_steps_of_eight) {
  open_view();
  // Guards the two index reads below. The count may be higher, but the exposure reset must come
  // first and the gain reset second.
  ASSERT_GE(m_grabber.writes.size(), 2u);
  EXPECT_EQ(m_grabber.writes[0], (std::pair<int32_t, double>{IUSB_FEATURE_EXPOSURE, 0.01}));
  EXPECT_EQ(m_grabber.writes[1], (std::pair<int32_t, double>{IUSB_FEATURE_GAIN, 100}));
  EXPECT_EQ(value(prop_id::exposure_time), 0.01) << "read back from the camera";
  EXPECT_EQ(value(prop_id::contrast_gain), 100);

  EXPECT_EQ(value(prop_id::image_width), 1280);
  EXPECT_EQ(value(prop_id::image_height), 1024);
  // 1280 pixels of 12 bits at two bytes each make 2560 bytes a row, and 1024 such rows make the
  // frame size checked next.
  EXPECT_EQ(value(prop_id::image_rowbytes), 2560);
  EXPECT_EQ(value(prop_id::buffer_framebytes), 2560 * 1024);
  EXPECT_EQ(value(prop_id::bit_per_channel), 12);
  EXPECT_EQ(value(prop_id::time_stamp_producer), propvalue::time_stamp_producer::zyra_module);
  EXPECT_EQ(m_view->m_datatype, legacy_datatype::mono16);
  EXPECT_EQ(value(prop_id::subarray_hsize), 1280);
  const zyra_property& hpos = device(prop_index::subarray_hpos);
  // The last position is 1272, which leaves room for the smallest subarray of 8 pixels.
  EXPECT_EQ(hpos.get_max(), 1280 - 8);
  EXPECT_EQ(hpos.get_step(), 8);
  const zyra_property& vsize = device(prop_index::subarray_vsize);
  EXPECT_EQ(vsize.get_min(), 8);
  EXPECT_EQ(vsize.get_step(), 8);
  // Only the sensor mode loses the access bits that its attribute word brings.
  EXPECT_FALSE(device(prop_index::sensor_mode).get_attribute().has_any(access_flags));
  // Comparing with the whole mask demands that every access bit is set, while has_any above
  // demands that none is.
  EXPECT_EQ(device(prop_index::binning).get_attribute() & access_flags, access_flags);
}

// One row cannot hold a step of 8, so the vertical size is pinned to 1 with step 0, while the
// horizontal axis still gets its steps.
TEST_F(usb_feature_view, a_single_row_keeps_its_vertical_limits) {
  m_grabber.geometry[1] = 1;
  open_view();
  const zyra_property& vsize = device(prop_index::subarray_vsize);
  EXPECT_EQ(vsize.get_min(), 1);
  EXPECT_EQ(vsize.get_max(), 1);
  EXPECT_EQ(vsize.get_step(), 0);
  EXPECT_EQ(device(prop_index::subarray_hsize).get_step(), 8) << "the horizontal axis is widened";
}

// What a requested exposure time reaches the camera as, by model.
TEST_F(usb_feature_view, steps_past_the_exposure_times_its_model_skips) {
  struct exposure_case {
    const char* model;
    double requested;
    double sent;
  };
  // The nearest double above a skipped time. It must go out unchanged, which a comparison with a
  // tolerance would not allow.
  const double justAbove = std::nextafter(0.0052, 1.0);
  // For 0.00515 the sum is 25.75 steps, rounded to 26, which is 0.0052; this model skips that, so
  // 0.0054 is sent. The -13A and -130 rows begin like -13 and skip nothing, so the whole model
  // text has to match, not its beginning.
  const exposure_case cases[] = {
      {"Z50107-13", 0.0052, 0.0052 + k_exposureStep},
      {"Z50107-13", 0.00515, 0.0052 + k_exposureStep},  // rounded up onto the grid first
      {"Z50107-13", 0.005, 0.005},
      {"Z50107-13", justAbove, justAbove},  // compared exactly
      {"Z50107-51", 0.0052, 0.0052 + k_exposureStep},
      {"Z50107-23", 0.0052, 0.0052},
      {"Z50107-23", 0.006, 0.006 + k_exposureStep},
      {"Z50107-13A", 0.0052, 0.0052},
      {"Z50107-130", 0.0052, 0.0052},
  };
  for (const exposure_case& each : cases) {
    // Set before the view is created, since each pass tests a new view for its own model.
    m_grabber.model = each.model;
    m_grabber.writes.clear();
    m_view = view_iusb_create(&m_grabber, nullptr);
    ASSERT_NE(m_view, nullptr);
    ASSERT_TRUE(m_view->open(&m_owner).succeeded());
    // Drops the two resets that open has just written, so the single write counted below is the
    // requested one.
    m_grabber.writes.clear();
    EXPECT_EQ(write(prop_index::exposure_time, each.requested), ZYRA_OK) << each.model << " " << each.requested;
    ASSERT_EQ(m_grabber.writes.size(), 1u);
    EXPECT_EQ(m_grabber.writes[0].first, IUSB_FEATURE_EXPOSURE);
    EXPECT_EQ(m_grabber.writes[0].second, each.sent) << each.model << " " << each.requested;
    EXPECT_EQ(value(prop_id::exposure_time), each.sent) << "the property shows what the camera took";
    // Closed by hand because the next pass replaces m_view; after the last pass TearDown closes
    // that view again.
    m_view->close(true).ignore();
  }
}

TEST_F(usb_feature_view, a_refused_gain_keeps_the_old_one_and_a_retry_is_sent_again) {
  open_view();
  m_grabber.writes.clear();
  // 450 is inside the advertised 0 to 480 and above the camera's own limit of 400, so it is sent
  // and comes back refused.
  EXPECT_EQ(write(prop_index::contrast_gain, 450), ZYRAERR_OUTOFRANGE);
  EXPECT_EQ(device(prop_index::contrast_gain).get_value(), 100);
  // Had the property kept 450 after the refusal, this call would look like no change and send
  // nothing; the two logged writes show that it was sent again.
  EXPECT_EQ(write(prop_index::contrast_gain, 450), ZYRAERR_OUTOFRANGE) << "not taken as unchanged";
  EXPECT_EQ(m_grabber.writes.size(), 2u);
  // 481 exceeds the maximum of 480 and is stopped in the view, hence the different error code and
  // the unchanged write count.
  EXPECT_EQ(write(prop_index::contrast_gain, 481), ZYRAERR_INVALIDPARAM) << "outside the camera's range";
  EXPECT_EQ(m_grabber.writes.size(), 2u) << "nothing sent for it";
  EXPECT_EQ(write(prop_index::contrast_gain, 300), ZYRA_OK);
  EXPECT_EQ(value(prop_id::contrast_gain), 300);
  EXPECT_EQ(m_grabber.featureValues[IUSB_FEATURE_GAIN], 300);
}

TEST_F(usb_feature_view, refuses_what_it_cannot_change) {
  open_view();
  // The cast is unchecked and relies on view_iusb_create having made a view_iusb; the setters
  // called below are reached through that type.
  auto& usb = static_cast<view_iusb&>(*m_view);
  EXPECT_EQ(usb.set_readoutspeed(1).code(), ZYRA_OK);
  EXPECT_EQ(usb.set_readoutspeed(2).code(), ZYRAERR_OUTOFRANGE);
  // The two trigger sources are refused with different codes, so a caller can tell a value that is
  // not supported from a property that cannot be written.
  EXPECT_EQ(write(prop_index::trigger_source, 2), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(write(prop_index::trigger_source, 1), ZYRAERR_NOTWRITABLE);
  EXPECT_EQ(usb.set_datatype(legacy_datatype::mono16).code(), ZYRA_OK);
  EXPECT_EQ(usb.set_datatype(legacy_datatype::mono8).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_EQ(write(prop_index::subarray_hpos, 3), ZYRAERR_INVALIDPARAM) << "off the 8-pixel grid";
  EXPECT_EQ(write(prop_index::subarray_hpos, 16), ZYRA_OK);

  // Overrides the failing status from SetUp. The next position, 24, is on the 8-pixel grid, so its
  // refusal can come from the capture state alone.
  m_grabber.itemResults[GRABITEM_CAPTURE_STATUS] = ZYRA_OK;  // buffers attached: ready
  m_grabber.values[GRABITEM_CAPTURE_STATUS] = static_cast<int32_t>(capture_status::ready);
  EXPECT_EQ(write(prop_index::subarray_hpos, 24), ZYRAERR_NOTSTABLE) << "a prepared capture keeps its subarray";
  EXPECT_EQ(device(prop_index::subarray_hpos).get_value(), 16);
}

// The level the channel key asks for, with the module at 400.
TEST(usb_feature_view_level, follows_the_channel_keys_second_property_set) {
  const std::string folder =
      platform::join_path(platform::path_folder(platform::own_module_path()), "simpleviews_usb_registry");
  platform::create_directory(folder.c_str());
  // Must come before the keys are created below, so that they go to the test's folder and not to
  // the machine's registry.
  ASSERT_TRUE(platform::use_private_registry(folder.c_str()));
  // The level belongs to the process-wide module context, so it is kept here and put back at the
  // end for the tests that follow.
  const int32_t moduleLevel = module_context::get().api_level();
  module_context::get().set_api_level(400);
  struct level_case {
    const char* what;
    std::optional<int32_t> enable;
    std::optional<int32_t> disable;
    int32_t level;
  };
  // Of the enable values tried alone, 305 is the one that lowers the level, to 310. A 0 lowers it
  // when disable is 1 as well, and 320 leaves the module's 400 in force.
  const level_case cases[] = {
      {"no value", std::nullopt, std::nullopt, 400},
      {"305", 305, std::nullopt, 310},
      {"1", 1, std::nullopt, 400},
      {"0 and disabled", 0, 1, 310},
      {"0 alone", 0, std::nullopt, 400},
      {"320", 320, std::nullopt, 400},
  };
  int32_t number = 0;
  for (const level_case& each : cases) {
    // Each case gets a key of its own, usb1 to usb6, so no value written for an earlier case can
    // be read by a later one.
    const std::string subkey = "Software\\Zyra\\usb" + std::to_string(++number);
    ASSERT_TRUE(platform::registry_key::create(platform::registry_root::local_machine, subkey.c_str()).is_open());
    const std::string key = "HKLM\\" + subkey;
    qRegistry registry(key.c_str());
    // An absent value is not written at all, which keeps "no value" apart from a stored 0.
    if (each.enable) registry.set_dword(nullptr, "enable.property2", *each.enable);
    if (each.disable) registry.set_dword(nullptr, "disable.property2", *each.disable);
    // Declared before the view so that it outlives it.
    usb_grabber grabber;
    std::unique_ptr<viewbase> view = view_iusb_create(&grabber, key.c_str());
    ASSERT_NE(view, nullptr);
    // The level is settled during creation; the view is never opened here.
    EXPECT_EQ(view->m_apiLevel, each.level) << each.what;
  }
  module_context::get().set_api_level(moduleLevel);
}

}  // namespace
}  // namespace zyra
