#include "viewcore/pipe_requests.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "platform/text.h"
#include "viewcore/property_catalogue.h"

namespace zyra {
namespace {

constexpr std::string_view verb_get = "GET ";
constexpr std::string_view verb_set = "SET ";
constexpr std::string_view prefix_property = "zyra.prop.";
constexpr std::string_view prefix_string_long = "zyra.string.";
constexpr std::string_view prefix_string_short = "zyra.str.";

// The device texts are read into this much room.
constexpr size_t device_text_bytes = 128;
// "/n" selects element n of a property, 1 to 15, in the attribute selection's upper half.
constexpr int32_t largest_element_index = 15;
constexpr int32_t element_selection_step = 0x10000;

struct named_id {
  std::string_view name;
  int32_t id;
};

// Names that the pipe accepts after "zyra.prop." besides the catalogue's; a prefix is enough.
constexpr std::array extra_property_names{
    named_id{"slide.update.image", 0x00EF2010},       named_id{"slide.zoom.ratio", 0x00EF2420},
    named_id{"slide.horz.pixelcount", 0x00EF2510},    named_id{"slide.horz.address", 0x00EF2520},
    named_id{"slide.vert.pixelcount", 0x00EF2610},    named_id{"slide.vert.address", 0x00EF2620},
    named_id{"slide.depth.index", 0x00EF2720},        named_id{"slide.depth.pos", 0x00EF2740},
    named_id{"slide.horz.pitch", 0x00EF2530},         named_id{"slide.vert.pitch", 0x00EF2630},
    named_id{"imagedetector.pixelwidth", 0x00420810}, named_id{"imagedetector.pixelheight", 0x00420820},
};

// The view's device texts by their pipe names; a prefix is enough.
constexpr std::array device_text_names{
    named_id{"bus", 0x04000101},
    named_id{"cameraid", 0x04000102},
    named_id{"vendor", 0x04000103},
    named_id{"model", 0x04000104},
    named_id{"version.camera", 0x04000105},
    named_id{"version.driver", 0x04000106},
    named_id{"version.module", 0x04000107},
    named_id{"version.zyraapi", 0x04000108},
};

// Which attribute of a property a request names; `value` is the property's value itself.
enum class attribute_selection : int32_t { value = 0, min = 1, max = 2, step = 3, initial = 4, other = 5 };

struct attribute_suffix {
  std::string_view text;
  attribute_selection selection;
};

constexpr std::array attribute_suffixes{
    attribute_suffix{"@MIN", attribute_selection::min},
    attribute_suffix{"@MAX", attribute_selection::max},
    attribute_suffix{"@STEP", attribute_selection::step},
    attribute_suffix{"@DEFAULT", attribute_selection::initial},
};

enum class item_kind { none, property, device_text };

struct pipe_item {
  item_kind kind = item_kind::none;
  int32_t id = 0;
  int32_t selection = 0;  // an `attribute_selection`, plus an element index in steps of 0x10000
};

bool ends_name(char c) { return c == ' ' || c == '/' || c == '@'; }
bool ends_suffix(std::string_view rest) { return rest.empty() || rest.front() == ' ' || rest.front() == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Takes the case-blind `prefix` off the front of `cursor`.
bool take_prefix(std::string_view& cursor, std::string_view prefix) {
  if (!platform::starts_with_nocase(cursor, prefix)) return false;
  cursor.remove_prefix(prefix.size());
  return true;
}

std::string_view take_name(std::string_view& cursor) {
  size_t length = 0;
  while (length < cursor.size() && !ends_name(cursor[length])) ++length;
  const std::string_view name = cursor.substr(0, length);
  cursor.remove_prefix(length);
  return name;
}

template <size_t N>
std::optional<int32_t> find_by_prefix(const std::array<named_id, N>& rows, std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const named_id& row : rows) {
    if (platform::starts_with_nocase(row.name, name)) return row.id;
  }
  return std::nullopt;
}

std::optional<int32_t> find_property_id(std::string_view name) {
  std::string_view cursor = name;
  if (std::optional<uint32_t> id = lookup_property_name(cursor, name.size())) return static_cast<int32_t>(*id);
  return find_by_prefix(extra_property_names, name);
}

// "@MIN" and its kin, or an element index "/n"; nothing selects the value.
int32_t take_selection(std::string_view& cursor) {
  if (!cursor.empty() && cursor.front() == '@') {
    for (const attribute_suffix& suffix : attribute_suffixes) {
      std::string_view rest = cursor;
      if (take_prefix(rest, suffix.text) && ends_suffix(rest)) {
        cursor = rest;
        return static_cast<int32_t>(suffix.selection);
      }
    }
    cursor = {};
    return static_cast<int32_t>(attribute_selection::other);
  }
  if (cursor.size() < 2 || cursor.front() != '/' || !is_digit(cursor[1])) return 0;
  int32_t index = 0;
  const char* end = cursor.data() + cursor.size();
  const auto [stop, error] = std::from_chars(cursor.data() + 1, end, index);
  if (error != std::errc{} || index < 1 || index > largest_element_index) return 0;
  cursor.remove_prefix(static_cast<size_t>(stop - cursor.data()));
  return index * element_selection_step;
}

pipe_item parse_item(std::string_view& cursor) {
  pipe_item item;
  if (take_prefix(cursor, prefix_property)) {
    const std::optional<int32_t> id = find_property_id(take_name(cursor));
    if (!id) return {};
    item = {.kind = item_kind::property, .id = *id};
  } else if (take_prefix(cursor, prefix_string_long) || take_prefix(cursor, prefix_string_short)) {
    const std::optional<int32_t> id = find_by_prefix(device_text_names, take_name(cursor));
    if (!id) return {};
    item = {.kind = item_kind::device_text, .id = *id};
  } else {
    return {};
  }
  item.selection = take_selection(cursor);
  return item;
}

std::string format_hex32(int32_t code) {
  std::array<char, 16> text{};
  const int written = std::snprintf(text.data(), text.size(), "%08X", static_cast<uint32_t>(code));
  return {text.data(), static_cast<size_t>(written)};
}

// "%g" without the host's locale.
std::string format_general(double value) {
  std::array<char, 32> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 6);
  if (error != std::errc{}) return "0";
  return {text.data(), end};
}

// The success prefix and the answer, or the answer alone on a pipe without one.
std::string success_reply(const pipe_reply_style& style, std::string_view answer) {
  if (style.successPrefix.empty()) return std::string(answer);
  std::string reply(style.successPrefix);
  reply += ' ';
  reply += answer;
  return reply;
}

std::string reply_value(pipe_target& view, const pipe_reply_style& style, const pipe_item& item) {
  double value = 0;
  if (view.get_value(item.id, value).failed()) return pipe_error_reply(style, pipe_error::refused);
  return success_reply(style, format_general(value));
}

std::string reply_attribute(pipe_target& view, const pipe_reply_style& style, const pipe_item& item) {
  zyra_propattr record{};
  record.size = sizeof record;
  record.id = item.id;
  if (view.get_attributes(record).failed()) return pipe_error_reply(style, pipe_error::refused);
  switch (static_cast<attribute_selection>(item.selection)) {
    case attribute_selection::min:
      return success_reply(style, format_general(record.min));
    case attribute_selection::max:
      return success_reply(style, format_general(record.max));
    case attribute_selection::step:
      return success_reply(style, format_general(record.step));
    case attribute_selection::initial:
      return success_reply(style, format_general(record.defaultValue));
    default:
      return pipe_error_reply(style, pipe_error::selection_not_allowed);
  }
}

// The text in double quotes; a long text is cut so that its closing quote and the CR still fit.
std::string reply_device_text(pipe_target& view, const pipe_reply_style& style, const pipe_item& item) {
  std::array<char, device_text_bytes> text{};
  if (view.get_devicestring(item.id, text).failed()) return pipe_error_reply(style, pipe_error::refused);
  text.back() = '\0';
  const std::string utf8 = platform::ansi_to_utf8(text.data());
  if (style.successPrefix.empty()) return utf8.substr(0, pipe_reply_limit);
  std::string reply(style.successPrefix);
  reply += " \"";
  reply += utf8.substr(0, pipe_reply_limit - reply.size() - 1);
  reply += '"';
  return reply;
}

std::string answer_get(pipe_target& view, const pipe_reply_style& style, std::string_view cursor) {
  const pipe_item item = parse_item(cursor);
  switch (item.kind) {
    case item_kind::property:
      return item.selection == 0 ? reply_value(view, style, item) : reply_attribute(view, style, item);
    case item_kind::device_text:
      if (item.selection != 0) return pipe_error_reply(style, pipe_error::selection_not_allowed);
      return reply_device_text(view, style, item);
    case item_kind::none:
      break;
  }
  return pipe_error_reply(style, pipe_error::refused);
}

// Blanks, an optional "-", digits and an optional fraction; no exponent.
std::optional<double> parse_set_value(std::string_view cursor) {
  while (!cursor.empty() && cursor.front() == ' ') cursor.remove_prefix(1);
  size_t length = 0;
  if (length < cursor.size() && cursor[length] == '-') ++length;
  size_t digits = 0;
  for (; length < cursor.size() && is_digit(cursor[length]); ++length) ++digits;
  if (length < cursor.size() && cursor[length] == '.') {
    for (++length; length < cursor.size() && is_digit(cursor[length]); ++length) ++digits;
  }
  if (digits == 0) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(cursor.data(), cursor.data() + length, value, std::chars_format::fixed);
  if (error != std::errc{}) return std::nullopt;
  return value;
}

std::string answer_set(pipe_target& view, const pipe_reply_style& style, std::string_view cursor) {
  const pipe_item item = parse_item(cursor);
  if (item.kind == item_kind::device_text) {
    return pipe_error_reply(style,
                            item.selection != 0 ? pipe_error::selection_not_allowed : pipe_error::text_not_settable);
  }
  if (item.kind == item_kind::none) return pipe_error_reply(style, pipe_error::refused);
  if (item.selection != 0) return pipe_error_reply(style, pipe_error::selection_not_allowed);
  const std::optional<double> value = parse_set_value(cursor);
  if (!value) return pipe_error_reply(style, pipe_error::refused);
  if (view.set_value(item.id, *value).failed()) return pipe_error_reply(style, pipe_error::refused);
  return style.successPrefix.empty() ? std::string("OK") : std::string(style.successPrefix);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

std::string pipe_error_reply(const pipe_reply_style& style, int32_t code) {
  return std::string(style.errorPrefix) + " pipezyra.error.0x" + format_hex32(code);
}

std::string camera_error_reply(const pipe_reply_style& style, int32_t code) {
  return std::string(style.errorPrefix) + " zyra.error.0x" + format_hex32(code);
}

std::string answer_property_request(pipe_target* view, const pipe_reply_style& style, std::string_view request) {
  std::string_view cursor = request;
  const bool is_get = take_prefix(cursor, verb_get);
  const bool is_set = !is_get && take_prefix(cursor, verb_set);
  if (!is_get && !is_set) return pipe_error_reply(style, pipe_error::refused);
  if (!style.permissions.has(is_get ? pipe_permission::get : pipe_permission::set)) {
    return pipe_error_reply(style, pipe_error::verb_not_permitted);
  }
  if (view == nullptr || !view->is_open()) return pipe_error_reply(style, pipe_error::no_open_camera);
  return is_get ? answer_get(*view, style, cursor) : answer_set(*view, style, cursor);
}

std::string pipe_token_reader::next() {
  while (!m_rest.empty() && m_rest.front() == ' ') m_rest.remove_prefix(1);
  if (m_rest.empty()) return {};
  std::string token;
  if (m_rest.front() != '"') {
    const size_t end = std::min(m_rest.find(' '), m_rest.size());
    token = m_rest.substr(0, end);
    m_rest.remove_prefix(end);
    return token;
  }
  m_rest.remove_prefix(1);
  while (!m_rest.empty()) {
    const char c = m_rest.front();
    m_rest.remove_prefix(1);
    if (c != '"') {
      token += c;
    } else if (!m_rest.empty() && m_rest.front() == '"') {
      token += '"';
      m_rest.remove_prefix(1);
    } else {
      break;
    }
  }
  return token;
}

int32_t identity_checksum(std::string_view token) {
  // An odd number of digits after the "$" gets a leading 0 in its place, so that the pairs are
  // the number's bytes.
  std::string digits(token);
  if (!digits.empty() && digits.front() == '$') {
    if (digits.size() % 2 == 0) {
      digits.front() = '0';
    } else {
      digits.erase(0, 1);
    }
  }
  constexpr int32_t byte_limit = 256;
  int32_t checksum = 0;
  for (size_t i = 0; i < digits.size(); i += 2) {
    int32_t pair = hex_digit(digits[i]);
    if (i + 1 < digits.size()) pair = pair * 16 + hex_digit(digits[i + 1]);
    const int32_t doubled = 2 * checksum;
    checksum = (doubled < byte_limit ? doubled : doubled - (byte_limit - 1)) ^ pair;
  }
  return checksum;
}

std::string receiver_base_name(uint64_t identity) {
  std::array<char, 32> text{};
  const int written =
      std::snprintf(text.data(), text.size(), "zyra$%016llX", static_cast<unsigned long long>(identity));
  return {text.data(), static_cast<size_t>(written)};
}

std::string receiver_pipe_name(std::string_view base_name, int32_t checksum) {
  std::array<char, 16> suffix{};
  const int written = std::snprintf(suffix.data(), suffix.size(), "@%02X", static_cast<uint32_t>(checksum));
  return "\\\\.\\pipe\\" + std::string(base_name) + std::string(suffix.data(), static_cast<size_t>(written));
}

}  // namespace zyra
