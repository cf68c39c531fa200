// Loading entries by kind: capability words in both orders, scales, the acquisition rule, length
// chains and arrays, kinds the table does not expect, update requests and commits.
#include <gtest/gtest.h>

#include "iidc2/regmap/register_map.h"
#include "register_space.h"

namespace zyra::test {
namespace {

// Where this camera publishes the features the tests use.
constexpr int32_t format_group = 2;
constexpr uint32_t apply_format_at = 0x40;
constexpr uint32_t image_size_at = 0x60;
constexpr uint32_t pixel_coding_at = 0xC0;
constexpr int32_t exposure_group = 4;
constexpr uint32_t exposure_at = 0x20;
constexpr uint32_t gain_at = 0x60;
constexpr uint32_t exposure_array_at = 0x1000;
constexpr int32_t device_group = 0;
constexpr uint32_t model_name_at = 0x80;

// With all four capability words zero, the current value is the only one allowed. Four words can
// name the values 0 to 127, so a current value of 200 allows nothing.
TEST(iidc2_loading, enumerated_without_capabilities_allows_its_own_value) {
  for (auto [value, allowed] : {std::pair{5u, true}, {200u, false}}) {
    register_space camera;
    camera.add_block(format_group, pixel_coding_at, cam::kind_enum, cam::rw, {0, 0, 0, 0, value});
    iidc2regmap map(&camera, false);
    EXPECT_EQ(map.allows(feature_id::pixel_coding, 5), allowed);
    EXPECT_FALSE(map.allows(feature_id::pixel_coding, 4));
    EXPECT_FALSE(map.allows(feature_id::pixel_coding, 0));
  }
}

TEST(iidc2_loading, capability_words_follow_the_order_the_camera_uses) {
  for (bool reversed : {false, true}) {
    register_space camera;
    // One bit is set, in the fourth word. Read in reversed order that word covers the values from
    // 0; otherwise it covers those from 3 * 32 = 96.
    camera.add_block(format_group, pixel_coding_at, cam::kind_enum, cam::rw, {0, 0, 0, 0x1, 0});
    iidc2regmap map(&camera, reversed);
    EXPECT_EQ(map.allows(feature_id::pixel_coding, 0), reversed);
    EXPECT_EQ(map.allows(feature_id::pixel_coding, 96), !reversed);
  }
}

TEST(iidc2_loading, numeric_scale_is_numerator_over_denominator_when_they_differ) {
  struct scale_case {
    int32_t numerator, denominator;
    bool scaled;
    double scale;
  };
  // Equal terms mean no scaling, and a numerator of 0 also falls back to a scale of 1 instead of
  // turning each value into 0.
  for (const scale_case& c : {scale_case{1000, 1000, false, 1.0}, {1, 1000, true, 0.001}, {0, 1000, false, 1.0}}) {
    register_space camera;
    camera.add_numeric(exposure_group, gain_at, cam::rw, c.numerator, c.denominator, 0, 100, 0);
    iidc2regmap map(&camera, false);
    const auto& cache = std::get<numeric_cache>(map.feature(feature_id::gain)->cache);
    EXPECT_EQ(cache.scale.scaled, c.scaled) << c.numerator;
    EXPECT_DOUBLE_EQ(cache.scale.scale, c.scale);
  }
}

TEST(iidc2_loading, while_acquiring_only_live_features_are_read) {
  register_space camera;
  const uint64_t exposure = camera.add_numeric(exposure_group, exposure_at, cam::rw, 1, 1000, 1, 1000, 10);
  const uint64_t gain = camera.add_numeric(exposure_group, gain_at, cam::rw, 1, 1, 0, 10, 0);
  iidc2regmap map(&camera, false);
  // Set directly, without starting an acquisition, since the reload rule looks at this state.
  map.m_acqState = acquisition_continuous;
  camera.log.clear();
  EXPECT_TRUE(map.reload(feature_id::exposure_time));
  // Skipping the read still counts as success, so a true answer does not prove that the cached
  // value is fresh.
  EXPECT_TRUE(map.reload(feature_id::gain));
  EXPECT_EQ(camera.reads_of(exposure), 1u);
  EXPECT_EQ(camera.reads_of(gain), 0u);
}

// The table expects a numeric entry for gain, and the camera publishes an enumerated one there.
// The feature is treated as absent, and a reload does not bring it back with a cache of the wrong
// kind.
TEST(iidc2_loading, a_block_of_another_kind_is_absent_and_stays_so) {
  register_space camera;
  camera.add_enum(exposure_group, gain_at, cam::rw, {0, 1}, 0);
  iidc2regmap map(&camera, false);
  EXPECT_FALSE(map.has(feature_id::gain));
  map.reload(feature_id::gain);
  EXPECT_FALSE(map.has(feature_id::gain));
  EXPECT_FALSE(map.get_range(feature_id::gain));
}

TEST(iidc2_loading, array_dimensions_and_cached_rows) {
  register_space camera;
  const uint64_t at = camera.add_block(exposure_group, exposure_array_at, cam::kind_array, cam::rw | cam::current,
                                       {300, 1, 1000, 1, 1000});
  // Element i holds i + 1, so a value read from the cache shows which row it came from.
  for (uint32_t i = 0; i < 300; ++i) camera.set(at + 12 + 4 + 16 + 4 * i, i + 1);
  iidc2regmap map(&camera, false);
  const auto& cache = std::get<array_cache>(map.feature(feature_id::array_of_exposure_time)->cache);
  EXPECT_EQ(cache.cachedRows, 128u);
  // Row 127 holds raw 128, which is 0.128 at 1/1000. This is the last cached row of the 300.
  EXPECT_DOUBLE_EQ(cache.values[127], 0.128);
  // Past the cached rows the range answers its minimum.
  std::optional<iidc2rangeinfo> range = map.get_array_range(*map.feature(feature_id::array_of_exposure_time), 200);
  ASSERT_TRUE(range);
  // Row 200 holds raw 201, but it was not cached, so the answer is the lower limit: 1 at 1/1000.
  EXPECT_DOUBLE_EQ(range->value, 0.001);

  // The `more` bit says that another dimension word follows, which makes three dimensions here: 2,
  // 3 and 4.
  register_space three;
  three.add_block(exposure_group, exposure_array_at, cam::kind_array, cam::rw,
                  {cam::more | 2, cam::more | 3, 4, 1, 1, 0, 10});
  iidc2regmap map3(&three, false);
  EXPECT_TRUE(map3.has(feature_id::array_of_exposure_time));
  // Present and loadable are separate answers: the feature is there, yet its reload fails.
  EXPECT_FALSE(map3.reload(feature_id::array_of_exposure_time));
}

TEST(iidc2_loading, string_length_chain_is_followed_and_an_endless_one_fails) {
  register_space camera;
  // A chain of two length words moves the text one word on, to +20 instead of +16.
  const uint64_t at = camera.add_block(device_group, model_name_at, cam::kind_string, cam::ro, {cam::more | 1, 8});
  camera.set(at + 20, 0x3035315A);  // "Z150"
  camera.set(at + 24, 0x00003534);  // "45"
  iidc2regmap map(&camera, false);
  iidc2feature& model = *map.feature(feature_id::device_model_name);
  std::array<uint8_t, 16> text{};
  ASSERT_TRUE(map.read_string(model, text));
  EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "Z15045");
  EXPECT_EQ(camera.log.back().flags, IIDC2_STRING_TRANSFER);

  // Every word now claims a successor, including those where the text was. The walk has to stop on
  // its own after a bounded number of transfers.
  for (uint32_t i = 0; i < 40; ++i) camera.set(at + 12 + 4 * i, cam::more | 1);
  camera.log.clear();
  EXPECT_FALSE(map.reload(model));
  EXPECT_LE(camera.log.size(), 17u);
  // A failed reload keeps the length learned before.
  EXPECT_EQ(std::get<chain_cache>(model.cache).length, 8u);

  std::array<uint8_t, 4> small{};
  camera.log.clear();
  // The buffer is checked against the cached length of 8 first, so four bytes are refused without
  // asking the camera.
  EXPECT_FALSE(map.read_string(model, small));
  EXPECT_TRUE(camera.log.empty());
}

// APPLY IMAGE FORMAT reads 8 while a change waits and 0 once a write of 1 took it.
TEST(iidc2_loading, image_format_commit_writes_at_most_twice) {
  register_space camera;
  const uint64_t apply = camera.add_enum(format_group, apply_format_at, cam::rw, {0, 1, 8}, 8);
  iidc2regmap map(&camera, false);
  // A camera stuck with its change pending.
  camera.onWrite = [&](uint64_t address, uint32_t) { camera.set(address, 8); };
  camera.log.clear();
  // Each write of 1 is answered with 8 again. After two writes and two reads the call gives up
  // instead of looping.
  EXPECT_FALSE(map.apply_image_format());
  EXPECT_EQ(camera.writes_to(apply + 28), (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(camera.reads_of(apply + 28), 2u);

  camera.set(apply + 28, 8);
  camera.onWrite = [&](uint64_t address, uint32_t value) {
    if (address == apply + 28 && value == 1) camera.set(address, 0);
  };
  camera.log.clear();
  EXPECT_TRUE(map.apply_image_format());
  EXPECT_EQ(camera.writes_to(apply + 28), (std::vector<uint32_t>{1}));

  // 3 is neither the pending 8 nor the finished 0 and counts as a failure.
  camera.set(apply + 28, 3);
  EXPECT_FALSE(map.apply_image_format());
}

TEST(iidc2_loading, update_request_runs_at_load_and_commits_what_the_row_asks) {
  register_space camera;
  const uint64_t apply = camera.add_enum(format_group, apply_format_at, cam::rw, {0, 1, 8}, 0);
  // cam::current marks an entry whose current value the camera reports only as part of an update,
  // which the map requests while loading.
  const uint64_t size = camera.add_rect(format_group, image_size_at, cam::rw | cam::current, {}, {0, 64, 0, 32});
  iidc2regmap map(&camera, false);
  // The update request is a 4 written to the word at +8 of the entry.
  EXPECT_EQ(camera.writes_to(size + 8), (std::vector<uint32_t>{4}));
  // The image size also asks for a format commit after its update, so the apply register gets
  // read.
  EXPECT_GE(camera.reads_of(apply + 28), 1u);
  EXPECT_EQ(std::get<rect_cache>(map.feature(feature_id::image_size)->cache).current,
            (iidc2rect{.hpos = 0, .hsize = 64, .vpos = 0, .vsize = 32}));
}

TEST(iidc2_loading, io_lines_and_timers_are_counted_and_refreshed_per_selection) {
  register_space camera;
  const uint64_t selector = camera.add_enum(9, 0xA0, cam::rw, {0, 1, 2}, 0);
  const uint64_t source = camera.add_enum(9, 0xC0, cam::rw | cam::current, {64, 123}, 123);
  camera.add_enum(10, 0x20, cam::rw, {0, 1}, 0);
  iidc2regmap map(&camera, false);
  EXPECT_EQ(map.m_ioLineCount, 2u);
  EXPECT_EQ(map.m_timerCount, 2u);
  // The selector starts at 0 and is stepped through 1 and 2. It is not put back, so it stays on 2
  // after loading.
  EXPECT_EQ(camera.writes_to(selector + 28), (std::vector<uint32_t>{1, 2}));
  // Three update requests, one more than the selector writes.
  EXPECT_EQ(camera.writes_to(source + 8), (std::vector<uint32_t>{4, 4, 4}));
}

}  // namespace
}  // namespace zyra::test
