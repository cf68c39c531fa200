// Where the host finds each part of a line sensor's image: on a two-unit sensor each unit's width
// and byte offset in the row, and on a sensor read through taps each tap's block (its byte
// offset, where its pixels lie on the sensor, by how many lines it lags, its overlap). The
// grabber takes the taps' layout as a block of its own, which says whether it packs each tap's
// used pixels to the left.
#include <algorithm>
#include <array>

#include "linesensor/gen1/line_view.h"
#include "viewcore/property_ids.h"
#include "viewcore/toolkit/image_format_group.h"

namespace zyra {

namespace {

namespace pi = prop_index;

constexpr flags<prop_attr> k_deviceFixed = prop_attr::readable | prop_attr::needs_device;
constexpr flags<prop_attr> k_listed = prop_attr::readable;
constexpr int32_t k_narrowSampleBits = 9;

void offer_range(zyra_property* property, flags<prop_attr> attributes, int64_t min, int64_t max, int64_t step) {
  if (property == nullptr) return;
  property->set_attribute(attributes);
  property->set_range(static_cast<double>(min), static_cast<double>(max), static_cast<double>(step));
}

}  // namespace

// The grabber's layout of the taps, in binned pixels; `packTaps` has it pack each tap's used pixels
// to the left.
void viewxline::send_tap_layout(bool packTaps) {
  const xline_binning binning = current_binning(m_cmdset);
  const auto block = m_taps.layout_block(packTaps ? 1 : 0, m_cmdset.m_pixelsPerTap, std::max(binning.h, 1));
  m_grabber->setblock_item1001301(block.data()).ignore();  // a grabber without the item packs nothing
}

bool viewxline::image_layout(image_geometry& geometry) {
  if (get_binned_subarraylimits(geometry.limits, 0, 0).failed()) return false;
  if (!calc_binned_regions(geometry.limits, geometry.full, geometry.region)) return false;
  imageformat device{};
  get_device_pixelformat(device).ignore();
  geometry.bytes = describe_format(device, 0);
  return true;
}

// Each unit's share of the row: the whole line halved, or each unit's share of the window.
void viewxline::update_unit_layout(const group_changes& changes, const image_geometry& geometry) {
  const xcmdset& s = m_cmdset;
  const int32_t units = s.m_widthDivisor;
  zyra_property* channels = prop(pi::number_of_channel);
  if (units > 0 && channels != nullptr) {
    if (!changes.attributes.none()) {
      channels->set_attribute(k_listed);
      channels->set_valuelist(std::array{units});
    }
    if (!changes.values.none()) channels->set_value(units);
  }
  if (!s.has_two_units() || units < 1) return;
  zyra_property* width = prop(pi::image_width);
  zyra_property* offset = prop(pi::image_top_offset_bytes);
  if (width == nullptr || offset == nullptr) return;
  const format_bytes& bytes = geometry.bytes;
  if (!changes.attributes.none()) {
    const int64_t widest = geometry.limits.h_size.max / units;
    for (zyra_property* property : {width, offset}) {
      property->change_attribute2(prop_attr2::view_elements, {});
      property->set_elementcount(units);
      if (m_opening && property->elements().size() != static_cast<size_t>(units))
        m_properties.create_array_elements(*property, units);
    }
    for (const std::unique_ptr<zyra_property>& element : width->elements())
      element->set_longrange(0, int32_t(widest), 1);
    for (const std::unique_ptr<zyra_property>& element : offset->elements())
      element->set_range(0, static_cast<double>(bytes.row_bytes(widest)), 1);
  }
  if (changes.values.none()) return;
  const int32_t k = value_of(pi::number_of_channel, 0);
  if (k < 1) return;
  const bool windowed = value_of(pi::subarray_mode, propvalue::off_on::off) == propvalue::off_on::on;
  const int32_t hb = std::max(current_binning(s).h, 1);
  const zyra_property* sizes = prop(pi::subarray_hsize);
  int64_t rowOffset = 0;
  for (int32_t j = 0; j < k; ++j) {
    const auto at = static_cast<size_t>(j);
    int64_t pixels = geometry.region.width / k;
    int64_t start = j * bytes.row_bytes(pixels);
    if (windowed) {
      pixels = sizes != nullptr && at < sizes->elements().size() ? sizes->elements()[at]->get_int() / hb : 0;
      start = rowOffset;
      rowOffset += bytes.row_bytes(pixels);
    }
    if (at < width->elements().size()) width->elements()[at]->set_value(static_cast<double>(pixels));
    if (at < offset->elements().size()) offset->elements()[at]->set_value(static_cast<double>(start));
  }
}

// The taps' blocks in the row: a block spans a tap's pixels, or only its used pixels while the
// taps are aligned.
void viewxline::update_tap_blocks(const group_changes& changes, const image_geometry& geometry) {
  if (!has_tap_layout()) return;
  const xcmdset& s = m_cmdset;
  const format_bytes& bytes = geometry.bytes;
  const std::span<const line_tap_record> taps = m_taps.taps();
  const int32_t n = m_taps.tap_count();
  const int64_t w = s.m_pixelsPerTap;
  const int64_t all = n * w;
  const int64_t lines = s.m_cmdCAI.lines();
  const int32_t hb = std::max(current_binning(s).h, 1);
  const bool aligned = is_aligned_output();
  const auto block = [&](uint32_t family, int32_t i) { return prop(family + static_cast<uint32_t>(i)); };
  if (!changes.attributes.none() && m_opening) {
    offer_range(prop(pi::number_of_imageblock), k_deviceFixed, n, n, 0);
    const int32_t sampleBits =
        static_cast<int32_t>(bytes.format.code & pixelcode::sample_bits_mask) * (bytes.colour ? 3 : 1);
    const int64_t lastOffset = sampleBits < k_narrowSampleBits ? all - 1 : 2 * all - 2;
    for (int32_t i = 0; i < n; ++i) {
      const struct {
        uint32_t family;
        int64_t min, max, initial;
      } rows[] = {{pi::imageblock_first_bytes_offset, 0, lastOffset, i * w},
                  {pi::imageblock_actual_xpos, 0, all - 1, 0},
                  {pi::imageblock_actual_ypos, 0, all - 1, 0},
                  {pi::imageblock_actual_xsize, 1, all, w},
                  {pi::imageblock_actual_ysize, 1, lines, lines},
                  {pi::imageblock_overlap_left_size, 0, w, 0}};
      for (const auto& row : rows) {
        zyra_property* p = block(row.family, i);
        offer_range(p, k_deviceFixed, row.min, row.max, 1);
        if (p == nullptr) continue;
        p->change_attribute2(i == 0 ? prop_attr2::array_first : prop_attr2::array_further, {});
        p->set_default(static_cast<double>(row.initial));
      }
    }
  }
  if (changes.values.none()) return;
  const auto tap_bytes = [&](int32_t i) {
    const int64_t pixels = aligned ? taps[static_cast<size_t>(i)].width : w;
    return bytes.row_bytes(pixels / hb);
  };
  int64_t offset = 0;
  if (m_opening) {
    if (zyra_property* number = prop(pi::number_of_imageblock)) number->set_value(n);
    int64_t x = n > 0 ? taps[0].start : 0;
    for (int32_t i = 0; i < n; ++i) {
      const line_tap_record& tap = taps[static_cast<size_t>(i)];
      const std::array<std::pair<uint32_t, int64_t>, 6> values{{{pi::imageblock_first_bytes_offset, offset},
                                                                {pi::imageblock_actual_xpos, x - tap.start},
                                                                {pi::imageblock_actual_ypos, tap.offset},
                                                                {pi::imageblock_actual_xsize, w},
                                                                {pi::imageblock_actual_ysize, lines},
                                                                {pi::imageblock_overlap_left_size, tap.extra}}};
      for (const auto& [family, value] : values)
        if (zyra_property* p = block(family, i)) p->set_value(static_cast<double>(value));
      offset += tap_bytes(i);
      x += tap.width;
    }
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (zyra_property* p = block(pi::imageblock_first_bytes_offset, i)) p->set_value(static_cast<double>(offset));
    offset += tap_bytes(i);
  }
}

}  // namespace zyra
