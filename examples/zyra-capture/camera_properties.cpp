/*
 * Turns property requests to the module into names, numbers and texts that a person can read or
 * type. Listing rests on next_id, which find and nearest_names follow from id 0 until it gives 0
 * again; the texts of values come from value_text, tried on each value that for_each_listed_value
 * offers. Nothing is cached, so each call asks the camera afresh. The object keeps a reference to
 * the host and a bare camera handle, and both must outlive it.
 */
#include "examples/zyra-capture/camera_properties.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "examples/zyra-capture/command_line.h"
#include "examples/zyra-capture/host_system.h"
#include "examples/zyra-capture/listed_values.h"

namespace zyra::capture {
namespace {

// Room for a property's name and for the text of one of its values.
constexpr int32_t k_textBytes = 64;

// The cost of turning one name into the other by letters put in, left out or changed, letter case
// aside.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // One row of the edit-distance table is enough: before pass i, row[j] is the cost of turning the
  // first i - 1 letters of `a` into the first j of `b`. The starting row is the cost of putting in
  // j letters. "gain" against "GAINS" ends at 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before row[j] is overwritten, since it is the diagonal neighbour of the next column.
      const std::size_t above = row[j];
      const bool same = equal_nocase(a.substr(i - 1, 1), b.substr(j - 1, 1));
      // The three costs are, in order: leave out a letter of `a`, put in a letter of `b`, and
      // change one letter into the other, which is free when they match.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string number_text(double value) {
  char text[32];
  // A whole number prints whole (2752530, not 2.75253e+06); others keep six figures.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    // Below 1e15 there are at most 15 digits and a sign, which fit the buffer. Infinities and NaN
    // take the other branch, because floor says nothing useful about them.
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%g", value);
  }
  return text;
}

int32_t camera_properties::next_id(int32_t id) const {
  int32_t next = 0;
  // A failed request looks like the end of the list, so the loops over ids stop instead of
  // repeating an id.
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
  // The size and the id are inputs and must be filled in before the request; the same block
  // carries the answer back.
  attr.size = sizeof attr;
  attr.id = id;
  if (m_host.call(m_camera, ZYRAFN_PROP_GETATTR, 0, &attr, sizeof attr) < 0) return std::nullopt;
  return attr;
}

std::optional<double> camera_properties::value(int32_t id) const { return m_host.get_property(m_camera, id); }

std::string camera_properties::value_text(int32_t id, double value) const {
  char text[k_textBytes] = {};
  // The block points at the local copy of `value` and at `text`, which both live until the request
  // returns. A failure gives an empty text, which callers treat as a value without one.
  zyraprop_valuetext block{id, 0, &value, 0, 0, text, sizeof text, 0};
  if (m_host.call(m_camera, ZYRAFN_PROP_GETVALUETEXT, 0, &block, sizeof block) < 0) return {};
  return text;
}

int32_t camera_properties::find(std::string_view wanted) const {
  // Asks for one name per property, and the first match in the camera's order wins.
  for (int32_t id = next_id(0); id != 0; id = next_id(id)) {
    if (equal_nocase(name(id), wanted)) return id;
  }
  return 0;
}

bool camera_properties::writable(int32_t id) const {
  const std::optional<zyra_propattr> attr = attributes(id);
  // When the attributes cannot be read the property counts as writable, which leaves the refusal
  // to the set request itself.
  return !attr || (attr->attribute & ZYRA_PROPATTR_WRITABLE) != 0;
}

int32_t camera_properties::set_and_read(int32_t id, double asked, double& taken) const {
  // One variable carries the asked value in and the taken value out, so it has to be loaded before
  // the call.
  taken = asked;
  return m_host.call(m_camera, ZYRAFN_PROP_SETGETVALUE, id, &taken, sizeof taken);
}

std::vector<std::string> camera_properties::nearest_names(std::string_view wanted) const {
  // A name within a third of its letters of the one typed, or that holds it, is a likely meaning.
  const std::size_t most = std::max<std::size_t>(2, wanted.size() / 3);
  std::vector<std::pair<std::size_t, std::string>> near;
  for (int32_t id = next_id(0); id != 0; id = next_id(id)) {
    std::string each = name(id);
    std::size_t distance = edit_distance(wanted, each);
    std::string upper(wanted);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // A name that holds the typed word is let in however long it is: "expo" is 9 letters away from
    // "EXPOSURE TIME" but counts as 2. The search compares with upper-case letters, and under
    // three letters it is skipped, as too many names would hold them.
    if (wanted.size() >= 3 && each.find(upper) != std::string::npos) distance = std::min(distance, most);
    if (distance <= most) near.emplace_back(distance, std::move(each));
  }
  // Stable, so that names at equal distance keep the camera's order.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  constexpr std::size_t k_mostNames = 3;
  std::vector<std::string> names;
  for (std::size_t at = 0; at < near.size() && at < k_mostNames; ++at) names.push_back(near[at].second);
  return names;
}

std::string camera_properties::current_text(int32_t id) const {
  const std::optional<double> now = value(id);
  if (!now) return "unreadable";
  const std::string text = value_text(id, *now);
  return text.empty() ? number_text(*now) : text;
}

std::optional<double> camera_properties::parse_value(int32_t id, const std::string& text) const {
  // Numbers come first, so a value text that itself reads as a number is taken as the number, not
  // looked up.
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
  // Values without a text are left out, so the range below is described only when no listed value
  // has one.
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
  // Attributes and value are asked for separately, and either may be missing: the line then drops
  // that part but still shows the id and name.
  const std::optional<zyra_propattr> attr = attributes(id);
  const std::optional<double> now = value(id);
  std::printf("0x%08X %-32s", static_cast<uint32_t>(id), name(id).c_str());
  if (now) std::printf(" = %s", number_text(*now).c_str());
  if (attr) {
    std::printf("  [%s .. %s step %s]", number_text(attr->min).c_str(), number_text(attr->max).c_str(),
                number_text(attr->step).c_str());
    for_each_listed_value(*attr, [&](double each) {
      const std::string text = value_text(id, each);
      if (!text.empty()) std::printf(" %s:\"%s\"", number_text(each).c_str(), text.c_str());
      return false;
    });
    if ((attr->attribute & ZYRA_PROPATTR_WRITABLE) == 0) std::printf(" read-only");
  }
  std::printf("\n");
}

}  // namespace zyra::capture
