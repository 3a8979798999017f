#pragma once
// The fixed texts of a .OCT spectrum file's header. Byte 0xF8 is the degree
// sign of code page 437.

#include <string_view>

constexpr std::string_view SignatureLine = "#This file contains data created by TAMRIX.EXE";
constexpr std::string_view TitleKey = "Title";             // line 2, then one separator
constexpr std::string_view ResultTypeKey = "Result type";  // line 6, then one separator
constexpr std::string_view AutopowerResult = "Autopower Spectrum [dB]";
constexpr std::string_view ImpedanceResult = "Impedance Spectrum [Ohm]";
constexpr std::string_view AutopowerColumns = "F [Hz]\tAmpl [dB]\tPhase [\xF8]";
constexpr std::string_view ImpedanceColumns = "F [Hz]\tImp [Ohm]\tPhase [\xF8]";
