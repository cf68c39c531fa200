// The legacy feature blocks and the other extended parameters the base answers through properties.
#include "module/legacy_features.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "fake_camera.h"
#include "module/request_dispatch.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

using test::fake_camera;

constexpr int32_t id(uint32_t property) { return static_cast<int32_t>(property); }
constexpr uint32_t word(prop_attr a) { return static_cast<uint32_t>(a); }
constexpr uint32_t k_readWrite = word(prop_attr::readable) | word(prop_attr::writable) | word(prop_attr::effective);

template <size_t N>
struct ext_block {
  std::array<uint8_t, N> bytes{};
  explicit ext_block(uint32_t ext_id, uint32_t mask = 0) {
    put<int32_t>(0, static_cast<int32_t>(N));
    put(4, ext_id);
    put(8, mask);
  }
  template <typename T>
  void put(size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
  }
  template <typename T>
  T get(size_t offset) const {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
  std::span<uint8_t> span() { return bytes; }
};

TEST(legacy_features, ids_follow_the_table_and_the_objects_mode_words) {
  fake_camera camera;
  camera.set_feature15_mode(id(prop_id::sensor_cooler_fan));
  struct id_case {
    int32_t feature;
    int32_t value_id;
    int32_t mode_id;
  };
  const id_case cases[] = {
      {2, id(prop_id::contrast_gain), 0},
      {7, id(prop_id::whitebalance_temperature), id(prop_id::whitebalance_mode)},
      {14, id(prop_id::exposure_time), 0},
      {15, id(prop_id::sensor_temperature), id(prop_id::sensor_cooler_fan)},
      {20, 0x00300140, 0},
      {22, id(prop_id::sensitivity), id(prop_id::sensitivity_mode)},
  };
  for (const id_case& c : cases) {
    int32_t value_id = 0;
    int32_t mode_id = -1;
    EXPECT_EQ(camera.get_featurevalueid(c.feature, value_id), ZYRA_OK);
    EXPECT_EQ(camera.get_featuremodeid(c.feature, mode_id), ZYRA_OK);
    EXPECT_EQ(value_id, c.value_id) << c.feature;
    EXPECT_EQ(mode_id, c.mode_id) << c.feature;
  }
  int32_t none = 0;
  EXPECT_EQ(camera.get_featurevalueid(3, none), ZYRAERR_NOTSUPPORT);
}

TEST(legacy_features, a_set_writes_mode_then_value_as_the_host_printed_it) {
  fake_camera camera;
  camera.values[id(prop_id::sensitivity_mode)] = propvalue::off_on::off;
  camera.values[id(prop_id::sensitivity)] = 1;
  camera.attr(prop_id::sensitivity, k_readWrite | static_cast<uint32_t>(prop_type::integer), 0, 100, 4);
  ext_block<28> block(static_cast<uint32_t>(extparam_id::feature));
  block.put<int32_t>(16, 22);
  block.put<uint32_t>(20, 0x1000002);  // on, manual
  block.put<float>(24, 10.7f);
  EXPECT_EQ(camera.access_extparam(block.span(), 1), 28);
  // 10.7 truncated onto the step of 4.
  const std::vector<std::pair<int32_t, double>> expected = {{id(prop_id::sensitivity_mode), propvalue::off_on::on},
                                                            {id(prop_id::sensitivity), 8}};
  EXPECT_EQ(camera.writes, expected);
  EXPECT_EQ(block.get<uint32_t>(12), 0x6u);
  EXPECT_EQ(camera.update_count, 1);
}

TEST(legacy_features, light_mode_counts_from_zero_and_mode_flags_read_back) {
  fake_camera camera;
  camera.values[id(prop_id::light_mode)] = 2;
  ext_block<28> get(static_cast<uint32_t>(extparam_id::feature), 0x4);
  get.put<int32_t>(16, 6);
  EXPECT_EQ(camera.access_extparam(get.span(), 2), 28);
  EXPECT_EQ(get.get<float>(24), 1.0f);

  camera.values[id(prop_id::sensor_cooler)] = propvalue::sensor_cooler::on;
  camera.values[id(prop_id::sensor_temperature)] = -20;
  camera.attr(prop_id::sensor_temperature_target, k_readWrite);
  ext_block<28> cooler(static_cast<uint32_t>(extparam_id::feature), 0x2);
  cooler.put<int32_t>(16, 15);
  EXPECT_EQ(camera.access_extparam(cooler.span(), 2), 28);
  EXPECT_EQ(cooler.get<uint32_t>(20), 0x1000002u);
  // A target that cannot be set makes the cooler automatic.
  camera.attr(prop_id::sensor_temperature_target, word(prop_attr::readable));
  EXPECT_EQ(camera.access_extparam(cooler.span(), 2), 28);
  EXPECT_EQ(cooler.get<uint32_t>(20), 0x1000001u);
}

TEST(legacy_features, refused_mode_flags_and_failure_forms) {
  fake_camera camera;
  camera.values[id(prop_id::sensor_cooler)] = 1;
  ext_block<28> both(static_cast<uint32_t>(extparam_id::feature));
  both.put<int32_t>(16, 15);
  both.put<uint32_t>(20, 0x3000000);  // on and off at once
  // An invalid parameter of a feature block stays one.
  EXPECT_EQ(camera.access_extparam(both.span(), 1), ZYRAERR_INVALIDPARAM);

  ext_block<28> missing(static_cast<uint32_t>(extparam_id::feature), 0x4);
  missing.put<int32_t>(16, 19);  // contrast gain is not there
  EXPECT_EQ(camera.access_extparam(missing.span(), 2), ZYRAERR_NOTSUPPORT);

  // An inquiry's invalid parameter becomes "not supported" only for views that ask for it.
  ext_block<56> inquiry(static_cast<uint32_t>(extparam_id::feature_inquiry));
  EXPECT_EQ(camera.access_extparam(inquiry.span(), 1), ZYRAERR_INVALIDPARAM);
  camera.set_legacy_inquiry_unsupported(true);
  EXPECT_EQ(camera.access_extparam(inquiry.span(), 1), ZYRAERR_NOTSUPPORT);
}

TEST(legacy_features, inquiry_reports_range_unit_and_capabilities) {
  fake_camera camera;
  const uint32_t range = word(prop_attr::has_range) | word(prop_attr::has_step) | word(prop_attr::has_default);
  camera.values[id(prop_id::light_mode)] = 1;
  camera.attr(prop_id::light_mode, k_readWrite | range, 1, 3, 1, 2).unit = static_cast<int32_t>(prop_unit::time);
  ext_block<56> block(static_cast<uint32_t>(extparam_id::feature_inquiry));
  block.put<int32_t>(16, 6);
  EXPECT_EQ(camera.access_extparam(block.span(), 2), 56);
  EXPECT_EQ(block.get<float>(24), 0.0f);
  EXPECT_EQ(block.get<float>(28), 2.0f);
  EXPECT_EQ(block.get<float>(32), 1.0f);
  EXPECT_EQ(block.get<float>(36), 1.0f);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.bytes.data() + 40), "sec");
  EXPECT_EQ(block.get<uint32_t>(12), 0x7Eu);
  EXPECT_EQ(block.get<uint32_t>(20), 0x10000u | 0x2u);

  camera.attrs[id(prop_id::light_mode)].unit = static_cast<int32_t>(prop_unit::temperature);
  EXPECT_EQ(camera.access_extparam(block.span(), 2), 56);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.bytes.data() + 40),
               "\xB0"
               "C");
  camera.attrs[id(prop_id::light_mode)].unit = static_cast<int32_t>(prop_unit::angle);
  EXPECT_EQ(camera.access_extparam(block.span(), 2), 56);
  EXPECT_EQ(block.get<uint32_t>(12) & 0x40u, 0u);
}

TEST(legacy_features, readout_speed_fields_that_do_not_fit_are_left_alone) {
  fake_camera camera;
  camera.values[id(prop_id::sensor_mode)] = propvalue::sensor_mode::area;
  // Twenty bytes hold the speed but not the sensor mode, whatever the mask asks.
  std::array<uint8_t, 24> bytes{};
  ext_block<20> small(static_cast<uint32_t>(extparam_id::readout_speed_inquiry), 0x3);
  std::copy(small.bytes.begin(), small.bytes.end(), bytes.begin());
  const uint32_t sentinel = 0xA5A5A5A5;
  std::memcpy(bytes.data() + 20, &sentinel, 4);
  EXPECT_EQ(camera.access_extparam(std::span(bytes).first(20), 2), ZYRA_OK);
  uint32_t answered = 0;
  uint32_t after = 0;
  int32_t speed = 0;
  std::memcpy(&answered, bytes.data() + 12, 4);
  std::memcpy(&speed, bytes.data() + 16, 4);
  std::memcpy(&after, bytes.data() + 20, 4);
  EXPECT_EQ(answered, 0x1u);
  EXPECT_EQ(speed, 3);
  EXPECT_EQ(after, sentinel);

  ext_block<24> full(static_cast<uint32_t>(extparam_id::readout_speed_inquiry));
  EXPECT_EQ(camera.access_extparam(full.span(), 2), ZYRA_OK);
  EXPECT_EQ(full.get<uint32_t>(12), 0x3u);
  EXPECT_EQ(full.get<uint32_t>(20), 0x2u);  // the sensor mode offers slit

  ext_block<24> set(static_cast<uint32_t>(extparam_id::readout_speed), 0x3);
  set.put<int32_t>(16, 1);
  set.put<int32_t>(20, 1);
  EXPECT_EQ(camera.access_extparam(set.span(), 1), ZYRA_OK);
  EXPECT_EQ(camera.value_of(prop_id::sensor_mode), propvalue::sensor_mode::slit);
  set.put<int32_t>(20, 5);
  EXPECT_EQ(camera.access_extparam(set.span(), 1), ZYRAERR_INVALIDPARAM);
}

TEST(legacy_features, block_size_is_the_smaller_of_word_and_buffer) {
  fake_camera camera;
  ext_block<28> block(static_cast<uint32_t>(extparam_id::feature));
  block.put<int32_t>(0, 20);  // claims fewer bytes than a feature block needs
  EXPECT_EQ(camera.access_extparam(block.span(), 2), ZYRAERR_INVALIDPARAM);
  block.put<int32_t>(0, -1);
  EXPECT_EQ(camera.access_extparam(block.span(), 2), ZYRAERR_INVALIDPARAM);
  ext_block<16> other(0x12345678);
  EXPECT_EQ(camera.access_base(other.span(), 1), ZYRAERR_UNKNOWNPARAMID);
  EXPECT_EQ(camera.update_count, 1) << "a set the base does not know still applies pending changes";
}

TEST(legacy_features, trigger_and_grabber_blocks_reach_the_camera_as_records) {
  fake_camera camera;
  // The block's exposure control, delay and exposure are the fields the views read; the camera's
  // answer goes back to the same places, and its answered items to the answered mask.
  ext_block<48> trigger(static_cast<uint32_t>(extparam_id::trigger_options), 0xD);
  trigger.put<int32_t>(16, 4);
  trigger.put<double>(24, 0.002);
  trigger.put<double>(32, 0.01);
  trigger.put<int32_t>(40, 9);
  EXPECT_EQ(camera.access_extparam(trigger.span(), 1), ZYRA_OK);
  EXPECT_EQ(camera.last_trigger.mask, 0xDu);
  EXPECT_EQ(camera.last_trigger.exposureControl, 4);
  EXPECT_EQ(camera.last_trigger.delay, 0.002);
  EXPECT_EQ(camera.last_trigger.exposure, 0.01);
  EXPECT_EQ(camera.last_trigger.last, 9);
  camera.trigger_answer = {.mask = 0x8, .exposureControl = 1, .delay = 0.5, .exposure = 0.25, .last = 3};
  EXPECT_EQ(camera.access_extparam(trigger.span(), 2), ZYRA_OK);
  EXPECT_EQ(camera.last_trigger.mask, 0xDu);
  EXPECT_EQ(camera.last_trigger.delay, 0.0) << "a get hands the camera only the request word";
  EXPECT_EQ(trigger.get<uint32_t>(12), 0x8u);
  EXPECT_EQ(trigger.get<int32_t>(16), 1);
  EXPECT_EQ(trigger.get<double>(24), 0.5);
  EXPECT_EQ(trigger.get<double>(32), 0.25);
  EXPECT_EQ(trigger.get<int32_t>(40), 3);

  ext_block<36> grabber(static_cast<uint32_t>(extparam_id::grabber_params));
  grabber.put<int32_t>(16, 1);
  grabber.put<int32_t>(28, 42);
  EXPECT_EQ(camera.access_extparam(grabber.span(), 1), ZYRA_OK);
  ASSERT_EQ(camera.last_record.size(), 24u);
  uint32_t parts = 0;
  int32_t value_c = 0;
  std::memcpy(&parts, camera.last_record.data(), 4);
  std::memcpy(&value_c, camera.last_record.data() + 16, 4);
  EXPECT_EQ(parts, 30u) << "a zero mask asks for every part";
  EXPECT_EQ(value_c, 42);
}

}  // namespace
}  // namespace zyra
