// Starting the module as a host does, and the answers zyra-capture gives when that fails: the
// module's own error, and for the first mistakes a new user meets, what to do about them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/host/zyra_host.h"

namespace zyra::capture {

inline constexpr int k_exitFailure = 1;
inline constexpr int k_exitUsage = 2;

// Says what a failed module request answered; k_exitFailure.
int fail_with_module_error(const sim::zyra_host& host, const char* what);
// The module's text of a result code that a request of `camera` (or of the module, when null)
// answered; empty when the module gives none.
std::string error_text(const sim::zyra_host& host, void* camera, int32_t code);
// Says what a failed camera request answered, with the module's text of it; k_exitFailure.
int fail_with_camera_error(const sim::zyra_host& host, void* camera, int32_t code, const char* what);

// Loads the module from this program's folder, after it has said why not when it does not load.
std::optional<sim::zyra_host> load_module();

// Initialises the module and finds the cameras, with every property they know; false after it has
// said why not.
bool start_module(const sim::zyra_host& host);

// Starts the module and opens camera `index` for the host; null after it has said why not.
void* open_for_host(const sim::zyra_host& host, int32_t index);
void close_for_host(const sim::zyra_host& host, void* camera);

}  // namespace zyra::capture
