// The property handling that every grabber driver shares whatever its camera: the writes of the
// corrections group, a host subarray carried to the sensor under orientation, the orientation and
// rotation choices, the RECORD FIXED BYTES sizes and the data-reduction properties.
//
// Everything here runs on the host's thread inside a property write or an update, which hold the
// view mutex; the subarray's device writes go through the same property path.
#include "viewcore/grab_setters.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/whole_number.h"
#include "frames/frame_layout.h"
#include "frames/image_format.h"
#include "viewcore/grab_view.h"
#include "viewcore/image_op_group.h"
#include "viewcore/record_sizes.h"

namespace zyra {

namespace {

constexpr flags<prop_attr> read_write = prop_attr::readable | prop_attr::writable;
// The data-reduction properties are set in the grabber; their writes need a ready connection.
constexpr flags<prop_attr> grabber_read = prop_attr::readable | prop_attr::needs_device;
constexpr flags<prop_attr> grabber_read_write = read_write | prop_attr::needs_device;

// The groups an accepted correction write leaves out of date.
constexpr flags<prop_group> correction_write_groups = prop_group::corrections | prop_group::system;
// And those of a data-reduction write: the frame size follows the reduction.
constexpr flags<prop_group> datareduction_write_groups =
    prop_group::data_reduction | prop_group::image_format | prop_group::subarray;

// Quarter turns swap the sensor's width and height for the host's subarray.
constexpr int32_t rotation_quarter = 90;
constexpr int32_t rotation_three_quarters = 270;
constexpr int32_t rotation_half = 180;

// Orientation support 4 also turns by quarters; while frame events run it is limited to halves.
constexpr int32_t orientation_support_quarters = 4;
constexpr int32_t orientation_support_halves = 3;

// A record's per-frame header, when the view gives none: the fixed part of a direct-capture entry.
constexpr int64_t record_entry_fallback_bytes = 20;
constexpr int64_t direct_entry_fixed_bytes = 12;

zyra_property& device_property(viewgrab& view, uint32_t index) { return *view.m_properties.device(index); }
zyra_property& host_property(viewgrab& view, uint32_t index) { return *view.m_properties.host(index); }

// The checks every write of these groups makes before it reaches a setter.
result check_write(const zyra_property& property, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

// One write of the corrections group: the property it serves and the setter that takes it.
struct imageproc_write {
  uint32_t id;
  result (*apply)(viewgrab& view, zyra_property& property, double value);
};

result set_alu_enable(viewgrab& view, zyra_property& /*property*/, double value) {
  const result answer = view.set_interframealu_enable(truncated_int(value));
  if (answer.succeeded()) static_cast<void>(view.update_interframe_state());
  return answer;
}

// The STORE ... TO MEMORY writes need the data of a finished calibration: the property is made
// effective by it, or its effectiveness is only suspended for the moment.
bool store_allowed(const zyra_property& property) {
  return property.get_attribute().has(prop_attr::effective) || property.get_attribute2().has(prop_attr2::suspended);
}

// The setters of the table take the value as a whole number, some with the property.
template <result (viewgrab::*operation)(int32_t)>
result int_setter(viewgrab& view, zyra_property& /*property*/, double value) {
  return (view.*operation)(truncated_int(value));
}
template <result (viewgrab::*operation)(zyra_property*, int32_t)>
result property_setter(viewgrab& view, zyra_property& property, double value) {
  return (view.*operation)(&property, truncated_int(value));
}
template <char letter>
result interframe_setter(viewgrab& view, zyra_property& property, double value) {
  return view.set_interframe_function(&property, truncated_int(value), letter);
}
result intensitylut_setter(viewgrab& view, zyra_property& property, double value) {
  return view.set_intensitylut(&property, truncated_int(value));
}
template <result (viewgrab::*operation)(int32_t)>
result store_setter(viewgrab& view, zyra_property& property, double value) {
  if (!store_allowed(property)) return ZYRAERR_NOCORRECTIONDATA;
  return (view.*operation)(truncated_int(value));
}

const std::array imageproc_writes{
    imageproc_write{.id = prop_id::capture_mode, .apply = int_setter<&viewgrab::set_capturemode>},
    imageproc_write{.id = prop_id::interframe_alu_enable, .apply = set_alu_enable},
    imageproc_write{.id = prop_id::frame_averaging_mode, .apply = interframe_setter<interframe_letter_averaging>},
    imageproc_write{.id = prop_id::frame_averaging_frames, .apply = int_setter<&viewgrab::set_averagingframes>},
    imageproc_write{.id = prop_id::recursive_filter, .apply = interframe_setter<interframe_letter_recursive>},
    imageproc_write{.id = prop_id::recursive_filter_frames, .apply = int_setter<&viewgrab::set_recursiveframes>},
    imageproc_write{.id = prop_id::spot_noise_reducer, .apply = interframe_setter<interframe_letter_spot_noise>},
    imageproc_write{.id = prop_id::line_averaging, .apply = int_setter<&viewgrab::set_lineaveraging>},
    imageproc_write{.id = prop_id::image_filter, .apply = int_setter<&viewgrab::set_imagefilter>},
    imageproc_write{.id = prop_id::subtract, .apply = int_setter<&viewgrab::set_subtract>},
    imageproc_write{.id = prop_id::subtract_image_memory, .apply = int_setter<&viewgrab::set_subtractmemory>},
    imageproc_write{.id = prop_id::subtract_offset, .apply = int_setter<&viewgrab::set_subtractoffset>},
    imageproc_write{.id = prop_id::darkcalib_samples, .apply = int_setter<&viewgrab::set_darkcalibsamples>},
    imageproc_write{.id = prop_id::store_subtract_image_to_memory, .apply = store_setter<&viewgrab::set_subtractstore>},
    imageproc_write{.id = prop_id::shading_calib_capture_channel,
                    .apply = int_setter<&viewgrab::set_shadingcalib_capturechannel>},
    imageproc_write{.id = prop_id::shading_correction, .apply = int_setter<&viewgrab::set_shading>},
    imageproc_write{.id = prop_id::shading_data_memory, .apply = int_setter<&viewgrab::set_shadingmemory>},
    imageproc_write{.id = prop_id::shading_calib_samples, .apply = int_setter<&viewgrab::set_shadingcalibsamples>},
    imageproc_write{.id = prop_id::shading_calib_method, .apply = int_setter<&viewgrab::set_shadingcalibmethod>},
    imageproc_write{.id = prop_id::shading_calib_target, .apply = int_setter<&viewgrab::set_shadingcalibtarget>},
    imageproc_write{.id = prop_id::store_shading_data_to_memory, .apply = store_setter<&viewgrab::set_shadingstore>},
    imageproc_write{.id = prop_id::intensity_lut_mode, .apply = intensitylut_setter},
    imageproc_write{.id = prop_id::intensity_lut_page, .apply = intensitylut_setter},
    imageproc_write{.id = prop_id::intensity_lut_white_clip, .apply = intensitylut_setter},
    imageproc_write{.id = prop_id::intensity_lut_black_clip, .apply = intensitylut_setter},
    imageproc_write{
        .id = prop_id::intensity_gamma,
        .apply = [](viewgrab& view, zyra_property&, double value) { return view.set_intensitygamma(value); }},
    imageproc_write{.id = prop_id::defect_correct_mode, .apply = int_setter<&viewgrab::set_defectcorrect_mode>},
    imageproc_write{.id = prop_id::hot_pixel_correct_level, .apply = int_setter<&viewgrab::set_hotpixelcorrect_level>},
    imageproc_write{.id = prop_id::imageop_mode, .apply = int_setter<&viewgrab::set_imageop_mode>},
    imageproc_write{.id = prop_id::imageop_frames, .apply = int_setter<&viewgrab::set_imageop_frames>},
    imageproc_write{.id = prop_id::imageop_lines_accumulate, .apply = property_setter<&viewgrab::set_imageop_lines>},
    imageproc_write{.id = prop_id::imageop_lines_averaging, .apply = property_setter<&viewgrab::set_imageop_lines>},
    imageproc_write{.id = prop_id::analysis_region_hpos, .apply = property_setter<&viewgrab::set_analysisregion>},
    imageproc_write{.id = prop_id::analysis_region_hsize, .apply = property_setter<&viewgrab::set_analysisregion>},
    imageproc_write{.id = prop_id::analysis_region_vpos, .apply = property_setter<&viewgrab::set_analysisregion>},
    imageproc_write{.id = prop_id::analysis_region_vsize, .apply = property_setter<&viewgrab::set_analysisregion>},
    imageproc_write{.id = prop_id::high_contrast_mode, .apply = int_setter<&viewgrab::set_highcontrast_mode>},
    imageproc_write{.id = prop_id::sensor_gap_correct_mode, .apply = int_setter<&viewgrab::set_sensorgapcorrect_mode>},
    imageproc_write{.id = prop_id::advanced_edge_enhancement_mode,
                    .apply = property_setter<&viewgrab::set_edgeenhancement>},
    imageproc_write{.id = prop_id::advanced_edge_enhancement_level,
                    .apply = property_setter<&viewgrab::set_edgeenhancement>},
    imageproc_write{.id = prop_id::distortion_correction,
                    .apply = [](viewgrab& view, zyra_property& property,
                                double value) { return view.set_distortioncorrection(&property, value); }},
    imageproc_write{.id = prop_id::offset_recalib_data, .apply = property_setter<&viewgrab::set_offsetrecalib_data>},
};

const imageproc_write* find_imageproc_write(uint32_t id) {
  const auto found = std::ranges::find(imageproc_writes, id, &imageproc_write::id);
  return found == imageproc_writes.end() ? nullptr : &*found;
}

// NUMBER OF VIEW as a count: its maximum for the ranges, its value for the sizes; 1 without one.
int64_t view_count(viewgrab& view, bool maximum) {
  const zyra_property& views = device_property(view, prop_index::number_of_view);
  if (!views.is_readable()) return 1;
  return maximum ? truncated_int(views.get_max()) : views.get_int();
}

// The record's per-frame header and the per-view entry that goes with it.
struct frame_record_parts {
  int64_t header;
  int64_t entry;
};

// The frame header bytes that a recorded frame carries; 0 or less when the view gives none.
int32_t recorded_header_bytes(viewgrab& view) {
  int32_t header = 0;
  if (view.get_frameheader_bytes(header, true).failed()) return 0;
  return header;
}

int64_t metadata_entry_bytes(const viewgrab& view) {
  return block_length(view.m_recordLayout, record_block_length::metadata_index_record);
}

// For the range: a frame without a header of its own takes the largest fixed entry.
frame_record_parts frame_record_range_parts(viewgrab& view) {
  const int32_t header = recorded_header_bytes(view);
  const int64_t entry = metadata_entry_bytes(view) + (header <= 0 ? record_entry_fallback_bytes : 0);
  return {.header = std::max(header, 0), .entry = entry};
}

// For the value: a frame without a header of its own takes the direct-capture entry it has.
frame_record_parts frame_record_value_parts(viewgrab& view) {
  const int32_t header = recorded_header_bytes(view);
  int64_t entry = metadata_entry_bytes(view);
  if (header <= 0) {
    entry += direct_entry_fixed_bytes;
    if (view.has_directcapture_header(true)) entry += view.get_directheader_entrysize(true);
  }
  return {.header = std::max(header, 0), .entry = entry};
}

void update_record_ranges(viewgrab& view, int64_t file_bytes) {
  const int64_t views = view_count(view, true);
  if (view.m_opening) {
    zyra_property& per_file = device_property(view, prop_index::record_fixed_bytes_per_file);
    per_file.set_attribute(prop_attr::readable);
    per_file.set_longrange(saturated_int(file_bytes), saturated_int(file_bytes), 1);
    zyra_property& per_session = device_property(view, prop_index::record_fixed_bytes_per_session);
    per_session.set_attribute(prop_attr::readable);
    per_session.set_longrange(0, view.frame_metadata_size(saturated_int(views)), 1);
  }
  imageformat format;
  if (view.get_device_pixelformat(format).failed()) format = imageformat{};
  const int64_t row_bytes =
      imageformat_rowbytes(format, truncated_int(device_property(view, prop_index::image_width).get_max()));
  const frame_record_parts parts = frame_record_range_parts(view);
  zyra_property& per_frame = device_property(view, prop_index::record_fixed_bytes_per_frame);
  per_frame.set_attribute(prop_attr::readable);
  per_frame.set_longrange(
      0,
      record_frame_bytes(row_bytes, truncated_int(device_property(view, prop_index::image_height).get_max()),
                         parts.entry, views, parts.header),
      1);
}

void update_record_values(viewgrab& view, int64_t file_bytes) {
  const int64_t views = view_count(view, false);
  if (view.m_opening) device_property(view, prop_index::record_fixed_bytes_per_file).set_value(double(file_bytes));

  std::vector<int64_t> entries;
  entries.reserve(view.m_regionLists.size());
  for (const auto& list : view.m_regionLists) entries.push_back(static_cast<int64_t>(list.size()));
  const int32_t session = view.request_metadata_size(view.get_frameoptioncaps(), view.count_recordproperties(),
                                                     saturated_int(region_list_bytes(entries)), saturated_int(views));
  device_property(view, prop_index::record_fixed_bytes_per_session).set_value(session);

  const bool transfer_rows = view.m_captureFlags.has(capture_flag::direct_to_host) || view.can_capturedirect(true);
  const int64_t row_bytes = transfer_rows ? int64_t{view.m_imageFormatCache.transfer_row_bytes}
                                          : device_property(view, prop_index::image_rowbytes).get_int();
  const frame_record_parts parts = frame_record_value_parts(view);
  device_property(view, prop_index::record_fixed_bytes_per_frame)
      .set_value(record_frame_bytes(row_bytes, device_property(view, prop_index::image_height).get_int(), parts.entry,
                                    views, parts.header));
}

void clear_change_bits(change_groups& changes, prop_group group) {
  const uint32_t keep = ~static_cast<uint32_t>(group);
  changes.m_changedMask1.fetch_and(keep);
  changes.m_changedMask2.fetch_and(keep);
}

// Region masks and lists belong to a number of views; a new number drops them and extraction.
void drop_stale_regions(viewgrab& view) {
  if (view.m_regionMask.empty()) return;
  if (view_count(view, false) == static_cast<int64_t>(view.m_regionLists.size())) return;
  view.m_regionMask.clear();
  view.m_regionLists.clear();
  // Extraction stops with its regions; a camera that refuses shows it at the next read.
  view.set_extraction_mode(propvalue::off_on::off).ignore();
  clear_change_bits(view.m_changes, prop_group::data_reduction);
}

void offer_extraction(viewgrab& view) {
  drop_stale_regions(view);
  intset modes;
  modes.insert(propvalue::off_on::off);
  if (view.has_regiondata() && view.is_extraction_usable()) modes.insert(propvalue::off_on::on);
  zyra_property& extraction = device_property(view, prop_index::extraction_mode);
  // The attribute word first: the list adds its range to it.
  extraction.set_attribute(modes.count() == 2 ? grabber_read_write : grabber_read);
  extraction.set_valuelist(modes.values());
  extraction.clear_accessflags();
}

// The modes are listed once; the access is given back on every rebuild, so that compression is
// writable again once extraction has been switched off.
void offer_compression(viewgrab& view) {
  zyra_property& compression = device_property(view, prop_index::compression_mode);
  // The word replaces the range marks the modes gave; a rebuild keeps those of the listed modes.
  const flags<prop_attr> listed = compression.get_attribute() & (prop_attr::has_range | prop_attr::has_default);
  compression.set_attribute(view.m_opening ? grabber_read_write : grabber_read_write | listed);
  if (view.m_opening) {
    compression.clear_valuelist();
    compression.add_modevalue(propvalue::off_on::off);
    compression.add_modevalue(propvalue::off_on::on);
  }
  compression.clear_accessflags();
}

// A camera that cannot extract and compress at once offers only the one that is not on.
void exclude_extraction_with_compression(viewgrab& view) {
  zyra_property& extraction = device_property(view, prop_index::extraction_mode);
  zyra_property& compression = device_property(view, prop_index::compression_mode);
  if (!extraction.is_writable() || !compression.is_writable()) return;
  if (extraction.get_int() == propvalue::off_on::on) compression.remove_attribute(prop_attr::writable);
  if (compression.get_int() == propvalue::off_on::on) extraction.remove_attribute(prop_attr::writable);
}

}  // namespace

// ---- The corrections group ----

result viewgrab::set_imageproc_property(zyra_property* property, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  ZYRA_TRY(check_write(*property, value));
  const imageproc_write* write = find_imageproc_write(property->get_id());
  if (write == nullptr) return ZYRAERR_INVALIDPROPERTY;
  const result answer = write->apply(*this, *property, value);
  if (answer.code() == setter_stored_itself) return ZYRA_OK;
  if (answer.failed()) return answer;
  property->set_value(value);
  m_changes.raise(correction_write_groups);
  update_capabilities().ignore();
  return answer;
}

result viewgrab::set_interframe_function(zyra_property* property, double value, char letter) {
  const result answer = set_interframe_alu(letter, truncated_int(value) != propvalue::off_on::off);
  if (answer.failed()) return answer;
  // One interframe function runs at a time: the others show OFF.
  for (uint32_t index :
       {prop_index::frame_averaging_mode, prop_index::recursive_filter, prop_index::spot_noise_reducer}) {
    zyra_property& other = device_property(*this, index);
    if (property != nullptr && other.get_id() == property->get_id()) continue;
    if (other.is_writable()) other.set_value(propvalue::off_on::off);
  }
  static_cast<void>(update_interframe_state());
  return answer;
}

result viewgrab::set_interframealu_enable(int32_t value) {
  device_property(*this, prop_index::interframe_alu_enable).set_value(value);
  return ZYRA_OK;
}

// The drivers whose cameras have these corrections override them.
result viewgrab::set_lineaveraging(int32_t /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::set_imagefilter(int32_t /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::set_hotpixelcorrect_level(int32_t /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::set_imageop_mode(int32_t /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::set_imageop_frames(int32_t /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::set_imageop_lines(zyra_property* /*property*/, int32_t /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::set_intensitygamma(double /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::set_analysisregion(zyra_property* /*property*/, int32_t /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::set_shadingcalib_capturechannel(int32_t /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::set_highcontrast_mode(int32_t /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::set_sensorgapcorrect_mode(int32_t /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::set_edgeenhancement(zyra_property* /*property*/, int32_t /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::set_distortioncorrection(zyra_property* /*property*/, double /*value*/) { return ZYRAERR_UNREACH; }
result viewgrab::set_offsetrecalib_data(zyra_property* /*property*/, int32_t /*value*/) { return ZYRAERR_UNREACH; }

bool viewgrab::is_softtriggersync_on() { return m_softTrigger != 0 && m_softTriggerTarget != 0; }

// ---- Subarray under orientation ----

result viewgrab::apply_subarray() {
  constexpr std::array subarray_slots{prop_index::subarray_hpos, prop_index::subarray_hsize, prop_index::subarray_vpos,
                                      prop_index::subarray_vsize};
  if (std::ranges::none_of(subarray_slots, [&](uint32_t index) { return m_properties.is_split(index); })) {
    return ZYRA_OK;
  }
  const int64_t hpos = host_property(*this, prop_index::subarray_hpos).get_int();
  const int64_t hsize = host_property(*this, prop_index::subarray_hsize).get_int();
  const int64_t vpos = host_property(*this, prop_index::subarray_vpos).get_int();
  const int64_t vsize = host_property(*this, prop_index::subarray_vsize).get_int();
  int64_t width = m_sensorWidth;
  int64_t height = m_sensorHeight;
  const int32_t rotation = device_property(*this, prop_index::output_data_rotation).get_int();
  if (rotation == rotation_quarter || rotation == rotation_three_quarters) std::swap(width, height);
  if (hpos + hsize > width) return ZYRAERR_INVALIDSUBARRAY;
  // Line and TDI sensors scan on: their vertical extent is not bounded by the sensor.
  if (!is_sensormode_line() && !is_sensormode_tdi() && vpos + vsize > height) return ZYRAERR_INVALIDSUBARRAY;

  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  subarray_to_device(x, y, w, h).ignore();  // the orientation codes are all known: it answers 1
  return set_subarray_rect(x, y, w, h);
}

result viewgrab::set_subarray_rect(int32_t hpos, int32_t vpos, int32_t hsize, int32_t vsize) {
  // The device judges each write against the other half of its window; what it refuses shows when
  // the subarray is read back, so the answers are not looked at here.
  const auto write_axis = [&](uint32_t pos_index, uint32_t size_index, int32_t pos, int32_t size) {
    zyra_property* pos_property = m_properties.device(pos_index);
    zyra_property* size_property = m_properties.device(size_index);
    if (writes_size_first(size_property->get_int(), size)) {
      set_propertyvalue(size_property, 0, size).ignore();
      set_propertyvalue(pos_property, 0, pos).ignore();
    } else {
      set_propertyvalue(pos_property, 0, pos).ignore();
      set_propertyvalue(size_property, 0, size).ignore();
    }
  };
  write_axis(prop_index::subarray_hpos, prop_index::subarray_hsize, hpos, hsize);
  write_axis(prop_index::subarray_vpos, prop_index::subarray_vsize, vpos, vsize);
  return ZYRA_OK;
}

// ---- Orientation choices ----

result viewgrab::apply_orientation(bool values, bool attributes) {
  return update_orientation_choices(values, attributes);
}

result viewgrab::update_orientation_choices(bool /*values*/, bool attributes) {
  int32_t support = m_orientationSupport;
  if (support == 0) return ZYRA_OK;
  if (support == orientation_support_quarters && m_viewFlags.has(grab_view_flag::frame_event_mode)) {
    support = orientation_support_halves;
  }
  if (!attributes) return ZYRA_OK;
  if (m_opening) clone_geometry_properties();

  zyra_property& orientation = device_property(*this, prop_index::output_data_orientation);
  orientation.clear_valuelist();
  if (!m_state.has(view_state::table_split)) return ZYRA_OK;

  const bool line = is_sensormode_line();
  orientation.set_attribute(read_write);
  orientation.add_modevalue(propvalue::output_data_orientation::normal);
  orientation.add_modevalue(propvalue::output_data_orientation::mirror);
  // A line sensor has no rows to flip.
  if (!line) orientation.add_modevalue(propvalue::output_data_orientation::flip);
  orientation.clear_accessflags();
  orientation.set_default(propvalue::output_data_orientation::normal);

  if (!line) {
    zyra_property& rotation = device_property(*this, prop_index::output_data_rotation);
    rotation.set_attribute(read_write);
    if (support == orientation_support_quarters) {
      rotation.set_longrange(0, rotation_three_quarters, rotation_quarter);
    } else {
      rotation.set_longrange(0, rotation_half, rotation_half);
    }
    rotation.set_default(0);
    rotation.clear_accessflags();
  }
  return ZYRA_OK;
}

// ---- Record sizes ----

void viewgrab::update_record_fixedbytes(bool values, bool attributes) {
  const int64_t file_bytes = int64_t{block_length(m_recordLayout, record_block_length::file_header)} +
                             block_length(m_recordLayout, record_block_length::end_marker);
  if (attributes) update_record_ranges(*this, file_bytes);
  if (values) update_record_values(*this, file_bytes);
}

// ---- Data reduction ----

result viewgrab::update_datareduction(bool values, bool attributes) {
  uint32_t word = 0;
  if (attributes && get_datareduction_support(word)) {
    const bool both_at_once = allows_extraction_with_compression();
    const auto support = flags<datareduction_support>::from_word(word);
    if (support.has(datareduction_support::extraction)) offer_extraction(*this);
    if (support.has_any(datareduction_support::compression | datareduction_support::compression_alternate)) {
      offer_compression(*this);
    }
    if (!both_at_once) exclude_extraction_with_compression(*this);
  }
  if (values) {
    zyra_property& extraction = device_property(*this, prop_index::extraction_mode);
    if (extraction.is_readable()) extraction.set_value(get_extraction_mode());
    zyra_property& compression = device_property(*this, prop_index::compression_mode);
    if (compression.is_readable()) compression.set_value(get_compression_mode());
  }
  return ZYRA_OK;
}

result viewgrab::set_datareduction_property(zyra_property* property, double value) {
  if (property == nullptr) return ZYRAERR_NOTSUPPORT;
  ZYRA_TRY(check_write(*property, value));
  result answer = ZYRAERR_NOTSUPPORT;
  if (property->get_id() == prop_id::extraction_mode) {
    answer = set_extraction_mode(truncated_int(value));
  } else if (property->get_id() == prop_id::compression_mode) {
    answer = set_compression_mode(truncated_int(value));
  }
  if (answer.failed()) return answer;
  property->set_value(value);
  m_changes.raise(datareduction_write_groups);
  return answer;
}

}  // namespace zyra
