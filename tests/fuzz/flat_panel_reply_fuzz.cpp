// The replies of a flat-panel sensor: a row of the sensor table builds its sensor model, and the
// reply goes to one of the commands that the sensor has, as the answer to its set, its value query
// and its range query.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "flatpanel/command_set.h"
#include "flatpanel/model_table.h"
#include "flatpanel/models/sensor_model.h"
#include "flatpanel/models/sensor_types.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const std::span<const zyra::fps_model_row> rows = zyra::fps_model_table();
  const zyra::fps_model_row& row = rows[input.take<uint16_t>() % rows.size()];
  const uint8_t command_choice = input.take<uint8_t>();
  const std::string_view reply = input.rest_reply();

  const std::unique_ptr<zyra::fpssensorinfo> sensor = zyra::create_sensor_model(row.type, row.argument, row.memory);
  if (!sensor) return 0;
  zyra::fpscommand* command = zyra::fuzz::pick_offered(sensor->m_commands.all(), command_choice,
                                                       [](const zyra::fpscommand& c) { return c.is_supported(); });
  if (command == nullptr) return 0;
  command->is_queryecho(reply);
  command->check_setreply(reply).ignore();
  std::string_view cursor = reply;
  command->parse_rangereply(cursor).ignore();
  command->parse_value(reply).ignore();
  command->format_setcurrent();
  command->format_setdefault();
  command->format_rangequery();
  return 0;
}
