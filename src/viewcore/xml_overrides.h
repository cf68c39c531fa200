// Property overrides from the site's XML file: for named properties a new default, range or list
// of allowed values, and a lock that makes the value constant. A view applies them once, at the
// end of open, before its properties take their defaults; nothing here is reported, a missing or
// malformed override is skipped.
#pragma once

#include <string_view>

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

// Applies every action of the document whose condition names one of the "|"-separated points.
void apply_propertyoverrides(const qXml& document, std::string_view point, override_target& view);

}  // namespace zyra
