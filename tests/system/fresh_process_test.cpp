// Each part of a test that runs in a process of its own runs its own body there, and the test fails
// when that body does.
#include "fresh_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace zyra {
namespace {

constexpr int k_foundFault = 3;

// The failing call comes last: a child ends at its own call, so only the test's own process comes
// to the check.
TEST(fresh_process, each_call_runs_its_own_body_and_a_body_that_fails_fails_the_test) {
  expect_clean_exit([] { end_fresh_process(0); });
  EXPECT_NONFATAL_FAILURE(expect_clean_exit([] { end_fresh_process(k_foundFault); }), "exit status 3");
}

}  // namespace
}  // namespace zyra
