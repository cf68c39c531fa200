// How camera discovery turns a second-generation command-set line sensor into its view: identify
// it on the channel, choose the view by model, attach the grabber and initialise.
#pragma once

#include <cstdint>
#include <memory>

#include "base/camera_options.h"
#include "bridge/grab_object.h"
#include "linesensor/gen2cmd/cmd_view.h"

namespace zyra {

// The initialised view of the camera on the grabber's channel, or none when the channel cannot
// carry one, no camera answers or the camera cannot be driven. `registry_path` names the camera's
// registry key; `api_level` is the module's.
std::unique_ptr<viewxline2cmd> viewxline2cmd_create(const char* registry_path, const camera_options* options,
                                                    grabbase3* grabber, int32_t api_level,
                                                    line_clock clock = platform_line_clock());

}  // namespace zyra
