#include "viewcore/toolkit/property_publishing.h"

#include <array>
#include <utility>

#include "viewcore/property_ids.h"

namespace zyra {
namespace {

void clear_capture_access(zyra_property& property, capture_access access) {
  switch (access) {
    case capture_access::kept:
      break;
    case capture_access::none:
      property.clear_accessflags();
      break;
    case capture_access::not_capturing:
      property.clear_busyflag();
      break;
  }
}

void apply_write_rule(zyra_property& property, host_write write, int32_t choices) {
  const bool writable = write == host_write::as_given ? property.is_writable()
                        : write == host_write::never  ? false
                                                      : choices > 1;
  if (writable) {
    property.add_attribute(prop_attr::writable);
  } else {
    property.remove_attribute(prop_attr::writable);
  }
}

// For the "with a choice" rule: two stands for "more than one".
int32_t grid_choices(const offered_range& range) { return range.max > range.min ? 2 : 1; }

void apply_publish_options(zyra_property& property, const publish_options& options, int32_t choices) {
  apply_write_rule(property, options.write, choices);
  clear_capture_access(property, options.access);
  if (options.effective.has_value()) property.set_effective(*options.effective);
  if (options.initial.has_value()) property.set_default(*options.initial);
}

}  // namespace

void publish_attributes(zyra_property& property, const publish_options& options) {
  // A new attribute word keeps only type and text bits; values that stay keep their range with it.
  constexpr flags<prop_attr> k_listBits = prop_attr::has_range | prop_attr::has_step | prop_attr::irregular;
  const flags<prop_attr> kept =
      property.get_valuelist().empty() ? flags<prop_attr>{} : property.get_attribute() & k_listBits;
  property.set_attribute(options.attributes);
  property.add_attribute(kept);
  apply_publish_options(property, options, 1);
}

flags<prop_attr> keeping_view_mark(const zyra_property& property, flags<prop_attr> word) {
  return property.get_view_count() > 0 ? word | prop_attr::has_views : word;
}

void publish_list(zyra_property& property, std::span<const int32_t> values, const publish_options& options) {
  property.set_attribute(options.attributes);
  property.set_valuelist(values);
  apply_publish_options(property, options, static_cast<int32_t>(property.get_valuelist().size()));
}

void publish_modes(zyra_property& property, std::span<const int32_t> values, const publish_options& options) {
  property.set_attribute(options.attributes);
  for (int32_t value : values) property.add_modevalue(value);
  apply_publish_options(property, options, static_cast<int32_t>(property.get_valuelist().size()));
}

void publish_range(zyra_property& property, const offered_range& range, const publish_options& options) {
  property.set_attribute(options.attributes);
  property.set_range(range.min, range.max, range.step);
  apply_publish_options(property, options, grid_choices(range));
}

void publish_fixed(zyra_property& property, double value, const publish_options& options) {
  publish_range(property, {.min = value, .max = value, .step = 0}, options);
  property.set_value(value);
}

void publish_stamp_producers(property_table& properties, int32_t time, int32_t frame, bool values, bool attributes) {
  const std::array<std::pair<uint32_t, int32_t>, 2> rows{
      {{prop_index::time_stamp_producer, time}, {prop_index::frame_stamp_producer, frame}}};
  for (const auto& [index, producer] : rows) {
    zyra_property* property = properties.device(index);
    if (property == nullptr) continue;
    if (attributes) publish_list(*property, std::array{producer}, {.attributes = prop_attr::readable});
    if (values) property->set_value(producer);
  }
}

}  // namespace zyra
