// The settings a test hands the simulated bridge through its environment: lists of entries, value
// sequences, fault scripts and channel words. Every camera kind reads them through these parsers,
// which take a whole setting or refuse it with a named error, so that a malformed setting is never
// half applied: parse first, apply only what came back whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyra::sim {

enum class setting_error {
  none,
  empty_entry,        // a separator at an end, or two in a row
  missing_separator,  // an entry without the ':', '=' or '#' it needs
  bad_number,         // not a whole number in decimal or "0x" and hex
  number_too_large,   // a number that does not fit where it goes
  count_below_one,    // an occurrence count "#N" must count from 1
  unknown_fault,      // a fault name the camera kind does not know
  unknown_name,       // a name the camera does not have, or a value it cannot take
  offset_past_record  // a channel word that does not lie wholly inside the record
};
std::string_view setting_error_name(setting_error error);

// A refusal: what went wrong and the entry it went wrong in.
struct setting_refusal {
  setting_error error = setting_error::none;
  std::string entry;
};

// A parse of a setting: its value, or the refusal.
template <typename T>
struct parsed_setting {
  std::optional<T> value;
  setting_refusal refusal;
  bool ok() const { return value.has_value(); }
};

// The entries of `text` between `separator`s; none for an empty text. Empty entries are kept, so
// that a parser can refuse them.
std::vector<std::string_view> setting_entries(std::string_view text, char separator);

// A whole number, decimal or "0x" and hex, no larger than `largest`.
std::optional<uint64_t> setting_number(std::string_view text, uint64_t largest = UINT32_MAX);
setting_error setting_number_error(std::string_view text, uint64_t largest = UINT32_MAX);

// A count written in decimal digits alone, as the number of a command in a fault list (too large
// a count becomes INT32_MAX); none for any other text.
std::optional<int64_t> setting_digits(std::string_view text);

// "V1,V2,...,Vn": the values successive reads answer, the last one for ever after. A single value
// is a sequence of one.
parsed_setting<std::vector<std::string>> parse_value_sequence(std::string_view text);

// Successive answers of one value; the last repeats.
class value_sequence {
 public:
  value_sequence() = default;
  explicit value_sequence(std::vector<std::string> values) : m_values(std::move(values)) {}
  bool empty() const { return m_values.empty(); }
  // The value the next read answers; moves on unless it is the last.
  const std::string& next();
  // What the next read would answer, without reading it.
  const std::string& peek() const;

 private:
  std::vector<std::string> m_values;
  std::size_t m_at = 0;
};

// "NAME=V1,...,Vn;...": for each name the values its successive reads answer, the last one for ever
// after; a ',' inside a value is written "\,".
struct named_values {
  std::string name;
  std::vector<std::string> values;
};
parsed_setting<std::vector<named_values>> parse_named_values(std::string_view text);

// The same with names that are numbers, an item in hex as the log writes it (with or without
// "0x") or a register address in decimal or "0x" and hex, and values that are 32-bit numbers,
// decimal or "0x" and hex.
enum class number_key { hex, decimal_or_hex };
struct numbered_values {
  uint64_t key = 0;
  std::vector<uint32_t> values;
};
parsed_setting<std::vector<numbered_values>> parse_numbered_values(std::string_view text, number_key keys,
                                                                   uint64_t largestKey);

// The values a test gave some names of a camera: each read of such a name answers the next value,
// the last one repeating, until a write gives the name a value of its own. Not locked: its owner's
// lock guards it.
template <typename Key, typename Value>
class scripted_values {
 public:
  void give(Key key, std::vector<Value> values) {
    if (!values.empty()) m_sequences.insert_or_assign(std::move(key), sequence{std::move(values), 0});
  }
  // What a read of `key` answers, or none when the test gave it nothing.
  std::optional<Value> read(const Key& key) {
    const auto found = m_sequences.find(key);
    if (found == m_sequences.end()) return std::nullopt;
    sequence& each = found->second;
    const Value value = each.values[each.at];
    if (each.at + 1 < each.values.size()) ++each.at;
    return value;
  }
  // A write of a scripted name: its reads answer `value` from now on.
  void written(const Key& key, Value value) {
    const auto found = m_sequences.find(key);
    if (found != m_sequences.end()) found->second = sequence{{std::move(value)}, 0};
  }
  // A write that the camera keeps itself: its reads answer the camera's own value from now on.
  void forget(const Key& key) {
    if (const auto found = m_sequences.find(key); found != m_sequences.end()) m_sequences.erase(found);
  }
  bool empty() const { return m_sequences.empty(); }

 private:
  struct sequence {
    std::vector<Value> values;
    std::size_t at = 0;
  };
  std::map<Key, sequence, std::less<>> m_sequences;
};

// "TEXT#N:FAULT" (only the N-th command that begins with TEXT, 1 the first) or "TEXT:FAULT" (every
// one, `nth` 0). The fault is given as it stands, for the camera kind to name.
struct text_fault {
  std::string text;
  int64_t nth = 0;
  std::string fault;
};
parsed_setting<text_fault> parse_text_fault(std::string_view entry);

// "REQ#N[:CODE]": the N-th request with code REQ (hex) on any channel, 1 the first, fails with
// CODE (decimal or "0x" and hex), or with `fallback` when CODE is not given.
struct request_fault {
  int32_t code = 0;
  int64_t nth = 0;
  int32_t result = 0;
};
parsed_setting<request_fault> parse_request_fault(std::string_view entry, int32_t fallback);

// "OFFSET=VALUE" sets the 32-bit little-endian word at byte OFFSET of a record, "OFFSET/1=VALUE"
// the one byte there; both numbers decimal or "0x" and hex.
struct channel_word {
  uint32_t offset = 0;
  uint32_t bytes = 4;
  uint32_t value = 0;
};
// "WORD;WORD;...": every word lies inside a record of `recordBytes` and its value fits its width.
parsed_setting<std::vector<channel_word>> parse_channel_words(std::string_view text, std::size_t recordBytes);
// Writes each word into `record`, which the parse has sized.
void apply_channel_words(std::span<const channel_word> words, std::span<uint8_t> record);

// The two ends of a parse: its value, or `entry` refused for `error`.
template <typename T>
parsed_setting<T> setting_taken(T value) {
  return {.value = std::move(value), .refusal = {}};
}
template <typename T>
parsed_setting<T> setting_refused(setting_error error, std::string_view entry) {
  return {.value = std::nullopt, .refusal = {error, std::string(entry)}};
}

// Parses every entry of a list with `parse`; the first refusal refuses the whole list.
template <typename T, typename Parse>
parsed_setting<std::vector<T>> parse_setting_list(std::string_view text, char separator, Parse parse) {
  std::vector<T> all;
  for (std::string_view entry : setting_entries(text, separator)) {
    parsed_setting<T> one = parse(entry);
    if (!one.ok()) {
      // An empty entry is best shown in the whole text it stands in.
      if (one.refusal.entry.empty()) one.refusal.entry = std::string(text);
      return {.value = std::nullopt, .refusal = std::move(one.refusal)};
    }
    all.push_back(std::move(*one.value));
  }
  return {.value = std::move(all), .refusal = {}};
}

// Tells standard error that the setting `variable` was refused, why and in which entry, as
// "brgsim: ZYRA_SIM_X refused: bad_number in \"ENTRY\"": once, however many channels and cameras
// read the setting, until the next initialisation of the bridge, which reads them all again.
void report_refused_setting(std::string_view variable, const setting_refusal& refusal);
void forget_told_refusals();

}  // namespace zyra::sim
