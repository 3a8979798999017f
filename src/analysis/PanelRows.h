#pragma once
// The parameter panel of the analysis, and the one table of the sixteen
// parameters that both the panel and lyratool ts lay out their values by.

#include <cstdint>
#include <string_view>

#include "analysis/TSParameters.h"
#include "platform/ShortText.h"

// The panel's rows as the screen shows them. Row 0 is the header; rows 1
// and 2 the Fmax and Fmin rows; 3 and 4 the Flow and Fup rows; 5 to 8 the
// middle column.
constexpr int16_t PanelRowCount = 9;
struct PanelRow {
  int16_t X;
  int16_t DyFromMaxY;  // the row's y is MaxY - DyFromMaxY
};
extern const PanelRow PanelRows[PanelRowCount];

// One parameter: lyratool's name and unit, and where and how the panel
// shows it, Label, then the value AppendReal(value * Scale, Width, Decimals),
// then PanelUnit, as the Column'th (0 or 1) of the two on its Row.
struct ParameterField {
  const char* Name;  // as lyratool names it: "Fmax"
  const char* Unit;  // lyratool's table: "Hz", "ohm", "%", "" ...
  double TSParameters::*Member;
  double Scale;  // Err is shown in per cent
  int Width;
  int Decimals;
  int16_t Row;
  int16_t Column;
  const char* Label;      // code page 437: "Fmax=", "  Zmax="
  const char* PanelUnit;  // code page 437: " Hz", " \xEA" (ohm)
};
constexpr int ParameterCount = 16;
// In lyratool's order: Fmax, Zmax, Fmin, Zmin, Rdc, Z3dB, Flow, Fup, Err,
// Qmec, Qele, Qtot, Cls, Rls, Lls, Lvc.
extern const ParameterField ParameterFields[ParameterCount];

// The text of one panel row; title is the slot's Title, for row 0.
void FormatPanelRow(int16_t row, std::string_view title, const TSParameters& values,
                    ShortText& text);
