// Identity and version texts of an IIDC2 camera, shared by the views of both generations: texts the
// camera hands over without a terminator are cut to their buffers, the camera's required module
// version is read as three numbers, and the device-limited version a model may take is chosen from
// its list.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "viewcore/view_types.h"

namespace zyra {

// A camera's string feature data arrives in a buffer of this size, read with one zero byte after it.
inline constexpr size_t camera_text_buffer_bytes = 1024;

// Copies the text up to its first zero byte, at most destination.size() - 1 bytes, and terminates it.
void copy_camera_text(std::span<char> destination, std::span<const uint8_t> source);

// The required version that asks for nothing.
inline constexpr std::string_view no_required_version = "00.00.0000";

// The first entry of a newest-first list that the camera's version reaches when compared over the
// entry's length; null when none is reached.
const char* choose_limited_version(std::string_view cameraVersion, std::span<const char* const> newestFirst);

// True when the text begins with the entry.
bool text_begins_with(std::string_view text, std::string_view entry);

}  // namespace zyra
