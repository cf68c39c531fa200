#include "specialline/register_set.h"

#include <algorithm>

#include "base/whole_number.h"

namespace zyra {
namespace {

// When a register's value set is given: with the set, or once the camera is identified.
enum class setup_stage { build, configure };

struct number_row {
  d46reg reg;
  int32_t address;
  d46_access access;
  bool bitFlags = false;
  std::array<int32_t, 5> values{};
  int32_t valueCount = 0;
  flags<d46_flag> extra;
  int32_t replyWaitMs = 0;
  setup_stage stage = setup_stage::build;
  bool readOnlyOnceIdentified = false;
};

constexpr d46_access k_read = d46_access::read_only;
constexpr d46_access k_write = d46_access::write_only;
constexpr d46_access k_both = d46_access::read_write;
constexpr int32_t k_calibration_reply_wait_ms = 2000;

constexpr std::array<number_row, k_d46_number_count> k_numbers{{
    {.reg = d46reg::camera_info, .address = 0x00000, .access = k_read},
    {.reg = d46reg::unit_number, .address = 0x00008, .access = k_read},
    {.reg = d46reg::settings_page,
     .address = 0x30000,
     .access = k_write,
     .values = {1, 2, 4},
     .valueCount = 3,
     .extra = d46_flag::action,
     .stage = setup_stage::configure},
    {.reg = d46reg::settings_mismatch, .address = 0x30004, .access = k_read, .readOnlyOnceIdentified = true},
    {.reg = d46reg::calibration_command,
     .address = 0x30100,
     .access = k_write,
     .values = {1, 2, 4},
     .valueCount = 3,
     .extra = d46_flag::action,
     .replyWaitMs = k_calibration_reply_wait_ms},
    {.reg = d46reg::status,
     .address = 0x30104,
     .access = k_read,
     .bitFlags = true,
     .values = {1, 2, 4},
     .valueCount = 3},
    {.reg = d46reg::clock, .address = 0x30108, .access = k_read, .readOnlyOnceIdentified = true},
    {.reg = d46reg::corrections,
     .address = 0x30200,
     .access = k_both,
     .bitFlags = true,
     .values = {1, 2, 4},
     .valueCount = 3,
     .stage = setup_stage::configure},
    {.reg = d46reg::test_pattern,
     .address = 0x30204,
     .access = k_both,
     .values = {0, 1, 2, 3, 16},
     .valueCount = 5,
     .stage = setup_stage::configure},
    {.reg = d46reg::output_components, .address = 0x30208, .access = k_both},
    {.reg = d46reg::tap_gain, .address = 0x30300, .access = k_both},
    {.reg = d46reg::tap_gain_second, .address = 0x30304, .access = k_both},
    {.reg = d46reg::trigger_input,
     .address = 0x50000,
     .access = k_both,
     .values = {0, 1},
     .valueCount = 2,
     .stage = setup_stage::configure},
    {.reg = d46reg::trigger_connector,
     .address = 0x50004,
     .access = k_both,
     .values = {0, 1, 2},
     .valueCount = 3,
     .stage = setup_stage::configure},
    {.reg = d46reg::trigger_polarity,
     .address = 0x50008,
     .access = k_both,
     .values = {0, 1},
     .valueCount = 2,
     .stage = setup_stage::configure},
    {.reg = d46reg::line_trigger,
     .address = 0x5000C,
     .access = k_both,
     .values = {0, 1},
     .valueCount = 2,
     .stage = setup_stage::configure},
    {.reg = d46reg::trigger_enable_polarity,
     .address = 0x50010,
     .access = k_both,
     .values = {0, 1},
     .valueCount = 2,
     .stage = setup_stage::configure},
    {.reg = d46reg::trigger_level_enable,
     .address = 0x50014,
     .access = k_both,
     .values = {0, 1},
     .valueCount = 2,
     .stage = setup_stage::configure},
    {.reg = d46reg::capture_start,
     .address = 0x60000,
     .access = k_write,
     .values = {1},
     .valueCount = 1,
     .extra = d46_flag::action},
    {.reg = d46reg::capture_stop,
     .address = 0x60004,
     .access = k_write,
     .values = {1},
     .valueCount = 1,
     .extra = d46_flag::action},
    {.reg = d46reg::line_averaging, .address = 0x60100, .access = k_both},
    {.reg = d46reg::line_accumulation, .address = 0x60104, .access = k_both},
    {.reg = d46reg::exposure, .address = 0x70000, .access = k_both},
    {.reg = d46reg::line_period, .address = 0x70004, .access = k_both},
    {.reg = d46reg::first_width, .address = 0x80000, .access = k_read},
    {.reg = d46reg::second_width, .address = 0x80100, .access = k_read},
    {.reg = d46reg::sensor_height, .address = 0x80004, .access = k_read},
    {.reg = d46reg::second_height, .address = 0x80104, .access = k_read},
    {.reg = d46reg::first_units, .address = 0x80008, .access = k_read},
    {.reg = d46reg::second_units, .address = 0x80108, .access = k_read},
    {.reg = d46reg::first_group_info, .address = 0x8000C, .access = k_read},
    {.reg = d46reg::second_group_info, .address = 0x8010C, .access = k_read},
    {.reg = d46reg::components_fixed, .address = 0x80010, .access = k_read},
    {.reg = d46reg::period_exceeds_exposure, .address = 0x80014, .access = k_read},
    {.reg = d46reg::unit_temperature, .address = 0x90000, .access = k_read},
    {.reg = d46reg::tap_gain_min, .address = 0xA0000, .access = k_read},
    {.reg = d46reg::tap_gain_max, .address = 0xA0004, .access = k_read},
    {.reg = d46reg::tap_gain_second_min, .address = 0xA0008, .access = k_read},
    {.reg = d46reg::tap_gain_second_max, .address = 0xA000C, .access = k_read},
    {.reg = d46reg::averaging_max, .address = 0xA0010, .access = k_read, .readOnlyOnceIdentified = true},
    {.reg = d46reg::accumulation_max, .address = 0xA0014, .access = k_read, .readOnlyOnceIdentified = true},
    {.reg = d46reg::exposure_min, .address = 0xA0018, .access = k_read, .readOnlyOnceIdentified = true},
    {.reg = d46reg::exposure_max, .address = 0xA001C, .access = k_read, .readOnlyOnceIdentified = true},
    {.reg = d46reg::exposure_margin, .address = 0xA0020, .access = k_read, .readOnlyOnceIdentified = true},
    {.reg = d46reg::limits_info, .address = 0xA0024, .access = k_read, .readOnlyOnceIdentified = true},
    {.reg = d46reg::line_period_min, .address = 0xA0028, .access = k_read, .readOnlyOnceIdentified = true},
    {.reg = d46reg::line_period_max, .address = 0xA002C, .access = k_read, .readOnlyOnceIdentified = true},
    {.reg = d46reg::reserved, .address = 0xB0000, .access = k_read},
}};

struct text_row {
  d46text reg;
  int32_t address;
  int32_t sizeBytes;
};

constexpr std::array<text_row, k_d46_text_count> k_texts{{
    {.reg = d46text::serial_number, .address = 0x10000, .sizeBytes = 16},
    {.reg = d46text::camera_text, .address = 0x10010, .sizeBytes = 32},
    {.reg = d46text::unit_name, .address = 0x10110, .sizeBytes = 32},
}};

template <typename Rows>
constexpr bool rows_in_enum_order(const Rows& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (static_cast<std::size_t>(rows[i].reg) != i) return false;
  return true;
}
static_assert(rows_in_enum_order(k_numbers));
static_assert(rows_in_enum_order(k_texts));

// A line sensor delivers frames of a bundle of lines.
constexpr int_limits k_bundle_limits{.min = 1, .max = 65536, .step = 1};
constexpr int32_t k_bundle_default = 128;
constexpr int32_t k_pixel_bits_z50171 = 16;

void apply_values(d46cmd_long& cmd, const number_row& row) {
  if (row.valueCount == 0) return;
  intset values;
  for (int32_t i = 0; i < row.valueCount; ++i) values.insert(row.values[static_cast<std::size_t>(i)]);
  // The first listed value is the default, as the camera starts.
  cmd.set_values(values);
  cmd.set_default(row.values[0]);
}

std::unique_ptr<d46cmd_long> make_number(const number_row& row) {
  std::unique_ptr<d46cmd_long> cmd = row.bitFlags ? std::make_unique<d46cmd_longbit>(row.address, row.access)
                                                  : std::make_unique<d46cmd_long>(row.address, row.access);
  cmd->m_flags |= row.extra;
  static_cast<void>(cmd->set_replywait(row.replyWaitMs));
  if (row.stage == setup_stage::build) apply_values(*cmd, row);
  return cmd;
}

int32_t saturated_sum(int32_t a, int32_t b) { return saturated_int(static_cast<int64_t>(a) + b); }

}  // namespace

intset d46_averaging_counts(int32_t largest) {
  constexpr int32_t k_largest_power = 1 << 30;
  intset counts;
  for (int32_t count = 1; count <= largest; count *= 2) {
    counts.insert(count);
    if (count == k_largest_power) break;
  }
  return counts;
}

d46cmdset::d46cmdset() {
  for (const number_row& row : k_numbers) m_numbers[static_cast<std::size_t>(row.reg)] = make_number(row);
  for (const text_row& row : k_texts)
    m_texts[static_cast<std::size_t>(row.reg)] = std::make_unique<d46cmd_ascii>(row.address, row.sizeBytes);
  m_geometry.pollIntervalMs = k_poll_interval_ms;
  m_geometry.pollCount = k_poll_count;
}

void d46cmdset::configure(int32_t modelCode) {
  for (const number_row& row : k_numbers) {
    d46cmd_long& cmd = number(row.reg);
    if (row.stage == setup_stage::configure) apply_values(cmd, row);
    if (row.readOnlyOnceIdentified) cmd.mark_read_only();
  }
  configure();
  if (modelCode == k_z50171_model_code) m_geometry.pixelBits = k_pixel_bits_z50171;
}

void d46cmdset::configure() {
  m_geometry.sensorWidth = saturated_sum(value(d46reg::first_width), value(d46reg::second_width));
  // A camera whose units all belong to the second group reports its height there alone.
  m_geometry.sensorHeight = value(value(d46reg::first_units) > 0 ? d46reg::sensor_height : d46reg::second_height);
  m_geometry.unitCount = saturated_sum(value(d46reg::first_units), value(d46reg::second_units));
  if (is_line_sensor()) {
    m_geometry.bundle = k_bundle_limits;
    m_geometry.bundleDefault = k_bundle_default;
    m_geometry.bundleHeight = k_bundle_default;
  }
}

int_limits d46cmdset::exposure_limits() const {
  const int64_t withinPeriod = static_cast<int64_t>(value(d46reg::line_period)) - value(d46reg::exposure_margin);
  return {.min = value(d46reg::exposure_min),
          .max = saturated_int(std::min<int64_t>(withinPeriod, value(d46reg::exposure_max))),
          .step = 1};
}

int_limits d46cmdset::line_period_limits() const {
  int32_t shortest = value(d46reg::line_period_min);
  if (value(d46reg::period_exceeds_exposure) == 1)
    shortest = std::max(shortest, saturated_sum(value(d46reg::exposure), value(d46reg::exposure_margin)));
  return {.min = shortest, .max = value(d46reg::line_period_max), .step = 1};
}

int32_t d46cmdset::output_width() const {
  const d46cmd_long& components = number(d46reg::output_components);
  const int32_t selected = components.get_value();
  constexpr int32_t k_first_only = 1;
  constexpr int32_t k_second_only = 2;
  if (components.is_available() && (selected == k_first_only || selected == k_second_only))
    return m_geometry.sensorWidth / 2;
  return m_geometry.sensorWidth;
}

}  // namespace zyra
