// A simulated flat panel: one engine that runs every model's description. It answers its identity
// queries, keeps the value of each three-letter command it knows, echoes a set it accepts, answers
// a query with the command and its value, and refuses an unknown command or a value out of its
// limits with "ERR". It sizes its frames from the frame, window and binning commands it took, and
// its pixels are a function of the frame number and the sensor position. A test can make commands
// fail, lie or stay silent, and reads the ordered log of what the panel heard.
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

inline constexpr std::string_view k_panelRefusal = "ERR";

enum class panel_fault {
  none,
  refuse,         // answers "ERR"
  silence,        // no reply: the read times out
  read_failure,   // the reply cannot be read
  write_failure,  // the command cannot be written
  wrong_name,     // answers with another command's name
  bare_name,      // answers the command's name alone
  long_reply,     // answers 250 characters
};

enum class panel_value { letter, integer, window, real };

// One command the panel knows. Letters: `letters` are the ones it takes; integers and the four
// values of a window lie within [min, max]; a read-only command refuses every set.
struct panel_command {
  std::string_view name;
  panel_value kind = panel_value::integer;
  std::string_view letters;
  int32_t min = 0;
  int32_t max = 0;
  std::array<int32_t, 4> initial{};  // letters: the first is the letter
  bool readOnly = false;
  double real = 0;  // a real command's value
};

// One readout of the sensor: its active pixels and the margins the panel sends around them, in
// the readout's own pixels.
struct panel_readout {
  int32_t width = 0;
  int32_t height = 0;
  int32_t left = 0;
  int32_t right = 0;
  int32_t top = 0;
  int32_t bottom = 0;
  int32_t bin = 1;  // of a band: the sensor pixels each of its samples sums, across and down
  bool present() const { return width > 0 && height > 0; }
  int32_t full_width() const { return left + width + right; }
  int32_t full_height() const { return top + height + bottom; }
};

// The readouts of a sensor: the area, and for a panel whose readout the grabber's switches select
// the binned area, the partial area and the panoramic band.
struct panel_geometry {
  panel_readout area;
  panel_readout binned;      // area switch on, binning switch on: the area in 2 x 2 bins
  panel_readout partial;     // area switch off, binning switch on
  panel_readout panoramic;   // both off: a band of lines from the panel's SVO
  int32_t verticalTaps = 1;  // 2: read from the middle line towards top and bottom
};

// The grabber's readout switches as the panel sees them.
struct panel_switches {
  bool area = false;
  bool binned = false;
};

struct flat_panel_model {
  std::string_view key;                 // the model key: the "CAI M" text after the comma
  std::string_view shown;               // before it
  std::string_view firmware;            // "VER"
  bool answersFlatPanel = true;         // "CAI T Vantrel FPS", else the type query names `key`
  std::string_view serial = "0012345";  // "CAI N"; empty when the panel has no serial query
  std::string_view requiredVersion;     // "CAI D"; empty when the panel has none
  uint32_t featureMask = 0x1000000;     // the channel's feature mask
  std::span<const panel_command> commands;
  panel_geometry geometry;
  bool switchReadout = false;  // the grabber's switches select the readout, not the panel's commands
  int32_t bits = 16;
  bool memory = false;  // the panel keeps frames in memory (item 0x02002091)
};

// The descriptions of the simulated models.
std::span<const flat_panel_model> flat_panel_models();
const flat_panel_model* find_flat_panel_model(std::string_view key, std::string_view firmware = {});

// The answer to one line: the reply without its carriage return, or the line's failure.
struct panel_answer {
  std::optional<std::string> reply;
  bool readFailure = false;
  bool writeFailure = false;
};

class flat_panel_camera {
 public:
  explicit flat_panel_camera(const flat_panel_model& model);

  // One line without its carriage return.
  panel_answer answer(std::string_view line);
  // The next `times` lines that begin with `prefix` meet the fault; -1 for all of them.
  void inject_on(std::string_view prefix, panel_fault fault, int32_t times = -1);
  // Only the `nth` line that begins with `prefix` meets the fault (1 the first); 0: every one.
  void inject_nth(std::string_view prefix, panel_fault fault, int32_t nth);
  // The query of `name` answers `text` from now on.
  void set_reply(std::string_view name, std::string_view text);

  std::optional<std::string> value(std::string_view name) const;
  std::vector<std::string> log() const;
  // The lines of the log that the panel refused of its own accord, not by an injected fault.
  std::vector<std::string> refused() const;
  void clear_log();
  const flat_panel_model& model() const { return m_model; }

  // The frame the panel sends: its size in its own pixels, the sensor pixels each spans, and the
  // active pixel where it begins, in its own pixels (negative across a margin).
  struct frame_window {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t binH = 1;
    int32_t binV = 1;
  };
  frame_window frame(const panel_switches& switches) const;
  // The scene of frame n at a position of the full readout, at the panel's bit depth.
  uint32_t pixel(int64_t frame, int32_t x, int32_t y) const;

 private:
  struct held {
    const panel_command* row;
    std::array<int32_t, 4> values;
    char letter;
  };
  std::optional<std::string> reply_to(std::string_view line);
  std::optional<std::string> identity(std::string_view query) const;
  std::optional<std::string> set(held& command, std::string_view parameters);
  std::string text_of(const held& command) const;
  panel_fault fault_for(std::string_view line);
  const held* find(std::string_view name) const;
  int32_t int_of(std::string_view name, int32_t fallback) const;
  frame_window switched_frame(const panel_switches& switches) const;
  frame_window lettered_frame(char letter) const;
  frame_window commanded_binning(frame_window window) const;

  const flat_panel_model& m_model;
  mutable std::mutex m_lock;
  std::map<std::string, held, std::less<>> m_values;
  std::map<std::string, std::string, std::less<>> m_replies;
  struct prefix_fault {
    std::string prefix;
    panel_fault fault;
    int32_t times;
    int32_t skip = 0;  // matching lines that pass before the fault
  };
  std::vector<prefix_fault> m_faults;
  std::vector<std::string> m_log;
  std::vector<std::string> m_refused;
};

}  // namespace zyra::sim
