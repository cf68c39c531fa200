// Small camera operations of the USB 3 view around its exposure and its IO lines: the exposure of
// each view on a camera with two exposure channels, the exposure control switch, and what the IO
// lines offer. Each reads or writes one feature; nothing is kept but what the map caches.
#include "base/whole_number.h"
#include "iidc2/gen2/usb_view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// View 2 is element 1 of ARRAY OF EXPOSURE TIME, any other view element 0.
uint32_t element_of(int32_t view) { return view == 2 ? 1 : 0; }

// EXPOSURE TIME CONTROL's OFF, and the control values the exposure control types write.
constexpr int32_t k_exposureControlOff = 1;
constexpr int32_t k_controlTypeOff = 1;
constexpr int32_t k_controlTypeOn = 2;

}  // namespace

// The camera counts the exposure without its offset; the host sees it with.
result viewiidc2usb::get_view_exposuretime(int32_t view, double& seconds) {
  if (view > truncated_int(property_at(prop_index::number_of_view).get_max())) return ZYRAERR_INVALIDPARAM;
  const std::optional<double> read = m_regmap->get_exposure_time_element(element_of(view));
  if (!read) return ZYRAERR_INVALIDPARAM;
  seconds = *read + exposure_offset().value_or(0);
  return ZYRA_OK;
}

result viewiidc2usb::get_view_exposuretime_range(int32_t view, gen2_range& range) {
  if (view > truncated_int(property_at(prop_index::number_of_view).get_max())) return ZYRAERR_INVALIDPARAM;
  const std::optional<iidc2rangeinfo> read = m_regmap->get_exposure_time_element_range(element_of(view));
  if (!read) return ZYRAERR_INVALIDPARAM;
  const double offset = exposure_offset().value_or(0);
  range = {.minimum = read->minimum + offset,
           .maximum = read->maximum + offset,
           .step = read->step,
           .value = read->value + offset};
  return ZYRA_OK;
}

bool viewiidc2usb::is_exposurecontrol_off() {
  return is_readable_as(prop_index::exposure_time_control, k_exposureControlOff);
}

// The control byte of the exposure in use: both views' in a multi-view mode.
result viewiidc2usb::set_exposure_control(int32_t type) {
  iidc2feature* entry =
      m_regmap->feature(is_multiview() ? feature_id::array_of_exposure_time : feature_id::exposure_time);
  if (entry == nullptr || !entry->present() || !entry->has(inquiry_bit::control_byte)) return ZYRAERR_INVALIDPARAM;
  if (type != k_controlTypeOff && type != k_controlTypeOn) return ZYRAERR_INVALIDPARAM;
  if (!m_regmap->write_feature_control(*entry, type == k_controlTypeOff ? 0 : 1)) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

result viewiidc2usb::get_ioline_exposuretiming_caps(uint32_t line, uint32_t& caps) {
  const std::optional<uint32_t> read = m_regmap->get_io_line_exposure_timing_caps(line);
  if (!read) return ZYRAERR_NOTSUPPORT;
  caps = *read;
  return ZYRA_OK;
}

// Output lines count from line 1 up while IO LINE SELECTOR offers each; the map keeps the count
// for its line selections.
result viewiidc2usb::read_ioline_count(int32_t& count) {
  const std::optional<uint32_t> lines = m_regmap->get_io_line_count();
  if (!lines || *lines == 0) return ZYRAERR_NOTSUPPORT;
  count = static_cast<int32_t>(*lines);
  return ZYRA_OK;
}

}  // namespace zyra
