// The time texts of the VEXA cameras: "20MS", "5US", "12.35", "1:30", and the fixed decimal form.
#pragma once

#include <optional>
#include <string>

#include "vexa/commands/reply_cursor.h"

namespace zyra {

// Microseconds below 10 ms, milliseconds below 10 s, then seconds with two and with one decimal.
std::string format_time(double seconds);
// False for a time that no time text carries: not finite, or its count in the unit that
// `format_time` picks too large for the camera's 32-bit integer.
bool time_fits_text(double seconds);
// Plain seconds with up to `decimals` digits, trailing zeros removed ("0.5", "2.0").
std::string format_fixed(double seconds, int decimals);
// A plain decimal number: an optional "-", digits, a "." and further digits; none without a digit.
std::optional<double> read_real_skip(reply_cursor& cursor);
// A time as the camera writes it, in seconds; the unit letters must follow the number directly.
// None when the text holds no number.
std::optional<double> parse_time(reply_cursor& cursor);

}  // namespace zyra
