// Feature requests by name: each type's record reaches the camera whole and its answer comes back,
// texts are cut to their buffers whatever the bridge leaves in them, and descriptions are read
// only as far as the bridge was allowed to write.
#include "simpleviews/genicam/feature_access.h"

#include <functional>

#include "genicam_fixture.h"

namespace zyra {
namespace {

using test::genicam_camera;

// A grabber that keeps each feature record as it was sent and lets the test answer it.
class record_grabber : public test::scripted_grabber {
 public:
  // Holds copies, so the records stay readable after the requests that carried them.
  std::vector<std::vector<uint8_t>> sent;
  // The default accepts the request and leaves the record as it was sent.
  std::function<int32_t(uint8_t*)> answer = [](uint8_t*) { return ZYRA_OK; };

  result call_grabproc(void* block) override {
    // The header is read first, since its code decides whether the block may be read as a
    // grab_block.
    grab_header head{};
    std::memcpy(&head, block, sizeof head);
    auto& request = *static_cast<grab_block*>(block);
    if ((head.code == GRABREQ_GETBLOCK || head.code == GRABREQ_SETBLOCK) &&
        (request.item == GRABITEM_GENICAM_FEATURE_INFO || request.item == GRABITEM_GENICAM_FEATURE_VALUE)) {
      auto* bytes = static_cast<uint8_t*>(request.data);
      // Copied before the answer runs, because the answer may write into the same bytes.
      sent.emplace_back(bytes, bytes + request.length);
      return answer(bytes);
    }
    return scripted_grabber::call_grabproc(block);
  }
};

template <typename T>
void put(uint8_t* record, std::size_t at, T value) {
  // memcpy because a field may lie at any alignment: a pointer goes to offset 276, which is no
  // multiple of 8.
  std::memcpy(record + at, &value, sizeof value);
}

TEST_F(genicam_camera, every_type_reads_back_what_it_wrote) {
  EXPECT_TRUE(genicam_set_int(m_grabber, "TriggerDivider", 7));
  int64_t divider = 0;
  EXPECT_TRUE(genicam_get_int(m_grabber, "TriggerDivider", divider));
  EXPECT_EQ(divider, 7);

  EXPECT_TRUE(genicam_set_bool(m_grabber, "ReverseX", true));
  bool reversed = false;
  EXPECT_TRUE(genicam_get_bool(m_grabber, "ReverseX", reversed));
  EXPECT_TRUE(reversed);

  // A float crosses in single precision: the camera sees the double of the float.
  EXPECT_TRUE(genicam_set_float(m_grabber, "Gain", 1.1F));
  // 1.1F widens to about 1.10000002, which is what the camera must hold; 1.1 itself would mean
  // that the value crossed as a double.
  EXPECT_EQ(m_device.number("Gain"), static_cast<double>(1.1F));
  EXPECT_NE(m_device.number("Gain"), 1.1);

  EXPECT_TRUE(genicam_set_enum(m_grabber, "TestPattern", "GreyFlat"));
  int64_t index = -1;
  feature_text entry{};
  EXPECT_TRUE(genicam_get_enum(m_grabber, "TestPattern", index, entry));
  EXPECT_EQ(text_of(entry), "GreyFlat");
  EXPECT_EQ(index, 3);

  feature_text model{};
  EXPECT_TRUE(genicam_get_string(m_grabber, "DeviceModelName", model));
  EXPECT_EQ(text_of(model), "Z50178-10E03");

  EXPECT_TRUE(genicam_execute(m_grabber, "AcquisitionStart"));
  EXPECT_EQ(m_device.executed("AcquisitionStart"), 1);
}

TEST_F(genicam_camera, refusals_are_false) {
  m_device.remove("TriggerDivider");
  int64_t value = 0;
  EXPECT_FALSE(genicam_get_int(m_grabber, "TriggerDivider", value));
  EXPECT_FALSE(genicam_set_int(m_grabber, "SensorWidth", 10));  // read-only
  // Entry names are compared with their case, so "greyflat" does not find "GreyFlat".
  EXPECT_FALSE(genicam_set_enum(m_grabber, "TestPattern", "greyflat"));
  feature_description description;
  EXPECT_FALSE(genicam_feature_info(m_grabber, "TriggerDivider", feature_type::integer, description));
}

TEST(genicam_records, a_name_of_127_characters_travels_whole_and_a_longer_one_is_cut) {
  record_grabber grabber;
  const std::string name(127, 'n');
  EXPECT_TRUE(genicam_execute(grabber, name.c_str()));
  // Four characters too many: both records must carry the same 127.
  EXPECT_TRUE(genicam_execute(grabber, (name + "tail").c_str()));
  ASSERT_EQ(grabber.sent.size(), 2U);
  for (const auto& record : grabber.sent) {
    ASSERT_EQ(record.size(), 140U);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 8)), name);
    // The name starts at byte 8, so 127 characters leave byte 135 for the terminator.
    EXPECT_EQ(record[8 + 127], 0);
  }
}

// The answer puts its form at byte 140, the integer at 144 and the text at 152. Form 0 carries
// both, form 1 only the integer and form 2 only the text.
TEST(genicam_records, an_enumeration_answer_hands_back_only_what_its_form_carries) {
  record_grabber grabber;
  struct form_case {
    int32_t form;
    bool integer;
    bool text;
  };
  for (const form_case c : {form_case{0, true, true}, form_case{1, true, false}, form_case{2, false, true}}) {
    grabber.answer = [&](uint8_t* record) {
      put(record, 140, c.form);
      put(record, 144, int64_t{5});
      std::memcpy(record + 152, "Timed", 6);
      return ZYRA_OK;
    };
    // Starting values that the answer never contains, so a part the form does not carry shows up
    // as unchanged.
    int64_t value = -1;
    feature_text text{};
    text[0] = '?';
    ASSERT_TRUE(genicam_get_enum(grabber, "ExposureMode", value, text));
    EXPECT_EQ(value, c.integer ? 5 : -1) << c.form;
    EXPECT_EQ(text_of(text), c.text ? "Timed" : "?") << c.form;
  }
}

TEST(genicam_records, texts_from_the_bridge_are_cut_to_63_characters_and_empty_ones_zero_the_buffer) {
  record_grabber grabber;
  grabber.answer = [](uint8_t* record) {
    std::memset(record + 140, 'x', 128);  // no terminator anywhere in the field
    return ZYRA_OK;
  };
  feature_text text{};
  ASSERT_TRUE(genicam_get_string(grabber, "DeviceID", text));
  // The buffer keeps its last character for the terminator, so 63 of the 128 characters arrive.
  EXPECT_EQ(text_of(text), std::string(63, 'x'));

  grabber.answer = [](uint8_t*) { return ZYRA_OK; };
  // Filled first, to show that an empty text clears the whole buffer and not just its first
  // character.
  text.fill('y');
  ASSERT_TRUE(genicam_get_string(grabber, "DeviceID", text));
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c == 0; }));
}

TEST(genicam_records, descriptions_are_sized_by_type_and_judge_access_and_lists) {
  record_grabber grabber;
  // Type 0 and a missing list: the type comes back, the entries are empty.
  grabber.answer = [](uint8_t* record) {
    // Byte 264 answers the type, 10 being an enumeration, and byte 268 the access code; a code of
    // 0 there would make the feature absent.
    put(record, 264, int32_t{10});
    put(record, 268, int32_t{4});
    return ZYRA_OK;
  };
  feature_description description;
  ASSERT_TRUE(genicam_feature_info(grabber, "AcquisitionMode", feature_type::unknown, description));
  EXPECT_EQ(description.type, feature_type::enumeration);
  // An unknown type asks for 276 bytes; an enumeration adds 8 for the pointer to its list, which
  // makes 284.
  EXPECT_EQ(grabber.sent.back().size(), 276U);
  ASSERT_TRUE(genicam_feature_info(grabber, "AcquisitionMode", feature_type::enumeration, description));
  EXPECT_EQ(grabber.sent.back().size(), 284U);
  EXPECT_TRUE(description.entries.empty());

  // A list with a count below 1 is empty too.
  uint8_t entry[284] = {};
  std::memcpy(entry + 8, "Line0", 6);
  // Laid out as the reader expects a list: a pointer to the first entry, then the count. It must
  // outlive the requests, since the record carries only its address.
  struct {
    const uint8_t* first;
    int32_t count;
  } list{entry, -3};
  grabber.answer = [&](uint8_t* record) {
    put(record, 268, int32_t{4});
    put(record, 276, static_cast<const void*>(&list));
    return ZYRA_OK;
  };
  ASSERT_TRUE(genicam_feature_info(grabber, "TriggerSource", feature_type::enumeration, description));
  EXPECT_TRUE(description.entries.empty());
  // The answer captures the list by reference, so the new count is seen without setting another
  // answer.
  list.count = 1;
  EXPECT_TRUE(genicam_has_enum_entry(grabber, "TriggerSource", "Line0"));
  EXPECT_FALSE(genicam_has_enum_entry(grabber, "TriggerSource", "line0"));

  // Access code 0 is an absent feature, whatever the bridge answered.
  grabber.answer = [](uint8_t*) { return ZYRA_OK; };
  EXPECT_FALSE(genicam_feature_info(grabber, "TriggerSource", feature_type::enumeration, description));
}

TEST_F(genicam_camera, numeric_descriptions_carry_limits_and_unit) {
  feature_description description;
  // The type asked for decides which limits to look at: the float fields with their unit here, the
  // integer fields with their increment below.
  ASSERT_TRUE(genicam_feature_info(m_grabber, "ExposureTime", feature_type::floating, description));
  EXPECT_EQ(description.floatMin, 1.0);
  EXPECT_EQ(description.floatMax, 100000.0);
  EXPECT_EQ(text_of(description.unit), "us");
  ASSERT_TRUE(genicam_feature_info(m_grabber, "AcquisitionLineInterval", feature_type::integer, description));
  EXPECT_EQ(description.intMin, 10);
  EXPECT_EQ(description.intMax, 1000);
  EXPECT_EQ(description.intIncrement, 1);
}

TEST_F(genicam_camera, unterminated_entry_names_are_cut_to_their_field) {
  m_device.set_unterminated_texts(true);
  feature_description description;
  ASSERT_TRUE(genicam_feature_info(m_grabber, "TriggerSource", feature_type::enumeration, description));
  ASSERT_EQ(description.entries.size(), 3U);
  // With no terminator, the size of the field is the only bound on the name: 127 characters, with
  // "Line0" still in front.
  EXPECT_EQ(description.entries[0].name.size(), 127U);
  EXPECT_TRUE(description.entries[0].name.starts_with("Line0"));
}

}  // namespace
}  // namespace zyra
