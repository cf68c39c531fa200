// Each fresh process of a test on Windows: the test program started again for one call.
#include "fresh_process.h"

#if defined(_WIN32)

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace zyra::fresh_process {
namespace {

// The number of the call a child is to run, in the child's environment.
constexpr const char* k_callVariable = "ZYRA_FRESH_PROCESS_CALL";
// The variables the child does not take over: the framework's sharding, which it must not apply
// to the one test it runs, and the call, which it is given anew.
constexpr std::string_view k_childDrops[] = {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", k_callVariable};
// A start that fails is tried again after a pause that grows with each attempt.
constexpr int32_t k_startAttempts = 5;
constexpr DWORD k_startPauseMs = 200;
// Exit codes from here up are the system's exception codes: the child crashed.
constexpr DWORD k_firstExceptionCode = 0xC0000000u;
// However slow the machine, one test's child ends well within this; past it the child hangs, and is
// ended so that it holds neither the test program nor the runner's output.
constexpr DWORD k_childLimitMs = 300000;
// The exit code given to a child that was ended for hanging, and how long its end is waited for.
constexpr UINT k_hungChildExit = 3;
constexpr DWORD k_hungChildEndMs = 10000;

// The calls of the running test so far; each test starts again from 0.
int32_t g_calls = 0;

// The call this process is the child for; nothing in the program as the host started it.
std::optional<int32_t> child_call() {
  static const std::optional<int32_t> call = []() -> std::optional<int32_t> {
    const std::optional<std::string> text = platform::get_environment(k_callVariable);
    if (!text) return std::nullopt;
    return static_cast<int32_t>(std::strtol(text->c_str(), nullptr, 10));
  }();
  return call;
}

// Counts the calls of each test. A child's call ends its process, so a child that comes to the end
// of its test, or of a run that found no test to run, never came to its call.
class call_counter : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { g_calls = 0; }
  void OnTestEnd(const testing::TestInfo&) override { end_child_unreached(); }
  void OnTestIterationEnd(const testing::UnitTest&, int) override { end_child_unreached(); }

  static void end_child_unreached() {
    if (child_call()) std::_Exit(k_callNotReached);
  }
};

// The framework owns the listener once it has been appended.
const bool g_counting = (testing::UnitTest::GetInstance()->listeners().Append(new call_counter), true);

// The program's environment for the child, as a block of NUL-ended entries ended by a NUL.
std::string child_environment(int32_t call) {
  std::string block;
  char* strings = GetEnvironmentStringsA();
  if (strings == nullptr) return {};
  for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
    const std::string_view text(entry);
    const std::string_view name = text.substr(0, text.find('=', 1));
    bool dropped = false;
    for (std::string_view drop : k_childDrops) dropped = dropped || name == drop;
    if (!dropped) block.append(text).push_back('\0');
  }
  FreeEnvironmentStringsA(strings);
  block.append(k_callVariable).append("=").append(std::to_string(call)).push_back('\0');
  block.push_back('\0');
  return block;
}

// The child's command: the program's own, for the running test alone, printing only failures.
std::string child_command() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(GetCommandLineA()) + " --gtest_filter=" + test->test_suite_name() + "." + test->name() +
         " --gtest_brief=1";
}

// What a reader of a failure needs to know of how the child ended.
std::string describe_end(DWORD code) {
  if (code == static_cast<DWORD>(k_callNotReached))
    return "ended its test, or found no test to run, without coming to the call";
  if (code == static_cast<DWORD>(k_bodyReturned)) return "ran a body that returned instead of ending its process";
  if (code >= k_firstExceptionCode) {
    char text[sizeof "crashed with exception 0x12345678"];
    std::snprintf(text, sizeof text, "crashed with exception 0x%08lX", static_cast<unsigned long>(code));
    return text;
  }
  return "ended with exit status " + std::to_string(code) + "; its error output is above";
}

bool start_child(int32_t call, PROCESS_INFORMATION& child, DWORD& error) {
  char program[MAX_PATH + 1] = {};
  if (GetModuleFileNameA(nullptr, program, MAX_PATH) == 0) {
    error = GetLastError();
    return false;
  }
  std::string command = child_command();
  std::string environment = child_environment(call);
  if (environment.empty()) {
    error = GetLastError();
    return false;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  const char* folder = testing::UnitTest::GetInstance()->original_working_dir();
  if (CreateProcessA(program, command.data(), nullptr, nullptr, TRUE, 0, environment.data(), folder, &startup, &child))
    return true;
  error = GetLastError();
  return false;
}

}  // namespace

role next_call(int32_t& call) {
  static_cast<void>(g_counting);
  call = g_calls++;
  const std::optional<int32_t> mine = child_call();
  if (!mine) return role::parent;
  return *mine == call ? role::child : role::passing_by;
}

bool under_wine() {
  const HMODULE system = GetModuleHandleA("ntdll.dll");
  return system != nullptr && GetProcAddress(system, "wine_get_version") != nullptr;
}

void run_child(int32_t call, int expected) {
  PROCESS_INFORMATION child{};
  DWORD error = 0;
  bool started = false;
  for (int32_t attempt = 1; !started && attempt <= k_startAttempts; ++attempt) {
    started = start_child(call, child, error);
    if (!started && attempt < k_startAttempts) Sleep(k_startPauseMs * attempt);
  }
  if (!started) {
    ADD_FAILURE() << "the child process of call " << call << " did not start: error " << error;
    return;
  }
  DWORD code = 0;
  const DWORD waited = WaitForSingleObject(child.hProcess, k_childLimitMs);
  if (waited == WAIT_TIMEOUT) {
    TerminateProcess(child.hProcess, k_hungChildExit);
    WaitForSingleObject(child.hProcess, k_hungChildEndMs);
  }
  const bool ended = waited == WAIT_OBJECT_0 && GetExitCodeProcess(child.hProcess, &code) != 0;
  if (!ended) error = GetLastError();
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  if (waited == WAIT_TIMEOUT)
    ADD_FAILURE() << "the child process of call " << call << " did not end within " << k_childLimitMs / 1000
                  << " s and was ended";
  else if (!ended)
    ADD_FAILURE() << "the end of the child process of call " << call << " was not heard: error " << error;
  else if (code != static_cast<DWORD>(expected))
    ADD_FAILURE() << "the child process of call " << call << " " << describe_end(code) << " (" << expected
                  << " expected)";
}

}  // namespace zyra::fresh_process

#endif
