// Text in the ANSI code page of Windows.
#include "platform/text.h"
#include "platform/win32/native.h"

namespace zyra::platform {

std::u16string ansi_to_wide(std::string_view text) {
  if (text.empty()) return {};
  int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), reinterpret_cast<wchar_t*>(out.data()),
                      length);
  return out;
}

std::string wide_to_ansi(std::u16string_view text) {
  if (text.empty()) return {};
  auto wide = reinterpret_cast<const wchar_t*>(text.data());
  int length = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), out.data(), length, "?", nullptr);
  return out;
}

bool is_lead_byte(char c) { return IsDBCSLeadByte(static_cast<BYTE>(c)); }

}  // namespace zyra::platform
