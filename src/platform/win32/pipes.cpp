// Message pipes on Windows: named pipes of the message kind that refuse remote clients. Every call
// is overlapped, so that a cancel event of the pipe's own can end a blocked accept or read.
#include <vector>

#include "platform/pipes.h"
#include "platform/win32/native.h"

namespace zyra::platform {

namespace {

constexpr DWORD pipe_timeout_ms = 10000;
constexpr std::size_t drain_bytes = 1024;

}  // namespace

struct pipe_state {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE io_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE cancelled = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  bool server = false;

  ~pipe_state() {
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    if (io_done != nullptr) CloseHandle(io_done);
    if (cancelled != nullptr) CloseHandle(cancelled);
  }

  bool is_cancelled() const { return WaitForSingleObject(cancelled, 0) == WAIT_OBJECT_0; }

  // Waits for an overlapped call that is pending; false when cancelled or failed.
  bool finish(OVERLAPPED& overlapped, DWORD& transferred, bool& more_data) {
    HANDLE waits[2] = {io_done, cancelled};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
      CancelIoEx(pipe, &overlapped);
      GetOverlappedResult(pipe, &overlapped, &transferred, TRUE);
      return false;
    }
    if (GetOverlappedResult(pipe, &overlapped, &transferred, FALSE)) return true;
    more_data = GetLastError() == ERROR_MORE_DATA;
    return more_data;
  }

  // Starts a call and waits for it: true with the bytes moved.
  template <typename Start>
  bool overlapped_call(Start&& start, DWORD& transferred, bool& more_data) {
    if (is_cancelled()) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = io_done;
    ResetEvent(io_done);
    transferred = 0;
    more_data = false;
    if (start(overlapped)) return GetOverlappedResult(pipe, &overlapped, &transferred, TRUE);
    DWORD error = GetLastError();
    if (error == ERROR_MORE_DATA) {
      more_data = true;
      return GetOverlappedResult(pipe, &overlapped, &transferred, TRUE) || GetLastError() == ERROR_MORE_DATA;
    }
    if (error != ERROR_IO_PENDING) return false;
    return finish(overlapped, transferred, more_data);
  }

  // Disconnecting throws away what the client has not read yet, so the server waits until the
  // client has closed its end: a read that fails once it has. What a client sends meanwhile is
  // dropped; a client that stays beyond `timeout_ms` in all, sending or not, or a cancel, ends the
  // wait.
  void await_client_close(DWORD timeout_ms) {
    std::byte sink[drain_bytes];
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      if (is_cancelled() || now >= deadline) return;
      OVERLAPPED overlapped{};
      overlapped.hEvent = io_done;
      ResetEvent(io_done);
      DWORD transferred = 0;
      if (ReadFile(pipe, sink, sizeof sink, nullptr, &overlapped) != 0) continue;
      const DWORD error = GetLastError();
      if (error == ERROR_MORE_DATA) continue;
      if (error != ERROR_IO_PENDING) return;
      HANDLE waits[2] = {io_done, cancelled};
      if (WaitForMultipleObjects(2, waits, FALSE, static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &overlapped);
        GetOverlappedResult(pipe, &overlapped, &transferred, TRUE);
        return;
      }
      if (!GetOverlappedResult(pipe, &overlapped, &transferred, FALSE) && GetLastError() != ERROR_MORE_DATA) return;
    }
  }
};

message_pipe::message_pipe() = default;
message_pipe::message_pipe(message_pipe&&) noexcept = default;
message_pipe& message_pipe::operator=(message_pipe&&) noexcept = default;
message_pipe::~message_pipe() = default;

bool message_pipe::create_server(const char* name, uint32_t max_instances, uint32_t buffer_bytes) {
  close();
  if (name == nullptr || max_instances == 0) return false;
  auto state = std::make_unique<pipe_state>();
  state->server = true;
  const std::string served = spaced_pipe_name(name);
  state->pipe = CreateNamedPipeA(served.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_WRITE_THROUGH,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                 max_instances, buffer_bytes, buffer_bytes, pipe_timeout_ms, nullptr);
  if (state->pipe == INVALID_HANDLE_VALUE || state->io_done == nullptr || state->cancelled == nullptr) return false;
  m_state = std::move(state);
  return true;
}

bool message_pipe::accept() {
  if (!m_state || !m_state->server) return false;
  DWORD transferred = 0;
  bool more_data = false;
  HANDLE pipe = m_state->pipe;
  return m_state->overlapped_call(
      [&](OVERLAPPED& overlapped) {
        if (ConnectNamedPipe(pipe, &overlapped)) return true;
        // A client that came before the call is connected already; one that came and closed its
        // end since is met too, as on every system: what it sent is read, then nothing.
        const DWORD error = GetLastError();
        if (error != ERROR_PIPE_CONNECTED && error != ERROR_NO_DATA) return false;
        SetEvent(overlapped.hEvent);
        return true;
      },
      transferred, more_data);
}

void message_pipe::disconnect() {
  if (!m_state || !m_state->server) return;
  m_state->await_client_close(pipe_timeout_ms);
  DisconnectNamedPipe(m_state->pipe);
}

bool message_pipe::connect(const char* name, uint32_t timeout_ms) {
  close();
  if (name == nullptr) return false;
  const std::string reached = spaced_pipe_name(name);
  auto state = std::make_unique<pipe_state>();
  DWORD start = GetTickCount();
  for (;;) {
    state->pipe = CreateFileA(reached.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    if (state->pipe != INVALID_HANDLE_VALUE) break;
    DWORD waited = GetTickCount() - start;
    if (waited >= timeout_ms) return false;
    if (GetLastError() == ERROR_PIPE_BUSY) {
      WaitNamedPipeA(reached.c_str(), timeout_ms - waited);
    } else {
      Sleep(1);
    }
  }
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!SetNamedPipeHandleState(state->pipe, &mode, nullptr, nullptr)) return false;
  m_state = std::move(state);
  return true;
}

std::optional<std::size_t> message_pipe::read(std::span<std::byte> buffer) {
  if (!m_state) return std::nullopt;
  DWORD transferred = 0;
  bool more_data = false;
  HANDLE pipe = m_state->pipe;
  auto start_read = [&](std::span<std::byte> into) {
    return [&, into](OVERLAPPED& overlapped) {
      return ReadFile(pipe, into.data(), static_cast<DWORD>(into.size()), nullptr, &overlapped) != 0;
    };
  };
  if (!m_state->overlapped_call(start_read(buffer), transferred, more_data)) return std::nullopt;
  std::size_t kept = transferred;
  // The rest of a longer message is dropped, as on every system.
  std::vector<std::byte> drain(drain_bytes);
  while (more_data && m_state->overlapped_call(start_read(drain), transferred, more_data)) {
  }
  return kept;
}

bool message_pipe::write(std::span<const std::byte> message) {
  if (!m_state) return false;
  DWORD transferred = 0;
  bool more_data = false;
  HANDLE pipe = m_state->pipe;
  bool written = m_state->overlapped_call(
      [&](OVERLAPPED& overlapped) {
        return WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), nullptr, &overlapped) != 0;
      },
      transferred, more_data);
  return written && transferred == message.size();
}

void message_pipe::cancel() {
  if (m_state) SetEvent(m_state->cancelled);
}

void message_pipe::close() { m_state.reset(); }

}  // namespace zyra::platform
