// The timing model of a camera as the camera state and the feature groups see it: one object per
// camera that turns the current command values into exposure, readout and line times, converts
// times to the counts the camera takes, and steps exposures onto what the camera can realise.
// The base behaviour and the models live with the timing code; the camera state only holds one.
// Times are seconds, counts 32-bit; queries answer an optional, conversions and stepping a status.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "base/flags.h"

namespace zyra {

class vexa_camstate;

// The part of the sensor that is read out, in pixels and lines; the timing ignores hpos.
struct readoutarea {
  int32_t hpos = 0;
  int32_t vpos = 0;
  int32_t hsize = 0;
  int32_t vsize = 0;
};

// Section bits of a readout step.
enum class step_flag : uint32_t {
  long_exposure = 0x100000,     // with the end mark: whole lines up to 7200 s, then units of 0.1 s
  end_mark = 0x200000,          // the summed table ends here; longer exposures add lines of this step
  marked = 0x400000,            // the marked section starts; its first line is a count unit
  section_start = 0x800000,     // first step of the section that the section time measures
  counted = 0x1000000,          // the lines of this step are exposure lines that the camera counts
  exposure_part = 0x4000000,    // the sensor integrates during this step
  readout = 0x8000000,          // a readout step ahead of the exposure part
  uncounted_line = 0x10000000,  // a single line that adds no counted line; also the level floor
  whole_step = 0x20000000,      // a counted step that a conversion takes whole, never partly
};
ZYRA_FLAG_ENUM(step_flag);

// One step of a static readout table: `lines` lines (plus vpos / vposdiv and vsize / vsizediv) of
// clocksperline + hsize × clockspercolumn timing clocks each. A step without any lines is a single
// line. Flags 0 end the table.
struct timingstep {
  uint32_t flags = 0;
  int32_t lines = 0;
  int32_t vposdiv = 0;
  int32_t vsizediv = 0;
  int32_t clockspercolumn = 0;
  int32_t clocksperline = 0;

  constexpr bool has(step_flag bit) const { return (flags & static_cast<uint32_t>(bit)) != 0; }
};

// A static table, its terminating step included; empty means the model has none.
using timing_table = std::span<const timingstep>;

// Which sequence of a model a computation asks for.
enum class sequence_kind : int32_t {
  frame = 0,    // the frame that fits the current settings
  line = 1,     // the steps of one line period
  variant = 2,  // a model's own second variant
  section = 3,  // the section that the section time measures
};

// The answer of the conversions, the rounding and the stepping.
enum class timing_status : int32_t {
  done = 0,
  not_handled = 1,  // the base of an operation that only some models implement; or a fixed exposure
  no_area = 3,      // the camera state gave no readout area
  out_of_range = 4,
  not_supported = 5,  // no step size, wrong mode, no table, rule not available
};

struct timing_range {
  double min = 0;
  double max = 0;
  double step = 0;
};

struct dual_exposure {
  double first = 0;
  double second = 0;
};

struct time_triple {
  double first = 0;
  double second = 0;
  double third = 0;
};

struct frames_and_lines {
  int32_t frames = 0;
  int32_t lines = 0;
};

// The largest counts a model allows; callers start from the "FBL" and "SHT" maxima.
struct count_limits {
  int32_t maxFrames = 0;
  int32_t maxLines = 0;
};

// The longest exposure a rounding may give, and the grid it rounds up to (0: none).
struct rounding_limits {
  double maxTime = std::numeric_limits<double>::infinity();
  double quantum = 0;
};

// The "AET" count range a model imposes; callers start from the command's own.
struct aet_count_range {
  int32_t max = 0;
  int32_t step = 0;
};

class timinginfo {
 public:
  timinginfo() = default;
  virtual ~timinginfo() = default;
  timinginfo(const timinginfo&) = delete;
  timinginfo& operator=(const timinginfo&) = delete;

  // --- times ---
  virtual std::optional<dual_exposure> get_dualexposure(const vexa_camstate& camera) const;
  // The exposure time that the camera's current settings give.
  virtual std::optional<double> get_exposuretime(const vexa_camstate& camera) const;
  virtual std::optional<time_triple> get_timetriple(const vexa_camstate& camera) const;
  virtual std::optional<double> get_readouttime(const vexa_camstate& camera) const;
  // Writes what the current mode allows over the caller's starting values; false: none.
  virtual bool get_exposurerange(const vexa_camstate& camera, timing_range& range) const;
  virtual std::optional<double> get_linetime(const vexa_camstate& camera) const;
  virtual std::optional<double> get_lineinterval(const vexa_camstate& camera) const;
  virtual std::optional<double> get_minexposure(const vexa_camstate& camera) const;
  virtual std::optional<double> get_sequence3time(const vexa_camstate& camera) const;
  virtual std::optional<double> get_markedtime(const vexa_camstate& camera) const;
  // None: the camera state's own readout delay applies.
  virtual std::optional<double> get_readoutdelay(const vexa_camstate& camera) const;
  virtual std::optional<double> get_extraframetime(const vexa_camstate& camera) const;
  virtual std::optional<timing_range> get_extratimerange(const vexa_camstate& camera) const;

  // --- conversions; an output is written only with `done` ---
  virtual timing_status time_to_linecount(const vexa_camstate& camera, double time, int32_t& lines) const;
  virtual timing_status linecount_to_time(const vexa_camstate& camera, double& time, int32_t lines) const;
  virtual timing_status time_to_framecount(const vexa_camstate& camera, double time, frames_and_lines& out) const;
  virtual timing_status time_to_fblcount(const vexa_camstate& camera, double time, int32_t& count) const;
  // Always writes a count: a time that does not convert gives the "SHT" minimum.
  virtual timing_status time_to_shtcount(const vexa_camstate& camera, double time, int32_t& count) const;
  virtual timing_status time_to_hlnclocks(const vexa_camstate& camera, double time, int32_t& clocks) const;
  virtual timing_status round_exposure(const vexa_camstate& camera, double time, double& out) const;
  virtual timing_status round_channelexposure(const vexa_camstate& camera, double time, int32_t channel,
                                              double& out) const;
  virtual timing_status shtcount_to_time(const vexa_camstate& camera, double& time, int32_t count) const;

  double get_maxexposure() const { return m_maxExposure; }
  void set_maxexposure(double seconds) { m_maxExposure = seconds; }
  double get_exposurequantum() const { return m_exposureQuantum; }
  void set_exposurequantum(double seconds) { m_exposureQuantum = seconds; }

  // --- stepping: a < 0 steps down |a| values, 0 snaps, a > 0 steps up; t changes only with `done` ---
  virtual timing_status step_exposure(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_linerate(const vexa_camstate& camera, double& rate, int32_t a) const;

  // --- limits; the in/out forms start from the caller's values ---
  virtual void get_countlimits(const vexa_camstate& camera, count_limits& limits) const;
  // Always writes a count: without a conversion, the present "SHT" maximum.
  virtual timing_status get_maxshtcount(const vexa_camstate& camera, int32_t& count) const;
  // 0: no limit.
  virtual int32_t get_shtcountlimit(const vexa_camstate& camera) const;
  virtual rounding_limits get_roundinglimits(const vexa_camstate& camera) const;
  virtual int32_t get_minshtcount(const vexa_camstate& camera) const;
  virtual void get_aetcountrange(const vexa_camstate& camera, aet_count_range& range) const;

  // A static table that outlives the model; empty when the model has none for this state.
  virtual timing_table get_sequence(sequence_kind kind, const vexa_camstate& camera) const;
  // A model's last word on the range of the fixed-interval kind.
  virtual void spare(timing_range& range) const;

  // --- the stepping rules that step_exposure picks by exposure kind ---
  virtual timing_status step_hlnclocks(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_hlnlines(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_fblcount(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_framesandlines(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_aetrange(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_by_amd_i(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_by_amd_n(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_hln_hlx_frames(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_uswunits(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_above_linetime(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_exposurerange_smd(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_exposurerange(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_sequenceunits(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_1200clocks(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_aetlines(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_shtcount(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_hln_hlx_lines(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_aetrange_emdmin(const vexa_camstate& camera, double& time, int32_t a) const;
  virtual timing_status step_aetdigits(const vexa_camstate& camera, double& time, int32_t a) const;

 private:
  double m_maxExposure = 0;      // s
  double m_exposureQuantum = 0;  // s; exposures round up to whole multiples when positive
};

}  // namespace zyra
