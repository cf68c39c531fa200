// The confocal unit's properties: each subunit's switch, laser power, PMT gain and wavelength, the
// scan mode, scan lines and zoom, and whether frames are corrected through the unit's tables.
// Everything else the unit shares with the USB 3 cameras goes to the USB view's groups.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/text_parse.h"
#include "base/whole_number.h"
#include "frames/frame_layout.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/version_texts.h"
#include "iidc2/gen2/confocal_view.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

// CONFOCAL SCANMODE's register values.
constexpr uint32_t k_scanSimultaneous = 0;
// The two scan mode values do double duty: set_sensormode_property writes them to the register,
// and get_scanmode_caps shifts by them to build its mask. Changing one therefore moves a bit there
// too.
constexpr uint32_t k_scanSequential = 1;

// A subunit's setting changes the frame's layout and what the unit reports of it.
constexpr flags<prop_group> k_subunitChanges =
    prop_group::subunits | prop_group::system | prop_group::image_format | prop_group::subarray;

// What every confocal setting refuses before the camera is asked.
result refuse_confocal_set(const zyra_property& property, double value) {
  // Writability is tested before the value, so a read-only property answers ZYRAERR_NOTWRITABLE
  // even when the value is wrong as well. The setters run this through ZYRA_TRY ahead of any
  // register write, so a refusal here leaves camera and property as they were.
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

}  // namespace

// ---- Set dispatch ----

// The USB view's dispatch, with the subunits and the confocal settings of their own, and without
// the light mode, which the unit has not.
result viewiidc2pelor::set_propertyvalue(zyra_property* property, uint32_t element, double value) {
  // The null test has to come first, because the next line already reads the property's group.
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  const flags<prop_group> group{property->get_group()};
  result handled = ZYRA_OK;
  if (group.has(prop_group::subunits)) {
    // The subunit and scan setters only write the camera and the property. Their result is kept in
    // handled so that, on success, control falls through to the viewgrab step at the end.
    handled = set_subunit_property(*property, element, value);
  } else if (group.has(prop_group::sensor_mode)) {
    // Returned at once, unlike the subunit branch: set_sensormode_property has already passed the
    // value on to viewgrab or to the USB view, and falling through would hand it to viewgrab a
    // second time.
    return set_sensormode_property(*property, element, value);
  } else if (property == &property_at(prop_index::confocal_scanlines) ||
             property == &property_at(prop_index::confocal_zoom)) {
    handled = set_scan_property(*property, value);
  } else if (property->get_group() == prop_group::light_mode) {
    return ZYRAERR_UNREACH;
  } else {
    // Raised ahead of the USB view's set, so the subunits are marked as changed whatever that set
    // returns.
    if (property == &property_at(prop_index::binning)) m_changes.raise(prop_group::subunits);
    return viewiidc2usb::set_propertyvalue(property, element, value);
  }
  // A refused setting stops here, so viewgrab does not see a value the camera did not take.
  if (handled.failed()) return handled;
  return viewgrab::set_propertyvalue(property, element, value);
}

// Finds which subunit a property belongs to by comparing addresses: it walks the family that
// starts at first and returns the position of the element that is this very object. Given subunit
// 1's laser power, the laser power family yields 1, while the PMT gain family yields nullopt.
// Callers use that empty answer to try the next family.
std::optional<uint32_t> viewiidc2pelor::subunit_index(const zyra_property& property, uint32_t first) {
  for (uint32_t u = 0; u < static_cast<uint32_t>(m_subunitCount); ++u) {
    if (&property == &subunit_element(first, u)) return u;
  }
  return std::nullopt;
}

// The element argument is not used; the property object itself tells the subunit, through
// subunit_index. The families are tried in turn, and one with no setter here, such as the pinhole
// or the wavelength, ends in ZYRAERR_UNREACH. The camera is written before the property, so a
// refused write leaves the shown value unchanged.
result viewiidc2pelor::set_subunit_property(zyra_property& property, uint32_t /*element*/, double value) {
  ZYRA_TRY(refuse_confocal_set(property, value));
  if (const std::optional<uint32_t> u = subunit_index(property, prop_index::subunit_control)) {
    const auto state = static_cast<int32_t>(value);
    // Only ON and OFF can be written. The third state, not_installed, is something publish_subunit
    // reports and is not a request the camera can be given.
    if (state != propvalue::subunit_control::on && state != propvalue::subunit_control::off) {
      return ZYRAERR_INVALIDVALUE;
    }
    // The enable register is read first, and the short circuit skips the write when it gives no
    // answer, so a subunit that cannot report its switch is not switched either.
    if (!m_regmap->get_output_channel_enable(*u) || !m_regmap->set_output_channel_enable(state, *u)) {
      return ZYRAERR_INVALIDVALUE;
    }
    // The switch keeps the host's request in the aux value besides the shown value set below;
    // laser power and gain set only the shown value.
    property.set_aux_value(value);
  } else if (const std::optional<uint32_t> laser = subunit_index(property, prop_index::subunit_laserpower)) {
    if (!m_regmap->set_laser_power(value, *laser)) return ZYRAERR_INVALIDVALUE;
  } else if (const std::optional<uint32_t> gain = subunit_index(property, prop_index::subunit_pmtgain)) {
    if (!m_regmap->set_pmt_gain(value, *gain)) return ZYRAERR_INVALIDVALUE;
  } else {
    return ZYRAERR_UNREACH;
  }
  property.set_value(value);
  // One subunit's switch moves the others: turning subunit 0 off lets the rows of the next enabled
  // subunit start earlier. The raised groups make the next refresh work out the widths and offsets
  // again.
  m_changes.raise(k_subunitChanges);
  return ZYRA_OK;
}

// The scan mode goes to the camera as its register value. Any other property of the group, once it
// is settable, is the USB view's to set and publish.
result viewiidc2pelor::set_sensormode_property(zyra_property& property, uint32_t element, double value) {
  ZYRA_TRY(refuse_confocal_set(property, value));
  if (&property != &property_at(prop_index::confocal_scanmode)) {
    // The USB view carries out the whole set for these properties, so nothing below may run for
    // them.
    return viewiidc2usb::set_propertyvalue(&property, element, value);
  }
  const auto mode = static_cast<int32_t>(value);
  if (mode != propvalue::confocal_scanmode::simultaneous && mode != propvalue::confocal_scanmode::sequential) {
    return ZYRAERR_INVALIDPARAM;
  }
  // The property's values and the register's are separate numberings. publish_scanmode makes the
  // reverse translation when it reads the register, so the two mappings have to change together.
  const uint32_t written = mode == propvalue::confocal_scanmode::sequential ? k_scanSequential : k_scanSimultaneous;
  iidc2feature* scan = m_regmap->feature(feature_id::confocal_scanmode);
  // The pointer is tested before it is dereferenced; a camera without the feature and one that
  // refuses the write give the host the same error.
  if (scan == nullptr || !m_regmap->set_int(*scan, written)) return ZYRAERR_INVALIDPARAM;
  property.set_value(value);
  // The sensor mode group is added to the usual subunit groups so that the next refresh runs
  // update_scanmode_group, which reads the mode back from the camera.
  m_changes.raise(k_subunitChanges | prop_group::sensor_mode);
  return viewgrab::set_propertyvalue(&property, element, value);
}

// New scan lines also change the image, which the camera takes once its format is applied.
result viewiidc2pelor::set_scan_property(zyra_property& property, double value) {
  ZYRA_TRY(refuse_confocal_set(property, value));
  if (&property == &property_at(prop_index::confocal_scanlines)) {
    // The format is applied only after the camera has accepted the line count. Failure of either
    // step returns before the two height members and the property take the new value.
    if (!m_regmap->set_scanlines(value) || !m_regmap->apply_image_format()) return ZYRAERR_INVALIDPARAM;
    // The data height and the vertical subarray unit both equal the scan line count, so they move
    // together, and only once the camera has taken it. With 512 scan lines both become 512.
    m_regionDataHeight = static_cast<int32_t>(value);
    m_subarrayUnitV = static_cast<int32_t>(value);
  } else if (!m_regmap->set_zoom(value)) {
    return ZYRAERR_INVALIDPARAM;
  }
  property.set_value(value);
  // Lines and zoom size the scan, so the timing, gain and exposure updaters have to run again as
  // well as those for the frame layout.
  m_changes.raise(k_subunitChanges | prop_group::timing | prop_group::contrast_gain | prop_group::exposure);
  return ZYRA_OK;
}

// A correction the choices do not hold is refused; frames are resampled from the next capture on.
result viewiidc2pelor::set_distortioncorrection(zyra_property* property, double value) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  if (!property->is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property->is_validvalue(value)) return ZYRAERR_INVALIDHANDLE;
  property->set_value(value);
  // This member has to agree with the property. update_distortion_choices sets the same pair when
  // the view opens; afterwards a host's choice reaches the member here, without any camera access.
  m_correctionInUse = static_cast<int32_t>(value) == propvalue::off_on::on;
  return ZYRA_OK;
}

// Frame averaging runs in the unit: PROCESSING METHOD ALL switches it, AVERAGING NUMBER counts
// the frames.
result viewiidc2pelor::set_interframe_function(zyra_property* property, double value, char /*letter*/) {
  // FRAME AVERAGING MODE is the one property accepted here; any other, like a null pointer, is
  // refused before its attributes are looked at. The letter has no effect.
  if (property == nullptr || property != &property_at(prop_index::frame_averaging_mode)) {
    return ZYRAERR_INVALIDPROPERTY;
  }
  if (!property->is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property->is_validvalue(value)) return ZYRAERR_INVALIDVALUE;
  // publish_frame_averaging holds its own copy of the averaging value and compares the register
  // with it, so a change to this number has to be made in both places or averaging would read back
  // as OFF.
  constexpr int32_t k_averaging = 3;
  constexpr int32_t k_plain = 1;
  const bool on = static_cast<int32_t>(value) == propvalue::off_on::on;
  if (!m_regmap->set_processing_method(on ? k_averaging : k_plain)) return ZYRAERR_CAMERAWRITEFAIL;
  property->set_value(value);
  return ZYRA_OK;
}

// The camera's answer decides whether the count is taken, and the property follows only after
// that. The property must have been made writable by publish_frame_averaging, which does so while
// the view opens.
result viewiidc2pelor::set_averagingframes(int32_t frames) {
  zyra_property& count = property_at(prop_index::frame_averaging_frames);
  if (!count.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!m_regmap->set_averaging_number(frames)) return ZYRAERR_INVALIDPARAM;
  count.set_value(frames);
  return ZYRA_OK;
}

// Works in two halves. While opening, and if the unit reports its processing method support, it
// sets up the mode and the frame count; on a pass with value changes it reads both back. Without
// that support this method does not make the mode readable, and the second half then returns
// early.
void viewiidc2pelor::publish_frame_averaging(const group_changes& changes) {
  zyra_property& mode = property_at(prop_index::frame_averaging_mode);
  zyra_property& frames = property_at(prop_index::frame_averaging_frames);
  if (m_opening && !changes.attributes.none() && m_regmap->get_processing_method_support()) {
    mode.set_attribute(iidc2_attr::device_choice);
    mode.set_valuelist(std::vector<int32_t>{propvalue::off_on::off, propvalue::off_on::on});
    mode.clear_busyflag();
    if (const std::optional<gen2_range> range = numeric_range(feature_id::averaging_number)) {
      const double lo = std::trunc(range->minimum);
      const double hi = std::trunc(range->maximum);
      // The step is judged before it is truncated. A step of 1 or more makes the count a choice; a
      // step of 0.5 leaves it fixed, and the range below would then carry a step of 0.
      frames.set_attribute(range->step >= 1 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
      frames.set_range(lo, hi, std::trunc(range->step));
      // The camera's value is clamped because truncation can push it out of the range: with limits
      // 1 to 16.5 and a value of 16.5, hi is 16 and the default becomes 16.
      frames.set_default(std::clamp(range->value, lo, hi));
      frames.clear_busyflag();
    }
  }
  if (changes.values.none() || !mode.is_readable()) return;
  constexpr int32_t k_averaging = 3;
  // Any answer other than the averaging value shows as OFF, including processing methods this view
  // does not write itself.
  const bool on = m_regmap->get_processing_method() == k_averaging;
  mode.set_value(on ? propvalue::off_on::on : propvalue::off_on::off);
  if (!frames.is_readable()) return;
  // The count stays visible while averaging is off and is still read from the camera; it is only
  // marked as not in effect.
  frames.set_effective(on);
  if (const std::optional<double> count = m_regmap->get_averaging_number()) frames.set_value(*count);
}

// ---- Refresh ----

// The unit's refresh order is the USB view's without the light mode, which the unit has not:
// the scan mode before the sensor mode, the scan lines and zoom after the binning, the unit's own
// corrections in place of the USB ones, and the subunits last, once the frame's layout is known.
const group_updater_row<viewiidc2pelor> viewiidc2pelor::k_unitUpdaters[] = {
    {.groups = prop_group::sensor_mode, .update = &viewiidc2pelor::update_scanmode_group},
    {.groups = prop_group::readout_speed, .update = &viewiidc2pelor::update_readoutspeed_group},
    {.groups = prop_group::trigger, .update = &viewiidc2pelor::update_trigger_group},
    {.groups = prop_group::exposure, .update = &viewiidc2pelor::update_exposure_group},
    {.groups = prop_group::output_trigger, .update = &viewiidc2pelor::update_outputtrigger_group},
    {.groups = prop_group::master_pulse, .update = &viewiidc2pelor::update_masterpulse_group},
    {.groups = prop_group::temperature, .update = &viewiidc2pelor::update_cooling_group},
    {.groups = prop_group::contrast_gain, .update = &viewiidc2pelor::update_gain_group},
    {.groups = prop_group::output_data, .update = &viewiidc2pelor::update_orientation_group},
    {.groups = prop_group::subarray, .update = &viewiidc2pelor::update_binning_group},
    {.groups = prop_group::corrections, .update = &viewiidc2pelor::update_distortion_choices},
    {.groups = prop_group::data_reduction, .update = &viewiidc2pelor::update_datareduction_group},
    {.groups = prop_group::aux_data, .update = &viewiidc2pelor::update_auxdatabuffer_group},
    {.groups = prop_group::image_format, .update = &viewiidc2pelor::update_framebundle_group},
    {.groups = prop_group::sequential_trigger, .update = &viewiidc2pelor::update_seqtrigger_group},
    {.groups = prop_group::system, .update = &viewiidc2pelor::update_system_group},
    {.groups = prop_group::timing | prop_group::exposure, .update = &viewiidc2pelor::update_internaltiming_group},
    {.groups = prop_group::image_format, .update = &viewiidc2pelor::update_subunit_layout_group},
    {.groups = prop_group::image_format, .update = &viewiidc2pelor::update_record_group},
    {.groups = prop_group::subunits, .update = &viewiidc2pelor::update_subunit_group},
};

// One refresh pass: the pending changes are taken once, and that same set goes to the updaters in
// table order. The order matters because later rows use what earlier ones publish; the layout row,
// for example, reads the subunit columns that the subarray row has set. The pass reports success
// even when an updater fails.
result viewiidc2pelor::update_changedgroups() {
  const opening_rule rule =
      m_openFlags.has(usb_open_flag::configuring) ? opening_rule::no_group : opening_rule::every_group;
  const group_changes changes = take_group_changes(*this, rule);
  // Both figures are left alone while a capture runs, so they keep describing the frames being
  // delivered. A pixel format that cannot be read is stored as 0.
  if (changes.values.has(prop_group::image_format) && !is_capturing()) {
    m_forcedPixelFormat = m_regmap->get_pixel_format().value_or(0);
    m_footerSizeWord = get_footer_size();
  }
  // a failed read leaves its group as it was
  run_group_updaters<viewiidc2pelor>(*this, changes, k_unitUpdaters).ignore();
  // This looks at what m_changes holds after the updaters have run, not at the set taken above, so
  // a trigger attribute change raised by one of the updaters counts here too.
  if (m_changes.peek().attributes.has(prop_group::trigger)) update_capabilities().ignore();  // always answers 1
  return ZYRA_OK;
}

// publish_scanmode returns nothing, so the result of this row is the sensor mode update's alone.
result viewiidc2pelor::update_scanmode_group(const group_changes& changes) {
  publish_scanmode(changes);
  return update_sensormode_group(changes);
}

// The frame's row holds the subunits one after another: each subunit's width in the frame and
// where its bytes begin in the row. NUMBER OF CHANNEL is the subunits the unit is built for.
result viewiidc2pelor::update_subunit_layout_group(const group_changes& changes) {
  zyra_property& width = property_at(prop_index::image_width);
  zyra_property& offset = property_at(prop_index::image_top_offset_bytes);
  if (m_opening) {
    // The element count is announced before the image format update below, and the elements
    // themselves are created after it.
    for (zyra_property* layout : {&width, &offset}) {
      layout->set_elementcount(m_subunitCount);
      layout->change_attribute2(prop_attr2::view_elements, {});
    }
    zyra_property& channels = property_at(prop_index::number_of_channel);
    channels.set_attribute(iidc2_attr::readable);
    channels.set_longrange(m_subunitCount, m_subunitCount, 1);
    channels.set_value(m_subunitCount);
  }
  // The result is held back rather than returned at once: the subunits' widths and offsets are
  // still laid out when the format update fails, and the caller learns of the failure at the end.
  const result format = update_imageformat_group(changes);
  if (m_opening) {
    for (zyra_property* layout : {&width, &offset}) {
      // The test for an empty list keeps a further pass during opening from creating a second set
      // of elements.
      if (layout->elements().empty()) m_properties.create_array_elements(*layout, m_subunitCount);
    }
  }
  if (width.elements().empty() || offset.elements().empty()) return format;
  imageformat device;
  get_device_pixelformat(device).ignore();  // always answers a format
  // A width that cannot be read counts as 0, which leaves the element ranges below at nothing
  // instead of at stale limits.
  const int64_t channelWidth = static_cast<int64_t>(m_regmap->get_channel_width().value_or(0));
  const int64_t channelBytes = imageformat_rowbytes(device, channelWidth);
  if (!changes.attributes.none()) {
    const bool subarray = is_readable_as(prop_index::subarray_mode, propvalue::off_on::on);
    for (size_t n = 0; n < width.elements().size() && n < offset.elements().size(); ++n) {
      width.elements()[n]->set_range(0, static_cast<double>(channelWidth), 0);
      // An offset's upper limit grows with its position: with 1000 bytes to a channel row, element
      // 0 reaches up to 1000 and element 2 up to 3000.
      offset.elements()[n]->set_range(0, static_cast<double>(static_cast<int64_t>(n + 1) * channelBytes), 0);
      width.elements()[n]->set_effective(subarray);
      offset.elements()[n]->set_effective(subarray);
    }
  }
  if (changes.values.none()) return format;
  const zyra_property& hsize = property_at(prop_index::subarray_hsize);
  // At least 1, because the subunit columns are divided by it below.
  const int32_t binning = std::max(value_of(prop_index::binning), 1);
  int64_t before = 0;
  for (size_t n = 0; n < width.elements().size() && n < offset.elements().size(); ++n) {
    // The SUBARRAY HSIZE elements are in sensor pixels, so dividing by the binning gives frame
    // pixels: 1024 columns at binning 2 are 512 pixels. read_frame_subarray fills those elements
    // and sets 0 for a subunit that is off, so the subarray row of the updater table has to run
    // before this one. A subunit without such an element counts as 0.
    const int64_t pixels = n < hsize.elements().size() ? truncated_int(hsize.elements()[n]->get_value()) / binning : 0;
    width.elements()[n]->set_value(static_cast<double>(pixels), 0, true);
    offset.elements()[n]->set_value(static_cast<double>(before), 0, true);
    // A subunit that is off adds nothing, so the next one begins at the same byte. If 512 pixels
    // take 1024 bytes and subunits 0 and 2 of three are on, the offsets are 0, 1024 and 1024.
    if (pixels >= 1) before += imageformat_rowbytes(device, pixels);
  }
  return format;
}

// CONFOCAL SCANMODE offers the register values the camera's feature takes; its value is read
// only on a pass with the value flag.
void viewiidc2pelor::publish_scanmode(const group_changes& changes) {
  if (changes.values.none()) return;
  zyra_property& mode = property_at(prop_index::confocal_scanmode);
  iidc2feature* scan = m_regmap->feature(feature_id::confocal_scanmode);
  // The choices are built only while opening and only for a feature the camera has. Otherwise the
  // property is not made readable here, and the readable test below ends the method.
  if (m_opening && scan != nullptr && scan->present()) {
    std::vector<int32_t> offered;
    if (m_regmap->allows(feature_id::confocal_scanmode, k_scanSimultaneous))
      offered.push_back(propvalue::confocal_scanmode::simultaneous);
    if (m_regmap->allows(feature_id::confocal_scanmode, k_scanSequential))
      offered.push_back(propvalue::confocal_scanmode::sequential);
    // With a single mode there is nothing to choose, so the property is read-only and
    // refuse_confocal_set turns a host's set away as not writable.
    mode.set_attribute(offered.size() > 1 ? iidc2_attr::read_write : iidc2_attr::readable);
    mode.set_valuelist(offered);
    mode.clear_busyflag();
  }
  if (!mode.is_readable()) return;
  const std::optional<uint32_t> read = scan != nullptr ? m_regmap->get_int(*scan) : std::nullopt;
  if (!read) {
    mode.set_value(0);
  } else if (*read == k_scanSimultaneous || *read == k_scanSequential) {
    mode.set_value(*read == k_scanSequential ? propvalue::confocal_scanmode::sequential
                                             : propvalue::confocal_scanmode::simultaneous);
  } else {
    // A register value outside the two known ones is shown as it stands, not forced into one of
    // the modes.
    mode.set_value(*read);
  }
}

// Without tables only OFF; otherwise ON, and OFF beside it unless the host asked for ON only.
result viewiidc2pelor::update_distortion_choices(const group_changes& changes) {
  // Averaging shares this updater and has to come before the return below, since its values are
  // read on later passes too, while the correction choices are made only at opening.
  publish_frame_averaging(changes);
  if (!m_opening || changes.attributes.none()) return ZYRA_OK;
  zyra_property& correction = property_at(prop_index::distortion_correction);
  std::vector<int32_t> offered;
  int32_t chosen = propvalue::off_on::off;
  // Failed tables override the host's option. Otherwise option 0 offers ON alone; option 1 offers
  // both and starts at OFF; any other value offers both and starts at ON.
  if (m_distortionFailed) {
    offered = {propvalue::off_on::off};
  } else {
    offered = {propvalue::off_on::on};
    if (m_distortionOption != 0) offered.insert(offered.begin(), propvalue::off_on::off);
    chosen = m_distortionOption == 1 ? propvalue::off_on::off : propvalue::off_on::on;
  }
  correction.set_attribute(offered.size() > 1 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
  correction.set_valuelist(offered);
  correction.set_default(chosen);
  correction.set_value(chosen);
  correction.clear_busyflag();
  // The member is set directly here because this path does not go through
  // set_distortioncorrection, which keeps the two in step later.
  m_correctionInUse = chosen == propvalue::off_on::on;
  return ZYRA_OK;
}

// A whole range, or one of whole numbers; the camera's own value, clamped into it, is written back
// so that camera and property agree. A unit that reports no value keeps what it has.
void viewiidc2pelor::publish_subunit_range(zyra_property& element, std::optional<iidc2rangeinfo> range, bool whole) {
  // Without a range the element stays visible but read-only, at 0 and not in effect, so a host can
  // see it but cannot set it.
  if (!range) {
    element.set_attribute(iidc2_attr::readable);
    element.set_effective(false);
    element.set_value(0);
    return;
  }
  element.set_attribute(iidc2_attr::read_write);
  if (whole) {
    // Truncated limits can be narrower than the camera's: 0 to 100.9 becomes 0 to 100. That is why
    // publish_subunit clamps the current value against the element and not against the range it
    // was given.
    element.set_range(std::trunc(range->minimum), std::trunc(range->maximum), std::trunc(range->step));
  } else {
    element.set_range(range->minimum, range->maximum, range->step);
  }
}

// Subunit 0's elements head their families; a host lists the others only when it asks for them.
void viewiidc2pelor::mark_subunit_family(uint32_t u) {
  // The mark is added and no other attribute is removed, since the second argument, which names
  // what to take away, is empty.
  const prop_attr2 place = u == 0 ? prop_attr2::array_first : prop_attr2::array_further;
  for (const uint32_t first :
       {prop_index::subunit_control, prop_index::subunit_laserpower, prop_index::subunit_pmtgain,
        prop_index::subunit_pinholesize, prop_index::subunit_wavelength, prop_index::subunit_top_offset_bytes}) {
    subunit_element(first, u).change_attribute2(place, {});
  }
}

// Brings one subunit up to date. The switch comes first, because whether the subunit is installed
// and on decides what is read for the wavelength, laser power, PMT gain and pinhole.
// publish_subunit_offsets later takes the state from the switch property this method leaves
// behind, so it has to run after this one.
void viewiidc2pelor::publish_subunit(uint32_t u, const group_changes& changes) {
  zyra_property& control = subunit_element(prop_index::subunit_control, u);
  const bool offered = subunit_offered(u);
  if (m_opening) {
    if (offered) {
      control.set_attribute(iidc2_attr::read_write);
      control.set_valuelist(std::vector<int32_t>{propvalue::subunit_control::off, propvalue::subunit_control::on});
    } else {
      control.set_attribute(iidc2_attr::readable);
      control.set_valuelist(std::vector<int32_t>{propvalue::subunit_control::not_installed});
      control.set_value(propvalue::subunit_control::not_installed);
    }
  }
  // Starting from the property's last state lets a pass with attribute changes alone work without
  // reading the switch. A subunit that is not offered is treated as not installed without asking
  // the camera.
  int32_t state = offered ? control.get_int() : propvalue::subunit_control::not_installed;
  if (!changes.values.none() && offered) {
    if (const std::optional<int32_t> read = m_regmap->get_output_channel_enable(u)) {
      state = *read == propvalue::off_on::on ? propvalue::subunit_control::on : propvalue::subunit_control::off;
      control.set_value(state);
    }
  }
  const bool installed = state != propvalue::subunit_control::not_installed;
  const bool on = state == propvalue::subunit_control::on;

  zyra_property& wavelength = subunit_element(prop_index::subunit_wavelength, u);
  if (m_opening) wavelength.set_attribute(iidc2_attr::readable);
  if (installed && !changes.values.none()) {
    std::array<uint8_t, text_bytes> read{};
    std::array<char, text_bytes> text{};
    if (m_regmap->read_subunit_string(read, feature_id::device_model_name_subunit, u)) {
      copy_camera_text(text, read);
      wavelength.set_effective(true);
      // The wavelength has no register of its own here; it is the leading number of the subunit's
      // model name suffix, so a suffix that begins with 488 shows 488. If the name cannot be read,
      // the value is 0 and not in effect.
      wavelength.set_value(parse_leading_int(confocal_model_suffix(text.data())));
    } else {
      wavelength.set_effective(false);
      wavelength.set_value(0);
    }
  }

  // Each row pairs a property family with the register map's range, read and write methods, so one
  // loop serves both settings. The last field asks for whole numbers, which applies to laser power
  // but not to PMT gain.
  const struct {
    uint32_t first;
    std::optional<iidc2rangeinfo> (iidc2regmap::*range)(uint32_t);
    std::optional<double> (iidc2regmap::*read)(uint32_t);
    bool (iidc2regmap::*write)(double, uint32_t);
    bool whole;
  } settings[] = {
      {prop_index::subunit_laserpower, &iidc2regmap::get_laser_power_range, &iidc2regmap::get_laser_power,
       &iidc2regmap::set_laser_power, true},
      {prop_index::subunit_pmtgain, &iidc2regmap::get_pmt_gain_range, &iidc2regmap::get_pmt_gain,
       &iidc2regmap::set_pmt_gain, false},
  };
  for (const auto& setting : settings) {
    zyra_property& element = subunit_element(setting.first, u);
    if (!changes.attributes.none() && installed) {
      const std::optional<iidc2rangeinfo> range = (*m_regmap.*setting.range)(u);
      publish_subunit_range(element, range, setting.whole);
      // The current value is read only when a range is known; without one there is nothing to
      // clamp to and nothing is written back.
      const std::optional<double> current = range ? (*m_regmap.*setting.read)(u) : std::nullopt;
      if (current) {
        // Uses the element's limits, so publish_subunit_range has to come first. A laser power of
        // 100.5 in a range truncated to 0 to 100 becomes 100, which is then both the default and
        // the value written to the camera.
        const double kept = std::clamp(*current, element.get_min(), element.get_max());
        element.set_default(kept);
        (void)(*m_regmap.*setting.write)(kept, u);  // a refused write leaves the camera as it was
      }
    }
    if (!changes.values.none() && element.is_readable()) {
      element.set_effective(on);
      // The camera is read only for a subunit that is on; one that is off keeps the value shown
      // last and is marked as not in effect.
      if (const std::optional<double> current = on ? (*m_regmap.*setting.read)(u) : std::nullopt) {
        element.set_value(*current);
      }
    }
  }
  publish_pinhole(u, installed, on, changes);
}

// A pinhole the unit changes by itself is read again each time the host asks, and so is the
// calibration state.
result viewiidc2pelor::read_propertyvalue(zyra_property* property, uint32_t id) {
  if (property == nullptr) return ZYRAERR_INVALIDPROPERTY;
  if (property->get_group() == prop_group::camera_status) return update_calibstatus(property);
  if (!flags<prop_group>{property->get_group()}.has(prop_group::subunits)) {
    return viewiidc2usb::read_propertyvalue(property, id);
  }
  // Other subunit properties are not read again here: they answer with the value the last refresh
  // or set left, and only the pinhole goes on to the camera.
  if (!subunit_index(*property, prop_index::subunit_pinholesize)) return ZYRA_OK;
  // read_pinhole_value also updates whether the pinhole is in effect, so the call does more than
  // fetch a number.
  property->set_value(read_pinhole_value(*property));
  return ZYRA_OK;
}

// The pinhole type of a fitted subunit, 1 for any other; in effect only while the subunit is on.
int32_t viewiidc2pelor::read_pinhole_value(zyra_property& property) {
  constexpr int32_t k_noPinhole = 1;
  const std::optional<uint32_t> u = subunit_index(property, prop_index::subunit_pinholesize);
  if (!u) return k_noPinhole;
  // The state comes from the switch property, not from the camera, so it is as recent as the last
  // refresh or set.
  const int32_t state = subunit_element(prop_index::subunit_control, *u).get_int();
  const bool installed = state != propvalue::subunit_control::not_installed;
  const std::optional<int32_t> size = installed ? m_regmap->get_pinhole_size(*u) : std::nullopt;
  property.set_effective(size.has_value() && state == propvalue::subunit_control::on);
  return size.value_or(k_noPinhole);
}

// ---- Small accessors ----

result viewiidc2pelor::get_subunit_count(int32_t& count) {
  // On failure count is left untouched, so a caller has to check the result before using it.
  const std::optional<uint32_t> offered = m_regmap->get_subunit_count();
  if (!offered) return ZYRAERR_NOTSUPPORT;
  count = static_cast<int32_t>(*offered);
  return ZYRA_OK;
}

result viewiidc2pelor::get_zoom_range(gen2_range& range) {
  const std::optional<gen2_range> zoom = numeric_range(feature_id::zoom);
  if (!zoom) return ZYRAERR_NOTSUPPORT;
  range = *zoom;
  return ZYRA_OK;
}

result viewiidc2pelor::get_scanlines_range(gen2_range& range) {
  const std::optional<gen2_range> lines = numeric_range(feature_id::scanlines);
  if (!lines) return ZYRAERR_NOTSUPPORT;
  range = *lines;
  return ZYRA_OK;
}

// The mask has one bit for each register value the camera takes: bit 0 for simultaneous and bit 1
// for sequential, so a camera with both gives 3 and one with sequential alone gives 2. Neither
// gives 0, still with ZYRA_OK.
result viewiidc2pelor::get_scanmode_caps(uint32_t& caps) {
  caps = 0;
  if (m_regmap->allows(feature_id::confocal_scanmode, k_scanSimultaneous)) caps |= 1u << k_scanSimultaneous;
  if (m_regmap->allows(feature_id::confocal_scanmode, k_scanSequential)) caps |= 1u << k_scanSequential;
  return ZYRA_OK;
}

// The pinhole the unit has fitted: one of four sizes, which the unit may change by itself.
void viewiidc2pelor::publish_pinhole(uint32_t u, bool installed, bool on, const group_changes& changes) {
  constexpr int32_t k_pinholeSizes = 4;
  constexpr int32_t k_noPinhole = 1;
  zyra_property& pinhole = subunit_element(prop_index::subunit_pinholesize, u);
  if (m_opening) {
    std::vector<int32_t> offered;
    const std::optional<uint32_t> caps = installed ? m_regmap->get_pinhole_size_caps(u) : std::nullopt;
    // Size n is offered when bit n - 1 is set, so a mask of binary 0101 offers sizes 1 and 3.
    // Testing caps in the loop condition leaves the list empty for a subunit that is not installed
    // or gives no mask.
    for (int32_t size = 1; caps && size <= k_pinholeSizes; ++size) {
      if ((*caps & (1u << (size - 1))) != 0) offered.push_back(size);
    }
    // An empty list falls back to the single value 1, the same one read_pinhole_value returns when
    // there is no pinhole to report.
    if (offered.empty()) {
      pinhole.set_attribute(iidc2_attr::readable);
      pinhole.set_valuelist(std::vector<int32_t>{k_noPinhole});
      pinhole.set_value(k_noPinhole);
    } else {
      // Marked volatile because the value can change without a set; read_propertyvalue asks the
      // camera again for it.
      pinhole.set_attribute(iidc2_attr::readable | prop_attr::is_volatile);
      pinhole.set_valuelist(offered);
    }
  }
  if (changes.values.none()) return;
  pinhole.set_effective(on);
  const std::optional<int32_t> size = installed ? m_regmap->get_pinhole_size(u) : std::nullopt;
  pinhole.set_value(size.value_or(k_noPinhole));
}

// Each enabled subunit's rows start where those of the enabled subunits before it end, in the row
// bytes of one channel in the frame's pixel format.
void viewiidc2pelor::publish_subunit_offsets(const group_changes& changes) {
  imageformat format;
  const bool known = get_device_pixelformat(format).succeeded();
  const std::optional<double> width = changes.values.none() ? std::optional<double>(0) : m_regmap->get_channel_width();
  // An unknown pixel format or width makes the row size 0, and then every offset comes out as 0.
  const int64_t channelBytes = known && width ? imageformat_rowbytes(format, static_cast<int64_t>(*width)) : 0;
  int64_t offset = 0;
  for (uint32_t u = 0; u < static_cast<uint32_t>(m_subunitCount); ++u) {
    // Reads the switch properties, so publish_subunit has to have run for all subunits before this
    // method; update_subunit_group keeps to that order.
    const int32_t state = subunit_element(prop_index::subunit_control, u).get_int();
    zyra_property& element = subunit_element(prop_index::subunit_top_offset_bytes, u);
    if (state == propvalue::subunit_control::not_installed) {
      if (m_opening) {
        element.set_attribute(iidc2_attr::readable);
        element.set_value(0);
        element.set_effective(false);
      }
      continue;
    }
    if (m_opening) element.set_attribute(iidc2_attr::readable);
    element.set_effective(true);
    element.set_value(static_cast<double>(offset));
    // Only a subunit that is on moves the offset, yet one that is off is still given a position.
    // With 1024 bytes to a channel row and subunits 0, 1 and 3 of four on, the offsets are 0,
    // 1024, 2048 and 2048.
    if (state == propvalue::subunit_control::on) offset += channelBytes;
  }
}

result viewiidc2pelor::update_subunit_group(const group_changes& changes) {
  if (changes.values.none() && changes.attributes.none()) return ZYRA_OK;
  zyra_property& count = property_at(prop_index::number_of_subunit);
  // NUMBER OF SUBUNIT becomes readable here only if the camera answers its count, and the check
  // below uses that as the sign that later passes have subunits to refresh.
  if (m_opening && m_regmap->get_subunit_count()) {
    count.set_attribute(iidc2_attr::readable);
    count.set_longrange(m_subunitCount, m_subunitCount, 1);
    count.set_value(m_subunitCount);
  }
  if (!m_opening && !count.is_readable()) return ZYRA_OK;
  zyra_property& width = property_at(prop_index::subunit_imagewidth);
  if (!changes.attributes.none()) {
    if (const std::optional<iidc2rangeinfo> range = m_regmap->get_channel_width_range()) {
      if (m_opening) width.set_attribute(iidc2_attr::readable);
      width.set_range(range->minimum, range->maximum, range->step);
      width.set_default(range->value);
    } else {
      width.set_longrange(0, 0, 1);
      width.set_value(0);
    }
  }
  if (!changes.values.none()) {
    if (const std::optional<double> read = m_regmap->get_channel_width()) {
      // A width on or beyond a limit collapses the range to that single value, so that range and
      // value agree: with limits 0 to 512 and a reading of 512, the range becomes 512 to 512. A
      // width strictly inside keeps the range.
      if (*read <= width.get_min() || *read >= width.get_max()) width.set_rangenostep(*read, *read);
      width.set_value(*read);
    }
  }
  for (uint32_t u = 0; u < static_cast<uint32_t>(m_subunitCount); ++u) {
    if (m_opening) mark_subunit_family(u);
    publish_subunit(u, changes);
  }
  // Comes after the loop because a subunit's offset depends on the switches of all the subunits
  // before it.
  publish_subunit_offsets(changes);
  return ZYRA_OK;
}

}  // namespace zyra
