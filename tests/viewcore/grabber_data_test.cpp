// The grabber parameter record and the grabber data block against a grab object that keeps the
// items it is given, logs every request and fails the one a test names.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bridge/grab_object.h"
#include "viewcore/grab_data_blocks.h"
#include "zyra/bridge.h"

namespace zyra {
namespace {

class item_grabber final : public grabbase3 {
 public:
  std::map<int32_t, int32_t> items;  // the 32-bit value of each item
  std::vector<std::string> log;      // "set A 5", "get mode", ...
  std::string failOn;                // the first request whose log text begins so answers this failure
  int32_t failure = ZYRAERR_CAMERAREADFAIL;

  result call_grabproc(void* request) override {
    grab_header head{};
    std::memcpy(&head, request, sizeof head);
    if (head.code == GRABREQ_SETVALUE || head.code == GRABREQ_GETVALUE) {
      auto& block = *static_cast<grab_value*>(request);
      const bool set = head.code == GRABREQ_SETVALUE;
      if (!note(set, block.item, block.value)) return failure;
      if (set)
        items[block.item] = block.value;
      else
        block.value = items[block.item];
      return ZYRA_OK;
    }
    if (head.code == GRABREQ_SETBLOCK || head.code == GRABREQ_GETBLOCK) {
      auto& block = *static_cast<grab_block*>(request);
      const bool set = head.code == GRABREQ_SETBLOCK;
      EXPECT_EQ(block.length, 8);
      int32_t value = 0;
      if (set) {
        std::memcpy(&value, block.data, sizeof value);
        uint32_t high = 0xFFFFFFFF;
        std::memcpy(&high, static_cast<uint8_t*>(block.data) + 4, sizeof high);
        EXPECT_EQ(high, 0u) << "the item's upper half travels as zero";
      }
      if (!note(set, block.item, value)) return failure;
      if (set) {
        items[block.item] = value;
      } else {
        const int64_t wide = items[block.item];
        std::memcpy(block.data, &wide, sizeof wide);
      }
      return ZYRA_OK;
    }
    return ZYRAERR_UNKNOWNMSGID;
  }
  void lock_bridge() override {}
  void unlock_bridge() override {}
  std::unique_ptr<grabbase3> open_subchannel(int32_t, int32_t) override { return nullptr; }
  bool matches_channel(const grabbase3*, int32_t) override { return false; }

 private:
  bool note(bool set, int32_t item, int32_t value) {
    static const std::map<int32_t, std::string> names = {{GRABITEM_GRABBERDATA_A, "A"},
                                                         {GRABITEM_GRABBERDATA_B, "B"},
                                                         {GRABITEM_GRABBERDATA_C, "C"},
                                                         {GRABITEM_GRABBERDATA_MODE, "mode"},
                                                         {GRABITEM_GRABBERDATA_MODE2, "mode2"}};
    std::string text = set ? "set " : "get ";
    text.append(names.at(item));
    if (set) text.append(" ").append(std::to_string(value));
    log.push_back(text);
    if (!failOn.empty() && text.rfind(failOn, 0) == 0) {
      failOn.clear();
      return false;
    }
    return true;
  }
};

constexpr auto every_cap = grabber_data_cap::values_and_mode | grabber_data_cap::second_mode;

template <typename Block>
std::span<uint8_t> bytes_of(Block& block) {
  return {reinterpret_cast<uint8_t*>(&block), sizeof block};
}

grabber_param_record params(flags<grabber_part> parts, int32_t mode = 0) {
  return {
      .parts = parts, .selector = grabber_param_selector, .mode = mode, .value_a = 11, .value_b = 22, .value_c = 33};
}

TEST(grabber_params, a_mode_that_chooses_nothing_is_left_alone) {
  item_grabber grabber;
  grabber_param_record record = params(grabber_part::mode | grabber_part::value_a, 3);
  EXPECT_EQ(write_grabber_params(grabber, every_cap, bytes_of(record)).code(), ZYRA_OK);
  EXPECT_EQ(grabber.log, std::vector<std::string>{"set A 11"});
  EXPECT_EQ(record.parts, flags<grabber_part>(grabber_part::value_a));
}

TEST(grabber_params, are_read_in_order_and_the_mode_answers_on_or_off) {
  item_grabber grabber;
  grabber.items = {{GRABITEM_GRABBERDATA_A, 1}, {GRABITEM_GRABBERDATA_C, 3}, {GRABITEM_GRABBERDATA_MODE, 7}};
  grabber_param_record record = params(grabber_part::mode | grabber_part::value_a | grabber_part::value_c);
  EXPECT_EQ(read_grabber_params(grabber, every_cap, bytes_of(record)).code(), ZYRA_OK);
  EXPECT_EQ(grabber.log, (std::vector<std::string>{"get A", "get C", "get mode"}));
  EXPECT_EQ(record.value_a, 1);
  EXPECT_EQ(record.value_b, 22);
  EXPECT_EQ(record.value_c, 3);
  EXPECT_EQ(record.mode, grabber_param_mode_on);
}

TEST(grabber_params, refusals_leave_the_record_as_the_caller_gave_it) {
  item_grabber grabber;
  const grabber_param_record given = params(grabber_part::value_a | grabber_part::value_b);
  grabber_param_record record = given;
  EXPECT_EQ(read_grabber_params(grabber, grabber_data_cap::second_mode, bytes_of(record)).code(), ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(std::memcmp(&record, &given, sizeof record), 0);
  record.selector = 2;
  EXPECT_EQ(read_grabber_params(grabber, every_cap, bytes_of(record)).code(), ZYRAERR_INVALIDVALUE);
  EXPECT_TRUE(grabber.log.empty());

  // A failing read answers the grab object's code and keeps the parts asked for.
  record = given;
  grabber.failOn = "get B";
  EXPECT_EQ(read_grabber_params(grabber, every_cap, bytes_of(record)).code(), ZYRAERR_CAMERAREADFAIL);
  EXPECT_EQ(record.parts, given.parts);
  std::span<uint8_t> short_block = bytes_of(record).first(20);
  EXPECT_EQ(read_grabber_params(grabber, every_cap, short_block).code(), ZYRAERR_INVALIDPARAM);
}

grabber_data_block data_block(flags<grabber_data_part> parts, flags<grabber_data_mode> modes) {
  return {.size = 36,
          .kind = 8,
          .unread = {},
          .parts = parts,
          .mode_bits = modes,
          .value_a = 5,
          .value_b = 6,
          .value_c = 7};
}

TEST(grabber_data, ambiguous_mode_bits_are_refused_at_the_step_that_needs_them) {
  item_grabber grabber;
  grabber_data_block both = data_block(grabber_data_part::second_mode | grabber_data_part::values_and_mode,
                                       grabber_data_mode::second_off | grabber_data_mode::second_on);
  EXPECT_EQ(write_grabber_data(grabber, every_cap, bytes_of(both)).code(), ZYRAERR_INVALIDVALUE);
  EXPECT_TRUE(grabber.log.empty());

  // The values go first; a missing mode is refused afterwards and they stay written.
  grabber_data_block neither = data_block(grabber_data_part::values_and_mode, {});
  EXPECT_EQ(write_grabber_data(grabber, every_cap, bytes_of(neither)).code(), ZYRAERR_INVALIDVALUE);
  EXPECT_EQ(grabber.log, (std::vector<std::string>{"set A 5", "set B 6", "set C 7"}));
}

TEST(grabber_data, writes_the_second_mode_then_values_and_mode) {
  item_grabber grabber;
  grabber_data_block block = data_block(grabber_data_part::second_mode | grabber_data_part::values_and_mode,
                                        grabber_data_mode::second_on | grabber_data_mode::on);
  EXPECT_EQ(write_grabber_data(grabber, every_cap, bytes_of(block)).code(), ZYRA_OK);
  EXPECT_EQ(grabber.log, (std::vector<std::string>{"set mode2 32", "set A 5", "set B 6", "set C 7", "set mode 2"}));
  grabber_data_block second_only = data_block(grabber_data_part::second_mode, grabber_data_mode::second_on);
  EXPECT_EQ(write_grabber_data(grabber, grabber_data_cap::values_and_mode, bytes_of(second_only)).code(),
            ZYRAERR_NOTSUPPORT);
  EXPECT_EQ(write_grabber_data(grabber, {}, bytes_of(second_only)).code(), ZYRAERR_NOTSUPPORT);
}

TEST(grabber_data, reads_answer_the_modes_they_found) {
  item_grabber grabber;
  grabber.items = {{GRABITEM_GRABBERDATA_MODE2, 0}, {GRABITEM_GRABBERDATA_MODE, 1}, {GRABITEM_GRABBERDATA_B, 9}};
  grabber_data_block block = data_block(grabber_data_part::second_mode | grabber_data_part::values_and_mode,
                                        grabber_data_mode::second_on | grabber_data_mode::off);
  EXPECT_EQ(read_grabber_data(grabber, every_cap, bytes_of(block)).code(), ZYRA_OK);
  EXPECT_EQ(block.mode_bits, grabber_data_mode::second_off | grabber_data_mode::on);
  EXPECT_EQ(block.value_a, 0u);
  EXPECT_EQ(block.value_b, 9u);
  EXPECT_EQ(grabber.log, (std::vector<std::string>{"get mode2", "get mode", "get A", "get B", "get C"}));
  std::span<uint8_t> short_block = bytes_of(block).first(35);
  EXPECT_EQ(read_grabber_data(grabber, every_cap, short_block).code(), ZYRAERR_INVALIDPARAM);
}

}  // namespace
}  // namespace zyra
