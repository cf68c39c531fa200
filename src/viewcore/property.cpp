#include "viewcore/property.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/text_parse.h"
#include "base/whole_number.h"
#include "viewcore/property_stepping.h"

namespace zyra {
namespace {

// Validity allows for the error of values that went through text or arithmetic.
constexpr double validity_tolerance = 1e-11;

// Properties whose values the driver converts itself: rounding them onto the grid would fight
// the camera's own timing or gain tables.
constexpr uint32_t never_rounded[] = {
    prop_id::exposure_time,       prop_id::preset_feature_exposure_time,
    prop_id::internal_frame_rate, prop_id::internal_frame_interval,
    prop_id::internal_line_rate,  prop_id::internal_line_speed,
    prop_id::sensitivity,
};

bool is_never_rounded(uint32_t id) { return std::ranges::find(never_rounded, id) != std::end(never_rounded); }

bool list_contains(const intset& list, double x) {
  const double whole = std::floor(x + validity_tolerance);
  if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max())) return false;
  return std::ranges::binary_search(list.values(), static_cast<int32_t>(whole));
}

// Off the grid by more than the tolerance, on either side of a grid value.
bool off_grid(double remainder, double step) {
  return remainder > validity_tolerance && remainder < step - validity_tolerance;
}

int32_t smallest_gap(std::span<const int32_t> list) {
  int64_t gap = 0;
  for (size_t i = 1; i < list.size(); ++i) {
    const int64_t d = int64_t{list[i]} - list[i - 1];
    if (gap == 0 || d < gap) gap = d;
  }
  return static_cast<int32_t>(std::min<int64_t>(gap, std::numeric_limits<int32_t>::max()));
}

double clamp_to(double x, const prop_attributes& block) {
  if (!block.m_attr.has(prop_attr::has_range)) return x;
  if (block.m_attr2.has_any(prop_attr2::no_clamp | prop_attr2::view_elements)) return x;
  return std::max(block.m_min, std::min(x, block.m_max));
}

double element_of(const prop_attributes& block, int32_t element) {
  if (element >= 1 && element <= block.m_elementCount) return block.m_elementValues[static_cast<size_t>(element)];
  return block.m_value;
}

// A whole value of an integer element, rounded up as the camera counts.
double round_element(double x, prop_type type) { return type == prop_type::real ? x : std::ceil(x); }

bool copy_text(std::string_view text, std::span<char> buffer) {
  if (buffer.empty()) return false;
  if (text.size() + 1 > buffer.size()) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer.data(), text.data(), text.size());
  buffer[text.size()] = '\0';
  return true;
}

}  // namespace

zyra_property::zyra_property(const zyra_property& other) : prop_attributes() { assign(other); }

void zyra_property::describe(std::string_view name, prop_group group, uint32_t id, int32_t level, flags<prop_attr> attr,
                             prop_unit unit, const valuetext_table* texts) {
  m_name = name;
  m_group = group;
  m_id = id;
  m_level = level;
  m_unit = unit;
  m_valueTexts = texts;
  m_attr = attr | access_flags;
  if (has_real_texts(texts)) m_attr.set(prop_attr::has_texts);
}

void zyra_property::set_valuetexts(const valuetext_table* texts) {
  m_valueTexts = texts;
  m_attr.set(prop_attr::has_texts, has_real_texts(texts));
}

void zyra_property::set_arrayinfo(uint32_t countPropId, uint32_t baseId, uint32_t idStep) {
  m_countPropId = countPropId;
  m_arrayBaseId = baseId;
  m_elementIdStep = idStep;
}

void zyra_property::strip_arrayname() {
  set_arrayinfo(0, 0, 0);
  m_name = m_name.substr(0, m_name.find('['));
}

void zyra_property::assign(const zyra_property& other) {
  if (&other == this) return;
  m_name = other.m_name;
  m_group = other.m_group;
  m_id = other.m_id;
  m_unit = other.m_unit;
  set_arrayinfo(other.m_countPropId, other.m_arrayBaseId, other.m_elementIdStep);
  // The value lists stay this object's own.
  intset ownList = std::move(m_valueList);
  static_cast<prop_attributes&>(*this) = other;
  m_valueList = std::move(ownList);
  intset ownCommittedList = std::move(m_committed.m_valueList);
  m_committed = other.m_committed;
  m_committed.m_valueList = std::move(ownCommittedList);
  m_elements = other.m_elements;
  m_level = other.m_level;
}

// A range that cannot be met is published as none, and a property with such a range takes no
// value: a host that writes one of its ends would be told success and read back the other.
result zyra_property::get_attr(zyra_propattr& record) const {
  flags<prop_attr> published = has_elements() ? m_attr | prop_attr::multi_element : m_attr;
  if (is_range_unmet()) published &= ~(prop_attr::has_range | prop_attr::writable);
  record.attribute = published.value();
  record.group = static_cast<int32_t>(m_group);
  record.unit = static_cast<int32_t>(m_unit);
  record.attribute2 = m_attr2.value();
  record.min = m_min;
  record.max = m_max;
  record.step = m_step;
  record.defaultValue = m_default;
  record.elementCount = get_elementcount();
  record.reserved2 = 0;
  record.viewCount = 0;
  record.countPropId = static_cast<int32_t>(m_countPropId);
  record.arrayBaseId = static_cast<int32_t>(m_arrayBaseId);
  record.elementIdStep = static_cast<int32_t>(m_elementIdStep);
  return ZYRA_OK;
}

bool zyra_property::is_effective() const {
  return m_attr.has(prop_attr::effective) && !m_attr2.has(prop_attr2::suspended);
}

bool zyra_property::is_changed() const {
  const prop_attributes& was = m_committed;
  if (m_min != was.m_min || m_max != was.m_max || m_step != was.m_step || m_default != was.m_default) return true;
  if (m_elementCount != was.m_elementCount) return true;
  // A per-view copy that differs from its original only in the has-views bit, among the bits that
  // describe what the host may do with it, counts as changed.
  constexpr uint32_t viewcopy_mask = 0x3AB0CC0F;
  const uint32_t attrDiff = (m_attr.value() ^ was.m_attr.value());
  if (is_viewcopy() && (attrDiff & viewcopy_mask) == static_cast<uint32_t>(prop_attr::has_views)) return true;
  constexpr flags<prop_attr> watched = prop_attr::has_range | prop_attr::has_step | prop_attr::irregular |
                                       prop_attr::is_volatile | prop_attr::readable | prop_attr::writable |
                                       access_flags;
  if ((attrDiff & watched.value()) != 0) return true;
  const bool wasEffective = was.m_attr.has(prop_attr::effective) && !was.m_attr2.has(prop_attr2::suspended);
  if (is_effective() != wasEffective) return true;
  if (!std::ranges::equal(m_valueList.values(), was.m_valueList.values())) return true;
  if (m_attr2.has(prop_attr2::view_elements)) {
    if (get_committed_elementvalue(0) != get_elementvalue(0)) return true;
    return std::ranges::any_of(m_elements, [](const auto& element) { return element && element->is_changed(); });
  }
  for (int32_t k = 0; k <= m_elementCount; ++k) {
    if (get_committed_elementvalue(k) != get_elementvalue(k)) return true;
  }
  return false;
}

// Only what `is_changed` compares is ever read back from the committed copy: a property that holds
// all of it as committed is left as it is, so that a host's read of an unchanged value copies
// nothing.
bool zyra_property::matches_committed() const {
  const prop_attributes& was = m_committed;
  return m_attr == was.m_attr && m_attr2 == was.m_attr2 && m_value == was.m_value && m_min == was.m_min &&
         m_max == was.m_max && m_step == was.m_step && m_default == was.m_default &&
         m_elementCount == was.m_elementCount && m_elementValues == was.m_elementValues &&
         std::ranges::equal(m_valueList.values(), was.m_valueList.values());
}

void zyra_property::commit() {
  if (matches_committed()) return;
  m_committed = static_cast<const prop_attributes&>(*this);
}

void zyra_property::set_type(prop_type type) {
  m_attr =
      (m_attr & ~flags<prop_attr>(prop_attr::type_mask)) | flags<prop_attr>::from_word(static_cast<uint32_t>(type));
}

flags<prop_attr> zyra_property::set_attribute(flags<prop_attr> word) {
  if (is_locked()) word.clear(prop_attr::writable);
  if ((word & prop_attr::type_mask).none()) {
    word |= m_attr & (prop_attr::type_mask | prop_attr::has_texts);
  }
  m_attr = word | set_attribute_defaults;
  return m_attr;
}

void zyra_property::change_attribute2(flags<prop_attr2> set, flags<prop_attr2> clear) {
  m_attr2 |= set & ~clear;
  m_attr2 &= ~(clear & ~set);
}

bool zyra_property::add_attribute(flags<prop_attr> bits) {
  if (is_locked()) bits.clear(prop_attr::writable);
  m_attr |= bits;
  return is_locked();
}

uint32_t zyra_property::set_attribute2_high(bool on) {
  m_attr2.set(prop_attr2::suspended, on);
  return (m_attr2 & ~flags<prop_attr2>(prop_attr2::suspended)).value();
}

void zyra_property::suspend_busyaccess() {
  if (!is_writable() || !m_attr.has(prop_attr::busy_access)) return;
  m_busyAccessSuspended = true;
  m_attr.clear(prop_attr::busy_access);
}

void zyra_property::restore_busyaccess() {
  if (!m_busyAccessSuspended) return;
  m_busyAccessSuspended = false;
  m_attr.set(prop_attr::busy_access);
}

double zyra_property::clamp(double x) const { return clamp_to(x, *this); }

double zyra_property::get_elementvalue(int32_t element) const { return clamp(element_of(*this, element)); }

int32_t zyra_property::get_int() const { return truncated_int(get_elementvalue(0)); }

double zyra_property::get_committed_elementvalue(int32_t element) const {
  return clamp_to(element_of(m_committed, element), m_committed);
}

double zyra_property::get_elementratio(int32_t element) const {
  if (element < 1 || element > m_elementCount || m_elementRatios.empty()) return 1;
  return std::max(0.0, m_elementRatios[static_cast<size_t>(element)]);
}

double zyra_property::round_onto_grid(double x) const {
  if (!m_attr.has(prop_attr::round_up) || !has_range() || x < m_min || x > m_max) return x;
  const prop_type type = get_type();
  if (type == prop_type::integer) {
    if (m_step < 1) return x;
    return m_min + std::ceil((x - m_min) / m_step) * m_step;
  }
  if (type != prop_type::real || is_never_rounded(m_id)) return x;
  if (m_step == 0 || m_attr.has(prop_attr::irregular)) {
    double snapped = x;
    if (step_value(snapped, 0)) return snapped;
    snapped = x;
    return step_value(snapped, 1) ? snapped : x;
  }
  if (m_attr2.has(prop_attr2::single_precision)) {
    const float step = static_cast<float>(m_step);
    const float rounded = step * std::ceil((static_cast<float>(x) - 0.01f * step) / step);
    return rounded == 0 ? 0.0 : double(rounded);  // no negative zero
  }
  // The tolerance is a hundredth of a step taken off the quotient, as cameras have always
  // rounded it.
  return m_min + std::ceil((x - m_min) / m_step - 0.01 * m_step) * m_step;
}

void zyra_property::store_value(double x, int32_t element) {
  if (element < 0 || element > m_elementCount) return;
  if (element == 0) {
    m_value = x;
    if (m_attr2.has(prop_attr2::view_elements)) return;
    for (int32_t k = 1; k <= m_elementCount; ++k) {
      const double ratio = m_elementRatios.empty() ? 1 : m_elementRatios[static_cast<size_t>(k)];
      m_elementValues[static_cast<size_t>(k)] = clamp(round_element(x * ratio, get_type()));
    }
    return;
  }
  const size_t at = static_cast<size_t>(element);
  if (m_attr.has(prop_attr::follows_ratios) && !m_elementRatios.empty()) {
    if (m_value == 0 && x != 0) {
      m_value = x;
      std::ranges::fill(m_elementRatios, 0.0);
      m_elementRatios[at] = 1;
    } else {
      m_elementRatios[at] = m_value == 0 ? 0 : x / m_value;
    }
  } else if (!m_attr2.has(prop_attr2::view_elements)) {
    m_value = x;
  }
  m_elementValues[at] = x;
}

void zyra_property::set_value(double x, int32_t element, bool force) {
  if (is_locked() && !force) return;
  store_value(round_onto_grid(x), element);
}

void zyra_property::set_elementratio(double ratio, int32_t element, bool force) {
  if ((is_locked() && !force) || !m_attr.has(prop_attr::follows_ratios)) return;
  if (element < 1 || element > m_elementCount || m_elementRatios.empty()) return;
  const size_t at = static_cast<size_t>(element);
  m_elementRatios[at] = ratio;
  m_elementValues[at] = clamp(round_element(ratio * m_value, get_type()));
}

// A value that is not a number is valid nowhere, not even where rounding up would take any number
// onto the range: no comparison refuses it, and it reaches every integer conversion behind.
bool zyra_property::is_validvalue(double x) const {
  if (std::isnan(x)) return false;
  if (m_attr.has(prop_attr::round_up)) return true;
  const prop_type type = get_type();
  if (m_attr.has(prop_attr::irregular)) {
    return type != prop_type::integer || m_valueList.empty() || list_contains(m_valueList, x);
  }
  if (type == prop_type::real) {
    if (!has_range()) return true;
    if (x < m_min - validity_tolerance || x > m_max + validity_tolerance) return false;
    if (std::abs(x - m_min) <= validity_tolerance || std::abs(x - m_max) <= validity_tolerance) return true;
    if (m_step == 0) return true;
    return !off_grid(std::fmod(x - m_min, m_step), m_step);
  }
  // A property without a range has no ends to match; only its list counts.
  const bool atEnd = has_range() && (x == m_min || x == m_max);
  if (m_step == 0) return atEnd || list_contains(m_valueList, x);
  if (!has_range() || atEnd) return true;
  if (x < m_min || x > m_max) return false;
  if (m_step < 1) return true;
  const double r = m_attr2.has(prop_attr2::grid_from_zero) ? std::fmod(x, m_step) : std::fmod(x - m_min, m_step);
  return !off_grid(r, m_step);
}

bool zyra_property::step_value(double& x, int32_t n) const {
  if (!m_valueList.empty()) {
    const double whole = std::floor(x);
    if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max())) return false;
    int32_t v = static_cast<int32_t>(whole);
    if (!m_valueList.step(v, n)) return false;
    x = v;
    return true;
  }
  if (m_attr.has(prop_attr::irregular)) return false;
  const step_grid grid{.min = m_min,
                       .max = m_max,
                       .step = m_step,
                       .roundUp = m_attr.has(prop_attr::round_up),
                       .onGridFromZero = m_attr2.has(prop_attr2::grid_from_zero)};
  return m_attr2.has(prop_attr2::single_precision) ? step_on_grid_single(grid, x, n) : step_on_grid(grid, x, n);
}

result zyra_property::get_valuetext(double x, std::span<char> buffer) const {
  if (m_valueTexts == nullptr) return ZYRAERR_NOVALUETEXT;
  if (m_valueTexts->numbersOnly) {
    const double whole = std::trunc(x);
    if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max()) ||
        !is_validvalue(whole)) {
      return ZYRAERR_INVALIDVALUE;
    }
    char digits[16];
    const auto printed = std::to_chars(std::begin(digits), std::end(digits), static_cast<int32_t>(whole));
    copy_text(std::string_view(digits, static_cast<size_t>(printed.ptr - digits)), buffer);
    return ZYRA_OK;
  }
  if (!is_validvalue(x)) return ZYRAERR_INVALIDVALUE;
  const std::optional<std::string_view> text = m_valueTexts->text_of(x);
  if (!text) return ZYRAERR_INVALIDVALUE;
  copy_text(*text, buffer);
  return ZYRA_OK;
}

std::optional<double> zyra_property::value_from_text(std::string_view text) const {
  if (m_valueTexts == nullptr) return std::nullopt;
  if (!m_valueTexts->numbersOnly) return m_valueTexts->value_of(text);
  return parse_leading_int(text);
}

void zyra_property::resize_elements(int32_t n, bool withRatios) {
  const size_t entries = static_cast<size_t>(n) + 1;
  m_elementValues.resize(entries, m_value);
  if (withRatios) {
    m_elementRatios.resize(entries, 1.0);
  } else {
    m_elementRatios.clear();
  }
  m_elementCount = n;
}

void zyra_property::set_elementcount(int32_t n) {
  if (n < 2) {
    if (m_elementCount == 0) return;
    m_elementValues.clear();
    m_elementRatios.clear();
    m_extra.clear(prop_extra::has_ratios);
    m_elementCount = 0;
    return;
  }
  if (n == m_elementCount) return;
  resize_elements(n, true);
  m_extra.set(prop_extra::has_ratios);
}

void zyra_property::set_default(double x) {
  if (is_locked()) return;
  m_attr.set(prop_attr::has_default);
  m_default = x;
}

void zyra_property::clear_default() {
  m_default = 0;
  m_attr.clear(prop_attr::has_default);
}

void zyra_property::set_min(double x) {
  if (!is_locked()) m_min = x;
}

void zyra_property::store_range(double min, double max, double step, flags<prop_attr> marks) {
  if (is_locked()) return;
  m_attr |= marks;
  m_min = min;
  m_max = max;
  m_step = step;
}

void zyra_property::set_range(double min, double max, double step) {
  store_range(min, max, step, prop_attr::has_range | prop_attr::has_step);
}

void zyra_property::set_rangenostep(double min, double max) { store_range(min, max, 0, prop_attr::has_range); }

void zyra_property::set_longrange(int32_t min, int32_t max, int32_t step) {
  store_range(min, max, step, prop_attr::has_range | prop_attr::has_step);
}

void zyra_property::clear_valuelist() { m_valueList.clear(); }

void zyra_property::add_listvalue(int32_t v) {
  m_valueList.insert(v);
  m_min = m_valueList.values().front();
  m_max = m_valueList.values().back();
  m_attr.set(prop_attr::has_range);
  m_step = smallest_gap(m_valueList.values());
  m_attr.set(prop_attr::has_step, m_step != 0);
}

void zyra_property::add_modevalue(int32_t v) {
  m_valueList.insert(v);
  m_min = m_valueList.values().front();
  m_max = m_valueList.values().back();
  m_step = 0;
  m_attr.clear(prop_attr::has_step);
  m_attr.set(prop_attr::has_range);
  if (!has_default()) set_default(v);
}

void zyra_property::set_valuelist(std::span<const int32_t> values) {
  m_valueList.clear();
  for (int32_t v : values) m_valueList.insert(v);
  const std::span<const int32_t> list = m_valueList.values();
  m_attr.set(prop_attr::has_range);
  m_min = list.empty() ? 0 : list.front();
  m_max = list.empty() ? 0 : list.back();
  m_step = get_type() == prop_type::integer ? smallest_gap(list) : 0;
  if (m_step != 0) {
    m_attr.set(prop_attr::has_step);
    // A list with gaps of different sizes is no grid: validity and stepping go by the list.
    if (double(list.size() - 1) * m_step + m_min != m_max) m_attr.set(prop_attr::irregular);
  } else {
    m_attr.clear(prop_attr::has_step);
  }
  if (!has_default()) set_default(list.empty() ? -1 : values.front());
}

void zyra_property::set_aux_value(double x, bool force) {
  if (!is_locked() || force) m_requested = x;
}

void zyra_property::mark_viewcopy(int32_t slot) {
  m_extra.set(prop_extra::view_copy);
  m_viewSlot = slot;
}

void zyra_property::enable_twoviews(bool on) {
  m_extra.set(prop_extra::two_views, on);
  m_attr.set(prop_attr::has_views);
  m_viewCount = 2;
}

void zyra_property::copy_attributes(const zyra_property& other, bool withValue) {
  m_min = other.m_min;
  m_max = other.m_max;
  m_step = other.m_step;
  m_attr = other.m_attr;
  m_attr2 = other.m_attr2;
  if (withValue) m_value = other.m_value;
  m_name = other.m_name;
  m_default = other.m_default;
  set_arrayinfo(other.m_countPropId, other.m_arrayBaseId, other.m_elementIdStep);
  if (m_elementCount != other.m_elementCount) {
    m_elementValues = other.m_elementValues;
    m_elementRatios = other.m_elementRatios;
    m_elementCount = other.m_elementCount;
  } else if (m_elementCount > 0) {
    std::copy(other.m_elementValues.begin(), other.m_elementValues.end(), m_elementValues.begin());
    if (!other.m_elementRatios.empty()) m_elementRatios = other.m_elementRatios;
  }
  m_requested = other.m_requested;
  constexpr flags<prop_extra> view_bits = prop_extra::view_copy | prop_extra::two_views | prop_extra::views_differ;
  m_extra = (m_extra & ~view_bits) | (other.m_extra & view_bits);
  m_viewCount = other.m_viewCount;
  m_viewSlot = other.m_viewSlot;
  m_valueList = other.m_valueList;
}

bool zyra_property::apply_settings(const propertysettings& settings) {
  bool changed = false;
  const flags<settings_part> parts = settings.parts();
  if (parts.has(settings_part::attribute)) {
    const flags<prop_attr> type = m_attr & prop_attr::type_mask;
    const flags<prop_attr> word = (settings.m_attr & ~flags<prop_attr>(prop_attr::type_mask)) | type;
    if (word != m_attr) {
      m_attr = word;
      changed = true;
    }
  }
  if (parts.has(settings_part::range) &&
      (m_min != settings.m_min || m_max != settings.m_max || m_step != settings.m_step)) {
    m_min = settings.m_min;
    m_max = settings.m_max;
    m_step = settings.m_step;
    changed = true;
  }
  if (parts.has(settings_part::defaults) && m_default != settings.m_default) {
    m_default = settings.m_default;
    changed = true;
  }
  return changed;
}

void zyra_property::merge_from(const zyra_property& other, bool markViews) {
  const bool noRange = m_min == 0 && m_max == 0 && m_step == 0;
  if (noRange || (!is_readable() && !is_writable())) {
    copy_attributes(other, true);
    return;
  }
  if (markViews) m_attr = other.m_attr | prop_attr::has_views;
  m_attr2 = other.m_attr2;
  m_value = other.m_value;
  if (other.m_elementCount > m_elementCount) {
    const size_t from = static_cast<size_t>(m_elementCount) + 1;
    resize_elements(other.m_elementCount, !other.m_elementRatios.empty() || !m_elementRatios.empty());
    for (size_t k = from; k < m_elementValues.size(); ++k) {
      m_elementValues[k] = other.m_elementValues[k];
      if (!m_elementRatios.empty()) {
        m_elementRatios[k] = other.m_elementRatios.empty() ? 1.0 : other.m_elementRatios[k];
      }
    }
  }
}

void zyra_property::intersect_range(const zyra_property& other) {
  m_min = std::max(m_min, other.m_min);
  m_max = std::min(m_max, other.m_max);
  m_step = std::max(m_step, other.m_step);
  m_value = std::max(m_value, other.m_value);
  m_default = std::max(m_default, other.m_default);
  const size_t shared = static_cast<size_t>(std::min(m_elementCount, other.m_elementCount));
  for (size_t k = 1; k <= shared; ++k) m_elementValues[k] = std::max(m_elementValues[k], other.m_elementValues[k]);
  if (other.m_elementCount > m_elementCount) {
    const size_t from = static_cast<size_t>(m_elementCount) + 1;
    resize_elements(other.m_elementCount, !m_elementRatios.empty());
    for (size_t k = from; k < m_elementValues.size(); ++k) m_elementValues[k] = other.m_elementValues[k];
  }
}

// Value tables.

std::unique_ptr<zyra_property_w_valuetable> zyra_property_w_valuetable::clone_from(const zyra_property& property) {
  auto clone = std::make_unique<zyra_property_w_valuetable>();
  clone->m_name = property.get_name();
  clone->m_group = property.get_group();
  clone->m_id = property.get_id();
  clone->m_unit = property.get_unit();
  clone->m_level = property.get_level();
  clone->set_arrayinfo(property.get_countpropid(), property.get_arraybaseid(), property.get_elementidstep());
  static_cast<prop_attributes&>(*clone) = static_cast<const prop_attributes&>(property);
  clone->m_valueList.clear();
  clone->add_fixedvalues();
  return clone;
}

void zyra_property_w_valuetable::add_fixedvalues() {
  // Pixel clocks every camera of this kind can run at, in hertz.
  constexpr double fixed_clocks[] = {1'250'000, 2'500'000, 5'000'000};
  std::vector<double> table = m_table;
  table.insert(table.end(), std::begin(fixed_clocks), std::end(fixed_clocks));
  set_valuetable(std::move(table));
  m_attr.set(prop_attr::irregular);
}

void zyra_property_w_valuetable::set_valuetable(std::vector<double> values) {
  std::ranges::sort(values);
  values.erase(std::unique(values.begin(), values.end()), values.end());  // the ranges form fails with clang
  m_table = std::move(values);
}

bool zyra_property_w_valuetable::is_changed() const {
  return m_table != m_committedTable || zyra_property::is_changed();
}

void zyra_property_w_valuetable::commit() {
  m_committedTable = m_table;
  zyra_property::commit();
}

void zyra_property_w_valuetable::clear_valuelist() { m_table.clear(); }

bool zyra_property_w_valuetable::is_validvalue(double x) const {
  if (std::isnan(x)) return false;
  return m_attr.has(prop_attr::round_up) || std::ranges::find(m_table, x) != m_table.end();
}

bool zyra_property_w_valuetable::step_value(double& x, int32_t n) const {
  if (m_table.empty()) return zyra_property::step_value(x, n);
  return step_sorted<double>(m_table, x, n);
}

// Override records.

propertysettings::propertysettings() { m_attr = flags<prop_attr>::from_word(static_cast<uint32_t>(prop_type::real)); }

flags<prop_attr> propertysettings::set_attribute(flags<prop_attr> word) {
  m_parts.set(settings_part::attribute);
  return zyra_property::set_attribute(word);
}

void propertysettings::set_range(double min, double max, double step) {
  m_parts.set(settings_part::range);
  zyra_property::set_range(min, max, step);
}

void propertysettings::set_default(double x) {
  m_parts.set(settings_part::defaults);
  zyra_property::set_default(x);
}

}  // namespace zyra
