/*
 * Checks, formats and stores the values of the rate, line-rate, delay and lookup commands. Each
 * command starts with no_query access and is switched by make_readwrite once its limits have been
 * set; two of them need two separate limit calls before that happens. A new value passes through
 * validate, needs_send, format_set and store, while format_pendingset and apply_pending carry the
 * start-up value held beside the current one. The binned rates share the base class's code and
 * change only which minimum and maximum it sees.
 */
#include "linesensor/gen2cmd/commands/time_commands.h"

#include "linesensor/gen2cmd/commands/decimal_text.h"

namespace zyra {

namespace {

// The binning whose line-rate pair a binning takes.
constexpr int32_t k_binning_two = 2;
constexpr int32_t k_binning_four = 4;
constexpr int32_t k_pair_binning_one = 0;
constexpr int32_t k_pair_binning_two = 1;
constexpr int32_t k_pair_binning_four = 2;

// With zero or negative decimals the fixed six-decimal form is used and the limit plays no part.
std::string rate_text(double value, int32_t decimals, std::size_t limit = k_decimal_text_limit) {
  return decimals > 0 ? decimal_text(value, decimals, limit) : fixed6_text(value);
}

}  // namespace

// Rates and times.

cmd2_xtime::cmd2_xtime(std::string_view letters) : xcommand2(letters, cmd2_kind::time, cmd2_access::no_query) {}

// The virtual get_limits makes this check follow the active binning pair in derived classes. Both
// ends are allowed, the step is not checked, and a NaN fails both comparisons and is refused.
result cmd2_xtime::validate(double value) const {
  const rate_limits limits = get_limits();
  return value >= limits.min && value <= limits.max ? result(ZYRA_OK) : result(ZYRAERR_INVALIDPARAM);
}

bool cmd2_xtime::needs_send(double value) const { return must_send() || value != m_time.current; }

std::string cmd2_xtime::format_set(double value) const { return set_text(rate_text(value, m_time.decimals)); }

result cmd2_xtime::format_pendingset(std::string& text) const {
  text = format_set(m_time.pending);
  return ZYRA_OK;
}

// The source command parses the reply first, and only then is this command's own field read from
// it. Current and pending both take the number, so a later apply_pending keeps what was read. The
// number is stored without a range check.
result cmd2_xtime::parse_fromsource(xcommand2& source, std::string_view reply) {
  ZYRA_TRY(xcommand2::parse_fromsource(source, reply));
  ZYRA_TRY(source.parse_reply(reply));
  const double value = leading_real(reply_field(reply, m_sourceField));
  m_time.current = value;
  m_time.pending = value;
  return ZYRA_OK;
}

// Only the returned copy of the pending value is clamped; m_time.pending keeps what the set-up
// gave it.
rate_limits cmd2_xtime::get_limits() const {
  return {.min = m_time.min,
          .max = m_time.max,
          .step = m_time.step,
          .pending = clamp_into(m_time.pending, m_time.min, m_time.max)};
}

void cmd2_xtime::set_limits(double min, double max, double step, double pending) {
  set_range(min, max, step);
  m_time.pending = pending;
}

void cmd2_xtime::set_range(double min, double max, double step) {
  m_time.min = min;
  m_time.max = max;
  m_time.step = step;
  make_readwrite();
}

// Rates limited by the binning.

cmd2_xtime_bin::cmd2_xtime_bin(std::string_view letters) : cmd2_xtime(letters) {}

// With a pair of 10 to 50 and a pending value of 80, the reported pending value is 50.
rate_limits cmd2_xtime_bin::get_limits() const {
  const real_pair pair = active_pair();
  return {
      .min = pair.min, .max = pair.max, .step = m_time.step, .pending = clamp_into(m_time.pending, pair.min, pair.max)};
}

double cmd2_xtime_bin::get_value() const {
  if (m_clamp) return m_time.current;
  const real_pair pair = active_pair();
  return clamp_into(m_time.current, pair.min, pair.max);
}

// The index returns to the first pair here without clamping the value just applied.
void cmd2_xtime_bin::apply_pending() {
  cmd2_xtime::apply_pending();
  m_binIndex = k_pair_binning_one;
}

void cmd2_xtime_bin::select_binning(int32_t binning) {
  m_binIndex = binning == k_binning_two    ? k_pair_binning_two
               : binning == k_binning_four ? k_pair_binning_four
                                           : k_pair_binning_one;
  // The index must be set before this call, because the clamp reads its pair through active_pair.
  clamp_current();
}

void cmd2_xtime_bin::clamp_current() {
  // With the switch off the stored value survives a narrower pair. A current 100 reads as 60 under
  // a maximum of 60 and as 100 again once the maximum is 120; with the switch on it would stay 60.
  if (!m_clamp) return;
  const real_pair pair = active_pair();
  m_time.current = clamp_into(m_time.current, pair.min, pair.max);
}

cmd2_xtime_sp1::cmd2_xtime_sp1(std::string_view letters) : cmd2_xtime_bin(letters) {}

void cmd2_xtime_sp1::set_override(bool on) {
  m_override = on;
  clamp_current();
}

// The line rate with its mode.

cmd2_xSS::cmd2_xSS(std::string_view letters) : xcommand2(letters, cmd2_kind::line_rate, cmd2_access::no_query) {}

double cmd2_xSS::effective_rate(const request& values) {
  if (values.mode == static_cast<int32_t>(line_rate_mode::external)) return 0;
  if (values.mode == static_cast<int32_t>(line_rate_mode::negated)) return -values.rate;
  return values.rate;
}

bool cmd2_xSS::allows_mode(int32_t mode) const { return intset_contains(m_modes, mode); }

result cmd2_xSS::validate(const request& values) const {
  if (!allows_mode(values.mode)) return ZYRAERR_INVALIDPARAM;
  // A step of 0 marks a fixed rate: only the minimum itself is accepted, and the maximum is not
  // looked at.
  const bool in_range =
      m_rate.step != 0 ? values.rate >= m_rate.min && values.rate <= m_rate.max : values.rate == m_rate.min;
  return in_range ? result(ZYRA_OK) : result(ZYRAERR_INVALIDPARAM);
}

bool cmd2_xSS::needs_send(const request& values) const {
  // The numbers sent are compared, not the requests. In external mode rates 5 and 9 both give 0,
  // so changing between them sends nothing unless must_send asks for it.
  return must_send() || effective_rate(values) != effective_rate({.mode = m_mode, .rate = m_rate.current});
}

std::string cmd2_xSS::format_set(const request& values) const {
  return set_text(decimal_text(effective_rate(values), m_rate.decimals));
}

void cmd2_xSS::store(const request& values) {
  m_mode = values.mode;
  m_rate.current = values.rate;
}

result cmd2_xSS::format_pendingset(std::string& text) const {
  text = format_set({.mode = m_pendingMode, .rate = m_rate.pending});
  return ZYRA_OK;
}

void cmd2_xSS::apply_pending() {
  m_mode = m_pendingMode;
  m_rate.current = m_rate.pending;
}

void cmd2_xSS::add_modes(std::initializer_list<int32_t> modes) {
  // An empty list has no first element to read as the pending mode, and it must not count as
  // filled.
  if (modes.size() == 0) return;
  m_pendingMode = *modes.begin();
  for (int32_t mode : modes) m_modes.insert(mode);
  mark_filled(k_modes_filled);
}

void cmd2_xSS::set_rate_limits(double min, double max, double step, double pending, int32_t decimals) {
  m_rate.min = min;
  m_rate.max = max;
  m_rate.step = step;
  m_rate.pending = pending;
  m_rate.decimals = decimals;
  mark_filled(k_rate_filled);
}

// Each set-up call adds its bit, so the two may come in either order and may be repeated.
void cmd2_xSS::mark_filled(uint32_t part) {
  m_mask |= part;
  if (m_mask == (k_modes_filled | k_rate_filled)) make_readwrite();
}

// The line delay.

cmd2_xLD::cmd2_xLD(std::string_view letters) : xcommand2(letters, cmd2_kind::line_delay, cmd2_access::no_query) {}

result cmd2_xLD::validate(const request& values) const {
  if (!m_value.is_on_grid(values.counts)) return ZYRAERR_WRONGPROPERTYVALUE;
  return values.negative == 0 || values.negative == 1 ? result(ZYRA_OK) : result(ZYRAERR_WRONGPROPERTYVALUE);
}

bool cmd2_xLD::needs_send(const request& values) const {
  return must_send() || values.counts != m_value.current || values.negative != m_negative;
}

std::string cmd2_xLD::format_set(const request& values) const {
  std::string parameter;
  // Widening to 64 bits before negating keeps the lowest 32-bit value from overflowing.
  append_decimal(parameter, values.negative == 1 ? -static_cast<int64_t>(values.counts) : values.counts);
  return set_text(parameter);
}

void cmd2_xLD::store(const request& values) {
  m_value.current = values.counts;
  m_negative = values.negative;
}

result cmd2_xLD::format_pendingset(std::string& text) const {
  text = format_set({.counts = m_value.current, .negative = m_negative});
  return ZYRA_OK;
}

void cmd2_xLD::apply_pending() {
  m_value.current = m_value.pending;
  m_negative = m_pendingNegative;
}

void cmd2_xLD::set_range(int32_t min, int32_t max, int32_t step, int32_t pending) {
  m_value.set_range(min, max, step, pending);
  make_readwrite();
}

// Lookup points and gamma.

cmd2_xLG::cmd2_xLG(std::string_view letters) : xcommand2(letters, cmd2_kind::lookup, cmd2_access::no_query) {}

result cmd2_xLG::validate(const request& values) const {
  if (!limits_complete()) return ZYRAERR_INVALIDPARAM;
  for (int32_t point : values.values)
    if (point < m_pointRange.min || point > m_pointRange.max) return ZYRAERR_INVALIDPARAM;
  // Within each pair the second point may equal the first but not lie below it: 10,10,0,200 passes
  // and 20,10,0,200 fails. The two pairs are not compared with each other.
  if (values.values[1] < values.values[0] || values.values[3] < values.values[2]) return ZYRAERR_INVALIDPARAM;
  return values.gamma >= m_gamma.min && values.gamma <= m_gamma.max ? result(ZYRA_OK) : result(ZYRAERR_INVALIDPARAM);
}

bool cmd2_xLG::needs_send(const request& values) const {
  return must_send() || values.values != m_current || values.gamma != m_gamma.current;
}

std::string cmd2_xLG::format_set(const request& values) const {
  std::string parameters;
  for (int32_t point : values.values) {
    append_decimal(parameters, point);
    // Every point leaves a comma behind it, so the gamma can be appended directly as the fifth
    // parameter.
    parameters += ',';
  }
  parameters += decimal_text(values.gamma, m_gamma.decimals, k_lookup_decimal_limit);
  return set_text(parameters);
}

void cmd2_xLG::store(const request& values) {
  m_current = values.values;
  m_gamma.current = values.gamma;
}

result cmd2_xLG::format_pendingset(std::string& text) const {
  text = format_set({.values = m_pending, .gamma = m_gamma.pending});
  return ZYRA_OK;
}

void cmd2_xLG::apply_pending() {
  m_current = m_pending;
  m_gamma.current = m_gamma.pending;
}

void cmd2_xLG::set_point_range(int32_t min, int32_t max, int32_t step, const points& pending) {
  // The range is set without a pending value, since the four pending points are kept in m_pending.
  m_pointRange.set_range(min, max, step);
  m_pending = pending;
  m_mask |= k_points_filled;
  if (limits_complete()) make_readwrite();
}

void cmd2_xLG::set_gamma_range(double min, double max, double step, double pending) {
  m_gamma.min = min;
  m_gamma.max = max;
  m_gamma.step = step;
  m_gamma.pending = pending;
  // The step decides how many decimals format_set writes, so changing it also changes the text
  // sent for the same gamma.
  m_gamma.decimals = decimals_of_step(step);
  m_mask |= k_gamma_filled;
  if (limits_complete()) make_readwrite();
}

}  // namespace zyra
