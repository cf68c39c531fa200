// Numbers as the line sensors read them: rates and times with a fixed number of decimals and the
// trailing zeros removed ("166.667", "10000.0"), the six-decimal form, and plain integers. The
// camera reads ASCII whatever the host's locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zyra {

// The longest decimal text of a rate or time, and of the gamma factor of the lookup command.
inline constexpr std::size_t k_decimal_text_limit = 63;
inline constexpr std::size_t k_lookup_decimal_limit = 31;

// The integer part, ".", then one digit per decimal taken from the fraction (nudged by 1e-10 so that
// 0.001 stays 0.001), while the text is shorter than `limit`; trailing zeros go, but one digit
// stays after the point. A negative value is "-" and the text of its magnitude.
std::string decimal_text(double value, int32_t decimals, std::size_t limit = k_decimal_text_limit);

// Six decimals, as C's "%f" writes them ("166.667000").
std::string fixed6_text(double value);

void append_decimal(std::string& text, int64_t value);

// The number of decimals that a step needs: the place of its first non-zero decimal digit, so 0.01
// needs 2; a whole step needs none.
int32_t decimals_of_step(double step);

}  // namespace zyra
