// A simulated VEXA camera: one engine that runs every model's description. It keeps the values of
// its commands by name and suffix, echoes a set it accepts, answers "?NAME[suffix]" with
// "NAME value[suffix]" and a range query in the model's dialect, and refuses with "E3" a command
// it does not know or a value it cannot take. A test can make the n-th command fail, lie or stay
// silent, and reads the ordered log of what the camera heard.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/cameras/sim_settings.h"
#include "sim/cameras/vexa_extraction.h"

namespace zyra::sim {

// What the camera does with one command instead of answering it.
enum class vexa_fault {
  none,
  read_failure,       // the reply cannot be read
  write_failure,      // the command cannot be written
  cooling_error,      // "E0"
  refused,            // "E3"
  temperature_error,  // "E8"
  wrong_echo,         // an echo of some other command
  overlong,           // the reply runs on far beyond any buffer
  silence,            // no reply at all: the read times out
};

// The value a command carries, as the camera checks it.
// A letter command without letters takes any capital letter or digit; `optional_text` is a command
// that acts by its name alone or with a value.
enum class vexa_value { text, letter, integer, hex, real, parameterless, optional_text };

// How the camera answers a range query.
enum class vexa_range {
  none,
  percent,        // "%AET" gives "AET 0.001,10"
  question,       // "TST ?" gives "TST ? -60,50"
  percent_steps,  // "%TST" gives "TST -50,50,1,-10": minimum, maximum, step and start value
};

// One command the camera knows, with its start value.
struct vexa_command_row {
  std::string_view name;   // "AMD", "CAI T"
  std::string_view value;  // the start value, as the camera writes it
  vexa_value kind = vexa_value::text;
  std::string_view letters;  // the letters a letter command takes
  double min = 0;            // integers and reals, when max > min
  double max = 0;
  double step = 0;
  vexa_range range = vexa_range::none;
  bool readOnly = false;
};

// How a model chooses the part of its sensor it reads; see vexa_frames.h.
enum class vexa_readout_rule {
  whole_sensor,
  whole_sensor_unbinned,
  whole_sensor_in_pairs_by_s,
  window_by_smd,
  window_binned_by_shb_svb,
  split_lines,
  split_views,
  sar_area,
  tdi_binned_in_tdi_mode,
  tdi_lines_binned_by_svb,
  tdi_lines_binned_by_svb_in_b,
  tdi_lines_of_svw
};

// A named part of the sensor's width that "SHA" chooses by its text: it starts at
// width x posNum / posDen and is width x sizeNum / sizeDen pixels wide.
struct vexa_region_label {
  int32_t posNum = 0;
  int32_t posDen = 1;
  int32_t sizeNum = 1;
  int32_t sizeDen = 1;
  std::string_view text;
};

// What the camera's readout adds around the area it reads: a border of sensor pixels, read and
// binned with the area, and columns and lines of the binned frame.
struct vexa_readout_margins {
  int32_t border = 0;       // sensor pixels on every side
  int32_t leadColumns = 0;  // before and after each line
  int32_t trailColumns = 0;
  int32_t extraLines = 0;     // before the first line and after the last, when the columns are not binned
  int32_t trailingLines = 0;  // after the last line, whatever the binning
  // The line is cut to a whole number of groups of this many binned columns; 0 when it is not.
  int32_t widthModulus = 0;
};

// A model: its texts and the commands it knows, first its own rows, then, when it knows every name,
// the engine's table. "CAI T" and "VER" come from the texts.
struct vexa_model {
  std::string_view model;
  std::string_view firmware;
  std::vector<vexa_command_row> commands;
  bool knowsEveryName = false;
  vexa_readout_rule readout = vexa_readout_rule::whole_sensor;
  vexa_readout_margins margins{};
  // For the window rules: the "SMD" letters that read the window, and those that do not bin.
  std::string_view windowLetters = "AB";
  std::string_view unbinnedLetters = "N";
  // The named parts of the width that the window letters read in place of "SHO" and "SHW";
  // empty when the window's columns come from those.
  std::span<const vexa_region_label> columnRegions;
  // "SMD" 'M' reads the lines that the "MBS" map marks, one after the other.
  bool readsLineMap = false;
  // Outside its window letters, "SSM" 'A' reads the window of "SHO", "SHW", "SVO" and "SVW".
  bool windowBySsm = false;
  // The sensor as "CAI H", "CAI V" and "CAI I" report it; 0 where the rows alone say it.
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;
  // The camera's serial line reaches it through a sub-channel of the grabber.
  bool onSubchannel = false;
  // Frames run on the internal trigger only after "AMD S" (or "WMD S" in the window mode "AMD W"),
  // "ACT I" and one grabber trigger.
  bool softwareStart = false;
  // The "AMD" letters on which the camera runs on its internal trigger; beside them, a mode
  // letter whose sub-mode command ("TMD", "LSM" or "WMD") is 'I' runs on it too.
  std::string_view internalLetters = "N";
  // A line or TDI camera: it reads its sensor's lines one after the other without end, and the
  // grabber makes frames of them; row n of a frame is the n-th line read since the frame began.
  bool streamsLines = false;
  // A colour head: each of its pixels carries a red, a green and a blue sample, and in its
  // line-serial output "OMD" 'S' it sends each line three times, one colour after the other.
  bool colourHead = false;
  // The views that each frame holds one below the other, each the whole area (one for each of the
  // camera's two exposures).
  int32_t views = 1;
  // Its grabber can write the frames straight into the host's buffers.
  bool capturesDirect = false;
  // The camera sends each line from its last column to its first; its grabber is told so by the
  // mirror bit of the pixel format that the driver hands it.
  bool mirrorsReadout = false;
  // The driver pads each output line to a whole number of groups of this many binned columns and
  // asks the grabber for such lines: the grabber fills the columns after the camera's line with
  // blanks. 0 when lines are not padded.
  int32_t lineMultiple = 0;
  // "TMD", "LSM" and "WMD" choose the frame start of the TDI, line and window letters of "AMD";
  // on a camera whose "AMD" letters name its triggers themselves they do not.
  bool subModeTriggers = true;
  // Its grabber packs up to this many of its whole frames into one grabber frame, one a row while
  // the camera's output letter "OMD" 'L' sends them one after the other, or one below the other
  // while "OMD" 'B' sends "OBN" frames a bundle; 0 when the grabber bundles none.
  int32_t bundleFrames = 0;
};

// The engine's own table of the names a VEXA camera knows, each with the kind of value it takes.
const std::vector<vexa_command_row>& vexa_command_names();

// The descriptions of the simulated models.
std::span<const vexa_model> vexa_models();
const vexa_model* find_vexa_model(std::string_view model);

// Where the camera takes its frames from, as its mode commands chose it.
enum class vexa_trigger {
  internal,         // one frame after the other, by itself
  one_per_trigger,  // a software or external trigger, which the grabber gives: one frame each
  software_start,   // "AMD S" or "WMD S", and "ACT I": runs on the internal trigger once the grabber triggered
  stopped,          // either START without "ACT I" on a software-started camera: nothing comes
};

// The answer to one command line: a reply with its carriage return, or the line's failure.
struct vexa_answer {
  std::optional<std::string> reply;
  int32_t failure = 0;
};

class vexa_camera {
 public:
  // `firmware` replaces the description's when not empty.
  explicit vexa_camera(const vexa_model& model, std::string_view firmware = {});

  // One command line without its carriage return.
  vexa_answer answer(std::string_view line);

  // The n-th command from now (0 the next one) meets the fault.
  void inject(int32_t n, vexa_fault fault);
  // Every command from now on meets the fault.
  void inject_always(vexa_fault fault);
  // Every command whose line begins with `prefix` meets the fault, or only the `nth` of them from
  // now (1 the next).
  void inject_on(std::string_view prefix, vexa_fault fault, int64_t nth = 0);
  // Every status query of a calibration meets the fault once that calibration has started.
  void inject_while_calibrating(vexa_fault fault);
  // The camera starts with `value` for the command of that name and suffix; for a calibration
  // status ("BGQ", "SHQ") the value is the status its calibrations end with.
  void set_start_value(std::string_view name_and_suffix, std::string_view value);
  // Successive queries of the command answer successive values, the last one for ever after, until
  // a set gives it a value of its own; for a calibration status they are the replies that follow
  // the 'S' of each calibration.
  void set_start_values(std::string_view name_and_suffix, std::vector<std::string> values);
  // Frame `frame` of each capture (0 the first) ends its exposure and is never transferred.
  void inject_untransferred(int64_t frame);
  bool transfers(int64_t frame) const;
  // The camera's cable is plugged into the wrong connector of the grabber.
  void set_miswired() { m_miswired = true; }
  bool miswired() const { return m_miswired; }

  // The value of a command by name and suffix; none when it was never set or started.
  std::optional<std::string> value(std::string_view name_and_suffix) const;
  std::vector<std::string> log() const;
  // The lines that the "MBS" map marks, in order: the cells inside and at the end of a span.
  std::vector<int32_t> mapped_lines() const;
  // The regions the camera keeps while its extraction is on ("DXO" 'O'); none while it is off.
  std::optional<vexa_extraction> extraction() const;
  const vexa_model& model() const { return m_model; }
  vexa_trigger trigger() const;

 private:
  std::string reply_to(std::string_view line);
  std::optional<std::string> query(std::string_view request);
  // The next of the replies a test gave the command, if it gave it several.
  std::optional<std::string> next_of_sequence(std::string_view name, std::string_view suffix);
  std::optional<std::string> range(std::string_view name, vexa_range dialect) const;
  std::optional<std::string> set(std::string_view line);
  void start_calibration(std::string_view name);  // when `name` starts one
  void take_map_part(std::string_view part);      // "offset,runs" of an "MBS" set
  bool take_extraction(std::string_view name, std::string_view value);
  std::vector<const std::vector<vexa_command_row>*> tables() const;
  const vexa_command_row* find(std::string_view name) const;
  std::string_view name_of(std::string_view line) const;
  char letter_of(std::string_view name) const;  // 0 when the command holds no value

  const vexa_model& m_model;
  std::vector<vexa_command_row> m_identity;  // "CAI T" and "VER"
  std::string m_modelText;
  std::string m_firmware;
  mutable std::mutex m_lock;
  std::map<std::string, std::string, std::less<>> m_values;  // by name + suffix
  std::map<int32_t, vexa_fault> m_faults;                    // by command number
  vexa_fault m_always = vexa_fault::none;
  struct prefix_fault {
    std::string prefix;
    vexa_fault fault;
    int64_t nth;       // 0: every command that begins with it
    int64_t seen = 0;  // commands that began with it since it was given
  };
  std::vector<prefix_fault> m_prefixFaults;
  std::map<std::string, value_sequence, std::less<>> m_sequences;  // by name + suffix
  vexa_fault m_calibratingFault = vexa_fault::none;
  std::vector<int64_t> m_untransferred;
  std::atomic<bool> m_miswired{false};
  std::map<std::string, int32_t, std::less<>> m_calibrating;       // status name: queries still 'S'
  std::map<std::string, value_sequence, std::less<>> m_endStatus;  // status name: the end of its calibrations
  std::vector<char> m_lineMap;                  // one cell a line: 'D' free, 'S' in a span, 'R' its end
  std::optional<vexa_extraction> m_extraction;  // made by the first extraction command
  int32_t m_received = 0;
  std::vector<std::string> m_log;
};

}  // namespace zyra::sim
