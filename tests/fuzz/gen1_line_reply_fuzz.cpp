// The replies of a first-generation line sensor: a model of the simulated cameras is set up with
// its firmware and head, and the reply is read as its settings report in both forms, its region and
// timing reports, and as the answer to one of the commands that the model offers.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "linesensor/gen1/commands/command_set.h"
#include "linesensor/gen1/commands/model_lookup.h"
#include "linesensor/gen1/reply_parsing.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

struct line_model_row {
  std::string_view model;
  const char* firmware;
  std::string_view heads;
};

constexpr std::array k_rows = std::to_array<line_model_row>({
    {"Z6111-08FC", "2.05.00", ""},
    {"Z6149-08FC", "2.05.00", ""},
    {"Z6129-32FC", "3.01.00", "W6130-01"},
    {"Z6129-32FC", "3.02.00", "W6130-01"},
    {"Z50103-20EA", "3.02.00", "W6131-02"},
    {"Z50103-20EA", "3.02.00", "W6131-04A"},
    {"Z50109-32FC", "3.02.00", "W6130-01"},
    {"Z50128-20FC", "3.02.00", "W50213-01"},
    {"Z50108-221", "3.03.00", ""},
    {"Z50108-221", "3.04.00", ""},
    {"Z50108-501", "3.04.00", ""},
    {"Z50108-502", "3.04.00", ""},
    {"Z50108-507", "3.04.00", ""},
    {"Z50108-511", "3.04.00", "W50212-11"},
    {"Z50108-461", "3.03.00", ""},
    {"Z50108-461", "3.1.0", ""},
    {"Z50123-221", "3.02.00", ""},
    {"Z50123-505", "3.02.00", ""},
});

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const line_model_row& row = k_rows[input.take<uint8_t>() % k_rows.size()];
  const uint8_t command_choice = input.take<uint8_t>();
  const uint8_t timing_choice = input.take<uint8_t>();
  const std::string_view reply = input.rest_reply();

  zyra::xcmdset set;
  set.m_cmdCT.set_text(row.model);
  set.m_cmdRR.set_text(row.firmware);
  set.m_cmdOT.set_text(row.heads);
  const zyra::line_model found = zyra::viewxline_lookup_model(row.model, row.firmware);
  if (!set.setup_model(row.model, row.firmware, found.kind)) return 0;

  zyra::line_report_values values;
  zyra::parse_settings_report(set, values, reply, false);
  zyra::parse_settings_report(set, values, reply, true);
  zyra::parse_region_report(set, reply);
  const auto last_set = static_cast<zyra::timing_kind>(timing_choice % 4);
  if (zyra::parse_timing_reply(set, reply, (timing_choice & 0x80) != 0, last_set)) set.update_timingranges();

  zyra::xcommand* command = zyra::fuzz::pick_offered(set.commands(), command_choice,
                                                     [](const zyra::xcommand& c) { return c.is_available(); });
  if (command == nullptr) return 0;
  command->check_setreply(reply).ignore();
  command->parse_reply(reply).ignore();
  command->format_query();
  command->format_current();
  return 0;
}
