#include "display/DrawFrame.h"

#include "display/LogFrequencyAxis.h"
#include "display/NamePart.h"
#include "display/NumberToText.h"
#include "display/PlotBox.h"
#include "display/SlotPen.h"
#include "platform/Graphics.h"
#include "state/ProgramState.h"

void InitDisplay() {
  OpenGraphics();
  SetBackground(State.Inverted ? 15 : 0);
  ClearScreen();
  State.MaxX = ScreenMaxX();
  State.MaxY = ScreenMaxY();
}

void DrawLabel(int16_t x, int16_t y, int16_t color, int16_t horizontal, int16_t vertical,
               std::string_view text) {
  SetPenColor(color);
  SetTextLayout(horizontal, vertical);
  DrawTextAt(x, y, text);
}

static void DrawStatusBar() {
  const int16_t maxX = State.MaxX, maxY = State.MaxY;
  DrawLine(0, maxY - 13, maxX, maxY - 13);
  static constexpr int16_t Separators[] = {52, 108, 164, 220, 276, 332, 404, 476, 572};
  for (int16_t x : Separators) DrawLine(x, maxY - 12, x, maxY);
  DrawLabel(0, static_cast<int16_t>(maxY - 6), State.ForeColor, LeftText, MiddleText, StatusText);
  // Each word names what the key would do now.
  for (int16_t n = 1; n <= SlotCount; ++n) {
    std::string_view word = n > State.FileCount ? "NOT" : State.Slots[n].Shown ? "off" : "on";
    DrawLabel(static_cast<int16_t>(56 * n - 32), static_cast<int16_t>(maxY - 6), State.ForeColor,
              LeftText, MiddleText, word);
  }
}

static void DrawLegend() {
  DrawLine(0, State.MaxY - 89, State.MaxX, State.MaxY - 89);
  int16_t fileCount = State.FileCount > SlotCount ? SlotCount : State.FileCount;
  for (int16_t n = 1; n <= fileCount; ++n) {
    int16_t y = static_cast<int16_t>(State.MaxY - 92 + 12 * n);
    DrawLabel(144, y, State.ForeColor, LeftText, MiddleText, State.Slots[n].Title.View());
    ShortText& key = State.ScratchText;
    key.Assign("F");
    key.Append(static_cast<char>('0' + n));
    key.Append(": ");
    key.Append(NamePart(n));
    DrawLabel(40, y, State.ForeColor, LeftText, MiddleText, key.View());
    UseSlotPen(n);
    DrawLine(0, y, 32, y);
  }
}

static void DrawScaleLabel(int16_t y, int32_t value) {
  State.ScratchText.Clear();
  AppendInteger(State.ScratchText, value, 3);
  DrawLabel(static_cast<int16_t>(State.PlotLeft - 4), y, State.ForeColor, RightText, MiddleText,
            State.ScratchText.View());
}

static void DrawLevelGrid() {
  const int left = State.PlotLeft, top = State.PlotTop;
  const int right = left + State.PlotWidth, height = State.PlotHeight;
  if (State.ShownCount > 0 && State.PhaseView) {
    for (int i = 1; i <= 5; ++i) DrawLine(left, top + i * height / 6, right, top + i * height / 6);
    for (int i = 0; i <= 6; ++i)
      DrawScaleLabel(static_cast<int16_t>(top + i * height / 6), (3 - i) * 60);
    return;
  }
  for (int i = 1; i <= 4; ++i) DrawLine(left, top + i * height / 5, right, top + i * height / 5);
  if (State.ShownCount == 0) return;
  for (int i = 0; i <= 5; ++i) {
    int32_t value =
        State.DataKind == AutopowerKind ? (State.RangeValue - i) * 10 : (5 - i) * State.RangeValue;
    DrawScaleLabel(static_cast<int16_t>(top + i * height / 5), value);
  }
}

static void DrawFrequencyGrid() {
  const int right = State.PlotLeft + State.PlotWidth;
  double decade = 10;
  for (int d = 1; d <= 5; ++d, decade *= 10) {
    for (int j = 1; j <= 9; ++j) {
      int x = State.PlotLeft + LogFrequencyAxis(j * decade);
      if (x < right) DrawLine(x, State.PlotTop + 1, x, State.PlotTop + State.PlotHeight - 2);
    }
  }
}

static void DrawFrequencyLabels() {
  struct Label {
    std::string_view Text;
    double FreqHz;
  };
  static constexpr Label Labels[] = {
      {"10", 10},    {"20", 20},    {"50", 50},    {"100", 100},   {"200", 200},   {"500", 500},
      {"1k0", 1000}, {"2k0", 2000}, {"5k0", 5000}, {"10k", 10000}, {"20k", 20000},
  };
  int16_t y = static_cast<int16_t>(State.PlotTop + State.PlotHeight + 3);
  for (const Label& label : Labels) {
    int16_t x = static_cast<int16_t>(State.PlotLeft + LogFrequencyAxis(label.FreqHz));
    DrawLabel(x, y, State.ForeColor, CentreText, TopText, label.Text);
  }
}

static void DrawAxisTitles() {
  SetTextDirection(VerticalText);
  std::string_view levelTitle;
  if (State.ShownCount > 0) {
    if (State.PhaseView)
      levelTitle = "Phase [\xF8]";
    else if (State.DataKind == AutopowerKind)
      levelTitle = "Amplitude [dB]";
    else if (State.DataKind == ImpedanceKind)
      levelTitle = "Impedance [Ohm]";
  }
  if (!levelTitle.empty())
    DrawLabel(10, static_cast<int16_t>(State.PlotTop + State.PlotHeight / 2), State.ForeColor,
              CentreText, MiddleText, levelTitle);
  SetTextDirection(HorizontalText);
  DrawLabel(static_cast<int16_t>(State.PlotLeft + State.PlotWidth / 2),
            static_cast<int16_t>(State.PlotTop + State.PlotHeight + 20), State.ForeColor,
            CentreText, MiddleText, "Frequency [Hz]");
}

void DrawFrame() {
  State.ForeColor = State.Inverted ? 8 : 15;
  State.BackColor = State.Inverted ? 15 : 0;
  // Whatever drew last (a panel, a message) may have left a clip window or a
  // text direction behind; the frame always covers the whole screen.
  SetClipWindow(0, 0, State.MaxX, State.MaxY, false);
  SetTextDirection(HorizontalText);
  SetPenStyle(SolidLine, 0xFFFF);
  SetBackground(State.BackColor);
  ClearScreen();
  SetPenColor(State.ForeColor);

  DrawLabel(static_cast<int16_t>(State.MaxX / 2), 4, State.ForeColor, CentreText, TopText,
            TitleText);
  SetPenColor(State.ForeColor);
  DrawStatusBar();
  DrawLegend();

  SetPenColor(State.ForeColor);
  SetPenStyle(SolidLine, 0xFFFF);
  ComputePlotBox();
  DrawRectangle(State.PlotLeft, State.PlotTop, State.PlotLeft + State.PlotWidth,
                State.PlotTop + State.PlotHeight);

  SetPenStyle(DottedLine, 0xCCCC);
  DrawLevelGrid();
  DrawFrequencyGrid();
  DrawFrequencyLabels();
  DrawAxisTitles();
  SetPenStyle(SolidLine, 0xFFFF);
}
