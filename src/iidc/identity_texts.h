// Reading a camera's identity texts from its grabber into the view's fixed fields, and the
// byte-wise order in which the older firmware texts are compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bridge/grab_object.h"

namespace zyra {

// Reads a camera text into `field`; a text the bridge does not give leaves the field as it was,
// and one without its terminator is cut to the field.
template <size_t N>
void read_identity_text(grabbase3& grabber, int32_t id, char (&field)[N]) {
  char buffer[N] = {};
  if (grabber.get_string(id, buffer, static_cast<int32_t>(N)).failed()) return;
  buffer[N - 1] = '\0';
  std::memcpy(field, buffer, N);
}

// Byte-wise text order over at most `bytes` bytes: true when `text` comes before `reference`. A
// shorter text ends with its terminator, which comes before any character.
inline bool iidc_text_below(const char* text, std::string_view reference, size_t bytes) {
  return std::strncmp(text, std::string(reference).c_str(), bytes) < 0;
}

}  // namespace zyra
