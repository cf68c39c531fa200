// Message pipes on POSIX: a pipe is a local socket of the sequenced-packet kind, which keeps the
// bounds of each message, in a folder that only the user may enter; a client of another user is
// turned away. The instances of one name in a process share its listening socket. A cancel wakes a
// blocked call through a pipe of the instance's own.
#include "platform/pipes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/handle.h"
#include "platform/posix/clock_scale.h"
#include "platform/posix/named_mutex.h"
#include "platform/text.h"
#include "platform/time.h"

namespace zyra::platform {
namespace {

constexpr std::string_view pipe_prefix = "\\\\.\\pipe\\";
constexpr mode_t owner_only_folder = 0700;
constexpr int listen_backlog = 16;
constexpr uint32_t connect_retry_ms = 5;
constexpr std::size_t max_socket_name = 60;

// Listening sockets of this copy of the layer, by name; each instance holds one.
struct listener {
  int fd = -1;
  std::string path;
  uint32_t instances = 0;
  ~listener() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

struct listener_table {
  std::mutex lock;  // guards `by_name`
  std::map<std::string, std::weak_ptr<listener>> by_name;
};

listener_table& listeners() {
  static listener_table table;
  return table;
}

std::optional<std::string> pipe_folder() {
  std::string folder = posix::runtime_folder() + "/zyra-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), owner_only_folder);
  struct stat status {};
  // Only a folder of ours that nobody else may enter.
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
      (status.st_mode & 077) != 0) {
    return std::nullopt;
  }
  return folder;
}

// "\\.\pipe\NAME" becomes a socket file of a name made of safe characters and, for a long or
// changed name, as much of it as the socket address has room for and a hash of the whole.
std::optional<std::string> socket_path(const char* name) {
  if (name == nullptr) return std::nullopt;
  const std::string spaced = spaced_pipe_name(name);
  std::string_view text = spaced;
  if (starts_with_nocase(text, pipe_prefix)) text.remove_prefix(pipe_prefix.size());
  if (text.empty()) return std::nullopt;
  std::string safe;
  for (char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    safe += plain ? c : '_';
  }
  std::optional<std::string> folder = pipe_folder();
  if (!folder) return std::nullopt;
  std::string path = std::move(*folder);
  path.append("/pipe-");
  constexpr std::size_t longest_path = sizeof(sockaddr_un::sun_path) - 1;
  if (safe != text || safe.size() > max_socket_name || path.size() + safe.size() > longest_path) {
    const std::string hash = std::to_string(std::hash<std::string_view>{}(text));
    if (path.size() + hash.size() + 1 > longest_path) return std::nullopt;
    safe.resize(std::min({safe.size(), max_socket_name, longest_path - path.size() - hash.size() - 1}));
    safe.append("-").append(hash);
  }
  path.append(safe);
  return path;
}

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  return address;
}

int new_socket() { return ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0); }

// A socket file left by a process that ended answers no connection and may be replaced.
bool someone_listens(const std::string& path) {
  int probe = new_socket();
  if (probe < 0) return false;
  sockaddr_un address = address_of(path);
  bool alive = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(probe);
  return alive;
}

std::shared_ptr<listener> open_listener(const std::string& path) {
  auto made = std::make_shared<listener>();
  made->fd = new_socket();
  if (made->fd < 0) return nullptr;
  sockaddr_un address = address_of(path);
  if (::bind(made->fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno != EADDRINUSE || someone_listens(path)) return nullptr;
    ::unlink(path.c_str());
    if (::bind(made->fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return nullptr;
  }
  made->path = path;
  if (::listen(made->fd, listen_backlog) != 0) return nullptr;
  return made;
}

bool same_user(int connection) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

}  // namespace

struct pipe_state {
  std::shared_ptr<listener> listening;  // servers only
  int connection = -1;
  int cancel_fds[2] = {-1, -1};
  std::atomic<bool> cancelled{false};

  ~pipe_state() {
    drop_connection();
    for (int fd : cancel_fds) {
      if (fd >= 0) ::close(fd);
    }
    if (listening) {
      std::lock_guard guard{listeners().lock};
      --listening->instances;
    }
  }

  void drop_connection() {
    if (connection >= 0) ::close(connection);
    connection = -1;
  }

  // Waits until `fd` is ready or the pipe is cancelled; true when it is ready.
  bool wait_ready(int fd, short events) const {
    for (;;) {
      if (cancelled) return false;
      pollfd watched[2] = {{.fd = fd, .events = events}, {.fd = cancel_fds[0], .events = POLLIN}};
      int ready = ::poll(watched, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (watched[1].revents & POLLIN) != 0 || cancelled) return false;
      if (watched[0].revents != 0) return true;
    }
  }
};

message_pipe::message_pipe() = default;
message_pipe::message_pipe(message_pipe&&) noexcept = default;
message_pipe& message_pipe::operator=(message_pipe&&) noexcept = default;
message_pipe::~message_pipe() = default;

namespace {

std::unique_ptr<pipe_state> new_state() {
  auto state = std::make_unique<pipe_state>();
  if (::pipe2(state->cancel_fds, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  return state;
}

}  // namespace

bool message_pipe::create_server(const char* name, uint32_t max_instances, uint32_t) {
  close();
  std::optional<std::string> path = socket_path(name);
  std::unique_ptr<pipe_state> state = new_state();
  if (!path || !state || max_instances == 0) return false;
  listener_table& table = listeners();
  std::lock_guard guard{table.lock};
  std::shared_ptr<listener> shared = table.by_name[*path].lock();
  if (!shared) shared = open_listener(*path);
  if (!shared || shared->instances >= max_instances) return false;
  ++shared->instances;
  table.by_name[*path] = shared;
  state->listening = std::move(shared);
  m_state = std::move(state);
  return true;
}

bool message_pipe::accept() {
  if (!m_state || !m_state->listening) return false;
  m_state->drop_connection();
  for (;;) {
    if (!m_state->wait_ready(m_state->listening->fd, POLLIN)) return false;
    int connection = ::accept4(m_state->listening->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) continue;  // another instance took it first
    if (!same_user(connection)) {
      ::close(connection);
      continue;
    }
    m_state->connection = connection;
    return true;
  }
}

void message_pipe::disconnect() {
  if (m_state) m_state->drop_connection();
}

bool message_pipe::connect(const char* name, uint32_t timeout_ms) {
  close();
  std::optional<std::string> path = socket_path(name);
  std::unique_ptr<pipe_state> state = new_state();
  if (!path || !state) return false;
  sockaddr_un address = address_of(*path);
  auto deadline = posix::real_clock::now() + posix::real_duration_ms(timeout_ms);
  for (;;) {
    int connection = new_socket();
    if (connection < 0) return false;
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      ::fcntl(connection, F_SETFL, O_NONBLOCK);
      state->connection = connection;
      m_state = std::move(state);
      return true;
    }
    ::close(connection);
    if (posix::real_clock::now() >= deadline) return false;
    sleep_ms(connect_retry_ms);
  }
}

std::optional<std::size_t> message_pipe::read(std::span<std::byte> buffer) {
  if (!m_state || m_state->connection < 0) return std::nullopt;
  for (;;) {
    if (!m_state->wait_ready(m_state->connection, POLLIN)) return std::nullopt;
    // A message longer than the buffer loses its rest: the socket keeps the bounds of messages.
    ssize_t got = ::recv(m_state->connection, buffer.data(), buffer.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return std::nullopt;  // the peer closed, or the connection failed
    return static_cast<std::size_t>(got);
  }
}

bool message_pipe::write(std::span<const std::byte> message) {
  if (!m_state || m_state->connection < 0) return false;
  for (;;) {
    ssize_t sent = ::send(m_state->connection, message.data(), message.size(), MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<std::size_t>(sent) == message.size();
    if (errno != EAGAIN && errno != EINTR) return false;
    if (!m_state->wait_ready(m_state->connection, POLLOUT)) return false;
  }
}

void message_pipe::cancel() {
  if (!m_state) return;
  m_state->cancelled = true;
  const char wake = 1;
  [[maybe_unused]] ssize_t written = ::write(m_state->cancel_fds[1], &wake, 1);
}

void message_pipe::close() { m_state.reset(); }

}  // namespace zyra::platform
