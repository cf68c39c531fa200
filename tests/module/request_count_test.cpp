// The count of requests in flight that close waits for: the closer deletes the object as soon as
// its wait returns, so the last request must not touch the count after that.
#include "module/request_count.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace zyra {
namespace {

TEST(RequestCount, TheCloserMayDeleteTheCountOnceTheLastRequestHasLeft) {
  // Under the sanitizers, a request that still wakes the closer after its decrement touches freed
  // memory in some of these rounds.
  constexpr int k_rounds = 200;
  constexpr int k_requests = 4;
  for (int round = 0; round < k_rounds; ++round) {
    auto count = std::make_unique<request_count>();
    std::atomic<int> entered{0};
    std::vector<std::thread> requests;
    for (int i = 0; i < k_requests; ++i) {
      count->enter();
      requests.emplace_back([&, counter = count.get()] {
        entered.fetch_add(1);
        counter->leave();
      });
    }
    count->wait_until_at_most(0);
    EXPECT_EQ(entered.load(), k_requests);
    count.reset();
    for (std::thread& request : requests) request.join();
  }
}

TEST(RequestCount, ACloseInsideARequestWaitsOnlyForTheOthers) {
  request_count count;
  count.enter();  // the request that closes
  count.enter();  // another one, still running
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    count.wait_until_at_most(1);
    closed.store(true);
  });
  std::this_thread::yield();
  EXPECT_FALSE(closed.load());
  count.leave();
  closer.join();
  EXPECT_TRUE(closed.load());
  count.leave();
  count.wait_until_at_most(0);  // nothing runs: returns at once
}

}  // namespace
}  // namespace zyra
