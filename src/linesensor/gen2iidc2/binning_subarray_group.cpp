// The binning and subarray group of both IIDC2 line-sensor views. Binning and subarray belong to
// the host: the updater offers the camera's factors and the subarray ranges, and reads the
// camera's binning and image rectangle only while the view opens; afterwards every change comes
// through the setter, which writes the camera and raises the groups that follow from the frame
// size. The CoaXPress camera bins each axis on its own in its line and TDI modes; the USB 3 camera
// reads its sensor out in up to two channels side by side, whose windows the view shows per
// channel.
#include <algorithm>
#include <vector>

#include "base/whole_number.h"
#include "iidc2/common/attribute_words.h"
#include "iidc2/common/binning_value.h"
#include "iidc2/common/subarray_geometry.h"
#include "iidc2/common/subarray_ranges.h"
#include "linesensor/gen2iidc2/coax_line_view.h"
#include "linesensor/gen2iidc2/iidc2_line_view.h"
#include "linesensor/gen2iidc2/usb_line_view.h"
#include "viewcore/device_values.h"
#include "viewcore/property_table.h"
#include "viewcore/toolkit/setter_guard.h"
#include "viewcore/toolkit/window_fit.h"

namespace zyra {
namespace {

namespace pi = prop_index;

// The factors of bits 0 to 3 of a binning capability mask.
constexpr int32_t k_binningFactors[] = {1, 2, 4, 8};
// The factors of the digital binning's capability bits 0 and 1.
constexpr int32_t k_digitalFactors[] = {1, 2};
// BINNING HORIZONTAL METHOD type 1 is register value 0, the one DIGITALBINNING MEHOD offers.
constexpr uint32_t k_methodMinimumCap = 0x1;
constexpr int32_t k_methodMinimum = 1;
// A digital binning from 2 on makes its method matter.
constexpr int32_t k_digitalBinningActive = 2;
// Values of BINNING from 100 on pair a horizontal and a vertical factor.
constexpr int32_t k_pairedBinning = 100;

// The frame size follows binning and subarray: exposure, gain, the binning group itself,
// corrections, timing, the image format and the system group all change with it.
constexpr flags<prop_group> k_frameSizeGroups = prop_group::exposure | prop_group::contrast_gain |
                                                prop_group::subarray | prop_group::corrections | prop_group::timing |
                                                prop_group::image_format | prop_group::system;

// The per-channel elements of SUBARRAY HPOS and HSIZE.
constexpr int32_t k_channelElements = 2;

// Bit 0x2 of the USB 3 view's acquisition word: the camera's binning capabilities differ per axis.
constexpr uint32_t k_extraBinsAcrossOnly = 0x2;

std::vector<int32_t> factors_of(uint32_t mask) {
  std::vector<int32_t> factors;
  for (size_t bit = 0; bit < std::size(k_binningFactors); ++bit)
    if ((mask & (1u << bit)) != 0) factors.push_back(k_binningFactors[bit]);
  return factors;
}

// A list of one entry is shown, of more the host chooses.
void offer_factors(zyra_property* property, const std::vector<int32_t>& factors) {
  if (property == nullptr || factors.empty()) return;
  property->set_attribute(factors.size() > 1 ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
  property->clear_accessflags();
  property->set_valuelist(factors);
}

void show(zyra_property* property, double value) {
  if (property != nullptr && property->is_readable()) property->set_value(value, 0, true);
}

int32_t readable_factor(const property_table& table, uint32_t index) {
  return divisor_of(readable_int(table, index).value_or(1));
}

// The binning the camera reports; one by one when it does not say.
std::array<int32_t, 2> camera_binning(iidc2regmap& regmap) {
  const std::optional<std::array<int32_t, 2>> read = regmap.get_binning();
  if (!read) return {1, 1};
  return {divisor_of((*read)[0]), divisor_of((*read)[1])};
}

}  // namespace

result viewxline2iidc2::build_binning_choices(bool publish) {
  m_binningCaps = 0;
  const std::array<uint32_t, 2> masks = m_regmap->get_binning_caps();
  const uint32_t across = masks[0] & 0xF;
  const uint32_t down = masks[1] & 0xF;
  if (across == 0 && down == 0) return ZYRAERR_NOTSUPPORT;
  // The older calls hear each factor above 1 the host can choose.
  const auto tell_factors = [&] {
    for (int32_t factor : factors_of(across))
      if (factor > 1) m_binningCaps |= static_cast<uint32_t>(factor);
  };

  zyra_property* binning = m_properties.device(pi::binning);
  if (is_coaxial()) {
    const bool lines = is_line_or_tdi_mode();
    if (lines) tell_factors();
    const std::vector<int32_t> acrossList = lines ? factors_of(across) : std::vector<int32_t>{1};
    const std::vector<int32_t> downList = lines ? factors_of(down) : std::vector<int32_t>{1};
    zyra_property* horizontal = m_properties.device(pi::binning_horz);
    zyra_property* vertical = m_properties.device(pi::binning_vert);
    offer_factors(binning, acrossList);
    offer_factors(horizontal, acrossList);
    offer_factors(vertical, downList);
    zyra_property* independent = m_properties.device(pi::binning_independent);
    if (independent != nullptr && (!acrossList.empty() || !downList.empty())) {
      independent->clear_valuelist();
      const bool choice = acrossList.size() > 1 || downList.size() > 1;
      independent->set_attribute(choice ? iidc2_attr::device_choice : iidc2_attr::device_fixed);
      independent->clear_accessflags();
      independent->add_modevalue(propvalue::off_on::off);
      if (choice) independent->add_modevalue(propvalue::off_on::on);
    }
    if (independent != nullptr && independent->is_readable()) {
      const bool separate = independent->get_int() == propvalue::off_on::on;
      if (binning != nullptr) binning->set_effective(!separate);
      if (horizontal != nullptr) horizontal->set_effective(separate);
      if (vertical != nullptr) vertical->set_effective(separate);
    } else if (binning != nullptr) {
      binning->set_effective(true);
    }
  } else {
    set_bins_across_only(across != down);
    tell_factors();
    std::vector<int32_t> list = factors_of(across);
    if (publish) {
      if (list.empty()) list.push_back(1);
      offer_factors(binning, list);
    }
  }

  zyra_property* digital = m_properties.device(pi::digitalbinning_horz);
  if (const std::optional<std::array<uint32_t, 2>> caps = m_regmap->get_expanded_binning_caps()) {
    std::vector<int32_t> offered;
    for (size_t bit = 0; bit < std::size(k_digitalFactors); ++bit)
      if (((*caps)[0] & (1u << bit)) != 0) offered.push_back(k_digitalFactors[bit]);
    offer_factors(digital, offered);
  }
  zyra_property* method = m_properties.device(pi::digitalbinning_method);
  if (digital != nullptr && digital->is_readable() && method != nullptr &&
      m_regmap->has(feature_id::binning_horizontal_method)) {
    m_regmap->reload(feature_id::binning_horizontal_method);
    if ((m_regmap->get_binning_method_support().value_or(0) & k_methodMinimumCap) != 0) {
      method->set_attribute(iidc2_attr::device_fixed);
      const int32_t minimum[] = {k_methodMinimum};
      method->set_valuelist(minimum);
      method->clear_accessflags();
    }
  }
  return ZYRA_OK;
}

std::optional<iidc2rect> viewxline2iidc2::get_image_rect() {
  int32_t h = 1;
  int32_t v = 1;
  get_currentbinning(h, v);
  int32_t dh = 1;
  int32_t dv = 1;
  const bool lines = is_line_or_tdi_mode();
  if (!is_coaxial()) {
    dh = readable_factor(m_properties, pi::digitalbinning_horz);
    dv = readable_factor(m_properties, pi::digitalbinning_vert);
    if (lines) v = 1;
  }
  const zyra_property* hposProperty = m_properties.device(pi::subarray_hpos);
  const zyra_property* hsizeProperty = m_properties.device(pi::subarray_hsize);
  const zyra_property* vposProperty = m_properties.device(pi::subarray_vpos);
  const zyra_property* vsizeProperty = m_properties.device(pi::subarray_vsize);
  if (hposProperty == nullptr || hsizeProperty == nullptr || vposProperty == nullptr || vsizeProperty == nullptr)
    return std::nullopt;
  const int32_t bundle = current_int(m_properties, pi::sensor_mode_line_bundle_height);
  const int64_t across = int64_t{h} * dh;
  const int64_t down = int64_t{v} * dv;
  const auto binned = [](int64_t value, int64_t factor) {
    return static_cast<uint32_t>(std::max<int64_t>(0, value / factor));
  };

  if (m_opening || !readable_equals(m_properties, pi::subarray_mode, propvalue::off_on::on)) {
    return iidc2rect{.hpos = 0,
                     .hsize = binned(truncated_int(hsizeProperty->get_max()), across),
                     .vpos = 0,
                     .vsize = lines ? static_cast<uint32_t>(std::max(0, bundle))
                                    : binned(truncated_int(vsizeProperty->get_max()), down)};
  }
  int64_t hpos = truncated_int(hposProperty->get_value());
  int64_t hsize = truncated_int(hsizeProperty->get_value());
  int64_t vpos = lines ? 0 : truncated_int(vposProperty->get_value());
  int64_t vsize = lines ? bundle : truncated_int(vsizeProperty->get_value());
  const bool accepted = hposProperty->is_validvalue(static_cast<double>(hpos)) &&
                        hsizeProperty->is_validvalue(static_cast<double>(hsize)) &&
                        (lines || (vposProperty->is_validvalue(static_cast<double>(vpos)) &&
                                   vsizeProperty->is_validvalue(static_cast<double>(vsize))));
  if (!accepted || hpos + hsize > truncated_int(hsizeProperty->get_max())) return std::nullopt;
  if (!lines && vpos + vsize > truncated_int(vsizeProperty->get_max())) return std::nullopt;
  hpos /= across;
  hsize /= across;
  vpos /= down;
  vsize /= down;
  auto pos = static_cast<int32_t>(hpos);
  auto size = static_cast<int32_t>(hsize);
  if (subarray_unit_aligned() != 0) {
    subarraylimits limits{};
    if (get_binned_subarraylimits(limits, h, v).failed()) return std::nullopt;
    if (!align_subarray_axis(limits.h_position, limits.h_size, pos, size)) {
      pos = limits.h_position.min;
      size = limits.h_size.max;
    }
  }
  return iidc2rect{.hpos = static_cast<uint32_t>(std::max(0, pos)),
                   .hsize = static_cast<uint32_t>(std::max(0, size)),
                   .vpos = static_cast<uint32_t>(std::max<int64_t>(0, vpos)),
                   .vsize = static_cast<uint32_t>(std::max<int64_t>(0, vsize))};
}

result viewxline2iidc2::update_binning_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  if (!values && !attributes) return ZYRA_OK;
  build_binning_choices(true).ignore();  // a camera without factors keeps BINNING's catalogue choices
  const auto [hb, vb] = camera_binning(*m_regmap);
  const bool area = !is_line_or_tdi_mode();
  const int32_t channels = subarray_channels();
  zyra_property* hpos = m_properties.device(pi::subarray_hpos);
  zyra_property* hsize = m_properties.device(pi::subarray_hsize);
  const bool perChannel = !is_coaxial() && channels > 1 && hpos != nullptr && hsize != nullptr;

  if (attributes) {
    subarraylimits limits{};
    int32_t h = hb;
    int32_t v = vb;
    if (get_subarray_limits(limits, h, v).succeeded()) {
      const subarray_range_rule rule{.fixedRows = !area,
                                     .fixedHeight = !area,
                                     .verticalEffective = area,
                                     .fixedColumns = perChannel && m_orientationSupport != 0,
                                     .positionsBeforeLastSize = true,
                                     .heightDefault = area ? 0 : 1};
      publish_subarray_ranges(*this, limits, rule, {});
      if (perChannel) offer_channel_windows(*hpos, *hsize, hb, vb);
    }
  }

  if (values && m_opening) {
    if (const std::optional<iidc2rect> rect = m_regmap->get_image_rect()) {
      show(hpos, rect->hpos);
      show(hsize, rect->hsize);
      show(m_properties.device(pi::subarray_vpos), rect->vpos);
      show(m_properties.device(pi::subarray_vsize), std::max(rect->vsize, m_regmap->stored_line_count()));
    }
    show(m_properties.device(pi::binning), shown_binning_value(hb, vb));
    if (const std::optional<int32_t> digital = m_regmap->get_expanded_binning())
      show(m_properties.device(pi::digitalbinning_horz), *digital);
    if (m_regmap->get_binning_method() == k_methodMinimum)
      show(m_properties.device(pi::digitalbinning_method), k_methodMinimum);
  }
  // The elements exist for two channels; a camera telling of more is laid out as two.
  if (values && perChannel)
    show_unit_windows(hpos, hsize, truncated_int(hsize->get_max()) / std::min(channels, k_channelElements));
  if (values && (m_opening || !is_coaxial())) {
    const zyra_property* digital = m_properties.device(pi::digitalbinning_horz);
    zyra_property* method = m_properties.device(pi::digitalbinning_method);
    if (digital != nullptr && method != nullptr && digital->is_readable() && method->is_readable())
      method->set_effective(digital->get_int() >= k_digitalBinningActive);
  }
  return ZYRA_OK;
}

// SUBARRAY HPOS and HSIZE of a camera reading out in two channels: one element per channel, shown
// but not set, each ranged by the half of the sensor its channel covers.
void viewxline2iidc2::offer_channel_windows(zyra_property& hpos, zyra_property& hsize, int32_t hb, int32_t vb) {
  for (zyra_property* property : {&hpos, &hsize}) {
    property->change_attribute2(prop_attr2::view_elements, {});
    property->set_elementcount(k_channelElements);
    if (m_opening && property->elements().empty()) m_properties.create_array_elements(*property, k_channelElements);
  }
  const flags<prop_attr> shown = hpos.get_attribute() & ~flags<prop_attr>{prop_attr::writable};
  for (zyra_property* property : {&hpos, &hsize})
    for (const std::unique_ptr<zyra_property>& element : property->elements()) element->set_attribute(shown);
  for (int32_t channel = 1; channel <= k_channelElements; ++channel) {
    subarraylimits half{};
    if (get_halfsubarray_limits(channel, half, hb, vb).failed()) continue;
    const auto slot = static_cast<size_t>(channel - 1);
    if (slot < hpos.elements().size())
      hpos.elements()[slot]->set_longrange(half.h_position.min, half.h_position.max, half.h_position.step);
    if (slot < hsize.elements().size())
      hsize.elements()[slot]->set_longrange(half.h_size.min, half.h_size.max, half.h_size.step);
  }
}

result viewxline2iidc2::set_binning_property(zyra_property& property, uint32_t, double value) {
  ZYRA_TRY(refuse_subarray_set(*this, property, value));
  if (value == property.get_value()) return ZYRA_OK;
  value_rollback undo{property};
  property.set_value(value, 0, true);
  ZYRA_TRY(write_binning_property(property, value));
  undo.dismiss();
  flags<prop_group> raised = k_frameSizeGroups;
  if (!is_coaxial() && &property == m_properties.device(pi::binning)) raised |= prop_group::sensor_mode;
  m_changes.raise(raised);
  return ZYRA_OK;
}

// The camera's side of a binning or subarray write; the property holds the new value already.
result viewxline2iidc2::write_binning_property(zyra_property& property, double value) {
  const auto is = [&](uint32_t index) { return &property == m_properties.device(index); };
  const int32_t wanted = truncated_int(value);
  const bool coaxial = is_coaxial();
  const auto write_both = [&](int32_t h, int32_t v) -> result {
    return m_regmap->set_binning(h, v) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
  };
  const auto write_axes = [&] {
    return write_both(current_int(m_properties, pi::binning_horz), current_int(m_properties, pi::binning_vert));
  };
  const zyra_property* independent = m_properties.device(pi::binning_independent);
  const bool independentReadable = coaxial && independent != nullptr && independent->is_readable();
  const bool separate = independentReadable && independent->get_int() == propvalue::off_on::on;

  if (is(pi::binning)) {
    if (separate) return ZYRA_OK;
    if (independentReadable) return write_both(wanted, wanted);
    if (wanted >= k_pairedBinning) {
      const std::array<int32_t, 2> pair = split_binning_value(wanted);
      return write_both(pair[0], coaxial && is_line_or_tdi_mode() ? 1 : pair[1]);
    }
    const bool acrossOnly = coaxial ? is_line_or_tdi_mode() : bins_across_only();
    return write_both(wanted, acrossOnly ? 1 : wanted);
  }
  if (coaxial && is(pi::binning_independent)) {
    if (wanted == propvalue::off_on::on) return write_axes();
    const int32_t shared = current_int(m_properties, pi::binning);
    return write_both(shared, shared);
  }
  if (coaxial && (is(pi::binning_horz) || is(pi::binning_vert))) return separate ? write_axes() : result{ZYRA_OK};
  if (is(pi::subarray_mode) || is(pi::subarray_hpos) || is(pi::subarray_hsize) || is(pi::subarray_vpos) ||
      is(pi::subarray_vsize))
    return write_image_rect(is(pi::subarray_mode) && wanted == propvalue::off_on::on);
  if (!coaxial && is(pi::digitalbinning_horz))
    return m_regmap->set_expanded_binning(wanted) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDPARAM};
  if (!coaxial && is(pi::digitalbinning_method)) {
    if (wanted != k_methodMinimum || !m_regmap->set_binning_method(k_methodMinimum)) return ZYRAERR_INVALIDPARAM;
    return ZYRA_OK;
  }
  return ZYRAERR_NOTIMPLEMENT;
}

// The camera keeps the rectangle it has when that is the one asked for, so a repeated subarray
// causes no register traffic.
result viewxline2iidc2::write_image_rect(bool switchingOn) {
  if (switchingOn) ZYRA_TRY(apply_subarray());
  const std::optional<iidc2rect> wanted = get_image_rect();
  if (!wanted) return ZYRAERR_INVALIDSUBARRAY;
  if (const std::optional<iidc2rect> current = m_regmap->get_image_rect()) {
    const iidc2rect held{.hpos = current->hpos,
                         .hsize = current->hsize,
                         .vpos = current->vpos,
                         .vsize = std::max(current->vsize, m_regmap->stored_line_count())};
    if (held == *wanted) return ZYRA_OK;
  }
  return m_regmap->set_image_rect(*wanted) ? result{ZYRA_OK} : result{ZYRAERR_INVALIDSUBARRAY};
}

bool viewxline2usb::bins_across_only() const { return (m_acqCapsExtra & k_extraBinsAcrossOnly) != 0; }

void viewxline2usb::set_bins_across_only(bool across) {
  if (across) m_acqCapsExtra |= k_extraBinsAcrossOnly;
}

// The half of the sensor one channel reads: the vertical limits as for the whole image, and across
// the channel's share of the binned width, stepped by the binning the host can choose.
result viewxline2usb::get_halfsubarray_limits(int32_t, subarraylimits& limits, int32_t horizontal, int32_t vertical) {
  if (!has_multiple_units()) return ZYRAERR_NOTSUPPORT;
  limits = subarraylimits{};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  horizontal = divisor_of(horizontal);
  vertical = is_line_or_tdi_mode() ? 1 : divisor_of(vertical);
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  const int32_t dh = readable_factor(m_properties, pi::digitalbinning_horz);
  const int32_t dv = readable_factor(m_properties, pi::digitalbinning_vert);
  for (int_limits* each : {&limits.v_position, &limits.v_size}) {
    each->min *= vertical * dv;
    each->max *= vertical * dv;
    each->step *= vertical * dv;
  }
  const bool separate = readable_equals(m_properties, pi::binning_independent, propvalue::off_on::on);
  const zyra_property* chooser = m_properties.device(separate ? pi::binning_horz : pi::binning);
  int32_t unit = chooser != nullptr ? divisor_of(truncated_int(chooser->get_max())) : 1;
  if (const zyra_property* digital = m_properties.device(pi::digitalbinning_horz);
      digital != nullptr && digital->is_readable())
    unit *= divisor_of(truncated_int(digital->get_max()));
  const int32_t channelMax = limits.h_size.max / divisor_of(m_gainChannels);
  limits.h_position = {.min = 0, .max = channelMax * horizontal * dh - unit, .step = unit};
  limits.h_size = {.min = unit, .max = channelMax, .step = unit};
  return ZYRA_OK;
}

}  // namespace zyra

namespace zyra {
namespace {

namespace pi = prop_index;

void scale_axis(int_limits& position, int_limits& size, int32_t factor) {
  for (int_limits* each : {&position, &size}) {
    each->min *= factor;
    each->max *= factor;
    each->step *= factor;
  }
}

// The largest factor a chooser offers, 1 when it offers none.
int32_t largest_factor(const property_table& table, uint32_t index) {
  const zyra_property* property = table.device(index);
  return property != nullptr && property->is_readable() ? divisor_of(truncated_int(property->get_max())) : 1;
}

// One axis of a window that covers the image: kept when it is on the camera's steps and reaches the
// image's far edge, else widened to the steps; the whole axis where the steps do not allow it.
void fit_camera_window(int32_t& windowPos, int32_t& windowSize, int32_t& imagePos, int32_t imageSize,
                       const int_limits& position, const int_limits& size) {
  const int64_t imageEnd = int64_t{imagePos} + imageSize;
  bool whole = position.step == 0 || size.step == 0;
  if (!whole) {
    windowPos = windowPos / position.step * position.step;
    if (windowSize % size.step != 0 || windowPos + windowSize < imageEnd) {
      windowSize = static_cast<int32_t>(imageEnd - windowPos);
      if (windowSize % size.step != 0) {
        windowSize = (windowSize / size.step + 1) * size.step;
        whole = windowSize > size.max;
      }
    }
  }
  if (whole) {
    windowPos = 0;
    windowSize = size.max;
  }
  imagePos -= windowPos;
}

}  // namespace

// The limits in sensor pixels: the camera's binned limits times the binning and the digital
// binning. The model's subarray unit takes over across where the camera's steps are missing or
// coarser than the binning the host can choose, and wherever a digital binning divides.
result viewxline2usb::get_subarray_limits(subarraylimits& limits, int32_t& horizontal, int32_t& vertical) {
  limits = subarraylimits{};
  if (horizontal == 0 && vertical == 0) get_currentbinning(horizontal, vertical);
  if (horizontal == 0) vertical = 1;
  ZYRA_TRY(get_binned_subarraylimits(limits, horizontal, vertical));
  const bool digitalAcross = readable_value(m_properties, pi::digitalbinning_horz).has_value();
  const bool digitalDown = readable_value(m_properties, pi::digitalbinning_vert).has_value();
  const int32_t down = is_line_or_tdi_mode() ? 1 : divisor_of(vertical);
  scale_axis(limits.h_position, limits.h_size,
             divisor_of(horizontal) * readable_factor(m_properties, pi::digitalbinning_horz));
  scale_axis(limits.v_position, limits.v_size, down * readable_factor(m_properties, pi::digitalbinning_vert));
  const int32_t across = largest_factor(m_properties, pi::binning) *
                         (digitalAcross ? largest_factor(m_properties, pi::digitalbinning_horz) : 1);
  apply_subarray_unit(limits.h_position, limits.h_size, std::max(across, m_unitAligned), digitalAcross,
                      m_unitAligned > 0, true);
  if (digitalDown) {
    const int32_t downUnit =
        largest_factor(m_properties, pi::binning) * largest_factor(m_properties, pi::digitalbinning_vert);
    apply_subarray_unit(limits.v_position, limits.v_size, downUnit, true, false, true);
  }
  return ZYRA_OK;
}

// The camera sends its image rectangle; the image is the subarray inside it, in binned pixels.
bool viewxline2usb::calc_binned_regions(const subarraylimits& limits, frameregion& window, frameregion& image) {
  const std::optional<iidc2rect> rect = get_image_rect();
  if (!rect) return false;
  int32_t h = 1;
  int32_t v = 1;
  get_currentbinning(h, v);
  h = divisor_of(h);
  v = divisor_of(v);
  const bool lines = is_line_or_tdi_mode();
  const int32_t bundle = current_int(m_properties, pi::sensor_mode_line_bundle_height);
  window = frameregion{};
  image = frameregion{};
  if (readable_equals(m_properties, pi::subarray_mode, propvalue::off_on::on)) {
    image.x = current_int(m_properties, pi::subarray_hpos) / h;
    image.width = current_int(m_properties, pi::subarray_hsize) / h;
    image.y = lines ? 0 : current_int(m_properties, pi::subarray_vpos) / v;
    image.height = lines ? bundle : current_int(m_properties, pi::subarray_vsize) / v;
  } else {
    const zyra_property* hsize = m_properties.device(pi::subarray_hsize);
    const zyra_property* vsize = m_properties.device(pi::subarray_vsize);
    image.width = hsize != nullptr && hsize->is_readable() ? truncated_int(hsize->get_max()) / h : limits.h_size.max;
    image.height =
        lines ? bundle
              : (vsize != nullptr && vsize->is_readable() ? truncated_int(vsize->get_max()) / v : limits.v_size.max);
  }
  window.x = static_cast<int32_t>(rect->hpos);
  window.width = static_cast<int32_t>(rect->hsize);
  window.y = static_cast<int32_t>(rect->vpos);
  window.height = static_cast<int32_t>(rect->vsize);
  fit_camera_window(window.x, window.width, image.x, image.width, limits.h_position, limits.h_size);
  fit_camera_window(window.y, window.height, image.y, image.height, limits.v_position, limits.v_size);
  if (lines) window.height = image.height = bundle;
  if (m_footerLayout == footer_layout::format3) image.footer_size = m_footerSize;
  const int32_t dh = readable_factor(m_properties, pi::digitalbinning_horz);
  const int32_t dv = readable_factor(m_properties, pi::digitalbinning_vert);
  image.x /= dh;
  image.width /= dh;
  image.y /= dv;
  image.height /= dv;
  return window.width > 0 && window.height > 0 && image.width > 0 && image.height > 0;
}

}  // namespace zyra
