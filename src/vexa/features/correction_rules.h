// The small rules from which every calibration kind builds the corrections group: a property takes
// its access, letters, range or single value from the command behind it, becomes effective when a
// condition holds, and takes its value from the command's letter or number. CAPTURE MODE offers
// dark and shading calibration only where the kind allows them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "vexa/commands/command.h"
#include "vexa/commands/integer_command.h"
#include "vexa/commands/letter_command.h"
#include "vexa/driver/camera_corrections.h"
#include "vexa/driver/group_context.h"
#include "vexa/driver/property_binding.h"
#include "viewcore/property.h"

namespace zyra {

// Letter tables of the group's properties.
inline constexpr std::array<cmdcharvalue, 5> k_defectLetters{{{'F', propvalue::defect_correct_mode::off},
                                                              {'O', propvalue::defect_correct_mode::on},
                                                              {'D', propvalue::defect_correct_mode::defect},
                                                              {'N', propvalue::defect_correct_mode::noisy},
                                                              {0, 0}}};
inline constexpr std::array<cmdcharvalue, 4> k_hotPixelLetters{{{'S', propvalue::hot_pixel_correct_level::standard},
                                                                {'M', propvalue::hot_pixel_correct_level::minimum},
                                                                {'A', propvalue::hot_pixel_correct_level::aggressive},
                                                                {0, 0}}};

// The value a memory or store property shows when its command takes no number.
inline constexpr int32_t k_singleMemory = 1;

// Each rule is skipped when its command is not supported, unless it is told to apply anyway.

// Access from the command; value list and default from its letters through `table`.
enum class unsupported : bool { skip, apply };
void rule_letter(zyra_property& property, const cmd_char& cmd, std::span<const cmdcharvalue> table,
                 unsupported when = unsupported::skip);
// Access from the command; its range (or value list) and default.
void rule_number(zyra_property& property, const cmd_long& cmd, unsupported when = unsupported::skip);
// A memory in use: a number that is written even when unchanged.
void rule_memory(zyra_property& property, const cmd_long& cmd, unsupported when = unsupported::skip);
// A memory to store into: access, the driver's mark, range and default.
void rule_store(zyra_property& property, const cmd_long& cmd, unsupported when = unsupported::skip);
// The forms without parameter: the single memory 1.
void rule_memory1(zyra_property& property, const command& cmd);
void rule_store1(zyra_property& property, const command& cmd);
// The rule's property may also be written while a capture runs.
void clear_busy(zyra_property& property, const command& cmd);

// Read only with the single value OFF.
void rule_fixed_off(zyra_property& property);
// Read only, not effective, OFF in its list.
void rule_dead(zyra_property& property);
// CAPTURE MODE: NORMAL DATA, and dark and shading calibration where allowed. Writable only with a
// choice.
void rule_capture(zyra_property& capture_mode, bool dark, bool shading);
// The list of CAPTURE MODE, NORMAL DATA first.
std::array<int32_t, 3> capture_modes(bool dark, bool shading, size_t& count);
void set_capture_list(zyra_property& capture_mode, std::span<const int32_t> modes);

// The value from the command's current letter; a letter outside the table changes nothing.
void rule_letter_value(zyra_property& property, const cmd_char& cmd, std::span<const cmdcharvalue> table);
void rule_int_value(zyra_property& property, const cmd_long& cmd);
// ON, the host's wish: a switch held at OFF keeps ON in its list while the wish waits, so that it
// can show it.
void show_host_wish(zyra_property& property);
// ON while the host's request is recorded, else the command's letter.
void rule_wanted(zyra_property& property, const cmd_char& cmd, bool requested);

// The offset range of "BGO"; an 8-bit output shows a sixteenth of the camera's offsets, with the
// camera's step. Nothing without a range.
void rule_offset_range(zyra_property& offset, const cmd_long& bgo, bool eight_bit);
// The camera's offset as the property shows it.
int32_t shown_offset(const cmd_long& bgo, bool eight_bit);

// A value for a property the host may write; effective for one that exists.
void set_if_writable(zyra_property& property, int32_t value);
void effective_if_readable(zyra_property& property, bool on);
void effective_if_supported(zyra_property& property, const command& cmd, bool on = true);

bool letter_is_on(const cmd_char& cmd);
bool has_mode(const zyra_property& property, int32_t value);

}  // namespace zyra
