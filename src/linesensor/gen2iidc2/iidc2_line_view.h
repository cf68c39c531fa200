// The base of the line-sensor views that reach their camera through its IIDC2 register space, over
// a CoaXPress or a USB 3 link. It owns the view's register map, made in the first initialisation
// step, and reads, ranges and sets the camera's line interval, line rate and line speed, which
// both views' exposure and timing groups build on.
//
// Locks: the register map holds no lock; every call here runs under the view mutex that the core
// holds around property requests and group refreshes.
#pragma once

#include <cstdint>
#include <memory>

#include "base/result.h"
#include "iidc2/common/frame_footers.h"
#include "iidc2/regmap/register_map.h"
#include "linesensor/gen2base/line_view_base.h"
#include "linesensor/gen2iidc2/interval_grid.h"

namespace zyra {

// The lower and upper limit of a value with the step between allowed values.
struct line_limits {
  double minimum = 0;
  double maximum = 0;
  double step = 0;
};

class viewxline2iidc2 : public viewxline2base {
 public:
  ~viewxline2iidc2() override;

  // The limits of the interval at which frames follow each other: in line and TDI mode the line
  // interval over a whole bundle of lines (and the lines averaged into one), in area mode the
  // camera's frame interval as last loaded. None when the camera gives no such range.
  virtual std::optional<line_limits> get_lineinterval_limits();
  // The current interval between frames, in the same terms.
  virtual std::optional<double> get_lineinterval_effective();

  // The camera's own ranges, reloaded first; none unless the feature is present and numeric.
  virtual std::optional<line_limits> get_linerate_range();
  virtual std::optional<line_limits> get_lineinterval_range();
  virtual std::optional<line_limits> get_linespeed_range();
  // The current values read from the camera.
  virtual std::optional<double> get_linerate();
  virtual std::optional<double> get_lineinterval();
  virtual std::optional<double> get_linespeed();
  // The register map converts to raw units, clamps to the camera's limits and writes, without
  // waiting for the camera to settle.
  virtual bool set_linerate(double value);
  virtual bool set_lineinterval(double value);
  virtual bool set_linespeed(double value);

  // The binning in effect: BINNING HORZ and VERT while BINNING INDEPENDENT is ON, else BINNING,
  // whose values from 100 up pair a horizontal and a vertical factor.
  void get_currentbinning(int32_t& horizontal, int32_t& vertical) override;

  iidc2regmap* regmap() { return m_regmap.get(); }

 protected:
  // Whether the register map reads the capability words of enumerated features in reversed order.
  virtual bool get_regmap_options() { return false; }

  // Makes the register map over the grabber; false without a grabber.
  bool identify_camera(int32_t flags) override;

  // Moves `value` along the camera's line-interval grid as the host's query option asks; a caller
  // working in rates sets `rate_flag`, and `snapping` tells that the camera snaps a rate to the
  // interval at or below it. ZYRAERR_NOTSUPPORT without a numeric line interval.
  result step_line_interval(double& value, int32_t option, bool rate_flag, bool snapping);

  // Tells the grabber to let go of the device frame ring, then frees it.
  result release_frame_ring(footer_ring& ring);

  // Whether the sensor delivers bundles of lines (LINE or TDI) rather than area frames.
  bool is_line_or_tdi_mode();

  std::unique_ptr<iidc2regmap> m_regmap;

 private:
  std::optional<line_limits> reloaded_range(feature_id id);
  std::optional<double> read_value(feature_id id);
  bool write_value(feature_id id, double value);
};

}  // namespace zyra
