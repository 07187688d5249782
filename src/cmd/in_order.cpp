#include "cmd/in_order.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace cmd {

void InOrder(size_t count, size_t workers, size_t ahead, const std::function<Printed(size_t, size_t)>& work,
             const std::function<void(size_t, Printed&)>& done) {
  workers = std::max<size_t>(1, std::min(workers, count));
  ahead = std::max(ahead, workers);
  if (workers == 1) {
    for (size_t item = 0; item < count; ++item) {
      Printed result = work(item, 0);
      done(item, result);
    }
    return;
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<Printed>> results(count);
  size_t next = 0;       // the next item to take
  size_t handed_on = 0;  // results handed on so far
  const auto run = [&](size_t worker) {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return next >= count || next < handed_on + ahead; });
      if (next >= count) return;
      const size_t item = next++;
      lock.unlock();
      Printed result = work(item, worker);
      lock.lock();
      results[item] = std::move(result);
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (size_t worker = 1; worker < workers; ++worker) {
    try {
      threads.emplace_back(run, worker);
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for: the others do the work
    }
  }
  // The calling thread hands results on and, while the next one is not there, works itself as
  // worker 0 when there is something to take.
  {
    std::unique_lock lock(mutex);
    while (handed_on < count) {
      if (results[handed_on]) {
        Printed result = std::move(*results[handed_on]);
        results[handed_on].reset();
        ++handed_on;
        changed.notify_all();
        lock.unlock();
        done(handed_on - 1, result);
        lock.lock();
      } else if (next < count && next < handed_on + ahead) {
        const size_t item = next++;
        lock.unlock();
        Printed result = work(item, 0);
        lock.lock();
        results[item] = std::move(result);
      } else {
        changed.wait(lock);
      }
    }
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace cmd
