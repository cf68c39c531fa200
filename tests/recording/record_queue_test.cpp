#include "recording/record_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace zyra {
namespace {

record_request frame(int32_t index) { return {.kind = record_request_kind::write, .frameIndex = index}; }

TEST(record_queue, warns_above_eighty_percent_and_refuses_when_full_or_stopped) {
  record_queue queue(write_queue_capacity, 0, 0);
  for (int32_t index = 0; index < 80; ++index) ASSERT_EQ(queue.put(frame(index)), queue_answer::queued) << index;
  for (int32_t index = 80; index < 100; ++index) ASSERT_EQ(queue.put(frame(index)), queue_answer::nearly_full) << index;
  EXPECT_EQ(queue.put(frame(100)), queue_answer::full);
  EXPECT_EQ(queue.count(), 100);

  record_taken taken;
  for (int32_t index = 0; index < 100; ++index) {
    ASSERT_TRUE(queue.take(taken));
    ASSERT_EQ(taken.frameIndex, index) << "oldest first";
  }
  EXPECT_FALSE(queue.take(taken));
  queue.stop();
  EXPECT_EQ(queue.put(frame(0)), queue_answer::stopped);
}

TEST(record_queue, entries_carry_their_own_stamps_and_device_information) {
  record_queue queue(4, 8, 4);
  const std::vector<std::byte> stamps(8, std::byte{0x11});
  const std::vector<std::byte> too_long(9, std::byte{0x22});
  const std::vector<std::byte> device(4, std::byte{0x33});
  const std::vector<std::byte> too_much(5, std::byte{0x44});

  ASSERT_EQ(queue.put({.frameIndex = 0, .trailer = device, .metadata = stamps}), queue_answer::queued);
  ASSERT_EQ(queue.put({.frameIndex = 1, .trailer = too_much, .metadata = too_long}), queue_answer::queued);
  ASSERT_EQ(queue.put({.kind = record_request_kind::lost, .frameIndex = 2}), queue_answer::queued);

  record_taken taken;
  ASSERT_TRUE(queue.take(taken));
  EXPECT_EQ(std::vector<std::byte>(taken.metadata.begin(), taken.metadata.end()), stamps);
  EXPECT_EQ(std::vector<std::byte>(taken.trailer.begin(), taken.trailer.end()), device);
  ASSERT_TRUE(queue.take(taken));
  EXPECT_TRUE(taken.metadata.empty()) << "stamps that do not fit are not kept";
  EXPECT_EQ(std::vector<std::byte>(taken.trailer.begin(), taken.trailer.end()), std::vector<std::byte>(4))
      << "device information that does not fit is zeros";

  // A slot used again keeps nothing of its earlier request.
  ASSERT_EQ(queue.put(frame(3)), queue_answer::queued);
  ASSERT_EQ(queue.put(frame(4)), queue_answer::queued);
  ASSERT_TRUE(queue.take(taken));
  EXPECT_EQ(taken.kind, record_request_kind::lost);
  ASSERT_TRUE(queue.take(taken));
  ASSERT_TRUE(queue.take(taken));
  EXPECT_EQ(taken.frameIndex, 4);
  EXPECT_TRUE(taken.metadata.empty());
  EXPECT_EQ(std::vector<std::byte>(taken.trailer.begin(), taken.trailer.end()), std::vector<std::byte>(4));
}

}  // namespace
}  // namespace zyra
