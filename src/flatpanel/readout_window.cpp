/*
 * Turns host regions into window commands, brings the panel back to its full-frame readout and
 * derives the binning code from commands, switches and host properties. Both window calculations
 * test a candidate against the command's limits and fill the caller's window once it is accepted.
 * The return to full frame sends everything through one set_run and updates the sensor's region
 * and the subarray property after the whole run has succeeded. The binning query sends nothing,
 * and its answer depends on the order in which it tests SMD, sensor type and sensor mode.
 */
#include "flatpanel/readout_window.h"

#include <algorithm>

namespace zyra {

namespace {

bool is_type(const fpssensorinfo& sensor, int32_t a, int32_t b) {
  return sensor.get_sensortype() == a || sensor.get_sensortype() == b;
}

// A run of sets that ends at the first failure; its answer is the last status, 1 when none was sent.
class set_run {
 public:
  explicit set_run(fps_transport& transport) : m_transport(transport) {}

  template <class Command, class Value>
  bool set(Command& command, const Value& value) {
    // A failure sticks: later sets send nothing and return false, so a caller can issue a whole
    // sequence and look at status() once at the end.
    if (m_status.failed()) return false;
    m_status = m_transport.set_fps_command(command, value);
    return m_status.succeeded();
  }
  // An absent command counts as done and leaves the status alone, so a sensor that lacks one frame
  // command still completes the run.
  bool set_if_present(fcmd_long& command, int32_t value) { return !command.is_supported() || set(command, value); }
  result status() const { return m_status; }

 private:
  fps_transport& m_transport;
  result m_status = 1;
};

fps_window default_window(const fcmd_FDHV& command) {
  // Entries 0 to 3 are offset1, offset2, size1 and size2; the calls of window_limit rely on the
  // same numbering.
  return {.offset1 = command.get_default(0),
          .offset2 = command.get_default(1),
          .size1 = command.get_default(2),
          .size2 = command.get_default(3)};
}

// Offset and size back to their defaults; a shrinking size goes first, so that the pair always fits.
void restore_axis(set_run& run, fcmd_long& offset, fcmd_long& size) {
  if (size.get_effectivevalue() < size.get_default()) {
    // Growing from offset 256 and size 512 to 0 and 1024, the size must wait, as 256 + 1024 would
    // reach past the end.
    run.set_if_present(offset, offset.get_default());
    run.set_if_present(size, size.get_default());
  } else {
    run.set_if_present(size, size.get_default());
    run.set_if_present(offset, offset.get_default());
  }
}

// Serves codes above 100, such as 204. Frames go to their lowest offset before their largest size,
// which keeps the pair in range. A sensor with neither FDH nor the letter A gets no command and
// the run stays successful.
void restore_uneven_binning(set_run& run, fpscommandset& c) {
  if (c.m_FDH.is_supported()) {
    run.set(c.m_SMD, smd_letter::window);
    run.set(c.m_FDH, widest_window(c.m_FDH));
    run.set(c.m_FDV, widest_window(c.m_FDV));
  } else if (c.m_SMD.is_allowed(smd_letter::area)) {
    run.set(c.m_SMD, smd_letter::area);
    run.set_if_present(c.m_FHO, range_min(c.m_FHO));
    run.set_if_present(c.m_FHW, range_max(c.m_FHW));
    run.set_if_present(c.m_FVO, range_min(c.m_FVO));
    run.set_if_present(c.m_FVW, range_max(c.m_FVW));
  }
}

// Serves codes up to 100. The letter goes first, then each axis chooses by itself: its window
// command if supported, else the frame pair if A is allowed.
void restore_even_binning(set_run& run, fpscommandset& c, int32_t binning) {
  if (c.m_SMD.is_allowed(smd_letter::summed)) {
    run.set(c.m_SMD, binning == 1 ? smd_letter::normal : smd_letter::summed);
  } else if (c.m_SMD.is_allowed(smd_letter::normal)) {
    run.set(c.m_SMD, smd_letter::normal);
  }
  const bool area = c.m_SMD.is_allowed(smd_letter::area);
  if (c.m_FDH.is_supported()) {
    run.set(c.m_FDH, default_window(c.m_FDH));
  } else if (area) {
    restore_axis(run, c.m_FHO, c.m_FHW);
  }
  if (c.m_FDV.is_supported()) {
    run.set(c.m_FDV, default_window(c.m_FDV));
  } else if (area) {
    restore_axis(run, c.m_FVO, c.m_FVW);
  }
}

// The SHB/SVB code: v for equal factors, else h x 100 + v.
int32_t split_binning_code(const fpscommandset& c) {
  // A missing command counts as factor 1: SHB at 2 without SVB gives 201, while 2 and 2 give plain
  // 2.
  const int32_t h = c.m_SHB.is_supported() ? c.m_SHB.get_effectivevalue() : 1;
  const int32_t v = c.m_SVB.is_supported() ? c.m_SVB.get_effectivevalue() : 1;
  return h == v ? v : h * binning::k_code_base + v;
}

}  // namespace

int32_t range_min(const fcmd_long& command) { return command.get_range().value_or(fcmd_long::range{}).min; }
int32_t range_max(const fcmd_long& command) { return command.get_range().value_or(fcmd_long::range{}).max; }

namespace {

int32_t window_limit(const fcmd_FDHV& command, int32_t index, bool max) {
  const std::optional<fcmd_FDHV::range> range = command.get_range(index);
  return range ? (max ? range->max : range->min) : 0;
}

}  // namespace

fps_window widest_window(const fcmd_FDHV& command) {
  return {.offset1 = window_limit(command, 0, false),
          .offset2 = window_limit(command, 1, false),
          .size1 = window_limit(command, 2, true),
          .size2 = window_limit(command, 3, false)};
}

fps_window smallest_window(const fcmd_FDHV& command) {
  return {.offset1 = window_limit(command, 0, false),
          .offset2 = window_limit(command, 1, false),
          .size1 = window_limit(command, 2, false),
          .size2 = window_limit(command, 3, false)};
}

// With a left margin of 8, x 100 and width 512 become offsets of 108 and sizes of 512. Without a
// mode record the margin counts as 0. On failure the caller's window keeps its old contents.
result calc_fdh_window(const fpssensorinfo& sensor, int32_t x, int32_t width, fps_window& window) {
  const fcmd_FDHV& fdh = sensor.m_commands.m_FDH;
  if (!fdh.is_supported()) return ZYRAERR_NOTSUPPORT;
  const std::optional<fpsmoderecord> record = sensor.get_moderecord();
  const int32_t left = record ? record->m_marginLeft : 0;
  const fps_window candidate{.offset1 = x + left, .offset2 = x + left, .size1 = width, .size2 = width};
  if (!fdh.is_allowed(candidate)) return ZYRAERR_INVALIDSUBARRAY;
  window = candidate;
  return 1;
}

// Lines are counted from the top of the readout, margins included. Unlike the horizontal case this
// needs the mode record, since the middle line cannot be placed without the height.
result calc_fdv_window(const fpssensorinfo& sensor, int32_t y, int32_t height, fps_window& window) {
  const fcmd_FDHV& fdv = sensor.m_commands.m_FDV;
  if (!fdv.is_supported()) return ZYRAERR_NOTSUPPORT;
  const std::optional<fpsmoderecord> record = sensor.get_moderecord();
  if (!record) return ZYRAERR_INVALIDSUBARRAY;
  // The sums are 64-bit because a large y plus height could overflow 32 bits before the test
  // against the line count.
  const int64_t lines = int64_t{record->m_marginTop} + record->m_height + record->m_marginBottom;
  const int64_t first = int64_t{record->m_marginTop} + y;
  const int64_t end = first + height;
  if (end > lines) return ZYRAERR_INVALIDSUBARRAY;
  const int64_t half = lines / 2;
  int64_t values[4];
  if (end < half) {
    // Upper half: read upwards from the middle.
    values[0] = first;
    values[1] = half - end;
    values[2] = height;
    values[3] = height;
  } else if (first >= half) {
    values[0] = lines - end;
    values[1] = first - half;
    values[2] = height;
    values[3] = height;
  } else {
    // Across the middle: the larger side decides.
    const int64_t above = half - first;
    const int64_t below = end - half;
    if (above > below) {
      values[0] = first;
      values[1] = 0;
      values[2] = above;
      values[3] = above;
    } else {
      values[0] = lines - first - record->m_marginTop - height;
      values[1] = 0;
      values[2] = below;
      values[3] = below;
    }
  }
  // The casts below would change a value outside 32 bits, so it is refused first; the command's
  // own limits are tested after that.
  for (const int64_t value : values) {
    if (value < INT32_MIN || value > INT32_MAX) return ZYRAERR_INVALIDSUBARRAY;
  }
  const fps_window candidate{.offset1 = static_cast<int32_t>(values[0]),
                             .offset2 = static_cast<int32_t>(values[1]),
                             .size1 = static_cast<int32_t>(values[2]),
                             .size2 = static_cast<int32_t>(values[3])};
  if (!fdv.is_allowed(candidate)) return ZYRAERR_INVALIDSUBARRAY;
  window = candidate;
  return 1;
}

result restore_fps_fullframe(fpssensorinfo& sensor, fps_transport& transport, readout_properties& properties) {
  fpscommandset& c = sensor.m_commands;
  set_run run(transport);
  if (is_type(sensor, k_type_vertical_binning_a, k_type_vertical_binning_b)) {
    // Any readout other than full counts as success, and the region and the subarray property stay
    // as they are.
    if (sensor.get_readout() != readout::full) return 1;
    run.set(c.m_SMD, smd_letter::normal);
    run.set_if_present(c.m_FHO, c.m_FHO.get_default());
    run.set_if_present(c.m_FHW, c.m_FHW.get_default());
    run.set_if_present(c.m_FVO, c.m_FVO.get_default());
    run.set_if_present(c.m_FVW, c.m_FVW.get_default());
  } else {
    if (!c.m_SPX.is_supported()) return ZYRAERR_NOTIMPLEMENT;
    if (sensor.get_readout() != readout::full) return 1;
    if (c.m_SMD.is_supported()) {
      const int32_t binning = properties.binning_value();
      if (binning > binning::k_code_base) {
        restore_uneven_binning(run, c);
      } else {
        restore_even_binning(run, c, binning);
      }
    }
  }
  // A run that sent nothing has status 1, so a sensor without SMD still gets its default region
  // and SUBARRAY MODE OFF.
  if (run.status().failed()) return run.status();
  if (const std::optional<fpsmoderecord> record = sensor.get_default_moderecord()) sensor.set_region(record->region());
  properties.set_subarray_off();
  return run.status();
}

void get_fps_binning(const fpssensorinfo& sensor, readout_properties& properties, int32_t& code) {
  const fpscommandset& c = sensor.m_commands;
  const auto at_least_one = [&code](int32_t value) { code = std::max(value, 1); };
  // Without a code for the binning switch SMD decides: N means 1 whatever SPX holds, and under
  // another letter SPX is the answer.
  if (c.m_SMD.is_supported() && sensor.get_switchcode(k_binning_switch).value_or(0) == 0) {
    at_least_one(c.m_SMD.get_effectivevalue() == smd_letter::normal ? 1 : c.m_SPX.get_effectivevalue());
    return;
  }
  const int32_t base = grabber_binning_item(sensor);
  const bool inReadout = sensor.binning_in_readout();
  const int32_t type = sensor.get_sensortype();
  if (type == k_type_four_modes) {
    if (!inReadout) at_least_one(1);
    return;
  }
  if (is_vertical_binning_type(type)) {
    if (!inReadout) return at_least_one(base);
    // A switch factor of 2 with SVB at 4 makes 204; if the sensor does not support that code, the
    // switch factor alone is returned.
    const int32_t split = base * binning::k_code_base + c.m_SVB.get_effectivevalue();
    return at_least_one(sensor.is_binning_supported(split) ? split : base);
  }
  switch (properties.sensor_mode_value()) {
    case k_mode_area:
      if (inReadout) {
        if (!c.m_SPX.is_supported()) return at_least_one(split_binning_code(c));
        const bool normal = c.m_SMD.is_supported() && c.m_SMD.get_effectivevalue() == smd_letter::normal;
        return at_least_one(normal ? base : c.m_SPX.get_effectivevalue());
      }
      if (properties.is_building()) return at_least_one(base);
      {
        int32_t n = properties.binning_value();
        // A code of 100 or more is no plain factor here and becomes 1 before the sensor is asked;
        // an unsupported factor gives way to the switch's.
        if (n >= binning::k_code_base) n = 1;
        return at_least_one(sensor.is_binning_supported(n) ? n : base);
      }
    case k_mode_panoramic:
      return at_least_one(inReadout ? split_binning_code(c) : base);
    default:
      return at_least_one(base);
  }
}

}  // namespace zyra
