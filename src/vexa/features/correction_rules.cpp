#include "vexa/features/correction_rules.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "viewcore/property_ids.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_readWrite = prop_attr::readable | prop_attr::writable;

void single_value(zyra_property& property, int32_t value) {
  property.clear_valuelist();
  property.add_modevalue(value);
}

bool skipped(const command& cmd, unsupported when) { return when == unsupported::skip && !cmd.is_supported(); }

}  // namespace

void rule_letter(zyra_property& property, const cmd_char& cmd, std::span<const cmdcharvalue> table, unsupported when) {
  if (skipped(cmd, when)) return;
  update_property_attribute(property, cmd);
  update_property_from_char(property, cmd, table);
}

void rule_number(zyra_property& property, const cmd_long& cmd, unsupported when) {
  if (skipped(cmd, when)) return;
  update_property_attribute(property, cmd);
  update_property_from_long(property, cmd);
}

void rule_memory(zyra_property& property, const cmd_long& cmd, unsupported when) {
  if (skipped(cmd, when)) return;
  rule_number(property, cmd, unsupported::apply);
  property.change_attribute2(prop_attr2::write_unchanged, {});
}

void rule_store(zyra_property& property, const cmd_long& cmd, unsupported when) {
  if (skipped(cmd, when)) return;
  update_property_attribute(property, cmd);
  property.change_attribute2(prop_attr2::driver_mark, {});
  update_property_from_long(property, cmd);
}

void rule_memory1(zyra_property& property, const command& cmd) {
  if (!cmd.is_supported()) return;
  update_property_attribute(property, cmd);
  single_value(property, k_singleMemory);
  property.change_attribute2(prop_attr2::write_unchanged, {});
}

void rule_store1(zyra_property& property, const command& cmd) {
  if (!cmd.is_supported()) return;
  update_property_attribute(property, cmd);
  property.change_attribute2(prop_attr2::driver_mark, {});
  single_value(property, k_singleMemory);
}

void clear_busy(zyra_property& property, const command& cmd) {
  if (cmd.is_supported()) property.clear_busyflag();
}

void rule_fixed_off(zyra_property& property) {
  property.set_attribute(prop_attr::readable);
  single_value(property, propvalue::off_on::off);
  property.set_default(propvalue::off_on::off);
}

void rule_dead(zyra_property& property) {
  property.set_attribute(prop_attr::readable);
  property.set_effective(false);
  property.add_modevalue(propvalue::off_on::off);
}

std::array<int32_t, 3> capture_modes(bool dark, bool shading, size_t& count) {
  std::array<int32_t, 3> modes{propvalue::capture_mode::normal_data};
  count = 1;
  if (dark) modes[count++] = propvalue::capture_mode::dark_calibration;
  if (shading) modes[count++] = propvalue::capture_mode::shading_calibration;
  return modes;
}

void set_capture_list(zyra_property& capture_mode, std::span<const int32_t> modes) {
  capture_mode.set_attribute(modes.size() > 1 ? k_readWrite : flags<prop_attr>{prop_attr::readable});
  capture_mode.clear_busyflag();
  capture_mode.set_valuelist(modes);
}

void rule_capture(zyra_property& capture_mode, bool dark, bool shading) {
  size_t count = 0;
  const std::array<int32_t, 3> modes = capture_modes(dark, shading, count);
  set_capture_list(capture_mode, std::span<const int32_t>(modes.data(), count));
}

void rule_letter_value(zyra_property& property, const cmd_char& cmd, std::span<const cmdcharvalue> table) {
  cmd.store_in_property(property, table).ignore();  // a letter outside the table leaves the value
}

void rule_int_value(zyra_property& property, const cmd_long& cmd) { property.set_value(cmd.get_adjustedvalue()); }

void show_host_wish(zyra_property& property) {
  const std::span<const int32_t> list = property.get_valuelist();
  if (std::ranges::find(list, propvalue::off_on::on) == list.end()) property.add_modevalue(propvalue::off_on::on);
  property.set_value(propvalue::off_on::on);
}

void rule_wanted(zyra_property& property, const cmd_char& cmd, bool requested) {
  if (requested) {
    show_host_wish(property);
  } else {
    rule_letter_value(property, cmd, k_offOnLetters);
  }
}

namespace {
// An 8-bit output drops the four low bits of a 12-bit offset.
constexpr int32_t k_eightBitOffsetScale = 16;

int32_t scaled_offset(int32_t value, bool eight_bit) {
  if (!eight_bit) return value;
  return static_cast<int32_t>(std::floor(static_cast<double>(value) / k_eightBitOffsetScale));
}
}  // namespace

void rule_offset_range(zyra_property& offset, const cmd_long& bgo, bool eight_bit) {
  const std::optional<cmd_long::range> range = bgo.get_range();
  if (!range) return;
  update_property_attribute(offset, bgo);
  offset.set_longrange(scaled_offset(range->min, eight_bit), scaled_offset(range->max, eight_bit), range->step);
  offset.set_default(scaled_offset(bgo.get_default(), eight_bit));
}

int32_t shown_offset(const cmd_long& bgo, bool eight_bit) { return scaled_offset(bgo.get_adjustedvalue(), eight_bit); }

void set_if_writable(zyra_property& property, int32_t value) {
  if (property.is_writable()) property.set_value(value);
}

void effective_if_readable(zyra_property& property, bool on) {
  if (property.is_readable()) property.set_effective(on);
}

void effective_if_supported(zyra_property& property, const command& cmd, bool on) {
  if (cmd.is_supported()) property.set_effective(on);
}

bool letter_is_on(const cmd_char& cmd) { return cmd.is_value('O'); }

bool has_mode(const zyra_property& property, int32_t value) {
  return property.is_readable() && property.get_int() == value;
}

}  // namespace zyra
