// A simulated first-generation line sensor: one engine that runs every model's description. It
// keeps each command's value by name (and tap), acknowledges a set it accepts with a line of its
// own, refuses an unknown name or a value it cannot take with NAK, and answers the queries of its
// identity, settings reports, camera information, taps and timing. A calibration command starts a
// scripted run of status values. A test can make the n-th command fail, lie or stay silent, and
// reads the ordered log of what the camera heard.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyra::sim {

inline constexpr char k_lineCameraNak = 0x15;

// What the camera does with one command instead of answering it.
enum class line_fault {
  none,
  nak,            // refuses it
  silence,        // no reply: the read times out
  read_failure,   // the reply cannot be read
  write_failure,  // the command cannot be written
};

// Where a tap's used pixels start within the tap and how many there are, by how many lines it lags
// and its extra value, as "PS", "PL", "PY" and "PO" report them. The taps share the line equally,
// one after the other.
struct line_tap {
  int32_t start = 0;
  int32_t width = 0;
  int32_t lag = 0;
  int32_t extra = 0;
};

struct line_sensor_model {
  std::string_view model;     // "CT"
  std::string_view firmware;  // "RR"
  std::string_view heads;     // "OT", comma-separated
  std::string_view serial = "0012345";
  int32_t bitsCode = 2;             // "CB"
  bool infoLetters = true;          // the firmware answers "?CAI"
  int32_t width = 2048;             // "?CAI H"
  int32_t lines = 1;                // "?CAI V"
  int32_t bits = 8;                 // "?CAI I"
  std::string_view binnings = "1";  // "?CAI B"
  std::span<const line_tap> taps;
  bool twoUnits = false;  // the 22-value "MR", three-value "GA" and "GT", four-value "BS"
  bool threeValueDefects = false;
  int32_t gains = 4;               // "GN"
  int32_t gainMemories = 3;        // "RM"
  int32_t memories = 4;            // "FR"
  std::span<const int32_t> modes;  // "GM"; empty when the camera has none
  int32_t frameCountMax = 255;     // "FB"
  int32_t pitchCode = 1;           // the second field of "MR"
};

// The descriptions of the simulated models.
std::span<const line_sensor_model> line_sensor_models();
const line_sensor_model* find_line_sensor_model(std::string_view model, std::string_view firmware = {});

// The answer to one command line: the reply without its carriage return, or the line's failure.
struct line_answer {
  std::optional<std::string> reply;
  bool readFailure = false;
  bool writeFailure = false;
};

// The direction and size of the line as "SS", "LS" and "ET" left it.
struct line_timing_state {
  int32_t direction = 0;  // 0 forward, 1 reverse, 2 stopped
  double rate = 1000;     // lines per second
  double exposureMs = 0.5;
};

class line_sensor_camera {
 public:
  static constexpr int32_t k_idleStatus = 2;

  explicit line_sensor_camera(const line_sensor_model& model);

  // One command line without its carriage return.
  line_answer answer(std::string_view line);

  // The n-th command from now (0 the next one) meets the fault.
  void inject(int32_t n, line_fault fault);
  // The next `times` commands that begin with `prefix` meet the fault; -1 for all of them.
  void inject_on(std::string_view prefix, line_fault fault, int32_t times = -1);
  // The status that "SR" answers outside a calibration.
  void set_status(int32_t status);
  // The statuses that "SR" answers after the next calibration command, one a query; the status
  // is idle again after the last.
  void script_calibration(std::vector<int32_t> statuses);
  // The query of `name` answers `text` from now on: a lying or overlong reply.
  void set_reply(std::string_view name, std::string_view text);

  std::optional<std::string> value(std::string_view name) const;
  std::vector<std::string> log() const;
  line_timing_state timing() const;

  // The frame as the camera sends it: pixels a line after binning, and lines a frame, for a
  // bundle of `bundleLines` lines that the grabber asks for.
  // The scene moves by the vertical binning between two lines the camera sends: each sent line
  // sums as many sensor rows as "BG" bins.
  struct frame_size {
    int32_t width = 0;
    int32_t lines = 0;
    int32_t sceneLinesEach = 1;
  };
  frame_size frame(int32_t bundleLines) const;
  // The scene at a sensor position of the n-th line the sensor saw, at the output bit depth.
  uint32_t pixel(int64_t sceneLine, int32_t position) const;
  // The line the camera sends while the scene's line `sceneLine` passes its first tap: each tap
  // reads the scene its line offset behind, binned as "BG" says. With `packTaps` (the grabber's
  // tap-block flag) only the used pixels of each tap are sent, one tap after the other.
  std::vector<uint32_t> sent_line(int64_t sceneLine, bool packTaps) const;
  // The line offset of each pixel of a line, packed or not, in the order `sent_line` sends them.
  std::vector<int32_t> sent_lags(bool packTaps) const;
  // The gain of a readout and unit after a tap-gain calibration ("GA").
  int32_t calibrated_gain(int32_t readout, int32_t unit) const;
  // The camera reports these taps in place of its model's: a lying sensor.
  void set_taps(std::vector<line_tap> taps);

 private:
  std::string reply_to(std::string_view line);
  std::optional<std::string> query(std::string_view line);
  std::optional<std::string> set(std::string_view name, std::string_view parameters);
  std::optional<std::string> camera_info(char letter) const;
  std::optional<std::string> tap_value(std::string_view name, int32_t tap) const;
  std::string gain_list(int32_t count) const;
  int32_t first_gain(int32_t readout) const;
  void calibrate_gains();
  std::string settings_report() const;
  std::string region_report() const;
  std::string timing_report() const;
  bool accepts(std::string_view name, std::span<const int32_t> values) const;
  bool take_timing(std::string_view name, double value);
  int32_t horizontal_binning() const;
  // The line offset of the tap that holds a sensor position; 0 outside every tap.
  int32_t lag_at(int32_t position) const;
  // The sensor position of tap i's first used pixel.
  int64_t first_position(size_t tap) const;
  // The sensor position and line offset of each pixel of a line as it is sent (the lock held).
  struct sent_pixel {
    int32_t position = 0;
    int32_t lag = 0;
  };
  std::vector<sent_pixel> sent_pixels(bool packTaps) const;
  std::vector<int32_t> ints_of(std::string_view name) const;
  line_fault fault_for(std::string_view line);

  const line_sensor_model& m_model;
  mutable std::mutex m_lock;
  std::vector<line_tap> m_taps;
  std::map<std::string, std::string, std::less<>> m_values;   // by name, as the camera took them
  std::map<std::string, std::string, std::less<>> m_replies;  // replies a test put in place
  std::map<int32_t, int32_t> m_gains;                         // by tap
  std::map<int32_t, line_fault> m_faults;                     // by command number
  struct prefix_fault {
    std::string prefix;
    line_fault fault;
    int32_t times;
  };
  std::vector<prefix_fault> m_prefixFaults;
  int32_t m_status = k_idleStatus;
  std::vector<int32_t> m_script;
  std::vector<int32_t> m_running;  // what is left of the calibration that runs
  line_timing_state m_timing;
  int32_t m_received = 0;
  std::vector<std::string> m_log;
};

}  // namespace zyra::sim
