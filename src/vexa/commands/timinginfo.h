// The timing model of a camera, as the camera state sees it: the models themselves and their base
// behaviour live with the timing code, which extends this interface.
#pragma once

#include <optional>

namespace zyra {

class vexa_camstate;

class timinginfo {
 public:
  virtual ~timinginfo() = default;

  // The exposure time in seconds that the camera's current settings give.
  virtual std::optional<double> get_exposuretime(const vexa_camstate& camera) const = 0;
};

}  // namespace zyra
