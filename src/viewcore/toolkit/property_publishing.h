// Offering a property to the host in one call: its attribute word, then a list, modes, a range or
// one fixed value, then what the view takes back. `set_attribute` always makes a property
// effective and settable while capturing, so the capture access and the effective bit are applied
// after it, never before.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/flags.h"
#include "viewcore/property.h"
#include "viewcore/property_table.h"

namespace zyra {

// Which capture-time access the view takes back after the attribute word.
enum class capture_access {
  kept,          // settable while capturing and while prepared
  none,          // neither
  not_capturing  // while prepared only
};

// Whether the host may write it.
enum class host_write {
  as_given,  // as the attribute word says
  never,
  with_choice  // only when more than one value is offered
};

struct publish_options {
  flags<prop_attr> attributes;  // the view's attribute word
  capture_access access = capture_access::kept;
  host_write write = host_write::as_given;
  std::optional<double> initial;  // the default
  std::optional<bool> effective;
};

struct offered_range {
  double min = 0;
  double max = 0;
  double step = 0;
};

// The allowed values replace the old ones; the first becomes the default where none is set yet,
// unless the options name one.
void publish_list(zyra_property& property, std::span<const int32_t> values, const publish_options& options);
// Mode values are added to those offered already.
void publish_modes(zyra_property& property, std::span<const int32_t> values, const publish_options& options);
void publish_range(zyra_property& property, const offered_range& range, const publish_options& options);
// A range of one value with step 0, and that value.
void publish_fixed(zyra_property& property, double value, const publish_options& options);

// The attribute word and what the options take back, for a property whose values stay; a value
// list keeps its range.
void publish_attributes(zyra_property& property, const publish_options& options);

// TIME STAMP PRODUCER and FRAME STAMP PRODUCER of a view that fixes them as it opens: read only,
// each with its one producer (NONE where nothing stamps the frames).
void publish_stamp_producers(property_table& properties, int32_t time, int32_t frame, bool values, bool attributes);

// `word` with the per-view mark kept where the property carries per-view copies: without it the
// host's reads of view 1 and view 2 would answer the property's own value.
flags<prop_attr> keeping_view_mark(const zyra_property& property, flags<prop_attr> word);

}  // namespace zyra
