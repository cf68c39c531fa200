// Binning and subarray of a line sensor. The camera bins with "BG" (horizontal, vertical); BINNING
// offers the equal pairs. The line is read whole: the subarray stays off in this view.
#include <array>
#include <vector>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/property_publishing.h"
#include "viewcore/toolkit/setter_guard.h"
#include "zyra/errors.h"

namespace zyra {

namespace {

namespace pi = prop_index;

constexpr publish_options k_binningOffer{
    .attributes = prop_attr::readable | prop_attr::writable | prop_attr::needs_device,
    .access = capture_access::none,
    .write = host_write::with_choice};
constexpr publish_options k_readOnly{.attributes = prop_attr::readable};
// A binning changes the exposure range, the line timing and every size.
constexpr flags<prop_group> k_binningChanges =
    prop_group::subarray | prop_group::exposure | prop_group::timing | prop_group::image_format;

}  // namespace

result viewxline::update_binning_group(const group_changes& changes) {
  const cmd_xBG& bg = m_cmdset.m_cmdBG;
  zyra_property* binning = prop(pi::binning);
  if (binning == nullptr) return ZYRA_OK;
  if (!changes.attributes.none() && m_opening) {
    std::vector<int32_t> equal{1};
    if (bg.is_readable()) {
      for (int32_t factor : bg.valuelist(0).values())
        if (bg.is_validpair(factor, factor)) equal.push_back(factor);
    }
    publish_list(*binning, equal, k_binningOffer);
    if (zyra_property* mode = prop(pi::subarray_mode))
      publish_list(*mode, std::array{propvalue::off_on::off}, k_readOnly);
  }
  if (!changes.attributes.none()) publish_subarray_limits();
  if (!changes.values.none()) {
    binning->set_value(bg.is_readable() ? bg.value(0) : 1);
    if (m_opening)
      if (zyra_property* mode = prop(pi::subarray_mode)) mode->set_value(propvalue::off_on::off);
  }
  return ZYRA_OK;
}

// The subarray is the whole line, which the limits say in sensor pixels.
void viewxline::publish_subarray_limits() {
  subarraylimits limits{};
  int32_t h = 0;
  int32_t v = 0;
  if (get_subarray_limits(limits, h, v).failed()) return;
  struct axis {
    uint32_t index;
    int_limits range;
    int32_t initial;
  };
  const std::array<axis, 4> axes{{{pi::subarray_hpos, limits.h_position, 0},
                                  {pi::subarray_vpos, limits.v_position, 0},
                                  {pi::subarray_hsize, limits.h_size, limits.h_size.max},
                                  {pi::subarray_vsize, limits.v_size, limits.v_size.max}}};
  for (const axis& each : axes) {
    zyra_property* property = prop(each.index);
    if (property == nullptr) continue;
    publish_range(*property,
                  {.min = double(each.range.min), .max = double(each.range.max), .step = double(each.range.step)},
                  {.attributes = prop_attr::readable, .initial = each.initial, .effective = false});
    property->set_value(each.initial);
  }
}

result viewxline::set_binning_property(zyra_property& property, uint32_t, double value) {
  if (const result writable = check_writable(property); writable.failed()) return writable;
  if (const result valid = check_valid(property, value); valid.failed()) return valid;
  if (&property != prop(pi::binning)) return ZYRAERR_NOTSUPPORT;
  const auto factor = static_cast<int32_t>(value);
  if (factor == property.get_int()) return ZYRA_OK;
  value_rollback undo{property};
  property.set_value(value);
  if (const result sent = m_transport.set_xlong2(m_cmdset.m_cmdBG, factor, factor); sent.failed()) return sent;
  undo.dismiss();
  drop_loaded_correction();
  refresh_timing();
  raise(k_binningChanges);
  return ZYRA_OK;
}

}  // namespace zyra
