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

// A body that returns has not shown that its process ends cleanly.
TEST(fresh_process, a_body_that_returns_fails_the_test) {
  EXPECT_NONFATAL_FAILURE(expect_clean_exit([] {}), "");
}

// Each test counts its calls from its own first, and each child finds its test by the whole name,
// a parameterised test's too: a child that comes to no call fails the test.
class fresh_process_of_each_instance : public testing::TestWithParam<int> {};

TEST_P(fresh_process_of_each_instance, runs_each_call_of_its_own) {
  expect_clean_exit([] { end_fresh_process(0); });
}

INSTANTIATE_TEST_SUITE_P(twice, fresh_process_of_each_instance, testing::Values(1, 2));

}  // namespace
}  // namespace zyra
