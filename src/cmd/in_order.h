// Work on many items at once whose results are handed on in the items' order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace cmd {

// What one item's work printed: its standard output and standard error.
struct Printed {
  std::string out;
  std::string err;
};

// Runs work(item, worker) for items 0 .. count-1, on up to `workers` threads at once (worker
// 0 .. workers-1 says which, so that each thread may keep things of its own, a connection say),
// and hands each result to done(item, result) on the calling thread, in the items' order, as
// soon as it and every result before it are there. Work runs at most `ahead` items past the
// first result not yet handed on, so that results waiting for a slow one stay few. With one
// worker everything runs on the calling thread.
void InOrder(size_t count, size_t workers, size_t ahead, const std::function<Printed(size_t item, size_t worker)>& work,
             const std::function<void(size_t item, Printed& result)>& done);

}  // namespace cmd
