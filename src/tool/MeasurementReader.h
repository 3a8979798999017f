#pragma once
// Measurement exports of other programs (FRD, ZMA, text and CSV): one point a
// line, frequency, magnitude and an optional phase. Works on bytes in memory
// so that it is cheap to test and to fuzz.

#include <string>
#include <string_view>
#include <vector>

struct MeasurementPoint {
  double FrequencyHz;
  double Magnitude;  // dB or ohms, as the file holds it
  double PhaseDeg;   // 0 when the file has no phase column
};

struct Measurement {
  std::vector<MeasurementPoint> Points;  // frequencies strictly rising
  bool HasPhase = false;                 // the first data line had a third column
  int FirstDataLine = 0;                 // line numbers count from 1
  int LastDataLine = 0;
};

// Reads every data line of text. A data line is one whose first field is a
// number; every other line (comments after *, #, ;, % or !, column headers,
// blank lines) is skipped. A sound level meter's report with its bands in
// rows is read when no line holds data in columns. On failure returns false
// and error names the line.
bool ReadMeasurement(std::string_view text, Measurement& result, std::string& error);

// One field as a strict decimal number: optional sign, digits with an
// optional point (or comma when decimalComma), optional exponent. No nan, no
// inf, nothing after the number.
bool ParseDecimal(std::string_view field, bool decimalComma, double& value);
