// Header check and data loading of a full file (278 data lines), from disk
// and from memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/CheckSpectrumHeader.h"
#include "spectrum/LoadSpectrumData.h"
#include "spectrum/ReadSpectrumLines.h"
#include "state/ProgramState.h"
#include "support/SpectrumFixture.h"

static std::string FullFile() {
  std::vector<std::string> bands;
  char line[64];
  for (int k = 0; k < PointCapacity; ++k) {
    std::snprintf(line, sizeof line, "%.2f\t%.3f\t%.2f", 9.0 * (1.0 + k * 0.0289),
                  60.0 + (k % 37) * 0.731, -90.0 + (k % 181));
    bands.push_back(line);
  }
  return FixtureFile(bands);
}

static void BM_CheckAndLoadFile(benchmark::State& state) {
  char path[] = "/tmp/lyrabench-XXXXXX";
  int fd = mkstemp(path);
  std::string text = FullFile();
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot write the file");
    return;
  }
  close(fd);
  ResetProgramState();
  State.FileCount = 1;
  State.Slots[1].FileName.Assign("BENCH.OCT");
  State.Slots[1].OpenPath = path;
  for (auto _ : state) {
    CheckSpectrumHeader(1);
    CloseTextFile(State.SpectrumFile);
    State.Slots[1].Loaded = false;
    LoadSpectrumData(1);
    benchmark::DoNotOptimize(State.Slots[1].Level[PointCapacity - 1]);
  }
  if (State.Slots[1].LineCount != HeaderLines + PointCapacity) state.SkipWithError("not loaded");
  unlink(path);
}
BENCHMARK(BM_CheckAndLoadFile)->Unit(benchmark::kMicrosecond);

static void BM_LoadLinesFromMemory(benchmark::State& state) {
  std::string text = FullFile();
  ResetProgramState();
  for (auto _ : state) {
    OpenTextMemory(State.SpectrumFile, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ReadSpectrumLines(State.SpectrumFile, State.Slots[1]);
    CloseTextFile(State.SpectrumFile);
    benchmark::DoNotOptimize(State.Slots[1].Level[PointCapacity - 1]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadLinesFromMemory)->Unit(benchmark::kMicrosecond);
