#include "examples/zyra-capture/camera_properties.h"

#include <cstdio>
#include <vector>

#include "examples/zyra-capture/command_line.h"
#include "examples/zyra-capture/host_system.h"
#include "examples/zyra-capture/listed_values.h"

namespace zyra::capture {
namespace {

// Room for a property's name and for the text of one of its values.
constexpr int32_t k_textBytes = 64;

std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

int32_t camera_properties::next_id(int32_t id) const {
  int32_t next = 0;
  if (m_host.call(m_camera, ZYRAFN_PROP_GETNEXTID, id, &next, sizeof next) < 0) return 0;
  return next;
}

std::string camera_properties::name(int32_t id) const {
  char text[k_textBytes] = {};
  zyraprop_name block{id, 0, text, sizeof text, 0};
  if (m_host.call(m_camera, ZYRAFN_PROP_GETNAME, 0, &block, sizeof block) < 0) return "?";
  return text;
}

std::optional<zyra_propattr> camera_properties::attributes(int32_t id) const {
  zyra_propattr attr{};
  attr.size = sizeof attr;
  attr.id = id;
  if (m_host.call(m_camera, ZYRAFN_PROP_GETATTR, 0, &attr, sizeof attr) < 0) return std::nullopt;
  return attr;
}

std::optional<double> camera_properties::value(int32_t id) const { return m_host.get_property(m_camera, id); }

std::string camera_properties::value_text(int32_t id, double value) const {
  char text[k_textBytes] = {};
  zyraprop_valuetext block{id, 0, &value, 0, 0, text, sizeof text, 0};
  if (m_host.call(m_camera, ZYRAFN_PROP_GETVALUETEXT, 0, &block, sizeof block) < 0) return {};
  return text;
}

int32_t camera_properties::find(std::string_view wanted) const {
  for (int32_t id = next_id(0); id != 0; id = next_id(id)) {
    if (equal_nocase(name(id), wanted)) return id;
  }
  return 0;
}

std::string camera_properties::current_text(int32_t id) const {
  const std::optional<double> now = value(id);
  if (!now) return "unreadable";
  const std::string text = value_text(id, *now);
  return text.empty() ? number_text(*now) : text;
}

std::optional<double> camera_properties::parse_value(int32_t id, const std::string& text) const {
  if (const std::optional<double> number = finite_number(text)) return number;
  const std::optional<zyra_propattr> attr = attributes(id);
  if (!attr) return std::nullopt;
  std::optional<double> found;
  for_each_listed_value(*attr, [&](double each) {
    if (equal_nocase(value_text(id, each), text)) found = each;
    return found.has_value();
  });
  return found;
}

std::string camera_properties::accepted_values(int32_t id) const {
  const std::optional<zyra_propattr> attr = attributes(id);
  if (!attr) return "values that the camera does not describe";
  std::vector<std::string> texts;
  for_each_listed_value(*attr, [&](double each) {
    if (std::string text = value_text(id, each); !text.empty()) texts.push_back(std::move(text));
    return false;
  });
  if (!texts.empty()) {
    std::string list = "one of";
    for (std::size_t at = 0; at < texts.size(); ++at) list += (at == 0 ? " " : ", ") + texts[at];
    return list;
  }
  if (attr->min == attr->max) return "only " + number_text(attr->min);
  std::string range = number_text(attr->min) + " .. " + number_text(attr->max);
  if (attr->step > 0) range += " in steps of " + number_text(attr->step);
  return range;
}

void camera_properties::print(int32_t id) const {
  const std::optional<zyra_propattr> attr = attributes(id);
  const std::optional<double> now = value(id);
  std::printf("0x%08X %-32s", static_cast<uint32_t>(id), name(id).c_str());
  if (now) std::printf(" = %g", *now);
  if (attr) {
    std::printf("  [%g .. %g step %g]", attr->min, attr->max, attr->step);
    for_each_listed_value(*attr, [&](double each) {
      const std::string text = value_text(id, each);
      if (!text.empty()) std::printf(" %g:\"%s\"", each, text.c_str());
      return false;
    });
  }
  std::printf("\n");
}

}  // namespace zyra::capture
