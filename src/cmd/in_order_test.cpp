/*
 * Checks InOrder's promises on a table of item, worker and look-ahead counts: results come back in
 * order, no more than the allowed workers run at once, and work stays within the look-ahead. Item
 * 0 is made the slowest, so later results have to wait for it. The work and done callbacks share
 * counters under one mutex, which the test owns.
 */
#include "cmd/in_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

namespace cmd {
namespace {

TEST(InOrderTest, ResultsInTheItemsOrderWhateverOrderTheyFinishIn) {
  const struct {
    size_t count, workers, ahead;
  } cases[] = {{0, 8, 32}, {1, 8, 32}, {5, 1, 1}, {20, 3, 3}, {50, 8, 32}, {50, 8, 2}, {3, 8, 32}};
  for (const auto& c : cases) {
    std::mutex mutex;
    std::condition_variable finished;
    size_t done_work = 0;
    size_t running = 0;
    size_t most_running = 0;
    size_t handed_on = 0;
    size_t furthest_ahead = 0;
    std::set<size_t> workers_seen;
    std::vector<size_t> order;
    // The number of other items that can finish while item 0 is held: 50 items on 8 workers give
    // 7, while one item or one worker gives 0. A larger number would leave item 0 waiting forever.
    const size_t slow_waits_for = std::min(c.count, c.workers) - (c.count > 0 ? 1 : 0);
    InOrder(
        c.count, c.workers, c.ahead,
        [&](size_t item, size_t worker) {
          std::unique_lock lock(mutex);
          workers_seen.insert(worker);
          most_running = std::max(most_running, ++running);
          // This item has not been handed on yet, so item is at least handed_on and the unsigned
          // difference cannot wrap.
          furthest_ahead = std::max(furthest_ahead, item - handed_on);
          // The first item finishes only after the others that run beside it.
          if (item == 0) finished.wait(lock, [&] { return done_work >= slow_waits_for; });
          --running;
          ++done_work;
          finished.notify_all();
          return Printed{"out " + std::to_string(item), "err " + std::to_string(item)};
        },
        [&](size_t item, Printed& result) {
          std::lock_guard lock(mutex);
          EXPECT_EQ(result.out, "out " + std::to_string(item));
          EXPECT_EQ(result.err, "err " + std::to_string(item));
          order.push_back(item);
          ++handed_on;
        });
    std::vector<size_t> expected(c.count);
    for (size_t i = 0; i < c.count; ++i) expected[i] = i;
    EXPECT_EQ(order, expected) << c.count << " items, " << c.workers << " workers";
    EXPECT_LE(most_running, c.workers);
    // The item being handed on may still count as not handed on here.
    EXPECT_LE(furthest_ahead, std::max(c.ahead, c.workers));
    for (size_t worker : workers_seen) EXPECT_LT(worker, c.workers);
  }
}

}  // namespace
}  // namespace cmd
