// Readers for the numbers in a camera's reply texts, as the command objects parse them: a cursor
// moves over the text and every reader stops at the first character out of place.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zyra {

// Skips blanks and tabs.
void skip_spaces(std::string_view& cursor);
// An optionally negative decimal integer; 0 when no digit follows. The cursor moves past it.
int32_t textcursor_read_int(std::string_view& cursor);
// Sign, digits, "." and digits, then "E" with a sign and digits; 0 when nothing was read.
double textcursor_read_real(std::string_view& cursor);

// Up to `values.size()` (at most four, three for the triple) comma-separated values, blanks and
// tabs skipped; the number of values read.
int32_t read_int_list(std::string_view text, std::span<int32_t> values);
int32_t read_real_list(std::string_view text, std::span<double> values);
int32_t read_int_triple(std::string_view text, std::span<int32_t, 3> values);
// Fills the values from a text in which every character other than a digit closes a number; the
// number of values filled.
int32_t parse_number_list(std::string_view text, std::span<int32_t> values);

}  // namespace zyra
