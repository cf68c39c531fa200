// Message pipes for local clients: a server instance takes one client at a time, several instances
// may serve one name, and a blocked accept or read ends when another thread cancels it. Names have
// the system's form "\\.\pipe\NAME"; on POSIX a pipe is an owner-only local socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zyra::platform {

struct pipe_state;

class message_pipe {
 public:
  message_pipe();
  message_pipe(message_pipe&&) noexcept;
  message_pipe& operator=(message_pipe&&) noexcept;
  ~message_pipe();

  // A server instance of the name; at most `max_instances` exist at once.
  bool create_server(const char* name, uint32_t max_instances, uint32_t buffer_bytes);
  // Waits until a client connects; false when cancelled or failed.
  bool accept();
  // Ends the connection with the client; the instance may accept again.
  void disconnect();

  // Connects to a server instance of the name, waiting at most `timeout_ms` for a free one.
  bool connect(const char* name, uint32_t timeout_ms);

  // One message; a longer one is cut to the buffer and its rest dropped. Nothing when the peer
  // closed, after a cancel, or on failure.
  std::optional<std::size_t> read(std::span<std::byte> buffer);
  bool write(std::span<const std::byte> message);

  // From any thread: ends a blocked accept or read, and makes the next ones fail at once.
  void cancel();
  void close();
  bool is_open() const { return m_state != nullptr; }

 private:
  std::unique_ptr<pipe_state> m_state;
};

// Puts every pipe of this copy of the layer, servers and clients alike, in a name space of its own:
// "\\.\pipe\NAME" is then served and reached as "\\.\pipe\<space>NAME". Test programs that run side
// by side each take one, so that none meets another's pipes; a host's process has none.
void set_pipe_name_space(std::string_view space);
// The name under which the pipe `name` is served and reached in this process.
std::string spaced_pipe_name(const char* name);

}  // namespace zyra::platform
