// The property requests of the view: finding a property by id and option, reading, setting,
// committing, attributes, names and the next-id walk, and the services that drivers use to keep
// per-view copies and related properties in step. Every request holds the view mutex, which is
// recursive, so a driver's setter and re-read run under it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/wire_block.h"
#include "frames/reduced_block.h"
#include "viewcore/view_base.h"

namespace zyra {
namespace {

// What the older calls report for a binning and a subarray store.
constexpr uint32_t binning_flags =
    (legacy_change::binning | legacy_change::image_region | legacy_change::image_size).value();
constexpr uint32_t subarray_flags = (legacy_change::image_region | legacy_change::image_size).value();

// The option word of the lookups.
namespace lookup_option {
constexpr uint32_t direction_mask = 0xFF000000;
constexpr uint32_t direction_shift = 24;
constexpr uint32_t next = 0x01000000;
constexpr uint32_t changed = 0x1;
constexpr uint32_t volatile_only = 0x2;
constexpr uint32_t per_view = 0x4;
constexpr uint32_t linked = 0x00800000;
}  // namespace lookup_option

// Ids of the diagnostics range, which the next-id walk lists in their own group.
constexpr uint32_t diagnostic_ids_first = 0x00A00000;
constexpr uint32_t diagnostic_ids_last = 0x00AFFFFF;

// Request blocks of the host, as they reach the view.
namespace attr_block {
constexpr size_t option = 8;
}
namespace valuetext_block {
constexpr size_t id = 0;
constexpr size_t value_pointer = 8;
constexpr size_t text = 24;
constexpr size_t text_size = 32;
constexpr size_t least_size = 36;
}  // namespace valuetext_block
namespace name_block {
constexpr size_t id = 0;
constexpr size_t must_be_zero = 4;
constexpr size_t text = 8;
constexpr size_t text_size = 16;
constexpr size_t least_size = 20;
}  // namespace name_block

uint32_t catalogue_part(uint32_t id) { return id & prop_id_bits::catalogue; }
int32_t element_of(uint32_t id) { return static_cast<int32_t>(id & prop_id_bits::element); }
int32_t view_of(uint32_t id) { return static_cast<int32_t>((id & prop_id_bits::view) >> prop_id_bits::view_shift); }
bool is_ratio_access(uint32_t id) { return (id & prop_id_bits::ratio_access) != 0; }
int32_t direction_of(int32_t option) {
  return static_cast<int8_t>((static_cast<uint32_t>(option) & lookup_option::direction_mask) >>
                             lookup_option::direction_shift);
}

// Property names are compared letter by letter, letter case aside.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return upper(x) == upper(y); });
}

bool is_per_view(const zyra_property& property) {
  return property.get_attribute().has(prop_attr::has_views) && property.get_view_count() > 0;
}
bool has_value(const zyra_property& property) { return property.is_readable(); }
// Writable, and with a range that some value meets: a property whose range cannot be met is
// published as not writable.
bool takes_values(const zyra_property& property) { return property.is_writable() && !property.is_range_unmet(); }
bool is_volatile(const zyra_property& property) { return property.get_attribute().has(prop_attr::is_volatile); }

}  // namespace

// ---- Finding a property ----

zyra_property* viewbase::listed_property(size_t position) const {
  return position < m_effective.size() ? m_properties.host(static_cast<size_t>(m_effective[position].index)) : nullptr;
}

// A property the walk may answer: no placeholder, not hidden, and for the host within its API
// level and the asked group (diagnostics only when asked for).
bool viewbase::is_listed_eligible(const zyra_property& property, bool all, uint32_t group) const {
  if (property.get_id() == prop_id::placeholder) return false;
  if (property.get_attribute2().has(prop_attr2::hidden)) return false;
  if (all) return true;
  if (property.get_level() > m_apiLevel) return false;
  const uint32_t own_group = static_cast<uint32_t>(property.get_group());
  if (group != 0) return own_group == group;
  return (own_group & static_cast<uint32_t>(prop_group::diagnostics)) == 0;
}

// The first listed entry of the id within the caller's level; -1 for id 0, which starts before
// the first entry; none when the id is not listed. The walk starts at the id's first entry and
// goes on only past entries that the caller's level hides.
std::optional<ptrdiff_t> viewbase::start_position(uint32_t id, bool all) {
  if (catalogue_part(id) == 0) return -1;
  const size_t first = m_effective.first_of(catalogue_part(id));
  if (first == effective_list::none) return std::nullopt;
  for (size_t i = first; i < m_effective.size(); ++i) {
    // A placeholder slot shares the catalogue part of no property: a host id never reaches it.
    if (static_cast<uint32_t>(m_effective[i].id) == prop_id::placeholder) continue;
    if (catalogue_part(static_cast<uint32_t>(m_effective[i].id)) != catalogue_part(id)) continue;
    const zyra_property* property = listed_property(i);
    if (property != nullptr && (all || property->get_level() <= m_apiLevel)) return static_cast<ptrdiff_t>(i);
  }
  return std::nullopt;
}

zyra_property* viewbase::find_property(result& error, uint32_t id, int32_t option, bool all, uint32_t group) {
  sync_lock lock(m_viewMutex);
  return lookup_property(error, id, option, all, group);
}

zyra_property* viewbase::lookup_property(result& error, uint32_t id, int32_t option, bool all, uint32_t group) {
  error = ZYRA_OK;
  const uint32_t word = static_cast<uint32_t>(option);
  const std::optional<ptrdiff_t> start = start_position(id, all);
  if (!start) {
    error = ZYRAERR_INVALIDPROPERTY;
    return nullptr;
  }
  const int32_t direction = direction_of(option);

  if ((word & ~(lookup_option::direction_mask | lookup_option::per_view)) == 0) {
    if (direction == 0) {
      // An element past the property's count is no property, for every request that names one.
      zyra_property* exact = *start >= 0 ? listed_property(static_cast<size_t>(*start)) : nullptr;
      if (exact != nullptr && !exact->has_element(element_of(id))) exact = nullptr;
      if (exact == nullptr) error = ZYRAERR_INVALIDPROPERTY;
      return exact;
    }
    if (direction != 1 && direction != -1) {
      error = ZYRAERR_NOPROPERTYID;
      return nullptr;
    }
    const bool per_view_only = (word & lookup_option::per_view) != 0;
    for (ptrdiff_t i = *start + direction; i >= 0 && i < static_cast<ptrdiff_t>(m_effective.size()); i += direction) {
      zyra_property* property = listed_property(static_cast<size_t>(i));
      if (property == nullptr || !is_listed_eligible(*property, all, group)) continue;
      if (!all) {
        const bool further = property->get_attribute2().has(prop_attr2::array_further);
        if (per_view_only && !further) break;
        if (!per_view_only && further) continue;
      }
      return property;
    }
    error = ZYRAERR_NOPROPERTYID;
    return nullptr;
  }

  if ((word & (lookup_option::changed | lookup_option::volatile_only)) != 0) {
    for (size_t i = static_cast<size_t>(*start + 1); i < m_effective.size(); ++i) {
      zyra_property* property = listed_property(i);
      if (property == nullptr || !is_listed_eligible(*property, all, group)) continue;
      if ((word & lookup_option::changed) != 0 && property->is_changed()) return property;
      if ((word & lookup_option::volatile_only) != 0 && is_volatile(*property)) return property;
    }
    error = ZYRAERR_NOPROPERTYID;
    return nullptr;
  }

  if ((word & lookup_option::linked) != 0) {
    const zyra_property* origin = *start >= 0 ? listed_property(static_cast<size_t>(*start)) : nullptr;
    const int32_t linked_id =
        origin != nullptr && direction >= 0 ? origin->get_relatedid(static_cast<size_t>(direction)) : -1;
    if (linked_id <= 0) {
      error = ZYRAERR_NOPROPERTYID;
      return nullptr;
    }
    return lookup_property(error, static_cast<uint32_t>(linked_id), 0, all, 0);
  }

  error = direction != 0 ? ZYRAERR_INVALIDPARAM : ZYRAERR_INVALIDPROPERTY;
  return nullptr;
}

zyra_property* viewbase::get_viewproperty(result& error, zyra_property* property, int32_t view) {
  error = ZYRA_OK;
  if (property == nullptr) {
    error = ZYRAERR_INVALIDPROPERTY;
    return nullptr;
  }
  if (view < 0 || view > property->get_view_count()) {
    error = ZYRAERR_INVALIDVIEW;
    return nullptr;
  }
  zyra_property* copy = m_properties.view_copy(static_cast<size_t>(property->get_view_slot() + view));
  if (copy == nullptr) error = ZYRAERR_INVALIDPROPERTY;
  return copy;
}

zyra_property* viewbase::find_effective_byname(std::string_view name) {
  sync_lock lock(m_viewMutex);
  for (size_t i = 0; i < m_effective.size(); ++i) {
    zyra_property* property = listed_property(i);
    if (property != nullptr && same_name(name, property->get_name())) return property;
  }
  return nullptr;
}

zyra_property* viewbase::find_propertybyname(const char* name) {
  return name != nullptr ? find_effective_byname(name) : nullptr;
}

bool viewbase::has_separate_device_property(const zyra_property* property) {
  if (property == nullptr) return false;
  const auto listed = std::find_if(m_effective.begin(), m_effective.end(), [property](const effective_entry& e) {
    return catalogue_part(static_cast<uint32_t>(e.id)) == catalogue_part(property->get_id());
  });
  return listed != m_effective.end() && m_properties.is_split(static_cast<size_t>(listed->index));
}

// ---- Reading ----

// The object a read or attribute request addresses: an element object of the per-view element
// tables, or the copy of the addressed view. The lookup has refused an element past the count.
zyra_property* viewbase::addressed_object(result& error, zyra_property* property, uint32_t id, int32_t& element) {
  error = ZYRA_OK;
  element = element_of(id);
  if (property->get_attribute2().has(prop_attr2::view_elements) && element > 0)
    property = m_properties.get_arrayelement(property, element);
  const int32_t view = view_of(id);
  if (is_per_view(*property) && view > 0) return get_viewproperty(error, property, view);
  return property;
}

// Its one caller, the camera object, holds the view mutex around the read and its commit, so that
// the read takes it no second time. The read stays a view operation, since a driver may answer
// some values by itself.
result viewbase::prop_gethostvalue(uint32_t id, double& value, int32_t option) {
  m_settledRead = true;
  m_readAnsweredElsewhere = false;
  zyra_property* read = nullptr;
  const result answer = read_hostvalue(id, value, option, read);
  m_settledRead = false;  // a driver that answers by itself leaves the mark unused
  if (answer.succeeded() && !m_readAnsweredElsewhere) commit_read(id, read);
  return answer;
}

result viewbase::read_hostvalue(uint32_t id, double& value, int32_t option, zyra_property*& read) {
  if (direction_of(option) != 0) return ZYRAERR_INVALIDPARAM;
  return read_value(id, value, false, &read);
}

// A commit of `id` reaches the id's first listed entry; the read found it already unless the
// caller's level hid entries before it.
void viewbase::commit_read(uint32_t id, zyra_property* read) {
  const size_t first = m_effective.first_of(catalogue_part(id));
  if (read == nullptr || first == effective_list::none || listed_property(first) != read) {
    commit_listed(id).ignore();  // the read has succeeded, whatever its commit answers
    return;
  }
  read->commit();
  m_properties.commit_elements(*read);
}

result viewbase::prop_getvalue(uint32_t id, double& value, int32_t option, bool all) {
  if (direction_of(option) != 0) return ZYRAERR_INVALIDPARAM;
  sync_lock lock(m_viewMutex);
  return read_value(id, value, all);
}

result viewbase::read_value(uint32_t id, double& value, bool all, zyra_property** read) {
  ZYRA_TRY(update_properties_for_read());
  result found;
  zyra_property* property = lookup_property(found, id, 0, all, 0);
  if (property == nullptr) return found;
  if (read != nullptr) *read = property;
  int32_t element = 0;
  zyra_property* object = addressed_object(found, property, id, element);
  if (object == nullptr) return found;
  if (is_volatile(*object)) {
    count_change();  // the camera's answer is a change the next update may see
    ZYRA_TRY(read_propertyvalue(object, id));
  }
  if (is_ratio_access(id)) {
    value = object->get_elementratio(element);
    return ZYRA_OK;
  }
  if (object == property && is_per_view(*property) && property->views_differ()) return ZYRAERR_VALUEBYVIEW;
  if (element == 0 && object->get_elementcount() > 1 && !object->get_attribute().has(prop_attr::follows_ratios) &&
      !object->get_attribute2().has(prop_attr2::view_elements)) {
    const double first = object->get_elementvalue(1);
    for (int32_t e = 2; e <= object->get_elementcount(); ++e)
      if (object->get_elementvalue(e) != first) return ZYRAERR_VALUEBYCHANNEL;
  }
  value = object->get_elementvalue(element);
  return ZYRA_OK;
}

double viewbase::current_propertyvalue(zyra_property* property, double fallback) {
  if (property == nullptr) return fallback;
  sync_lock lock(m_viewMutex);
  if (is_volatile(*property) && read_propertyvalue(property, property->get_id()).failed()) return fallback;
  return has_value(*property) ? property->get_elementvalue(0) : fallback;
}

// ---- Setting ----

// The checks every set runs before the driver sees it. `writable_first` orders the writability
// check before the capture state, as the set-and-read-back request does. A value that is not a
// number is refused here for every property, so that no setter meets one.
result viewbase::check_settable(zyra_property& property, uint32_t id, double& value, bool writable_first) {
  if (std::isnan(value)) return ZYRAERR_INVALIDVALUE;
  if (is_ratio_access(id)) {
    if (value < 0) return ZYRAERR_INVALIDVALUE;
  } else {
    if (property.get_id() == prop_id::readout_speed) {
      if (value == readout_speed_fastest)
        value = property.get_max();
      else if (value == readout_speed_slowest)
        value = property.get_min();
    }
    if (!property.is_validvalue(value)) return ZYRAERR_INVALIDVALUE;
  }
  if (writable_first && !takes_values(property)) return ZYRAERR_NOTWRITABLE;
  if ((property.get_attribute() & access_flags) != access_flags) {
    int32_t status = 0;
    ZYRA_TRY(get_capturestatus(status, true));
    if (status == static_cast<int32_t>(capture_status::busy) && !property.get_attribute().has(prop_attr::busy_access))
      return ZYRAERR_BUSY;
    if (status == static_cast<int32_t>(capture_status::ready) && !property.get_attribute().has(prop_attr::ready_access))
      return ZYRAERR_NOTSTABLE;
  }
  return ZYRA_OK;
}

// The present value a set compares with; none when the property must be written anyway.
std::optional<double> viewbase::comparable_value(result& error, zyra_property& property, uint32_t id) {
  error = ZYRA_OK;
  if (!has_value(property) || is_volatile(property) || property.get_attribute().has(prop_attr::write_always) ||
      property.get_attribute2().has(prop_attr2::write_unchanged))
    return std::nullopt;
  const int32_t element = element_of(id);
  if (is_ratio_access(id)) return property.get_elementratio(element);
  if (is_per_view(property)) {
    const int32_t view = view_of(id);
    if (view == 0) {
      if (property.views_differ()) return std::nullopt;
      return property.get_elementvalue(element);
    }
    const zyra_property* copy = get_viewproperty(error, &property, view);
    if (copy == nullptr) return std::nullopt;
    return copy->get_elementvalue(element);
  }
  return property.get_elementvalue(element);
}

// The value the host asked for becomes the requested value, of the addressed view too.
void viewbase::record_requested(zyra_property& property, uint32_t id, double value) {
  if (property.is_locked()) return;
  property.set_aux_value(value);
  if (!is_per_view(property)) return;
  const int32_t view = view_of(id);
  const int32_t last = view == 0 && property.get_view_count() > 1 ? property.get_view_count() : view;
  for (int32_t v = view; v <= last; ++v) {
    result error;
    if (zyra_property* copy = get_viewproperty(error, &property, v); copy != nullptr) copy->set_aux_value(value);
  }
}

// A property whose device entry stands apart (orientation) is stored by the view itself; any
// other goes to the driver's setter.
result viewbase::write_checked_value(zyra_property& property, uint32_t id, double value) {
  if (has_separate_device_property(&property))
    return store_propertyvalue_checked(&property, id & (prop_id_bits::ratio_access | prop_id_bits::element), value);
  return set_propertyvalue(&property, id & prop_id_bits::setter_option, value);
}

result viewbase::prop_setvalue(uint32_t id, double value, int32_t option, bool all) {
  const counted_change change(*this);
  const uint32_t rounding = static_cast<uint32_t>(option) & lookup_option::direction_mask;
  if (rounding != 0 && rounding != value_rounding::nearest && rounding != value_rounding::nearest_single)
    return ZYRAERR_INVALIDPARAM;
  sync_lock lock(m_viewMutex);
  // A change group that a capture worker marked (the end of a calibration) is applied first, so
  // that the value is rounded and checked against the ranges that hold now.
  ZYRA_TRY(update_properties());
  if (rounding != 0) ZYRA_TRY(prop_queryvalue(id, value, static_cast<int32_t>(rounding), all));
  result found;
  zyra_property* property = lookup_property(found, id, 0, all, 0);
  if (property == nullptr) return found;
  ZYRA_TRY(check_settable(*property, id, value, false));
  if (is_volatile(*property)) ZYRA_TRY(read_propertyvalue(property, id));
  result compared;
  if (const std::optional<double> present = comparable_value(compared, *property, id); present && *present == value)
    return ZYRA_OK;
  ZYRA_TRY(compared);
  if (!takes_values(*property)) return ZYRAERR_NOTWRITABLE;
  ZYRA_TRY(write_checked_value(*property, id, value));
  if (!is_ratio_access(id) && !all) record_requested(*property, id, value);
  return ZYRA_OK;
}

result viewbase::prop_setgetvalue(uint32_t id, double& value, int32_t option, bool all) {
  const counted_change change(*this);
  if (option != 0) return ZYRAERR_INVALIDPARAM;
  sync_lock lock(m_viewMutex);
  ZYRA_TRY(update_properties());
  result found;
  zyra_property* property = lookup_property(found, id, 0, all, 0);
  if (property == nullptr) return found;
  double asked = value;
  ZYRA_TRY(check_settable(*property, id, asked, true));
  if (is_volatile(*property)) ZYRA_TRY(read_propertyvalue(property, id));
  result compared;
  if (const std::optional<double> present = comparable_value(compared, *property, id); present && *present == asked)
    return ZYRA_OK;  // the caller's value stays as it was
  ZYRA_TRY(compared);
  ZYRA_TRY(write_checked_value(*property, id, asked));
  if (!is_ratio_access(id)) record_requested(*property, id, asked);
  const zyra_property* current = property;
  if (is_per_view(*property) && view_of(id) > 0) {
    current = get_viewproperty(found, property, view_of(id));
    if (current == nullptr) return found;
  }
  value = is_ratio_access(id) ? current->get_elementratio(element_of(id)) : current->get_elementvalue(element_of(id));
  return ZYRA_OK;
}

// The base setter stores nothing: it records what the older calls report as changed. Each
// driver's setter stores its own, often rounded, value and raises its groups.
result viewbase::set_propertyvalue(zyra_property* property, uint32_t, double) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  m_changeFlags.fetch_or(legacy_change_flags(*property, m_properties, m_changeFlagMasks), std::memory_order_relaxed);
  return ZYRA_OK;
}

result viewbase::store_propertyvalue(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  property->set_value(value, static_cast<int32_t>(element & prop_id_bits::element), true);
  return ZYRA_OK;
}

// A store into a property whose device entry is separate (orientation support): binning and
// subarray values mark their groups and the subarray is sent at once; a refused subarray puts the
// old value back unless the driver keeps rejected values.
result viewbase::store_propertyvalue_checked(zyra_property* property, uint32_t element, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  const int32_t e = static_cast<int32_t>(element & prop_id_bits::element);
  const double old_value = property->get_elementvalue(e);
  const uint32_t id = catalogue_part(property->get_id());
  const bool binning_independent = device_whole(prop_index::binning_independent) == propvalue::off_on::on;
  const bool subarray_on = device_whole(prop_index::subarray_mode) == propvalue::off_on::on;
  uint32_t change_flags = 0;
  bool apply = false;
  if (id == prop_id::binning) {
    change_flags = m_changeFlagMasks.binning | binning_flags;
  } else if (id == prop_id::binning_horz || id == prop_id::binning_vert) {
    if (binning_independent) {
      change_flags = m_changeFlagMasks.binning | binning_flags;
      m_changes.raise(prop_group::image_format, prop_group::image_format | prop_group::subarray);
    }
  } else if (id == prop_id::subarray_hpos || id == prop_id::subarray_hsize || id == prop_id::subarray_vpos ||
             id == prop_id::subarray_vsize) {
    const bool horizontal = id == prop_id::subarray_hpos || id == prop_id::subarray_hsize;
    if (subarray_on) {
      change_flags =
          (horizontal ? m_changeFlagMasks.horizontalSubarray : m_changeFlagMasks.verticalSubarray) | subarray_flags;
      apply = true;
    }
    m_changes.raise(prop_group::image_format);
  }
  property->set_value(value, e);
  if (apply) {
    if (result sent = apply_subarray(); sent.failed()) {
      if (!m_captureFlags.has(capture_flag::keep_rejected_subarray)) {
        property->set_value(old_value, e);
        return sent;
      }
    }
  }
  m_changeFlags.fetch_or(change_flags, std::memory_order_relaxed);
  return ZYRA_OK;
}

int32_t viewbase::device_whole(uint32_t index) const {
  const zyra_property* property = m_properties.device(index);
  return property != nullptr && has_value(*property) ? property->get_int() : 0;
}

result viewbase::prop_commit(uint32_t id, bool) {
  sync_lock lock(m_viewMutex);
  return commit_listed(id);
}

result viewbase::commit_listed(uint32_t id) {
  result found;
  zyra_property* property = lookup_property(found, id, 0, true, 0);
  if (property == nullptr) return found;
  property->commit();
  m_properties.commit_elements(*property);
  return ZYRA_OK;
}

// The three line-rate properties describe one setting: after one is set, the other two take their
// present value as requested.
result viewbase::refresh_linerategroup(uint32_t id) {
  static constexpr uint32_t line_group[] = {prop_id::internal_line_rate, prop_id::internal_line_speed,
                                            prop_id::internal_line_interval};
  const uint32_t asked = catalogue_part(id);
  if (std::find(std::begin(line_group), std::end(line_group), asked) == std::end(line_group)) return ZYRA_OK;
  sync_lock lock(m_viewMutex);
  for (uint32_t other : line_group) {
    if (other == asked) continue;
    result found;
    zyra_property* property = lookup_property(found, other, 0, true, 0);
    if (property == nullptr) return found;
    record_requested(*property, other, property->get_elementvalue(0));
  }
  return ZYRA_OK;
}

// ---- Attributes, texts and names ----

result viewbase::prop_getattr(std::span<uint8_t> block, bool all) {
  const wire_block request(block);
  const int32_t option = request.get<int32_t>(attr_block::option);
  if (direction_of(option) != 0) return ZYRAERR_INVALIDPARAM;
  const uint32_t id = request.get<uint32_t>(offsetof(zyra_propattr, id));
  const uint32_t size = request.get<uint32_t>(offsetof(zyra_propattr, size));
  sync_lock lock(m_viewMutex);
  ZYRA_TRY(update_properties());
  result found;
  zyra_property* property = lookup_property(found, id, option, all, 0);
  if (property == nullptr) return found;
  int32_t element = 0;
  zyra_property* object = addressed_object(found, property, id, element);
  if (object == nullptr) return found;
  zyra_propattr record{};
  ZYRA_TRY(object->get_attr(record));
  record.size = ZYRA_PROPATTR_SIZE;
  record.id = static_cast<int32_t>(id);
  record.option = 0;
  record.reserved1 = 0;
  if (is_per_view(*property) && view_of(id) == 0) record.viewCount = property->get_view_count();
  const size_t room = std::min<size_t>(size, block.size());
  const size_t written = std::min<size_t>(room, sizeof record);
  std::memcpy(block.data(), &record, written);
  if (room > written) std::memset(block.data() + written, 0, room - written);
  return static_cast<int32_t>(written);
}

result viewbase::prop_getvaluetext(std::span<uint8_t> block, bool all) {
  if (block.size() < valuetext_block::least_size) return ZYRAERR_INVALIDPARAM;
  const wire_block request(block);
  const uint32_t id = request.get<uint32_t>(valuetext_block::id);
  const auto* value = request.get<const double*>(valuetext_block::value_pointer);
  auto* text = request.get<char*>(valuetext_block::text);
  const int32_t text_size = request.get<int32_t>(valuetext_block::text_size);
  if (value == nullptr || text == nullptr || text_size <= 0) return ZYRAERR_INVALIDPARAM;
  sync_lock lock(m_viewMutex);
  result found;
  const zyra_property* property = lookup_property(found, id, 0, all, 0);
  if (property == nullptr) return found;
  double asked = 0;
  std::memcpy(&asked, value, sizeof asked);  // the host's double need not be aligned
  return property->get_valuetext(asked, std::span<char>(text, static_cast<size_t>(text_size)));
}

result viewbase::prop_getname(std::span<uint8_t> block, bool all) {
  if (block.size() < name_block::least_size) return ZYRAERR_INVALIDPARAM;
  const wire_block request(block);
  if (request.get<int32_t>(name_block::must_be_zero) != 0) return ZYRAERR_INVALIDPARAM;
  const uint32_t id = request.get<uint32_t>(name_block::id);
  auto* text = request.get<char*>(name_block::text);
  const int32_t text_size = request.get<int32_t>(name_block::text_size);
  sync_lock lock(m_viewMutex);
  result found;
  const zyra_property* property = lookup_property(found, id, 0, all, 0);
  if (property == nullptr) return found;
  const std::string_view name = property->get_name();
  if (name.empty()) return ZYRAERR_UNREACH;
  if (text == nullptr || text_size <= 0) return ZYRA_OK;
  if (name.size() >= static_cast<size_t>(text_size)) {
    text[0] = '\0';  // a buffer too small for the name gets an empty text
    return ZYRA_OK;
  }
  std::memcpy(text, name.data(), name.size());
  text[name.size()] = '\0';
  return ZYRA_OK;
}

result viewbase::prop_getnextid(uint32_t id, uint32_t& next, int32_t option, bool all) {
  uint32_t word = static_cast<uint32_t>(option);
  if ((word & lookup_option::direction_mask) == 0) word |= lookup_option::next;
  uint32_t group = 0;
  uint32_t start = id;
  if (id >= diagnostic_ids_first && id <= diagnostic_ids_last) {
    group = static_cast<uint32_t>(prop_group::diagnostics);
    if (id == diagnostic_ids_first) start = 0;
  }
  result found;
  const zyra_property* property = find_property(found, start, static_cast<int32_t>(word), all, group);
  if (property == nullptr) return found;
  next = property->get_id();
  return ZYRA_OK;
}

result viewbase::access_extparam(std::span<uint8_t>, int32_t) { return ZYRAERR_UNKNOWNPARAMID; }
result viewbase::get_propertyarray(uint32_t, int32_t&, void*&, int32_t&) { return ZYRAERR_INVALIDPROPERTY; }
result viewbase::forward_propertyitem(uint32_t, void*) { return ZYRAERR_NOTSUPPORT; }

// ---- The effective-property list ----

result viewbase::init_propertylist() {
  sync_lock lock(m_viewMutex);
  m_opening = false;
  std::vector<effective_entry> listed;
  for (size_t index = 0; index < property_slot_count; ++index) {
    zyra_property* property = m_properties.device(index);
    if (property == nullptr) continue;
    property->commit();
    m_properties.commit_elements(*property);
    if (property->is_readable() || property->is_writable())
      listed.push_back({.id = static_cast<int32_t>(property->get_id()), .index = static_cast<int32_t>(index)});
  }
  m_effective.assign(std::move(listed));
  strip_listed_array_names();
  const zyra_property* bits = m_properties.device(prop_index::bit_per_channel);
  const double most_bits = bits != nullptr ? bits->get_max() : 0;
  m_displayTableValid = false;
  m_bitsInputLow = 0;
  m_bitsInputHigh = most_bits >= 1 && most_bits <= 30 ? (1 << static_cast<int32_t>(most_bits)) - 1 : 0;
  return ZYRA_OK;
}

// Array elements that drivers did not mark as part of a family show as plain properties.
void viewbase::strip_listed_array_names() {
  std::vector<zyra_property*> listed;
  listed.reserve(m_effective.size());
  for (const effective_entry& entry : m_effective)
    listed.push_back(m_properties.device(static_cast<size_t>(entry.index)));
  property_table::strip_array_names(listed);
}

// ---- Per-view copies and all-views services ----

zyra_property* viewbase::new_viewproperty(int32_t entry, const zyra_property& source) {
  if (entry < 0 || static_cast<size_t>(entry) >= view_copy_count) return nullptr;
  std::unique_ptr<zyra_property> copy = new_empty_propcmd();
  copy->assign(source);
  copy->mark_viewcopy(entry);
  zyra_property* kept = copy.get();
  m_properties.set_view_copy(static_cast<size_t>(entry), std::move(copy));
  return kept;
}

// Views 1 to n of a per-view property; none for any other.
std::vector<zyra_property*> viewbase::view_objects(zyra_property& property) {
  std::vector<zyra_property*> views;
  for (int32_t v = 1; v <= property.get_view_count(); ++v) {
    result error;
    if (zyra_property* copy = get_viewproperty(error, &property, v); copy != nullptr) views.push_back(copy);
  }
  return views;
}

void viewbase::set_attribute_allviews(zyra_property* property, uint32_t bits, bool clear_access, bool clear_busy) {
  if (property == nullptr) return;
  flags<prop_attr> added = flags<prop_attr>::from_word(bits);
  if (property->get_view_count() > 0) added |= prop_attr::has_views;
  auto add_to = [&](zyra_property& object) {
    object.add_attribute(added);
    if (clear_access) object.clear_accessflags();
    if (clear_busy) object.clear_busyflag();
  };
  add_to(*property);
  for (zyra_property* view : view_objects(*property)) add_to(*view);
}

void viewbase::set_attribute2_allviews(zyra_property* property, uint32_t bits) {
  if (property == nullptr) return;
  const flags<prop_attr2> added = flags<prop_attr2>::from_word(bits);
  property->change_attribute2(added, {});
  for (zyra_property* view : view_objects(*property)) view->change_attribute2(added, {});
}

// A property without a default yet also starts with it as its value and, unless locked, as its
// requested value.
void viewbase::set_default_allviews(zyra_property* property, double value) {
  if (property == nullptr) return;
  auto set_on = [value](zyra_property& object) {
    const bool first_default = !object.has_default();
    object.set_default(value);
    if (!first_default) return;
    object.set_value(value);
    if (!object.is_locked()) object.set_aux_value(value);
  };
  set_on(*property);
  for (zyra_property* view : view_objects(*property)) set_on(*view);
}

// TRIGGER SOURCE is re-read while an external start trigger may change it.
result viewbase::update_triggersource_volatile() {
  zyra_property* source = m_properties.device(prop_index::trigger_source);
  if (source == nullptr) return ZYRA_OK;
  const int32_t value = device_whole(prop_index::trigger_source);
  const bool volatile_now = value != propvalue::trigger_source::internal &&
                            value != propvalue::trigger_source::master_pulse &&
                            device_whole(prop_index::trigger_mode) == propvalue::trigger_mode::start;
  set_volatile(*source, volatile_now);
  return ZYRA_OK;
}

result viewbase::update_masterpulse_volatile() {
  zyra_property* mode = m_properties.device(prop_index::master_pulse_mode);
  if (mode == nullptr || !has_value(*mode)) return ZYRA_OK;
  const bool volatile_now = device_whole(prop_index::trigger_source) == propvalue::trigger_source::master_pulse &&
                            device_whole(prop_index::master_pulse_mode) == propvalue::master_pulse_mode::start;
  set_volatile(*mode, volatile_now);
  return ZYRA_OK;
}

void viewbase::set_volatile(zyra_property& property, bool on) {
  if (on)
    property.add_attribute(prop_attr::is_volatile);
  else
    property.remove_attribute(prop_attr::is_volatile);
}

// ---- Tagged caller blocks ----

// A caller block tagged "VTRI": its error word, when the block says it carries one.
result viewbase::check_frameheader(std::span<const uint8_t> block, bool strict) {
  constexpr int32_t untagged = static_cast<int32_t>(0x91000000u);
  constexpr int32_t flagged = static_cast<int32_t>(0x91000001u);
  constexpr int32_t device_error_base = static_cast<int32_t>(0x91010000u);
  result answer = ZYRA_OK;
  if (!has_reduced_tag(block)) {
    if (strict) return ZYRAERR_BLOCKTAG;
    answer = untagged;
  } else if (const reduced_block_header header = read_reduced_header(block); header.error_word != 0) {
    answer = header.kind == reduced_kind_image ? device_error_base + header.error_detail : flagged;
  }
  if (!strict) return answer;
  return answer.failed() ? result{ZYRAERR_BLOCKERROR} : result{ZYRA_OK};
}

// ---- Services of the property table ----

result viewbase::build_property_table() {
  m_properties.build([this] { return new_empty_propcmd(); });
  return ZYRA_OK;
}

result viewbase::apply_backfocus_banks() {
  sync_lock lock(m_viewMutex);
  apply_backfocus_texts(m_properties, reload_backfocus_banks());
  return ZYRA_OK;
}

void viewbase::clear_busyflag_if_writable(zyra_property* property) {
  if (property != nullptr && property->is_writable()) property->clear_busyflag();
}

// While opening, or without a readable SENSOR MODE, the driver's cached mode.
int32_t viewbase::get_sensor_mode() {
  const zyra_property* mode = m_properties.device(prop_index::sensor_mode);
  if (m_opening || mode == nullptr || !mode->is_readable()) return m_driverWord;
  return mode->get_int();
}

bool viewbase::is_edge_or_level_trigger() { return zyra::is_edge_or_level_trigger(read_trigger_setting(m_properties)); }
bool viewbase::is_syncreadout_or_start_trigger() {
  return zyra::is_syncreadout_or_start_trigger(read_trigger_setting(m_properties));
}
bool viewbase::is_trigger_combination_valid() {
  return zyra::is_trigger_combination_valid(read_trigger_setting(m_properties), is_sensormode_roiswitching());
}

result viewbase::copy_supported_codes(std::span<int32_t> codes) const {
  const size_t n = std::min(codes.size(), m_extCodes.size());
  std::copy_n(m_extCodes.begin(), n, codes.begin());
  return ZYRA_OK;
}
void viewbase::count_supported_codes(int32_t& count) const { count = static_cast<int32_t>(m_extCodes.size()); }

}  // namespace zyra
