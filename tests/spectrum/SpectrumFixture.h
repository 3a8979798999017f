#pragma once
// Small .OCT files for the tests: a right header, changed where a test needs.

#include <string>
#include <vector>

// The 11 header lines of an autopower or an impedance file.
inline std::vector<std::string> FixtureHeader(bool impedance = false) {
  return {
      "#This file contains data created by TAMRIX.EXE",
      "Title Bass driver in free air",
      "Date 1996-04-12",
      "Time 10:41",
      "Resolution 1/3 octave",
      impedance ? "Result type Impedance Spectrum [Ohm]" : "Result type Autopower Spectrum [dB]",
      "Averages 8",
      "Window Hanning",
      "Reference 1 V",
      "Comment none",
      impedance ? "F [Hz]\tImp [Ohm]\tPhase [\xF8]" : "F [Hz]\tAmpl [dB]\tPhase [\xF8]"};
}

// The lines joined, each ended by end (a carriage return and line feed).
inline std::string JoinLines(const std::vector<std::string>& lines,
                             const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// A whole file: the header and these data lines.
inline std::string FixtureFile(const std::vector<std::string>& data, bool impedance = false) {
  std::vector<std::string> lines = FixtureHeader(impedance);
  lines.insert(lines.end(), data.begin(), data.end());
  return JoinLines(lines);
}
