// The one road of a VEXA camera's commands: one text out on the grabber's serial channel and one
// reply line back. A transaction holds the command lock from first to last byte, pauses the frame
// timer, and while the camera captures parks the acquisition mode at 'Z' around the set commands
// that need it, so that no other command can come between the park, the command and the restore.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.h"
#include "vexa/commands/frame_timer.h"

namespace zyra {

class grabbase3;
class vexa_camstate;

// What the channel needs of the view that owns it.
class command_channel_owner {
 public:
  // The grab object that carries the camera's text commands; null before the view is attached.
  virtual grabbase3* serial_port() = 0;
  // The grab object of the channel's acquisition requests; null before the view is attached.
  virtual grabbase3* grab_object() = 0;
  virtual bool is_capturing() = 0;
  // The base view's rebuild-all flag: set from open until the property list is built.
  virtual bool is_rebuilding_all() = 0;
  // Stamps the command pacing where the mode needs it; true while the frame timer runs.
  virtual bool stamp_commandtime() = 0;
  // An event for the view's callback (a `make_view_event` word).
  virtual void raise_view_event(uint32_t event_word) = 0;
  // The register text path of the grabber view, which answers the host's "VER".
  virtual result exec_register_textcommand(const char* text, char* reply, int32_t reply_size) = 0;

 protected:
  ~command_channel_owner() = default;
};

class command_channel {
 public:
  // The reply room of an ordinary command; a longer set text gets room for its echo besides.
  static constexpr size_t k_reply_room = 64;
  // The room of the synchronisation's replies and of the flush's direct "SMD" text.
  static constexpr size_t k_sync_reply_room = 256;
  // The time-out of the host's text commands, in ms.
  static constexpr int32_t k_host_text_timeout_ms = 2000;
  // A reply that overflows its room is read on and dropped up to its carriage return, at most so
  // many bytes, so that its tail never answers the next command.
  static constexpr size_t k_max_dropped_bytes = 4096;

  command_channel(vexa_camstate& camera, command_channel_owner& owner, pacing_clock clock = platform_pacing_clock());
  command_channel(const command_channel&) = delete;
  command_channel& operator=(const command_channel&) = delete;

  // The view's address suffix: empty, or "/1" and "/2" for the two cameras of a pair.
  void set_suffix(std::string_view suffix) { m_suffix = suffix; }
  const std::string& suffix() const { return m_suffix; }

  // The command lock. It is recursive: view events raised inside a transaction may send again,
  // and callers that select a channel of a shared command object hold it over the select and the
  // send.
  std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock(m_lock); }

  // Sends `text` + suffix + carriage return and receives the reply line into `reply`, without its
  // carriage return. `timeout_ms` 0 keeps the port's own; `acquisition` is the command's
  // "affects acquisition" bit. "E0" answers ZYRAERR_COOLINGTROUBLE and "E8"
  // ZYRAERR_TEMPERATURETROUBLE; every other reply is the camera's to judge, but one that overflows
  // `reply_room` (and the echo of the text) is dropped whole and answers ZYRAERR_WRONGHANDSHAKE.
  result sendcommand(int32_t timeout_ms, bool acquisition, std::string_view text, std::string& reply,
                     size_t reply_room = k_reply_room);
  // The same text sent bare: no frame timer, no mode lock and no pacing. The caller holds the
  // command lock.
  result send_direct(int32_t timeout_ms, std::string_view text, std::string& reply,
                     size_t reply_room = k_sync_reply_room);
  // The host's text command: "SEND " (any case) and the rest, or any other text, goes to the
  // camera; "VER" (any case) is answered by the register text path. The reply is cut to the
  // caller's room with its terminator.
  result exec_textcommand(std::string_view text, char* reply, int32_t reply_size);

  vexa_camstate& camera() { return m_camera; }
  const pacing_clock& clock() const { return m_clock; }
  int64_t now_ms() const { return m_clock.now_ms(false); }
  void sleep_ms(int64_t ms) const { m_clock.sleep_ms(ms); }

 private:
  struct transaction_marks;
  void pause_frame_timer(bool acquisition, transaction_marks& marks);
  void park_mode_if_needed(std::string_view text, transaction_marks& marks);
  void wait_for_pacing();
  result exchange(grabbase3& port, int32_t timeout_ms, std::string_view text, size_t reply_room, std::string& reply);
  void note_acquisition_command(std::string_view text, transaction_marks& marks);
  void restore_mode(const transaction_marks& marks);
  void resume_frame_timer(bool acquisition, const transaction_marks& marks);

  vexa_camstate& m_camera;
  command_channel_owner& m_owner;
  pacing_clock m_clock;
  std::recursive_mutex m_lock;
  std::string m_suffix;
};

}  // namespace zyra
