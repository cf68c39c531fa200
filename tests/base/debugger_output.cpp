#include "tests/base/debugger_output.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#else
#include <gtest/gtest.h>

#include <utility>

#include "platform/process.h"
#endif

namespace zyra::testing_support {

#ifdef _WIN32

namespace {

// The objects a debug monitor makes and the system's debug output writes through: one message at
// a time, the writer's process id and then its text, in a block of this size.
constexpr const char* k_writersMutex = "DBWinMutex";
constexpr const char* k_bufferName = "DBWIN_BUFFER";
constexpr const char* k_bufferReady = "DBWIN_BUFFER_READY";
constexpr const char* k_dataReady = "DBWIN_DATA_READY";
constexpr DWORD k_bufferBytes = 4096;
// Only one monitor can hear each message: the test programs that listen take turns.
constexpr const char* k_monitorTurn = "zyra-tests-debug-monitor";
constexpr DWORD k_turnWaitMs = 60000;
// How often the reader looks whether it is asked to stop.
constexpr DWORD k_readSliceMs = 20;

struct owned_handle {
  HANDLE handle = nullptr;
  explicit owned_handle(HANDLE made) : handle(made) {}
  owned_handle(const owned_handle&) = delete;
  owned_handle& operator=(const owned_handle&) = delete;
  ~owned_handle() {
    if (handle != nullptr) CloseHandle(handle);
  }
};

}  // namespace

struct debugger_output::listener {
  owned_handle turn{CreateMutexA(nullptr, FALSE, k_monitorTurn)};
  bool hasTurn = turn.handle != nullptr && WaitForSingleObject(turn.handle, k_turnWaitMs) != WAIT_TIMEOUT;
  owned_handle writers{CreateMutexA(nullptr, FALSE, k_writersMutex)};
  owned_handle buffer{
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, k_bufferBytes, k_bufferName)};
  owned_handle bufferReady{CreateEventA(nullptr, FALSE, TRUE, k_bufferReady)};
  owned_handle dataReady{CreateEventA(nullptr, FALSE, FALSE, k_dataReady)};
  const char* view = buffer.handle != nullptr
                         ? static_cast<const char*>(MapViewOfFile(buffer.handle, FILE_MAP_READ, 0, 0, k_bufferBytes))
                         : nullptr;
  std::string text;
  std::atomic<bool> stop{false};
  std::thread reader;

  listener() {
    if (ready()) reader = std::thread([this] { read_until_stopped(); });
  }

  ~listener() {
    finish();
    if (view != nullptr) UnmapViewOfFile(view);
    if (hasTurn) ReleaseMutex(turn.handle);
  }

  bool ready() const {
    return hasTurn && writers.handle != nullptr && bufferReady.handle != nullptr && dataReady.handle != nullptr &&
           view != nullptr;
  }

  // A writer returns once its message is in the buffer, so a message written before the stop is
  // already signalled when the reader looks for the last time.
  void read_until_stopped() {
    for (;;) {
      if (WaitForSingleObject(dataReady.handle, k_readSliceMs) == WAIT_OBJECT_0) {
        DWORD writer = 0;
        std::memcpy(&writer, view, sizeof writer);
        if (writer == GetCurrentProcessId())
          text.append(view + sizeof writer, strnlen(view + sizeof writer, k_bufferBytes - sizeof writer));
        SetEvent(bufferReady.handle);
      } else if (stop.load()) {
        return;
      }
    }
  }

  void finish() {
    stop.store(true);
    if (reader.joinable()) reader.join();
  }
};

debugger_output::debugger_output() : m_listener(std::make_unique<listener>()) {}

bool debugger_output::listening() const { return m_listener->ready(); }

std::string debugger_output::take() {
  m_listener->finish();
  return m_listener->text;
}

#else

namespace {
constexpr const char* k_debugOutputVariable = "ZYRA_DEBUG_OUTPUT";
}

struct debugger_output::listener {
  bool capturing = true;

  listener() {
    platform::set_environment(k_debugOutputVariable, "1");
    testing::internal::CaptureStderr();
  }

  ~listener() { finish(); }

  std::string finish() {
    if (!std::exchange(capturing, false)) return {};
    std::string text = testing::internal::GetCapturedStderr();
    platform::set_environment(k_debugOutputVariable, nullptr);
    return text;
  }
};

debugger_output::debugger_output() : m_listener(std::make_unique<listener>()) {}

bool debugger_output::listening() const { return m_listener->capturing; }

std::string debugger_output::take() { return m_listener->finish(); }

#endif

debugger_output::~debugger_output() = default;

}  // namespace zyra::testing_support
