// The replies of the special-purpose serial cameras: the command table of the text camera, a
// register dictionary, or the register set of the register line camera, chosen by the input, each
// answering through a line whose replies are the input's lines in turn (a line as the serial
// channel hands it over: without its carriage return, terminated, within the caller's buffer).
// Past the last line every exchange fails. The table and the dictionary then run their start
// values, the queries the views make and settings; the register set reads its texts and
// registers, and its limits.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "specialline/command_line.h"
#include "specialline/dictionary_models.h"
#include "specialline/register_protocol.h"
#include "specialline/register_set.h"
#include "specialline/text_commands.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr std::array<std::string_view, 2> k_textModels{"Z50186", "Z50192"};
constexpr std::array<std::string_view, 5> k_dictionaryModels{"Z50191-10C", "Z50191-20C", "Z50191-30C", "Z50191-40C",
                                                             "Z50201-10C"};

zyra::command_line replies_of(zyra::fuzz::fuzz_input& input) {
  return [&input](std::string_view, std::span<char> reply) {
    const int32_t length = zyra::fuzz::answer_line(input, reply);
    return length < 0 ? zyra::k_line_failed : length;
  };
}

void run_text_table(zyra::fuzz::fuzz_input& input, uint8_t model) {
  zyra::COMMANDS_Z50186 table(k_textModels[model % k_textModels.size()]);
  table.m_sendRecv = replies_of(input);
  // The view queries only the version; every other value is one it set, within its limits.
  table.apply_start_values();
  table.version_text();
  table.get_region();
  table.get_region_limits();
  table.get_height_max();
  table.commands_set(zyra::text_cmd::start_group, zyra::k_overscan_start_group);
  table.commands_set(zyra::text_cmd::apply, zyra::k_apply_value);
  table.get_region();
}

void run_dictionary(zyra::fuzz::fuzz_input& input, uint8_t model) {
  const std::unique_ptr<zyra::COMMANDS_Z50191> dictionary =
      zyra::make_dictionary(k_dictionaryModels[model % k_dictionaryModels.size()]);
  if (!dictionary) return;
  dictionary->m_sendRecv = replies_of(input);
  dictionary->init_registers();
  for (const uint16_t number : {zyra::d43reg::sensor_temperature, zyra::d43reg::acquisition, zyra::d43reg::pixel_depth,
                                zyra::d43reg::gain_select, zyra::d43reg::readout_speed})
    dictionary->read(number);
  int32_t speed = 0;
  dictionary->get_readout_speed(true, speed).ignore();
  dictionary->is_acquiring();
  dictionary->get_gain_code();
  dictionary->get_exposure();
  dictionary->get_region();
  dictionary->get_pixelformat();
  dictionary->set_exposure(0.01).ignore();
  dictionary->set_gain(dictionary->get_gain_max());
  dictionary->set_trigger_mode(dictionary->get_trigger_mode()).ignore();
  dictionary->start_acquisition().ignore();
  dictionary->stop_acquisition();
}

void run_register_set(zyra::fuzz::fuzz_input& input) {
  zyra::d46cmdset set;
  const zyra::register_link link{.exchange =
                                     [&input](std::string_view, int32_t, std::span<char> reply) {
                                       const int32_t length = zyra::fuzz::answer_line(input, reply);
                                       return length < 0 ? zyra::result(ZYRAERR_CAMERAREADFAIL) : zyra::result(length);
                                     },
                                 .pause = [](int64_t) {}};
  for (size_t text = 0; text < zyra::k_d46_text_count; ++text)
    zyra::d46_read_text(link, set.text(static_cast<zyra::d46text>(text))).ignore();
  const auto read_registers = [&] {
    for (size_t reg = 0; reg < zyra::k_d46_number_count && !input.empty(); ++reg) {
      zyra::d46cmd_long& number = set.number(static_cast<zyra::d46reg>(reg));
      if (number.is_readable()) zyra::dept46_query(link, number).ignore();
    }
  };
  read_registers();
  set.configure(zyra::k_z50171_model_code);
  read_registers();
  set.configure();
  set.exposure_limits();
  set.line_period_limits();
  set.output_width();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  // The top two bits choose the camera: 0 and 1 the text camera, 2 a dictionary, 3 the register set.
  const uint8_t choice = input.take<uint8_t>();
  switch (choice >> 6) {
    case 2:
      run_dictionary(input, choice);
      break;
    case 3:
      run_register_set(input);
      break;
    default:
      run_text_table(input, choice);
      break;
  }
  return 0;
}
