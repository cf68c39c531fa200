#include "sim/cameras/sim_settings.h"

#include <charconv>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>

namespace zyra::sim {
namespace {

constexpr char k_escape = '\\';
constexpr char k_sequenceSeparator = ',';
constexpr char k_wordSeparator = ';';

setting_refusal refusal(setting_error error, std::string_view entry) { return {error, std::string(entry)}; }

template <typename T>
parsed_setting<T> refused(setting_error error, std::string_view entry) {
  return {.value = std::nullopt, .refusal = refusal(error, entry)};
}

// The occurrence count after a '#'.
setting_error count_error(std::string_view text) {
  if (const setting_error error = setting_number_error(text, INT32_MAX); error != setting_error::none) return error;
  return *setting_number(text, INT32_MAX) < 1 ? setting_error::count_below_one : setting_error::none;
}

}  // namespace

std::string_view setting_error_name(setting_error error) {
  switch (error) {
    case setting_error::none:
      return "none";
    case setting_error::empty_entry:
      return "empty_entry";
    case setting_error::missing_separator:
      return "missing_separator";
    case setting_error::bad_number:
      return "bad_number";
    case setting_error::number_too_large:
      return "number_too_large";
    case setting_error::count_below_one:
      return "count_below_one";
    case setting_error::unknown_fault:
      return "unknown_fault";
    case setting_error::unknown_name:
      return "unknown_name";
    case setting_error::offset_past_record:
      return "offset_past_record";
  }
  return "unknown";
}

std::vector<std::string_view> setting_entries(std::string_view text, char separator) {
  std::vector<std::string_view> entries;
  if (text.empty()) return entries;
  std::size_t from = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at + 1 < text.size() && text[at] == k_escape) {
      ++at;  // an escaped separator belongs to its entry; an escape at the end is a character of it
      continue;
    }
    if (at == text.size() || text[at] == separator) {
      entries.push_back(text.substr(from, at - from));
      from = at + 1;
    }
  }
  return entries;
}

setting_error setting_number_error(std::string_view text, uint64_t largest) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return setting_error::bad_number;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error == std::errc::result_out_of_range && end == text.data() + text.size())
    return setting_error::number_too_large;
  if (error != std::errc{} || end != text.data() + text.size()) return setting_error::bad_number;
  return value > largest ? setting_error::number_too_large : setting_error::none;
}

std::optional<int64_t> setting_digits(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return static_cast<int64_t>(setting_number(text, INT32_MAX).value_or(INT32_MAX));
}

std::optional<uint64_t> setting_number(std::string_view text, uint64_t largest) {
  if (setting_number_error(text, largest) != setting_error::none) return std::nullopt;
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  if (hex) text.remove_prefix(2);
  uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, hex ? 16 : 10);
  return value;
}

parsed_setting<std::vector<std::string>> parse_value_sequence(std::string_view text) {
  std::vector<std::string> values;
  for (std::string_view entry : setting_entries(text, k_sequenceSeparator)) {
    if (entry.empty()) return refused<std::vector<std::string>>(setting_error::empty_entry, text);
    std::string value;
    for (std::size_t at = 0; at < entry.size(); ++at) {
      if (entry[at] == k_escape && at + 1 < entry.size()) ++at;
      value.push_back(entry[at]);
    }
    values.push_back(std::move(value));
  }
  if (values.empty()) values.emplace_back();  // an empty value answers empty
  return {.value = std::move(values), .refusal = {}};
}

parsed_setting<std::vector<named_values>> parse_named_values(std::string_view text) {
  return parse_setting_list<named_values>(
      text, k_wordSeparator, [](std::string_view entry) -> parsed_setting<named_values> {
        if (entry.empty()) return refused<named_values>(setting_error::empty_entry, entry);
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos || equals == 0) {
          return refused<named_values>(setting_error::missing_separator, entry);
        }
        parsed_setting<std::vector<std::string>> values = parse_value_sequence(entry.substr(equals + 1));
        if (!values.ok()) return refused<named_values>(values.refusal.error, entry);
        return {.value = named_values{std::string(entry.substr(0, equals)), std::move(*values.value)}, .refusal = {}};
      });
}

parsed_setting<std::vector<numbered_values>> parse_numbered_values(std::string_view text, number_key keys,
                                                                   uint64_t largestKey) {
  parsed_setting<std::vector<named_values>> named = parse_named_values(text);
  if (!named.ok()) return {.value = std::nullopt, .refusal = std::move(named.refusal)};
  std::vector<numbered_values> all;
  for (const named_values& each : *named.value) {
    const std::string& entry = each.name;
    std::string key = each.name;
    if (keys == number_key::hex && !key.starts_with("0x") && !key.starts_with("0X")) key = "0x" + key;
    if (const setting_error error = setting_number_error(key, largestKey); error != setting_error::none) {
      return refused<std::vector<numbered_values>>(error, entry);
    }
    numbered_values numbered{.key = *setting_number(key, largestKey), .values = {}};
    for (const std::string& value : each.values) {
      if (const setting_error error = setting_number_error(value); error != setting_error::none) {
        return refused<std::vector<numbered_values>>(error, each.name + "=" + value);
      }
      numbered.values.push_back(static_cast<uint32_t>(*setting_number(value)));
    }
    all.push_back(std::move(numbered));
  }
  return {.value = std::move(all), .refusal = {}};
}

const std::string& value_sequence::next() {
  const std::string& value = m_values[m_at];
  if (m_at + 1 < m_values.size()) ++m_at;
  return value;
}

const std::string& value_sequence::peek() const { return m_values[m_at]; }

parsed_setting<text_fault> parse_text_fault(std::string_view entry) {
  const std::size_t colon = entry.rfind(':');
  if (entry.empty()) return refused<text_fault>(setting_error::empty_entry, entry);
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == entry.size()) {
    return refused<text_fault>(setting_error::missing_separator, entry);
  }
  text_fault fault{.text = {}, .nth = 0, .fault = std::string(entry.substr(colon + 1))};
  std::string_view which = entry.substr(0, colon);
  if (const std::size_t hash = which.rfind('#'); hash != std::string_view::npos) {
    const std::string_view count = which.substr(hash + 1);
    if (const setting_error error = count_error(count); error != setting_error::none) {
      return refused<text_fault>(error, entry);
    }
    fault.nth = static_cast<int64_t>(*setting_number(count, INT32_MAX));
    which = which.substr(0, hash);
    if (which.empty()) return refused<text_fault>(setting_error::empty_entry, entry);
  }
  fault.text = std::string(which);
  return {.value = std::move(fault), .refusal = {}};
}

parsed_setting<request_fault> parse_request_fault(std::string_view entry, int32_t fallback) {
  if (entry.empty()) return refused<request_fault>(setting_error::empty_entry, entry);
  const std::size_t hash = entry.find('#');
  if (hash == std::string_view::npos) return refused<request_fault>(setting_error::missing_separator, entry);
  const std::size_t colon = entry.find(':', hash);
  const std::string_view code = entry.substr(0, hash);
  const std::string_view count = entry.substr(hash + 1, colon == std::string_view::npos ? colon : colon - hash - 1);
  // The request code is hex, as the log writes it, with or without "0x".
  const std::string hexCode =
      code.starts_with("0x") || code.starts_with("0X") ? std::string(code) : "0x" + std::string(code);
  if (const setting_error error = setting_number_error(hexCode, UINT32_MAX); error != setting_error::none) {
    return refused<request_fault>(error, entry);
  }
  if (const setting_error error = count_error(count); error != setting_error::none) {
    return refused<request_fault>(error, entry);
  }
  request_fault fault{.code = static_cast<int32_t>(static_cast<uint32_t>(*setting_number(hexCode, UINT32_MAX))),
                      .nth = static_cast<int64_t>(*setting_number(count, INT32_MAX)),
                      .result = fallback};
  if (colon != std::string_view::npos) {
    const std::string_view result = entry.substr(colon + 1);
    if (const setting_error error = setting_number_error(result, UINT32_MAX); error != setting_error::none) {
      return refused<request_fault>(error, entry);
    }
    fault.result = static_cast<int32_t>(static_cast<uint32_t>(*setting_number(result, UINT32_MAX)));
  }
  return {.value = fault, .refusal = {}};
}

parsed_setting<std::vector<channel_word>> parse_channel_words(std::string_view text, std::size_t recordBytes) {
  return parse_setting_list<channel_word>(
      text, k_wordSeparator, [recordBytes](std::string_view entry) -> parsed_setting<channel_word> {
        if (entry.empty()) return refused<channel_word>(setting_error::empty_entry, entry);
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) return refused<channel_word>(setting_error::missing_separator, entry);
        std::string_view where = entry.substr(0, equals);
        const std::string_view value = entry.substr(equals + 1);
        channel_word word;
        if (const std::size_t slash = where.find('/'); slash != std::string_view::npos) {
          if (where.substr(slash + 1) != "1") return refused<channel_word>(setting_error::bad_number, entry);
          word.bytes = 1;
          where = where.substr(0, slash);
        }
        if (const setting_error error = setting_number_error(where, UINT32_MAX); error != setting_error::none) {
          return refused<channel_word>(error, entry);
        }
        const uint64_t offset = *setting_number(where, UINT32_MAX);
        if (offset + word.bytes > recordBytes) return refused<channel_word>(setting_error::offset_past_record, entry);
        const uint64_t largest = word.bytes == 1 ? UINT8_MAX : UINT32_MAX;
        if (const setting_error error = setting_number_error(value, largest); error != setting_error::none) {
          return refused<channel_word>(error, entry);
        }
        word.offset = static_cast<uint32_t>(offset);
        word.value = static_cast<uint32_t>(*setting_number(value, largest));
        return {.value = word, .refusal = {}};
      });
}

void apply_channel_words(std::span<const channel_word> words, std::span<uint8_t> record) {
  for (const channel_word& word : words) {
    for (uint32_t byte = 0; byte < word.bytes; ++byte) {
      record[word.offset + byte] = static_cast<uint8_t>(word.value >> (8 * byte));
    }
  }
}

namespace {

// The refusals told since the bridge was last initialised. Every channel and every camera reads
// the settings it shares with the others, and each would tell the same refusal again.
struct told_refusals {
  std::mutex lock;
  std::set<std::string> lines;
};

told_refusals& told() {
  static told_refusals instance;
  return instance;
}

}  // namespace

void report_refused_setting(std::string_view variable, const setting_refusal& refusal) {
  std::string line = "brgsim: ";
  line.append(variable).append(" refused: ").append(setting_error_name(refusal.error));
  line.append(" in \"").append(refusal.entry).append("\"\n");
  {
    std::lock_guard guard(told().lock);
    if (!told().lines.insert(line).second) return;
  }
  std::fputs(line.c_str(), stderr);
}

void forget_told_refusals() {
  std::lock_guard guard(told().lock);
  told().lines.clear();
}

}  // namespace zyra::sim
