// The camera request table: buffer checks, what a failure leaves as the last error, and the older
// calls that the base answers through properties.
#include "module/request_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "fake_camera.h"
#include "module/wait_handles.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

using test::fake_camera;
using test::request;

// Requests carry a property id in a signed 32-bit argument, while the id constants are unsigned.
constexpr int32_t id(uint32_t property) { return static_cast<int32_t>(property); }

// Each case gives a buffer that is too short or a null one. The refusal must come before any
// operation, which the empty log shows, and must be kept: the last-error request answers with the
// stored code itself. A new camera for each case keeps an earlier case's error from satisfying the
// check.
TEST(request_dispatch, short_or_missing_buffers_are_refused_and_kept_as_last_error) {
  struct buffer_case {
    int32_t code;
    int32_t bufsize;
    bool null_buffer;
  };
  const buffer_case cases[] = {
      {ZYRAFN_PROP_GETNAME, 23, false},       {ZYRAFN_PROP_GETATTR, 63, false},     {ZYRAFN_PROP_GETVALUE, 7, false},
      {ZYRAFN_LEGACY_GETSTATUS, 4, true},     {ZYRAFN_CAP_STATUS, 4, true},         {ZYRAFN_LEGACY_WAIT, 4, true},
      {ZYRAFN_LEGACY_GETFRAMESIZE, 7, false}, {ZYRAFN_EXT_GETPROPARRAY, 23, false},
  };
  for (const buffer_case& c : cases) {
    fake_camera camera;
    std::array<uint8_t, 128> buffer{};
    zyraparam param = request(c.code, 0, c.null_buffer ? nullptr : buffer.data(), c.bufsize);
    EXPECT_EQ(camera.dispatch(&param), ZYRAERR_INVALIDPARAM) << std::hex << c.code;
    zyraparam last = request(ZYRAFN_GETLASTERROR, 0, buffer.data(), 4);
    EXPECT_EQ(camera.dispatch(&last), ZYRAERR_INVALIDPARAM) << std::hex << c.code;
    EXPECT_EQ(buffer, decltype(buffer){}) << "a camera's last error writes no text";
    EXPECT_TRUE(camera.log.empty()) << "no operation runs for " << std::hex << c.code;
  }
}

TEST(request_dispatch, status_of_a_null_buffer_never_reads_its_size) {
  fake_camera camera;
  int32_t status = 0;
  // A null buffer is refused for this code even with a size of 4, whereas a real buffer passes
  // with a size of -1. The status starts at 0, so the 2 shows that the answer was written.
  zyraparam param = request(ZYRAFN_CAP_STATUS, 0, &status, -1);  // the size is not looked at
  EXPECT_EQ(camera.dispatch(&param), ZYRA_OK);
  EXPECT_EQ(status, 2);
}

// The comparison is by row address, not by code. If two rows shared a code, the lookup could
// return only one of them and the check on the other would fail.
TEST(request_dispatch, every_code_of_the_table_finds_its_own_row) {
  const std::span<const request_row> rows = request_rows();
  ASSERT_FALSE(rows.empty());
  for (const request_row& row : rows) EXPECT_EQ(find_request_row(row.code), &row) << std::hex << row.code;
  // The codes just beside each row's belong to no row unless they are rows of their own.
  for (const request_row& row : rows)
    for (const int32_t code : {row.code - 1, row.code + 1}) {
      // A plain linear search gives the reference answer, so a neighbour such as row.code + 1 is
      // expected to be null or exactly the row that owns it.
      const auto known =
          std::find_if(rows.begin(), rows.end(), [code](const request_row& r) { return r.code == code; });
      EXPECT_EQ(find_request_row(code), known == rows.end() ? nullptr : &*known) << std::hex << code;
    }
}

TEST(request_dispatch, unknown_codes_and_start_modes) {
  fake_camera camera;
  // Gaps between known codes, the codes around the table's ends, and codes no table can hold.
  const int32_t unknown_codes[] = {0x7777, 0x2482, 0x1305, 0x1319, 0x01FF, 0, -1, INT32_MIN, INT32_MAX};
  for (const int32_t code : unknown_codes) {
    zyraparam unknown = request(code);
    EXPECT_EQ(camera.dispatch(&unknown), ZYRAERR_UNKNOWNMSGID) << std::hex << code;
    EXPECT_EQ(camera.last_error().code(), ZYRAERR_UNKNOWNMSGID) << std::hex << code;
  }
  EXPECT_TRUE(camera.log.empty()) << "no operation runs for an unknown code";

  // An invalid start mode is answered but leaves the last error alone.
  zyraparam mode = request(ZYRAFN_CAP_STARTMODE, 2);
  EXPECT_EQ(camera.dispatch(&mode), ZYRAERR_INVALIDPARAM);
  // The stored error is still the one from the loop's last unknown code. Had the refused start
  // mode been recorded, this would read ZYRAERR_INVALIDPARAM.
  EXPECT_EQ(camera.last_error().code(), ZYRAERR_UNKNOWNMSGID);

  // The address of mode serves only as a non-null buffer of four bytes.
  zyraparam capability = request(ZYRAFN_LEGACY_GETCAPABILITY, 4, &mode, 4);
  EXPECT_EQ(camera.dispatch(&capability), ZYRAERR_INVALIDPARAM);
}

// An argument of 5 is answered with success although the camera is never called; -1 reaches it and
// is logged unchanged. A caller cannot tell from the answer alone whether a trigger was fired.
TEST(request_dispatch, software_trigger_with_a_positive_argument_does_not_fire) {
  fake_camera camera;
  zyraparam skip = request(ZYRAFN_CAP_FIRETRIGGER, 5);
  EXPECT_EQ(camera.dispatch(&skip), ZYRA_OK);
  EXPECT_TRUE(camera.log.empty());
  zyraparam fire = request(ZYRAFN_CAP_FIRETRIGGER, -1);
  EXPECT_EQ(camera.dispatch(&fire), ZYRA_OK);
  EXPECT_EQ(camera.log, std::vector<std::string>{"fire -1"});
}

// One planted property failure is seen through two requests. The older binning call turns
// ZYRAERR_OUTOFRANGE into ZYRAERR_INVALIDPARAM, while the property call passes the code through
// unchanged.
TEST(request_dispatch, older_calls_report_property_errors_coarsely) {
  fake_camera camera;
  camera.values[id(prop_id::binning)] = 1;
  camera.set_failures[id(prop_id::binning)] = ZYRAERR_OUTOFRANGE;
  int32_t binning = 4;
  zyraparam legacy = request(ZYRAFN_LEGACY_SETBINNING, 0, &binning, 4);
  EXPECT_EQ(camera.dispatch(&legacy), ZYRAERR_INVALIDPARAM);

  double value = 4;
  zyraparam current = request(ZYRAFN_PROP_SETVALUE, id(prop_id::binning), &value, 8);
  EXPECT_EQ(camera.dispatch(&current), ZYRAERR_OUTOFRANGE);
}

// The id decides where a read goes. 0x04000104 is 67109124 in decimal, the number in the log, and
// it goes to the text read together with the buffer size. Id 0x10 is refused, and the image width
// is answered as a double in the same eight bytes.
TEST(request_dispatch, value_reads_go_to_properties_or_texts_by_id) {
  fake_camera camera;
  camera.values[id(prop_id::image_width)] = 640;
  std::array<uint8_t, 8> buffer{};
  zyraparam text = request(ZYRAFN_PROP_GETVALUE, 0x04000104, buffer.data(), 8);
  EXPECT_EQ(camera.dispatch(&text), ZYRA_OK);
  EXPECT_EQ(camera.log, std::vector<std::string>{"string 67109124 8"});

  zyraparam module_value = request(ZYRAFN_PROP_GETVALUE, 0x00000010, buffer.data(), 8);
  EXPECT_EQ(camera.dispatch(&module_value), ZYRAERR_INVALIDPARAM);

  zyraparam width = request(ZYRAFN_PROP_GETVALUE, id(prop_id::image_width), buffer.data(), 8);
  EXPECT_EQ(camera.dispatch(&width), ZYRA_OK);
  double answer = 0;
  std::memcpy(&answer, buffer.data(), 8);
  EXPECT_EQ(answer, 640);
}

// The block size handed to the camera is the smaller of the record's own size word and the buffer
// size: a word of 48 gives 48, and a word of 200 in a 64-byte buffer gives 64. A negative word is
// refused for both codes.
TEST(request_dispatch, frame_records_are_as_long_as_their_own_size_and_the_buffer) {
  struct size_case {
    int32_t size_word;
    int64_t seen;  // −1: refused
  };
  const size_case cases[] = {{48, 48}, {64, 64}, {200, 64}, {16, -1}, {-5, -1}};
  for (int32_t code : {ZYRAFN_BUF_LOCKFRAME, ZYRAFN_DEV_GETCAPABILITY}) {
    for (const size_case& c : cases) {
      fake_camera camera;
      std::array<uint8_t, 64> record{};
      std::memcpy(record.data(), &c.size_word, 4);
      zyraparam param = request(code, 0, record.data(), 64);
      const int32_t answer = camera.dispatch(&param);
      const bool refused = c.seen < 0 || (code == ZYRAFN_DEV_GETCAPABILITY && c.size_word < 16);
      // The two codes have different least sizes. A word of 16 is too short for a frame lock but
      // enough for the capability request, so this case is settled before the shared expectation,
      // where the table marks 16 as refused.
      if (code == ZYRAFN_DEV_GETCAPABILITY && c.size_word == 16) {
        EXPECT_EQ(answer, ZYRA_OK);
        EXPECT_EQ(camera.last_block_size, 16u);
        continue;
      }
      if (refused) {
        EXPECT_EQ(answer, ZYRAERR_INVALIDPARAM) << std::hex << code << " " << c.size_word;
      } else {
        EXPECT_EQ(answer, ZYRA_OK);
        EXPECT_EQ(camera.last_block_size, static_cast<size_t>(c.seen)) << std::hex << code << " " << c.size_word;
      }
    }
  }
}

// Buffers are released on each way to fail, including the two where the attach never reaches the
// camera. The log also fixes the order: when the camera itself refuses, its attach entry comes
// first and the release follows.
TEST(request_dispatch, a_failed_attach_releases_the_buffers_first) {
  struct attach_case {
    int32_t bufsize;
    int32_t count;
    std::vector<std::string> log;
  };
  const attach_case cases[] = {
      {20, 2, {"release 0"}},                 // the buffer check fails
      {24, -1, {"release 0"}},                // a negative count
      {24, 2, {"attach 16 1", "release 0"}},  // the camera refuses
  };
  for (const attach_case& c : cases) {
    fake_camera camera;
    std::array<uint8_t, 24> block{};
    const int32_t kind = 1;
    // The block has its kind at offset 4 and its count at offset 16.
    std::memcpy(block.data() + 4, &kind, 4);
    std::memcpy(block.data() + 16, &c.count, 4);
    zyraparam param = request(ZYRAFN_BUF_ATTACH, 0, block.data(), c.bufsize);
    EXPECT_LT(camera.dispatch(&param), 0);
    EXPECT_EQ(camera.log, c.log);
  }
}

// Deleting the camera and deleting the handle are separate steps. Once the camera is gone a lookup
// fails, but the handle stays registered until eventholder_delete, which succeeds once and refuses
// the second call. The caller must therefore still close a handle that has outlived its camera.
TEST(request_dispatch, wait_handles_belong_to_their_camera_until_it_is_deleted) {
  auto camera = std::make_unique<fake_camera>();
  std::array<uint8_t, 24> block{};
  const int32_t size = 24;
  std::memcpy(block.data(), &size, 4);
  zyraparam param = request(ZYRAFN_WAIT_OPEN, 0, block.data(), 24);
  ASSERT_EQ(camera->dispatch(&param), ZYRA_OK);
  // The answer puts the supported event mask at offset 4 and the handle at offset 8 of the same
  // block.
  uint32_t caps = 0;
  void* handle = nullptr;
  std::memcpy(&caps, block.data() + 4, 4);
  std::memcpy(&handle, block.data() + 8, 8);
  EXPECT_EQ(caps, camera->event_caps);
  ASSERT_TRUE(eventholder_is_registered(handle));

  std::shared_ptr<eventholder> holder;
  zyrabase* owner = nullptr;
  EXPECT_EQ(eventholder_lookup(handle, holder, owner), ZYRA_OK);
  EXPECT_EQ(owner, camera.get());

  camera.reset();
  EXPECT_EQ(eventholder_lookup(handle, holder, owner), ZYRAERR_INVALIDWAITHANDLE);
  EXPECT_EQ(eventholder_delete(handle), ZYRA_OK);
  EXPECT_FALSE(eventholder_is_registered(handle));
  EXPECT_EQ(eventholder_delete(handle), ZYRAERR_INVALIDWAITHANDLE);
}

// The older value is one less than the property's: setting 1 stores 2, and a stored 2 reads back
// as 1. An older value of 2 is therefore outside the range and refused.
TEST(request_dispatch, older_trigger_polarity_counts_from_zero) {
  fake_camera camera;
  camera.values[id(prop_id::trigger_polarity)] = 1;
  int32_t polarity = 1;
  zyraparam set = request(ZYRAFN_LEGACY_SETTRIGGERPOLARITY, 0, &polarity, 4);
  EXPECT_EQ(camera.dispatch(&set), ZYRA_OK);
  EXPECT_EQ(camera.value_of(prop_id::trigger_polarity), 2);
  EXPECT_EQ(camera.update_count, 1);
  polarity = -1;
  zyraparam get = request(ZYRAFN_LEGACY_GETTRIGGERPOLARITY, 0, &polarity, 4);
  EXPECT_EQ(camera.dispatch(&get), ZYRA_OK);
  EXPECT_EQ(polarity, 1);
  // The set request holds the address of polarity, so sending it again passes the new value.
  polarity = 2;
  EXPECT_EQ(camera.dispatch(&set), ZYRAERR_INVALIDPARAM);
}

TEST(request_dispatch, older_exposure_set_switches_exposure_control_on_first) {
  fake_camera camera;
  camera.values[id(prop_id::exposure_time_control)] = propvalue::exposure_time_control::off;
  camera.values[id(prop_id::exposure_time)] = 0.1;
  double seconds = 0.25;
  zyraparam param = request(ZYRAFN_LEGACY_SETEXPOSURE, 0, &seconds, 8);
  EXPECT_EQ(camera.dispatch(&param), ZYRA_OK);
  // Comparing the whole list of writes checks the order and also that nothing else was written:
  // the control leaves off before the exposure time of 0.25 is set.
  const std::vector<std::pair<int32_t, double>> expected = {
      {id(prop_id::exposure_time_control), propvalue::exposure_time_control::normal},
      {id(prop_id::exposure_time), 0.25}};
  EXPECT_EQ(camera.writes, expected);
}

// The 8-bit data types answer 255 whatever the bit count. For type 4, alignment 2 gives the full
// 0xFFFF, while alignment 1 gives the largest value of the bits: 12 bits give 4095. When the data
// type query asks for the newer interface, the pixel type decides: mono12 with 10 bits gives 1023,
// and mono16 passes the error on.
TEST(request_dispatch, data_range_follows_data_type_alignment_and_bits) {
  struct range_case {
    uint32_t datatype;
    result datatype_answer;
    int32_t pixel_type;
    int32_t alignment;
    int32_t bits;
    int32_t range;
  };
  const range_case cases[] = {
      {1, ZYRA_OK, 0, 0, 12, 255},
      {0x40000, ZYRA_OK, 0, 0, 12, 255},
      {4, ZYRA_OK, 0, 2, 12, 0xFFFF},
      {4, ZYRA_OK, 0, 1, 12, 4095},
      {0, ZYRAERR_NEWAPIREQUIRED, propvalue::image_pixel_type::mono12, 1, 10, 1023},
      {0, ZYRAERR_NEWAPIREQUIRED, propvalue::image_pixel_type::mono16, 1, 16, ZYRAERR_NEWAPIREQUIRED},
  };
  for (const range_case& c : cases) {
    fake_camera camera;
    camera.datatype = c.datatype;
    camera.datatype_answer = c.datatype_answer;
    camera.values[id(prop_id::image_pixel_type)] = c.pixel_type;
    camera.values[id(prop_id::image_bit_depth_alignment)] = c.alignment;
    camera.values[id(prop_id::bit_per_channel)] = c.bits;
    int32_t range = 0;
    const result answer = camera.get_datarange(range);
    // A negative range in the table stands for the expected error code, since a real range is
    // positive.
    if (c.range < 0) {
      EXPECT_EQ(answer.code(), c.range);
    } else {
      EXPECT_EQ(answer.code(), ZYRA_OK);
      EXPECT_EQ(range, c.range) << c.datatype;
    }
  }
}

TEST(request_dispatch, property_arrays_answer_their_pointer_and_count) {
  fake_camera camera;
  std::array<uint8_t, 24> block{};
  // The full 24 bytes pass the size check that 23 bytes fail, so the refusal here is about the
  // property and not about the buffer.
  const int32_t array_id = id(prop_id::exposure_time);
  std::memcpy(block.data(), &array_id, 4);
  zyraparam param = request(ZYRAFN_EXT_GETPROPARRAY, 0, block.data(), 24);
  // The fake's default answer names no array kind.
  EXPECT_EQ(camera.dispatch(&param), ZYRAERR_INVALIDPROPERTY);
}

}  // namespace
}  // namespace zyra
