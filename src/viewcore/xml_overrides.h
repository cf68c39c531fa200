// Property overrides from the site's XML file: for named properties a new default, range or list
// of allowed values, and a lock that makes the value constant. A view applies them at the end of
// open, before its properties take their defaults, and keeps the attributes in force afterwards:
// a group update that publishes the camera's own range or default again is followed by the
// override's. Nothing here is reported, a missing or malformed override is skipped.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zyra {

class qXml;
class zyra_property;

// Where the overrides of an action apply: the action's condition names these points.
inline constexpr std::string_view open_override_point = "zyra_open()|zyradev_open()";

// What the overrides need of the view.
class override_target {
 public:
  virtual ~override_target() = default;
  // The effective property of this name, letter case aside; null when the camera has none.
  virtual zyra_property* find_propertybyname(std::string_view name) = 0;
  // Sets the value as the module's own request, so that the device is told, and reads back what
  // the device took.
  virtual result prop_setgetvalue(zyra_property& property, double& value) = 0;
};

struct kept_override;

// The overrides an open applied, with the default each property took, so that they outlast the
// group updates that rewrite the same attributes.
class kept_overrides {
 public:
  kept_overrides();
  kept_overrides(kept_overrides&&) noexcept;
  kept_overrides& operator=(kept_overrides&&) noexcept;
  ~kept_overrides();

  bool empty() const { return m_kept.empty(); }
  // Puts the overridden defaults, ranges, allowed values and locks back where an update has
  // rewritten them; the values stay as they are.
  void reapply(override_target& view) const;

 private:
  friend kept_overrides apply_propertyoverrides(const qXml&, std::string_view, override_target&);
  std::vector<kept_override> m_kept;
};

// Applies every action of the document whose condition names one of the "|"-separated points, and
// answers what must be kept in force.
kept_overrides apply_propertyoverrides(const qXml& document, std::string_view point, override_target& view);

}  // namespace zyra
