#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "platform/files.h"
#include "platform/handle.h"
#include "platform/process.h"

namespace zyra::platform {
namespace {

TEST(Environment, SetsReadsExpandsAndRemoves) {
  ASSERT_TRUE(set_environment("ZYRA_TEST_VALUE", "abc"));
  EXPECT_EQ(get_environment("ZYRA_TEST_VALUE"), "abc");
  EXPECT_EQ(expand_environment("x%ZYRA_TEST_VALUE%y"), "xabcy");
  EXPECT_EQ(expand_environment("%ZYRA_TEST_UNSET%%ZYRA_TEST_VALUE%%"), "%ZYRA_TEST_UNSET%abc%");
  EXPECT_EQ(expand_environment("100%"), "100%");
  ASSERT_TRUE(set_environment("ZYRA_TEST_VALUE", nullptr));
  EXPECT_FALSE(get_environment("ZYRA_TEST_VALUE"));
}

TEST(Environment, PathIsThePathVariable) {
  std::optional<std::string> saved = get_environment("PATH");
  ASSERT_TRUE(set_environment("Path", "one;two"));
  EXPECT_EQ(get_environment("PATH"), "one;two");
  EXPECT_EQ(get_environment("Path"), "one;two");
  set_environment("PATH", saved ? saved->c_str() : nullptr);
}

TEST(Process, CurrentDirectoryChangesAndComesBack) {
  std::optional<std::string> start = current_directory();
  ASSERT_TRUE(start);
  std::string folder = system_directory();
  ASSERT_TRUE(set_current_directory(std::string(path_folder(folder)).c_str()));
  EXPECT_NE(current_directory(), start);
  ASSERT_TRUE(set_current_directory(start->c_str()));
  EXPECT_EQ(current_directory(), start);
  EXPECT_FALSE(set_current_directory("no such folder of the tests"));
}

TEST(Process, PriorityClassRequestsSucceed) {
  priority_class saved = get_priority_class();
  EXPECT_TRUE(set_priority_class(priority_class::high));
  EXPECT_TRUE(set_priority_class(saved));
  EXPECT_NE(current_process_id(), 0u);
}

}  // namespace
}  // namespace zyra::platform

namespace zyra::platform {
namespace {

#if defined(_WIN32)
constexpr int k_interruptedExit = static_cast<int>(0xC000013AU);  // a console process that Ctrl+C ended
#else
constexpr int k_interruptedExit = 128 + SIGINT;
#endif

void report_interrupt(int signal) { std::fprintf(stderr, "interrupted by %d\n", signal); }

// A handler that unloads what it serves, as the module's does, stops watching from the watching
// thread itself.
void unwatch_and_report(int signal) {
  unwatch_interrupt();
  report_interrupt(signal);
}

// Either way the handler runs and the process ends with an interrupted process's code, which is
// not one that a program's own failure gives (128 + the signal on POSIX).
TEST(InterruptDeathTest, HandlerRunsAndTheProcessEndsWithAnInterruptsCode) {
  for (interrupt_handler handler : {report_interrupt, unwatch_and_report}) {
    EXPECT_EXIT(
        {
          watch_interrupt(handler);
          std::raise(SIGINT);
          // The watching thread ends the process; nothing sets this event.
          unique_handle never{create_event(true)};
          wait_one(never.get(), wait_infinite);
        },
        ::testing::ExitedWithCode(k_interruptedExit), "interrupted by 2");
  }
}

void earlier_handler(int) {}
void later_handler(int) {}

TEST(Interrupt, TheEarlierHandlerComesBackOnlyWhileOursIsInstalled) {
  std::signal(SIGINT, earlier_handler);
  ASSERT_TRUE(watch_interrupt(report_interrupt));
  unwatch_interrupt();
  EXPECT_EQ(std::signal(SIGINT, SIG_DFL), &earlier_handler);

  ASSERT_TRUE(watch_interrupt(report_interrupt));
  std::signal(SIGINT, later_handler);
  unwatch_interrupt();
  EXPECT_EQ(std::signal(SIGINT, SIG_DFL), &later_handler);
}

TEST(Interrupt, WatchingIsOneAtATimeAndEnds) {
  ASSERT_TRUE(watch_interrupt(report_interrupt));
  EXPECT_FALSE(watch_interrupt(report_interrupt));
  unwatch_interrupt();
  ASSERT_TRUE(watch_interrupt(report_interrupt));
  unwatch_interrupt();
  unwatch_interrupt();
}

}  // namespace
}  // namespace zyra::platform
