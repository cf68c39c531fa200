/*
 * Builds the set text and reads the replies of commands that carry several values at once: pairs,
 * rows of four or five, colour planes, regions, curves and byte strings. Setters fill in the
 * ranges and defaults, the validity tests hold a request against them, needs_send compares it with
 * what is held, and the format methods turn it into text. A reply goes through its head check and
 * is read into local values before members change, so a malformed one leaves the held state as it
 * was. Storing values ends a pending request in the commands that keep one.
 */
#include "vexa/commands/multi_value_commands.h"

#include <algorithm>
#include <utility>

namespace zyra {

namespace {

constexpr size_t k_long2_field_limit = 31;

// Reads integers joined by ",", as many as `out` holds; answers how many were read. Each value but
// the first needs its ",".
size_t read_joined(reply_cursor& cursor, std::span<int32_t> out) {
  // Stops at the first gap and reports how far it got, leaving the rest of `out` untouched.
  // "0,512,1024" read into four places gives 3, which lets a caller accept a shorter reply.
  size_t count = 0;
  while (count < out.size()) {
    if (count > 0) {
      if (cursor.peek() != ',') break;
      cursor.advance(1);
    }
    std::optional<int32_t> number = cursor.read_int();
    if (!number) break;
    out[count++] = *number;
  }
  return count;
}

// The head brings its own separator, so head "X " with 1 and 2 gives "X 1,2" and then the suffix.
// An empty row gives just head and suffix.
std::string joined(std::string_view head, std::span<const int32_t> values, std::string_view suffix) {
  std::string text(head);
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ',';
    append_int(text, values[i]);
  }
  text += suffix;
  return text;
}

std::string blank_head(std::string_view name) { return std::string(name) + ' '; }

// The two fields of "NAME a,b": the first up to the "," (at most 31 characters), the second after
// it; none without the ",".
std::optional<std::pair<std::string_view, std::string_view>> split_pair(std::string_view text) {
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  // Only the first "," splits: "12,3,4" gives "12" and "3,4". The length limit cuts the first
  // field alone.
  return std::pair{text.substr(0, std::min(comma, k_long2_field_limit)), text.substr(comma + 1)};
}

// The current values or the defaults of a row of slots.
template <typename Slot, size_t N>
std::array<int32_t, N> currents_of(const std::array<Slot, N>& slots) {
  std::array<int32_t, N> v;
  for (size_t i = 0; i < N; ++i) v[i] = slots[i].current;
  return v;
}

template <typename Slot, size_t N>
std::array<int32_t, N> defaults_of(const std::array<Slot, N>& slots) {
  std::array<int32_t, N> v;
  for (size_t i = 0; i < N; ++i) v[i] = slots[i].initial;
  return v;
}

// All N values after the name and one separator, each after the first behind its ",".
template <size_t N>
std::optional<std::array<int32_t, N>> read_all_joined(reply_cursor cursor) {
  // The cursor is a copy, so the caller's position does not move. Fewer than N values give none,
  // and text after the last one is not looked at.
  std::array<int32_t, N> v{};
  if (!cursor.skip_one() || read_joined(cursor, v) != N) return std::nullopt;
  return v;
}

// Stores all N values of a reply as the slots' current values, or nothing.
template <typename Slot, size_t N>
result read_currents(reply_cursor cursor, std::array<Slot, N>& slots) {
  // The row is complete before the first slot changes, so a short reply cannot leave old and new
  // values mixed.
  std::optional<std::array<int32_t, N>> v = read_all_joined<N>(cursor);
  if (!v) return ZYRAERR_WRONGHANDSHAKE;
  for (size_t i = 0; i < N; ++i) slots[i].current = (*v)[i];
  return ZYRA_OK;
}

}  // namespace

// --- cmd_long2 ---

cmd_long2::cmd_long2(std::string_view name, flags<prop_group> groups)
    : command(name, {}, command_kind::two_integers, groups) {}

std::string cmd_long2::format_setvalue(int32_t a, int32_t b) const {
  int32_t values[2] = {a, b};
  return joined(blank_head(name()), values, m_suffix);
}

std::string cmd_long2::format_set() const { return format_setvalue(m_slots[0].current, m_slots[1].current); }

std::optional<std::string> cmd_long2::format_setdefault() const {
  return format_setvalue(m_slots[0].initial, m_slots[1].initial);
}

result cmd_long2::parse_value(std::string_view reply) {
  ZYRA_TRY(check_replyhead(reply));
  std::optional<reply_cursor> cursor = value_start(reply);
  auto fields = cursor ? split_pair(cursor->rest()) : std::nullopt;
  if (!fields) return ZYRAERR_WRONGHANDSHAKE;
  // Both numbers must be read before either is stored; a bad second field leaves the old pair in
  // place.
  std::optional<int32_t> a = reply_cursor(fields->first).read_int();
  std::optional<int32_t> b = reply_cursor(fields->second).read_int();
  if (!a || !b) return ZYRAERR_WRONGHANDSHAKE;
  m_slots[0].current = *a;
  m_slots[1].current = *b;
  return ZYRA_OK;
}

// Reads nothing and reports an error; the limits of the pair come in through set_range.
result cmd_long2::parse_rangereply(reply_cursor&) { return ZYRAERR_UNREACH; }

// Compares with the adjusted values, which come from the pending pair while one is waiting, so
// asking again for a pair already on its way is not a change.
bool cmd_long2::needs_send(int32_t a, int32_t b) const {
  return must_send() || a != get_adjustedvalue(0) || b != get_adjustedvalue(1);
}

void cmd_long2::set_range(int slot, int32_t min, int32_t max, int32_t step, int32_t initial) {
  int_slot& s = m_slots[index(slot)];
  s.hasRange = true;
  s.min = min;
  s.max = max;
  s.step = step;
  s.initial = initial;
  // Half a range is not enough: the command becomes supported when the second of its two slots
  // gets one, in either order.
  if (m_slots[0].hasRange && m_slots[1].hasRange) set_supported();
}

std::optional<cmd_long::range> cmd_long2::get_range(int slot) const {
  const int_slot& s = m_slots[index(slot)];
  if (!s.hasRange) return std::nullopt;
  return cmd_long::range{s.min, s.max, s.step};
}

int32_t cmd_long2::get_adjustedvalue(int slot) const {
  const int_slot& s = m_slots[index(slot)];
  // Pending and current values go through the same adjustment, with rounding to the step only when
  // the state asks for it.
  return s.adjust(is_pending() ? s.pending : s.current, m_state.has(cmd_state::step_rounding));
}

void cmd_long2::store_values(int32_t a, int32_t b) {
  m_slots[0].current = a;
  m_slots[1].current = b;
  // With the mark gone, get_adjustedvalue reads the stored pair again instead of the pending one.
  m_state.clear(cmd_state::pending);
}

// --- cmd_long4 ---

cmd_long4::cmd_long4() : command("UNQ 50", {}, command_kind::four_integers, prop_group::subarray) {}

std::string cmd_long4::format_setvalue(const values& v) const {
  std::string head(name());
  // Only the sign after the name differs between the modes: "UNQ 50,0,0,8,8" in region mode and
  // "UNQ 50 0,0,8,8" otherwise.
  head += m_regionMode ? ',' : ' ';
  return joined(head, v, m_suffix);
}

std::string cmd_long4::format_set() const { return format_setvalue(currents_of(m_slots)); }

std::optional<std::string> cmd_long4::format_setdefault() const { return format_setvalue(defaults_of(m_slots)); }

result cmd_long4::parse_value(std::string_view reply) {
  ZYRA_TRY(check_replyhead(reply));
  return read_currents(value_cursor(reply), m_slots);
}

bool cmd_long4::needs_send(const values& v) const { return must_send() || v != currents_of(m_slots); }

// Each value must lie in its slot's range. In region mode slots 0 and 1 are also taken as offsets
// and 2 and 3 as the sizes that belong to them, and offset plus size must stay inside the limit.
bool cmd_long4::is_valid(const values& v) const {
  for (int i = 0; i < k_values; ++i) {
    if (!in_range(i, v[i])) return false;
  }
  if (!m_regionMode) return true;
  // The limit is the larger maximum of offset and size. With maxima 2044 and 2048 it is 2048, so
  // 1024 + 1024 passes and 1028 + 1024 fails. The sums are made in 64 bits so that large values
  // cannot wrap round and pass.
  int64_t hlimit = std::max(m_slots[0].max, m_slots[2].max);
  int64_t vlimit = std::max(m_slots[1].max, m_slots[3].max);
  return int64_t{v[0]} + v[2] <= hlimit && int64_t{v[1]} + v[3] <= vlimit;
}

void cmd_long4::set_slotrange(int slot, int32_t min, int32_t max, int32_t initial) {
  // A slot number outside the row is ignored and does not make the command supported; one valid
  // slot is enough to do so.
  if (!exists(slot)) return;
  int_slot& s = m_slots[slot];
  s.hasRange = true;
  s.min = min;
  s.max = max;
  s.initial = initial;
  set_supported();
}

bool cmd_long4::in_range(int slot, int32_t value) const {
  return exists(slot) && value >= m_slots[slot].min && value <= m_slots[slot].max;
}

std::optional<cmd_long::range> cmd_long4::get_range(int slot) const {
  if (!exists(slot) || !m_slots[slot].hasRange) return std::nullopt;
  return cmd_long::range{m_slots[slot].min, m_slots[slot].max, m_slots[slot].step};
}

void cmd_long4::store_values(const values& v) {
  for (int i = 0; i < k_values; ++i) m_slots[i].current = v[i];
  m_state.clear(cmd_state::pending);
}

// Changes one slot and leaves the pending mark alone, unlike store_values.
void cmd_long4::set_current(int slot, int32_t value) {
  if (exists(slot)) m_slots[slot].current = value;
}

// -1 stands for a slot that does not exist, whereas get_default answers 0 for it.
int32_t cmd_long4::get_current(int slot) const { return exists(slot) ? m_slots[slot].current.load() : -1; }

int32_t cmd_long4::get_default(int slot) const { return exists(slot) ? m_slots[slot].initial : 0; }

// --- cmd_long5 ---

cmd_long5::cmd_long5() : command("ECP2", {}, command_kind::five_integers, prop_group::system) {}

std::string cmd_long5::format_setvalue(const values& v) const { return joined(blank_head(name()), v, m_suffix); }

std::string cmd_long5::format_set() const { return format_setvalue(currents_of(m_slots)); }

std::optional<std::string> cmd_long5::format_setdefault() const { return format_setvalue(defaults_of(m_slots)); }

// Needs all five values; a shorter reply is an error and changes nothing.
result cmd_long5::parse_value(std::string_view reply) {
  ZYRA_TRY(check_replyhead(reply));
  return read_currents(value_cursor(reply), m_slots);
}

bool cmd_long5::needs_send(const values& v) const { return must_send() || v != currents_of(m_slots); }

int32_t cmd_long5::get_current(int slot) const { return (slot >= 0 && slot < k_values) ? m_slots[slot].current : -1; }

// A slot number outside the five is ignored.
void cmd_long5::set_default(int slot, int32_t value) {
  if (slot >= 0 && slot < k_values) m_slots[slot].initial = value;
}

// --- cmd_long_real ---

cmd_long_real::cmd_long_real() : command("ECP", {}, command_kind::integer_real, prop_group::system) {}

// The integer goes first and the real second, the order in which parse_value takes the two fields
// apart.
std::string cmd_long_real::format_setvalue(int32_t i, double r) const {
  std::string text = blank_head(name());
  append_int(text, i);
  text += ',';
  append_fixed6(text, r);
  return text + m_suffix;
}

std::string cmd_long_real::format_set() const { return format_setvalue(m_int.current, m_realCurrent); }

std::optional<std::string> cmd_long_real::format_setdefault() const {
  return format_setvalue(m_int.initial, m_realDefault);
}

result cmd_long_real::parse_value(std::string_view reply) {
  ZYRA_TRY(check_replyhead(reply));
  std::optional<reply_cursor> cursor = value_start(reply);
  auto fields = cursor ? split_pair(cursor->rest()) : std::nullopt;
  if (!fields) return ZYRAERR_WRONGHANDSHAKE;
  // The two fields are read by different rules, so a fraction is accepted only behind the ",".
  // Nothing is stored unless both succeed.
  std::optional<int32_t> i = reply_cursor(fields->first).read_int();
  std::optional<double> r = reply_cursor(fields->second).read_real();
  if (!i || !r) return ZYRAERR_WRONGHANDSHAKE;
  m_int.current = *i;
  m_realCurrent = *r;
  return ZYRA_OK;
}

result cmd_long_real::parse_rangereply(reply_cursor&) { return ZYRAERR_UNREACH; }

bool cmd_long_real::needs_send(int32_t i, double r) const {
  // The real is compared exactly, so even the smallest difference from the held value counts as a
  // change and is sent.
  return must_send() || i != m_int.current || r != m_realCurrent;
}

// --- cmd_rgblong ---

cmd_rgblong::cmd_rgblong(std::string_view name, flags<prop_group> groups)
    : command(name, {}, command_kind::colour_planes, groups) {}

std::string cmd_rgblong::format_setvalue(const values& v) const { return joined(blank_head(name()), v, m_suffix); }

std::string cmd_rgblong::format_set() const { return format_setvalue(m_values); }

// One default serves all three planes.
std::optional<std::string> cmd_rgblong::format_setdefault() const {
  return format_setvalue({m_default, m_default, m_default});
}

// Up to three values; a camera that answers fewer keeps the planes it did not name.
result cmd_rgblong::parse_value(std::string_view reply) {
  ZYRA_TRY(check_replyhead(reply));
  reply_cursor cursor = value_cursor(reply);
  if (!cursor.skip_one()) return ZYRAERR_WRONGHANDSHAKE;
  // Starts from the held planes so that missing ones survive: with 10, 20, 30 held, a reply of
  // "1,2" gives 1, 2, 30.
  values read = m_values;
  size_t count = 0;
  while (count < read.size()) {
    std::optional<int32_t> number = cursor.read_int();
    if (!number) break;
    read[count++] = *number;
    cursor.skip_blanks();
    // The "," is optional here, unlike in read_joined, so values parted by blanks alone are read
    // too.
    if (cursor.peek() == ',') cursor.advance(1);
  }
  // A reply without a single number is an error; otherwise it would pass as a reply that keeps all
  // three planes.
  if (count == 0) return ZYRAERR_WRONGHANDSHAKE;
  m_values = read;
  return ZYRA_OK;
}

bool cmd_rgblong::needs_send(const values& v) const { return must_send() || v != m_values; }

bool cmd_rgblong::is_value_allowed(int32_t value) const {
  // A step other than 0 selects the range rule, counted from the minimum: with minimum 100 and
  // step 5, 110 passes and 112 does not. The difference is taken in 64 bits so that a negative
  // minimum cannot overflow it.
  if (m_step != 0) return value >= m_min && value <= m_max && (int64_t{value} - m_min) % m_step == 0;
  std::span<const int32_t> listed = m_valueList.values();
  // The binary search needs the list in ascending order. An empty list allows no value.
  return std::binary_search(listed.begin(), listed.end(), value);
}

void cmd_rgblong::set_range(int32_t min, int32_t max) {
  m_min = min;
  m_max = max;
  // A step of 1 allows every value between the limits and also switches is_value_allowed from the
  // list to the range.
  m_step = 1;
  set_supported();
}

void cmd_rgblong::set_default_1052() {
  m_default = k_neutral_gain;
  m_options.set(cmd_option::fixed_default);
}

// --- cmd_SDHV ---

cmd_SDHV::cmd_SDHV(std::string_view name)
    : command(name, {}, command_kind::region_table,
              prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format) {}

std::string cmd_SDHV::format_setvalue(const values& v) const {
  std::span<const int32_t> shown(v);
  // Equal sizes are sent once, as three values; parse_value copies the first size into the missing
  // fourth place. Both rely on second_size being the last index.
  if (v[first_size] == v[second_size]) shown = shown.first(3);
  return joined(blank_head(name()), shown, m_suffix);
}

// Sends all four values even when the sizes are equal, unlike format_setvalue.
std::string cmd_SDHV::format_set() const { return joined(blank_head(name()), get_values(), m_suffix); }

std::optional<std::string> cmd_SDHV::format_setdefault() const {
  return joined(blank_head(name()), defaults_of(m_entries), m_suffix);
}

result cmd_SDHV::parse_value(std::string_view reply) {
  ZYRA_TRY(check_replyhead(reply));
  reply_cursor cursor = value_cursor(reply);
  if (!cursor.skip_one()) return ZYRAERR_WRONGHANDSHAKE;
  values v{};
  size_t count = read_joined(cursor, v);
  // Three values are the short form with one size for both regions, four are the full form, and
  // fewer are an error.
  if (count < 3) return ZYRAERR_WRONGHANDSHAKE;
  if (count == 3) v[second_size] = v[first_size];
  for (int i = 0; i < 4; ++i) m_entries[i].current = v[i];
  return ZYRA_OK;
}

bool cmd_SDHV::needs_send(const values& v) const { return must_send() || v != get_values(); }

bool cmd_SDHV::is_valid(const values& v) const {
  for (int i = 0; i < 4; ++i) {
    if (v[i] < m_entries[i].min || v[i] > m_entries[i].max) return false;
  }
  // Each region must also end within the maximum of its size entry, added in 64 bits so that an
  // overflow cannot pass.
  return int64_t{v[first_offset]} + v[first_size] <= m_entries[first_size].max &&
         int64_t{v[second_offset]} + v[second_size] <= m_entries[second_size].max;
}

void cmd_SDHV::set_entry(int index, int32_t min, int32_t max, int32_t step, int32_t initial) {
  if (!exists(index)) return;
  // The entry is replaced as a whole, so the current value is carried over by hand; without that a
  // new range would reset it.
  m_entries[index] =
      entry{.current = m_entries[index].current, .min = min, .max = max, .step = step, .initial = initial};
  set_supported();
}

std::optional<cmd_SDHV::entry> cmd_SDHV::get_entryrange(int index) const {
  if (!exists(index)) return std::nullopt;
  return m_entries[index];
}

int32_t cmd_SDHV::get_default(int index) const { return exists(index) ? m_entries[index].initial : 0; }

int32_t cmd_SDHV::get_current(int index) const { return exists(index) ? m_entries[index].current : -1; }

void cmd_SDHV::store_values(const values& v) {
  for (int i = 0; i < 4; ++i) m_entries[i].current = v[i];
  m_state.clear(cmd_state::pending);
}

cmd_SDHV::values cmd_SDHV::get_values() const { return currents_of(m_entries); }

// --- cmd_SAR ---

cmd_SAR::cmd_SAR()
    : command("SAR", {}, command_kind::subarray_rect,
              prop_group::exposure | prop_group::subarray | prop_group::timing | prop_group::image_format) {
  // Current and pending area start out equal, so either one can be formatted before a request has
  // been made.
  m_area = m_pendingArea = sar_area{.hpos = 0, .vpos = 0, .hsize = k_initial_width, .vsize = k_initial_height};
  m_replyWaitMs = k_reply_wait_ms;
}

std::string cmd_SAR::format_setvalue(const sar_area& a) const {
  int32_t values[5] = {a.hpos, a.vpos, a.hsize, a.vsize, a.binning};
  return joined(blank_head(name()), values, m_suffix);
}

// While a request waits, the set text carries the requested area and not the one the camera still
// has.
std::string cmd_SAR::format_set() const { return format_setvalue(is_pending() ? m_pendingArea : m_area); }

std::optional<std::string> cmd_SAR::format_setdefault() const {
  return format_setvalue({.hpos = 0, .vpos = 0, .hsize = m_sensorWidth, .vsize = m_sensorHeight, .binning = 1});
}

// Leaves the binning out, so the full sensor counts as full at any binning.
bool cmd_SAR::is_full_sensor(const sar_area& a) const {
  return a.hpos == 0 && a.vpos == 0 && a.hsize == m_sensorWidth && a.vsize == m_sensorHeight;
}

// An area that reaches outside the current one, or a new binning, makes the camera shrink first.
void cmd_SAR::set_pending(const sar_area& next) {
  m_state.set(cmd_state::pending);
  m_pendingArea = next;
  const sar_area& now = m_area;
  // Compares edges, not sizes: from an area of 0 to 1024, a move to 512 with size 1024 ends at
  // 1536 and reaches outside, while 256 with size 512 stays inside.
  bool reaches_outside = next.hpos < now.hpos || next.vpos < now.vpos ||
                         int64_t{next.hpos} + next.hsize > int64_t{now.hpos} + now.hsize ||
                         int64_t{next.vpos} + next.vsize > int64_t{now.vpos} + now.vsize;
  // The full sensor is exempt, even when its binning changes.
  bool shrink = !is_full_sensor(next) && (next.binning != now.binning || reaches_outside);
  // Clearing the done mark makes each request start its shrink afresh; a mark left from the one
  // before would make needs_shrink answer false.
  m_options.set(cmd_option::shrink_needed, shrink).clear(cmd_option::shrink_done);
}

void cmd_SAR::store_values(const sar_area& area) {
  m_area = area;
  m_state.clear(cmd_state::pending);
}

// Answers whether the request still has to be carried out. An area equal to the current one drops
// the request, and without a request the answer is false.
bool cmd_SAR::confirm_pending(const sar_area& area) {
  if (!is_pending()) return false;
  if (area != m_area) return true;
  m_state.clear(cmd_state::pending);
  return false;
}

bool cmd_SAR::is_valid(const sar_area& a) const {
  // A unit of 0 or less means no restriction, and testing it first keeps the remainder from
  // dividing by zero. With unit 4, 8 passes and 6 does not.
  auto on_unit = [](int32_t value, int32_t unit) { return unit <= 0 || value % unit == 0; };
  constexpr int32_t k_binnings[] = {1, 2, 4, 8, 16, 32};
  bool binning_ok = std::find(std::begin(k_binnings), std::end(k_binnings), a.binning) != std::end(k_binnings);
  return a.hpos >= 0 && a.hpos < m_sensorWidth && on_unit(a.hpos, m_hUnit) && a.vpos >= 0 && a.vpos < m_sensorHeight &&
         on_unit(a.vpos, m_vUnit) && a.hsize >= 1 && a.hsize <= m_sensorWidth && on_unit(a.hsize, m_hUnit) &&
         a.vsize >= 1 && a.vsize <= m_sensorHeight && on_unit(a.vsize, m_vUnit) && binning_ok;
}

// True from the request that needs the shrink until the done mark is set.
bool cmd_SAR::needs_shrink() const {
  return m_options.has(cmd_option::shrink_needed) && !m_options.has(cmd_option::shrink_done);
}

void cmd_SAR::set_sensor(int32_t width, int32_t height) {
  m_sensorWidth = width;
  m_sensorHeight = height;
}

void cmd_SAR::set_units(int32_t horizontal, int32_t vertical) {
  m_hUnit = horizontal;
  m_vUnit = vertical;
}

// --- cmd_LTD ---

cmd_LTD::cmd_LTD() : command("LTD", {}, command_kind::integer_pairs, prop_group::corrections) {}

// The table number comes first, then x and y of each point in turn: table 1 with (0,0) and
// (100,200) gives "LTD 1,0,0,100,200".
std::string cmd_LTD::format_pairs(int32_t table, std::span<const ltd_point> points) const {
  std::string text = blank_head(name());
  append_int(text, table);
  for (const ltd_point& p : points) {
    text += ',';
    append_int(text, p.x);
    text += ',';
    append_int(text, p.y);
  }
  return text;
}

std::optional<std::string> cmd_LTD::format_setdefault() const {
  // The clamp keeps the span within the two points that set_defaultcurve fills, whatever the count
  // holds. A count of 0 gives the table number alone.
  return format_pairs(1, std::span(m_defaultPoints).first(static_cast<size_t>(std::clamp(m_defaultCount, 0, 2))));
}

bool cmd_LTD::needs_send(int32_t table, std::span<const ltd_point> points) const {
  if (must_send()) return true;
  // An unknown table has no held curve to compare with, so it counts as changed; the test also
  // guards the index below.
  if (!table_exists(table)) return true;
  const curve& held = m_curves[static_cast<size_t>(table - 1)];
  // The lengths must agree first, because the comparison below walks as many held points as were
  // passed in.
  if (static_cast<size_t>(held.count) != points.size()) return true;
  return !std::equal(points.begin(), points.end(), held.points.begin());
}

bool cmd_LTD::is_valid(int32_t table, std::span<const ltd_point> points) const {
  if (!table_exists(table) || points.size() < k_min_points || points.size() > k_max_points) return false;
  for (size_t i = 0; i < points.size(); ++i) {
    const ltd_point& p = points[i];
    if (p.x < 0 || p.x > k_max_coordinate || p.y < 0 || p.y > k_max_coordinate) return false;
    // Neither coordinate may fall from one point to the next, but equal ones are allowed: (10,5)
    // then (10,8) passes, (10,8) then (12,7) does not.
    if (i > 0 && (p.x < points[i - 1].x || p.y < points[i - 1].y)) return false;
  }
  return true;
}

void cmd_LTD::set_table(int32_t table, std::span<const ltd_point> points) {
  // Too many points would run past the held array, so such a call changes nothing. Order and
  // coordinates are not looked at here; that is the part of is_valid.
  if (!table_exists(table) || points.size() > k_max_points) return;
  curve& held = m_curves[static_cast<size_t>(table - 1)];
  held.count = static_cast<int32_t>(points.size());
  std::copy(points.begin(), points.end(), held.points.begin());
}

void cmd_LTD::set_defaultcurve(ltd_point first, ltd_point second) {
  m_defaultPoints = {first, second};
  m_defaultCount = 2;
  m_options.set(cmd_option::fixed_default);
}

void cmd_LTD::set_onetable() {
  set_supported();
  m_tableCount = 1;
  m_pointCount = k_onetable_points;
}

// --- cmd_DMX ---

cmd_DMX::cmd_DMX() : command("DMX", {}, command_kind::hex_bytes, prop_group::corrections) {}

std::string cmd_DMX::format_hexbytes(std::span<const uint8_t> bytes) const {
  // Bytes past the limit are dropped before the length is worked out, so the length always fits
  // the digits that follow.
  bytes = bytes.first(std::min(bytes.size(), k_max_bytes));
  std::string digits;
  for (uint8_t byte : bytes) append_hex(digits, byte, 2);
  std::string text = blank_head(name());
  text += "0,";
  // The length counts hex digits, not bytes: the bytes 0x01 and 0x23 give "DMX 0,4,0123" ahead of
  // the suffix.
  append_int(text, static_cast<int64_t>(digits.size()));
  text += ',';
  text += digits;
  return text + m_suffix;
}

void cmd_DMX::keep_sent(std::span<const uint8_t> bytes) {
  // Cut at the same limit as the text, so the copy matches what format_hexbytes puts out for the
  // same bytes. Places past the count keep older bytes and must not be read.
  m_sentCount = std::min(bytes.size(), k_max_bytes);
  std::copy_n(bytes.begin(), m_sentCount, m_sent.begin());
}

std::optional<std::string> cmd_DMX::format_setdefault() const {
  // The default is a full-length block of zero bytes, not an empty one.
  std::array<uint8_t, k_max_bytes> zeros{};
  return format_hexbytes(zeros);
}

}  // namespace zyra
