// The replies of a second-generation command-set line sensor: a model code of the command set is
// configured with a model text of the simulated cameras. The input then either is one reply, which
// goes to one of the commands that the model offers, as the answer to its set and its query and
// through the command whose reply it is read out of, a line-timing reply also giving the line rate;
// or it is the camera's side of a read of every command, one reply line after another.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "linesensor/gen2cmd/command_transport.h"
#include "linesensor/gen2cmd/commands/command_objects.h"
#include "linesensor/gen2cmd/commands/command_set.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

struct cmd2_model_row {
  std::string_view model;
  int32_t code;
};

constexpr std::array k_rows = std::to_array<cmd2_model_row>({
    {"Z50126-121", zyra::cmd2_model::z50126_121},
    {"Z50126-321", zyra::cmd2_model::z50126_321},
    {"Z50126-321", zyra::cmd2_model::z50126_321_v3},
    {"Z50126-322", zyra::cmd2_model::z50126_322},
    {"Z50126-461B", zyra::cmd2_model::z50126_461b},
    {"Z50160-501", zyra::cmd2_model::z50160},
    {"Z50160-621", zyra::cmd2_model::z50160},
    {"Z50176-16", zyra::cmd2_model::z50176},
    {"Z50182-30-50A", zyra::cmd2_model::z50182},
    {"Z6111-VE73720", zyra::cmd2_model::z6111},
    {"Z50206-150", zyra::cmd2_model::z50206},
    {"Z50206-900", zyra::cmd2_model::z50206},
    {"Z50190-2510SY04", zyra::cmd2_model::z50190},
});

// The camera answers each line with the input's next line; past the last one nothing comes.
class replying_channel final : public zyra::line_channel {
 public:
  explicit replying_channel(zyra::fuzz::fuzz_input& input) : m_input(input) {}

  zyra::result exchange(int32_t, std::string_view, std::span<char> reply) override {
    const int32_t length = zyra::fuzz::answer_line(m_input, reply);
    return length < 0 ? zyra::result(ZYRAERR_CAMERAREADFAIL) : zyra::result(length);
  }

 private:
  zyra::fuzz::fuzz_input& m_input;
};

void read_one_reply(zyra::xcmd2set& set, zyra::fuzz::fuzz_input& input) {
  const uint8_t command_choice = input.take<uint8_t>();
  // No reply line is longer than the transport's reads at open take.
  const std::string_view reply = input.rest_reply().substr(0, zyra::command_transport::k_read_chars);
  set.m_cmdTL.parse_reply(reply).ignore();
  set.read_linerate_reply();

  zyra::xcommand2* command =
      zyra::fuzz::pick_offered(set.commands(), command_choice, [](const zyra::xcommand2& c) { return c.is_present(); });
  if (command == nullptr) return;
  command->check_setreply(reply).ignore();
  command->format_query();
  if (command->m_source != nullptr && command->m_source->parse_reply(reply).succeeded()) {
    command->parse_fromsource(*command->m_source, reply).ignore();
  } else {
    command->parse_reply(reply).ignore();
  }
  std::string text;
  command->format_pendingset(text).ignore();
  command->apply_pending();
}

void read_every_command(zyra::xcmd2set& set, zyra::fuzz::fuzz_input& input) {
  replying_channel channel(input);
  zyra::transport_hooks hooks{.nowMs = [] { return uint32_t{0}; },
                              .pause = [](int64_t) {},
                              .keepTrying = [] { return true; },
                              .raise = [](const zyra::group_changes&) {}};
  zyra::command_transport transport(channel, set, hooks);
  for (zyra::xcommand2* each : set.commands()) {
    if (input.empty()) break;
    zyra::result slot = ZYRA_OK;
    if (each->is_present()) transport.read_command(slot, *each);
  }
  set.read_linerate_reply();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const cmd2_model_row& row = k_rows[input.take<uint8_t>() % k_rows.size()];
  const uint8_t choices = input.take<uint8_t>();

  zyra::xcmd2set set;
  zyra::flags<zyra::line_config> options;
  if ((choices & 1) != 0) options.set(zyra::line_config::output_bits_from_info);
  if (!set.configure(row.model, row.code, options)) return 0;
  if ((choices & 2) != 0) {
    read_every_command(set, input);
  } else {
    read_one_reply(set, input);
  }
  return 0;
}
