// The image blocks of a sensor whose units lie side by side in one output line: how many there
// are, where each block's bytes begin in the line, and where its pixels lie on the sensor.
#include <algorithm>
#include "base/whole_number.h"
#include "frames/frame_layout.h"

#include "linesensor/gen2base/line_view_base.h"
#include "viewcore/device_values.h"
#include "viewcore/toolkit/image_format_group.h"

namespace zyra {

namespace {

namespace pi = prop_index;

const flags<prop_attr> k_fixed_word = prop_attr::readable | prop_attr::needs_device;
constexpr int32_t k_byte_bits = 8;

// Sets up one unit's element of a block property; a property the table lacks is skipped, as in
// show. Unit 0 heads the array and the later units continue it.
void offer_element(zyra_property* property, int32_t unit, int64_t min, int64_t max, int64_t initial) {
  if (property == nullptr) return;
  property->set_attribute(k_fixed_word);
  if (unit == 0) {
    property->change_attribute2(prop_attr2::array_first, prop_attr2::array_further);
  } else {
    property->change_attribute2(prop_attr2::array_further, prop_attr2::array_first);
  }
  property->set_longrange(saturated_int(min), saturated_int(max), 1);
  property->set_default(static_cast<double>(initial));
}

void show(zyra_property* property, int64_t value) {
  if (property != nullptr) property->set_value(static_cast<double>(value));
}

}  // namespace

void viewxline2base::update_imageblock_properties(const group_changes& changes) {
  const int32_t n = m_unitCount;
  imageformat device{};
  get_device_pixelformat(device).ignore();
  const format_bytes bytes = describe_format(device, 0);
  // The elements of a block property are found by adding the unit number to the first index, so
  // their indexes must be consecutive.
  auto element = [this](uint32_t first, int32_t i) { return m_properties.device(first + static_cast<uint32_t>(i)); };
  // Attributes and ranges are laid down only while the view opens, from the unit sizes and the
  // format of that moment.
  if (m_opening && !changes.attributes.none() && n >= 1) {
    if (zyra_property* count = m_properties.device(pi::number_of_imageblock)) {
      count->set_attribute(k_fixed_word);
      count->set_longrange(n, n, 0);
    }
    const int64_t line = int64_t{n} * m_unitWidth;
    // The offsets count the bytes of the samples, so their range does too: a format whose container
    // names fewer bits than its samples (the four units of 16 bits) would clamp the last blocks.
    const int32_t sample = static_cast<int32_t>(device.code & pixelcode::sample_bits_mask);
    const int32_t bits = std::max(imageformat_bits(device.code), sample) * (imageformat_is_colour(device.code) ? 3 : 1);
    // The highest offset is the first byte of the last pixel: two units of 1000 pixels make a line
    // of 2000, so 1999 at one byte a pixel and 3998 at two.
    const int64_t last_byte = bits <= k_byte_bits ? line - 1 : 2 * line - 2;
    for (int32_t i = 0; i < n; ++i) {
      offer_element(element(pi::imageblock_first_bytes_offset, i), i, 0, last_byte, int64_t{i} * m_unitWidth);
      offer_element(element(pi::imageblock_actual_xpos, i), i, 0, line - 1, 0);
      offer_element(element(pi::imageblock_actual_ypos, i), i, 0, line - 1, 0);
      offer_element(element(pi::imageblock_actual_xsize, i), i, 1, m_unitWidth, m_unitWidth);
      offer_element(element(pi::imageblock_actual_ysize, i), i, 1, m_unitHeight, m_unitHeight);
      offer_element(element(pi::imageblock_overlap_left_size, i), i, 0, m_unitWidth - 1, 0);
    }
  }
  if (changes.values.none() || n < 1) return;
  const bool independent = readable_equals(m_properties, pi::binning_independent, propvalue::off_on::on);
  const int32_t binning = readable_int(m_properties, independent ? pi::binning_horz : pi::binning).value_or(1);
  // The binning divides the block widths below, so anything under 1 becomes 1.
  const int32_t horizontal = binning < 1 ? 1 : binning;
  const bool aligned =
      readable_equals(m_properties, pi::output_data_operation, propvalue::output_data_operation::aligned);
  const zyra_property* operation = m_properties.device(pi::output_data_operation);
  const bool offsets_only = !m_opening;
  // Once the view is open only the byte offsets are refreshed here, and only for a camera that
  // offers aligned output; positions and sizes are written in the opening pass alone.
  if (offsets_only && (operation == nullptr || !operation->is_validvalue(propvalue::output_data_operation::aligned)))
    return;
  if (!offsets_only) show(m_properties.device(pi::number_of_imageblock), n);
  // Reading unit 0 relies on the return for n < 1 above, and m_units must hold m_unitCount
  // entries.
  int64_t position = m_units[0].start;
  int64_t offset = 0;
  for (int32_t i = 0; i < n; ++i) {
    const xline2unit& unit = m_units[static_cast<size_t>(i)];
    show(element(pi::imageblock_first_bytes_offset, i), offset);
    if (!offsets_only) {
      // With unit 0 starting at 10 and 990 long, position is 1000 for unit 1; if that one starts
      // at 14, its block lies at 986. Unit 0 itself comes out at 0.
      show(element(pi::imageblock_actual_xpos, i), position - unit.start);
      show(element(pi::imageblock_actual_ypos, i), unit.lineOffset);
      show(element(pi::imageblock_actual_xsize, i), m_unitWidth);
      show(element(pi::imageblock_actual_ysize, i), m_unitHeight);
      show(element(pi::imageblock_overlap_left_size, i), unit.overlapLeft);
    }
    position += unit.length;
    // Each block is binned on its own before its bytes are added: at binning 2, a unit of width
    // 1000 and length 991 adds the bytes of 495 pixels when aligned and of 500 otherwise.
    offset += bytes.row_bytes((aligned ? unit.length : m_unitWidth) / horizontal);
  }
}

}  // namespace zyra
