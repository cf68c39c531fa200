// The engine of a simulated camera as the bridge's channel meets it: one class a camera family,
// made by one row of the bridge's table of protocols. The channel owns the engine and asks
// it what only the camera knows; everything a grabber does itself (buffers, captures, frame
// events, pixels from the sensor pattern, the log, the request faults) stays in the channel.
//
// To add a family:
// - write its engine in a file of its own here: a class deriving from `sim_camera_engine` that
//   overrides what its cameras do, and a maker `std::unique_ptr<sim_camera_engine>
//   make_..._engine(const engine_camera&, const engine_settings&)` that finds the model's
//   description by its model text (and firmware), reads the family's own settings through
//   `settings` (parse them with sim_settings.h and refuse a malformed one whole, with
//   `report_refused_setting`) and returns null for a model text it does not know;
// - add its `camera_protocol` (sim/bridge/sim_models.h) and one row of `k_engines` in
//   sim/bridge/sim_engines.cpp, and give its models rows in the bridge's model list
//   (sim/bridge/sim_models.cpp) with that protocol and the line settings its cameras answer at (none for a camera
//   without a serial line).
// The channel then asks the engine:
// - `answer` for each serial command heard at the row's line settings; the reply keeps what the
//   host's buffer did not hold for the next read, and the log shows the command and its reply;
// - `read_register` and `write_register` for GRABITEM_CAMERA_REGISTER and, one 32-bit
//   little-endian word a register, for GRABITEM_REGISTER_BLOCK; values a test scripted with
//   ZYRA_SIM_REGISTER_VALUES come first;
// - `frames` as each capture starts (a capture it has no frames for is refused) and whenever it
//   sizes or fills a frame: the pixels are the sensor pattern at the binned positions;
// - `trigger` before each frame: internal frames come every frame period, triggered ones one for
//   each grabber trigger and each trigger the camera took itself (`take_triggers`, asked after
//   every register write); `on_frame_sent` as each frame leaves, and `paint_frame` as each is
//   filled, before the sensor pattern;
// - `fill_footer` for each frame that reaches the ring, into the slot (frame mod count) of the
//   transfer buffer the module handed over, when it handed one;
// - `camera_value` for each item read that no test scripted, `camera_block` for each block
//   request before the channel's own (after the serial line's, on a camera that has one),
//   `set_camera_value` for each item written, `camera_real` and `set_camera_real` for the real
//   items, `reports_exposure_end` for each frame's events, `named_param` for each named grabber
//   parameter, and `describe_channel` for the channel record, before the
//   words of ZYRA_SIM_CHANNEL_WORDS are laid over it.
// The engine locks itself: the channel calls it from the host's threads and from its frame
// thread, at times with the channel's own lock held, so the engine never calls back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zyra/bridge.h"
#include "zyra/errors.h"

namespace zyra::sim {

class vexa_camera;

// A serial line whose reply cannot be read, or whose command cannot be written, as the bridge
// reports either.
inline constexpr int32_t k_serialReadFailure = static_cast<int32_t>(0x83001002u);
inline constexpr int32_t k_serialWriteFailure = static_cast<int32_t>(0x83001003u);

// The answer to one command line: the reply with its carriage return, or the line's failure. A
// camera that keeps silent answers no reply and ZYRAERR_TIMEOUT.
struct command_answer {
  std::optional<std::string> reply;
  int32_t failure = ZYRAERR_TIMEOUT;
};

// Where the camera takes its frames from now.
enum class camera_trigger {
  internal,         // one frame after the other, by itself
  one_per_trigger,  // a software or external trigger, which the grabber gives: one frame each
  software_start,   // runs on the internal trigger once the grabber has triggered it
  stopped,          // nothing comes
};

// The frames the camera sends now: binned pixels a line, lines a frame, bits a sample, the sensor
// pixels each binned pixel spans and where the frame starts, in binned pixels. Pixel (column, row)
// shows the sensor pixel at ((x + column) x binH, (y + row) x binV).
struct camera_frames {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;
  int32_t binH = 1;
  int32_t binV = 1;
  int32_t x = 0;
  int32_t y = 0;
  // A frame of two views holds the second below the first, each half the height, the second's
  // rows from its own corner (binned pixels).
  int32_t views = 1;
  int32_t secondX = 0;
  int32_t secondY = 0;
  // A camera that reads its sensor from the last line up: the sensor's lines in binned pixels,
  // its row 0 being the last of them; 0 for a camera that reads from the first.
  int32_t bottomUpLines = 0;
};

// The camera as the bridge's model list names it.
struct engine_camera {
  std::string_view name;           // its row's name, for a family whose rows share a model text
  std::string_view modelText;      // its row's model text
  std::string_view firmware;       // the firmware it reports
  std::string_view answeredModel;  // the model text it answers in place of its row's; empty: the row's
  std::string_view cameraId;       // the id it answers in place of its row's; empty: the row's
  int32_t width = 0;               // its row's sensor, for an engine that describes none of its own
  int32_t height = 0;
  int32_t bits = 0;
};

// Where an engine reads the settings a test gave it (ZYRA_SIM_...): the text of the variable, empty
// when it is unset.
using engine_settings = std::string (*)(const char* variable);

class sim_camera_engine {
 public:
  virtual ~sim_camera_engine() = default;

  // One command line without its carriage return. By default the camera takes no text commands
  // and keeps silent.
  virtual command_answer answer(std::string_view line);

  // One 32-bit camera register, or the bridge's refusal. By default the camera has none: a read is
  // refused with ZYRAERR_NOTSUPPORT, and a write is taken and forgotten, as a grabber takes a
  // setting it does not know.
  virtual int32_t read_register(uint64_t address, uint32_t& value);
  virtual int32_t write_register(uint64_t address, uint32_t value);

  // The frames it sends now, for a grabber that asks for `regionLines` lines a frame (0: the whole
  // frame); none when its settings leave no frame to send, and the capture is refused. By default
  // the sensor of its row, whole and unbinned.
  virtual std::optional<camera_frames> frames(int32_t regionLines) const;

  virtual camera_trigger trigger() const { return camera_trigger::internal; }

  // Told as frame `frame` leaves the camera, before it is painted.
  virtual void on_frame_sent(int64_t /*frame*/) {}

  // Frame `frame` as the camera sees it, into the part `window` of its frames (rows of `rowBytes`,
  // samples of `sampleBytes` holding `window.bits`); false leaves it the sensor pattern.
  virtual bool paint_frame(int64_t /*frame*/, uint8_t* /*destination*/, int32_t /*rowBytes*/,
                           const camera_frames& /*window*/, int32_t /*sampleBytes*/) const {
    return false;
  }

  // The triggers the camera took through its own registers since it was last asked: each brings
  // one frame as a grabber trigger does.
  virtual int32_t take_triggers() { return 0; }

  // The data the camera sends after frame `frame`, into one slot of the transfer buffer. By
  // default it sends none and the slot is left as it is.
  virtual void fill_footer(std::span<uint8_t> /*slot*/, int64_t /*frame*/) const {}

  // Its words in the channel record, beside those every channel has.
  virtual void describe_channel(grab_channel_info&) const {}

  // The answer to a read of a grabber item (GRABREQ_GETVALUE) that this camera decides; none for
  // every other item, which the channel answers as it answers for any camera.
  virtual std::optional<int32_t> camera_value(int32_t) const { return std::nullopt; }

  // The failure of a read of a grabber item that this camera's grabber cannot answer now; none
  // for an item it answers. Asked before `camera_value`.
  virtual std::optional<int32_t> refused_value(int32_t) const { return std::nullopt; }

  // The answer to a write of a grabber item (GRABREQ_SETVALUE) that reaches this camera; none for
  // every other item, which the channel takes as it takes any setting. The log shows the write
  // either way.
  virtual std::optional<int32_t> set_camera_value(int32_t, int32_t) { return std::nullopt; }

  // The answer to a read of a grabber's real item (GRABREQ_GETREAL) that this camera decides; none
  // for every other item.
  virtual std::optional<double> camera_real(int32_t) const { return std::nullopt; }

  // The answer to a write of a grabber's real item (GRABREQ_SETREAL) that reaches this camera; none
  // for every other item, which the channel takes as it takes any setting.
  virtual std::optional<int32_t> set_camera_real(int32_t, double) { return std::nullopt; }

  // Whether the grabber reports each frame's exposure end before its transfer.
  virtual bool reports_exposure_end() const { return false; }

  // The number that frame `frame`'s events carry: the camera's own frame number, where it has one.
  virtual int32_t event_number(int64_t frame) const { return static_cast<int32_t>(frame); }

  // The bytes that the camera sends after frame `frame`'s image, written where the host's buffer
  // holds them (as many as GRABITEM_FRAME_EXTRABYTES says).
  virtual void fill_trailer(std::span<uint8_t> /*trailer*/, int64_t /*frame*/) const {}

  // A block request that only this camera's grabber answers (GRABREQ_GETBLOCK or SETBLOCK); none
  // for every other.
  virtual std::optional<int32_t> camera_block(int32_t, const grab_block&) { return std::nullopt; }

  // An extended parameter block (GRABREQ_PARAMBLOCK) that this camera's grabber answers; none
  // where the grabber takes it without a word.
  virtual std::optional<int32_t> param_block(const grab_paramblock&) { return std::nullopt; }

  // A named grabber parameter (GRABREQ_NAMEDPARAM_*) that this camera's grabber answers; none
  // where the grabber takes it without a word, as for any camera.
  virtual std::optional<int32_t> named_param(grab_named_param&) { return std::nullopt; }

  // Whether the line keeps what the camera sent and nobody read, for GRABITEM_SERIAL_READ.
  virtual bool keeps_unread() const { return false; }

  // A VEXA camera's own: its readout, bundles and extraction, which the channel works out from its
  // commands. Null for every other family.
  virtual vexa_camera* vexa() { return nullptr; }

 protected:
  explicit sim_camera_engine(const engine_camera& camera) : m_sensor{camera.width, camera.height, camera.bits} {}

 private:
  camera_frames m_sensor;
};

using engine_maker = std::unique_ptr<sim_camera_engine> (*)(const engine_camera& camera,
                                                            const engine_settings& settings);

}  // namespace zyra::sim
