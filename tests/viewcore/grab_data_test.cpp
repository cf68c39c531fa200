// The host's data blocks and text commands through the smallest grabber driver: the checks made
// before anything reaches the grab object, and what comes back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_grab.h"
#include "viewcore/grab_data_blocks.h"

namespace zyra {
namespace {

// A driver with one readable register.
class register_view : public test::test_grabview {
 public:
  // Reads give this value for any register address, and writes land in `written` instead, so a
  // written value is never read back from here.
  uint32_t registerValue = 0xFF;
  uint32_t written = 0;
  result read_device_register(uint32_t, uint32_t& value) override {
    value = registerValue;
    return ZYRA_OK;
  }
  result write_device_register(uint32_t, uint32_t value) override {
    written = value;
    return ZYRA_OK;
  }
};

// The view keeps pointers into this same object, so a copied fixture would still point at the
// first one's grabber. The grabber is declared before the view and so is destroyed after it.
struct data_fixture {
  test::scripted_grabber grabber;
  register_view view;
  data_fixture() {
    view.m_grabber = &grabber;
    view.m_port = &grabber;
  }
};

// A serial data block asking for a text exchange of `command`.
struct serial_block {
  serial_data_block block{};
  // Filled with 'x' and no terminator, so a string comparison on the reply holds only if the
  // exchange wrote the ending zero itself.
  std::vector<char> reply = std::vector<char>(16, 'x');
  // The block keeps the pointer, not a copy, so `command` must outlive the request; the length
  // leaves out the terminating zero.
  explicit serial_block(const char* command) {
    block.size = sizeof block;
    block.kind = 3;
    block.form = static_cast<int32_t>(serial_form::text);
    block.send_data = reinterpret_cast<const uint8_t*>(command);
    block.send_length = static_cast<int32_t>(std::strlen(command));
    block.reply = reinterpret_cast<uint8_t*>(reply.data());
    block.reply_size = static_cast<int32_t>(reply.size());
  }
  // A view onto the block itself, which is how a result such as `received` can be read from
  // `block` after the call.
  std::span<uint8_t> bytes() { return {reinterpret_cast<uint8_t*>(&block), sizeof block}; }
};

TEST(grab_data, a_serial_block_is_checked_before_anything_is_sent) {
  struct check_case {
    const char* what;
    void (*spoil)(serial_data_block&);
    int32_t answer;
  } cases[] = {
      {"form", [](serial_data_block& b) { b.form = 2; }, ZYRAERR_NOTSUPPORT},
      {"no text", [](serial_data_block& b) { b.send_data = nullptr; }, ZYRAERR_INVALIDPARAM},
      {"no length", [](serial_data_block& b) { b.send_length = 0; }, ZYRAERR_INVALIDPARAM},
      {"no reply", [](serial_data_block& b) { b.reply = nullptr; }, ZYRAERR_INVALIDPARAM},
      {"no room", [](serial_data_block& b) { b.reply_size = 0; }, ZYRAERR_INVALIDPARAM},
  };
  for (const check_case& c : cases) {
    data_fixture f;
    serial_block request("ABC\r");
    // One field of an otherwise valid request is changed, which ties the expected answer to that
    // field alone.
    c.spoil(request.block);
    EXPECT_EQ(f.view.send_serialdata(request.bytes()).code(), c.answer) << c.what;
    EXPECT_TRUE(f.grabber.serial_sent().empty()) << c.what;
  }
  data_fixture f;
  serial_block request("ABC\r");
  // The block is intact here; only the span handed over is cut short.
  EXPECT_EQ(f.view.send_serialdata(request.bytes().first(63)).code(), ZYRAERR_INVALIDPARAM);
}

TEST(grab_data, a_text_exchange_waits_the_views_time_out_and_reports_what_came_back) {
  data_fixture f;
  f.grabber.serialChunks = {"OK\r"};
  serial_block request("%s%n\r");  // the host's text goes out as it stands, never as a format
  ASSERT_EQ(f.view.send_serialdata(request.bytes()).code(), ZYRA_OK);
  // Three characters arrive but two count: the closing carriage return is neither counted nor left
  // in the reply.
  EXPECT_EQ(request.block.received, 2);
  EXPECT_STREQ(request.reply.data(), "OK");
  EXPECT_EQ(f.grabber.serial_sent(), std::vector<std::string>{"%s%n\r"});
  bool waited = false;
  for (const test::grab_request_entry& entry : f.grabber.requests())
    waited |= entry.code == GRABREQ_SETVALUE && entry.item == GRABITEM_SERIAL_TIMEOUT &&
              entry.value == default_serial_timeout_ms;
  EXPECT_TRUE(waited);
}

TEST(grab_data, register_commands_run_on_the_drivers_registers_and_other_texts_go_to_the_base) {
  data_fixture f;
  char answer[32] = {};
  // `$` marks a hexadecimal address, and the answer pads the address to four digits and the value
  // to eight.
  ASSERT_EQ(f.view.exec_textcommand("R $1A", answer, sizeof answer).code(), ZYRA_OK);
  EXPECT_STREQ(answer, "$001A $000000FF");
  ASSERT_EQ(f.view.exec_textcommand("W 16 1.5 %f", answer, sizeof answer).code(), ZYRA_OK);
  // 1.5 is stored as its single-precision bits: exponent 127 gives 0x3F800000 and the half adds
  // 0x00400000. The answer shows 1.500000 although a read would still give 0xFF.
  EXPECT_EQ(f.view.written, 0x3FC00000u);
  EXPECT_STREQ(answer, "$0010 1.500000");
  // The command letter is case-sensitive: a lower-case `r` is no register command.
  EXPECT_EQ(f.view.exec_textcommand("r 16", answer, sizeof answer).code(), ZYRAERR_INVALIDPARAM);
  char small[6] = {};
  // Decimal 26 is $1A; six bytes hold the five characters of "$001A" and the terminator, and the
  // cut still counts as success.
  ASSERT_EQ(f.view.exec_textcommand("R 26 %dx", small, sizeof small).code(), ZYRA_OK);
  EXPECT_STREQ(small, "$001A");  // cut to the room given
}

TEST(grab_data, a_feature_request_needs_a_record_and_a_readable_type) {
  data_fixture f;
  device_feature_block block{.size = sizeof(device_feature_block), .kind = 9};
  // Captures by reference, so each call passes on the block's current fields.
  auto bytes = [&] { return std::span<uint8_t>(reinterpret_cast<uint8_t*>(&block), sizeof block); };
  EXPECT_EQ(f.view.get_devicefeature(bytes()).code(), ZYRAERR_INVALIDPARAM);  // no record

  std::vector<uint8_t> record(140, 0);
  const uint32_t size = 140;
  const int32_t command = static_cast<int32_t>(feature_type::command);
  std::memcpy(record.data(), &size, sizeof size);
  std::strcpy(reinterpret_cast<char*>(record.data() + feature_record::name_at), "AcquisitionStart");
  std::memcpy(record.data() + feature_record::type_at, &command, sizeof command);
  block.record = record.data();
  // A command can be executed by setting its value, as below, but has no value to read.
  EXPECT_EQ(f.view.get_devicefeature(bytes()).code(), ZYRAERR_NOTREADABLE);
  block.access = static_cast<int32_t>(feature_access::description);
  EXPECT_EQ(f.view.set_devicefeature(bytes()).code(), ZYRAERR_INVALIDPARAM);  // descriptions are only read
  block.access = static_cast<int32_t>(feature_access::value);
  EXPECT_EQ(f.view.set_devicefeature(bytes()).code(), ZYRA_OK);
  // The same request has just succeeded, so only the absent grabber can change the answer.
  f.view.m_grabber = nullptr;
  EXPECT_EQ(f.view.set_devicefeature(bytes()).code(), ZYRAERR_UNREACH);
}

}  // namespace
}  // namespace zyra
