// The master pulse group of every IIDC2 view: the camera's own pulse generator, which can serve as
// trigger source. Both generations write its mode, its synchronous channel and its burst count
// alike and show its choices and effective marks alike; what differs is named by the caller.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"
#include "iidc2/regmap/register_map.h"
#include "viewcore/property.h"
#include "viewcore/view_base.h"

namespace zyra {

// The view, its register map and the group's four properties.
struct masterpulse_group {
  viewbase& view;
  iidc2regmap& regmap;
  zyra_property& mode;
  zyra_property& source;
  zyra_property& interval;
  zyra_property& burst;
};

// The group of the view's own properties.
masterpulse_group masterpulse_group_of(viewbase& view, iidc2regmap& regmap);

// The synchronous channel's register-map type that MASTER PULSE TRIGGER SOURCE SOFTWARE writes:
// the plain software channel, or the camera's own software start.
namespace masterpulse_software_channel {
inline constexpr int32_t plain = 2;
inline constexpr int32_t own_start = 3;
}  // namespace masterpulse_software_channel

// MASTER PULSE MODE: CONTINUOUS, START or BURST; its volatile mark follows, and the trigger group
// with it.
result set_masterpulse_mode(const masterpulse_group& group, double value);
// MASTER PULSE TRIGGER SOURCE: EXTERNAL or SOFTWARE, written as `softwareChannel` for SOFTWARE.
result set_masterpulse_source(const masterpulse_group& group, double value, int32_t softwareChannel);
// MASTER PULSE BURST TIMES, a whole number of pulses.
result set_masterpulse_burst(const masterpulse_group& group, double value);

// The choices of the mode and the channel and the range of the burst count, as the camera offers
// them; `softwareCapBit` is the channel's capability bit that offers SOFTWARE.
void offer_masterpulse_choices(const masterpulse_group& group, uint32_t softwareCapBit);
// The interval's range in seconds, from `initial` or else from the camera's current interval; the
// shortest interval the camera takes, none without the feature.
std::optional<double> offer_masterpulse_interval(const masterpulse_group& group, std::optional<double> initial);
// The four values as the camera runs them; the channel's last register value shows as
// `lastChannelShowsAs`.
void read_masterpulse_values(const masterpulse_group& group, int32_t lastChannelShowsAs);
// Which of the four properties act while the trigger source is or is not MASTER PULSE.
void mark_masterpulse_effective(const masterpulse_group& group, bool pulsed);
// MASTER PULSE MODE as the camera runs it now. A pulse that runs continuously needs no re-read
// any more, and its channel no longer acts.
result reread_masterpulse_mode(const masterpulse_group& group);

}  // namespace zyra
