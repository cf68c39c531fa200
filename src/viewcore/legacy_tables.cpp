// The tables of the older data types: the pixel type each stands for and the value it stores,
// the pixel types the capabilities offer, and the display-bits types each allows.

#include "viewcore/legacy_tables.h"

#include <algorithm>

#include "viewcore/property_ids.h"

namespace zyra {

namespace {

namespace datatype = legacy_datatype;

// What the value column of a data type's row stands for.
enum class pixel_value_rule {
  fixed,          // the row's property value
  mono8_or_kvx,   // YUV422 in the KVX MACRO sensor mode, else MONO8
  native_packed,  // the view's packed type
};

struct datatype_row {
  uint32_t datatype;
  int32_t pixel_type;      // answered by `datatype_to_pixeltype`
  int32_t property_value;  // stored by `update_pixeltype_values`
  pixel_value_rule rule = pixel_value_rule::fixed;
};

namespace px = propvalue::image_pixel_type;

constexpr datatype_row datatype_rows[] = {
    {.datatype = 0x1, .pixel_type = px::mono8, .property_value = px::mono8, .rule = pixel_value_rule::mono8_or_kvx},
    {.datatype = 0x2, .pixel_type = px::mono16, .property_value = px::mono16},
    {.datatype = 0x4, .pixel_type = px::mono16, .property_value = 0, .rule = pixel_value_rule::native_packed},
    {.datatype = 0x10, .pixel_type = px::mono8, .property_value = 0},
    {.datatype = 0x20, .pixel_type = px::mono16, .property_value = 0},
    {.datatype = 0x400, .pixel_type = px::bgr24, .property_value = px::bgr24},
    {.datatype = 0x1000, .pixel_type = px::bgr48, .property_value = px::bgr48},
    {.datatype = 0x2000, .pixel_type = px::mono8, .property_value = px::mono8, .rule = pixel_value_rule::mono8_or_kvx},
    {.datatype = 0x4000, .pixel_type = px::mono8, .property_value = px::mono8, .rule = pixel_value_rule::mono8_or_kvx},
    {.datatype = 0x10000, .pixel_type = px::bggr8, .property_value = 0},
    {.datatype = 0x20000, .pixel_type = px::bggr16, .property_value = 0},
    {.datatype = 0x40000, .pixel_type = px::rgb24, .property_value = px::rgb24},
    {.datatype = 0x100000, .pixel_type = px::rgb48, .property_value = px::rgb48},
    {.datatype = 0x1000000, .pixel_type = px::yuv411, .property_value = 0},
    {.datatype = 0x2000000, .pixel_type = px::yuv422, .property_value = px::yuv422},
    {.datatype = 0x4000000, .pixel_type = px::yuv444, .property_value = 0},
    {.datatype = 0x10000000, .pixel_type = px::mono16, .property_value = px::mono16},
    {.datatype = 0x20000000, .pixel_type = px::mono16, .property_value = px::mono16},
    {.datatype = 0x40000000, .pixel_type = px::mono16, .property_value = px::mono16},
    {.datatype = 0x80000000, .pixel_type = px::mono16, .property_value = px::mono16},
};

const datatype_row* find_datatype(uint32_t type) {
  for (const datatype_row& row : datatype_rows)
    if (row.datatype == type) return &row;
  return nullptr;
}

// Which capability bits list which pixel type, in the order they are tested.
struct pixeltype_offer {
  uint32_t caps;
  int32_t pixel_type;
};
constexpr pixeltype_offer pixeltype_offers[] = {
    {.caps = datatype::mono8_family, .pixel_type = px::mono8},
    {.caps = datatype::mono16_family, .pixel_type = px::mono16},
    {.caps = datatype::rgb24, .pixel_type = px::rgb24},
    {.caps = datatype::rgb48, .pixel_type = px::rgb48},
    {.caps = datatype::bgr24, .pixel_type = px::bgr24},
    {.caps = datatype::bgr48, .pixel_type = px::bgr48},
    {.caps = datatype::yuv422, .pixel_type = px::yuv422},
};

// The default of IMAGE PIXEL TYPE: the first of these that the list offers.
constexpr int32_t pixeltype_preference[] = {px::rgb48,  px::bgr48,   px::rgb24, px::bgr24, px::mono16,
                                            px::mono12, px::mono12p, px::mono8, px::yuv422};

// Display-bits types and the data types that allow them.
inline constexpr uint32_t bitstypes_for_mono = 0x5;  // one byte a pixel, or three
inline constexpr uint32_t bitstypes_for_rgb = 0x4;   // three bytes a pixel only

}  // namespace

int32_t pixeltype_of_datatype(uint32_t type, int32_t packed_type) {
  const datatype_row* row = find_datatype(type);
  if (row == nullptr) return 0;
  return row->rule == pixel_value_rule::native_packed ? packed_type : row->pixel_type;
}

int32_t pixeltype_value_of_datatype(uint32_t type, int32_t native_packed_type, bool kvx_macro) {
  const datatype_row* row = find_datatype(type);
  if (row == nullptr) return 0;
  switch (row->rule) {
    case pixel_value_rule::native_packed:
      return native_packed_type;
    case pixel_value_rule::mono8_or_kvx:
      return kvx_macro ? px::yuv422 : px::mono8;
    case pixel_value_rule::fixed:
      break;
  }
  return row->property_value;
}

intset offered_pixeltypes(uint32_t datatype_caps, int32_t extra_type) {
  intset offered;
  for (const pixeltype_offer& offer : pixeltype_offers)
    if ((datatype_caps & offer.caps) != 0) offered.insert(offer.pixel_type);
  if (extra_type != 0) offered.insert(extra_type);
  return offered;
}

int32_t preferred_pixeltype(std::span<const int32_t> offered) {
  for (int32_t preferred : pixeltype_preference)
    if (std::find(offered.begin(), offered.end(), preferred) != offered.end()) return preferred;
  return 0;
}

uint32_t allowed_bitstypes(uint32_t type) {
  if (type == datatype::mono8 || type == datatype::mono16) return bitstypes_for_mono;
  if (type == datatype::rgb24 || type == datatype::rgb48) return bitstypes_for_rgb;
  return 0;
}

}  // namespace zyra
