// The raster library's allocation path (rst_malloc, rst_calloc, rst_new and
// their frees) beside the C library's malloc, calloc and new on the same
// batches of small blocks in the same run: what the failure hook adds to every
// allocation. Runs on one thread and on four at once, where a counter shared
// by every allocation would bounce between the cores. "x_malloc" is ours over
// the C library's.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <new>

#include "bench_pair.h"
#include "raster/core/base/rst_alloc.h"

namespace {

constexpr int kBatch = 4096;

struct Node {
  explicit Node(int v) : value(v) {}
  int value;
  std::array<uint8_t, 40> bytes{};
};

void Blocks(benchmark::State& state) {
  std::array<void*, kBatch> blocks{};
  run_pair(
      state,
      [&] {
        for (int i = 0; i < kBatch; ++i) blocks[i] = i % 2 ? rst_malloc(16 + i % 96) : rst_calloc(16 + i % 96);
        for (void* b : blocks) rst_free(b);
        benchmark::DoNotOptimize(blocks.data());
      },
      [&] {
        for (int i = 0; i < kBatch; ++i) blocks[i] = i % 2 ? std::malloc(16 + i % 96) : std::calloc(16 + i % 96, 1);
        for (void* b : blocks) std::free(b);
        benchmark::DoNotOptimize(blocks.data());
      });
  // Each thread's ratio, averaged: counters of threads are summed otherwise.
  state.counters["x_malloc"] = benchmark::Counter(state.counters["x_peer"], benchmark::Counter::kAvgThreads);
  state.counters.erase("x_peer");
}
BENCHMARK(Blocks)->UseManualTime()->Threads(1)->Threads(4);

void Objects(benchmark::State& state) {
  std::array<Node*, kBatch> nodes{};
  run_pair(
      state,
      [&] {
        for (int i = 0; i < kBatch; ++i) nodes[i] = rst_new<Node>(i);
        for (Node* n : nodes) delete n;
        benchmark::DoNotOptimize(nodes.data());
      },
      [&] {
        for (int i = 0; i < kBatch; ++i) nodes[i] = new (std::nothrow) Node(i);
        for (Node* n : nodes) delete n;
        benchmark::DoNotOptimize(nodes.data());
      });
  // Each thread's ratio, averaged: counters of threads are summed otherwise.
  state.counters["x_malloc"] = benchmark::Counter(state.counters["x_peer"], benchmark::Counter::kAvgThreads);
  state.counters.erase("x_peer");
}
BENCHMARK(Objects)->UseManualTime()->Threads(1)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
