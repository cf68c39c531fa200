// The replies of a flat-panel sensor: a row of the sensor table builds its sensor model. The input
// then either is one reply, read as an identification answer and by one of the commands that the
// sensor has, as the answer to its set, its value query and its range query; or it is the
// camera's side of the sweep at open and of a query of every command, one reply line after another.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "flatpanel/command_set.h"
#include "flatpanel/command_transport.h"
#include "flatpanel/identification.h"
#include "flatpanel/model_table.h"
#include "flatpanel/models/sensor_model.h"
#include "flatpanel/models/sensor_types.h"
#include "flatpanel/panel_link.h"
#include "tests/fuzz/fuzz_input.h"
#include "viewcore/change_groups.h"

namespace {

// The panel answers each line with the input's next line, ended in the caller's buffer as the
// line ends it; past the last one every read fails.
class replying_link final : public zyra::panel_link {
 public:
  explicit replying_link(zyra::fuzz::fuzz_input& input) : m_input(input) {}

  zyra::result set_serial_settings(const char*) override { return ZYRA_OK; }
  zyra::result begin_channel() override { return ZYRA_OK; }
  void end_channel() override {}
  void set_serial_timeout(int32_t) override {}
  zyra::result exchange(int32_t, const char*, std::span<char> reply) override {
    const int32_t length = zyra::fuzz::answer_line(m_input, reply);
    return length < 0 ? zyra::result(ZYRAERR_TIMEOUT) : zyra::result(length);
  }

 private:
  zyra::fuzz::fuzz_input& m_input;
};

void read_one_reply(zyra::fpscommandset& commands, zyra::fuzz::fuzz_input& input) {
  const uint8_t command_choice = input.take<uint8_t>();
  // No reply line is longer than the buffer it is read into: the identification's, then the
  // transport's.
  constexpr size_t k_identificationReply = 255;
  const std::string_view identification = input.rest_reply().substr(0, k_identificationReply);
  zyra::read_panel_required_version(identification);
  zyra::reply_rest(identification, "CAI M ", identification.size());
  const std::string_view reply = identification.substr(0, zyra::fps_transport::k_text_bytes - 1);

  zyra::fpscommand* command = zyra::fuzz::pick_offered(commands.all(), command_choice,
                                                       [](const zyra::fpscommand& c) { return c.is_supported(); });
  if (command == nullptr) return;
  command->is_queryecho(reply);
  command->check_setreply(reply).ignore();
  std::string_view cursor = reply;
  command->parse_rangereply(cursor).ignore();
  command->parse_value(reply).ignore();
  command->format_setcurrent();
  command->format_setdefault();
  command->format_rangequery();
}

void sweep(zyra::fpscommandset& commands, zyra::fuzz::fuzz_input& input) {
  replying_link link(input);
  zyra::change_groups changes;
  zyra::fps_transport transport(
      link, commands, changes, [] { return uint32_t{0}; }, [](int64_t) {});
  transport.sync_fps_commands().ignore();
  for (zyra::fpscommand* each : commands.all()) {
    if (input.empty()) break;
    zyra::result status = ZYRA_OK;
    if (each->is_supported()) transport.query_fps_command(status, *each);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const std::span<const zyra::fps_model_row> rows = zyra::fps_model_table();
  const zyra::fps_model_row& row = rows[input.take<uint16_t>() % rows.size()];
  const bool opening = (input.take<uint8_t>() & 1) != 0;

  const std::unique_ptr<zyra::fpssensorinfo> sensor = zyra::create_sensor_model(row.type, row.argument, row.memory);
  if (!sensor) return 0;
  if (opening) {
    sweep(sensor->m_commands, input);
  } else {
    read_one_reply(sensor->m_commands, input);
  }
  return 0;
}
