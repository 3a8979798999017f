#include <benchmark/benchmark.h>

#include "platform/ShortText.h"

static void BM_ShortTextAppend(benchmark::State& state) {
  for (auto _ : state) {
    ShortText text;
    for (int i = 0; i < 40; ++i) text.Append("ab");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ShortTextAppend);
