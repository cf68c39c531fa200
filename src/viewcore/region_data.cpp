// Region data of the older set-data request: a byte mask or a list of rectangles, for all views or
// one, checked and turned into the mask a driver writes to its camera. The rectangles of each view
// are kept, without repeats, for the record files of data-extracting captures.

#include "viewcore/region_data.h"

#include <algorithm>
#include <cstring>

#include "base/wire_block.h"
#include "viewcore/device_values.h"
#include "viewcore/view_base.h"

namespace zyra {

namespace {

// Region types, as the block names them and as bits of the capability word.
inline constexpr int32_t region_byte_mask = 1;
inline constexpr int32_t region_rectangles = 2;
inline constexpr uint32_t region_caps_byte_mask = 0x1;
inline constexpr uint32_t region_caps_types = 0xFF;
inline constexpr uint32_t region_caps_per_view = 0x10000000;

// The region data block.
inline constexpr size_t region_block_bytes = 40;
inline constexpr size_t region_view_at = 8;
inline constexpr uint32_t region_view_shift = 20;
inline constexpr uint32_t region_view_mask = 0xF;
inline constexpr size_t region_type_at = 20;
inline constexpr size_t region_data_at = 24;
inline constexpr size_t region_size_at = 32;
inline constexpr size_t rectangle_bytes = region_rectangle_bytes;

// Region kinds a record file is told.
inline constexpr int32_t region_list_none = 0;
inline constexpr int32_t region_list_empty = 1;
inline constexpr int32_t region_list_rectangles = 2;

struct rectangle {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};

rectangle rectangle_at(std::span<const uint8_t> rectangles, size_t index) {
  rectangle r;
  std::memcpy(&r, rectangles.data() + index * rectangle_bytes, sizeof r);
  return r;
}

// What a region request asks for, as read from its block.
struct region_request {
  int32_t type;
  int32_t view;  // 0 all views, n view n
  const uint8_t* data;
  uint32_t bytes;
};

}  // namespace

bool viewbase::has_regiondata() { return !m_regionMask.empty(); }

// Runs under the view mutex, so that two requests never make or replace the region lists at once.
result viewbase::set_regiondata(std::span<uint8_t> bytes) {
  sync_lock serialised(m_viewMutex);
  const wire_block block(bytes);
  const uint32_t caps = get_regiondatacaps();
  const region_request request{
      .type = block.get<int32_t>(region_type_at),
      .view = static_cast<int32_t>((block.get<uint32_t>(region_view_at) >> region_view_shift) & region_view_mask),
      .data = block.get<const uint8_t*>(region_data_at),
      .bytes = block.get<uint32_t>(region_size_at),
  };
  if ((caps & region_caps_types & static_cast<uint32_t>(request.type)) == 0) return ZYRAERR_NOTSUPPORT;
  if (block.size() < region_block_bytes) return ZYRAERR_INVALIDPARAM;
  if (request.data == nullptr) return ZYRAERR_INVALIDVALUE;
  const bool per_view = (caps & region_caps_per_view) != 0;
  if (request.view != 0 && !per_view) return ZYRAERR_INVALIDVIEW;

  // Regions change only while capture is neither running nor prepared.
  int32_t status = 0;
  ZYRA_TRY(get_capturestatus(status, true));
  if (status == capture_status_busy) return ZYRAERR_BUSY;
  if (status == capture_status_ready) return ZYRAERR_NOTSTABLE;

  const int32_t views = per_view ? view_count(m_properties) : 1;
  if (request.view > views) return ZYRAERR_INVALIDVIEW;
  // The lists are made at the first request; a later, larger view count adds the lists it needs.
  if (m_regionLists.size() < static_cast<size_t>(views)) m_regionLists.resize(static_cast<size_t>(views));

  double width_value = 0;
  double height_value = 0;
  ZYRA_TRY(prop_getvalue(static_cast<int32_t>(prop_id::image_detector_pixel_num_horz), width_value, 0, true));
  ZYRA_TRY(prop_getvalue(static_cast<int32_t>(prop_id::image_detector_pixel_num_vert), height_value, 0, true));
  const int32_t width = truncated_int(width_value);
  const int32_t height = truncated_int(height_value);
  if (width < 1 || height < 1) return ZYRAERR_INVALIDVALUE;
  const int64_t total = int64_t{width} * height;
  const int64_t part = per_view ? total / views : total;
  const auto part_of = [&](int32_t view) { return static_cast<size_t>(part) * static_cast<size_t>(view - 1); };
  const auto lists_of_request = [&](auto&& each) {
    if (!per_view) return each(0);
    if (request.view != 0) return each(request.view - 1);
    for (int32_t view = 0; view < views; ++view) each(view);
  };

  result written = ZYRA_OK;
  if (request.type == region_byte_mask) {
    if (request.bytes != static_cast<uint64_t>(part)) return ZYRAERR_INVALIDVALUE;
    const std::span<const uint8_t> given(request.data, request.bytes);
    if (!per_view) {
      written = write_regiondata(given);
    } else {
      std::vector<uint8_t> mask(static_cast<size_t>(total), 0);
      if (m_regionMask.size() == mask.size()) mask = m_regionMask;
      for (int32_t view = 1; view <= views; ++view)
        if (request.view == 0 || request.view == view)
          std::memcpy(mask.data() + part_of(view), given.data(), given.size());
      written = write_regiondata(mask);
    }
    if (written.failed()) return written;
    lists_of_request([&](int32_t list) { m_regionLists[static_cast<size_t>(list)] = std::vector<region_entry>{}; });
  } else if (request.type == region_rectangles) {
    if ((caps & region_caps_byte_mask) == 0) return ZYRAERR_NOTIMPLEMENT;
    const size_t count = request.bytes / rectangle_bytes;
    if (count < 1) return ZYRAERR_INVALIDPARAM;
    const std::span<const uint8_t> rectangles(request.data, count * rectangle_bytes);
    std::vector<uint8_t> mask(static_cast<size_t>(part) * static_cast<size_t>(views), 0);
    const std::span<uint8_t> whole(mask);
    const int32_t view_height = height / views;
    if (!per_view) {
      ZYRA_TRY(fill_regionmask(whole, width, height, rectangles));
    } else if (request.view == 0) {
      for (int32_t view = 1; view <= views; ++view)
        ZYRA_TRY(
            fill_regionmask(whole.subspan(part_of(view), static_cast<size_t>(part)), width, view_height, rectangles));
    } else {
      if (m_regionMask.size() == mask.size()) {
        mask = m_regionMask;
        std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(part_of(request.view)), part, uint8_t{0});
      }
      ZYRA_TRY(fill_regionmask(std::span<uint8_t>(mask).subspan(part_of(request.view), static_cast<size_t>(part)),
                               width, view_height, rectangles));
    }
    written = write_regiondata(mask);
    if (written.failed()) return written;
    lists_of_request([&](int32_t list) { store_regionlist(list, rectangles); });
  } else {
    return ZYRAERR_NOTSUPPORT;
  }
  m_changes.raise(prop_group::data_reduction);
  return written;
}

result paint_rectangles(std::span<uint8_t> mask, int32_t width, int32_t height, std::span<const uint8_t> rectangles) {
  if (width < 1 || height < 1 || mask.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
    return ZYRAERR_INVALIDPARAM;
  const size_t count = rectangles.size() / rectangle_bytes;
  for (size_t i = 0; i < count; ++i) {
    const rectangle r = rectangle_at(rectangles, i);
    if (r.left < 0 || r.top < 0 || r.right > width - 1 || r.bottom > height - 1 || r.left > r.right || r.top > r.bottom)
      return ZYRAERR_INVALIDVALUE;
    for (int32_t row = r.top; row <= r.bottom; ++row)
      std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(int64_t{row} * width + r.left), r.right - r.left + 1,
                  uint8_t{1});
  }
  return ZYRA_OK;
}

std::vector<region_entry> keep_rectangles(std::span<const uint8_t> rectangles) {
  std::vector<region_entry> kept;
  const size_t count = rectangles.size() / rectangle_bytes;
  for (size_t i = 0; i < count; ++i) {
    const rectangle r = rectangle_at(rectangles, i);
    auto at = kept.begin();
    bool repeated = false;
    for (; at != kept.end(); ++at) {
      if (at->left == r.left && at->top == r.top && at->right == r.right && at->bottom == r.bottom) {
        repeated = true;
        break;
      }
      if (at->top > r.top || at->left > r.left) break;
    }
    if (!repeated)
      kept.insert(
          at,
          {.position = static_cast<int32_t>(i), .left = r.left, .top = r.top, .right = r.right, .bottom = r.bottom});
  }
  return kept;
}

result viewbase::fill_regionmask(std::span<uint8_t> mask, int32_t width, int32_t height,
                                 std::span<const uint8_t> rectangles) {
  return paint_rectangles(mask, width, height, rectangles);
}

// The kept list replaces the view's, in the storage it had when that is large enough.
void viewbase::store_regionlist(int32_t view, std::span<const uint8_t> rectangles) {
  if (view < 0 || static_cast<size_t>(view) >= m_regionLists.size()) return;
  std::vector<region_entry> kept = keep_rectangles(rectangles);
  std::vector<region_entry>& list = m_regionLists[static_cast<size_t>(view)];
  if (list.capacity() >= kept.size()) {
    list.assign(kept.begin(), kept.end());
  } else {
    list = std::move(kept);
  }
}

bool viewbase::get_regionlist(int32_t view, int32_t& kind, std::vector<int16_t>& rectangles) {
  rectangles.clear();
  if (view < 0 || static_cast<size_t>(view) >= m_regionLists.size()) {
    kind = region_list_none;
    return false;
  }
  std::vector<region_entry> entries = m_regionLists[static_cast<size_t>(view)];
  if (entries.empty()) {
    kind = region_list_empty;
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const region_entry& a, const region_entry& b) { return a.position < b.position; });
  kind = region_list_rectangles;
  rectangles.reserve(entries.size() * 4);
  for (const region_entry& entry : entries)
    rectangles.insert(rectangles.end(), {entry.left, entry.top, entry.right, entry.bottom});
  return true;
}

}  // namespace zyra
