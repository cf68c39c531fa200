// The combined camera's frame layout: camera 1's, with room for camera 2's image below it, or
// beside it where the side-by-side pair reads both at full width.
#include "multiview/combined_view.h"
#include "viewcore/device_values.h"

namespace zyra {

result viewmulti::store_imageformat(const imageformat&, const frameregion&, const frameregion&, int32_t) {
  store_pair_format();
  return ZYRA_OK;
}

// After changes: each camera brings its own values up to date, then the combined camera takes what
// it derives from them, its frame sizes last.
result viewmulti::update_changedgroups() {
  ZYRA_TRY(first_failure([](viewbase& view) { return view.update_properties(); }));
  for (const effective_entry& entry : m_effective)
    if (zyra_property* property = m_properties.device(static_cast<size_t>(entry.index)); property != nullptr)
      derive_listed(*property);
  refresh_frame_sizes();
  m_changes.take(false);
  return ZYRA_OK;
}

result viewmulti::finish_open() {
  ZYRA_TRY(first_failure([](viewbase& view) { return view.finish_open(); }));
  m_changes.raise(every_prop_group);  // the cameras' late values reach the combined camera
  return ZYRA_OK;
}

void viewmulti::store_pair_format() {
  imageformat_cache& own = m_imageFormatCache;
  own = active_or_first().m_imageFormatCache;
  if (m_activeView != nullptr) return;
  const bool sideBySide =
      mode() == combine_mode::private_frames_rows && readable_int(m_properties, prop_index::binning).value_or(1) == 1;
  if (sideBySide)
    for (uint32_t* rows : {&own.transfer_row_bytes, &own.image_row_bytes, &own.buffer_row_bytes, &own.bundle_row_bytes})
      *rows *= k_viewCount;
  for (uint32_t* frame :
       {&own.transfer_frame_bytes, &own.image_frame_bytes, &own.buffer_frame_bytes, &own.bundle_frame_bytes})
    *frame *= k_viewCount;
}

}  // namespace zyra
