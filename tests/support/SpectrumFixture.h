#pragma once
// Small .OCT files for the tests, the only place that writes them: a right
// header, changed where a test needs, and the band lines.

#include <string>
#include <vector>

struct FixtureKind {
  bool Impedance = false;
  std::string Title = "Bass driver in free air";
  bool Notes = true;  // the free lines 3 to 5 and 7 to 10 hold text, or are empty
  std::string LineEnd = "\r\n";
};

// The 11 header lines of an autopower or an impedance file.
inline std::vector<std::string> FixtureHeader(const FixtureKind& kind) {
  const bool notes = kind.Notes;
  return {"#This file contains data created by TAMRIX.EXE",
          "Title " + kind.Title,
          notes ? "Date 1996-04-12" : "",
          notes ? "Time 10:41" : "",
          notes ? "Resolution 1/3 octave" : "",
          kind.Impedance ? "Result type Impedance Spectrum [Ohm]"
                         : "Result type Autopower Spectrum [dB]",
          notes ? "Averages 8" : "",
          notes ? "Window Hanning" : "",
          notes ? "Reference 1 V" : "",
          notes ? "Comment none" : "",
          kind.Impedance ? "F [Hz]\tImp [Ohm]\tPhase [\xF8]" : "F [Hz]\tAmpl [dB]\tPhase [\xF8]"};
}

inline std::vector<std::string> FixtureHeader(bool impedance = false) {
  return FixtureHeader(FixtureKind{.Impedance = impedance});
}

// The lines joined, each ended by end (a carriage return and line feed).
inline std::string JoinLines(const std::vector<std::string>& lines,
                             const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// A whole file: the header and these data lines.
inline std::string FixtureFile(const std::vector<std::string>& data, const FixtureKind& kind) {
  std::vector<std::string> lines = FixtureHeader(kind);
  lines.insert(lines.end(), data.begin(), data.end());
  return JoinLines(lines, kind.LineEnd);
}

inline std::string FixtureFile(const std::vector<std::string>& data, bool impedance = false) {
  return FixtureFile(data, FixtureKind{.Impedance = impedance});
}
