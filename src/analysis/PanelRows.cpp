#include "analysis/PanelRows.h"

#include "display/NumberToText.h"

const PanelRow PanelRows[PanelRowCount] = {
    {0, 80}, {0, 60}, {0, 48}, {0, 36}, {0, 24}, {248, 60}, {248, 48}, {248, 36}, {248, 24},
};

const ParameterField ParameterFields[ParameterCount] = {
    {"Fmax", "Hz", &TSParameters::Fmax, 1, 6, 1, 1, 0, "Fmax=", " Hz"},
    {"Zmax", "ohm", &TSParameters::Zmax, 1, 6, 1, 1, 1, "  Zmax=", " \xEA"},
    {"Fmin", "Hz", &TSParameters::Fmin, 1, 6, 1, 2, 0, "Fmin=", " Hz"},
    {"Zmin", "ohm", &TSParameters::Zmin, 1, 6, 1, 2, 1, "  Zmin=", " \xEA"},
    {"Rdc", "ohm", &TSParameters::Rdc, 1, 6, 2, 8, 0, "Rdc =", " \xEA"},
    {"Z3dB", "ohm", &TSParameters::Z3dB, 1, 6, 1, 3, 1, "  Z3dB=", " \xEA"},
    {"Flow", "Hz", &TSParameters::Flow, 1, 6, 1, 3, 0, "Flow=", " Hz"},
    {"Fup", "Hz", &TSParameters::Fup, 1, 6, 1, 4, 0, "Fup =", " Hz"},
    {"Err", "%", &TSParameters::Err, 100, 6, 1, 4, 1, "  Err =", " %"},
    {"Qmec", "", &TSParameters::Qmec, 1, 6, 3, 5, 0, "Qmec=", ""},
    {"Qele", "", &TSParameters::Qele, 1, 6, 3, 6, 0, "Qele=", ""},
    {"Qtot", "", &TSParameters::Qtot, 1, 6, 3, 7, 0, "Qtot=", ""},
    {"Cls", "uF", &TSParameters::Cls, 1, 6, 2, 5, 1, "    Cls=",
     " \xE6"
     "F"},
    {"Rls", "ohm", &TSParameters::Rls, 1, 6, 2, 6, 1, "    Rls=", " \xEA"},
    {"Lls", "mH", &TSParameters::Lls, 1, 6, 2, 7, 1, "    Lls=", " mH"},
    {"Lvc", "mH", &TSParameters::Lvc, 1, 6, 2, 8, 1, "  Lvc=", " mH"},
};

void FormatPanelRow(int16_t row, std::string_view title, const TSParameters& values,
                    ShortText& text) {
  text.Clear();
  if (row == 0) {
    text.Append("T/S-Parameter of: ");
    text.Append(title);
    return;
  }
  for (int16_t column = 0; column < 2; ++column) {
    for (const ParameterField& field : ParameterFields) {
      if (field.Row != row || field.Column != column) continue;
      text.Append(field.Label);
      AppendReal(text, values.*field.Member * field.Scale, field.Width, field.Decimals);
      text.Append(field.PanelUnit);
    }
  }
}
