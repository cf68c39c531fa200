// The retry loop of a serial command: which failures are tried again, the pause after a transient
// failure, and an owner that stops the loop between tries.
#include "viewcore/toolkit/command_retry.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace zyra {
namespace {

struct loop_run {
  std::deque<int32_t> exchanges;  // what each exchange answers; then success
  std::deque<int32_t> checks;     // what each check answers; then success
  int32_t sent = 0;
  std::vector<int64_t> pauses;

  result run(retry_rule rule) {
    rule.pause = [this](int64_t ms) { pauses.push_back(ms); };
    return command_retry(
        rule,
        [this] {
          ++sent;
          if (exchanges.empty()) return result(ZYRA_OK);
          const int32_t code = exchanges.front();
          exchanges.pop_front();
          return result(code);
        },
        [this] {
          if (checks.empty()) return result(ZYRA_OK);
          const int32_t code = checks.front();
          checks.pop_front();
          return result(code);
        });
  }
};

TEST(command_retry, transient_failures_pause_between_tries_only) {
  struct row {
    std::deque<int32_t> exchanges;
    std::deque<int32_t> checks;
    other_transport_error others;
    int32_t answer;
    int32_t sent;
    size_t pauses;
  } rows[] = {
      // Three silent tries: two pauses between them, none after the last.
      {{ZYRAERR_CAMERAREADFAIL, ZYRAERR_CAMERAREADFAIL, ZYRAERR_CAMERAREADFAIL},
       {},
       other_transport_error::ends_loop,
       ZYRAERR_CAMERAREADFAIL,
       3,
       2},
      // A silent try, then an answer.
      {{ZYRAERR_CAMERAWRITEFAIL}, {}, other_transport_error::ends_loop, ZYRA_OK, 2, 1},
      // A refusal is tried again at once.
      {{}, {ZYRAERR_WRONGHANDSHAKE, ZYRAERR_WRONGHANDSHAKE}, other_transport_error::ends_loop, ZYRA_OK, 3, 0},
      {{ZYRAERR_TIMEOUT}, {}, other_transport_error::ends_loop, ZYRAERR_TIMEOUT, 1, 0},
      {{ZYRAERR_TIMEOUT}, {}, other_transport_error::costs_attempt, ZYRA_OK, 2, 0},
  };
  for (row& each : rows) {
    loop_run loop{.exchanges = each.exchanges, .checks = each.checks};
    EXPECT_EQ(loop.run({.otherErrors = each.others, .pauseAfterLastTry = false}).code(), each.answer);
    EXPECT_EQ(loop.sent, each.sent);
    ASSERT_EQ(loop.pauses.size(), each.pauses);
    for (int64_t ms : loop.pauses) EXPECT_EQ(ms, retry_rule::k_transient_pause_ms);
  }
}

TEST(command_retry, an_owner_that_stops_ends_the_loop_between_tries) {
  loop_run loop{.exchanges = {ZYRAERR_CAMERAREADFAIL, ZYRAERR_CAMERAREADFAIL}};
  int32_t asked = 0;
  const result answer = loop.run({.keepTrying = [&] {
    ++asked;
    return false;
  }});
  EXPECT_EQ(answer.code(), ZYRAERR_CAMERAREADFAIL);
  EXPECT_EQ(loop.sent, 1);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(loop.pauses.empty());  // no pause before a try that is not made
}

TEST(command_retry, a_loop_may_pause_after_its_last_transient_failure_too) {
  loop_run loop{.exchanges = {ZYRAERR_CAMERAREADFAIL, ZYRAERR_CAMERAREADFAIL}};
  EXPECT_EQ(loop.run({.attempts = 2}).code(), ZYRAERR_CAMERAREADFAIL);
  EXPECT_EQ(loop.pauses.size(), 2u);
}

}  // namespace
}  // namespace zyra
