// The image-format group of the command-set line sensor: the image blocks, pixel types, bit depth
// and stamp producers, and the image, frame and buffer geometry of the grabber window around the
// image. Both model branches do the same.
#include "viewcore/toolkit/image_format_group.h"
#include "frames/frame_layout.h"
#include "linesensor/gen2cmd/cmd_view.h"
#include "viewcore/device_values.h"
#include "viewcore/legacy_tables.h"

namespace zyra {

namespace {

namespace pi = prop_index;
namespace producer = propvalue::time_stamp_producer;

const flags<prop_attr> k_fixed_word = prop_attr::readable | prop_attr::needs_device;
const flags<prop_attr> k_derived_word = prop_attr::readable | prop_attr::not_fixed;
constexpr int32_t k_host_stamps = 1;  // `m_imageStamp`: the module stamps the frames
constexpr uint32_t k_bits_type_colour = 4;
constexpr uint32_t k_bits_type_mono = 1;

void offer_single(zyra_property* property, flags<prop_attr> word, int32_t value) {
  if (property == nullptr) return;
  property->set_attribute(word);
  property->clear_accessflags();
  const int32_t values[] = {value};
  property->set_valuelist(values);
}

void show(zyra_property* property, int64_t value) {
  if (property != nullptr) property->set_value(static_cast<double>(value));
}

void offer_range(zyra_property* property, int64_t min, int64_t max, int64_t step) {
  if (property == nullptr) return;
  property->set_attribute(k_derived_word);
  property->set_longrange(saturated_int(min), saturated_int(max), saturated_int(step));
}

}  // namespace

result viewxline2cmd::set_imageformat_property(zyra_property&, uint32_t, double) { return ZYRAERR_NOTSUPPORT; }

result viewxline2cmd::update_imageformat_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  update_imageblock_properties(changes);
  // The pixel types follow the data-type word, so the capability words come first: on the first
  // pass the word is still empty and the view would open without IMAGE PIXEL TYPE.
  update_capabilities().ignore();
  update_pixeltype_values(values, attributes).ignore();  // a view without pixel types keeps none
  imageformat device{};
  get_device_pixelformat(device).ignore();
  const int32_t bits = m_commands.m_outputBits >= 1 ? m_commands.m_outputBits
                                                    : static_cast<int32_t>(device.code & pixelcode::sample_bits_mask);
  int32_t time_producer = producer::none;
  int32_t frame_producer = producer::none;
  if (m_imageStamp == k_host_stamps) {
    time_producer = frame_producer = producer::zyra_module;
  } else if (m_imageStamp != 0) {
    time_producer = has_grabber_frameinfo() ? producer::capture_device : producer::zyra_module;
    frame_producer = is_grabber_frameinfo_extended() ? producer::capture_device : producer::zyra_module;
  }
  const int32_t units = m_commands.m_units;
  if (attributes) {
    offer_single(prop(pi::bit_per_channel), k_fixed_word, bits);
    offer_single(prop(pi::colortype), k_fixed_word, propvalue::colortype::b_w);
    if (units > 0) offer_single(prop(pi::number_of_channel), prop_attr::readable, units);
    offer_single(prop(pi::time_stamp_producer), prop_attr::readable, time_producer);
    offer_single(prop(pi::frame_stamp_producer), prop_attr::readable, frame_producer);
  }
  if (values) {
    show(prop(pi::bit_per_channel), bits);
    show(prop(pi::colortype), propvalue::colortype::b_w);
    if (units > 0) show(prop(pi::number_of_channel), units);
    show(prop(pi::time_stamp_producer), time_producer);
    show(prop(pi::frame_stamp_producer), frame_producer);
  }
  build_imageformat_properties(m_commands, changes);
  return ZYRA_OK;
}

std::span<const std::unique_ptr<zyra_property>> viewxline2cmd::per_view(uint32_t index, int32_t views) {
  zyra_property* property = prop(index);
  if (property == nullptr) return {};
  property->change_attribute2(prop_attr2::view_elements, {});
  property->set_elementcount(views);
  if (property->elements().size() != static_cast<size_t>(views)) m_properties.create_array_elements(*property, views);
  return property->elements();
}

void viewxline2cmd::build_imageformat_properties(xcmd2set& set, const group_changes& changes) {
  image_geometry geometry;
  if (get_binned_subarraylimits(geometry.limits, 0, 0).failed()) return;
  if (!calc_binned_regions(geometry.limits, geometry.full, geometry.region)) return;
  imageformat device{};
  get_device_pixelformat(device).ignore();
  geometry.bytes = describe_format(device, 0);
  const bool whole_lines = readable_equals(m_properties, pi::sensor_mode, propvalue::sensor_mode::whole_lines);
  const bool multi_view = set.m_cmdMR2.is_present() || set.m_cmdGT3.is_present() || set.m_cmdBS4.is_present();
  const int32_t units = set.m_units > 0 ? set.m_units : 1;
  if (!changes.attributes.none()) {
    // Whole lines send every stage of the window in one line.
    int64_t widest = geometry.limits.h_size.max;
    int64_t tallest = geometry.limits.v_size.max;
    if (whole_lines) {
      widest *= tallest;
      tallest = 1;
    }
    subarraylimits shown{};
    shown.h_size = {.min = 1, .max = saturated_int(widest), .step = 1};
    shown.v_size = {.min = 1, .max = saturated_int(tallest), .step = 1};
    publish_size_ranges(*this, shown, geometry.bytes, {.frameRangesAsImage = false});
    const int64_t step = geometry.bytes.rowStep;
    const int64_t row_max = geometry.bytes.row_bytes(widest);
    if (m_opening && multi_view) offer_range(prop(pi::image_top_offset_bytes), 0, row_max, step);
    if (multi_view) {
      const int64_t view_width = widest / units;
      for (const std::unique_ptr<zyra_property>& width : per_view(pi::image_width, units))
        offer_range(width.get(), 0, view_width, 1);
      for (const std::unique_ptr<zyra_property>& offset : per_view(pi::image_top_offset_bytes, units))
        offer_range(offset.get(), 0, geometry.bytes.row_bytes(view_width), 1);
    }
  }
  if (!changes.values.none()) {
    store_size_values(*this, geometry);
    if (m_opening) show(prop(pi::image_top_offset_bytes), 0);
    if (multi_view) {
      const bool subarray = readable_equals(m_properties, pi::subarray_mode, propvalue::off_on::on);
      const int32_t horizontal = std::max(1, set.get_binning().horizontal);
      const auto widths = per_view(pi::image_width, units);
      const auto offsets = per_view(pi::image_top_offset_bytes, units);
      const zyra_property* hsize = prop(pi::subarray_hsize);
      int64_t offset = 0;
      for (size_t i = 0; i < widths.size() && i < offsets.size(); ++i) {
        const bool own = hsize != nullptr && i < hsize->elements().size();
        const int64_t width = subarray && own ? truncated_int(hsize->elements()[i]->get_value()) / horizontal
                                              : geometry.region.width / units;
        show(widths[i].get(), width);
        show(offsets[i].get(), offset);
        offset += geometry.bytes.row_bytes(width);
      }
    }
    if (supports_userbuffers() || is_primarybuffer_mode()) {
      store_buffer_layout(*this, geometry);
    } else {
      int64_t row_bytes = geometry.bytes.row_bytes(geometry.full.width);
      if (whole_lines) row_bytes *= geometry.full.height;
      show(prop(pi::buffer_rowbytes), row_bytes);
      show(prop(pi::buffer_framebytes), row_bytes * geometry.full.height);
      show(prop(pi::buffer_top_offset_bytes), 0);
    }
    store_imageformat(device, geometry.full, geometry.region, 0).ignore();
  }
  store_current_datatype(*this, geometry.bytes);
  if (m_opening) m_bitstype = geometry.bytes.colour ? k_bits_type_colour : k_bits_type_mono;
}

}  // namespace zyra
