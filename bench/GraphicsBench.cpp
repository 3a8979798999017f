// The graphics device's hot paths: a redraw clears the screen, draws a few
// hundred styled lines and a few dozen texts.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Graphics.h"

namespace {

void OpenHeadless() {
  ForceHeadless(true);
  OpenGraphics();
}

void BM_ClearScreen(benchmark::State& state) {
  OpenHeadless();
  int16_t color = 0;
  for (auto _ : state) {
    SetBackground(color = static_cast<int16_t>((color + 1) & 15));
    ClearScreen();
    benchmark::DoNotOptimize(FramebufferPixels()[ScreenWidth * ScreenHeight - 1]);
  }
}
BENCHMARK(BM_ClearScreen);

// A 640-pixel line: horizontal, and sloped across the screen.
void BM_StyledLine(benchmark::State& state) {
  OpenHeadless();
  SetPenStyle(CentreLine, 0);
  const bool sloped = state.range(0) != 0;
  for (auto _ : state) {
    if (sloped)
      DrawLine(0, 0, 639, 479);
    else
      DrawLine(0, 240, 639, 240);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StyledLine)->Arg(0)->Arg(1);

// The same line with its end points far outside the screen: the clipping
// costs must not grow with the line's length.
void BM_FarOffLine(benchmark::State& state) {
  OpenHeadless();
  SetPenStyle(DashedLine, 0);
  for (auto _ : state) {
    DrawLine(-2000000000, -1500000000, 2000000000, 1500000000);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FarOffLine);

void BM_Text80(benchmark::State& state) {
  OpenHeadless();
  SetTextDirection(static_cast<int16_t>(state.range(0)));
  SetTextLayout(LeftText, MiddleText);
  std::string text;
  for (int i = 0; i < 80; ++i) text += static_cast<char>(0x21 + i);
  for (auto _ : state) {
    DrawTextAt(0, 473, text);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Text80)->Arg(HorizontalText)->Arg(VerticalText);

}  // namespace
