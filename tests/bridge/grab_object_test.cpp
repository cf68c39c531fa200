// What the grab object puts on the wire and how it reads the answers, against an entry that records
// every block and answers as the test scripts it.
#include "bridge/grab_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace zyra {
namespace {

struct wire {
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<uint64_t> handles;
  std::function<int32_t(void* block)> answer;  // writes into the block; the result of the call
};
wire g_wire;

int32_t block_size(const void* block) {
  int32_t size = 0;
  std::memcpy(&size, block, sizeof size);
  return size;
}

int32_t recording_entry(uint64_t handle, void* block) {
  const auto* bytes = static_cast<const uint8_t*>(block);
  g_wire.blocks.emplace_back(bytes, bytes + block_size(block));
  g_wire.handles.push_back(handle);
  return g_wire.answer ? g_wire.answer(block) : ZYRA_OK;
}

// An entry that answers everything and records nothing, for threads.
int32_t recording_entry_quiet(uint64_t, void*) { return ZYRA_OK; }

template <typename T>
T at(const std::vector<uint8_t>& block, size_t offset) {
  T value{};
  std::memcpy(&value, block.data() + offset, sizeof value);
  return value;
}

template <typename T>
void put(void* block, size_t offset, T value) {
  std::memcpy(static_cast<uint8_t*>(block) + offset, &value, sizeof value);
}

class grab_object : public ::testing::Test {
 protected:
  void SetUp() override { g_wire = {}; }
  const std::vector<uint8_t>& last() const { return g_wire.blocks.back(); }

  grabbridge m_bridge{recording_entry, 0, 0x1234};
};

struct request_case {
  const char* name;
  std::function<void(grabbase3&)> call;
  int32_t size;
  int32_t code;
  size_t field;  // an offset to check, with its value
  int32_t value;
};

TEST_F(grab_object, named_operations_send_their_blocks) {
  const request_case cases[] = {
      {"set item", [](grabbase3& g) { g.set_item10011d1(9).ignore(); }, 16, GRABREQ_SETVALUE, 8, GRABITEM_010011D1},
      {"set value", [](grabbase3& g) { g.set_camera_kind(18).ignore(); }, 16, GRABREQ_SETVALUE, 12, 18},
      {"get value", [](grabbase3& g) { g.get_camera_kind(); }, 16, GRABREQ_GETVALUE, 8, GRABITEM_CAMERA_KIND},
      {"op4", [](grabbase3& g) { g.op4_item10010d3(3).ignore(); }, 16, GRABREQ_VALUE_OP4, 8, GRABITEM_CC2_LINE},
      {"control", [](grabbase3& g) { g.begin_channel().ignore(); }, 8, GRABREQ_CHANNEL_BEGIN, 4, GRABREQ_CHANNEL_BEGIN},
      {"forced end", [](grabbase3& g) { g.end_channel(true).ignore(); }, 8, GRABREQ_CHANNEL_END_FORCED, 0, 8},
      {"start", [](grabbase3& g) { g.start_capture(-1).ignore(); }, 12, GRABREQ_START_CAPTURE, 8, -1},
      {"extended close", [](grabbase3& g) { g.prepare_close(prepare_close_extended).ignore(); }, 12,
       GRABREQ_PREPARE_CLOSE, 8, GRAB_CLOSE_EXTENDED},
      {"plain close", [](grabbase3& g) { g.prepare_close(2).ignore(); }, 12, GRABREQ_PREPARE_CLOSE, 8,
       GRAB_CLOSE_PLAIN},
      {"trigger", [](grabbase3& g) { g.fire_trigger(5).ignore(); }, 16, GRABREQ_FIRE_TRIGGER, 12, 5},
      {"execute", [](grabbase3& g) { g.execute_item4007011().ignore(); }, 12, GRABREQ_EXECUTE, 8, GRABITEM_04007011},
      {"real", [](grabbase3& g) { g.set_fps_exposure_time(0.5).ignore(); }, 24, GRABREQ_SETREAL, 8,
       GRABITEM_FPS_EXPOSURE_TIME},
      {"pixel format",
       [](grabbase3& g) {
         imageformat f{};
         g.set_pixel_format(&f).ignore();
       },
       32, GRABREQ_SETBLOCK, 24, 20},
      {"serial settings", [](grabbase3& g) { g.set_serial_settings("384,n,8,1").ignore(); }, 32, GRABREQ_SETBLOCK, 24,
       0},
      {"text",
       [](grabbase3& g) {
         char text[64];
         g.get_string(GRABSTR_MODEL, text, 64).ignore();
       },
       32, GRABREQ_GETBLOCK, 8, GRABSTR_MODEL},
      {"pending transfer", [](grabbase3& g) { g.begin_pendingtransfer().ignore(); }, 16, GRABREQ_SETVALUE, 12, 1},
      {"indexed", [](grabbase3& g) { g.set_indexed(2, 3, 4).ignore(); }, 20, GRABREQ_SETINDEXED, 16, 4},
      {"transfer buffer", [](grabbase3& g) { g.set_transferbuffer(nullptr, 8, 3, 4096).ignore(); }, 32,
       GRABREQ_SET_TRANSFERBUFFER, 24, 4096},
      {"named param",
       [](grabbase3& g) {
         grab_named_param p{.operation = GRABPARAM_QUERY};
         g.access_named_param(&p).ignore();
       },
       160, GRABREQ_NAMEDPARAM_2, 8, GRABPARAM_QUERY},
      {"b810", [](grabbase3& g) { g.request_b810(1, 2, 3, 4, 5).ignore(); }, 28, GRABREQ_B810, 24, 5},
  };
  for (const request_case& c : cases) {
    SCOPED_TRACE(c.name);
    g_wire = {};
    c.call(m_bridge);
    ASSERT_EQ(g_wire.blocks.size(), 1u);
    EXPECT_EQ(g_wire.handles[0], 0x1234u);
    EXPECT_EQ(at<int32_t>(last(), 0), c.size);
    EXPECT_EQ(at<int32_t>(last(), 4), c.code);
    EXPECT_EQ(at<int32_t>(last(), c.field), c.value);
  }
}

TEST_F(grab_object, failed_reads_answer_their_defaults) {
  g_wire.answer = [](void* block) {
    put<int32_t>(block, 12, 77);
    return ZYRAERR_NOTSUPPORT;
  };
  EXPECT_EQ(m_bridge.get_camera_kind(), 0);
  EXPECT_EQ(m_bridge.get_nextframe(), -1);
  EXPECT_EQ(m_bridge.get_nextdata(), -1);
  int32_t untouched = 5;
  EXPECT_EQ(m_bridge.get_trigger_mode(&untouched).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(untouched, 5);
  // A restoring caller gets its own value back and so sets the same time-out again.
  EXPECT_EQ(m_bridge.exchange_serial_timeout(300), 300);
  EXPECT_EQ(m_bridge.request_1c40(0), nullptr);
  EXPECT_FALSE(m_bridge.refine_region_limits(std::array<uint8_t, 76>{}.data()));
  // The probe answers the result itself, so a bridge that refuses it passes the twofold probe.
  EXPECT_TRUE(m_bridge.probe_frameeventmode_twice());
  EXPECT_EQ(g_wire.blocks.size(), 8u);
}

TEST_F(grab_object, answers_reach_the_caller) {
  g_wire.answer = [](void* block) {
    put<int32_t>(block, 12, 1000);                              // the previous time-out, a value or the row bytes
    if (block_size(block) >= 24) put<void*>(block, 16, block);  // a frame pointer
    return 2;
  };
  EXPECT_EQ(m_bridge.check_ready().code(), 2);
  EXPECT_EQ(m_bridge.exchange_serial_timeout(300), 1000);
  int32_t value = 0;
  EXPECT_EQ(m_bridge.get_readout_speed(&value).code(), 2);
  EXPECT_EQ(value, 1000);
  EXPECT_EQ(m_bridge.get_item1006002(&value).code(), ZYRA_OK);  // "1, or the failure"
  // A null out argument skips that answer, but the request still goes out.
  int32_t row_bytes = 0;
  g_wire.blocks.clear();
  EXPECT_EQ(m_bridge.lock_data(3, nullptr, &row_bytes).code(), 2);
  EXPECT_EQ(row_bytes, 1000);
  EXPECT_EQ(at<int32_t>(last(), 8), 3);
}

TEST_F(grab_object, channel_info_reads_as_zeros_when_the_library_fails) {
  g_wire.answer = [](void*) { return ZYRAERR_NOTSUPPORT; };
  grab_channel_info info;
  std::memset(&info, 0xFF, sizeof info);
  EXPECT_EQ(m_bridge.get_channel_info(&info).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(info.feature_mask, 0);
  EXPECT_EQ(info.buffer_limit, 0);
  EXPECT_EQ(at<int32_t>(last(), 24), 56);
}

TEST_F(grab_object, a_named_parameter_of_another_class_is_refused_unsent) {
  grab_named_param record{.operation = 0x300400};
  EXPECT_EQ(m_bridge.access_named_param(&record).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_TRUE(g_wire.blocks.empty());
}

TEST_F(grab_object, a_named_parameter_query_copies_the_answer_back) {
  g_wire.answer = [](void* block) {
    put<int32_t>(block, 8 + 24, 42);
    return ZYRA_OK;
  };
  grab_named_param record{.operation = GRABPARAM_QUERY, .name = "Gain"};
  ASSERT_EQ(m_bridge.access_named_param(&record).code(), ZYRA_OK);
  EXPECT_EQ(record.value, 42);
}

TEST_F(grab_object, buffer_setup_carries_the_region_words) {
  frameregion region{.x = 1,
                     .y = 2,
                     .width = 640,
                     .height = 480,
                     .right_margin = 4,
                     .row_extra_pixels = 5,
                     .row_bytes = 6,
                     .leading_bytes = 7,
                     .lines = 8,
                     .gap_bytes = 9,
                     .spare = 15,
                     .first_row_offset = 16,
                     .footer_size = 17,
                     .frames_per_grabber_frame = 18};
  int marker = 0;
  ASSERT_EQ(m_bridge.alloc_buffers(region, 4, &marker).code(), ZYRA_OK);
  const std::vector<uint8_t> block = last();
  ASSERT_EQ(block.size(), 144u);
  EXPECT_EQ(at<int32_t>(block, 28), 1);
  EXPECT_EQ(at<int32_t>(block, 40), 480);
  EXPECT_EQ(at<int32_t>(block, 52), 4);
  EXPECT_EQ(at<int32_t>(block, 64), 4);
  EXPECT_EQ(at<int32_t>(block, 72), 7);
  EXPECT_EQ(at<void*>(block, 80), &marker);
  EXPECT_EQ(at<int32_t>(block, 92), 9);
  EXPECT_EQ(at<int32_t>(block, 96), 15);
  EXPECT_EQ(at<int32_t>(block, 100), 16);
  // The plain form: nothing at 104 to 139, but word 18 at 140.
  for (size_t offset = 104; offset < 140; offset += 4) EXPECT_EQ(at<int32_t>(block, offset), 0) << offset;
  EXPECT_EQ(at<int32_t>(block, 140), 18);

  const frameregion list[2] = {region, region};
  ASSERT_EQ(m_bridge.alloc_buffers_with_pointers(region, list, 2, 4, nullptr).code(), ZYRA_OK);
  EXPECT_EQ(at<int64_t>(last(), 112), -1);
  EXPECT_EQ(at<int32_t>(last(), 120), 2);
  EXPECT_EQ(at<const void*>(last(), 128), list);
}

TEST_F(grab_object, the_other_buffer_forms_carry_their_own_fields) {
  const frameregion region{
      .x = 1, .y = 2, .width = 640, .height = 480, .lines = 8, .gap_bytes = 9, .frames_per_grabber_frame = 18};
  const frameregion second{.x = 21, .y = 22, .width = 23, .height = 24, .footer_size = 37};
  ASSERT_EQ(m_bridge.alloc_buffers_with_layout(region, second, 3, nullptr).code(), ZYRA_OK);
  EXPECT_EQ(at<int32_t>(last(), 104), 21);
  EXPECT_EQ(at<int32_t>(last(), 116), 24);
  EXPECT_EQ(at<int64_t>(last(), 120), 0);
  EXPECT_EQ(at<int32_t>(last(), 136), 37);
  EXPECT_EQ(at<int32_t>(last(), 140), 18);

  // A list of one region is no multi-region capture.
  ASSERT_EQ(m_bridge.alloc_buffers_with_pointers(region, &second, 1, 3, nullptr).code(), ZYRA_OK);
  EXPECT_EQ(at<int64_t>(last(), 112), 0);

  void* buffers[2] = {};
  int marker = 0;
  ASSERT_EQ(m_bridge.attach_userbuffers(region, buffers, 2, &marker).code(), ZYRA_OK);
  const std::vector<uint8_t> block = last();
  ASSERT_EQ(block.size(), 112u);
  EXPECT_EQ(at<int32_t>(block, 4), GRABREQ_ATTACH_USERBUFFERS);
  EXPECT_EQ(at<int32_t>(block, 40), 480);
  EXPECT_EQ(at<void* const*>(block, 64), buffers);
  EXPECT_EQ(at<int32_t>(block, 72), 2);
  EXPECT_EQ(at<void*>(block, 88), &marker);
  EXPECT_EQ(at<int32_t>(block, 96), 8);
  EXPECT_EQ(at<int32_t>(block, 100), 9);
  EXPECT_EQ(at<int32_t>(block, 104), 18);
}

TEST_F(grab_object, copy_requests_carry_the_window_and_the_format_with_its_flags_cut_to_three_bits) {
  const imageformat format{
      .flags = 0xF5, .code = 0x310, .grabber_value = 3, .short_value_a = 4, .short_value_b = 5, .kept_value = 6};
  const frame_copy_window window{.row_bytes = 128, .frame = 7, .x = 8, .y = 9, .width = 64, .height = 32};
  int destination = 0;
  int pointer = 0;
  ASSERT_EQ(m_bridge.copy_frame(&destination, window, format, 60, 64, &pointer).code(), ZYRA_OK);
  std::vector<uint8_t> block = last();
  ASSERT_EQ(block.size(), 80u);
  EXPECT_EQ(at<void*>(block, 8), &destination);
  const int32_t expected_window[] = {128, 7, 8, 9, 64, 32};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(at<int32_t>(block, 16 + 4 * i), expected_window[i]) << i;
  EXPECT_EQ(at<int32_t>(block, 40), 0x5);
  EXPECT_EQ(at<int32_t>(block, 44), 0x310);
  EXPECT_EQ(at<int32_t>(block, 48), 3);
  EXPECT_EQ(at<int16_t>(block, 52), 4);
  EXPECT_EQ(at<int16_t>(block, 54), 5);
  EXPECT_EQ(at<int32_t>(block, 56), 6);
  EXPECT_EQ(at<int32_t>(block, 60), 60);
  EXPECT_EQ(at<int32_t>(block, 64), 64);
  EXPECT_EQ(at<void*>(block, 72), &pointer);

  ASSERT_EQ(m_bridge.copy_pendingframe(&destination, window, format).code(), ZYRA_OK);
  block = last();
  EXPECT_EQ(at<int32_t>(block, 4), GRABREQ_COPY_PENDINGFRAME);
  EXPECT_EQ(at<int32_t>(block, 40), 0x5);
  EXPECT_EQ(at<int32_t>(block, 64), 0);
  EXPECT_EQ(at<void*>(block, 72), nullptr);

  const int source = 0;
  ASSERT_EQ(m_bridge.copy_calibframe(&destination, 128, &source, 1, 2, 3, 4).code(), ZYRA_OK);
  block = last();
  ASSERT_EQ(block.size(), 48u);
  EXPECT_EQ(at<const void*>(block, 8), &source);
  EXPECT_EQ(at<void*>(block, 16), &destination);
  EXPECT_EQ(at<int32_t>(block, 24), 128);
  EXPECT_EQ(at<int32_t>(block, 28), 1);
  EXPECT_EQ(at<int32_t>(block, 40), 4);

  // The exchange carries the format the same way and hands back the count at 20.
  int32_t sentFlags = -1;
  g_wire.answer = [&sentFlags](void* request) {
    uint8_t* record = nullptr;
    std::memcpy(&record, static_cast<uint8_t*>(request) + 16, sizeof record);
    std::memcpy(&sentFlags, record, sizeof sentFlags);
    put<int32_t>(record, 20, 2);
    return ZYRA_OK;
  };
  int32_t targets = 0;
  ASSERT_EQ(m_bridge.exchange_item1001355(&targets, format).code(), ZYRA_OK);
  EXPECT_EQ(at<int32_t>(last(), 4), GRABREQ_EXCHANGEBLOCK);
  EXPECT_EQ(at<int32_t>(last(), 24), 24);
  EXPECT_EQ(sentFlags, 0x5);
  EXPECT_EQ(targets, 2);
}

TEST_F(grab_object, a_sub_channel_is_a_new_bridge_with_the_answered_handle) {
  g_wire.answer = [](void* block) {
    put<uint64_t>(block, 16, 0x5678);
    return ZYRA_OK;
  };
  std::unique_ptr<grabbase3> sub = m_bridge.open_subchannel(9, 2);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(at<int32_t>(last(), 8), 2);
  EXPECT_EQ(at<int32_t>(last(), 24), 9);
  auto* bridge = static_cast<grabbridge*>(sub.get());
  EXPECT_EQ(bridge->handle(), 0x5678u);
  EXPECT_EQ(bridge->subchannel(), 2);
  EXPECT_TRUE(grabbridge::is_live(bridge));

  // It matches the channel whose library answers its handle for its index.
  EXPECT_TRUE(sub->matches_channel(&m_bridge, 1));
  EXPECT_EQ(g_wire.handles.back(), 0x1234u);
  EXPECT_FALSE(m_bridge.matches_channel(sub.get(), 1));

  const grabbase3* gone = sub.get();
  sub.reset();
  EXPECT_FALSE(grabbridge::is_live(gone));
}

TEST_F(grab_object, matching_a_dead_pointer_sends_nothing) {
  alignas(grabbridge) uint8_t not_a_bridge[sizeof(grabbridge)] = {};
  EXPECT_FALSE(m_bridge.matches_channel(reinterpret_cast<const grabbase3*>(not_a_bridge), 0));
  EXPECT_FALSE(m_bridge.matches_channel(nullptr, 0));
  EXPECT_TRUE(g_wire.blocks.empty());
}

}  // namespace
}  // namespace zyra

namespace zyra {
namespace {

// Query threads create and delete sub-channel bridges while others check pointers.
TEST(grab_object_threads, the_bridge_list_takes_parallel_changes) {
  grabbridge keeper(recording_entry_quiet, 0, 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&keeper] {
      for (int i = 0; i < 200; ++i) {
        grabbridge sub(recording_entry_quiet, i, static_cast<uint64_t>(i));
        EXPECT_TRUE(grabbridge::is_live(&sub));
        EXPECT_TRUE(grabbridge::is_live(&keeper));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(grabbridge::is_live(&keeper));
}

}  // namespace
}  // namespace zyra
