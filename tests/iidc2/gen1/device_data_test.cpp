// Device memory, user data and region masks through the view's data requests, after the view
// base's checks of the caller's block.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "iidc2_view_fixture.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

// The host's device-memory block.
std::array<uint8_t, 48> memory_block(uint32_t kind, uint64_t address, void* data, int32_t bytes) {
  std::array<uint8_t, 48> block{};
  const uint32_t size = 48;
  const auto high = static_cast<uint32_t>(address >> 32);
  const auto low = static_cast<uint32_t>(address);
  std::memcpy(block.data(), &size, 4);
  std::memcpy(block.data() + 16, &kind, 4);
  std::memcpy(block.data() + 24, &high, 4);
  std::memcpy(block.data() + 28, &low, 4);
  std::memcpy(block.data() + 32, &data, sizeof data);
  std::memcpy(block.data() + 40, &bytes, 4);
  return block;
}

class iidc2_memory_test : public test::iidc2_view_test {
 protected:
  void SetUp() override {
    make("Z50117-52U-50");
    constexpr uint64_t k_recordSize = sim::iidc2_camera::device_memory_record + 24;
    camera().set_word(k_recordSize, 1024);
    ASSERT_TRUE(m_view->apply_moduleoptions(0x800).succeeded());
    open();
  }
};

TEST_F(iidc2_memory_test, the_area_is_reached_by_offset_and_bounded_by_its_size) {
  EXPECT_TRUE(m_view->has_devicememory_area());
  std::array<uint8_t, 8> out = {1, 2, 3, 4, 5, 6, 7, 8};
  auto block = memory_block(1, 16, out.data(), 8);
  ASSERT_EQ(m_view->write_devicememory(block).code(), ZYRA_OK);
  EXPECT_EQ(camera().word(sim::iidc2_camera::device_memory_area + 16), 0x04030201u);
  std::array<uint8_t, 8> in{};
  block = memory_block(1, 16, in.data(), 8);
  ASSERT_EQ(m_view->read_devicememory(block).code(), ZYRA_OK);
  EXPECT_EQ(in, out);
  std::array<uint8_t, 100> big{};
  block = memory_block(1, 1000, big.data(), 100);
  EXPECT_EQ(m_view->write_devicememory(block).code(), ZYRAERR_INVALIDPARAM);
  // An offset near 2^32 does not wrap back into the area.
  block = memory_block(1, 0xFFFFFFFC, big.data(), 8);
  EXPECT_EQ(m_view->read_devicememory(block).code(), ZYRAERR_INVALIDPARAM);
}

TEST_F(iidc2_memory_test, user_data_needs_a_data_frame) {
  std::array<uint8_t, 40> block{};
  const uint32_t size = 40;
  const uint32_t id = 1;
  std::array<uint8_t, 64> buffer{};
  uint8_t* data = buffer.data();
  const int32_t bytes = 64;
  const int32_t frame = 3;
  std::memcpy(block.data(), &size, 4);
  std::memcpy(block.data() + 16, &id, 4);
  std::memcpy(block.data() + 20, &frame, 4);
  std::memcpy(block.data() + 24, &data, sizeof data);
  std::memcpy(block.data() + 32, &bytes, 4);
  int32_t copied = -1;
  EXPECT_EQ(m_view->read_auxuserdata(buffer, -1, copied).code(), ZYRAERR_BUSY);
  m_view->m_latestDataFrame = 1;
  EXPECT_EQ(m_view->read_auxuserdata(buffer, 3, copied).code(), ZYRAERR_BUSY);
  EXPECT_EQ(copied, 0);
}

// An owner whose auxiliary buffers hold the camera's user data.
class aux_owner : public test::counting_owner {
 public:
  uint8_t* get_record_frame(int32_t index) override {
    asked = index;
    return buffer.data();
  }
  std::vector<uint8_t> buffer = std::vector<uint8_t>(131072 + 16, 0);
  int32_t asked = -1;
};

TEST(iidc2_user_data, user_data_is_copied_from_the_auxiliary_buffer) {
  test::iidc2_grabber grabber(*sim::find_iidc2_model("Z50117-52U-50"));
  std::unique_ptr<viewbase> base = viewiidc2_create(&grabber, nullptr);
  ASSERT_NE(base, nullptr);
  auto& view = static_cast<viewiidc2&>(*base);
  ASSERT_TRUE(view.apply_moduleoptions(0x1000).succeeded());  // auxiliary buffers
  aux_owner owner;
  ASSERT_EQ(view.open(&owner).code(), ZYRA_OK);
  ASSERT_TRUE(view.uses_auxdatabuffer());
  view.m_properties.device(prop_index::aux_data_buffer_count)->set_value(4);
  view.m_latestDataFrame = 6;
  std::memcpy(owner.buffer.data(), "USER", 4);
  const uint32_t used = 16 + 5;  // the header size of the camera, then five bytes
  std::memcpy(owner.buffer.data() + 12, &used, 4);
  std::memcpy(owner.buffer.data() + 16, "hello", 5);
  std::array<uint8_t, 8> out{};
  int32_t copied = 0;
  ASSERT_EQ(view.read_auxuserdata(out, -1, copied).code(), ZYRA_OK);
  EXPECT_EQ(owner.asked, 6 % 4);
  EXPECT_EQ(copied, 5);
  EXPECT_EQ(std::memcmp(out.data(), "hello", 5), 0);
  ASSERT_EQ(view.read_auxuserdata(out, 5, copied).code(), ZYRAERR_INVALIDVALUE);  // above the buffer count
  // A used count past the buffer's own bytes, and a buffer without its tag, are refused.
  const uint32_t tooMany = 1u << 30;
  std::memcpy(owner.buffer.data() + 12, &tooMany, 4);
  EXPECT_EQ(view.read_auxuserdata(out, -1, copied).code(), ZYRAERR_BLOCKSIZE);
  std::memcpy(owner.buffer.data(), "USEX", 4);
  EXPECT_EQ(view.read_auxuserdata(out, -1, copied).code(), ZYRAERR_BLOCKTAG);
  view.close(true).ignore();
}

class iidc2_region_test : public test::iidc2_view_test {
 protected:
  void SetUp() override {
    make("Z50145-20CU");
    open();
    // Lines go in units of 4: both line features count in fours.
    for (const char* name : {"EXTRACTION START LINE INDEX", "EXTRACTION WRITE LINE COUNT"}) {
      camera().set_word(camera().address_of(name) + 12, 4);
      camera().set_word(camera().address_of(name) + 16, 1);
    }
    m_view->regmap()->load_all_features();
    m_view->m_sensorWidth = 64;
    m_view->m_sensorHeight = 8;
  }
  struct run {
    uint32_t firstLine;
    uint32_t lines;
  };
  // The runs written since the log was cleared: start and count in lines.
  std::vector<run> runs() {
    const std::vector<uint32_t> starts = camera().writes_of("EXTRACTION START LINE INDEX");
    const std::vector<uint32_t> counts = camera().writes_of("EXTRACTION WRITE LINE COUNT");
    std::vector<run> written;
    for (size_t i = 0; i < std::min(starts.size(), counts.size()); ++i)
      written.push_back({4 * starts[i], 4 * counts[i]});
    return written;
  }
  // The first data word of the last packed row written.
  uint32_t last_row_word() {
    uint32_t word = 0;
    for (const sim::iidc2_transfer& t : camera().log()) {
      if (t.write && t.feature == "EXTRACTION SET DATA" && t.answer == sim::k_iidc2Done) word = t.words.front();
    }
    return word;
  }
  std::vector<uint8_t> mask() {
    std::vector<uint8_t> bytes(64 * 8, 0);
    bytes[5 * 64 + 9] = 1;
    return bytes;
  }
};

TEST_F(iidc2_region_test, a_cached_mask_sends_only_the_changed_lines) {
  camera().clear_log();
  ASSERT_EQ(m_view->write_regiondata(mask()).code(), ZYRA_OK);
  const std::vector<run> written = runs();
  // The clear of every line, then the one changed group.
  ASSERT_EQ(written.size(), size_t{2});
  EXPECT_EQ(written[0].firstLine, 0u);
  EXPECT_EQ(written[0].lines, 8u);
  EXPECT_EQ(written[1].firstLine, 4u);
  EXPECT_EQ(written[1].lines, 4u);
  EXPECT_EQ(last_row_word() & 0xFF, 0x20u);  // the third block of four columns, most significant bit first
  camera().clear_log();
  ASSERT_EQ(m_view->write_regiondata(mask()).code(), ZYRA_OK);
  EXPECT_TRUE(runs().empty());
}

TEST_F(iidc2_region_test, without_a_cache_every_group_is_sent_in_runs) {
  int32_t failures = 1;
  camera().fault = [&failures](const sim::iidc2_transfer& t) -> std::optional<int32_t> {
    if (t.write && t.feature == "EXTRACTION WRITE DATA" && failures-- > 0) return sim::k_iidc2WriteFailure;
    return std::nullopt;
  };
  camera().clear_log();
  ASSERT_EQ(m_view->write_regiondata(mask()).code(), ZYRA_OK);
  const std::vector<run> written = runs();
  ASSERT_EQ(written.size(), size_t{3});  // the failed clear, then both groups
  EXPECT_EQ(written[1].firstLine, 0u);
  EXPECT_EQ(written[1].lines, 4u);
  EXPECT_EQ(written[2].firstLine, 4u);
  EXPECT_EQ(written[2].lines, 4u);
}

TEST_F(iidc2_region_test, a_height_off_the_unit_fails_after_its_runs) {
  m_view->m_sensorHeight = 10;
  std::vector<uint8_t> bytes(64 * 10, 0);
  bytes[9 * 64 + 1] = 1;  // in the last, short group
  EXPECT_EQ(m_view->write_regiondata(bytes).code(), ZYRAERR_INVALIDPARAM);
  EXPECT_FALSE(runs().empty());
  EXPECT_TRUE(m_view->m_regionMask.empty());  // the cache made for this write goes with it
}

}  // namespace
}  // namespace zyra
