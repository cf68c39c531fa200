// The request records built from the host's feature records, and the answers copied back: the grab
// object sees only a record of its type's size, and the host's record changes only where it should.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "viewcore/grab_data_blocks.h"

namespace zyra {
namespace {

namespace fr = feature_record;

// A host record of `size` bytes with its size word, name and type.
struct host_record {
  std::vector<uint8_t> bytes;
  host_record(uint32_t size, const char* name, feature_type type, std::size_t type_at = fr::type_at)
      : bytes(size, 0xEE) {
    std::memcpy(bytes.data(), &size, sizeof size);
    std::memset(bytes.data() + fr::name_at, 0, fr::text_bytes);
    std::strcpy(reinterpret_cast<char*>(bytes.data() + fr::name_at), name);
    put<int32_t>(type_at, static_cast<int32_t>(type));
  }
  template <typename T>
  void put(std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
  }
  template <typename T>
  T get(std::size_t at) const {
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
  }
  std::span<uint8_t> span() { return bytes; }
};

template <typename T>
T request_at(feature_request& request, std::size_t at) {
  T value{};
  std::memcpy(&value, static_cast<uint8_t*>(request.data()) + at, sizeof value);
  return value;
}

TEST(feature_request, carries_the_name_type_and_value_in_a_record_of_the_types_size) {
  host_record record(200, "Gain", feature_type::integer);
  record.put<int64_t>(fr::value_at, 0x123456789);
  feature_request request;
  ASSERT_TRUE(request.build_value(record.span(), true));
  EXPECT_EQ(request_at<int32_t>(request, fr::size_at), 148);
  EXPECT_STREQ(static_cast<const char*>(request.data()) + fr::name_at, "Gain");
  EXPECT_EQ(request_at<int32_t>(request, fr::type_at), 3);
  EXPECT_EQ(request_at<int64_t>(request, fr::value_at), 0x123456789);
  EXPECT_EQ(request_at<uint8_t>(request, 148), 0);  // nothing of the host's beyond the type's size
}

TEST(feature_request, refuses_records_shorter_than_their_type_and_unknown_types) {
  feature_request request;
  host_record short_string(267, "Text", feature_type::string);
  EXPECT_FALSE(request.build_value(short_string.span(), true));
  host_record unknown(300, "Odd", static_cast<feature_type>(8));
  EXPECT_FALSE(request.build_value(unknown.span(), true));
  host_record command(140, "Start", feature_type::command);
  EXPECT_TRUE(request.build_value(command.span(), true));
  host_record description(275, "Gain", feature_type::unknown, fr::description_type_at);
  EXPECT_FALSE(request.build_description(description.span()));
}

TEST(feature_request, an_enumeration_carries_what_its_form_names) {
  host_record record(280, "Mode", feature_type::enumeration);
  record.put<int32_t>(fr::enum_form_at, static_cast<int32_t>(enum_form::text_only));
  record.put<int64_t>(fr::enum_value_at, 7);
  std::strcpy(reinterpret_cast<char*>(record.bytes.data() + fr::enum_text_at), "Fast");
  feature_request request;
  ASSERT_TRUE(request.build_value(record.span(), true));
  EXPECT_EQ(request_at<int64_t>(request, fr::enum_value_at), 0);
  EXPECT_STREQ(static_cast<const char*>(request.data()) + fr::enum_text_at, "Fast");
}

TEST(feature_request, an_empty_string_answer_clears_the_callers_text_and_keeps_its_size) {
  host_record record(300, "Name", feature_type::string);
  std::strcpy(reinterpret_cast<char*>(record.bytes.data() + fr::value_at), "old text");
  feature_request request;
  ASSERT_TRUE(request.build_value(record.span(), false));
  // The grab object answers an empty text and leaves bytes of its own behind the terminator.
  std::memcpy(static_cast<uint8_t*>(request.data()) + fr::value_at, "\0stale", 7);
  request.return_value(record.span());
  EXPECT_EQ(record.get<uint32_t>(fr::size_at), 300u);
  for (std::size_t i = 0; i < fr::text_bytes; ++i) ASSERT_EQ(record.bytes[fr::value_at + i], 0) << i;
  EXPECT_EQ(record.bytes[fr::value_at + fr::text_bytes], 0xEE);
}

TEST(feature_request, a_description_of_type_zero_hands_back_the_answered_type) {
  host_record record(300, "Gain", feature_type::unknown, fr::description_type_at);
  feature_request request;
  ASSERT_TRUE(request.build_description(record.span()));
  EXPECT_EQ(request_at<int32_t>(request, fr::size_at), 276);
  // The grab object answers the type and a description without a terminator.
  auto* answer = static_cast<uint8_t*>(request.data());
  const int32_t answered = 6;
  std::memcpy(answer + fr::description_type_at, &answered, sizeof answered);
  std::memset(answer + fr::description_at, 'a', fr::text_bytes);
  request.return_description(record.span());
  EXPECT_EQ(record.get<int32_t>(fr::description_type_at), 6);
  EXPECT_EQ(record.bytes[fr::description_at + fr::text_bytes - 1], 0);  // cut and terminated
  EXPECT_EQ(record.bytes[fr::limit1_at], 0xEE);                         // type 0 answers no limits
}

}  // namespace
}  // namespace zyra
