// Path texts in the registry and in settings may hold macros between percent signs: the system
// folders, today's date and time (UTC), and environment variables.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zyra {

// Paths hold at most this many bytes with their terminator.
constexpr std::size_t k_maxPathBytes = 260;

// The text with "%system32%", "%sysWOW64%", "%date%" (yyyymmdd), "%time%" (hhmmss_mmm) and
// "%NAME%" of a set variable replaced, letter case aside; "%%" is one "%", and a "%" without a
// closing one, or an unknown variable, stays as written. None when the result would not fit a
// path, or there is no 32-bit system folder to name.
std::optional<std::string> expand_path_macros(std::string_view source);

}  // namespace zyra
