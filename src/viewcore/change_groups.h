// Change groups: which feature groups of a view have values or attributes out of date, and the
// change flags that the older host calls read. Whoever changes a property raises its group and
// every group that depends on it; the view's update brings the raised groups up to date under the
// view mutex. Raising and taking bits are atomic, so a set on one host thread loses no bit while
// another thread applies changes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "base/flags.h"
#include "base/result.h"
#include "viewcore/property_ids.h"

namespace zyra {

class property_table;
class zyra_property;

// Groups whose values (`values`) and attributes (`attributes`) must be brought up to date.
struct group_changes {
  flags<prop_group> values;
  flags<prop_group> attributes;
};

// What had counted at one moment: the view's change count and the raises of its groups. Equal
// marks tell that nothing has changed in between.
struct change_marks {
  uint64_t changes = 0;
  uint32_t raises = 0;
  bool operator==(const change_marks&) const = default;
};

class change_groups {
 public:
  // Values and attributes of the same groups.
  void raise(flags<prop_group> groups) { raise(groups, groups); }
  void raise(flags<prop_group> values, flags<prop_group> attributes);
  // Both masks, cleared; every group while the view is opening.
  group_changes take(bool opening);
  group_changes peek() const;
  // How many raises there have been: an updater that keeps what it worked out can tell that
  // nothing at all has changed since.
  uint32_t raise_count() const { return m_raiseCount.load(); }

  // While the device table is split for orientation, what the driver's updaters brought up to
  // date is still to be carried to the host table.
  void collect_pending();
  // The pending groups, cleared.
  group_changes take_pending();

  // Every group starts out of date, so the first update brings all of them up to date.
  std::atomic<uint32_t> m_changedMask1{every_prop_group.value()};
  std::atomic<uint32_t> m_changedMask2{every_prop_group.value()};
  std::atomic<uint32_t> m_pendingMask1{every_prop_group.value()};
  std::atomic<uint32_t> m_pendingMask2{every_prop_group.value()};
  std::atomic<uint32_t> m_raiseCount{0};
};

// Change flags of the older host calls: what a set property means to a host that asks what
// changed.
enum class legacy_change : uint32_t {
  binning = 0x01,
  image_region = 0x02,  // subarray, regions and orientation
  pixel_format = 0x04,
  exposure = 0x10,
  trigger = 0x20,
  bit_depth = 0x40,
  image_size = 0x80,
};
ZYRA_FLAG_ENUM(legacy_change);

// Flag words a driver supplies for the families whose legacy changes it decides itself.
struct legacy_change_words {
  uint32_t readoutSpeed = 0;
  uint32_t sensorMode = 0;
  uint32_t binning = 0;
  uint32_t horizontalSubarray = 0;
  uint32_t verticalSubarray = 0;
};

// The change flags of setting `property`, read against the device objects of "BINNING
// INDEPENDENT" and "SUBARRAY MODE".
uint32_t legacy_change_flags(const zyra_property& property, const property_table& table,
                             const legacy_change_words& words);

// The steps of a view's update that belong to the view and its driver.
class change_applier {
 public:
  virtual ~change_applier() = default;
  virtual void build_viewproperties() = 0;
  virtual bool is_table_split() const = 0;
  virtual result update_changedgroups() = 0;
  virtual void sync_host_subarray(bool attributes, bool values) = 0;
  virtual void sync_host_imageformat(bool attributes, bool values) = 0;
};

// What an update carries besides the masks.
struct update_state {
  bool m_keepHostImage = false;  // skip the forced image-format refresh of the next update
  bool m_updateMark = false;     // copy every separate device object into its host object
  bool m_updateEnable = true;    // build the per-view properties first
};

// One update of a view: runs the driver's group updaters and, while the device table is split,
// carries subarray and image format to the host table; the image-format values every time, unless
// the driver has just written the host's image values itself. A failure of the updaters is answered
// unchanged and leaves the pending groups for the next update. The caller holds the view mutex.
result apply_property_changes(change_groups& changes, update_state& state, property_table& table,
                              change_applier& applier);
// The carry step alone: only the pending groups, with no forced image-format refresh.
void carry_pending_geometry(change_groups& changes, change_applier& applier);

}  // namespace zyra
