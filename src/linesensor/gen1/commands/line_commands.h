// The command objects of the first-generation line sensors: one object per two-letter camera
// command, one class per shape of value. An object formats its set and query texts, judges or
// parses the camera's one-line answer, and keeps the current value with the ranges or value lists
// that the model setup gives it. The view sends the texts with a carriage return.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "base/int_set.h"
#include "base/result.h"
#include "frames/image_format.h"

namespace zyra {

// The flag word of a command. The setup sets readable and writable together when it gives the
// command a range or a value list, that is when the connected camera has the command; a command
// with neither is absent. The attribute bits are copied into the property the command serves.
enum class xcmd_flag : uint32_t {
  readable = 0x1,
  writable = 0x2,
  attr_volatile = 0x4,      // the property is re-read before every host read
  attr_needs_device = 0x8,  // writing the property needs the camera
  attr_ready_access = 0x10,
  attr_busy_access = 0x20,
  attr_write_always = 0x200,  // a store to memory goes out even with an unchanged value
  pending = 0x800,            // a changed value waits for the next capture setup
};
ZYRA_FLAG_ENUM(xcmd_flag);

// The class code of each shape; "TP" and "GM" share one.
enum class xcmd_class : int32_t {
  noparam = 1,
  long1 = 2,
  long2 = 3,
  long3 = 4,
  long4 = 5,
  longreal = 8,
  rangearray = 9,
  cm = 10,
  line_speed = 11,
  exposure = 12,
  line_rate = 13,
  status = 14,
  pattern = 15,
  operating_mode = 15,
  gain_list = 17,
  camera_info = 18,
  zigzag = 19,
};

// Whether the camera answers the bare name with the current value.
enum class xcmd_mode : int32_t { set_only = 1, queried = 2 };

inline constexpr char k_lineNak = 0x15;
inline bool begins_with_nak(std::string_view reply) { return !reply.empty() && reply.front() == k_lineNak; }

// A value passes when it is a bound, or lies between them on the step grid. A step of 0 leaves only
// the bounds.
bool on_grid(const int_limits& range, int32_t value);
// The check of the one-value commands: a step of 0 means the range was never set up.
bool on_stepped_grid(const int_limits& range, int32_t value);

inline bool is_listed(const intset& list, int32_t value) {
  return std::binary_search(list.values().begin(), list.values().end(), value);
}

struct real_limits {
  double min = 0;
  double max = 0;
  double step = 0;
};

class xcommand {
 public:
  static constexpr int32_t k_retries = 3;

  virtual ~xcommand() = default;
  xcommand(const xcommand&) = delete;
  xcommand& operator=(const xcommand&) = delete;

  // The set text of the stored values; empty for the commands that the view never resends.
  virtual std::string format_current() const = 0;
  // The query text, or none when the camera cannot be asked.
  virtual std::optional<std::string> format_query() const;
  // The answer to a set or action text: a refusal (NAK) is ZYRAERR_WRONGHANDSHAKE.
  virtual result check_setreply(std::string_view reply);
  // The answer to a query.
  virtual result parse_reply(std::string_view reply);

  int32_t set_replywait(int32_t ms);
  int32_t get_replywait() const { return m_replyWaitMs; }

  std::string_view name() const { return m_name; }
  xcmd_class class_code() const { return m_class; }
  xcmd_mode mode() const { return m_mode; }
  bool is_readable() const { return m_flags.has(xcmd_flag::readable); }
  bool is_writable() const { return m_flags.has(xcmd_flag::writable); }
  bool is_available() const { return m_flags.has_any(xcmd_flag::readable | xcmd_flag::writable); }
  bool is_pending() const { return m_flags.has(xcmd_flag::pending); }
  void make_available() { m_flags |= xcmd_flag::readable | xcmd_flag::writable; }
  void make_unavailable() { m_flags &= ~(xcmd_flag::readable | xcmd_flag::writable); }
  void make_readonly() { m_flags.set(xcmd_flag::readable).clear(xcmd_flag::writable); }

  flags<xcmd_flag> m_flags;
  int32_t m_retryCount = k_retries;

 protected:
  xcommand(std::string_view name, xcmd_class code, xcmd_mode mode = xcmd_mode::set_only);
  // Name, the parameters as given, suffix.
  std::string wire_text(std::string_view parameters) const;
  std::string wire_ints(std::span<const int32_t> values) const;

 private:
  std::string_view m_name;
  std::string_view m_suffix;  // every command of this driver ends without one
  xcmd_class m_class;
  xcmd_mode m_mode;
  int32_t m_replyWaitMs = 0;
};

// A text the camera answers ("CT", "RR", "NS") or an action without parameters ("SP", "IT").
class cmd_xnoparam : public xcommand {
 public:
  cmd_xnoparam(std::string_view name, size_t capacity, xcmd_mode mode);

  std::string format_current() const override { return format_set(); }
  std::string format_set() const { return wire_text({}); }
  result check_setreply(std::string_view reply) override;
  result parse_reply(std::string_view reply) override;

  const std::string& text() const { return m_text; }
  size_t capacity() const { return m_capacity; }
  bool is_empty() const { return m_text.empty(); }
  // The leading decimal number of the text, 0 without one.
  int32_t int_value() const;
  void set_text(std::string_view text) { m_text = text.substr(0, m_capacity); }
  // The serial number that could not be read.
  void reset_unread() { m_text = k_unread; }

  static constexpr std::string_view k_unread = "00000";

 private:
  size_t m_capacity;
  std::string m_text;
};

// One integer ("OM", "VO", "DT", "FB").
class cmd_xlong1 : public xcommand {
 public:
  explicit cmd_xlong1(std::string_view name) : xcommand(name, xcmd_class::long1) {}

  std::string format_current() const override { return format_set(m_value); }
  std::string format_set(int32_t value) const;
  bool is_valid(int32_t value) const { return on_stepped_grid(m_range, value); }

  int32_t value() const { return m_value; }
  void set_value(int32_t value) { m_value = value; }
  int32_t default_value() const { return m_default; }
  void set_default(int32_t value) { m_default = value; }
  const int_limits& range() const { return m_range; }
  void set_range(int32_t min, int32_t max, int32_t step);

 private:
  int32_t m_value = 0;
  int32_t m_default = 0;
  int_limits m_range;
};

// Two integers, each with a range or a value list ("BP", "GA", "CS", "IL").
class cmd_xlong2 : public xcommand {
 public:
  static constexpr size_t k_values = 2;

  explicit cmd_xlong2(std::string_view name) : xcommand(name, xcmd_class::long2) {}

  std::string format_current() const override { return format_set(m_value[0], m_value[1]); }
  std::string format_set(int32_t a, int32_t b) const;
  virtual bool is_validpair(int32_t a, int32_t b) const;

  int32_t value(size_t e) const { return m_value.at(e); }
  void set_value(size_t e, int32_t value) { m_value.at(e) = value; }
  void set_values(int32_t a, int32_t b) { m_value = {a, b}; }
  int32_t default_value(size_t e) const { return m_default.at(e); }
  void set_default(size_t e, int32_t value) { m_default.at(e) = value; }
  const int_limits& range(size_t e) const { return m_range.at(e); }
  void set_range(size_t e, int32_t min, int32_t max, int32_t step);
  // Adds the values to the list of element e; the first becomes its default, and the range spans
  // the list. From then on both elements are checked against their lists.
  void add_listvalues(size_t e, std::span<const int32_t> values);
  const intset& valuelist(size_t e) const { return m_list.at(e); }
  bool uses_lists() const { return m_usesLists; }

 private:
  std::array<int32_t, k_values> m_value{};
  std::array<int32_t, k_values> m_default{};
  std::array<int_limits, k_values> m_range{};
  std::array<intset, k_values> m_list;
  bool m_usesLists = false;
};

// "BG": horizontal and vertical binning; some sensors bin only equally.
class cmd_xBG : public cmd_xlong2 {
 public:
  cmd_xBG() : cmd_xlong2("BG") {}
  bool is_validpair(int32_t a, int32_t b) const override;
  bool m_equalOnly = false;
};

// Three or four integers, each with its own range ("JS", "DF", "BS" with four).
template <size_t N, xcmd_class Code>
class cmd_xlongs : public xcommand {
 public:
  static constexpr size_t k_values = N;

  explicit cmd_xlongs(std::string_view name) : xcommand(name, Code) {}

  std::string format_current() const override { return wire_ints(m_value); }
  std::string format_set(const std::array<int32_t, N>& values) const { return wire_ints(values); }
  bool is_valid(const std::array<int32_t, N>& values) const {
    for (size_t e = 0; e < N; ++e)
      if (!on_grid(m_range[e], values[e])) return false;
    return true;
  }

  int32_t value(size_t e) const { return m_value.at(e); }
  const std::array<int32_t, N>& values() const { return m_value; }
  void set_value(size_t e, int32_t value) { m_value.at(e) = value; }
  void set_values(const std::array<int32_t, N>& values) { m_value = values; }
  int32_t default_value(size_t e) const { return m_default.at(e); }
  void set_default(size_t e, int32_t value) { m_default.at(e) = value; }
  const int_limits& range(size_t e) const { return m_range.at(e); }
  void set_range(size_t e, int32_t min, int32_t max, int32_t step) {
    m_range.at(e) = {min, max, step};
    make_available();
  }

 private:
  std::array<int32_t, N> m_value{};
  std::array<int32_t, N> m_default{};
  std::array<int_limits, N> m_range{};
};

using cmd_xlong3 = cmd_xlongs<3, xcmd_class::long3>;
using cmd_xlong4 = cmd_xlongs<4, xcmd_class::long4>;

// An integer and a real with three decimals ("CW", "CU").
class cmd_xlongreal : public xcommand {
 public:
  explicit cmd_xlongreal(std::string_view name) : xcommand(name, xcmd_class::longreal) {}

  std::string format_current() const override { return format_set(m_int, m_real); }
  std::string format_set(int32_t i, double x) const;
  bool is_valid(int32_t i, double x) const;

  int32_t int_value() const { return m_int; }
  double real_value() const { return m_real; }
  void set_values(int32_t i, double x) {
    m_int = i;
    m_real = x;
  }
  const int_limits& int_range() const { return m_intRange; }
  const real_limits& real_range() const { return m_realRange; }
  void set_int_range(int32_t min, int32_t max, int32_t step);
  void set_real_range(double min, double max, double step);

 private:
  int32_t m_int = 0;
  double m_real = 0;
  int_limits m_intRange;
  real_limits m_realRange;
};

// One region along the line, in sensor positions, both ends included.
struct line_region {
  int32_t start = 0;
  int32_t end = 0;
  bool operator==(const line_region&) const = default;
};

// Up to four regions: "ME", "OE", "ES". The text carries the count, then start and end of each.
class cmd_xrangearray : public xcommand {
 public:
  static constexpr int32_t k_regionsMax = 4;

  explicit cmd_xrangearray(std::string_view name);

  std::string format_current() const override { return {}; }
  // Empty for more regions than a list holds; the check refuses those.
  std::string format_set(int32_t count, std::span<const line_region> regions) const;
  bool is_valid(int32_t count, std::span<const line_region> regions) const;
  // True when the candidate is not the stored list.
  bool differs(int32_t count, std::span<const line_region> regions) const;

  int32_t count() const { return m_count; }
  std::span<const line_region> regions() const { return m_regions; }
  void set_regions(int32_t count, std::span<const line_region> regions);
  // Region i of the four; other indices are ignored or read as (0, 0).
  void set_region(int32_t i, line_region region);
  line_region region(int32_t i) const;
  const int_limits& count_range() const { return m_countRange; }
  const int_limits& position_range() const { return m_positionRange; }
  void set_position_range(int32_t min, int32_t max, int32_t step);

 private:
  int32_t m_count = 1;
  std::array<line_region, k_regionsMax> m_regions{};
  int_limits m_countRange;
  int_limits m_positionRange;
};

// "CM": the shading method, or with method 3 a custom target that goes out in its place.
class cmd_xCM : public xcommand {
 public:
  static constexpr int32_t k_customMode = 3;

  cmd_xCM();

  std::string format_current() const override { return {}; }
  std::string format_set(int32_t mode, int32_t custom) const;
  // A method on its grid, or else a target on its grid.
  bool is_valid(int32_t mode, int32_t custom) const;

  int32_t mode() const { return m_mode; }
  int32_t custom() const { return m_custom; }
  void set_values(int32_t mode, int32_t custom) {
    m_mode = mode;
    m_custom = custom;
  }
  const int_limits& mode_range() const { return m_modeRange; }
  const int_limits& custom_range() const { return m_customRange; }
  void set_mode_range(int32_t min, int32_t max, int32_t step);
  void set_custom_range(int32_t min, int32_t max, int32_t step);

 private:
  int32_t m_mode = 1;
  int32_t m_custom = 0;
  int_limits m_modeRange{0, k_customMode, 1};
  int_limits m_customRange;
};

// Which way the line runs; the sign of the number on the wire.
enum class line_direction : int32_t { forward = 0, reverse = 1, stopped = 2 };
// The direction code of a number the camera reported.
line_direction direction_of(double value);

// A real with a direction: the line speed "LS", the line rate "SS" and the exposure time "ET"
// (seconds here, milliseconds on the wire). Ranges are magnitudes.
class cmd_xsignedreal : public xcommand {
 public:
  enum class quantity { line_speed, line_rate, exposure };

  cmd_xsignedreal(std::string_view name, quantity what);

  std::string format_current() const override;
  std::string format_set(line_direction direction, double value) const;
  // One step of slack on both sides; a line speed of (nearly) 0 stops the line and always passes.
  bool is_valid(double value) const;

  quantity what() const { return m_what; }
  line_direction direction() const { return m_direction; }
  void set_direction(line_direction direction) { m_direction = direction; }
  double value() const { return m_value; }
  // The stored value within the range.
  double effective_value() const;
  // Rounded as the camera keeps it: a rate to three decimals, an exposure to a microsecond.
  void set_value(line_direction direction, double value);
  double default_value() const { return m_default; }
  void set_default(double value) { m_default = rounded(value); }
  const real_limits& range() const { return m_range; }
  // Bounds of one sign are kept as magnitudes; bounds of both signs leave the range as it was. The
  // default is stored in every case.
  void set_range(double a, double b, double step, double initial);
  const int_limits& direction_range() const { return m_directionRange; }

  int32_t m_rangeBinning = 0;  // exposure: the vertical binning the range was computed for

 private:
  double rounded(double value) const;
  double wire_value(double value) const;

  quantity m_what;
  line_direction m_direction = line_direction::forward;
  double m_value = 0;
  double m_default = 0;
  real_limits m_range;
  int_limits m_directionRange;
};

// "SR": the camera status, polled during a calibration.
class cmd_xSR : public xcommand {
 public:
  static constexpr int32_t k_unknown = -1;

  cmd_xSR();

  std::string format_current() const override { return {}; }
  std::string format_set() const { return wire_text({}); }
  // A status outside the range, or an answer without a number, is ZYRAERR_INVALIDPARAM and kept out.
  result parse_reply(std::string_view reply) override;

  int32_t value() const { return m_value.load(std::memory_order_acquire); }
  void set_value(int32_t value) { m_value.store(value, std::memory_order_release); }
  const int_limits& range() const { return m_range; }

 private:
  // The calibration poller stores it while host requests read it.
  std::atomic<int32_t> m_value{k_unknown};
  int_limits m_range{0, 32, 1};
};

// "TP": output intensity and test pattern: two switches, a pattern selector and one value per
// selector.
class cmd_xTP : public xcommand {
 public:
  static constexpr size_t k_selectors = 5;
  static constexpr std::array<int32_t, k_selectors> k_selectorCodes{0, 1, 2, 3, 8};

  cmd_xTP() : xcommand("TP", xcmd_class::pattern) {}

  std::string format_current() const override;
  std::string format_set(int32_t switch1, int32_t switch2, int32_t selector, int32_t value) const;
  bool is_valid(int32_t switch1, int32_t switch2, int32_t selector, int32_t value) const;

  // The slot of a selector: 0 to 3 for selectors 0 to 3, 4 for selector 8.
  static std::optional<size_t> selector_index(int32_t selector);

  int32_t switch1() const { return m_switch1; }
  int32_t switch2() const { return m_switch2; }
  int32_t selector() const { return m_selector; }
  // The value of the selector's slot; a selector without a slot reads slot 0.
  int32_t selector_value(int32_t selector) const;
  void store(int32_t switch1, int32_t switch2, int32_t selector, int32_t value);
  void set_switch_ranges(int32_t max1, int32_t max2);
  void set_selector_list(const std::array<int32_t, k_selectors>& selectors);
  // Values 0 to max in steps of 1 for that selector; a selector without a slot is ignored.
  void set_selector_range(int32_t selector, int32_t max);
  std::optional<int_limits> selector_range(int32_t selector) const;
  std::span<const int32_t> selector_list() const { return m_selectorList; }

 private:
  int32_t m_switch1 = 0;
  int32_t m_switch2 = 0;
  int32_t m_selector = 0;
  std::array<int32_t, k_selectors> m_value{};
  int_limits m_switch1Range;
  int_limits m_switch2Range;
  std::array<int32_t, k_selectors> m_selectorList{};
  std::array<int_limits, k_selectors> m_valueRange{};
};

// "GM": the operating mode, one of a list.
class cmd_xGM : public xcommand {
 public:
  cmd_xGM() : xcommand("GM", xcmd_class::operating_mode) {}

  std::string format_current() const override { return format_set(m_value); }
  std::string format_set(int32_t value) const;
  bool is_valid(int32_t value) const { return contains(value); }
  bool contains(int32_t value) const;

  int32_t value() const { return m_value; }
  void set_value(int32_t value) { m_value = value; }
  int32_t default_value() const { return m_default; }
  void set_default(int32_t value) { m_default = value; }
  // Replaces the list; a list makes the command available.
  void set_valuelist(std::span<const int32_t> values);
  const intset& valuelist() const { return m_list; }

 private:
  int32_t m_value = 0;
  int32_t m_default = 0;
  intset m_list;
};

// "GL": the tap gains, n values or n pairs, read with the count in the query.
class cmd_xGL : public xcommand {
 public:
  explicit cmd_xGL(std::string_view name = "GL") : xcommand(name, xcmd_class::gain_list) {}

  std::string format_current() const override { return wire_text({}); }
  std::optional<std::string> format_query() const override;
  // Read from the end: a short answer repeats its first number in the entries it leaves out.
  result parse_reply(std::string_view reply) override;

  int32_t count() const { return m_count; }
  bool pairs() const { return m_pairs; }
  // A count below 1 is ignored; otherwise the list is zeroed and the command becomes available.
  void set_count(int32_t n, bool pairs);
  // Value i of the first or second member; -1 outside the list.
  int32_t value(int32_t i, bool second = false) const;

 private:
  int32_t m_count = 0;
  bool m_pairs = false;
  std::vector<int32_t> m_values;  // first members, then second members
};

// "?CAI": camera information, one letter at a time.
class cmd_xCAI : public xcommand {
 public:
  static constexpr size_t k_answerChars = 127;
  static constexpr size_t k_wordChars = 63;

  cmd_xCAI() : xcommand("?CAI", xcmd_class::camera_info, xcmd_mode::queried) {}

  std::string format_current() const override { return format_set(m_letter); }
  std::optional<std::string> format_query() const override { return format_set(m_letter); }
  std::string format_set(char letter) const;
  // A NAK means the camera does not know the letter and changes nothing; an answer for another
  // letter is ZYRAERR_WRONGHANDSHAKE.
  result parse_reply(std::string_view reply) override;
  bool is_valid(char letter) const { return has_letter(letter); }

  char letter() const { return m_letter; }
  void select_letter(char letter) { m_letter = letter; }
  // Each distinct letter of the text once; a list makes the command available.
  void set_letters(std::string_view letters);
  bool has_letter(char letter) const;
  const std::string& letters() const { return m_letters; }
  void recompute_binning_mask();

  const std::string& answer() const { return m_answer; }
  int32_t bit_depth() const { return m_bitDepth; }                   // "I"
  int32_t width() const { return m_width; }                          // "H", sensor pixels
  int32_t lines() const { return m_lines; }                          // "V", sensor lines
  const std::string& type_text() const { return m_typeText; }        // "T"
  const std::string& binning_text() const { return m_binningText; }  // "B"
  int32_t binning_mask() const { return m_binningMask; }             // sum of the binnings in "B"

 private:
  void store_word(std::string_view word);

  char m_letter = 0;
  std::string m_answer;
  int32_t m_bitDepth = 0;
  int32_t m_width = 0;
  int32_t m_lines = 0;
  std::string m_typeText;
  std::string m_binningText;
  int32_t m_binningMask = 0;
  std::string m_letters;  // sorted
};

// "PS", "PL", "PY", "PO": one value per tap, asked with the tap index.
class cmd_xZigzag : public xcommand {
 public:
  static constexpr int32_t k_tapsMax = 8;
  static constexpr size_t k_answerChars = 127;

  explicit cmd_xZigzag(std::string_view name) : xcommand(name, xcmd_class::zigzag, xcmd_mode::queried) {}

  std::string format_current() const override { return {}; }
  std::optional<std::string> format_query() const override { return format_set(m_tap); }
  std::string format_set(int32_t value) const;
  result parse_reply(std::string_view reply) override;

  int32_t selected_tap() const { return m_tap; }
  void select_tap(int32_t tap) { m_tap = tap; }
  // The value of tap i, -1 when it was never read.
  int32_t tap_value(int32_t tap) const;
  bool is_read(int32_t tap) const;
  const std::string& answer() const { return m_answer; }
  const int_limits& index_range() const { return m_indexRange; }
  void set_index_range(int32_t max);

 private:
  int32_t m_tap = -1;
  std::string m_answer;
  std::array<bool, k_tapsMax> m_valid{};
  std::array<int32_t, k_tapsMax> m_value{};
  int_limits m_indexRange;
};

}  // namespace zyra
