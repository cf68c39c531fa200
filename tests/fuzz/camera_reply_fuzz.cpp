// The replies of a serial-command camera: a camera type of the driver's table is set up, and the
// reply goes to one of the commands that it offers, as the answer to its value query, its range
// query and its set text; the reply readers of the bridge layer read it too.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bridge/model_probe.h"
#include "bridge/reply_text.h"
#include "tests/fuzz/fuzz_input.h"
#include "vexa/commands/camera_state.h"
#include "vexa/commands/command.h"
#include "vexa/commands/reply_cursor.h"
#include "vexa/setups/dispatch.h"

namespace zyra {
namespace {

void read_with_bridge_readers(std::string_view reply) {
  int32_t ints[8];
  double reals[8];
  int32_t triple[3];
  read_int_list(reply, ints);
  read_real_list(reply, reals);
  read_int_triple(reply, std::span<int32_t, 3>(triple));
  parse_number_list(reply, ints);
  is_model_reply(reply);
}

}  // namespace
}  // namespace zyra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyra::fuzz::fuzz_input input(data, size);
  const std::span<const zyra::model_setup_row> rows = zyra::model_setup_rows();
  const zyra::model_setup_row& row = rows[input.take<uint16_t>() % rows.size()];
  const uint8_t command_choice = input.take<uint8_t>();
  const std::string_view reply = input.rest_reply();
  zyra::read_with_bridge_readers(reply);

  zyra::vexa_camstate camera;
  zyra::setup_model(camera, {.model = "Z50101-01", .version = "1.00", .typeCode = row.type});
  camera.split_inf_text(reply);
  zyra::command* each = zyra::fuzz::pick_offered(camera.commands(), command_choice,
                                                 [](const zyra::command& c) { return c.is_supported(); });
  if (each == nullptr) return 0;
  each->is_queryecho(reply);
  each->check_setreply(reply).ignore();
  zyra::reply_cursor cursor(reply);
  each->parse_rangereply(cursor).ignore();
  each->parse_value(reply).ignore();
  each->format_set();
  each->format_query();
  return 0;
}
