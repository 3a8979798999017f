#pragma once
// Spectrum files made at test time, good ones and the hostile kinds a user's
// disk can hold, so that nothing large lives in the repository.

#include <cstdint>
#include <string>
#include <vector>

enum class Kind { Autopower, Impedance };

// The 11 header lines the analyser writes, each ended by eol.
std::string SpectrumHeader(Kind kind, const std::string& eol = "\r\n");
// A header and these data lines.
std::string SpectrumText(Kind kind, const std::vector<std::string>& dataLines,
                         const std::string& eol = "\r\n");
// A plausible measurement: 31 third-octave bands from 20 Hz to 20 kHz, with a
// loudspeaker's impedance peak for Kind::Impedance.
std::vector<std::string> TypicalLines(Kind kind);
// The same lines with every level replaced.
std::vector<std::string> LinesWithLevel(const std::string& level, int count = 31);
// "f\tl\tp" from three fields as they stand.
std::string DataLine(const std::string& freq, const std::string& level, const std::string& phase);

// Bytes from a fixed-seed generator: the same garbage on every run.
std::string GarbageBytes(size_t count, uint32_t seed);
