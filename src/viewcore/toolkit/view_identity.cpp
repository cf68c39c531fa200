#include "viewcore/toolkit/view_identity.h"

namespace zyra {
namespace {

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

}  // namespace zyra
