// The binning half of the binning group's update: which binning factors and forms the model offers,
// read from its type, its readout letters and "SPX", "SHB" and "SVB", filtered by what the grabber
// can take, and the present factor.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "vexa/commands/letter_tests.h"
#include "vexa/features/binning_group.h"

namespace zyra {
namespace {

// Camera types with a binning rule of their own.
constexpr std::array<int32_t, 3> k_tdiBinningTypes = {82, 84, 85};  // binning 2 only in the TDI mode
constexpr int32_t k_typeFixedBinning = 86;
constexpr std::array<int32_t, 4> k_capabilityTypes = {60, 62, 65, 118};  // the legacy capabilities follow
constexpr std::array<int32_t, 3> k_modeFixedTypes = {60, 62, 65};        // binning 1 in the line and TDI modes
constexpr int32_t k_typeTdiMode = 37;
constexpr int32_t k_typeTapLimit = 74;
constexpr std::array<int32_t, 2> k_typesAddOne = {91, 92};
constexpr int32_t k_typeLineBinning = 88;
constexpr int32_t k_typeTwoFactors = 1;
constexpr std::array<int32_t, 5> k_typesBinningInTdi = {90, 94, 95, 96, 97};  // "SPX" only with "AMD" 'T'
constexpr int32_t k_typeGrabberFiltered = 100;
constexpr std::array<int32_t, 2> k_typesDigitalBinning = {102, 118};
constexpr std::array<int32_t, 3> k_typesNoBinningInLineModes = {102, 105, 118};

// The raw readout class and the mode codes of the line and TDI modes on types 60, 62 and 65.
constexpr int32_t k_readoutLineClass = 39;
constexpr std::array<int32_t, 8> k_lineModeCodes = {28, 29, 30, 31, 36, 38, 39, 40};

constexpr std::array<int32_t, 6> k_sarFactors = {1, 2, 4, 8, 16, 32};
// "SVB" line factors on type 88 and the BINNING values that show them.
struct line_factor {
  int32_t svb;
  int32_t binning;
};
constexpr std::array<line_factor, 4> k_lineFactors = {{{1, propvalue::binning::v1x1},
                                                       {2, propvalue::binning::v1x2},
                                                       {4, propvalue::binning::v1x4},
                                                       {8, propvalue::binning::v1x8}}};

// Readout classes whose binning "SPX" never reaches: class 1 reads its sensor unbinned, class 2
// bins 2 x 2 by "SMD" 'S' alone.
constexpr int32_t k_classUnbinned = 1;
constexpr int32_t k_classPairsByLetter = 2;
constexpr int32_t k_pairFactor = 2;
constexpr std::array<int32_t, 1> k_unbinnedFactors = {1};
constexpr std::array<int32_t, 2> k_pairedFactors = {1, k_pairFactor};

constexpr int32_t k_multilineRegions = 512;
constexpr int32_t k_digitalFactorsLast = 512;
constexpr uint32_t k_halfBits = 16;
constexpr uint32_t k_halfMask = 0xFFFF;
constexpr int32_t k_bytesPerPixel = 2;

template <size_t N>
bool is_in(int32_t value, const std::array<int32_t, N>& set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

void offer(zyra_property& property, flags<prop_attr> attribute, std::initializer_list<int32_t> values) {
  property.set_attribute(attribute);
  property.clear_accessflags();
  property.clear_valuelist();
  for (int32_t v : values) property.add_listvalue(v);
}

void offer_from(zyra_property& property, const cmd_long& cmd) {
  update_property_attribute(property, cmd);
  property.clear_accessflags();
  update_property_from_long(property, cmd);
}

// A list of factors that is no even grid, such as 1, 2, 4 and 8, takes only its own factors: its
// range with the smallest gap as step would let 3 through, which the camera would then be sent.
void keep_to_uneven_list(zyra_property& property) {
  const std::span<const int32_t> values = property.get_valuelist();
  bool even = true;
  for (size_t i = 2; i < values.size() && even; ++i) even = values[i] - values[i - 1] == values[1] - values[0];
  if (even) return;
  const std::vector<int32_t> factors(values.begin(), values.end());
  property.clear_valuelist();
  for (int32_t factor : factors) property.add_modevalue(factor);
}

}  // namespace

// Rows 1 to 8 decide the whole of BINNING; the others leave room for the independent and
// multiline forms that follow.
binning_group::binning_rows binning_group::update_binning_by_model() {
  vexa_camstate& c = m_context.camera;
  const int32_t type = c.m_typeCode;
  zyra_property& binning = prop(prop_index::binning);
  const int32_t mode = m_context.view.get_sensor_mode();
  if (is_in(type, k_tdiBinningTypes) || type == k_typeFixedBinning) {
    if (type != k_typeFixedBinning && mode == propvalue::sensor_mode::tdi) {
      offer(binning, k_binning_settable, {1, 2});
    } else {
      binning.clear_valuelist();
      binning.set_attribute(prop_attr::readable);
      binning.add_listvalue(1);
    }
    m_context.view.update_capabilities().ignore();
    return binning_rows::ended;
  }
  const bool marked = is_in(type, k_capabilityTypes) || (type == k_typeTdiMode && offers(c.m_cmdAMD, 'T')) ||
                      (type == k_typeTapLimit && c.m_optionBits.has(output_option::binning_tap_limit));
  bool ended = false;
  update_binning_sensor_rows(ended);
  if (!ended && !update_binning_from_spx()) return binning_rows::nothing_offered;
  if (!ended) {
    update_independent_attributes();
    update_multiline_attributes();
  }
  keep_to_uneven_list(binning);
  if (marked) m_context.view.update_capabilities().ignore();
  return ended ? binning_rows::ended : binning_rows::go_on;
}

// Rows 4 to 8: the types whose binning is fixed by their sensor mode or by "SVB".
void binning_group::update_binning_sensor_rows(bool& ended) {
  vexa_camstate& c = m_context.camera;
  const int32_t type = c.m_typeCode;
  zyra_property& binning = prop(prop_index::binning);
  const int32_t mode = m_context.view.get_sensor_mode();
  ended = true;
  if (is_in(type, k_typesAddOne)) {
    binning.set_attribute(prop_attr::readable);
    binning.add_listvalue(1);
    return;
  }
  const int32_t code = c.get_modecode();
  if ((is_in(type, k_modeFixedTypes) && (c.m_readoutClass == k_readoutLineClass || is_in(code, k_lineModeCodes))) ||
      (type == k_typeTdiMode && mode == propvalue::sensor_mode::tdi)) {
    binning.clear_valuelist();
    binning.set_attribute(prop_attr::readable);
    binning.add_listvalue(1);
    return;
  }
  if (type == k_typeLineBinning && c.m_areaOptionBits.has(area_option::line_binning)) {
    update_line_binning();
    return;
  }
  if (type == k_typeLineBinning) {
    offer(binning, k_binning_settable, {1});
    zyra_property& independent = prop(prop_index::binning_independent);
    update_property_attribute(independent, c.m_cmdSMD);
    independent.clear_accessflags();
    independent.clear_valuelist();
    independent.add_listvalue(propvalue::off_on::off);
    independent.add_listvalue(propvalue::off_on::on);
    offer_from(prop(prop_index::binning_vert), c.m_cmdSVB);
    return;
  }
  if (!c.m_cmdSMD.is_supported()) {
    offer(binning, k_binning_settable, {1});
    return;
  }
  ended = false;
}

// Type 88 bins lines: each "SVB" factor shows as 1 x n.
void binning_group::update_line_binning() {
  const vexa_camstate& c = m_context.camera;
  zyra_property& binning = prop(prop_index::binning);
  binning.clear_valuelist();
  if (m_context.view.get_sensor_mode() == propvalue::sensor_mode::area) {
    offer(binning, k_binning_shown, {1});
    return;
  }
  const std::span<const int32_t> factors = c.m_cmdSVB.get_valuelist();
  binning.set_attribute(factors.size() == 1 ? k_binning_shown : k_binning_settable);
  binning.clear_accessflags();
  for (int32_t factor : factors) {
    const auto* row = std::find_if(k_lineFactors.begin(), k_lineFactors.end(),
                                   [factor](const line_factor& f) { return f.svb == factor; });
    if (row != k_lineFactors.end()) binning.add_listvalue(row->binning);
  }
}

// Rows 9 to 16, which "SPX" decides. False when "SPX" offers neither a list nor a range: the
// model has no binning to show and the update goes no further.
bool binning_group::update_binning_from_spx() {
  vexa_camstate& c = m_context.camera;
  const int32_t type = c.m_typeCode;
  zyra_property& binning = prop(prop_index::binning);
  const grabber_filter filter = filter_of_channel();
  if (type == k_typeTwoFactors) {
    offer(binning, k_binning_settable, {1, 2});
    return true;
  }
  if (is_in(type, k_typesBinningInTdi)) {
    binning.clear_valuelist();
    if (letter_is(c.m_cmdAMD, 'T')) {
      update_property_attribute(binning, c.m_cmdSPX);
      binning.add_attribute(prop_attr::needs_device);
      binning.clear_accessflags();
      for (int32_t factor : c.m_cmdSPX.get_valuelist()) binning.add_listvalue(factor);
      binning.set_default(c.m_cmdSPX.get_default());
    } else {
      binning.set_attribute(k_binning_shown);
      binning.add_listvalue(1);
      binning.set_default(1);
    }
    return true;
  }
  if (type == k_typeGrabberFiltered && c.m_cmdSPX.is_supported()) {
    offer_spx_factors(binning, [&](int32_t factor) { return passes_single_tap_filter(filter, factor); });
    return true;
  }
  if (is_in(type, k_typesDigitalBinning) && m_context.facts.capture_settings().digitalBinning != 0) {
    update_digital_binning();
    return true;
  }
  if (is_in(type, k_typesNoBinningInLineModes) && c.m_cmdAMD.is_supported() && letter_is_any(c.m_cmdAMD, "LD")) {
    binning.set_attribute(k_binning_shown);
    binning.clear_valuelist();
    binning.add_listvalue(1);
    return true;
  }
  if (letter_is(c.m_cmdSMD, 'M')) {
    offer(binning, k_binning_settable, {1});
    binning.set_default(1);
    return true;
  }
  if (!c.m_cmdSPX.is_supported()) {
    if (c.m_cmdSAR.is_supported()) {
      offer(binning, k_binning_settable, {});
      for (int32_t factor : k_sarFactors) binning.add_listvalue(factor);
    } else {
      binning.set_attribute(prop_attr::readable);
      binning.add_listvalue(1);
    }
    return true;
  }
  return update_binning_by_spx_range(binning, filter);
}

// The last row: "SPX"'s factors that the grabber can take, or its range.
bool binning_group::update_binning_by_spx_range(zyra_property& binning, const grabber_filter& filter) {
  vexa_camstate& c = m_context.camera;
  const cmd_long& spx = c.m_cmdSPX;
  if (!spx.get_valuelist().empty()) {
    offer_spx_factors(binning,
                      [&](int32_t factor) { return passes_tap_filter(filter, factor) && is_read_binned(factor); });
  } else if (const std::optional<std::span<const int32_t>> read = factors_read_by_class(); read && spx.get_range()) {
    // Of the range too, only the factors the readout class reads.
    offer_factors(binning, *read, [&](int32_t factor) { return spx.is_value_allowed(factor); });
  } else if (const std::optional<cmd_long::range> range = spx.get_range()) {
    update_property_attribute(binning, spx);
    binning.add_attribute(prop_attr::needs_device);
    binning.clear_accessflags();
    if (binning.get_type() == prop_type::real) {
      binning.set_range(range->min, range->max, range->step);
    } else {
      binning.set_longrange(range->min, range->max, range->step);
    }
  } else {
    update_property_attribute(binning, spx);
    binning.add_attribute(prop_attr::needs_device);
    binning.clear_accessflags();
    return false;
  }
  if (spx.is_readable()) binning.set_default(spx.get_default());
  if (!spx.is_value_allowed(1) && (offers(c.m_cmdSMD, 'N') || offers(c.m_cmdSMD, 'I'))) {
    binning.add_listvalue(1);
    binning.set_default(offers(c.m_cmdSMD, 'I') ? 2 : 1);
  }
  return true;
}

template <typename Filter>
void binning_group::offer_spx_factors(zyra_property& binning, Filter passes) {
  offer_factors(binning, m_context.camera.m_cmdSPX.get_valuelist(), passes);
}

template <typename Filter>
void binning_group::offer_factors(zyra_property& binning, std::span<const int32_t> factors, Filter passes) {
  update_property_attribute(binning, m_context.camera.m_cmdSPX);
  binning.add_attribute(prop_attr::needs_device);
  binning.clear_accessflags();
  binning.clear_valuelist();
  for (int32_t factor : factors) {
    if (passes(factor)) binning.add_listvalue(factor);
  }
}

binning_group::grabber_filter binning_group::filter_of_channel() const {
  const channel_info& info = m_context.view.m_channelInfo;
  return {
      .minFrameBytes = info.min_frame_bytes, .minTapWidth = info.min_tap_line_width, .alignment = info.width_alignment};
}

// The binned frame of factor b: its width raised to the model's line multiple, and its height.
binning_group::binned_frame binning_group::binned_by(int32_t factor) const {
  const vexa_camstate& c = m_context.camera;
  int64_t width = c.m_sensorWidth / factor;
  const int32_t multiple = c.m_lineWidthMultiple;
  if (multiple > 0 && width % multiple != 0) width = (width / multiple + 1) * multiple;
  return {.width = width, .height = c.m_sensorHeight / factor};
}

// Type 100: a line of at least the grabber's width for a tap (twice that unbinned), a frame of at
// least its smallest size, and an unbinned line on its alignment.
bool binning_group::passes_single_tap_filter(const grabber_filter& filter, int32_t factor) const {
  if (factor < 1) return false;
  const binned_frame frame = binned_by(factor);
  const int64_t least_width = int64_t{factor == 1 ? 2 : 1} * filter.minTapWidth;
  return frame.width >= least_width && frame.height * frame.width * k_bytesPerPixel >= filter.minFrameBytes &&
         (factor != 1 || filter.alignment < 1 || frame.width % filter.alignment == 0);
}

// The other models: the grabber's width for each tap, its smallest frame, the alignment of a
// multi-tap line, and the tap-count limit of the models that have it.
bool binning_group::passes_tap_filter(const grabber_filter& filter, int32_t factor) const {
  if (factor < 1) return false;
  const vexa_camstate& c = m_context.camera;
  const binned_frame frame = binned_by(factor);
  const int32_t taps = c.get_tapcount().horizontal;
  return frame.width >= int64_t{taps} * filter.minTapWidth &&
         frame.height * frame.width * k_bytesPerPixel >= filter.minFrameBytes &&
         (taps < 2 || filter.alignment < 1 || frame.width % filter.alignment == 0) &&
         (!c.m_optionBits.has(output_option::binning_tap_limit) || c.m_cmdTNS.get_adjustedvalue() != 1 || factor == 1);
}

// Only a factor the readout class reads is offered: a larger "SPX" factor would be kept and read
// back as the factor the camera bins by.
bool binning_group::is_read_binned(int32_t factor) const {
  const std::optional<std::span<const int32_t>> read = factors_read_by_class();
  return !read || std::find(read->begin(), read->end(), factor) != read->end();
}

// The factors of a readout class that never sends "SPX"; none for a class that bins by it.
std::optional<std::span<const int32_t>> binning_group::factors_read_by_class() const {
  switch (m_context.camera.get_readout_class()) {
    case k_classUnbinned:
      return k_unbinnedFactors;
    case k_classPairsByLetter:
      return k_pairedFactors;
    default:
      return std::nullopt;
  }
}

// The option word names the digital factors: its low half the horizontal ones, its high half the
// vertical ones, a factor f by the bit of value f.
void binning_group::update_digital_binning() {
  offer(prop(prop_index::binning), k_binning_shown, {1});
  zyra_property& method = prop(prop_index::digitalbinning_method);
  method.set_attribute(k_binning_shown);
  method.add_listvalue(propvalue::digitalbinning_method::addition);
  const auto word = static_cast<uint32_t>(m_context.facts.capture_settings().digitalBinning);
  const auto offer_half = [this](zyra_property& property, uint32_t half, flags<prop_attr> several) {
    if (half == 0) return;
    property.clear_valuelist();
    int32_t count = 0;
    for (int32_t f = 1; f <= k_digitalFactorsLast; f *= 2) {
      if ((half & static_cast<uint32_t>(f)) == 0) continue;
      property.add_listvalue(f);
      ++count;
    }
    property.set_attribute(count > 1 ? several : k_binning_shown);
    property.clear_accessflags();
    if (!is_initial_build()) return;
    property.set_default(1);
    property.set_value(1);
  };
  offer_half(prop(prop_index::digitalbinning_horz), word & k_halfMask, k_binning_settable_uneven);
  offer_half(prop(prop_index::digitalbinning_vert), word >> k_halfBits, k_binning_settable);
}

// "SMD" 'B' offers independent factors; without 'S' the symmetric BINNING is only shown.
void binning_group::update_independent_attributes() {
  vexa_camstate& c = m_context.camera;
  if (!offers(c.m_cmdSMD, 'B')) return;
  zyra_property& independent = prop(prop_index::binning_independent);
  if (offers(c.m_cmdSMD, 'S')) {
    update_property_attribute(independent, c.m_cmdSMD);
    independent.clear_accessflags();
    independent.add_listvalue(propvalue::off_on::off);
  } else {
    prop(prop_index::binning).set_attribute(prop_attr::readable);
    independent.clear_accessflags();
  }
  independent.add_listvalue(propvalue::off_on::on);
  offer_from(prop(prop_index::binning_horz), c.m_cmdSHB);
  offer_from(prop(prop_index::binning_vert), c.m_cmdSVB);
}

// "SMD" 'M' reads up to 512 line regions, each within the sensor's height.
void binning_group::update_multiline_attributes() {
  vexa_camstate& c = m_context.camera;
  if (!offers(c.m_cmdSMD, 'M')) return;
  zyra_property& count = prop(prop_index::number_of_multiline);
  count.set_attribute(k_binning_settable);
  count.change_attribute2(prop_attr2::array_count, {});
  count.set_longrange(1, k_multilineRegions, 1);
  const int32_t lines = c.m_cmdCAI_V.get_adjustedvalue();
  for (int32_t j = 0; j < k_multilineRegions; ++j) {
    const flags<prop_attr2> member = j == 0 ? prop_attr2::array_first : prop_attr2::array_further;
    zyra_property& start = prop(prop_index::multiline_vpos + static_cast<size_t>(j));
    zyra_property& height = prop(prop_index::multiline_vsize + static_cast<size_t>(j));
    for (zyra_property* entry : {&start, &height}) {
      entry->set_attribute(k_binning_settable);
      entry->change_attribute2(member, {});
    }
    start.set_longrange(0, lines - 1, 1);
    start.set_default(0);
    height.set_longrange(1, lines, 1);
    height.set_default(1);
  }
  c.m_multilineCount = count.get_int();
}

// "SHB" and "SVB" give the independent factors; with only one of them the other axis stays at 1.
void binning_group::update_independent_values() {
  vexa_camstate& c = m_context.camera;
  if (c.m_lineIntervalMode != 0 || c.m_areaOptionBits.has(area_option::line_binning)) return;
  zyra_property& horizontal = prop(prop_index::binning_horz);
  zyra_property& vertical = prop(prop_index::binning_vert);
  const bool area_only_horizontal = c.m_areaOptionBits.has(area_option::vertical_binning_by_svb) &&
                                    m_context.view.get_sensor_mode() == propvalue::sensor_mode::area;
  const bool has_h = c.m_cmdSHB.is_supported();
  const bool has_v = c.m_cmdSVB.is_supported();
  if (has_h) offer_from(horizontal, c.m_cmdSHB);
  if (has_v) {
    offer_from(vertical, c.m_cmdSVB);
    if (area_only_horizontal) vertical.set_effective(false);
  }
  if (!has_h && !has_v) return;
  if (!has_h || !has_v) {
    zyra_property& fixed = has_h ? vertical : horizontal;
    fixed.set_attribute(k_binning_shown);
    fixed.clear_accessflags();
    fixed.add_listvalue(1);
  }
  zyra_property& independent = prop(prop_index::binning_independent);
  if (area_only_horizontal) {
    offer(independent, k_binning_shown, {propvalue::off_on::off});
  } else {
    offer(independent, k_binning_settable, {propvalue::off_on::off, propvalue::off_on::on});
  }
  if (is_initial_build()) independent.set_value(propvalue::off_on::off);
  const bool on = independent.get_int() == propvalue::off_on::on;
  horizontal.set_effective(on);
  vertical.set_effective(on);
}

void binning_group::update_binning_value() {
  zyra_property& binning = prop(prop_index::binning);
  int32_t factor = 0;
  const bool known = m_context.camera.get_binning(factor);
  if (known) binning.set_value(factor);
  binning.set_effective(known);
}

}  // namespace zyra
