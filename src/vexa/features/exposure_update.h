// The exposure group: EXPOSURE TIME, per element on the three-colour models and per view on the
// split-frame models, and EXPOSURE TIME CONTROL. The update takes range and default from the timing
// model and shows the exposure that the camera's commands give; the set turns a time into whatever
// form the present exposure kind sends (exposure_set.h).
#pragma once

#include "base/result.h"
#include "vexa/driver/group_context.h"

namespace zyra {

// Above this the grabbers that announce it cannot time an exposure, in seconds.
inline constexpr double k_grabber_exposure_limit = 2100.0;

class exposure_group final : public feature_group {
 public:
  explicit exposure_group(const group_context& context) : m_context(context) {}
  result update(const group_changes& changes) override;
  result set(zyra_property& property, int32_t option, double value) override;
  // Exposure values are refreshed only by the updates.
  result read(zyra_property&, int32_t) override { return ZYRAERR_NOTIMPLEMENT; }

 private:
  group_context m_context;
};

// The exposure in force: the fixed frame interval where the grabber times the exposure, else what
// the timing model reads back from the exposure commands.
bool exposure_in_force(const vexa_camstate& camera, double& seconds);

// The two views' exposures into the per-view copies: view 1, view 2, and both as the longer, marked
// when they differ. EXPOSURE TIME takes view 1's when `main` is given and the two agree.
void show_view_exposures(const view_copies& copies, const dual_exposure& both, zyra_property* main);

// The line period of a line-rate camera: the exposure over the sensor's lines, plus the window's
// offset and width while the camera reads them.
double line_period_of(const vexa_camstate& camera, double exposure);

// Where the grabber announces it, the exposure range stops at k_grabber_exposure_limit.
double limited_exposure_max(const group_context& context, double max);

}  // namespace zyra
