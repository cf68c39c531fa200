// The older host requests on a combined camera: capabilities are what both cameras can do, settings
// go to both, and a per-camera answer comes from the active camera or else from camera 1.
#include <algorithm>
#include <span>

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

// The pair's data type is the one its cameras deliver: a change of their bits per channel changes
// it, so that the pair's pixel type, its older data-type answer and its frames' records follow,
// and whatever applies the pair's type to the cameras again keeps their bits. Cameras that were
// left at different types keep the pair's.
result viewmulti::update_pixeltype_values(bool set_value, bool rebuild_list) {
  uint32_t type = 0;
  if (active_or_first().get_datatype(type, true).succeeded() && type != 0) {
    uint32_t other = type;
    if (m_activeView == nullptr && subview(1).get_datatype(other, true).failed()) other = 0;
    if (other == type) m_datatype.store(type);
  }
  m_nativePixelType = active_or_first().m_nativePixelType;
  return viewbase::update_pixeltype_values(set_value, rebuild_list);
}

// The pixel type of the pair's frames, in their records and to the older call alike, is what the
// acting camera delivers: a packed type is its own to tell.
result viewmulti::datatype_to_pixeltype(int32_t& pixel_type, bool check_12bit) {
  return active_or_first().datatype_to_pixeltype(pixel_type, check_12bit);
}

bool viewmulti::has_extrapixeltype() { return active_or_first().has_extrapixeltype(); }

result viewmulti::get_bitstype(uint32_t& type) { return active_or_first().get_bitstype(type); }

result viewmulti::get_subview_datatype(uint32_t& type) { return active_or_first().get_datatype(type, true); }

result viewmulti::fetch_changeflags(uint32_t& flags) { return active_or_first().fetch_changeflags(flags); }

// Binning is the one setting that is put back on the cameras that took it when a later one refuses,
// so that both cameras keep giving images of one size.
result viewmulti::set_binning(uint32_t binning) {
  zyra_property* property = m_properties.host(prop_index::binning);
  const uint32_t old = property != nullptr ? static_cast<uint32_t>(property->get_value()) : 0;
  if (!m_rebuilding && binning == old) return ZYRA_OK;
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

// The display ranges are the pair's own once both cameras took them.
result viewmulti::set_bitsinputrange(int32_t maximum, int32_t minimum) {
  ZYRA_TRY(first_failure([&](viewbase& view) { return view.set_bitsinputrange(maximum, minimum); }));
  return viewbase::set_bitsinputrange(maximum, minimum);
}

result viewmulti::set_bitsoutputrange(uint8_t maximum, uint8_t minimum) {
  ZYRA_TRY(first_failure([&](viewbase& view) { return view.set_bitsoutputrange(maximum, minimum); }));
  return viewbase::set_bitsoutputrange(maximum, minimum);
}

// The fastest readout that either camera reports; only when neither can tell is it a failure.
result viewmulti::get_readoutspeed_max(int32_t& speed) {
  result answer = ZYRAERR_NOCAMERA;
  bool any = false;
  int32_t fastest = 0;
  for (subview_entry& entry : m_views) {
    int32_t one = 0;
    answer = entry.subview->get_readoutspeed_max(one);
    if (answer.failed()) continue;
    fastest = any ? std::max(fastest, one) : one;
    any = true;
  }
  if (!any) return answer;
  speed = fastest;
  return ZYRA_OK;
}

namespace {

// The property id that every camera names, where those that name one agree; else none.
template <typename Query>
int32_t agreed_propid(std::span<subview_entry> views, Query query) {
  int32_t agreed = 0;
  for (subview_entry& entry : views) {
    const int32_t one = query(*entry.subview);
    if (one == 0) continue;
    if (agreed != 0 && one != agreed) return 0;
    agreed = one;
  }
  return agreed;
}

}  // namespace

int32_t viewmulti::get_coolerpropid() {
  return agreed_propid(m_views, [](viewbase& view) { return view.get_coolerpropid(); });
}

int32_t viewmulti::get_exposurecontrolpropid() {
  return agreed_propid(m_views, [](viewbase& view) { return view.get_exposurecontrolpropid(); });
}

bool viewmulti::supports_syncexposure() {
  return every_camera([](viewbase& view) { return view.supports_syncexposure(); });
}

bool viewmulti::supports_softwaretrigger() {
  return every_camera([](viewbase& view) { return view.supports_softwaretrigger(); });
}

bool viewmulti::query_subview_flag() {
  return every_camera([](viewbase& view) { return view.query_subview_flag(); });
}

// The cameras raise their own events; the pair has none to emulate.
bool viewmulti::needs_emulatedevent(uint32_t) { return false; }

}  // namespace zyra
