// The internal timing group: the camera's timing figures, and the internally timed frame and line
// rates. In the progressive modes a free-running camera's frame interval is made of lines: the
// delay and pulse numbers of the line output hold the lines a frame waits, and the line interval is
// a count of sensor clocks per line.
#include <algorithm>
#include <cmath>

#include "iidc2/common/attribute_words.h"
#include "iidc2/common/line_clocks.h"
#include "iidc2/gen1/timing_models.h"
#include "iidc2/gen1/view.h"
#include "viewcore/property.h"
#include "viewcore/property_ids.h"
#include "zyra/errors.h"

namespace zyra {
namespace {

constexpr flags<prop_attr> k_settable = flags<prop_attr>::from_word(0x820000);  // writable, clamped to the range
// Carries the bits of k_settable plus 0x400000, so publish_line_timing has to add and remove the
// speed's attribute with this word and the interval's with the other.
constexpr flags<prop_attr> k_settableSpeed = flags<prop_attr>::from_word(0xC20000);
constexpr double k_micrometre = 1e-6;
constexpr double k_lineRounding = 0.01;  // a line this close to whole adds none
constexpr int32_t k_freeRunLines = 2;    // lines a free-running full frame adds to its readout
// Added to the binned-out line count of the rolling families in every mode: a subarray of 1024
// rows at binning 1 spans 1062 line times.
constexpr int32_t k_sensorLinesExtra = 38;
constexpr int32_t k_triggerIntervalLines = 5;  // lines a triggered frame needs besides its interval

constexpr flags<prop_group> k_frameIntervalDependents =
    prop_group::timing | prop_group::output_trigger | prop_group::exposure;
// The line time also enters the trigger figures, so this set holds the trigger group, which a
// change of the frame interval alone does not raise.
constexpr flags<prop_group> k_lineIntervalDependents =
    prop_group::timing | prop_group::output_trigger | prop_group::exposure | prop_group::trigger;

// Value 1 takes bit 0, so a value must be 1 to 32; 0 would shift by a negative amount.
// read_internal_timing turns a bit back with countr_zero + 1.
constexpr uint32_t mask_of(int32_t value) { return 1u << (value - 1); }

bool is_timed_family(iidc2_family family) { return family == iidc2_family::z50145 || family == iidc2_family::z50117; }
bool is_rolling_family(iidc2_family family) {
  return family == iidc2_family::z50147 || family == iidc2_family::z50146 || family == iidc2_family::z50152;
}

std::pair<double, double> ordered(double a, double b) { return {std::min(a, b), std::max(a, b)}; }

// The step of a numeric entry: its whole-number step when the camera gives one, else its scale.
double step_of(const iidc2feature& entry) {
  // std::get throws when the cache holds another alternative, so callers must have established
  // that the entry is numeric. A stepOverride below 1 counts as not given.
  const numeric_scale& scale = std::get<numeric_cache>(entry.cache).scale;
  return scale.stepOverride >= 1 ? scale.stepOverride : scale.scale;
}

}  // namespace

// ---- Quantities ----

bool viewiidc2::get_line_time(double& lineTime) {
  // One count of the frame interval entry is one line, so the entry's scale is the line time. Most
  // callers ignore the result and rely on the 0 set here, which stands for an unknown line time.
  lineTime = 0;
  const iidc2feature* entry = m_regmap->feature(feature_id::acquisition_frame_interval);
  if (entry == nullptr || !entry->present() || entry->kind != IIDC2KIND_NUMERIC) return false;
  lineTime = std::get<numeric_cache>(entry->cache).scale.scale;
  return true;
}

// Returns 0 both for an absent entry and for a failed read. Code that forms a rate from it has to
// test for 0 before dividing.
double viewiidc2::get_frame_interval() {
  iidc2feature* entry = m_regmap->feature(feature_id::acquisition_frame_interval);
  if (entry == nullptr || !entry->present()) return 0;
  return m_regmap->get_real(*entry).value_or(0);
}

std::optional<double> viewiidc2::get_min_frame_interval() { return m_regmap->get_min_frame_interval(); }

// The three outputs are written on success alone; a caller that gets ZYRAERR_NOTSUPPORT finds them
// as it left them.
result viewiidc2::get_horizontal_line_number_range(double& minimum, double& maximum, double& step) {
  if (m_quirkBits.has(iidc2_quirk::fixed_capabilities)) return ZYRAERR_NOTSUPPORT;
  std::optional<iidc2rangeinfo> range = m_regmap->get_horizontal_line_number_range();
  if (!range) return ZYRAERR_NOTSUPPORT;
  minimum = range->minimum;
  maximum = range->maximum;
  step = range->step;
  return ZYRA_OK;
}

// Turns the current subarray into a number of sensor lines and multiplies it by the line time.
// Rows are multiplied by the vertical binning because the line time belongs to unbinned sensor
// lines. An unknown line time yields a span of 0 with a true result, so true does not promise a
// positive span.
bool viewiidc2::calc_readout_span_time(double& span) {
  span = 0;
  double line = 0;
  get_line_time(line);
  int32_t hb = 1;
  int32_t vb = 1;
  get_currentbinning(hb, vb);
  std::array<int32_t, 4> rect{};
  if (!get_current_subarray(rect)) return false;
  const int64_t y = rect[2];
  const int64_t s = rect[3];
  if (is_timed_family(m_modelFamily)) {
    int64_t lines = s * vb;
    if (!is_multiview() && !is_sensormode_progressive()) {
      // The sensor is read from its middle row outward: the longer side of the subarray counts.
      const int64_t height = vb > 0 ? static_cast<int64_t>(property_at(prop_index::subarray_vsize).get_max()) / vb : 0;
      // The integer division in height drops rows that don't fill a binned row, so the middle is
      // taken from whole binned rows: a maximum of 2048 at binning 4 gives 512 rows and a middle
      // of 1024.
      const int64_t middle = height * vb / 2;
      const int64_t top = y * vb;
      const int64_t bottom = top + s * vb;
      // The two terms are the rows above and below the middle. With the middle at 1024, rows 100
      // to 1100 give 924 above and 76 below, so 924 count. Rows 1200 to 1400 lie wholly below: the
      // upper term is negative, becomes 0, and 200 count.
      lines = std::max(std::max<int64_t>(0, std::min(bottom, middle) - top),
                       std::max<int64_t>(0, bottom - std::max(top, middle)));
    }
    // Applies to the full frame outside the progressive modes: 2048 rows read from the middle give
    // 1024 lines, and free running makes them 1026.
    if (is_freerun() && !is_progressive_or_dls() && !is_subarray_partial()) lines += k_freeRunLines;
    span = static_cast<double>(lines) * line;
    return true;
  }
  if (is_rolling_family(m_modelFamily)) {
    span = static_cast<double>(s * vb + k_sensorLinesExtra) * line;
    return true;
  }
  return false;
}

// The timing object computes the period from a frame interval, but which one depends on the
// family: the timed families pass the shortest possible interval, the rolling ones the interval
// now set. In the progressive modes the pulse number may then replace that figure.
bool viewiidc2::calc_invalid_exposure_period(double& period) {
  period = 0;
  if (m_timing == nullptr) return false;
  if (is_timed_family(m_modelFamily)) {
    period =
        m_timing->get_invalid_exposure_period(m_properties, get_min_frame_interval().value_or(0), m_externalSyncLines);
  } else if (is_rolling_family(m_modelFamily)) {
    period = m_timing->get_invalid_exposure_period(m_properties, get_frame_interval(), m_externalSyncLines);
  } else {
    return false;
  }
  if (is_progressive_or_dls()) {
    double line = 0;
    get_line_time(line);
    iidc2feature* pulse = m_regmap->feature(feature_id::output_prehsync_pulse_number);
    iidc2feature* delay = m_regmap->feature(feature_id::output_prehsync_delay_number);
    if (pulse != nullptr && pulse->present() && delay != nullptr && delay->present()) {
      std::optional<double> pulses = m_regmap->get_real(*pulse);
      std::optional<iidc2rangeinfo> delays = m_regmap->get_numeric_range(*delay);
      // A pulse number above the delay's lower limit decides the period, whichever way round the
      // camera reports that range. With a pulse number of 10 and a line of 10 us the period is 11
      // lines, or 110 us. At or below the limit the timing object's figure stays.
      if (pulses && delays && *pulses > std::min(delays->minimum, delays->maximum)) period = (*pulses + 1) * line;
    }
  }
  return true;
}

// The delay number's limits; both the readout span when the camera has none.
std::pair<double, double> viewiidc2::delay_number_limits(double span) {
  iidc2feature* delay = m_regmap->feature(feature_id::output_prehsync_delay_number);
  if (delay == nullptr || !delay->present()) return {span, span};
  std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*delay);
  if (!range) return {span, span};
  return ordered(range->minimum, range->maximum);
}

bool viewiidc2::get_internal_frameinterval_range(double& minimum, double& maximum, double& step) {
  // With neither property settable the interval isn't made up from delay lines, so the camera's
  // own range is passed on. This test reads the attributes, so publish_internal_timing has to
  // grant them before it asks for the range.
  if (!is_writable(prop_index::internal_frame_rate) && !is_writable(prop_index::internal_frame_interval)) {
    const iidc2feature* entry = m_regmap->feature(feature_id::acquisition_frame_interval);
    if (entry == nullptr || !entry->present() || entry->kind != IIDC2KIND_NUMERIC) return false;
    std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*entry);
    if (!range) return false;
    std::tie(minimum, maximum) = ordered(range->minimum, range->maximum);
    step = step_of(*entry);
    return true;
  }
  double line = 0;
  get_line_time(line);
  double span = 0;
  calc_readout_span_time(span);
  const zyra_property& exposure = property_at(prop_index::exposure_time);
  const double e = exposure.get_value();
  const auto [dmin, dmax] = delay_number_limits(span);
  // The shortest frame is the least delay plus one line, the readout and the exposure. With a line
  // of 10 us, delay limits 1 and 100, a span of 10 ms and an exposure of 5 ms, the range runs from
  // 15.02 ms to 16.01 ms. A longer minimum from the camera then replaces the lower end.
  minimum = (dmin + 1) * line + span + e;
  if (std::optional<double> least = get_min_frame_interval(); least && *least > minimum) minimum = *least;
  maximum = span + e + (dmax + 1) * line;
  step = exposure.get_step();
  return true;
}

bool viewiidc2::get_line_interval_range(double& minimum, double& maximum, double& step) {
  // Outside the progressive modes the line interval can't be chosen, so the range shrinks to the
  // present line time with a step of 0.
  if (!is_progressive_or_dls()) {
    double line = 0;
    get_line_time(line);
    minimum = maximum = line;
    step = 0;
    return true;
  }
  // publish_line_timing ignores the result, so the outputs must be defined on each failing path;
  // its test for a positive minimum then keeps the speed range from dividing by 0.
  minimum = maximum = step = 0;
  const iidc2feature* entry = m_regmap->feature(feature_id::horizontal_line_number);
  if (entry == nullptr || !entry->present() || entry->kind != IIDC2KIND_NUMERIC || m_timing == nullptr) return false;
  std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*entry);
  const double clock = m_timing->get_clockfrequency();
  if (!range || clock <= 0) return false;
  const auto [low, high] = ordered(range->minimum, range->maximum);
  // Clocks per line divided by the clock frequency give seconds: 1000 clocks at 100 MHz make a
  // line of 10 us. The step is converted the same way.
  minimum = low / clock;
  maximum = high / clock;
  step = step_of(*entry) / clock;
  return true;
}

// ---- Timing exposure ----

uint32_t viewiidc2::get_timing_exposure_caps() {
  using namespace propvalue::timing_exposure;
  // Each offered value becomes one bit through mask_of, and 0 means that the family has no such
  // figure. The answer for the timed families depends on offers_global_reset and so on the trigger
  // property's current state.
  if (is_timed_family(m_modelFamily)) {
    return offers_global_reset() ? mask_of(after_readout) | mask_of(rolling) : mask_of(rolling);
  }
  if (m_modelFamily == iidc2_family::z50148 || m_modelFamily == iidc2_family::z50149) return mask_of(rolling);
  if (is_rolling_family(m_modelFamily)) return mask_of(after_readout) | mask_of(overlap_readout);
  return 0;
}

// Picks one of the bits get_timing_exposure_caps offers, or 0, so the caller can recover the value
// from the lowest set bit. The two methods have to stay in step family by family.
uint32_t viewiidc2::get_timing_exposure() {
  using namespace propvalue::timing_exposure;
  if (is_timed_family(m_modelFamily)) {
    if (!offers_global_reset()) return mask_of(rolling);
    return value_of(prop_index::trigger_global_exposure) == propvalue::trigger_global_exposure::global_reset
               ? mask_of(after_readout)
               : mask_of(rolling);
  }
  if (m_modelFamily == iidc2_family::z50148 || m_modelFamily == iidc2_family::z50149) return mask_of(rolling);
  // The rolling families change with the trigger mode: a free-running camera overlaps exposure and
  // readout, a triggered one exposes after the readout.
  if (is_rolling_family(m_modelFamily)) return is_freerun() ? mask_of(overlap_readout) : mask_of(after_readout);
  return 0;
}

bool viewiidc2::offers_global_reset() {
  // Reads the published value list and not the camera, so the answer follows whatever
  // trigger_global_exposure offers at the time of the call.
  const zyra_property& global = property_at(prop_index::trigger_global_exposure);
  const auto list = global.get_valuelist();
  return global.is_readable() &&
         std::find(list.begin(), list.end(), propvalue::trigger_global_exposure::global_reset) != list.end();
}

// ---- Programming the frame interval ----

result viewiidc2::apply_internal_frameinterval(zyra_property* property, double interval) {
  // Delay and pulse numbers shape the frame in the two progressive modes alone. In any other mode
  // nothing is written and the caller gets ZYRAERR_UNREACH.
  if (!is_sensormode_progressive() && !is_sensormode_duallightsheet()) return ZYRAERR_UNREACH;
  zyra_property& frame = property_at(prop_index::internal_frame_interval);
  // A caller that changed something else, such as the line interval, has no frame interval to
  // give. The last one requested is taken from the aux value, and the argument is ignored.
  if (property != &frame) interval = frame.get_aux_value();
  double line = 0;
  get_line_time(line);
  double span = 0;
  calc_readout_span_time(span);
  const auto [dmin, dmax] = delay_number_limits(span);
  const double k = property_at(prop_index::output_trigger_pre_hsync_count).get_value();
  const bool lineChange = property == &property_at(prop_index::internal_line_interval) ||
                          property == &property_at(prop_index::internal_line_speed);
  double extra = 0;
  if (is_freerun()) {
    double e = property_at(prop_index::exposure_time).get_value();
    // The line interval has just been written and the dependent groups have not been raised yet,
    // so the exposure is taken from the camera. The property's value serves if that read fails.
    if (lineChange) {
      std::optional<double> read =
          is_sensormode_duallightsheet() ? m_regmap->get_exposure_time_element(0) : m_regmap->get_exposure_time();
      if (read) e = *read;
    }
    // This is the frame without added lines. The pre-hsync count can raise the delay above its
    // lower limit, so the larger of the two counts.
    const double base = (std::max(dmin, k) + 1) * line + e + span;
    std::optional<double> least = get_min_frame_interval();
    // A request at or below the camera's shortest interval adds nothing; neither does one shorter
    // than the base, which the max keeps from turning negative.
    extra = least && interval <= *least ? 0 : std::max(0.0, interval - base);
  } else {
    if (!is_triggersource_external() && !is_triggersource_software() && !is_triggersource_masterpulse()) {
      return ZYRAERR_UNREACH;
    }
    // With a trigger source the added lines come from the trigger delay, and a line change writes
    // neither number here. It still counts as success.
    if (lineChange) return ZYRA_OK;
    extra = is_triggersource_software() ? 0 : property_at(prop_index::trigger_delay).get_value();
  }
  // Rounds up to whole lines with a tolerance of a hundredth. At 10 us per line, 1 ms gives 100
  // lines, 1.00005 ms also gives 100, and 1.005 ms gives 101. An extra of 0 stays 0, and an
  // unknown line time adds no lines instead of dividing by 0.
  const double lines = line > 0 ? std::ceil(extra / line - k_lineRounding) : 0;
  iidc2feature* delay = m_regmap->feature(feature_id::output_prehsync_delay_number);
  iidc2feature* pulse = m_regmap->feature(feature_id::output_prehsync_pulse_number);
  if (delay == nullptr || pulse == nullptr) return ZYRAERR_INVALIDPARAM;
  // The delay starts from the pulse number or its own lower limit and is capped at the upper one:
  // a lower limit of 1, k of 5 and 100 lines write 105. It is written before the pulse, so a
  // failure here leaves the pulse number as it was.
  if (!m_regmap->set_real(*delay, std::min(dmax, std::max(dmin, k) + lines))) return ZYRAERR_INVALIDPARAM;
  if (!m_regmap->set_real(*pulse, k)) return ZYRAERR_INVALIDPARAM;
  return ZYRA_OK;
}

// ---- Set handler ----

void viewiidc2::read_back_frame_interval() {
  // The request was rounded to lines and may have been capped, so the interval is read from the
  // camera again and both properties show what it took. An interval of 0 gives a rate of 0.
  const double taken = get_frame_interval();
  property_at(prop_index::internal_frame_interval).set_value(taken, 0, true);
  property_at(prop_index::internal_frame_rate).set_value(taken > 0 ? 1 / taken : 0, 0, true);
  m_changes.raise(k_frameIntervalDependents);
}

result viewiidc2::set_internaltiming_property(zyra_property& property, uint32_t /*element*/, double value) {
  if (!property.is_writable()) return ZYRAERR_NOTWRITABLE;
  if (!property.is_validvalue(value)) return ZYRAERR_INVALIDPARAM;
  zyra_property& frame = property_at(prop_index::internal_frame_interval);
  zyra_property& rate = property_at(prop_index::internal_frame_rate);
  if (&property == &frame || &property == &rate) {
    if (value <= 0) return ZYRAERR_INVALIDPARAM;  // a rate or interval of 0 has no reciprocal
    const double interval = &property == &frame ? value : 1 / value;
    const result applied = apply_internal_frameinterval(&frame, interval);
    // Leaving before the aux values are touched keeps the last accepted request for later replays.
    if (applied.failed()) return applied;
    // Each keeps the other's request, so either can program the interval again.
    (&property == &frame ? rate : frame).set_aux_value(1 / value);
    // The replay in apply_internal_frameinterval reads this aux value, so it must hold an interval
    // even when the rate was set: a rate of 50 stores 0.02 here.
    frame.set_aux_value(interval);
    read_back_frame_interval();
    return applied;
  }
  zyra_property& lineInterval = property_at(prop_index::internal_line_interval);
  zyra_property& lineSpeed = property_at(prop_index::internal_line_speed);
  if (&property != &lineInterval && &property != &lineSpeed) return ZYRAERR_NOTSUPPORT;
  iidc2feature* clocks = m_regmap->feature(feature_id::horizontal_line_number);
  if (clocks == nullptr || !clocks->present() || clocks->kind != IIDC2KIND_NUMERIC ||
      m_quirkBits.has(iidc2_quirk::fixed_capabilities) || m_timing == nullptr) {
    return ZYRAERR_INVALIDPARAM;
  }
  const double pitch = pixel_height();
  const double clock = m_timing->get_clockfrequency();
  if (value <= 0 || clock <= 0) return ZYRAERR_INVALIDPARAM;
  // A speed is the row pitch divided by the line interval, and the same relation gives the
  // interval back: a pitch of 6.5 um at 0.65 m/s needs a line of 10 us.
  const double interval = &property == &lineSpeed ? pitch * k_micrometre / value : value;
  std::optional<iidc2rangeinfo> range = m_regmap->get_numeric_range(*clocks);
  if (!range) return ZYRAERR_INVALIDPARAM;
  const auto [low, high] = ordered(range->minimum, range->maximum);
  const double count = line_clock_count(interval, clock, low, high);
  if (count <= 0 || !m_regmap->set_real(*clocks, count)) return ZYRAERR_INVALIDPARAM;
  // The figure shown comes from the count written, not from the request, so it includes the
  // rounding to clocks. The other property of the pair isn't set here; read_internal_timing sets
  // both.
  const double taken = count / clock;
  property.set_value(&property == &lineSpeed ? pitch * k_micrometre / taken : taken, 0, true);
  // The delay is counted in lines, so a new line time changes the frame interval. This call
  // replays the stored interval with the new line; its 0 is never used. The line count has been
  // written by then, so a failure here doesn't fail the set.
  if (is_progressive_or_dls()) apply_internal_frameinterval(&property, 0).ignore();
  m_changes.raise(k_lineIntervalDependents);
  return ZYRA_OK;
}

// ---- Updater ----

double viewiidc2::pixel_height() {
  // During opening the pitch comes from the camera and is kept with a flag that tells whether the
  // read worked; a failed read returns the earlier m_pixelHeight. Later calls take the property's
  // value and leave the flag alone.
  if (m_opening) {
    if (std::optional<std::array<double, 2>> pitch = m_regmap->get_image_detector_size()) {
      m_pixelHeight = (*pitch)[1];
      m_hasPixelHeight = true;
    } else {
      m_hasPixelHeight = false;
    }
    return m_pixelHeight;
  }
  return property_at(prop_index::image_detector_pixel_height).get_value();
}

void viewiidc2::publish_internal_timing() {
  for (uint32_t index : {prop_index::timing_readout_time, prop_index::timing_cyclic_trigger_period,
                         prop_index::timing_min_trigger_blanking, prop_index::timing_min_trigger_interval}) {
    property_at(index).set_attribute(iidc2_attr::figure);
  }
  if (m_modelFamily != iidc2_family::other && m_modelFamily != iidc2_family::z50159) {
    zyra_property& exposure = property_at(prop_index::timing_exposure);
    exposure.set_attribute(iidc2_attr::figure);
    std::vector<int32_t> offered;
    const uint32_t caps = get_timing_exposure_caps();
    // Turns the mask back into property values: bits 0 and 2 would offer 1 and 3. A value above 5
    // would need a longer loop.
    for (int32_t v = 1; v <= 5; ++v) {
      if ((caps & mask_of(v)) != 0) offered.push_back(v);
    }
    exposure.set_valuelist(offered);
  }
  zyra_property& frame = property_at(prop_index::internal_frame_interval);
  zyra_property& rate = property_at(prop_index::internal_frame_rate);
  for (zyra_property* p : {&frame, &rate}) p->set_attribute(iidc2_attr::figure);
  const zyra_property& mode = property_at(prop_index::sensor_mode);
  const auto modes = mode.get_valuelist();
  const bool progressiveModes =
      mode.is_readable() &&
      (std::find(modes.begin(), modes.end(), propvalue::sensor_mode::progressive) != modes.end() ||
       std::find(modes.begin(), modes.end(), propvalue::sensor_mode::dual_light_sheet) != modes.end());
  // Settable needs a camera that offers a progressive mode, that mode in use, and free running.
  // The range query below tests is_writable, so this step must come first.
  if (progressiveModes && is_progressive_or_dls() && is_freerun()) {
    for (zyra_property* p : {&frame, &rate}) p->add_attribute(k_settable);
  }
  double minimum = 0;
  double maximum = 0;
  double step = 0;
  if (get_internal_frameinterval_range(minimum, maximum, step)) {
    frame.set_range(minimum, maximum, 0);
    // The reciprocal swaps the ends: intervals of 10 ms to 50 ms are rates of 20 to 100 per
    // second. A limit of 0 has no reciprocal, and the rate's range is then left as it was.
    if (minimum > 0 && maximum > 0) rate.set_range(1 / maximum, 1 / minimum, 0);
  }
  publish_line_timing();
  const bool areaModes = is_sensormode_area() || is_splitview();
  property_at(prop_index::timing_cyclic_trigger_period).set_effective(areaModes);
  // Trigger figures count while the camera waits for triggers, the frame interval and rate while
  // it runs freely, so the two pairs switch in opposite directions.
  property_at(prop_index::timing_min_trigger_blanking).set_effective(!is_freerun());
  property_at(prop_index::timing_min_trigger_interval).set_effective(!is_freerun());
  frame.set_effective(is_freerun());
  rate.set_effective(is_freerun());
  property_at(prop_index::internal_line_speed).set_effective(!areaModes);
  property_at(prop_index::internal_line_interval).set_effective(!areaModes);
}

void viewiidc2::publish_line_timing() {
  zyra_property& interval = property_at(prop_index::internal_line_interval);
  zyra_property& speed = property_at(prop_index::internal_line_speed);
  const bool fixed = m_quirkBits.has(iidc2_quirk::fixed_capabilities);
  if (m_opening && !fixed) {
    const iidc2feature* clocks = m_regmap->feature(feature_id::horizontal_line_number);
    if (clocks != nullptr && clocks->present() && clocks->kind == IIDC2KIND_NUMERIC) {
      interval.set_attribute(iidc2_attr::figure);
      // Called for its effect: while opening it refreshes m_hasPixelHeight, which the next line
      // and the speed range below depend on.
      pixel_height();
      if (m_hasPixelHeight && m_regmap->get_image_detector_size()) speed.set_attribute(iidc2_attr::figure);
    }
  }
  // Without a timing object the line figures are only shown.
  const bool settable = is_progressive_or_dls() && m_timing != nullptr;
  // Readability is granted once, at opening, while the settable bits follow the mode on each
  // update and must be taken off again when the progressive modes are left.
  if (speed.is_readable()) {
    if (settable) {
      speed.add_attribute(k_settableSpeed);
    } else {
      speed.remove_attribute(k_settableSpeed);
    }
  }
  if (interval.is_readable()) {
    if (settable) {
      interval.add_attribute(k_settable);
    } else {
      interval.remove_attribute(k_settable);
    }
  }
  double minimum = 0;
  double maximum = 0;
  double step = 0;
  get_line_interval_range(minimum, maximum, step);
  interval.set_range(minimum, maximum, step);
  const double pitch = pixel_height() * k_micrometre;
  const bool knownPitch = !fixed && (!m_opening || m_hasPixelHeight);
  if (speed.is_readable() && knownPitch && minimum > 0 && maximum > 0) {
    // Equal steps in interval are unequal in speed, so the step is taken at the slow end, where it
    // is smallest. For a longest line of 100 us, a step of 1 us and a pitch of 6.5 um it is about
    // 0.00066 m/s. The test on maximum keeps the divisor positive.
    const double speedStep = step > 0 && maximum > step ? (1 / (maximum - step) - 1 / maximum) * pitch : 0;
    speed.set_range(pitch / maximum, pitch / minimum, speedStep);
  }
}

void viewiidc2::read_internal_timing() {
  double line = 0;
  get_line_time(line);
  zyra_property& readout = property_at(prop_index::timing_readout_time);
  const std::optional<double> least = get_min_frame_interval();
  // This is the starting figure: update_timing_periods later takes the exposure and invalid period
  // off it, so it must be written anew before that call.
  if (least) readout.set_value(*least, 0, true);
  property_at(prop_index::timing_cyclic_trigger_period).set_value(0, 0, true);
  property_at(prop_index::timing_min_trigger_blanking).set_value(0, 0, true);
  zyra_property& minTrigger = property_at(prop_index::timing_min_trigger_interval);
  if (minTrigger.is_readable()) {
    if (is_freerun()) {
      minTrigger.set_value(readout.get_value(), 0, true);
    } else {
      double m = least.value_or(0);
      if (is_trigger_combination_valid()) m = get_frame_interval();
      // A triggered camera needs five lines besides the frame: 10 ms at 10 us per line make 10.05
      // ms. The frame is the shortest interval, or the present one when the trigger combination is
      // valid, and the result never falls below the readout time.
      minTrigger.set_value(std::max(readout.get_value(), m + k_triggerIntervalLines * line), 0, true);
    }
  }
  zyra_property& exposure = property_at(prop_index::timing_exposure);
  if (exposure.is_readable() && m_modelFamily != iidc2_family::z50159) {
    const uint32_t bit = get_timing_exposure();
    // Undoes mask_of: the mask 4 has two trailing zeros and gives the value 3. A mask of 0 means
    // no figure and must be kept out, since it would count 32 zeros.
    if (bit != 0) exposure.set_value(std::countr_zero(bit) + 1, 0, true);
  }
  const double frame = get_frame_interval();
  property_at(prop_index::internal_frame_interval).set_value(frame, 0, true);
  property_at(prop_index::internal_frame_rate).set_value(frame > 0 ? 1 / frame : 0, 0, true);
  zyra_property& interval = property_at(prop_index::internal_line_interval);
  zyra_property& speed = property_at(prop_index::internal_line_speed);
  if (interval.is_readable() && speed.is_readable() && line > 0 && !m_quirkBits.has(iidc2_quirk::fixed_capabilities)) {
    interval.set_value(line, 0, true);
    speed.set_value(pixel_height() * k_micrometre / line, 0, true);
  }
}

result viewiidc2::update_timing_periods(bool values, bool attributes) {
  if (m_timing == nullptr) return ZYRA_OK;
  double span = 0;
  double period = 0;
  // Both results are ignored because each method sets its output to 0 first; a figure that can't
  // be computed enters the sums below as 0.
  calc_readout_span_time(span);
  calc_invalid_exposure_period(period);
  zyra_property& invalid = property_at(prop_index::timing_invalid_exposure_period);
  zyra_property& delay = property_at(prop_index::timing_global_exposure_delay);
  if (attributes) {
    invalid.set_attribute(iidc2_attr::figure);
    invalid.set_rangenostep(0, period);
    const auto offered = property_at(prop_index::timing_exposure).get_valuelist();
    // The global exposure delay is shown where rolling is among the offered timing exposures. That
    // list is filled in publish_internal_timing, which therefore has to run before this.
    if (std::find(offered.begin(), offered.end(), propvalue::timing_exposure::rolling) != offered.end()) {
      delay.set_attribute(iidc2_attr::figure);
      delay.set_rangenostep(0, period + span);
    }
  }
  if (!values) return ZYRA_OK;
  if (invalid.is_readable()) invalid.set_value(period, 0, true);
  if (delay.is_readable()) {
    // The default is the invalid period plus the whole readout span. Edge and level triggers keep
    // the span just for the delayed setting; other valid trigger combinations drop it when the
    // exposure is no longer than the span.
    double figure = period + span;
    if (is_edge_or_level_trigger()) {
      figure = value_of(prop_index::trigger_global_exposure) == propvalue::trigger_global_exposure::delayed
                   ? period + span
                   : period;
    } else if (is_trigger_combination_valid() && property_at(prop_index::exposure_time).get_value() <= span) {
      figure = period;
    }
    delay.set_value(figure, 0, true);
  }
  zyra_property& readout = property_at(prop_index::timing_readout_time);
  // A free-running camera outside the progressive modes keeps the shortest frame interval as its
  // readout time; in the other cases the parts that aren't readout are taken off.
  if (readout.is_readable() && !(is_freerun() && !is_progressive_or_dls())) {
    if (is_syncreadout()) {
      // Subtracts from the property's own value, so read_internal_timing must have refreshed it in
      // the same update; a repeated call without that would take the period off twice.
      readout.set_value(readout.get_value() - period, 0, true);
    } else {
      double line = 0;
      get_line_time(line);
      // With other triggers the shortest exposure goes off as well, and level triggers on the
      // timed families lose five more lines. A minimum exposure of 1 ms, a period of 0.1 ms and a
      // line of 10 us take off 1.15 ms there.
      double less = property_at(prop_index::exposure_time).get_min() + period;
      if (is_timed_family(m_modelFamily) && is_triggeractive_level()) less += k_triggerIntervalLines * line;
      readout.set_value(readout.get_value() - less, 0, true);
    }
  }
  return ZYRA_OK;
}

result viewiidc2::update_internaltiming_group(const group_changes& changes) {
  const bool values = !changes.values.none();
  const bool attributes = !changes.attributes.none();
  // Attributes go first because the readers test is_readable, and the periods go last because they
  // build on the offered exposures and the readout time set by the two steps before.
  if (attributes) publish_internal_timing();
  if (values) read_internal_timing();
  if (values || attributes) update_timing_periods(values, attributes).ignore();
  return ZYRA_OK;
}

}  // namespace zyra
