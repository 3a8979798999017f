// The loudspeaker analysis on a full slot, and lyratool ts over many files.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/AnalyseImpedance.h"
#include "analysis/ComputeTSParameters.h"
#include "analysis/NetworkElements.h"
#include "display/DrawFrame.h"
#include "platform/Console.h"
#include "platform/Graphics.h"
#include "state/ProgramState.h"
#include "support/SpectrumFixture.h"

namespace {

// A 7" woofer's model impedance at 278 points from 10 Hz to 20 kHz.
double WooferImpedance(double f) {
  const double re = 6.4, fs = 35.7, qms = 1.22, qes = 0.42, leH = 0.73e-3;
  const std::complex<double> motional =
      re * qms / qes / std::complex<double>(1.0, qms * (f / fs - fs / f));
  return std::abs(std::complex<double>(re, 2 * std::numbers::pi * f * leH) + motional);
}

double BandFrequency(int k) {
  return 10.0 * std::pow(2000.0, k / double(PointCapacity - 1));
}

void FillWoofer(int16_t slot) {
  SpectrumSlot& s = State.Slots[slot];
  for (int k = 0; k < PointCapacity; ++k) {
    s.Frequency[k] = BandFrequency(k);
    s.Level[k] = WooferImpedance(s.Frequency[k]);
    s.Phase[k] = 0;
  }
  s.LineCount = HeaderLines + PointCapacity;
  s.Loaded = s.IsImpedance = s.Shown = true;
}

void DiscardConsole(const char*, size_t) {}

void BM_AnalyseImpedance(benchmark::State& state) {
  ResetProgramState();
  FillWoofer(1);
  TSAnalysis analysis;
  for (auto _ : state) {
    AnalyseImpedance(State.Slots[1], analysis);
    benchmark::DoNotOptimize(analysis);
  }
}
BENCHMARK(BM_AnalyseImpedance)->Unit(benchmark::kMicrosecond);

// The computation of a Shift-F1 without the drawing: the parameters and the
// simulated magnitude at every point.
void BM_AnalyseWithSimulatedCurve(benchmark::State& state) {
  ResetProgramState();
  FillWoofer(1);
  TSAnalysis analysis;
  double simulated[PointCapacity];
  for (auto _ : state) {
    AnalyseImpedance(State.Slots[1], analysis);
    for (int k = 0; k < PointCapacity; ++k) {
      simulated[k] = NetworkImpedance(State.Slots[1].Frequency[k], analysis.Values);
    }
    benchmark::DoNotOptimize(simulated);
  }
}
BENCHMARK(BM_AnalyseWithSimulatedCurve)->Unit(benchmark::kMicrosecond);

// Panel, network drawing and simulated curve on the framebuffer: the work
// after the redraw when the user presses Shift-F1.
void BM_ComputeTSParametersWithOverlay(benchmark::State& state) {
  ResetProgramState();
  ForceHeadless(true);
  SetConsoleSink(DiscardConsole);
  InitDisplay();
  State.FileCount = 1;
  State.ShownCount = 1;
  State.DataKind = ImpedanceKind;
  State.RangeValue = 16;
  FillWoofer(1);
  DrawFrame();
  for (auto _ : state) benchmark::DoNotOptimize(ComputeTSParameters(1));
  SetConsoleSink(nullptr);
}
BENCHMARK(BM_ComputeTSParametersWithOverlay)->Unit(benchmark::kMicrosecond);

// One run of lyratool ts over 1000 impedance files of 278 points each.
void BM_LyratoolTs1000Files(benchmark::State& state) {
  char pattern[] = "/tmp/lyra-tsbench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string dir = pattern;
  std::string arguments;
  for (int file = 0; file < 1000; ++file) {
    char name[32];
    std::snprintf(name, sizeof name, "W%04d.OCT", file);
    std::vector<std::string> bands;
    for (int k = 0; k < PointCapacity; ++k) {
      char line[80];
      double f = BandFrequency(k);
      std::snprintf(line, sizeof line, "%.6g\t%.6g\t%.3g", f,
                    WooferImpedance(f) * (1 + file * 1e-4), 0.0);
      bands.push_back(line);
    }
    std::ofstream(dir + "/" + name, std::ios::binary) << FixtureFile(
        bands, {.Impedance = true, .Title = "Woofer " + std::to_string(file), .Notes = false});
    arguments += ' ';
    arguments += name;
  }
  const std::string command =
      "cd '" + dir + "' && '" LYRATOOL_BIN "' ts --json" + arguments + " >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("lyratool ts failed");
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_LyratoolTs1000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
