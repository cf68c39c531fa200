// The parts of the image format group that both IIDC2 line-sensor views build from the camera's
// pixel capabilities: COLORTYPE and the bit depths BIT PER CHANNEL offers, which the CoaXPress
// view writes to the camera through its orientation group.
#include <algorithm>
#include <iterator>
#include <vector>

#include "iidc2/common/attribute_words.h"
#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "viewcore/device_values.h"
#include "viewcore/property_ids.h"

namespace zyra {
namespace {

namespace pi = prop_index;

// Data types of the older calls that hold eight bits a sample.
constexpr uint32_t k_eightBitTypes[] = {0x1, 0x400, 0x40000};
constexpr int32_t k_imagePixelMono12 = 3;
// The deeper sizes PIXEL SIZE can offer, each at its own bit of the first capability word.
constexpr int32_t k_deepSizes[] = {12, 14, 16};
constexpr int32_t k_eightBits = 8;
constexpr int32_t k_twelveBits = 12;

// A list of one entry is shown, of more the host chooses; the largest is the default.
void offer(zyra_property& property, const std::vector<int32_t>& values) {
  property.set_attribute(values.size() > 1 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
  property.clear_accessflags();
  property.set_valuelist(values);
  if (!values.empty()) property.set_default(property.get_max());
}

}  // namespace

void viewxline2iidc2::offer_pixel_depths() {
  if (zyra_property* colour = m_properties.device(pi::colortype)) {
    colour->clear_valuelist();
    std::vector<int32_t> colours;
    if (m_regmap->get_pixel_coding_caps() != 0) colours.push_back(propvalue::colortype::b_w);
    offer(*colour, colours);
  }
  zyra_property* depth = m_properties.device(pi::bit_per_channel);
  if (depth == nullptr) return;
  const uint32_t sizes = m_regmap->get_pixel_size_caps();
  depth->clear_valuelist();
  std::vector<int32_t> depths;
  const uint32_t datatype = m_datatype.load();
  if (std::find(std::begin(k_eightBitTypes), std::end(k_eightBitTypes), datatype) != std::end(k_eightBitTypes)) {
    depths.push_back(k_eightBits);
  } else if (readable_equals(m_properties, pi::image_pixel_type, k_imagePixelMono12)) {
    depths.push_back(k_twelveBits);
  } else {
    for (int32_t size : k_deepSizes)
      if ((sizes & (1u << size)) != 0) depths.push_back(size);
  }
  offer(*depth, depths);
}

}  // namespace zyra
