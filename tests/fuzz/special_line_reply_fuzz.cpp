// The replies of the special-purpose serial cameras: the command table of the text camera and a
// register dictionary, chosen by the input, each answering through a command line whose replies
// are the input's lines in turn (a line as the serial channel hands it over: without its carriage
// return, terminated, within the table's buffer). Past the last line every exchange fails. The
// table and the dictionary then run their start values, queries and settings.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "specialline/command_line.h"
#include "specialline/dictionary_models.h"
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
  table.apply_start_values();
  for (int32_t cmd = 0; cmd < zyra::k_text_cmd_count; ++cmd) table.commands_query(static_cast<zyra::text_cmd>(cmd));
  table.version_text();
  table.get_region();
  table.get_region_limits();
  table.get_height_max();
  for (int32_t cmd = 0; cmd < zyra::k_text_cmd_count && !input.empty(); ++cmd)
    table.commands_set(static_cast<zyra::text_cmd>(cmd), input.take<int16_t>());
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const uint8_t choice = input.take<uint8_t>();
  if ((choice & 0x80) == 0) {
    run_text_table(input, choice);
  } else {
    run_dictionary(input, choice);
  }
  return 0;
}
