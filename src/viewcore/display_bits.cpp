// Display bitmaps: the lookup table from the two display ranges and the conversion of the current
// frame, or each part of a frame bundle, into a bottom-up bitmap.

#include "viewcore/display_bits.h"

#include <algorithm>
#include <cstring>

#include "viewcore/device_values.h"
#include "viewcore/view_base.h"

namespace zyra {

void build_display_ramp(display_table& table, const display_ramp& ramp) {
  constexpr int64_t last = static_cast<int64_t>(display_table_size) - 1;
  const int64_t low = ramp.input_low;
  const int64_t high = ramp.input_high;
  const int64_t out_low = ramp.output_low;
  const int64_t out_span = int64_t{ramp.output_high} - out_low;
  for (int64_t i = 0; i <= last; ++i) {
    if (i >= high) {
      table[i] = ramp.output_high;
    } else if (i < low) {
      table[i] = ramp.output_low;
    } else {
      table[i] = static_cast<uint8_t>(out_low + (i - low) * out_span / (high - low));
    }
  }
}

namespace {

inline uint16_t sample16(const uint8_t* at) {
  uint16_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Runs `pixel(destination, source)` over every pixel, the first source row into the last
// destination row; `in` and `out` are the bytes a pixel takes on each side.
template <int in, int out, typename Pixel>
void convert_rows(const display_rows& rows, Pixel pixel) {
  for (int32_t row = 0; row < rows.height; ++row) {
    const uint8_t* from = rows.source + rows.source_row_bytes * row;
    uint8_t* to = rows.destination + rows.destination_row_bytes * (rows.height - 1 - row);
    for (int32_t x = 0; x < rows.width; ++x) pixel(to + out * x, from + in * x);
  }
}

}  // namespace

void display_rgb16_swap(const display_rows& rows, const display_table& table) {
  convert_rows<6, 3>(rows, [&](uint8_t* to, const uint8_t* from) {
    to[0] = table[sample16(from + 4)];
    to[1] = table[sample16(from + 2)];
    to[2] = table[sample16(from)];
  });
}

void display_rgb8_swap(const display_rows& rows, const display_table&) {
  convert_rows<3, 3>(rows, [](uint8_t* to, const uint8_t* from) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
  });
}

void display_rgb16(const display_rows& rows, const display_table& table) {
  convert_rows<6, 3>(rows, [&](uint8_t* to, const uint8_t* from) {
    to[0] = table[sample16(from)];
    to[1] = table[sample16(from + 2)];
    to[2] = table[sample16(from + 4)];
  });
}

void display_rgb8(const display_rows& rows, const display_table&) {
  convert_rows<3, 3>(rows, [](uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 3); });
}

void display_grey16_rgb(const display_rows& rows, const display_table& table) {
  convert_rows<2, 3>(rows, [&](uint8_t* to, const uint8_t* from) { std::memset(to, table[sample16(from)], 3); });
}

void display_grey8_rgb(const display_rows& rows, const display_table&) {
  convert_rows<1, 3>(rows, [](uint8_t* to, const uint8_t* from) { std::memset(to, from[0], 3); });
}

void display_grey16(const display_rows& rows, const display_table& table) {
  convert_rows<2, 1>(rows, [&](uint8_t* to, const uint8_t* from) { to[0] = table[sample16(from)]; });
}

void display_grey8(const display_rows& rows, const display_table&) {
  convert_rows<1, 1>(rows, [](uint8_t* to, const uint8_t* from) { to[0] = from[0]; });
}

// ---- The view's side ----

namespace {

// The display-bits types of the older calls.
inline constexpr uint32_t bitstype_byte = 1;
inline constexpr uint32_t bitstype_bgr = 4;

struct display_choice {
  display_converter convert = nullptr;
  bool per_part = false;  // a bundle is converted part by part; colour frames once
  int32_t pixel_bytes = 1;
};

display_choice choose_converter(int32_t colour_type, bool wide, uint32_t bitstype) {
  namespace colour = propvalue::colortype;
  if (colour_type == colour::rgb || colour_type == colour::bgr) {
    if (bitstype != bitstype_bgr) return {};
    if (colour_type == colour::rgb) return {wide ? display_rgb16_swap : display_rgb8_swap, false, 3};
    return {wide ? display_rgb16 : display_rgb8, false, 3};
  }
  if (bitstype == bitstype_byte) return {wide ? display_grey16 : display_grey8, true, 1};
  if (bitstype == bitstype_bgr) return {wide ? display_grey16_rgb : display_grey8_rgb, true, 3};
  return {};
}

}  // namespace

const std::array<uint8_t, 65536>& viewbase::build_display_table() {
  if (!m_displayTableValid) {
    build_display_ramp(m_displayTable, {.input_low = m_bitsInputLow,
                                        .input_high = m_bitsInputHigh,
                                        .output_low = m_bitsOutputLow,
                                        .output_high = m_bitsOutputHigh});
    m_displayTableValid = true;
  }
  return m_displayTable;
}

result viewbase::copy_frames_to_buffer(uint8_t* destination, int32_t destination_row_bytes, int64_t destination_size,
                                       const uint8_t* source, int32_t source_row_bytes) {
  if (destination == nullptr || source == nullptr || destination_row_bytes <= 0 || destination_size < 0)
    return ZYRAERR_INVALIDPARAM;
  const int32_t bits = readable_int(m_properties, prop_index::bit_per_channel).value_or(16);
  const display_choice choice = choose_converter(current_int(m_properties, prop_index::colortype),
                                                 get_pixelbits_container(bits) != 8, m_bitstype);
  if (choice.convert == nullptr) return ZYRAERR_UNREACH;

  int32_t parts = 1;
  if (choice.per_part && is_framebundle_on())
    parts = std::max(readable_int(m_properties, prop_index::framebundle_number).value_or(1), 1);
  const int64_t image_rows = m_imageFormatCache.image_height;
  const int64_t rows_that_fit = destination_size / destination_row_bytes;
  // A destination too small for every part shares the rows that fit evenly among the parts.
  const int64_t rows = std::min(image_rows, rows_that_fit / parts);
  const int64_t part_step = m_imageFormatCache.bundle_frame_bytes;
  // Nor is a row written past its own row bytes.
  const int64_t width = std::min<int64_t>(m_imageFormatCache.image_width, destination_row_bytes / choice.pixel_bytes);

  const display_table& table = build_display_table();
  for (int32_t part = 0; part < parts && rows > 0; ++part) {
    choice.convert({.destination = destination + rows * destination_row_bytes * part,
                    .destination_row_bytes = destination_row_bytes,
                    .source = source + part_step * part,
                    .source_row_bytes = source_row_bytes,
                    .width = static_cast<int32_t>(width),
                    .height = static_cast<int32_t>(rows)},
                   table);
  }
  return ZYRA_OK;
}

}  // namespace zyra
