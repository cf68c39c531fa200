// The frame bundle group of every IIDC2 view: the camera delivers several consecutive frames as one
// transfer. Its number is written to the camera only while bundling is on and kept as the host's
// last request while it is off; the row and step bytes tell a host how to walk a bundle.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "frames/image_format.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "viewcore/view_base.h"
#include "zyra/errors.h"

namespace zyra {

struct framebundle_group {
  viewbase& view;
  iidc2regmap& regmap;
  zyra_property& mode;       // FRAMEBUNDLE MODE
  zyra_property& number;     // FRAMEBUNDLE NUMBER
  zyra_property& rowBytes;   // FRAMEBUNDLE ROWBYTES
  zyra_property& stepBytes;  // FRAMEBUNDLE FRAME STEP BYTES
};
framebundle_group framebundle_group_of(viewbase& view, iidc2regmap& regmap);

// The fewest frames a bundle holds.
inline constexpr int32_t framebundle_least_frames = 2;

// Groups that follow a change of FRAMEBUNDLE MODE: the geometry, the timing, the orientation and
// the trigger.
inline constexpr flags<prop_group> framebundle_mode_groups =
    prop_group::image_format | prop_group::timing | prop_group::output_data | prop_group::trigger;

// What a link does differently when the host sets the group.
struct framebundle_rules {
  bool onMeansOn = false;       // only ON switches bundles on; else anything but OFF does
  bool grabberBundles = false;  // the grabber bundles the frames: FRAME BUNDLE NUMBER is not written
  int32_t otherPropertyCode = ZYRAERR_NOTSUPPORT;
};

// FRAMEBUNDLE MODE or FRAMEBUNDLE NUMBER.
result set_framebundle_group_property(const framebundle_group& group, zyra_property& property, double value,
                                      const framebundle_rules& rules = {});
// FRAMEBUNDLE NUMBER's range from 2 up to the camera's largest, or `limit` frames where fewer
// than that fit (0: no limit); a camera that bundles fewer than two frames cannot switch it on.
void publish_framebundle_number(const framebundle_group& group, int32_t limit);

// Bytes of one row of the bundle and from one frame of it to the next.
struct framebundle_steps {
  int64_t rowBytes = 0;
  int64_t stepBytes = 0;
};
framebundle_steps framebundle_steps_of(const imageformat& format, int64_t width, int64_t height, int64_t extraBytes);
void publish_framebundle_steps(const framebundle_group& group, const framebundle_steps& steps);
// The row and step bytes as values, where the host may read them.
void show_framebundle_steps(const framebundle_group& group, const framebundle_steps& steps);
// Outside capture: the mode and the number as the camera holds them (the host's request while off),
// and the row and step bytes.
void read_framebundle_values(const framebundle_group& group, const framebundle_steps& steps);

}  // namespace zyra
