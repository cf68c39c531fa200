// Grabber parameters and grabber data items on a grab object: values A, B and C and the two
// modes, with the checks the channel's capabilities make. Each request stands on its own: a
// failure ends it where it is, and what was written before stays written.
#include <algorithm>
#include <cstring>

#include "bridge/grab_object.h"
#include "viewcore/grab_data_blocks.h"

namespace zyra {

namespace {

// Values A, B and C travel as the grab object's 8-byte items: the 32-bit value in the first four
// bytes, the other four zero.
using item_getter = result (grabbase3::*)(void*);
using item_setter = result (grabbase3::*)(const void*);
constexpr int32_t item_bytes = 8;

result read_item(grabbase3& grabber, item_getter get, int32_t& value) {
  uint8_t item[item_bytes] = {};
  ZYRA_TRY((grabber.*get)(item));
  std::memcpy(&value, item, sizeof value);
  return ZYRA_OK;
}

result write_item(grabbase3& grabber, item_setter set, int32_t value) {
  uint8_t item[item_bytes] = {};
  std::memcpy(item, &value, sizeof value);
  return (grabber.*set)(item);
}

struct value_part {
  grabber_part part;
  int32_t grabber_param_record::*field;
  item_getter get;
  item_setter set;
};

constexpr value_part param_values[] = {
    {grabber_part::value_a, &grabber_param_record::value_a, &grabbase3::get_grabberdata_a,
     &grabbase3::set_grabberdata_a},
    {grabber_part::value_b, &grabber_param_record::value_b, &grabbase3::get_grabberdata_b,
     &grabbase3::set_grabberdata_b},
    {grabber_part::value_c, &grabber_param_record::value_c, &grabbase3::get_grabberdata_c,
     &grabbase3::set_grabberdata_c},
};

struct data_value {
  uint32_t grabber_data_block::*field;
  item_getter get;
  item_setter set;
};

constexpr data_value data_values[] = {
    {&grabber_data_block::value_a, &grabbase3::get_grabberdata_a, &grabbase3::set_grabberdata_a},
    {&grabber_data_block::value_b, &grabbase3::get_grabberdata_b, &grabbase3::set_grabberdata_b},
    {&grabber_data_block::value_c, &grabbase3::get_grabberdata_c, &grabbase3::set_grabberdata_c},
};

bool exactly_one_of(flags<grabber_data_mode> bits, grabber_data_mode first, grabber_data_mode second) {
  return bits.has(first) != bits.has(second);
}

}  // namespace

// ---- Grabber parameter record ----

namespace {
result check_grabberparams(flags<grabber_data_cap> caps, const grabber_param_record& record) {
  if (record.selector != grabber_param_selector) return ZYRAERR_INVALIDVALUE;
  if (!caps.has(grabber_data_cap::values_and_mode)) return ZYRAERR_NOTSUPPORT;
  return ZYRA_OK;
}
}  // namespace

result read_grabber_params(grabbase3& grabber, flags<grabber_data_cap> caps, std::span<uint8_t> block) {
  if (block.size() < sizeof(grabber_param_record)) return ZYRAERR_INVALIDPARAM;
  auto record = read_block<grabber_param_record>(block);
  ZYRA_TRY(check_grabberparams(caps, record));
  flags<grabber_part> answered;
  // A failing read keeps the caller's parts word; the fields read so far are handed back.
  auto hand_back = [&](result answer) {
    write_block(block, record);
    return answer;
  };
  for (const value_part& value : param_values) {
    if (!record.parts.has(value.part)) continue;
    if (result read = read_item(grabber, value.get, record.*value.field); read.failed()) return hand_back(read);
    answered.set(value.part);
  }
  if (record.parts.has(grabber_part::mode)) {
    int32_t mode = 0;
    if (result read = grabber.get_grabberdata_mode(&mode); read.failed()) return hand_back(read);
    record.mode = mode != 0 ? grabber_param_mode_on : grabber_param_mode_off;
    answered.set(grabber_part::mode);
  }
  record.parts = answered;
  return hand_back(ZYRA_OK);
}

result write_grabber_params(grabbase3& grabber, flags<grabber_data_cap> caps, std::span<uint8_t> block) {
  if (block.size() < sizeof(grabber_param_record)) return ZYRAERR_INVALIDPARAM;
  auto record = read_block<grabber_param_record>(block);
  ZYRA_TRY(check_grabberparams(caps, record));
  flags<grabber_part> written;
  for (const value_part& value : param_values) {
    if (!record.parts.has(value.part)) continue;
    ZYRA_TRY(write_item(grabber, value.set, record.*value.field));
    written.set(value.part);
  }
  if (record.parts.has(grabber_part::mode)) {
    // Only the low two bits choose; anything else leaves the mode as it is.
    constexpr int32_t mode_choice = 0x3;
    const int32_t choice = record.mode & mode_choice;
    if (choice == grabber_param_mode_off || choice == grabber_param_mode_on) {
      ZYRA_TRY(grabber.set_grabberdata_mode(choice == grabber_param_mode_on ? 1 : 0));
      written.set(grabber_part::mode);
    }
  }
  record.parts = written;
  write_block(block, record);
  return ZYRA_OK;
}

// ---- Grabber data ----

namespace {
result check_grabberdata(flags<grabber_data_cap> caps, std::span<const uint8_t> block, grabber_data_block& data) {
  if (caps.none()) return ZYRAERR_NOTSUPPORT;
  if (block.data() == nullptr || block.size() < sizeof(grabber_data_block)) return ZYRAERR_INVALIDPARAM;
  data = read_block<grabber_data_block>(block);
  if (data.parts.has(grabber_data_part::second_mode) && !caps.has(grabber_data_cap::second_mode))
    return ZYRAERR_NOTSUPPORT;
  if (data.parts.has(grabber_data_part::values_and_mode) && !caps.has(grabber_data_cap::values_and_mode))
    return ZYRAERR_NOTSUPPORT;
  return ZYRA_OK;
}
}  // namespace

result write_grabber_data(grabbase3& grabber, flags<grabber_data_cap> caps, std::span<uint8_t> block) {
  grabber_data_block data{};
  ZYRA_TRY(check_grabberdata(caps, block, data));
  if (data.parts.has(grabber_data_part::second_mode)) {
    if (!exactly_one_of(data.mode_bits, grabber_data_mode::second_off, grabber_data_mode::second_on))
      return ZYRAERR_INVALIDVALUE;
    ZYRA_TRY(
        grabber.set_grabberdata_mode2(static_cast<int32_t>((data.mode_bits & grabber_data_mode::second_on).value())));
  }
  if (!data.parts.has(grabber_data_part::values_and_mode)) return ZYRA_OK;
  for (const data_value& value : data_values)
    ZYRA_TRY(write_item(grabber, value.set, static_cast<int32_t>(data.*value.field)));
  // The values stay written when the mode bits are wrong: each request stands on its own.
  if (!exactly_one_of(data.mode_bits, grabber_data_mode::off, grabber_data_mode::on)) return ZYRAERR_INVALIDVALUE;
  ZYRA_TRY(grabber.set_grabberdata_mode(static_cast<int32_t>((data.mode_bits & grabber_data_mode::on).value())));
  return ZYRA_OK;
}

result read_grabber_data(grabbase3& grabber, flags<grabber_data_cap> caps, std::span<uint8_t> block) {
  grabber_data_block data{};
  ZYRA_TRY(check_grabberdata(caps, block, data));
  data.mode_bits = {};
  auto hand_back = [&](result answer) {
    write_block(block, data);
    return answer;
  };
  if (data.parts.has(grabber_data_part::second_mode)) {
    int32_t mode = 1;
    if (result read = grabber.get_grabberdata_mode2(&mode); read.failed()) return hand_back(read);
    data.mode_bits.set(mode != 0 ? grabber_data_mode::second_on : grabber_data_mode::second_off);
  }
  if (data.parts.has(grabber_data_part::values_and_mode)) {
    int32_t mode = 0;
    if (result read = grabber.get_grabberdata_mode(&mode); read.failed()) return hand_back(read);
    data.mode_bits.set(mode != 0 ? grabber_data_mode::on : grabber_data_mode::off);
    for (const data_value& value : data_values) {
      int32_t item = 0;
      if (result read = read_item(grabber, value.get, item); read.failed()) return hand_back(read);
      data.*value.field = static_cast<uint32_t>(item);
    }
  }
  return hand_back(ZYRA_OK);
}

}  // namespace zyra
