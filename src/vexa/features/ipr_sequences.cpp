/*
 * Sends the camera commands that start and end accumulation. send_ipr_sequence passes a caller's
 * list of steps one by one through send_step, and leave_accumulation goes the other way,
 * rebuilding the readout and the corrections from what the property table holds. Apart from the
 * camera's command objects no state is kept here.
 */
#include "vexa/features/ipr_sequences.h"

#include "base/whole_number.h"
#include "vexa/commands/letter_tests.h"
#include "vexa/features/subarray_commands.h"

namespace zyra {
namespace {

result send_step(const group_context& context, ipr_step step) {
  command_execution& commands = context.commands;
  vexa_camstate& camera = context.camera;
  switch (step) {
    case ipr_step::smd_normal:
      return commands.set_command_char(camera.m_cmdSMD, 'N');
    case ipr_step::acn_zero:
      return commands.set_command_value(camera.m_cmdACN, 0);
    case ipr_step::bgc_off:
      return commands.set_command_char(camera.m_cmdBGC, 'F');
    case ipr_step::shc_off:
      return commands.set_command_char(camera.m_cmdSHC, 'F');
    case ipr_step::amd_normal:
      return commands.set_command_char(camera.m_cmdAMD, 'N');
    case ipr_step::ipr_accumulate:
      return commands.set_command_char(camera.m_cmdIPR, 'I');
  }
  // Every listed step returns inside the switch, so only a value outside the enumeration gets
  // here, and it sends nothing.
  return ZYRA_OK;
}

// Reads the property's auxiliary value, not its current one. A missing property counts as not
// asked.
bool asked_on(const group_context& context, size_t index) {
  const zyra_property* property = context.property(index);
  return property != nullptr && truncated_int(property->get_aux_value()) == propvalue::off_on::on;
}

}  // namespace

result send_ipr_sequence(const group_context& context, std::span<const ipr_step> steps) {
  for (ipr_step step : steps) ZYRA_TRY(send_step(context, step));
  return ZYRA_OK;
}

result store_subarray_readout(const group_context& context) {
  const zyra_property* mode = context.property(prop_index::subarray_mode);
  if (mode == nullptr || mode->get_int() != propvalue::off_on::on) return ZYRA_OK;
  vexa_camstate& camera = context.camera;
  const char letter = is_partial_subarray_valid(context) ? 'A' : 'N';
  // "SPX" goes out at once, and only when it is not 1 already. If it is refused, the function
  // returns before the letter is stored, so "SMD" keeps its old one.
  if (letter == 'A' && camera.m_cmdSPX.get_value() != 1)
    ZYRA_TRY(context.commands.set_command_value(camera.m_cmdSPX, 1));
  if (!letter_is(camera.m_cmdSMD, letter)) context.commands.store_command_char(camera.m_cmdSMD, letter);
  return ZYRA_OK;
}

result restore_requested_corrections(const group_context& context) {
  vexa_camstate& camera = context.camera;
  if (asked_on(context, prop_index::subtract)) ZYRA_TRY(context.commands.set_command_char(camera.m_cmdBGC, 'O'));
  if (asked_on(context, prop_index::shading_correction)) {
    ZYRA_TRY(context.commands.set_command_char(camera.m_cmdSHC, 'O'));
  }
  return ZYRA_OK;
}

// "IPR" has to be accepted first: a refusal returns before the readout or a correction is touched.
result leave_accumulation(const group_context& context) {
  ZYRA_TRY(context.commands.set_command_char(context.camera.m_cmdIPR, 'F'));
  ZYRA_TRY(store_subarray_readout(context));
  return restore_requested_corrections(context);
}

}  // namespace zyra
