/*
 * Exercises trace-sink registration and checks the binary layout of the records the trace
 * functions emit. A test registers an in-memory host with flags that choose which records it gets,
 * calls the emitters, then reads the stored bytes back at fixed offsets. Registration has to come
 * before the calls under test, because the sink is shared by the whole module and a later accepted
 * registration takes the place of the earlier one. Records are kept in arrival order, so an index
 * in a check is the position of the emitting call among those that produced a record.
 */
#include "base/api_trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zyra {
namespace {

// A host trace object that keeps a copy of every record it receives.
struct recording_host {
  zyratrace_object object;
  std::vector<std::vector<uint8_t>> records;

  explicit recording_host(int32_t version) : object{&k_functions, version} {}

  // The first four bytes of a record give its full size, themselves included, which is how the
  // copy knows where to end. The answer 77 is an arbitrary marker that a later test looks for as
  // an emitter's return value.
  static int32_t receive(zyratrace_object* self, const void* record) {
    auto* host = reinterpret_cast<recording_host*>(self);
    int32_t size = 0;
    std::memcpy(&size, record, sizeof size);
    const auto* bytes = static_cast<const uint8_t*>(record);
    host->records.emplace_back(bytes, bytes + size);
    return 77;
  }
  static constexpr zyratrace_functions k_functions{nullptr, &recording_host::receive};

  // `at` throws for a record that never arrived, which fails the test; the offset itself is
  // unchecked and must leave four bytes inside the record.
  int32_t field(std::size_t record, std::size_t offset) const {
    int32_t value = 0;
    std::memcpy(&value, records.at(record).data() + offset, sizeof value);
    return value;
  }
  int16_t half(std::size_t record, std::size_t offset) const {
    int16_t value = 0;
    std::memcpy(&value, records.at(record).data() + offset, sizeof value);
    return value;
  }
};
// `receive` casts the object's address straight back to the host, which holds only while the
// object is the first member.
static_assert(offsetof(recording_host, object) == 0);

// The sinks are module-wide: every test registers its own host before it looks.
TEST(api_trace, registration_takes_two_versions_and_keeps_the_old_sink_otherwise) {
  recording_host accepted(ZYRATRACE_VERSION_110);
  recording_host refused(0x120);
  EXPECT_EQ(register_trace_sinks(&accepted.object, ZYRATRACE_FLAG_EVENTS).code(), ZYRA_OK);
  EXPECT_EQ(register_trace_sinks(&refused.object, ZYRATRACE_FLAG_EVENTS).code(), ZYRAERR_UNKNOWNMSGID);
  EXPECT_EQ(register_trace_sinks(nullptr, 0).code(), ZYRAERR_UNKNOWNMSGID);
  EXPECT_FALSE(register_event_sink(&refused.object, 1));
  // Sent after three refused registrations, so its arrival at the first host shows that none of
  // them displaced it.
  apitrace_event(&accepted, 0x10001);
  EXPECT_EQ(accepted.records.size(), 1u);
  EXPECT_TRUE(refused.records.empty());
}

TEST(api_trace, flags_choose_the_records) {
  recording_host host(ZYRATRACE_VERSION_100);
  ASSERT_EQ(register_trace_sinks(&host.object, ZYRATRACE_FLAG_EVENTS).code(), ZYRA_OK);
  // With serial records switched off the call answers 0 and stores nothing, so the event below is
  // record 0.
  EXPECT_EQ(apitrace_serial_sent(1, "?CAI T\r"), 0);
  apitrace_printf(5, "silent");
  apitrace_event(&host, 0x10002);
  ASSERT_EQ(host.records.size(), 1u);
  EXPECT_EQ(host.field(0, 12), ZYRATRACE_KIND_EVENT);
  EXPECT_EQ(get_event_sink()->object, &host.object);
}

TEST(api_trace, serial_records_round_their_size_and_pair_by_sequence) {
  recording_host host(ZYRATRACE_VERSION_100);
  ASSERT_EQ(register_trace_sinks(&host.object, ZYRATRACE_FLAG_SERIAL).code(), ZYRA_OK);
  const int32_t first = apitrace_serial_sent(3, "?CAI T\r");
  const int32_t second = apitrace_serial_sent(3, "?CAI T\r");
  EXPECT_EQ(second, first + 1);
  // Passes the first request's number although a second was sent since, so the reply must carry
  // the number given, not the latest.
  apitrace_serial_received(3, std::span<const char>("Z6110-30", 8), first);
  ASSERT_EQ(host.records.size(), 3u);

  EXPECT_EQ(host.field(0, 0), 56) << "48 + (7 + 1)";
  EXPECT_EQ(host.field(0, 8), ZYRATRACE_CLASS);
  EXPECT_EQ(host.field(0, 32), 3);
  EXPECT_EQ(host.field(0, 36), ZYRATRACE_SERIAL_SENT);
  // The length excludes padding: text starts at 44, its 7 characters end at 51, and the record
  // runs on to 56.
  EXPECT_EQ(host.half(0, 40), 7);
  EXPECT_EQ(host.half(0, 42), 44);
  EXPECT_EQ(std::memcmp(host.records[0].data() + 44, "?CAI T\r\0", 8), 0);

  EXPECT_EQ(host.field(2, 0), 56) << "48 + 8";
  EXPECT_EQ(host.field(2, 4), first);
  EXPECT_EQ(host.field(2, 36), ZYRATRACE_SERIAL_RECEIVED);

  const std::vector<char> longReply(600, 'x');
  apitrace_serial_received(3, longReply, first);
  // The 600 characters are cut to 463, which end at 44 + 463 = 507, within the 512-byte limit.
  EXPECT_EQ(host.half(3, 40), 463);
  EXPECT_LE(host.records[3].size(), 512u);
}

TEST(api_trace, event_records_place_object_and_value) {
  recording_host host(ZYRATRACE_VERSION_100);
  ASSERT_EQ(register_trace_sinks(&host.object, ZYRATRACE_FLAG_EVENTS).code(), ZYRA_OK);
  apitrace_event(&host, 0x10005);
  apitrace_event_value(&host, 0x50003, 2.5);
  ASSERT_EQ(host.records.size(), 2u);
  EXPECT_EQ(host.field(0, 0), 56);
  EXPECT_EQ(host.field(1, 4), host.field(0, 4) + 1);
  uint64_t pointer = 0;
  std::memcpy(&pointer, host.records[0].data() + 48, 8);
  EXPECT_EQ(pointer, reinterpret_cast<uintptr_t>(&host));
  double value = 0;
  // Offset 48 holds the value here, where the plain event holds the object's address.
  std::memcpy(&value, host.records[1].data() + 48, 8);
  EXPECT_EQ(value, 2.5);
  EXPECT_EQ(host.field(1, 12), ZYRATRACE_KIND_EVENTVALUE);
}

TEST(api_trace, message_sizes_by_kind) {
  recording_host host(ZYRATRACE_VERSION_100);
  ASSERT_EQ(register_trace_sinks(&host.object, ZYRATRACE_FLAG_MESSAGES).code(), ZYRA_OK);
  apitrace_printf(9, "%s", "hello");
  apitrace_rec_printf(4, "hello");
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  apitrace_data(data);
  EXPECT_EQ(apitrace_rec_value(12, 34), 77) << "the sink's answer";
  ASSERT_EQ(host.records.size(), 4u);

  EXPECT_EQ(host.field(0, 0), 46) << "message text: 40 + 5 + 1, not rounded";
  EXPECT_EQ(host.field(0, 36), 9);
  EXPECT_STREQ(reinterpret_cast<const char*>(host.records[0].data() + 40), "hello");
  EXPECT_EQ(host.field(1, 0), 48) << "recorder text is rounded";
  EXPECT_EQ(host.field(2, 0), 48);
  EXPECT_EQ(host.field(2, 36), 0);
  // The five data bytes fill 40 to 44, and the three that round the size up to 48 must be zero.
  EXPECT_EQ(std::memcmp(host.records[2].data() + 45, "\0\0\0", 3), 0);
  EXPECT_EQ(host.field(3, 0), 44);
  EXPECT_EQ(host.half(3, 32), 8);
  EXPECT_EQ(host.half(3, 34), 4);
  EXPECT_EQ(host.field(3, 40), 34);
}

TEST(api_trace, a_long_message_keeps_471_characters) {
  recording_host host(ZYRATRACE_VERSION_100);
  ASSERT_EQ(register_trace_sinks(&host.object, ZYRATRACE_FLAG_MESSAGES).code(), ZYRA_OK);
  const std::string text(600, 'm');
  apitrace_printf(1, "%s", text.c_str());
  ASSERT_EQ(host.records.size(), 1u);
  EXPECT_EQ(host.field(0, 0), 40 + 471 + 1);
  // The stored length counts the terminator: 471 + 1 = 472, which with the 40 bytes before the
  // text makes 512.
  EXPECT_EQ(host.half(0, 34), 472);
}

}  // namespace
}  // namespace zyra
