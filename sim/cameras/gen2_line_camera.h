// A simulated second-generation line sensor that takes two-letter commands: one engine for every
// model description.
// It keeps the values of its commands by letters (and by index for the commands that carry one),
// answers "OK" to a set that lies within the model's limits and NAK (0x15) to anything it does not
// know or cannot take, answers its inquiries in the forms the camera uses ("CAI T Z50126-121",
// "VER 1.00.00", "0,9583.333,0"), and runs a calibration started by `DB` or `BA` until its status
// `SR` reports the end. A test can make the n-th command fail or stay silent and reads the ordered
// log of what the camera heard.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zyra::sim {

// The limits of one value of a set: a range on a grid, and values allowed beside it.
struct gen2_line_field {
  double min = 0;
  double max = 0;
  double step = 1;  // 0: any value in the range
  std::vector<double> also;
};

// What a command is to the camera.
enum class gen2_command_kind {
  value,    // a set of comma-separated numbers, and a bare query of the letters
  action,   // the letters alone, answered "OK"
  inquiry,  // the letters alone, answered with a text the camera keeps
  indexed,  // the letters and an index: a query answered per index
};

// One command a model knows, with its start value as the camera writes it.
struct gen2_command_row {
  std::string_view letters;
  std::string_view start;
  std::vector<gen2_line_field> fields;
  gen2_command_kind kind = gen2_command_kind::value;
  std::string_view since;   // the first firmware that knows it; empty for every firmware
  std::string_view before;  // the first firmware that no longer does; empty for none
};

// A model: its texts, its sensor and the commands it knows.
struct gen2_line_model {
  std::string_view model;
  std::string_view firmware;
  int32_t width = 0;
  int32_t lines = 1;  // the sensor's lines, as "?CAI V" reports them
  int32_t bits = 12;
  std::vector<gen2_command_row> commands;
  int32_t temperatureValues = 1;  // `MT` reports the temperature alone, or with its extremes
  int32_t calibrationValues = 1;  // `QF` reports one data state, or one per readout direction
  int32_t units = 0;              // the entries of each zigzag table
  // A line carries three samples a pixel unless `MB` chooses one; `II` adds pixels before and after.
  bool threeSamples = false;
};

// The descriptions of the simulated models.
std::span<const gen2_line_model> gen2_line_models();
const gen2_line_model* find_gen2_line_model(std::string_view model);

// What the camera does with one command instead of answering it.
enum class gen2_line_fault {
  none,
  refused,      // NAK
  silence,      // no reply: the read times out
  malformed,    // the reply loses its echo and its commas
  short_reply,  // a table or list reply stops after half its values
};

class gen2_line_camera {
 public:
  // `firmware` and `model_text` replace the description's when not empty.
  explicit gen2_line_camera(const gen2_line_model& model, std::string_view firmware = {},
                            std::string_view model_text = {});

  // One command line without its carriage return; the reply with its carriage return, or none when
  // the camera stays silent.
  std::optional<std::string> answer(std::string_view line);

  // The n-th command from now (0 the next one) meets the fault.
  void inject(int32_t n, gen2_line_fault fault);
  // Every command whose line begins with `prefix` meets the fault, `times` times (-1: always).
  void inject_on(std::string_view prefix, gen2_line_fault fault, int32_t times = -1);
  // Only the `nth` command (1 the first) whose line begins with `prefix` meets the fault.
  void inject_nth(std::string_view prefix, int32_t nth, gen2_line_fault fault);
  // The camera starts with `value` for the command (letters, and the index for an indexed one).
  void set_start_value(std::string_view key, std::string_view value);
  // A calibration reports "running" for `queries` status queries (-1: for ever), then `status`.
  void set_calibration_end(int32_t queries, std::string_view status);
  // After a lookup table is sent the camera is busy for `queries` status queries (-1: for ever).
  void set_lookup_busy(int32_t queries);

  std::optional<std::string> value(std::string_view key) const;
  std::vector<std::string> log() const;
  std::string_view firmware() const { return m_firmware; }

  // How the camera reads its sensor out, as `GM` and `DC` left it.
  enum class readout { line, area, whole_lines };
  readout mode() const;
  // The frame the camera sends: pixels a line after binning, and lines a frame. A line or TDI
  // sensor sends the `bundleLines` lines the grabber gathers; an area readout sends its window of
  // sensor lines; whole lines send every stage of the window side by side in one line.
  struct frame_size {
    int32_t width = 0;
    int32_t lines = 0;
    int32_t binH = 1;  // the sensor pixels a pixel of the line spans
    int32_t binV = 1;  // the sensor lines a line of an area readout spans
  };
  frame_size frame(int32_t bundleLines) const;
  // The pixel at (x, y) of frame `frame` as the camera sends it, at the output bit depth: a function
  // of the frame and of the sensor position it came from, so a wrong window or binning shows.
  uint32_t pixel(int64_t frame, int32_t x, int32_t y) const;
  // Whether a line waits for the trigger input: the line rate `SS` set to 0 or below, an external
  // trigger mode `TR`, or the lines started by the trigger-enable input (`GM` 18).
  bool waits_for_trigger() const;

 private:
  std::optional<std::string> reply_to(std::string_view line);
  std::optional<std::string> inquire(std::string_view line) const;
  std::optional<std::string> query(const gen2_command_row& row, std::string_view line);
  std::optional<std::string> set(const gen2_command_row& row, std::string_view parameters);
  std::string status_reply();
  const gen2_command_row* find(std::string_view letters) const;
  std::optional<std::string> stored(std::string_view key) const;
  std::vector<int32_t> numbers_of(std::string_view key) const;
  int32_t horizontal_binning() const;
  int32_t three_sample_width(int32_t width) const;
  bool knows_now(const gen2_command_row& row) const;
  gen2_line_fault fault_for(std::string_view line);

  // The corrections: bit 0x1 dark subtraction, 0x2 shading correction, for the forward and the
  // backward readout. A camera with the switch `CF` reports with `QF` which data it holds and with
  // `QH` which corrections are in force; one without reports with `QF` the corrections in force,
  // which `CL` switches on and `CI` off.
  void apply_corrections(std::string_view letters, const std::vector<int32_t>& values);
  void finish_calibration_data(std::string_view letters);
  std::string correction_reply(const std::array<int32_t, 2>& directions) const;
  void set_correction_start(std::string_view value);
  bool has_switch() const { return find("CF") != nullptr; }

  const gen2_line_model& m_model;
  std::array<int32_t, 2> m_inForce{};
  std::array<int32_t, 2> m_heldData{};
  std::string m_modelText;
  std::string m_firmware;
  mutable std::mutex m_lock;
  std::map<std::string, std::string, std::less<>> m_values;
  std::map<int32_t, gen2_line_fault> m_faults;  // by command number
  struct prefix_fault {
    std::string prefix;
    gen2_line_fault fault = gen2_line_fault::none;
    int32_t times = -1;  // the commands left that meet it; -1 every one
    int32_t nth = 0;     // not 0: only this one of the commands with the prefix, 1 the first
    int32_t seen = 0;    // the commands with the prefix heard so far
  };
  std::vector<prefix_fault> m_prefixFaults;
  int32_t m_calibrationQueries = 2;
  std::string m_calibrationStatus;  // empty: the status of the calibration started
  int32_t m_calibrationLeft = 0;    // status queries still running; -1 for ever
  std::string m_calibrationDone;
  std::string m_calibrationCommand;  // `DB` or `BA`, while it runs
  int32_t m_lookupBusy = 1;
  int32_t m_lookupLeft = 0;
  int32_t m_received = 0;
  std::vector<std::string> m_log;
};

}  // namespace zyra::sim
