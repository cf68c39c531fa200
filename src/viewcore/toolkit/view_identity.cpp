#include "viewcore/toolkit/view_identity.h"

#include <algorithm>

#include "base/registry.h"

namespace zyra {
namespace {

std::optional<int32_t> read_dword(qRegistry& registry, const char* name) {
  constexpr int32_t k_dwordBytes = 4;
  const int32_t bytes = registry.get_value_size(nullptr, name);
  if (bytes <= 0 || bytes > k_dwordBytes) return std::nullopt;
  return registry.get_dword(nullptr, name, 0);
}

const char*& identity_pointer(viewbase& view, identity_text which) {
  switch (which) {
    case identity_text::bus:
      return view.m_textBus;
    case identity_text::camera_id:
      return view.m_textCameraId;
    case identity_text::vendor:
      return view.m_textVendor;
    case identity_text::model:
      return view.m_textModel;
    case identity_text::camera_version:
      return view.m_textCameraVersion;
    case identity_text::text_0109:
      return view.m_text0109;
    case identity_text::text_010e:
      return view.m_text010E;
    case identity_text::driver_version:
      break;
  }
  return view.m_textDriverVersion;
}

}  // namespace

void view_identity::read(viewbase& view, grabbase3& grabber, std::span<const identity_row> rows) {
  for (const identity_row& row : rows) {
    std::vector<char>& text = m_texts[static_cast<size_t>(row.text)];
    text.assign(static_cast<size_t>(row.bytes > 0 ? row.bytes : 1), '\0');
    if (grabber.get_string(row.stringId, text.data(), static_cast<int32_t>(text.size())).failed()) {
      text.assign(text.size(), '\0');
    }
    text.back() = '\0';
    identity_pointer(view, row.text) = text.data();
  }
}

const char* view_identity::text(identity_text which) const {
  const std::vector<char>& text = m_texts[static_cast<size_t>(which)];
  return text.empty() ? "" : text.data();
}

void view_identity::cut_at(identity_text which, char mark) {
  std::vector<char>& text = m_texts[static_cast<size_t>(which)];
  const auto found = std::find(text.begin(), text.end(), mark);
  if (found != text.end()) *found = '\0';
}

property2_values read_property2_values(const char* keyPath) {
  if (keyPath == nullptr || *keyPath == '\0') return {};
  qRegistry registry(keyPath);
  return {.enable = read_dword(registry, "enable.property2"), .disable = read_dword(registry, "disable.property2")};
}

}  // namespace zyra
