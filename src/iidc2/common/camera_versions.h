// The version checks both generations of IIDC2 views make at open: the module version the camera
// requires, and the device-limited version a model is told to run as. Both read the camera's string
// features straight from their data areas; a read that fails is kept as the map's last error and
// lets the open go on.
#pragma once

#include <span>
#include <string_view>

#include "base/result.h"
#include "bridge/grab_object.h"
#include "iidc2/regmap/register_map.h"

namespace zyra {

class viewbase;

// Reads a string feature's data area into a text; false when the feature is not a readable text of
// at most a buffer's length, or the read failed.
bool read_camera_text(iidc2regmap& regmap, grabbase3& grabber, feature_id id, std::span<char> text);

// ZYRAERR_RUNTIMEVERSION when the camera's MINIMUM ZYRA VERSION is newer than the module; an
// unreadable text or "00.00.0000" asks for nothing.
result check_required_version(iidc2regmap& regmap, grabbase3& grabber, viewbase& view);

// What a view's limited-version check works on, and where the generations differ.
struct limited_version_check {
  iidc2regmap& regmap;
  grabbase3& grabber;
  std::string_view cameraVersion;
  std::span<const char* const> newestFirst;  // the versions the view's models may be told
  bool digitVersionsOnly = false;            // a camera version that begins with no digit is left alone
};

// Tells the camera the first listed version its firmware reaches, unless it already runs as that
// one: ZYRAERR_CAMERAWRITEFAIL when it cannot be written, ZYRAERR_FIRMWARELEVEL when the camera
// does not take it; once taken, every feature is loaded again.
result apply_limited_version(const limited_version_check& check);

}  // namespace zyra
