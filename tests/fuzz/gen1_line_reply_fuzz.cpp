// The replies of a first-generation line sensor: a model is set up with its firmware and head, as
// discovery found it. The input then either is one reply, read as the settings report in both
// forms, the region and timing reports, and as the answer to one of the commands that the model
// offers; or it is the camera's side of an opening, one reply line after another: the start, the
// camera's information and reports, then a query of every command the model offers.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "linesensor/gen1/command_transport.h"
#include "linesensor/gen1/commands/command_set.h"
#include "linesensor/gen1/commands/model_lookup.h"
#include "linesensor/gen1/identification.h"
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

// The camera answers each line with the input's next line, as the channel hands it over; past
// the last one it stays silent.
class replying_link final : public zyra::line_link {
 public:
  explicit replying_link(zyra::fuzz::fuzz_input& input) : m_input(input) {}

  zyra::result exchange(int32_t, const std::string&, std::string& reply) override {
    if (m_input.empty()) return ZYRAERR_TIMEOUT;
    const std::string_view line = m_input.take_line();
    reply.assign(line.substr(0, std::min(line.find('\0'), zyra::line_transport::k_textMax)));
    return ZYRA_OK;
  }
  void sleep_ms(int64_t) override {}

 private:
  zyra::fuzz::fuzz_input& m_input;
};

void read_one_reply(zyra::xcmdset& set, zyra::fuzz::fuzz_input& input) {
  const uint8_t command_choice = input.take<uint8_t>();
  const uint8_t timing_choice = input.take<uint8_t>();
  // No reply line is longer than the transport takes.
  const std::string_view reply = input.rest_reply().substr(0, zyra::line_transport::k_textMax);
  zyra::line_report_values values;
  zyra::parse_settings_report(set, values, reply, false);
  zyra::parse_settings_report(set, values, reply, true);
  zyra::parse_region_report(set, reply);
  const auto last_set = static_cast<zyra::timing_kind>(timing_choice % 4);
  if (zyra::parse_timing_reply(set, reply, (timing_choice & 0x80) != 0, last_set)) set.update_timingranges();

  zyra::xcommand* command = zyra::fuzz::pick_offered(set.commands(), command_choice,
                                                     [](const zyra::xcommand& c) { return c.is_available(); });
  if (command == nullptr) return;
  command->check_setreply(reply).ignore();
  command->parse_reply(reply).ignore();
  command->format_query();
  command->format_current();
}

// The opening as the view runs it, each reply taken from the input.
void open_camera(zyra::xcmdset& set, const line_model_row& row, zyra::fuzz::fuzz_input& input) {
  replying_link link(input);
  zyra::line_transport transport(set, link);
  const zyra::line_model found = zyra::viewxline_lookup_model(row.model, row.firmware);
  if (!zyra::init_device(transport, set, found.kind, false)) return;
  zyra::line_identity identity;
  zyra::read_camera_info(transport, set, found.family, identity);
  if (!set.setup_model(row.model, row.firmware, found.kind)) return;
  zyra::parse_timing_reply(set, set.m_cmdTL.text(), false, zyra::timing_kind::none);
  zyra::parse_model_text(set, identity);
  zyra::fill_identity_texts(set, identity);
  zyra::opened_api_level(zyra::xcmdset::k_apiLevel320, set);
  set.update_timingranges();
  for (zyra::xcommand* each : set.commands()) {
    if (input.empty()) break;
    zyra::result status = ZYRA_OK;
    if (each->is_available()) transport.query_command(status, *each);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const line_model_row& row = k_rows[input.take<uint8_t>() % k_rows.size()];
  const bool opening = (input.take<uint8_t>() & 1) != 0;

  zyra::xcmdset set;
  if (opening) {
    open_camera(set, row, input);
    return 0;
  }
  set.m_cmdCT.set_text(row.model);
  set.m_cmdRR.set_text(row.firmware);
  set.m_cmdOT.set_text(row.heads);
  const zyra::line_model found = zyra::viewxline_lookup_model(row.model, row.firmware);
  if (set.setup_model(row.model, row.firmware, found.kind)) read_one_reply(set, input);
  return 0;
}
