// Reading a spectrum-sized file: 11 header lines and 278 data lines.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/TextFile.h"
#include "support/SpectrumFixture.h"

namespace {

std::string SpectrumText() {
  std::vector<std::string> bands;
  char line[96];
  for (int k = 0; k < 278; ++k) {
    double f = 9.0 * std::pow(2.0, k / 24.0);
    std::snprintf(line, sizeof line, "%.2f\t%.2f\t%.2f", f, 70.0 + 5.0 * std::sin(k * 0.1),
                  -90.0 + k * 0.5);
    bands.push_back(line);
  }
  return FixtureFile(bands, {.Title = "Bench"});
}

int ReadLines(TextFile& file) {
  ShortText line;
  int count = 0;
  while (!TextFileAtEnd(file)) {
    ReadTextLine(file, line);
    ++count;
  }
  return count;
}

void BM_ReadSpectrumFile(benchmark::State& state) {
  std::string text = SpectrumText();
  char path[] = "/tmp/lyra-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot write the scratch file");
    return;
  }
  close(fd);
  for (auto _ : state) {
    TextFile file;
    if (OpenTextFile(file, path) != 0) {
      state.SkipWithError("cannot open the scratch file");
      break;
    }
    benchmark::DoNotOptimize(ReadLines(file));
    CloseTextFile(file);
  }
  unlink(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSpectrumFile);

void BM_ReadSpectrumMemory(benchmark::State& state) {
  std::string text = SpectrumText();
  for (auto _ : state) {
    TextFile file;
    OpenTextMemory(file, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    benchmark::DoNotOptimize(ReadLines(file));
    CloseTextFile(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSpectrumMemory);

}  // namespace
