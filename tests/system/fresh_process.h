// A part of a test run in a process of its own, which must end cleanly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace zyra {

#if defined(_WIN32)
// On Windows the test program starts again as the child, told to run only the current test and
// the number of the call to run; it runs the test up to that call, runs the call's body and ends.
// A death test would do the same, but it holds the program's error output in a file while its
// child runs, and it ends the program when a child does not start, as one now and then does not
// under wine; the failure then leaves no trace. Here the child writes to the program's own
// output, and a start that fails is tried again.
namespace fresh_process {

enum class role {
  parent,      // this process starts the child for the call
  child,       // this process is the call's child, and runs its body
  passing_by,  // this process is the child of a later call of the same test
};

// Counts the call: what this process does at it, and its number within the running test.
role next_call(int32_t& call);
// Starts the child for the call, waits for it and expects it to have ended with `expected`.
void run_child(int32_t call, int expected);
// Whether the program runs under wine rather than on Windows itself.
bool under_wine();
// The exit code of a child that ran its test to the end without coming to its call.
inline constexpr int k_callNotReached = 0x5A;

}  // namespace fresh_process
#endif

// The exit code of a body that returned instead of ending its process.
inline constexpr int k_bodyReturned = 0x5B;

// Ends the process of a body of `expect_exit_code` at once, without unwinding, so that what the
// body holds stays as it is: `code` is 0 when the body found nothing wrong, another exit code when
// it did.
[[noreturn]] inline void end_fresh_process(int code) { std::_Exit(code); }

// Runs `body` in a process of its own, which the body ends with `end_fresh_process` or by exiting,
// and expects that process to end with exit code `expected`.
template <typename Body>
void expect_exit_code(int expected, Body body) {
#if defined(_WIN32)
  int32_t call = 0;
  switch (fresh_process::next_call(call)) {
    case fresh_process::role::parent:
      fresh_process::run_child(call, expected);
      break;
    case fresh_process::role::child:
      body();
      end_fresh_process(k_bodyReturned);
    case fresh_process::role::passing_by:
      break;
  }
#else
  EXPECT_EXIT(
      {
        body();
        end_fresh_process(k_bodyReturned);
      },
      testing::ExitedWithCode(expected), "");
#endif
}

// Runs `body` in a process of its own, as `expect_exit_code`, and expects that process to end
// with 0.
template <typename Body>
void expect_clean_exit(Body body) {
  expect_exit_code(0, body);
}

}  // namespace zyra
