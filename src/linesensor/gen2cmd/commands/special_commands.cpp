/*
 * Implements the commands whose parameters need more than plain number ranges: calibration method,
 * test pattern, column spans, region lists and tables read by index. For the settable ones,
 * validate checks a request, needs_send compares it with the current values, format_set writes the
 * command text and store records the request as current. Pending values are the defaults given
 * during configuration, and apply_pending makes them current. The settable commands start without
 * query access and become read-write once their limits are filled in. The indexed tables work the
 * other way round: a query carries m_index, and the reply is stored under that same index.
 */
#include "linesensor/gen2cmd/commands/special_commands.h"

#include <algorithm>

#include "linesensor/gen2cmd/commands/decimal_text.h"

namespace zyra {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Within the range and on a grid of at least one.
bool in_range_on_step(int32_t value, const int_descriptor& limits) {
  // The step is tested first, which keeps the remainder from dividing by zero. The subtraction is
  // done in 64 bits because value minus a negative minimum can exceed 32 bits. With minimum 1 and
  // step 2, 7 passes and 8 does not.
  return limits.step >= 1 && value >= limits.min && value <= limits.max &&
         (value - int64_t{limits.min}) % limits.step == 0;
}

// Within the range and on the grid counted from 0; a grid of 0 takes nothing.
bool on_grid_from_zero(int32_t value, const int_descriptor& limits) {
  // Counts from 0 and not from the minimum: with step 4, 1020 passes and 1022 fails, whatever the
  // minimum is.
  return limits.step != 0 && value >= limits.min && value <= limits.max && value % limits.step == 0;
}

void append_pairs(std::string& text, const int_pair* pairs, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    // The comma depends on the text so far, so the pairs can follow a leading count: "2" with
    // (0,99) and (200,299) becomes "2,0,99,200,299".
    if (!text.empty()) text += ',';
    append_decimal(text, pairs[i].first);
    text += ',';
    append_decimal(text, pairs[i].second);
  }
}

}  // namespace

// The shading-calibration method.

cmd2_xCM::cmd2_xCM(std::string_view letters) : xcommand2(letters, cmd2_kind::calib_method, cmd2_access::no_query) {}

// Method and target share one number in the command. With target 2000, k_plain_method sends its
// own number and any other method sends 2000.
int32_t cmd2_xCM::effective_value(const request& values) {
  return values.method == k_plain_method ? k_plain_method : values.target;
}

bool cmd2_xCM::allows_method(int32_t method) const { return intset_contains(m_methods, method); }

result cmd2_xCM::validate(const request& values) const {
  // The target has to be on the grid even for the plain method, which does not send it, because
  // store records it all the same.
  if (!allows_method(values.method) || !m_target.is_on_grid(values.target)) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

bool cmd2_xCM::needs_send(const request& values) const {
  // Compares what would be sent and not the fields, so a new target under the plain method causes
  // no command.
  return must_send() || effective_value(values) != effective_value({.method = m_method, .target = m_target.current});
}

std::string cmd2_xCM::format_set(const request& values) const {
  std::string parameter;
  append_decimal(parameter, effective_value(values));
  return set_text(parameter);
}

void cmd2_xCM::store(const request& values) {
  m_method = values.method;
  m_target.current = values.target;
}

result cmd2_xCM::format_pendingset(std::string& text) const {
  const int32_t first_method = m_methods.empty() ? -1 : m_methods.values().front();
  text = format_set({.method = m_target.pending, .target = first_method});
  return ZYRA_OK;
}

void cmd2_xCM::apply_pending() {
  m_method = m_pendingMethod;
  m_target.current = m_target.pending;
}

// For values that come from outside a request; if either one is refused, both current values stay
// as they were.
bool cmd2_xCM::set_current(int32_t method, int32_t target) {
  if (!allows_method(method) || !m_target.is_valid(target)) return false;
  store({.method = method, .target = target});
  return true;
}

void cmd2_xCM::add_methods(std::initializer_list<int32_t> methods) {
  if (methods.size() == 0) return;
  // The first method listed becomes the pending one, 1 for {1, 1024}. A further call replaces it
  // but keeps the methods already added. The size check above keeps an empty list from being
  // dereferenced.
  m_pendingMethod = *methods.begin();
  for (int32_t method : methods) m_methods.insert(method);
}

void cmd2_xCM::set_target_range(int32_t min, int32_t max, int32_t step, int32_t pending) {
  m_target.set_range(min, max, step, pending);
  make_readwrite();
}

// The test pattern.

namespace {
constexpr int32_t k_kind_with_own_options[] = {1, 2, 3, 8};
}  // namespace

cmd2_xTP::cmd2_xTP(std::string_view letters) : xcommand2(letters, cmd2_kind::test_pattern, cmd2_access::no_query) {}

// Maps a kind to its slot in m_optionRanges: 1, 2 and 3 keep their number and 8 goes to slot 4.
// Kind 0 and any unlisted kind share slot 0.
int cmd2_xTP::option_index(int32_t kind) {
  for (int index = 0; index < static_cast<int>(std::size(k_kind_with_own_options)); ++index)
    if (k_kind_with_own_options[index] == kind) return index + 1;
  return 0;
}

result cmd2_xTP::validate(const request& values) const {
  // The kind is checked before its option, because an unknown kind would otherwise be judged by
  // the range of slot 0.
  if (!m_enable.is_valid(values.enable) || !m_invert.is_valid(values.invert) || !m_kind.is_valid(values.kind))
    return ZYRAERR_INVALIDPARAM;
  return option(values.kind).is_on_grid(values.option) ? result(ZYRA_OK) : result(ZYRAERR_INVALIDPARAM);
}

std::string cmd2_xTP::format_set(const request& values) const {
  std::string parameters;
  for (int32_t value : {values.enable, values.invert, values.kind, values.option}) {
    if (!parameters.empty()) parameters += ',';
    append_decimal(parameters, value);
  }
  return set_text(parameters);
}

void cmd2_xTP::store(const request& values) {
  m_enable.current = values.enable;
  m_invert.current = values.invert;
  m_kind.current = values.kind;
  // Only the slot of the chosen kind changes, so the other kinds keep the option last used with
  // them.
  m_optionRanges[option_index(values.kind)].current = values.option;
}

result cmd2_xTP::format_pendingset(std::string& text) const {
  text = format_set({});
  return ZYRA_OK;
}

void cmd2_xTP::apply_pending() {
  for (int_descriptor* value : {&m_enable, &m_invert, &m_kind}) value->current = value->pending;
  for (int_descriptor& value : m_optionRanges) value.current = value.pending;
}

void cmd2_xTP::add_enables(std::initializer_list<int32_t> values) {
  m_enable.add_allowed(values);
  mark_filled(k_enable_filled);
}

void cmd2_xTP::add_inverts(std::initializer_list<int32_t> values) {
  m_invert.add_allowed(values);
  mark_filled(k_invert_filled);
}

void cmd2_xTP::add_kinds(std::initializer_list<int32_t> values) {
  m_kind.add_allowed(values);
  mark_filled(k_kind_filled);
}

void cmd2_xTP::set_option_range(int32_t kind, int32_t min, int32_t max) {
  const int index = option_index(kind);
  m_optionRanges[index].set_range(min, max, 1, min);
  // One bit per slot: kind 8 sets bit 4, value 16. Repeating a kind replaces its range and leaves
  // the mask as it is.
  m_kindMask |= 1u << index;
}

void cmd2_xTP::mark_filled(uint32_t part) {
  m_mask |= part;
  // Access opens only when enables, inverts and kinds have all been added, in whatever order.
  // Option ranges do not count towards this, so the caller has to supply them as well.
  if (m_mask == (k_enable_filled | k_invert_filled | k_kind_filled)) make_readwrite();
}

// Column spans.

cmd2_xUE::cmd2_xUE(std::string_view letters) : xcommand2(letters, cmd2_kind::column_spans, cmd2_access::no_query) {}

result cmd2_xUE::validate(const request& values) const {
  // An empty list is refused. The comparison with k_max_spans keeps the loop inside the array even
  // if m_maxCount were set higher.
  if (values.count < 1 || values.count > m_maxCount || values.count > k_max_spans) return ZYRAERR_INVALIDPARAM;
  for (int32_t i = 0; i < values.count; ++i) {
    const int_pair& span = values.values[i];
    if (!on_grid_from_zero(span.first, m_position) || !on_grid_from_zero(span.second, m_size))
      return ZYRAERR_INVALIDPARAM;
    // Added in 64 bits so that the sum cannot overflow. With a width of 6144, position 6140 with
    // size 4 just fits and size 8 is refused. Spans are checked singly, not against each other.
    if (int64_t{span.first} + span.second > m_width) return ZYRAERR_INVALIDPARAM;
  }
  return ZYRA_OK;
}

bool cmd2_xUE::needs_send(const request& values) const {
  if (must_send()) return true;
  const int32_t count = std::clamp(values.count, 0, k_max_spans);
  for (int32_t i = 0; i < k_max_spans; ++i) {
    // Slots beyond the count compare as empty, so dropping the second of two spans is seen as a
    // change although the first is the same.
    const int_pair wanted = i < count ? values.values[i] : int_pair{};
    if (m_current[i] != wanted) return true;
  }
  return false;
}

// The command carries k_max_spans pairs whatever the count. A single span (0, 6144) goes out as
// 0,6144 followed by 0,0 for each unused slot, which clears spans set before.
std::string cmd2_xUE::format_set(const request& values) const {
  spans sent{};
  const int32_t count = std::clamp(values.count, 0, k_max_spans);
  for (int32_t i = 0; i < count; ++i) sent[i] = values.values[i];
  std::string parameters;
  append_pairs(parameters, sent.data(), k_max_spans);
  return set_text(parameters);
}

void cmd2_xUE::store(const request& values) {
  const int32_t count = std::clamp(values.count, 0, k_max_spans);
  // Unused slots are emptied, which needs_send relies on when it compares all slots.
  for (int32_t i = 0; i < k_max_spans; ++i) m_current[i] = i < count ? values.values[i] : int_pair{};
  m_count = count;
}

result cmd2_xUE::format_pendingset(std::string& text) const {
  text = format_set({.values = m_pending, .count = k_max_spans});
  return ZYRA_OK;
}

void cmd2_xUE::apply_pending() {
  m_current = m_pending;
  // The pending spans come without a count, so it is taken from the spans with a size other than
  // 0; the default of one full-width span gives 1.
  m_count = 0;
  for (const int_pair& span : m_current)
    if (span.second != 0) ++m_count;
}

void cmd2_xUE::set_limits(int32_t max_count, int32_t width, int_descriptor position, int_descriptor size) {
  m_maxCount = max_count;
  m_width = width;
  m_position = std::move(position);
  m_size = std::move(size);
  make_readwrite();
}

// Region lists.

namespace {
constexpr std::string_view k_empty_region_list = "0,0,0";
}  // namespace

cmd2_xregionarray::cmd2_xregionarray(std::string_view letters)
    : xcommand2(letters, cmd2_kind::region_array, cmd2_access::no_query) {}

bool cmd2_xregionarray::accepts(const request& values) const {
  // The count is bounded by the array size before the loop indexes it. A count of 0 passes if the
  // range allows it, as there is then no region to check.
  if (values.count < 0 || values.count > k_max_regions || !m_countRange.is_on_grid(values.count)) return false;
  for (int32_t i = 0; i < values.count; ++i) {
    const int_pair& region = values.values[i];
    if (!m_start.is_on_grid(region.first) || !m_end.is_on_grid(region.second) || region.second < region.first)
      return false;
  }
  return true;
}

result cmd2_xregionarray::validate(const request& values) const {
  const int32_t count = values.count;
  // A wrong count or region gives ZYRAERR_WRONGPROPERTYVALUE here, where the other commands return
  // ZYRAERR_INVALIDPARAM.
  if (count < m_countRange.min || count > m_countRange.max || count < 0 || count > k_max_regions)
    return ZYRAERR_WRONGPROPERTYVALUE;
  if (m_countRange.step >= 1 && (count - int64_t{m_countRange.min}) % m_countRange.step != 0)
    return ZYRAERR_WRONGPROPERTYVALUE;
  for (int32_t i = 0; i < count; ++i) {
    const int_pair& region = values.values[i];
    if (!in_range_on_step(region.first, m_start) || !in_range_on_step(region.second, m_end))
      return ZYRAERR_WRONGPROPERTYVALUE;
    // Start and end may be equal, so a region can be a single position.
    if (region.second < region.first) return ZYRAERR_WRONGPROPERTYVALUE;
    // Regions have to ascend without touching: after (0,99) a region may start at 100 but not at
    // 99.
    if (i > 0 && region.first <= values.values[i - 1].second) return ZYRAERR_WRONGPROPERTYVALUE;
  }
  return ZYRA_OK;
}

bool cmd2_xregionarray::needs_send(const request& values) const {
  if (must_send() || values.count != m_current.count) return true;
  // Only the regions in use are compared; entries beyond the count may differ without causing a
  // command.
  for (int32_t i = 0; i < std::clamp(values.count, 0, k_max_regions); ++i)
    if (values.values[i] != m_current.values[i]) return true;
  return false;
}

std::string cmd2_xregionarray::format_set(const request& values) const {
  const int32_t count = std::clamp(values.count, 0, k_max_regions);
  // Without regions the text still carries one pair after the count, so the parameter list never
  // shrinks to a bare 0.
  if (count == 0) return set_text(k_empty_region_list);
  std::string parameters;
  append_decimal(parameters, count);
  append_pairs(parameters, values.values.data(), count);
  return set_text(parameters);
}

void cmd2_xregionarray::store(const request& values) { m_current = values; }

result cmd2_xregionarray::format_pendingset(std::string& text) const {
  text = format_set({.values = m_pending.values, .count = m_current.count});
  return ZYRA_OK;
}

void cmd2_xregionarray::apply_pending() {
  // A pending list that fails the check is skipped silently and the current regions stay.
  if (accepts(m_pending)) m_current = m_pending;
}

void cmd2_xregionarray::set_limits(int_descriptor count, int_descriptor start, int_descriptor end) {
  m_countRange = std::move(count);
  m_start = std::move(start);
  m_end = std::move(end);
  make_readwrite();
}

// Tables read by index.

cmd2_indexed_table::cmd2_indexed_table(std::string_view letters, cmd2_kind kind)
    : xcommand2(letters, kind, cmd2_access::query) {}

// The query is written like a set command with the index as its parameter, so m_index has to be
// chosen before the query is formatted and left alone until its reply is parsed.
std::string cmd2_indexed_table::format_query() const {
  std::string parameter;
  append_decimal(parameter, m_index);
  return set_text(parameter);
}

// A table is only read, so there is no set text to produce.
result cmd2_indexed_table::format_pendingset(std::string&) const { return ZYRAERR_UNREACH; }

// Sets every entry to 0 and drops earlier readings; a negative count gives an empty table.
void cmd2_indexed_table::set_count(int32_t count) { m_values.assign(static_cast<std::size_t>(std::max(count, 0)), 0); }

bool cmd2_indexed_table::store_at_index(std::string_view reply) {
  // Entries run from 0 to count() - 1; any other index leaves the table untouched.
  if (m_index < 0 || m_index >= count()) return false;
  m_values[m_index] = leading_int(reply);
  return true;
}

cmd2_xFC::cmd2_xFC(std::string_view letters) : cmd2_indexed_table(letters, cmd2_kind::memory_table) {}

result cmd2_xFC::parse_reply(std::string_view reply) {
  if (is_refusal(reply)) return ZYRAERR_WRONGHANDSHAKE;
  // An index equal to the count asks for the whole table: with 16 entries, 0 to 15 read one and 16
  // reads all. This has to come before store_at_index, which refuses that index.
  if (m_index == count()) return read_all(reply);
  if (reply.empty() || !is_digit(reply.front()) || !store_at_index(reply)) return ZYRAERR_WRONGHANDSHAKE;
  return ZYRA_OK;
}

// Expects one field per entry, each starting with a digit. Entries are replaced as they are read,
// so a bad field ends the reading with the earlier ones already updated.
result cmd2_xFC::read_all(std::string_view reply) {
  for (int32_t i = 0; i < count(); ++i) {
    const std::string_view field = reply_field(reply, i);
    if (field.empty() || !is_digit(field.front())) return ZYRAERR_WRONGHANDSHAKE;
    m_values[i] = leading_int(field);
  }
  return ZYRA_OK;
}

cmd2_xZigzag::cmd2_xZigzag(std::string_view letters) : cmd2_indexed_table(letters, cmd2_kind::zigzag) {}

result cmd2_xZigzag::parse_reply(std::string_view reply) {
  // Unlike cmd2_xFC, a leading minus is accepted, and there is no index that reads the whole
  // table.
  if (reply.empty() || !(is_digit(reply.front()) || reply.front() == '-')) return ZYRAERR_WRONGHANDSHAKE;
  return store_at_index(reply) ? result(ZYRA_OK) : result(ZYRAERR_WRONGHANDSHAKE);
}

void cmd2_xZigzag::set_range(int32_t min, int32_t max, int32_t step) {
  m_range.set_range(min, max, step);
  // Readable only, in contrast to the setters of the other commands here, which open theirs for
  // writing too.
  make_readable();
}

}  // namespace zyra
