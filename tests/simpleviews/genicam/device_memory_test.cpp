// Raw camera memory through the direct-register features and the bridge's memory blocks, as the
// host's device-memory blocks reach it.
#include "simpleviews/genicam/device_memory.h"

#include <array>
#include <cstring>

#include "genicam_fixture.h"

namespace zyra {
namespace {

// Sends 40-byte memory requests to the simulated camera and checks which way they travel. block
// lays out a request as raw bytes and access passes it on with a direction; a read without a data
// pointer answers inside those same bytes, so the test looks at them afterwards. One word goes
// through the address and data registers, several words go as a single memory block, and off a
// GenICam channel a known request is handed to the bridge.
class genicam_memory : public test::genicam_camera {
 protected:
  // The count argument has two meanings: with a data pointer it counts the 32-bit words there,
  // without one it is the value itself.
  std::array<uint8_t, 40> block(uint32_t id, uint16_t high, uint32_t low, uint32_t count, uint32_t* data) {
    device_memory_block request{
        .size = 40, .id = id, .addressHigh = high, .addressLow = low, .valueOrCount = count, .data = data};
    std::array<uint8_t, 40> bytes{};
    std::memcpy(bytes.data(), &request, sizeof request);
    return bytes;
  }
  result access(std::array<uint8_t, 40>& bytes, memory_direction direction, bool genicam = true) {
    return genicam_access_device_memory(m_grabber, genicam, bytes, direction);
  }
};

// What an addressHigh of 1 adds: with addressLow 16 the full address is 4294967296 + 16 =
// 4294967312.
constexpr uint64_t k_high = uint64_t{1} << 32;

TEST_F(genicam_memory, one_word_goes_through_the_registers_and_more_through_a_block) {
  uint32_t words[3] = {7, 8, 9};
  auto three = block(device_memory_write_id, 1, 16, 3, words);
  ASSERT_EQ(access(three, memory_direction::write).code(), ZYRA_OK);
  EXPECT_EQ(m_device.writes().back(), "memory=4294967312+12");
  EXPECT_EQ(m_device.memory_word(k_high + 24), 9U);

  uint32_t one = 5;
  auto single = block(device_memory_write_id, 1, 16, 1, &one);
  ASSERT_EQ(access(single, memory_direction::write).code(), ZYRA_OK);
  EXPECT_EQ(m_device.number("DirectRegisterAccessAddress"), static_cast<double>(k_high + 16));
  // Only the first of the three words is replaced, 7 by 5; the block read at the end finds it
  // beside the untouched 9.
  EXPECT_EQ(m_device.memory_word(k_high + 16), 5U);

  auto value = block(device_memory_write_id, 0, 64, 0x1234, nullptr);
  ASSERT_EQ(access(value, memory_direction::write).code(), ZYRA_OK);
  EXPECT_EQ(m_device.memory_word(64), 0x1234U);

  auto read_value = block(device_memory_read_id, 0, 64, 0, nullptr);
  ASSERT_EQ(access(read_value, memory_direction::read).code(), ZYRA_OK);
  uint32_t answered = 0;
  // Without a data pointer the answer lands in the value field, at byte 24 of the request.
  std::memcpy(&answered, read_value.data() + 24, sizeof answered);
  EXPECT_EQ(answered, 0x1234U);

  uint32_t back[3] = {};
  auto read_three = block(device_memory_read_id, 1, 16, 3, back);
  ASSERT_EQ(access(read_three, memory_direction::read).code(), ZYRA_OK);
  EXPECT_EQ(back[0], 5U);
  EXPECT_EQ(back[2], 9U);
}

TEST_F(genicam_memory, refusals) {
  uint32_t word = 0;
  struct refusal {
    const char* what;
    uint32_t id;
    uint32_t size;
    uint32_t count;
    memory_direction direction;
    bool genicam;
    int32_t code;
  };
  // In the int32 case, 0x20000000 words of four bytes are 0x80000000 bytes, one more than an int32
  // can hold.
  const refusal cases[] = {
      {"size word 39", device_memory_write_id, 39, 2, memory_direction::write, true, ZYRAERR_INVALIDPARAM},
      {"wrong direction", device_memory_read_id, 40, 2, memory_direction::write, true, ZYRAERR_INVALIDPARAM},
      {"bytes beyond an int32", device_memory_write_id, 40, 0x20000000, memory_direction::write, true,
       ZYRAERR_INVALIDPARAM},
      {"another id", device_memory_other_id, 40, 2, memory_direction::read, true, ZYRAERR_NOTSUPPORT},
      {"not a GenICam bridge", device_memory_write_id, 40, 2, memory_direction::write, false, ZYRAERR_UNREACH},
  };
  for (const refusal& c : cases) {
    auto bytes = block(c.id, 0, 0, c.count, &word);
    // block writes a size of 40 itself, so the case's size word goes over it afterwards.
    std::memcpy(bytes.data(), &c.size, sizeof c.size);
    EXPECT_EQ(access(bytes, c.direction, c.genicam).code(), c.code) << c.what;
  }
  // Here the size word says 40 but the span has 39 bytes: the real length is checked as well.
  auto fine = block(device_memory_write_id, 0, 0, 1, &word);
  EXPECT_EQ(genicam_access_device_memory(m_grabber, true, std::span(fine).first(39), memory_direction::write).code(),
            ZYRAERR_INVALIDPARAM);

  // The error tells which register refused: an invalid address for the address register, a failed
  // camera write for the data register.
  m_device.fail_write("DirectRegisterAccessAddress", 1);
  EXPECT_EQ(genicam_write_register(m_grabber, 0, 1).code(), ZYRAERR_INVALIDADDRESS);
  m_device.fail_write("DirectRegisterAccessData", 1);
  EXPECT_EQ(genicam_write_register(m_grabber, 0, 1).code(), ZYRAERR_CAMERAWRITEFAIL);
  m_device.set_access("DirectRegisterAccessData", sim::gc_access::write_only);
  // A failed read must leave the caller's variable alone, so it starts at a recognisable 77.
  uint32_t value = 77;
  EXPECT_EQ(genicam_read_register(m_grabber, 0, value).code(), ZYRAERR_CAMERAREADFAIL);
  EXPECT_EQ(value, 77U);
}

TEST_F(genicam_memory, blocks_go_to_the_bridge_off_a_genicam_channel) {
  auto bytes = block(device_memory_other_id, 0, 0, 0, nullptr);
  EXPECT_EQ(genicam_route_extparam(m_grabber, false, bytes, memory_direction::read).code(), ZYRA_OK);
  EXPECT_EQ(m_grabber.count(GRABREQ_PARAMBLOCK), 1);
  EXPECT_EQ(genicam_route_extparam(m_grabber, true, bytes, memory_direction::read).code(), ZYRAERR_NOTSUPPORT);
  // An unknown id is refused even on the channel that passes known ones to the bridge.
  auto other = block(0x12345678, 0, 0, 0, nullptr);
  EXPECT_EQ(genicam_route_extparam(m_grabber, false, other, memory_direction::read).code(), ZYRAERR_NOTSUPPORT);
}

}  // namespace
}  // namespace zyra
