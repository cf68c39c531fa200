// A camera's properties as a host sees them: found by name, read with their attributes and the
// texts of their values, and described for a person who typed a value the camera does not take.
// Everything here is asked of the module through its property requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/host/zyra_host.h"
#include "zyra/propattr.h"

namespace zyra::capture {

// A number as a person reads it: whole numbers whole, others to six figures.
std::string number_text(double value);

class camera_properties {
 public:
  camera_properties(const sim::zyra_host& host, void* camera) : m_host(host), m_camera(camera) {}

  // The next listed id after `id` (0 for the first), 0 after the last.
  int32_t next_id(int32_t id) const;
  std::string name(int32_t id) const;
  std::optional<zyra_propattr> attributes(int32_t id) const;
  std::optional<double> value(int32_t id) const;
  // The text of one of the property's values, empty when it has none.
  std::string value_text(int32_t id, double value) const;

  // The property of that name, letter case aside; 0 when the camera has none.
  int32_t find(std::string_view name) const;
  // The names nearest to a name the camera lacks, nearest first; none when nothing is near.
  std::vector<std::string> nearest_names(std::string_view name) const;
  bool writable(int32_t id) const;
  // Sets the property and reads back what the camera took, in one request; the module's answer.
  int32_t set_and_read(int32_t id, double asked, double& taken) const;
  // The property's current value as text: the text of its value, else the number.
  std::string current_text(int32_t id) const;
  // A number, or one of the property's value texts, letter case aside.
  std::optional<double> parse_value(int32_t id, const std::string& text) const;
  // What the property takes, for a person: "one of A, B" or "MIN .. MAX in steps of STEP".
  std::string accepted_values(int32_t id) const;

  // One line of `zyra-capture props`: id, name, value, range and the texts of its values.
  void print(int32_t id) const;

 private:
  const sim::zyra_host& m_host;
  void* m_camera;
};

}  // namespace zyra::capture
