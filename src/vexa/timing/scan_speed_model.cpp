#include "vexa/timing/scan_speed_model.h"

#include "vexa/commands/letter_tests.h"
#include "vexa/timing/base_terms.h"
#include "vexa/timing/shutter_time_tables.h"
#include "vexa/timing/step_table.h"

namespace zyra {

namespace {

constexpr size_t k_rows = timinginfo_aetsht::k_binnings.size();
using speed_tables = std::array<shutter_table, k_rows>;  // by binning row
using clocks_by_row = std::array<int32_t, k_rows>;

template <typename Build>
constexpr speed_tables by_row(Build build) {
  speed_tables tables{};
  for (size_t i = 0; i < k_rows; ++i) tables[i] = build(timinginfo_aetsht::k_binnings[i], i);
  return tables;
}

// --- Z6116-13: speeds other, 'M', 'H' ---

struct tavix13_speed {
  marked_frame frame;
  clocks_by_row area;  // Cb
};
constexpr tavix13_speed k_13_other = {.frame = {.readout = 135296, .skip = 256, .line = 10240, .turn = 2048},
                                      .area = {10240, 10240, 10240, 11264, 13312}};
constexpr tavix13_speed k_13_medium = {.frame = {.readout = 33920, .skip = 64, .line = 2560, .turn = 512},
                                       .area = {2560, 2560, 2560, 2816, 3328}};
constexpr tavix13_speed k_13_high = {.frame = {.readout = 8576, .skip = 16, .line = 640, .turn = 128},
                                     .area = {640, 640, 640, 704, 832}};

constexpr speed_tables tavix13_normal(const tavix13_speed& s) {
  return by_row([&s](int32_t b, size_t i) { return marked_frame_table(s.frame, b, s.area[i]); });
}
// The triggered frames end on one readout line in place of their last two lines.
constexpr speed_tables tavix13_synchronised(const tavix13_speed& s) {
  return by_row([&s](int32_t b, size_t i) {
    return with_readout_tail(marked_frame_table(s.frame, b, s.area[i]), 2, s.frame.line);
  });
}
constexpr speed_tables tavix13_external(const tavix13_speed& s) {
  return by_row([&s](int32_t b, size_t i) {
    return with_trigger_wait(with_readout_tail(marked_frame_table(s.frame, b, s.area[i]), 2, s.frame.line));
  });
}

constexpr std::array<speed_tables, 3> k_13_normal = {tavix13_normal(k_13_other), tavix13_normal(k_13_medium),
                                                     tavix13_normal(k_13_high)};
constexpr std::array<speed_tables, 3> k_13_external = {tavix13_external(k_13_other), tavix13_external(k_13_medium),
                                                       tavix13_external(k_13_high)};
constexpr std::array<speed_tables, 3> k_13_synchronised = {
    tavix13_synchronised(k_13_other), tavix13_synchronised(k_13_medium), tavix13_synchronised(k_13_high)};

// --- Z6116-23 and -56: speeds other, 'H', 'U' ---

struct tavix23_speed {
  short_line_frame frame;
  clocks_by_row area;  // Cb
};
constexpr tavix23_speed k_23_other = {.frame = {.readout = 8688, .k = 3, .r = 11},
                                      .area = {17728, 18240, 18976, 19872, 21024}};
constexpr tavix23_speed k_23_high = {.frame = {.readout = 8688, .k = 3, .r = 11},
                                     .area = {1140, 1164, 1220, 1316, 1508}};
constexpr tavix23_speed k_23_ultra = {.frame = {.readout = 6572, .k = 7, .r = 7}, .area = {588, 608, 652, 732, 892}};

constexpr speed_tables tavix23_normal(const tavix23_speed& s) {
  return by_row([&s](int32_t b, size_t i) { return short_line_frame_table(s.frame, b, s.area[i]); });
}
constexpr speed_tables tavix23_external(const tavix23_speed& s) {
  return by_row([&s](int32_t b, size_t i) { return with_trigger_wait(short_line_frame_table(s.frame, b, s.area[i])); });
}

constexpr std::array<speed_tables, 3> k_23_normal = {tavix23_normal(k_23_other), tavix23_normal(k_23_high),
                                                     tavix23_normal(k_23_ultra)};
constexpr std::array<speed_tables, 3> k_23_external = {tavix23_external(k_23_other), tavix23_external(k_23_high),
                                                       tavix23_external(k_23_ultra)};

// --- Z6116-14: speeds other, 'M', 'H' ---

constexpr clocks_by_row k_14_other = {17664, 17952, 18528, 19712, 22144};
constexpr clocks_by_row k_14_medium = {4416, 4488, 4632, 4928, 5536};
constexpr clocks_by_row k_14_high = {1104, 1122, 1158, 1232, 1384};

constexpr speed_tables z6116_14_normal(const clocks_by_row& area, uint32_t area_flags) {
  return by_row([&area, area_flags](int32_t b, size_t i) { return z6116_14_frame_table(b, area[i], area_flags); });
}
constexpr speed_tables z6116_14_external(const clocks_by_row& area) {
  return by_row([&area](int32_t b, size_t i) {
    return with_trigger_wait(z6116_14_frame_table(b, area[i], k_marked_exposure_step));
  });
}

constexpr std::array<speed_tables, 3> k_14_normal = {z6116_14_normal(k_14_other, k_marked_exposure_step),
                                                     z6116_14_normal(k_14_medium, k_marked_exposure_step),
                                                     z6116_14_normal(k_14_high, k_marked_exposure_step)};
constexpr std::array<speed_tables, 3> k_14_external = {z6116_14_external(k_14_other), z6116_14_external(k_14_medium),
                                                       z6116_14_external(k_14_high)};

// The firmware before 1.1 marks no area line, and its triggered frames read out once more before
// they end: a line of the area clocks at 'H', E clocks at the other speeds, and at 'M' a long line
// and one of 18 clocks for each line down to the area's end.
constexpr clocks_by_row k_14v10_other_tail = {17664, 17682, 17718, 17792, 17944};
constexpr int32_t k_14v10_medium_tail = 47104;

constexpr std::array<speed_tables, 3> k_14v10_normal = {z6116_14_normal(k_14_other, k_exposure_step),
                                                        z6116_14_normal(k_14_medium, k_exposure_step),
                                                        z6116_14_normal(k_14_high, k_exposure_step)};
constexpr speed_tables k_14v10_external_other = by_row([](int32_t b, size_t i) {
  const timingstep tail[] = {lines_of(k_readout_step, 0, k_14v10_other_tail[i])};
  return with_trigger_wait(with_steps_before_end(z6116_14_frame_table(b, k_14_other[i], k_marked_exposure_step), tail));
});
constexpr speed_tables k_14v10_external_medium = by_row([](int32_t b, size_t i) {
  const timingstep tail[] = {lines_of(k_readout_step, 0, k_14v10_medium_tail), {k_readout_step, 0, 1, 1, 0, 18}};
  return with_trigger_wait(
      with_steps_before_end(z6116_14_frame_table(b, k_14_medium[i], k_marked_exposure_step), tail));
});
constexpr speed_tables k_14v10_external_high = by_row([](int32_t b, size_t i) {
  const timingstep tail[] = {lines_of(k_readout_step, 0, k_14_high[i])};
  return with_trigger_wait(with_steps_before_end(z6116_14_frame_table(b, k_14_high[i], k_marked_exposure_step), tail));
});

// --- filling a grid ---

void fill(speed_grid& grid, timing_situation situation, speed_entry speed, const speed_tables& tables) {
  for (size_t i = 0; i < k_rows; ++i) grid.at(situation, i, speed) = tables[i].table();
}

// The speed letter of the "SSP" command that the "ASL" setting reads; a command marked to be read
// again leaves the choice to the other one.
int32_t speed_letter(const vexa_camstate& camera) {
  bool second = letter_is(camera.m_cmdASL, 'N');
  const cmd_char& wanted = second ? camera.m_cmdSSP2 : camera.m_cmdSSP;
  const cmd_char& other = second ? camera.m_cmdSSP : camera.m_cmdSSP2;
  return (wanted.m_state.has(cmd_state::reread) ? other : wanted).get_effectivevalue();
}

speed_entry speed_of(const vexa_camstate& camera, bool knows_ultra) {
  switch (speed_letter(camera)) {
    case 'H':
      return speed_entry::high;
    case 'M':
      return speed_entry::medium;
    case 'U':
      return knows_ultra ? speed_entry::ultra : speed_entry::other;
    default:
      return speed_entry::other;
  }
}

// The situation of the trigger letters; none outside the normal, start and external modes.
std::optional<timing_situation> situation_of(const vexa_camstate& camera, const speed_grid& grid, bool knows_sync) {
  if (letter_is(camera.m_cmdAMD, 'E')) {
    if (letter_is(camera.m_cmdEMD, 'E') || letter_is(camera.m_cmdEMD, 'L')) return timing_situation::external;
    bool has_sync = !grid.at(timing_situation::synchronised, 0, speed_entry::high).empty();
    if (knows_sync && letter_is(camera.m_cmdEMD, 'S') && has_sync) return timing_situation::synchronised;
    return timing_situation::normal;
  }
  if (letter_is(camera.m_cmdAMD, 'N') || letter_is(camera.m_cmdAMD, 'S')) return timing_situation::normal;
  return std::nullopt;
}

void set_long_exposure(timinginfo& model) {
  model.set_maxexposure(timinginfo_aetsht_tavix::k_max_exposure);
  model.set_exposurequantum(timinginfo_aetsht::k_rounding_quantum);
}

}  // namespace

timinginfo_aetsht_tavix::timinginfo_aetsht_tavix() { set_long_exposure(*this); }
timinginfo_aetsht_Z6116_14::timinginfo_aetsht_Z6116_14() { set_long_exposure(*this); }

timing_table timinginfo_aetsht_tavix::get_sequence(sequence_kind kind, const vexa_camstate& camera) const {
  std::optional<timing_situation> situation = situation_of(camera, m_grid, true);
  if (!situation) return timinginfo_aetsht::get_sequence(kind, camera);
  return m_grid.at(*situation, binning_index(camera), speed_of(camera, true));
}

timing_table timinginfo_aetsht_Z6116_14::get_sequence(sequence_kind kind, const vexa_camstate& camera) const {
  std::optional<timing_situation> situation = situation_of(camera, m_grid, false);
  if (!situation) return timinginfo_aetsht::get_sequence(kind, camera);
  return m_grid.at(*situation, binning_index(camera), speed_of(camera, false));
}

rounding_limits timinginfo_aetsht_Z6116_56::get_roundinglimits(const vexa_camstate& camera) const {
  rounding_limits limits = timinginfo_aetsht::get_roundinglimits(camera);
  if (camera.m_cmdASL.get_value() == 'G' && camera.m_cmdSSP.get_value() == 'U') {
    limits.maxTime = k_fast_gain_max_exposure;
  }
  return limits;
}

// --- creation ---

namespace {

void fill_tavix_23(speed_grid& grid) {
  constexpr speed_entry speeds[] = {speed_entry::other, speed_entry::high, speed_entry::ultra};
  for (size_t s = 0; s < 3; ++s) {
    fill(grid, timing_situation::normal, speeds[s], k_23_normal[s]);
    fill(grid, timing_situation::external, speeds[s], k_23_external[s]);
    // The synchronised frames read out as the normal ones.
    fill(grid, timing_situation::synchronised, speeds[s], k_23_normal[s]);
  }
}

void fill_z6116_14(speed_grid& grid, const std::array<speed_tables, 3>& normal) {
  constexpr speed_entry speeds[] = {speed_entry::other, speed_entry::medium, speed_entry::high};
  for (size_t s = 0; s < 3; ++s) fill(grid, timing_situation::normal, speeds[s], normal[s]);
}

}  // namespace

std::unique_ptr<timinginfo> new_timinginfo_aetsht_tavix_13() {
  auto model = std::make_unique<timinginfo_aetsht_tavix>();
  constexpr speed_entry speeds[] = {speed_entry::other, speed_entry::medium, speed_entry::high};
  for (size_t s = 0; s < 3; ++s) {
    fill(model->m_grid, timing_situation::normal, speeds[s], k_13_normal[s]);
    fill(model->m_grid, timing_situation::external, speeds[s], k_13_external[s]);
    fill(model->m_grid, timing_situation::synchronised, speeds[s], k_13_synchronised[s]);
  }
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_tavix_23() {
  auto model = std::make_unique<timinginfo_aetsht_tavix>();
  fill_tavix_23(model->m_grid);
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_56() {
  auto model = std::make_unique<timinginfo_aetsht_Z6116_56>();
  fill_tavix_23(model->m_grid);
  return model;
}

// Only the unbinned 'U' frame.
std::unique_ptr<timinginfo> new_timinginfo_aetsht_tavix_54() {
  auto model = std::make_unique<timinginfo_aetsht_tavix>();
  model->m_grid.at(timing_situation::normal, 0, speed_entry::ultra) = k_23_normal[2][0].table();
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_14() {
  auto model = std::make_unique<timinginfo_aetsht_Z6116_14>();
  fill_z6116_14(model->m_grid, k_14_normal);
  constexpr speed_entry speeds[] = {speed_entry::other, speed_entry::medium, speed_entry::high};
  for (size_t s = 0; s < 3; ++s) fill(model->m_grid, timing_situation::external, speeds[s], k_14_external[s]);
  return model;
}

std::unique_ptr<timinginfo> new_timinginfo_aetsht_Z6116_14v10() {
  auto model = std::make_unique<timinginfo_aetsht_Z6116_14v10>();
  fill_z6116_14(model->m_grid, k_14v10_normal);
  fill(model->m_grid, timing_situation::external, speed_entry::other, k_14v10_external_other);
  fill(model->m_grid, timing_situation::external, speed_entry::medium, k_14v10_external_medium);
  fill(model->m_grid, timing_situation::external, speed_entry::high, k_14v10_external_high);
  return model;
}

}  // namespace zyra
