// An opened VEXA view over a simulated camera that knows the commands of the small feature groups.
// Each test names its camera type and a setup that offers the commands it needs; what the camera
// heard is read from its log.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../driver/vexa_view_fixture.h"

namespace zyra {

inline const sim::vexa_model& small_groups_model() {
  using sim::vexa_value;
  static const sim::vexa_model model{
      .model = "Z6199-02",
      .firmware = "1.00",
      .commands = {
          {.name = "CAI T", .value = "Z6199-02", .readOnly = true},
          {.name = "VER", .value = "1.00", .readOnly = true},
          {.name = "CFG", .value = "0", .readOnly = true},
          {.name = "AMD", .value = "N", .kind = vexa_value::letter, .letters = "NELDW"},
          {.name = "ESC", .value = "I", .kind = vexa_value::letter, .letters = "IBP"},
          {.name = "TMP", .value = "-20.5", .kind = vexa_value::real, .min = -100, .max = 50, .readOnly = true},
          {.name = "TMH", .value = "35.5", .kind = vexa_value::real, .min = -100, .max = 100, .readOnly = true},
          {.name = "TST", .value = "-60", .kind = vexa_value::integer, .min = -100, .max = 50},
          {.name = "CSW", .value = "O", .kind = vexa_value::letter, .letters = "FOM"},
          {.name = "FAN", .value = "O", .kind = vexa_value::letter, .letters = "FO"},
          {.name = "CSS", .value = "R", .kind = vexa_value::letter, .letters = "FPRWAE"},
          {.name = "WPT", .value = "N", .kind = vexa_value::letter, .letters = "NW", .readOnly = true},
          {.name = "ASH", .value = "A", .kind = vexa_value::letter, .letters = "ACO"},
          {.name = "ACT", .value = "I", .kind = vexa_value::letter, .letters = "IDOS"},
          {.name = "LMD", .value = "L", .kind = vexa_value::letter, .letters = "LH"},
          {.name = "MSL", .value = "S", .kind = vexa_value::letter, .letters = "SNEK"},
          {.name = "MTX", .value = "F", .kind = vexa_value::letter, .letters = "FO"},
          {.name = "WBL L", .value = "0", .kind = vexa_value::integer, .min = -1, .max = 64},
          {.name = "PMD", .value = "N", .kind = vexa_value::letter, .letters = "NSB"},
          {.name = "PSC", .value = "M", .kind = vexa_value::letter, .letters = "MI"},
          {.name = "PGI", .value = "100", .kind = vexa_value::integer, .min = 1, .max = 10000000},
          {.name = "PGN", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 1000},
          {.name = "EMG", .value = "0", .kind = vexa_value::integer, .min = 0, .max = 255},
          {.name = "EMP", .value = "0", .kind = vexa_value::integer, .min = 0, .max = 255},
          {.name = "ASL", .value = "G", .kind = vexa_value::letter, .letters = "GN"},
          {.name = "CEG", .value = "1", .kind = vexa_value::integer, .min = 0, .max = 255},
          {.name = "CEO", .value = "10", .kind = vexa_value::integer, .min = 0, .max = 255},
          {.name = "SSP", .value = "S", .kind = vexa_value::letter, .letters = "SMHU"},
          {.name = "TNS", .value = "1", .kind = vexa_value::integer, .min = 1, .max = 4},
          {.name = "TPS", .value = "0", .kind = vexa_value::integer, .min = 0, .max = 4},
          {.name = "LIX", .value = "F", .kind = vexa_value::letter, .letters = "FO"},
          {.name = "ECP", .value = "3,1.500000"},
          {.name = "ECP2", .value = "10,4,2,6,3"},
          {.name = "ADS", .value = "12", .kind = vexa_value::integer, .min = 8, .max = 16},
          {.name = "OMD", .value = "A", .kind = vexa_value::letter, .letters = "ABPS"}}};
  return model;
}

struct small_groups_view : vexa_view_fixture {
  small_groups_view() : vexa_view_fixture(small_groups_model()) {}
  ~small_groups_view() override {
    if (view) view->close(false).ignore();
  }

  // Opens the view as camera `type`, set up by `setup` on top of the test camera's sensor.
  void open_as(int32_t type, void (*setup)(vexa_camstate&)) {
    m_rows[0] = {.type = type, .setup = setup};
    test_vexa_view& v = make_view();
    v.use_setup_rows(m_rows);
    ASSERT_TRUE(v.init_camera_info(options, identity_of("Z6199-02", type, ident_flag::cfg), nullptr));
    const result opened = v.open(nullptr);
    ASSERT_GE(opened.code(), ZYRA_OK);
  }

  vexa_camstate& state() { return view->camera(); }
  zyra_property& property(size_t index) { return *view->m_properties.device(index); }
  group_context context() { return view->context(); }
  size_t mark() const { return camera.log().size(); }
  std::vector<std::string> sent_since(size_t first) const {
    const std::vector<std::string> all = camera.log();
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
  }
  // A pass that refreshes values and attributes of `group` as a later change does, or as the open does.
  static group_changes pass(prop_group group) { return {.values = group, .attributes = group}; }

  std::array<model_setup_row, 1> m_rows{};
};

// Offers a letter command with its letters and starting letter.
inline void offer(cmd_char& cmd, std::string_view letters, char start) {
  cmd.set_supported();
  cmd.allow_letters(letters);
  cmd.set_default(start);
  cmd.store_value(start);
}

// Offers an integer command with its range.
inline void offer(cmd_long& cmd, int32_t min, int32_t max, int32_t start) {
  cmd.set_supported();
  cmd.set_range(min, max, 1, start);
  cmd.store_value(start);
}

}  // namespace zyra
