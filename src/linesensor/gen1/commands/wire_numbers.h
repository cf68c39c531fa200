// Numbers as the line sensors write and read them: plain ASCII whatever the host's locale, reals
// with three decimals, and the two roundings that the driver applies by printing and reading back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_parse.h"

namespace zyra {

// Decimal integers go out through `append_int` of base/text_parse.h.

// Three decimals, as "%.3f" writes them; a value that is not finite goes out as 0.
void append_fixed3(std::string& text, double value);
// The value printed with three decimals and read back.
double round_thousandths(double value);
// The value truncated toward zero to a multiple of 0.001.
double trunc_thousandths(double value);

// The decimal number at the start of the text, after blanks and an optional sign; none when no
// digit follows. Values beyond int32 saturate.
bool read_leading_int(std::string_view text, int32_t& value);

}  // namespace zyra
