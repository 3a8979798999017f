// A full-screen hardcopy: into a print file, and to the printer port.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "hardcopy/DumpScreen.h"
#include "hardcopy/PrinterCommands.h"
#include "platform/Graphics.h"
#include "platform/PrinterPort.h"
#include "state/ProgramState.h"

// A busy screen: a line every few pixels in every colour.
static void DrawBusyScreen() {
  ResetProgramState();
  ForceHeadless(true);
  OpenGraphics();
  SetBackground(0);
  ClearScreen();
  for (int i = 0; i < 640; i += 3) {
    SetPenColor(static_cast<int16_t>(1 + i % 15));
    DrawLine(i, 0, 639 - i, 479);
  }
}

static void BM_DumpScreenToPrintFile(benchmark::State& state) {
  DrawBusyScreen();
  char pattern[] = "/tmp/lyra-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
    state.SkipWithError("no scratch directory");
    return;
  }
  for (auto _ : state) {
    DumpScreen(1, 1, 0, 639, 479, 0);
    state.PauseTiming();
    unlink(PrintFileName.CString());
    state.ResumeTiming();
  }
  rmdir(pattern);
  state.SetBytesProcessed(state.iterations() * 153892);
}
BENCHMARK(BM_DumpScreenToPrintFile)->Unit(benchmark::kMicrosecond);

static void DiscardByte(uint8_t) {}

static void BM_DumpScreenToPort(benchmark::State& state) {
  DrawBusyScreen();
  SetPrinterSinkForTesting(DiscardByte);
  for (auto _ : state) DumpScreen(1, 0, 0, 639, 479, 0);
  SetPrinterSinkForTesting(nullptr);
}
BENCHMARK(BM_DumpScreenToPort)->Unit(benchmark::kMicrosecond);
