// The older host requests on a combined camera: capabilities are what both cameras can do, settings
// go to both, and a per-camera answer comes from the active camera or else from camera 1.
#include "multiview/combined_view.h"
#include "viewcore/property.h"

namespace zyra {
namespace {

// The device strings that the 1394 pair's first camera answers for both.
constexpr int32_t k_firstCameraStringsLow = 0x04001101;
constexpr int32_t k_firstCameraStringsHigh = 0x04001105;

}  // namespace

result viewmulti::get_devicestring(int32_t id, char* buffer, int32_t size) {
  if (m_traits->identityFromFirst && id >= k_firstCameraStringsLow && id <= k_firstCameraStringsHigh)
    return subview(0).get_devicestring(id, buffer, size);
  return viewbase::get_devicestring(id, buffer, size);
}

uint32_t viewmulti::get_legacyfunctioncaps() {
  return subview(0).get_legacyfunctioncaps() & subview(1).get_legacyfunctioncaps();
}
uint32_t viewmulti::get_datatypecaps() { return subview(0).get_datatypecaps() & subview(1).get_datatypecaps(); }
uint32_t viewmulti::get_bitstypecaps() { return subview(0).get_bitstypecaps() & subview(1).get_bitstypecaps(); }
uint32_t viewmulti::get_eventcaps() { return subview(0).get_eventcaps() & subview(1).get_eventcaps(); }

// A type that a camera refuses answers that camera's code and is not kept; the cameras before it
// keep what they took.
result viewmulti::set_bitstype(uint32_t type) {
  ZYRA_TRY(first_failure([type](viewbase& view) { return view.set_bitstype(type); }));
  return viewbase::set_bitstype(type);
}

result viewmulti::set_datatype(uint32_t type) {
  ZYRA_TRY(first_failure([type](viewbase& view) { return view.set_datatype(type); }));
  m_datatype.store(type);
  return ZYRA_OK;
}

result viewmulti::get_bitstype(uint32_t& type) { return active_or_first().get_bitstype(type); }

result viewmulti::get_subview_datatype(uint32_t& type) { return active_or_first().get_datatype(type, true); }

result viewmulti::fetch_changeflags(uint32_t& flags) { return active_or_first().fetch_changeflags(flags); }

// Binning is the one setting that is put back on the cameras that took it when a later one refuses,
// so that both cameras keep giving images of one size.
result viewmulti::set_binning(uint32_t binning) {
  zyra_property* property = m_properties.host(prop_index::binning);
  const uint32_t old = property != nullptr ? static_cast<uint32_t>(property->get_value()) : 0;
  if (!m_opening && binning == old) return ZYRA_OK;
  for (int32_t index = 0; index < k_viewCount; ++index) {
    result set = subview(index).set_binning(binning);
    if (set.succeeded()) continue;
    for (int32_t back = index - 1; back >= 0; --back)
      subview(back).set_binning(old).ignore();  // the refusal is what the host must hear
    return set;
  }
  ZYRA_TRY(update_properties());
  return viewbase::set_binning(binning);
}

result viewmulti::get_dataframebytes(int32_t& bytes) {
  if (m_activeView != nullptr) return m_activeView->get_dataframebytes(bytes);
  double value = 0;
  ZYRA_TRY(prop_getvalue(prop_id::image_framebytes, value, 0, true));
  bytes = static_cast<int32_t>(value);
  return ZYRA_OK;
}

}  // namespace zyra
