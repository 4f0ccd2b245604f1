// SPDX-License-Identifier: GPL-3.0-or-later
// Splits an index range over the machine's cores. Work items must be
// independent; results are the same whatever the number of threads.
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace snapvane {

// Number of worker threads the imaging code may use (at least 1, at most
// 16): the cores this process may run on (so `taskset -c 0` means one),
// or SNAPVANE_THREADS when that is set to a number from 1 to 16.
inline int WorkerCount() {
  if (const char* env = std::getenv("SNAPVANE_THREADS")) {
    const int n = std::atoi(env);
    if (n >= 1) return std::min(n, 16);
  }
  int n = 0;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, 16);
}

// Calls f(lo, hi) on disjoint sub-ranges covering [begin, end). Ranges
// smaller than minChunk items per thread run on the calling thread.
template <class F>
void ParallelFor(int begin, int end, int minChunk, F&& f) {
  const int total = end - begin;
  if (total <= 0) return;
  int threads = std::min(WorkerCount(), std::max(1, total / std::max(minChunk, 1)));
  if (threads <= 1) {
    f(begin, end);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads - 1));
  const int chunk = (total + threads - 1) / threads;
  for (int t = 1; t < threads; ++t) {
    const int lo = begin + t * chunk, hi = std::min(end, lo + chunk);
    if (lo >= hi) break;
    pool.emplace_back([&f, lo, hi] { f(lo, hi); });
  }
  f(begin, std::min(end, begin + chunk));
  for (auto& th : pool) th.join();
}

// Calls f(i) for every i in [0, count), each item handed to the next free
// thread: for items of uneven cost. Items must be independent.
template <class F>
void ParallelEach(int count, F&& f) {
  if (count <= 0) return;
  const int threads = std::min(WorkerCount(), count);
  if (threads <= 1) {
    for (int i = 0; i < count; ++i) f(i);
    return;
  }
  std::atomic<int> next{0};
  auto run = [&] {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) f(i);
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads - 1));
  for (int t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (auto& th : pool) th.join();
}

}  // namespace snapvane
