// Register text commands: parsing the host's tokens and building the answer. The host's text only
// ever supplies tokens; every answer is built here, so nothing the host sends is used as a format.
#include "viewcore/register_command.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstring>
#include <vector>

namespace zyra {

namespace {

constexpr std::size_t prefix_length = 2;       // "R " or "W "
constexpr std::size_t address_token_max = 31;  // and the value token
constexpr std::size_t format_token_max = 15;
constexpr char hex_mark = '$';
constexpr char format_mark = '%';

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::vector<std::string_view> split_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_blank(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !is_blank(text[end])) ++end;
    if (end > at) tokens.push_back(text.substr(at, end - at));
    at = end;
  }
  return tokens;
}

// A whole token as an unsigned number: hexadecimal after "$", else decimal, no sign.
bool parse_number(std::string_view token, uint32_t& value) {
  int base = 10;
  if (!token.empty() && token.front() == hex_mark) {
    token.remove_prefix(1);
    base = 16;
  }
  if (token.empty()) return false;
  for (char c : token) {
    const bool digit = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                  : std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!digit) return false;
  }
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value, base);
  return error == std::errc{} && end == token.data() + token.size();
}

// A decimal fraction written as the bits of a 32-bit float: digits and one decimal point, so that
// no sign, exponent or word such as "inf" passes, as no sign passes in an integer.
bool parse_float_bits(std::string_view token, uint32_t& bits) {
  const bool plain = std::all_of(token.begin(), token.end(),
                                 [](char c) { return c == '.' || std::isdigit(static_cast<unsigned char>(c)) != 0; }) &&
                     std::count(token.begin(), token.end(), '.') <= 1;
  if (!plain) return false;
  float value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc{} || end != token.data() + token.size()) return false;
  bits = std::bit_cast<uint32_t>(value);
  return true;
}

bool is_float_letter(char letter) { return letter == 'f' || letter == 'F'; }

void append_hex(std::string& text, uint32_t value, int digits) {
  std::array<char, 8> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, 16);
  (void)error;  // eight digits always fit
  const auto length = static_cast<int>(end - buffer.data());
  text.append(static_cast<std::size_t>(std::max(digits - length, 0)), '0');
  for (const char* c = buffer.data(); c != end; ++c) text.push_back(static_cast<char>(std::toupper(*c)));
}

void append_float(std::string& text, float value, std::chars_format form, int precision) {
  std::array<char, 64> buffer{};
  auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<double>(value), form, precision);
  if (error == std::errc{}) text.append(buffer.data(), end);
}

}  // namespace

bool is_register_command(std::string_view text) {
  if (text.size() < prefix_length || text[1] != ' ') return false;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return letter == 'R' || letter == 'W';
}

result parse_register_command(std::string_view text, register_command& command) {
  if (!is_register_command(text)) return ZYRAERR_INVALIDPARAM;
  command = {};
  command.executes = text[0] == 'R' || text[0] == 'W';
  // A lower-case letter is read as a read, whatever it names.
  command.write = text[0] == 'W';
  const std::vector<std::string_view> tokens = split_tokens(text.substr(prefix_length));
  const std::size_t format_position = command.write ? 2 : 1;
  if (tokens.empty() || (command.write && tokens.size() < 2)) return ZYRAERR_INVALIDPARAM;
  if (tokens[0].size() > address_token_max || (command.write && tokens[1].size() > address_token_max))
    return ZYRAERR_INVALIDPARAM;
  if (tokens.size() > format_position) {
    const std::string_view format = tokens[format_position];
    if (format.size() > format_token_max) return ZYRAERR_INVALIDPARAM;
    if (format.front() != format_mark) return ZYRAERR_INVALIDVALUE;
    command.letters.assign(format.substr(1));
  }
  if (!parse_number(tokens[0], command.address)) return ZYRAERR_INVALIDPARAM;
  if (command.write) {
    const std::string_view value = tokens[1];
    const bool as_float =
        !command.letters.empty() && is_float_letter(command.letters.front()) && value.front() != hex_mark;
    if (!(as_float ? parse_float_bits(value, command.value) : parse_number(value, command.value)))
      return ZYRAERR_INVALIDPARAM;
  }
  if (!command.executes) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

std::string format_register_answer(uint32_t address, uint32_t value, std::string_view letters) {
  constexpr int address_digits = 4;
  constexpr int value_digits = 8;
  constexpr int fixed_decimals = 6;  // as "%lf" shows them
  constexpr int general_digits = 6;  // as "%lg"
  std::string text(1, hex_mark);
  append_hex(text, address, address_digits);
  const auto as_float = std::bit_cast<float>(value);
  for (char letter : letters) {
    text.push_back(' ');
    switch (std::tolower(static_cast<unsigned char>(letter))) {
      case 'd': {
        std::array<char, 16> buffer{};
        auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<int32_t>(value));
        (void)error;
        text.append(buffer.data(), end);
        break;
      }
      case 'f':
        append_float(text, as_float, std::chars_format::fixed, fixed_decimals);
        break;
      case 'g':
        append_float(text, as_float, std::chars_format::general, general_digits);
        break;
      case 'x':
        text.push_back(hex_mark);
        append_hex(text, value, value_digits);
        break;
      default:
        text.push_back(format_mark);
        text.push_back(letter);
        break;
    }
  }
  return text;
}

void copy_answer(std::string_view text, char* answer, int32_t answer_size) {
  if (answer == nullptr || answer_size < 1) return;
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(answer_size) - 1);
  std::memcpy(answer, text.data(), length);
  answer[length] = '\0';
}

}  // namespace zyra
