// Property requests of the combined camera that each camera answers for itself: re-reading a value
// the device may change, the capability words and the subarray limits.
#include "frames/image_format.h"
#include "multiview/combined_view.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

bool same_limits(const int_limits& a, const int_limits& b) {
  return a.min == b.min && a.max == b.max && a.step == b.step;
}

bool same_limits(const subarraylimits& a, const subarraylimits& b) {
  return same_limits(a.h_position, b.h_position) && same_limits(a.v_position, b.v_position) &&
         same_limits(a.h_size, b.h_size) && same_limits(a.v_size, b.v_size);
}

// At BINNING 1 the side-by-side pair's rows are cut in steps of 16 pixels.
constexpr int32_t k_rowsPairWidthStep = 16;

}  // namespace

result viewmulti::read_propertyvalue(zyra_property* property, uint32_t id) {
  const uint32_t proper = id & ~prop_id_bits::view;
  result answer = ZYRAERR_NOCAMERA;
  bool any = false;
  for (subview_entry& entry : m_views) {
    result error = ZYRA_OK;
    zyra_property* own = entry.subview->find_property(error, proper, 0, true, 0);
    if (own == nullptr) continue;
    answer = entry.subview->read_propertyvalue(own, proper);
    any = any || answer.succeeded();
  }
  (void)property;
  return any ? result{ZYRA_OK} : answer;
}

// The capability words are what both cameras can do; the words beyond the first six are the
// combined camera's own and stay open.
result viewmulti::update_capabilities() {
  uint32_t* const words[] = {&m_legacyCaps, &m_legacyCapsExtra, &m_datatypeCaps, &m_bitstypeCaps, &m_binningCaps};
  for (uint32_t* word : words) *word = ~0u;
  m_eventCaps = flags<host_event>{static_cast<host_event>(~0u)};
  m_functionCaps = m_regionDataCaps = m_lutDataCaps = m_deviceMemoryCaps = m_userMemoryCaps = m_grabberDataCaps =
      m_frameOptionCaps = ~0u;
  for (subview_entry& entry : m_views) {
    viewbase& view = *entry.subview;
    view.update_capabilities().ignore();  // a camera that cannot tell keeps the words it had
    m_legacyCaps &= view.m_legacyCaps;
    m_legacyCapsExtra &= view.m_legacyCapsExtra;
    m_datatypeCaps &= view.m_datatypeCaps;
    m_bitstypeCaps &= view.m_bitstypeCaps;
    m_binningCaps &= view.m_binningCaps;
    m_eventCaps &= view.m_eventCaps;
  }
  return ZYRA_OK;
}

result viewmulti::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  if (m_activeView != nullptr) {
    ZYRA_TRY(m_activeView->get_subarray_limits(limits, horizontal, vertical));
    if (mode() == combine_mode::private_frames_rows && horizontal == 1 && limits.h_size.step < k_rowsPairWidthStep)
      limits.h_size.step = k_rowsPairWidthStep;
    return ZYRA_OK;
  }
  ZYRA_TRY(subview(0).get_subarray_limits(limits, horizontal, vertical));
  for (int32_t index = 1; index < k_viewCount; ++index) {
    subarraylimits other{};
    int32_t otherH = horizontal;
    int32_t otherV = vertical;
    ZYRA_TRY(subview(index).get_subarray_limits(other, otherH, otherV));
    if (!same_limits(limits, other)) return ZYRAERR_NEWAPIREQUIRED;
  }
  return ZYRA_OK;
}

}  // namespace zyra
