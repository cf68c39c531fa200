// A driver's identity texts: which texts it reads from its grabber, in which order and how long
// each may be, and the view's identity pointers set to them. A bridge may hand back a text without
// its terminator, so every text is cut to its buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bridge/grab_object.h"
#include "viewcore/view_base.h"

namespace zyra {

enum class identity_text { bus, camera_id, vendor, model, camera_version, driver_version, text_0109, text_010e };
inline constexpr size_t identity_text_count = 8;

struct identity_row {
  int32_t stringId;  // GRABSTR_...
  identity_text text;
  int32_t bytes;  // the buffer, terminator included
};

class view_identity {
 public:
  // Reads the rows in their order; a text the bridge does not give stays empty.
  void read(viewbase& view, grabbase3& grabber, std::span<const identity_row> rows);
  const char* text(identity_text which) const;
  // Ends a text at the first `mark` in it, as a camera id that carries a port suffix.
  void cut_at(identity_text which, char mark);

 private:
  std::array<std::vector<char>, identity_text_count> m_texts;
};

// The channel key's say on the second property set: the values "enable.property2" and
// "disable.property2", each none when the key does not hold it. What level follows is the driver's
// rule.
struct property2_values {
  std::optional<int32_t> enable;
  std::optional<int32_t> disable;
};
property2_values read_property2_values(const char* keyPath);

}  // namespace zyra
