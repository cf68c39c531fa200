// The identity texts of a second-generation camera: those the grabber gives, those the camera's
// registers give, and the model text a camera takes over from the model it replaces.
#include <algorithm>
#include <string>

#include "base/model_tables.h"
#include "bridge/grab_object.h"
#include "iidc2/common/camera_versions.h"
#include "iidc2/common/version_texts.h"
#include "iidc2/gen2/view_base.h"

namespace zyra {

// A text the bridge hands back without its terminator is cut to its buffer.
void viewiidc2base::read_grabber_text(int32_t id, std::span<char> text) {
  std::fill(text.begin(), text.end(), '\0');
  m_grabber->get_string(id, text.data(), static_cast<int32_t>(text.size())).ignore();
  text.back() = '\0';
}

// A register text the camera cannot give leaves `into` as it was.
bool viewiidc2base::read_register_text(feature_id id, std::span<char> into) {
  std::array<char, camera_text_buffer_bytes + 1> text{};
  if (!read_camera_text(*m_regmap, *m_grabber, id, text)) return false;
  copy_camera_text(into, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  return true;
}

// What followed the camera's own model name from `keptFrom` on stays behind the new name.
void viewiidc2base::replace_model_text(std::string_view replacement, size_t keptFrom, size_t longest) {
  const std::string read{m_identityText.model.data()};
  std::string model{replacement};
  if (read.size() > keptFrom) model += read.substr(keptFrom);
  model.resize(std::min(model.size(), longest));
  std::span<char> text = m_identityText.model;
  std::fill(text.begin(), text.end(), '\0');
  std::copy_n(model.begin(), std::min(model.size(), text.size() - 1), text.begin());
  m_modelFeatures = find_model_features(m_identityText.model.data(), nullptr);
}

}  // namespace zyra
