#pragma once
// A broken promise of the code under test: say which, and let libFuzzer keep
// the input that broke it.
#include <cstdio>
#include <cstdlib>

inline void Check(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", promise);
  std::abort();
}
