// Command applications that more than one feature group needs: the trigger count goes to the count
// command of the current exposure mode, the white-balance level is worked out from the colour
// properties, and a letter command can be overridden for a while and given back.
#pragma once

#include "base/result.h"
#include "vexa/driver/group_context.h"

namespace zyra {

// Sends TRIGGER TIMES (or 1, when the mode counts nothing) to the count command that the mode
// letters select, and marks TRIGGER TIMES effective when the mode uses it. The send is best effort.
result apply_count_command(const group_context& context);

// Sends "WBL L" from WHITEBALANCE MODE and its temperature or preset, the light mode and the colour
// matrix. AUTO and any mode without a level answer ZYRAERR_INVALIDVALUE and send nothing.
result update_wbl_l_command(const group_context& context);

// Puts the command's override letter into force, or takes it back and sends the letter the command
// had. While the override is in force the command's pending letter waits for its return.
void apply_char_command_override(const group_context& context, cmd_char& cmd, bool on);

// The checks before a group sends anything for a new value: ZYRAERR_NOTWRITABLE for a property
// the host may not write, ZYRAERR_INVALIDPARAM for a value outside its list or range.
result check_set_request(const zyra_property& property, double value);

}  // namespace zyra
