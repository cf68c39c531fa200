// A property object: what the module knows of one camera feature of one view. Its identity, its
// attribute words (type, access, range, step, default and behaviour), its value and element values,
// its allowed values and texts, the value the host last asked for, and a committed snapshot that
// tells whether anything changed since the host last looked.
//
// Property objects hold no lock: every access runs under the owning view's mutex, or while the
// view is built and opened.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "base/int_set.h"
#include "base/result.h"
#include "viewcore/property_ids.h"
#include "viewcore/value_texts.h"
#include "zyra/propattr.h"

namespace zyra {

// Attribute word. The low nibble is the value type (`prop_type`); bits not named here are set and
// read by drivers.
enum class prop_attr : uint32_t {
  type_mask = 0x0000000F,
  effective = 0x00000200,     // takes effect in the current mode; only while not suspended
  write_always = 0x00000400,  // written to the device even when the value is unchanged
  busy_access = 0x00001000,   // may be written while capture runs
  ready_access = 0x00002000,  // may be written while capture is prepared, not running
  not_fixed = 0x00004000,     // set by some drivers on readable properties
  has_views = 0x00008000,     // has per-view copies
  readable = 0x00010000,
  writable = 0x00020000,
  is_volatile = 0x00080000,     // the device may change the value itself; re-read before reporting
  follows_ratios = 0x00100000,  // element values follow the value through their ratios
  needs_device = 0x00200000,    // writing needs a ready device connection
  irregular = 0x00400000,       // the allowed values are no even grid; stepping is refused
  round_up = 0x00800000,        // any value is accepted and rounded up onto the grid
  multi_element = 0x08000000,   // attribute record only: more than one element
  has_texts = 0x10000000,
  has_default = 0x20000000,
  has_step = 0x40000000,
  has_range = 0x80000000,
};
ZYRA_FLAG_ENUM(prop_attr);

inline constexpr flags<prop_attr> access_flags = prop_attr::busy_access | prop_attr::ready_access;
// Added by every `set_attribute`: a property is effective and settable in both capture states
// unless a driver withdraws it afterwards.
inline constexpr flags<prop_attr> set_attribute_defaults =
    prop_attr::effective | prop_attr::busy_access | prop_attr::ready_access;

// Second attribute word.
enum class prop_attr2 : uint32_t {
  driver_mark = 0x00000001,
  per_view_bytes = 0x00000004,    // a per-view copy of a byte size: each view counts its own bytes
  view_elements = 0x00040000,     // the elements are separate per-view objects (`elements()`)
  locked = 0x00080000,            // made constant by an override: value, range, default and writability stay
  hidden = 0x00200000,            // hidden from the host's enumeration
  grid_from_zero = 0x00800000,    // the validity grid is anchored at 0 instead of the minimum
  no_clamp = 0x01000000,          // element values are not clamped to the range
  single_precision = 0x02000000,  // stepping and rounding in single precision
  array_further = 0x04000000,     // further elements of an array family: listed only on request
  array_first = 0x08000000,       // first element of an array family
  array_count = 0x10000000,       // the count property of an array family; passed to the host
  write_unchanged = 0x20000000,   // written even when the value is unchanged
  suspended = 0x80000000,         // effectiveness suspended
};
ZYRA_FLAG_ENUM(prop_attr2);

// Extra flags of the per-view bookkeeping.
enum class prop_extra : uint32_t {
  has_ratios = 0x1,  // element ratios present
  view_copy = 0x2,   // a per-view copy: `view_slot()` is valid
  two_views = 0x4,
  views_differ = 0x8,  // the views hold different values; reading view 0 answers ZYRAERR_VALUEBYVIEW
};
ZYRA_FLAG_ENUM(prop_extra);

class zyra_property;

// The attribute block: what `commit` snapshots and `assign` copies.
struct prop_attributes {
  flags<prop_attr> m_attr;
  flags<prop_attr2> m_attr2;
  double m_value = 0;  // element 0
  double m_min = 0;
  double m_max = 0;
  double m_step = 0;
  double m_default = 0;
  flags<prop_extra> m_extra;
  int32_t m_elementCount = 0;           // 0 when the property has no elements (below 2)
  std::vector<double> m_elementValues;  // count + 1 entries; entry 0 holds no element
  std::vector<double> m_elementRatios;  // count + 1 entries, only with has_ratios
  double m_requested = 0;               // the value the host last asked for
  int32_t m_viewSlot = 0;               // first per-view copy in the view's copy area
  int32_t m_viewCount = 0;
  intset m_valueList;  // allowed whole values
};

class zyra_property : protected prop_attributes {
 public:
  zyra_property() = default;
  zyra_property(const zyra_property& other);
  zyra_property& operator=(const zyra_property&) = delete;
  virtual ~zyra_property() = default;

  // Identity.
  void describe(std::string_view name, prop_group group, uint32_t id, int32_t level, flags<prop_attr> attr,
                prop_unit unit, const valuetext_table* texts);
  uint32_t get_id() const { return m_id; }
  // The name is not always terminated where it ends: an array name cut at "[" is shorter than the
  // text it points into.
  std::string_view get_name() const { return m_name; }
  prop_group get_group() const { return m_group; }
  prop_unit get_unit() const { return m_unit; }
  int32_t get_level() const { return m_level; }
  void set_level(int32_t level) { m_level = level; }
  const valuetext_table* get_valuetexts() const { return m_valueTexts; }
  void set_valuetexts(const valuetext_table* texts);

  // Array information of an array element: the count property, element 0 and the id step.
  void set_arrayinfo(uint32_t countPropId, uint32_t baseId, uint32_t idStep);
  uint32_t get_countpropid() const { return m_countPropId; }
  uint32_t get_arraybaseid() const { return m_arrayBaseId; }
  uint32_t get_elementidstep() const { return m_elementIdStep; }
  // Forgets the array information and cuts the name at its first "[".
  void strip_arrayname();

  // Copies identity, attribute block, committed block, element objects and level; not the value
  // texts and not the value lists.
  virtual void assign(const zyra_property& other);
  // Offsets 16 to 87 of the host's record; the view fills the rest.
  virtual result get_attr(zyra_propattr& record) const;

  // Snapshot for change detection.
  virtual bool is_changed() const;
  virtual void commit();
  // Every part of the committed copy that is read back equals the present state.
  bool matches_committed() const;

  // Attribute words.
  flags<prop_attr> get_attribute() const { return m_attr; }
  flags<prop_attr2> get_attribute2() const { return m_attr2; }
  prop_type get_type() const { return static_cast<prop_type>((m_attr & prop_attr::type_mask).value()); }
  void set_type(prop_type type);
  virtual flags<prop_attr> set_attribute(flags<prop_attr> word);
  void change_attribute2(flags<prop_attr2> set, flags<prop_attr2> clear);
  void clear_accessflags() { m_attr &= ~access_flags; }
  void clear_busyflag() { m_attr.clear(prop_attr::busy_access); }
  // Adds the bits (never writable on a locked property); answers whether the property is locked.
  bool add_attribute(flags<prop_attr> bits);
  void remove_attribute(flags<prop_attr> bits) { m_attr &= ~bits; }
  void set_effective(bool on) { m_attr.set(prop_attr::effective, on); }
  // Suspends or restores effectiveness; answers the other bits of the second word.
  uint32_t set_attribute2_high(bool on);
  bool is_readable() const { return m_attr.has(prop_attr::readable); }
  bool is_writable() const { return m_attr.has(prop_attr::writable); }
  bool is_locked() const { return m_attr2.has(prop_attr2::locked); }
  bool has_range() const { return m_attr.has(prop_attr::has_range); }
  // A range whose minimum passes its maximum: no value lies in it.
  bool is_range_unmet() const { return has_range() && m_min > m_max; }
  // Effective in the current mode and not suspended.
  bool is_effective() const;
  void disable_range_clamp() { m_attr2.set(prop_attr2::no_clamp); }
  void set_alwayswrite() { m_attr2.set(prop_attr2::write_unchanged); }
  void hide() { m_attr2.set(prop_attr2::hidden); }

  // Capture-time access that a driver withdraws for a while and gives back.
  void suspend_busyaccess();
  void restore_busyaccess();

  // Values. The "value" of a property is element 0, clamped to the range.
  double get_value() const { return m_value; }
  virtual double get_elementvalue(int32_t element) const;
  // The value, truncated to a whole number.
  int32_t get_int() const;
  double get_committed_elementvalue(int32_t element) const;
  double get_elementratio(int32_t element) const;
  // Stores a value, rounded first for auto-rounding properties; nothing happens on a locked
  // property unless `force` is set, or for an element outside 0 to the count.
  virtual void set_value(double x, int32_t element = 0, bool force = false);
  void set_elementratio(double ratio, int32_t element, bool force = false);
  virtual bool is_validvalue(double x) const;
  // Moves `x` by n valid values (n = 0 only snaps it onto the allowed values); false leaves no
  // promise on `x`.
  virtual bool step_value(double& x, int32_t n) const;
  // The value's text into `buffer` (an empty text when it does not fit).
  virtual result get_valuetext(double x, std::span<char> buffer) const;
  // The value of a value text, letter case aside; for a numbers-only property the whole number at
  // the start of the text. None without texts or for a text not in the table.
  std::optional<double> value_from_text(std::string_view text) const;

  // Elements.
  bool has_elements() const { return m_elementCount > 1; }
  int32_t get_elementcount() const { return m_elementCount > 1 ? m_elementCount : 0; }
  // Element 0, the whole property, or one of its elements.
  bool has_element(int32_t element) const { return element == 0 || (element >= 1 && element <= get_elementcount()); }
  void set_elementcount(int32_t n);
  // The per-view element objects of an array property (owned by the view).
  std::span<const std::unique_ptr<zyra_property>> elements() const { return m_elements; }
  void set_elements(std::span<const std::unique_ptr<zyra_property>> elements) { m_elements = elements; }

  // Default.
  virtual void set_default(double x);
  double get_default() const { return m_default; }
  bool has_default() const { return m_attr.has(prop_attr::has_default); }
  void clear_default();

  // Range and allowed values.
  double get_min() const { return m_min; }
  double get_max() const { return m_max; }
  double get_step() const { return m_step; }
  void set_min(double x);
  void set_step(double step) { m_step = step; }
  virtual void set_range(double min, double max, double step);
  void set_rangenostep(double min, double max);
  void set_longrange(int32_t min, int32_t max, int32_t step);
  std::span<const int32_t> get_valuelist() const { return m_valueList.values(); }
  virtual void clear_valuelist();
  void add_listvalue(int32_t v);
  void add_modevalue(int32_t v);
  void set_valuelist(std::span<const int32_t> values);

  // The value the host last asked for (or the default taken at open).
  double get_aux_value() const { return m_requested; }
  void set_aux_value(double x, bool force = false);

  // Per-view bookkeeping.
  int32_t get_view_count() const { return m_viewCount; }
  int32_t get_view_slot() const { return m_viewSlot; }
  bool is_viewcopy() const { return m_extra.has(prop_extra::view_copy); }
  bool views_differ() const { return m_extra.has(prop_extra::views_differ); }
  void set_extra_flag(bool differ) { m_extra.set(prop_extra::views_differ, differ); }
  void mark_viewcopy(int32_t slot);
  void enable_twoviews(bool on);

  // Related ids that the view's lookup follows.
  void set_relatedids(std::vector<int32_t> ids) { m_relatedIds = std::move(ids); }
  int32_t get_relatedid(size_t k) const { return k < m_relatedIds.size() ? m_relatedIds[k] : -1; }
  // A further list kept for drivers.
  std::vector<int32_t>& extra_list() { return m_extraList; }

  // Copies the range, attribute words, default, array information, element values, requested
  // value, per-view bookkeeping and value list of `other`; its value too with `withValue`.
  void copy_attributes(const zyra_property& other, bool withValue);
  // Applies an override record; true when anything changed.
  bool apply_settings(const class propertysettings& settings);
  // What the combined view takes of one of its halves.
  void merge_from(const zyra_property& other, bool markViews);
  void intersect_range(const zyra_property& other);

 protected:
  double clamp(double x) const;
  double round_onto_grid(double x) const;
  void store_value(double x, int32_t element);
  // Range setters store nothing on a locked property.
  void store_range(double min, double max, double step, flags<prop_attr> marks);
  void resize_elements(int32_t n, bool withRatios);

  const valuetext_table* m_valueTexts = nullptr;
  prop_group m_group{};
  uint32_t m_id = 0;
  prop_unit m_unit = prop_unit::none;
  std::string_view m_name;
  uint32_t m_countPropId = 0;
  uint32_t m_arrayBaseId = 0;
  uint32_t m_elementIdStep = 0;
  prop_attributes m_committed;
  std::vector<int32_t> m_extraList;
  std::vector<int32_t> m_relatedIds;
  std::span<const std::unique_ptr<zyra_property>> m_elements;
  bool m_busyAccessSuspended = false;
  int32_t m_level = prop_level_undescribed;
};

// The object every view creates by default for a catalogue row.
class zyra_propcmd : public zyra_property {
 public:
  zyra_propcmd() = default;
  explicit zyra_propcmd(const zyra_property& other) : zyra_property(other) {}
};

// A property whose allowed values are an explicit list of reals.
class zyra_property_w_valuetable : public zyra_property {
 public:
  zyra_property_w_valuetable() = default;
  // A copy of `property` that also allows the fixed pixel clocks.
  static std::unique_ptr<zyra_property_w_valuetable> clone_from(const zyra_property& property);
  void add_fixedvalues();
  void set_valuetable(std::vector<double> values);
  std::span<const double> get_valuetable() const { return m_table; }

  bool is_changed() const override;
  void commit() override;
  void clear_valuelist() override;
  bool is_validvalue(double x) const override;
  bool step_value(double& x, int32_t n) const override;

 private:
  std::vector<double> m_table;  // ascending, no duplicates
  std::vector<double> m_committedTable;
};

// An override record a driver builds and applies to other properties: which of attribute word,
// range and default it sets.
enum class settings_part : uint32_t { attribute = 0x1, range = 0x2, defaults = 0x4 };
ZYRA_FLAG_ENUM(settings_part);

class propertysettings : public zyra_property {
 public:
  propertysettings();
  flags<prop_attr> set_attribute(flags<prop_attr> word) override;
  void set_range(double min, double max, double step) override;
  void set_default(double x) override;
  flags<settings_part> parts() const { return m_parts; }

 private:
  flags<settings_part> m_parts;
};

}  // namespace zyra
