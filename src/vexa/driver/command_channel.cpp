#include "vexa/driver/command_channel.h"

#include <algorithm>
#include <vector>

#include "bridge/grab_object.h"
#include "bridge/serial_transaction.h"
#include "vexa/commands/camera_state.h"
#include "vexa/commands/reply_cursor.h"
#include "viewcore/view_callback.h"

namespace zyra {
namespace {

constexpr std::string_view k_cooling_trouble = "E0";
constexpr std::string_view k_temperature_trouble = "E8";
constexpr std::string_view k_host_send_prefix = "SEND ";
constexpr std::string_view k_host_version = "VER";
// Argument of the grabber's acquisition suspend: before and after the mode is parked.
constexpr int32_t k_suspend_before_park = 0;
constexpr int32_t k_suspend_after_park = 1;
// The frame timer ran while a command went out: the camera's frame timing starts anew.
constexpr uint32_t k_event_timing_interrupted = make_view_event(view_event::trigger_ready);
// The parked camera runs again: its frame timing restarts.
constexpr uint32_t k_event_timing_restarted = make_view_event(static_cast<view_event>(7));
// A command went out with no frame timer running.
constexpr uint32_t k_event_untimed_command = make_view_event(view_event::watchdog_reset);

}  // namespace

// What one transaction remembers from its start to its end.
struct command_channel::transaction_marks {
  bool sent256 = false;       // acquisition request 512 follows
  bool modeParked = false;    // "AMD Z" went out; the mode comes back at the end
  bool restartTimer = false;  // the timer runs again for a parked capture
};

command_channel::command_channel(vexa_camstate& camera, command_channel_owner& owner, pacing_clock clock)
    : m_camera(camera), m_owner(owner), m_clock(std::move(clock)) {}

result command_channel::sendcommand(int32_t timeout_ms, bool acquisition, std::string_view text, std::string& reply,
                                    size_t reply_room) {
  std::lock_guard held(m_lock);
  reply.clear();
  grabbase3* port = m_owner.serial_port();
  if (port == nullptr) return ZYRAERR_CAMERAWRITEFAIL;
  transaction_marks marks;
  pause_frame_timer(acquisition, marks);
  park_mode_if_needed(text, marks);
  wait_for_pacing();
  result answer = exchange(*port, timeout_ms, std::string(text) + m_suffix, reply_room, reply);
  if (answer.succeeded()) {
    if (reply == k_cooling_trouble) answer = ZYRAERR_COOLINGTROUBLE;
    if (reply == k_temperature_trouble) answer = ZYRAERR_TEMPERATURETROUBLE;
  }
  if (acquisition && !m_owner.is_rebuilding_all()) note_acquisition_command(text, marks);
  restore_mode(marks);
  resume_frame_timer(acquisition, marks);
  return answer;
}

result command_channel::send_direct(int32_t timeout_ms, std::string_view text, std::string& reply, size_t reply_room) {
  std::lock_guard held(m_lock);
  reply.clear();
  grabbase3* port = m_owner.serial_port();
  if (port == nullptr) return ZYRAERR_CAMERAWRITEFAIL;
  return exchange(*port, timeout_ms, std::string(text) + m_suffix, reply_room, reply);
}

result command_channel::exec_textcommand(std::string_view text, char* reply, int32_t reply_size) {
  if (equals_nocase(text, k_host_version)) {
    const std::string verb(text);
    return m_owner.exec_register_textcommand(verb.c_str(), reply, reply_size);
  }
  std::string_view camera_text = text;
  if (starts_with_nocase(text, k_host_send_prefix)) camera_text.remove_prefix(k_host_send_prefix.size());
  std::string answer;
  const result sent = sendcommand(k_host_text_timeout_ms, false, camera_text, answer);
  if (reply != nullptr && reply_size > 0) {
    const size_t copied = std::min(answer.size(), static_cast<size_t>(reply_size) - 1);
    std::copy_n(answer.data(), copied, reply);
    reply[copied] = '\0';
  }
  return sent;
}

void command_channel::pause_frame_timer(bool acquisition, transaction_marks& marks) {
  if (!m_camera.close_timer_gate()) return;
  m_camera.rearm_frame_timer();
  grabbase3* grabber = m_owner.grab_object();
  if (grabber != nullptr && acquisition) marks.sent256 = grabber->send_acquisition_256().succeeded();
}

void command_channel::park_mode_if_needed(std::string_view text, transaction_marks& marks) {
  if (!m_owner.is_capturing() || !m_camera.needs_amd_lock(text)) return;
  const std::optional<std::string> park = m_camera.format_amd_lock();
  grabbase3* port = m_owner.serial_port();
  if (!park.has_value() || port == nullptr) return;
  grabbase3* grabber = m_owner.grab_object();
  if (grabber != nullptr) grabber->suspend_acquisition(k_suspend_before_park).ignore();  // best effort, as the park
  std::string parked;
  // The park's own answer does not decide the command: the command that follows does.
  exchange(*port, 0, *park + m_suffix, k_reply_room, parked).ignore();
  if (grabber != nullptr) grabber->suspend_acquisition(k_suspend_after_park).ignore();
  marks.modeParked = true;
}

void command_channel::wait_for_pacing() { m_camera.wait_command_delay(); }

result command_channel::exchange(grabbase3& port, int32_t timeout_ms, std::string_view text, size_t reply_room,
                                 std::string& reply) {
  // A set text is echoed: the room holds the whole text and an ordinary reply besides.
  const size_t room = std::max(reply_room, text.size() + k_reply_room);
  std::vector<char> line(room + 1, '\0');
  const std::string command = std::string(text) + "\r";
  const result count = serial_sendrecv(port, timeout_ms, line, command.c_str());
  if (count.failed()) return count;
  reply.assign(line.data(), static_cast<size_t>(count.code()));
  if (static_cast<size_t>(count.code()) < room) return ZYRA_OK;
  // The line filled its room without its carriage return: the rest is read and dropped here, or
  // it would answer the next command. A cut reply is no reply.
  size_t dropped = 0;
  std::vector<char> rest(k_reply_room + 1, '\0');
  while (dropped < k_max_dropped_bytes) {
    const result more = serial_sendrecv(port, timeout_ms, rest, nullptr);
    if (more.failed()) break;
    dropped += static_cast<size_t>(more.code());
    if (static_cast<size_t>(more.code()) < k_reply_room) break;
  }
  reply.clear();
  return ZYRAERR_WRONGHANDSHAKE;
}

void command_channel::note_acquisition_command(std::string_view text, transaction_marks& marks) {
  if (m_owner.stamp_commandtime()) {
    m_owner.raise_view_event(k_event_timing_interrupted);
    m_camera.clear_capturing();
    if (m_owner.is_capturing() && m_camera.needs_amd_lock(text)) marks.restartTimer = true;
  } else {
    m_owner.raise_view_event(k_event_untimed_command);
  }
}

void command_channel::restore_mode(const transaction_marks& marks) {
  if (!marks.modeParked) return;
  grabbase3* grabber = m_owner.grab_object();
  if (grabber != nullptr) grabber->resume_acquisition().ignore();  // the command's own answer stands
  grabbase3* port = m_owner.serial_port();
  std::string restored;
  if (port != nullptr) exchange(*port, 0, m_camera.format_amd_command() + m_suffix, k_reply_room, restored).ignore();
}

void command_channel::resume_frame_timer(bool acquisition, const transaction_marks& marks) {
  m_camera.open_timer_gate();
  m_camera.rearm_frame_timer();
  if (marks.restartTimer || acquisition) m_camera.rearm_frame_timer();
  grabbase3* grabber = m_owner.grab_object();
  if (marks.sent256 && grabber != nullptr) grabber->send_acquisition_512().ignore();  // the command's answer stands
  if (marks.restartTimer) m_owner.raise_view_event(k_event_timing_restarted);
}

}  // namespace zyra
