#include "hostile/HostileFiles.h"

#include <cmath>
#include <cstdio>

#include "support/SpectrumFixture.h"

namespace {

FixtureKind HostileKind(Kind kind, const std::string& eol) {
  return {.Impedance = kind == Kind::Impedance, .Title = "Hostile input", .LineEnd = eol};
}

}  // namespace

std::string SpectrumHeader(Kind kind, const std::string& eol) {
  return JoinLines(FixtureHeader(HostileKind(kind, eol)), eol);
}

std::string SpectrumText(Kind kind, const std::vector<std::string>& dataLines,
                         const std::string& eol) {
  return FixtureFile(dataLines, HostileKind(kind, eol));
}

std::string DataLine(const std::string& freq, const std::string& level, const std::string& phase) {
  return freq + "\t" + level + "\t" + phase;
}

static std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::vector<std::string> TypicalLines(Kind kind) {
  std::vector<std::string> lines;
  for (int band = 0; band <= 30; ++band) {
    double freqHz = 20.0 * std::pow(2.0, band / 3.0);
    double level, phase;
    if (kind == Kind::Impedance) {
      // A driver with fs 50 Hz, Re 6 ohms and Qms 4.
      double detune = 4.0 * (freqHz / 50.0 - 50.0 / freqHz);
      level = 6.0 + 30.0 / std::sqrt(1.0 + detune * detune) + freqHz * 0.0005;
      phase = -std::atan(detune) * 57.3 * 0.8;
    } else {
      level = 70.0 + 10.0 * std::sin(band * 0.4);
      phase = -3.0 * band;
    }
    lines.push_back(DataLine(Number(freqHz), Number(level), Number(phase)));
  }
  return lines;
}

std::vector<std::string> LinesWithLevel(const std::string& level, int count) {
  std::vector<std::string> lines;
  for (int band = 0; band < count; ++band) {
    lines.push_back(DataLine(Number(20.0 * std::pow(2.0, band / 3.0)), level, "0"));
  }
  return lines;
}

std::string GarbageBytes(size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}
