// Pairing: two cameras of one model, of a family the mask allows, whose versions (or, for the 1394
// and side-by-side families, whose serial numbers but the last digit) agree.
#include "multiview/pairing.h"

#include <array>
#include <cctype>
#include <string_view>

#include "multiview/combined_view.h"

namespace zyra {
namespace {

using camera_text = std::array<char, 64>;

// A read into a zeroed buffer: whatever the camera wrote, cut to 63 characters.
bool read_text(viewbase& view, int32_t id, camera_text& text) {
  text.fill('\0');
  const result read = view.get_devicestring(id, text.data(), static_cast<int32_t>(text.size()));
  text.back() = '\0';
  return read.code() >= 0;
}

bool contains(const camera_text& text, std::string_view part) {
  return std::string_view(text.data()).find(part) != std::string_view::npos;
}

bool same(const camera_text& a, const camera_text& b) { return std::string_view(a.data()) == b.data(); }

// Two halves carry one serial number with a different last digit; an equal number pairs too.
bool ids_pair(viewbase& first, viewbase& second) {
  camera_text a;
  camera_text b;
  if (!read_text(first, ZYRASTR_CAMERAID, a) || !read_text(second, ZYRASTR_CAMERAID, b)) return false;
  std::string_view x(a.data());
  std::string_view y(b.data());
  const auto ends_in_digit = [](std::string_view s) {
    return !s.empty() && std::isdigit(static_cast<unsigned char>(s.back())) != 0;
  };
  if (!ends_in_digit(x) || !ends_in_digit(y)) return false;
  x.remove_suffix(1);
  y.remove_suffix(1);
  return x == y;
}

bool read_model(viewbase& view, camera_text& model) { return read_text(view, ZYRASTR_MODEL, model); }

}  // namespace

bool viewmulti_can_combine(int32_t mask, viewbase& first, viewbase& second) {
  camera_text model;
  camera_text otherModel;
  if (!read_model(first, model) || !read_model(second, otherModel) || !same(model, otherModel)) return false;
  camera_text version;
  camera_text otherVersion;
  read_text(first, ZYRASTR_CAMERAVERSION, version);  // an unread version stays empty and compares so
  read_text(second, ZYRASTR_CAMERAVERSION, otherVersion);
  const bool versionsAgree = same(version, otherVersion);
  if (contains(model, "Z6116-13") || contains(model, "Z6116-14"))
    return versionsAgree && (mask & multiview_mask::pair_two_streams) != 0;
  if (contains(model, "Z50117-22CU"))
    return versionsAgree && (mask & (multiview_mask::pair_usb3 | multiview_mask::pair_usb3_kind4)) != 0;
  if (contains(model, "Z50117-22C") || contains(model, "Z50145-"))
    return versionsAgree && (mask & multiview_mask::pair_usb3_kind4) != 0;
  if (contains(model, "Z50116-")) return (mask & multiview_mask::pair_1394) != 0 && ids_pair(first, second);
  if (contains(model, "Z50117-50B")) return ids_pair(first, second);
  return false;
}

int32_t viewmulti_combine_kind(int32_t mask, viewbase& first) {
  camera_text model;
  if (!read_model(first, model)) return 0;
  if (contains(model, "Z50116-") || contains(model, "Z50117-50B")) return 1;
  if (contains(model, "Z6116-13") || contains(model, "Z6116-14")) return 2;
  if ((contains(model, "Z50117-22CU") || contains(model, "Z50117-22C") || contains(model, "Z50145-")) &&
      (mask & multiview_mask::pair_usb3_kind4) != 0)
    return 4;
  return 0;
}

std::unique_ptr<viewbase> viewmulti_create(std::unique_ptr<viewbase> first, std::unique_ptr<viewbase> second,
                                           int32_t kind) {
  return std::make_unique<viewmulti>(std::move(first), std::move(second), kind);
}

}  // namespace zyra
