// lyratool convert: measurement exports (FRD, ZMA, text, CSV) into .OCT
// spectrum files, and .OCT files back into three columns.

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tool/BandCentres.h"
#include "tool/BandResample.h"
#include "tool/Commands.h"
#include "tool/LongOption.h"
#include "tool/MeasurementReader.h"
#include "tool/OctReader.h"
#include "tool/OctWriter.h"

namespace {

const char ConvertUsage[] =
    "usage: lyratool convert [--kind impedance|autopower] [--bands N] [--title TEXT] IN OUT.OCT\n"
    "       lyratool convert IN.OCT OUT.frd|OUT.zma\n"
    "\n"
    "Reads a measurement export (frequency, magnitude and an optional phase a\n"
    "line; blanks, tabs, commas or semicolons between them) and writes a spectrum\n"
    "file of 1/N-octave bands, 10 Hz to 20 kHz at most. An .OCT input is read as\n"
    "the viewer reads it and written as three tab-separated columns. An existing\n"
    "output file is replaced, and only once the new one is complete.\n"
    "\n"
    "  --kind KIND    impedance (default for .zma) or autopower (default otherwise)\n"
    "  --bands N      1/N octave: 3, 6, 12 or 24 (default 24)\n"
    "  --title TEXT   the title shown in the viewer (default: the input's name)\n";

// Levels or ohms this large would make lines longer than the viewer reads.
constexpr double LargestValue = 1e12;

int UsageError(const std::string& message) {
  std::fprintf(stderr, "lyratool convert: %s\n\n%s", message.c_str(), ConvertUsage);
  return 2;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "lyratool convert: %s\n", message.c_str());
  return 1;
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  size_t length = std::strlen(suffix);
  if (text.size() < length) return false;
  return strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name) {
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // Read straight into place, at the size the file has now; a file that
  // grows meanwhile is read to its end all the same.
  size_t expected = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long size = std::ftell(file);
    if (size > 0) expected = static_cast<size_t>(size);
    std::rewind(file);
  }
  bytes.assign(expected, '\0');
  size_t used = std::fread(bytes.data(), 1, expected, file);
  bytes.resize(used);
  char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
  bool failed = std::ferror(file) != 0;
  int savedErrno = errno;
  std::fclose(file);
  if (failed) error = "cannot read " + path + ": " + std::strerror(savedErrno);
  return !failed;
}

struct ConvertOptions {
  std::string Input;
  std::string Output;
  std::string Kind;  // empty: by the input's extension
  int Bands = 0;     // 0: not given
  bool TitleGiven = false;
  std::string Title;
};

int ConvertToOct(const ConvertOptions& options) {
  std::string bytes;
  std::string error;
  if (!ReadWholeFile(options.Input, bytes, error)) return Failure(error);
  Measurement measurement;
  if (!ReadMeasurement(bytes, measurement, error)) return Failure(options.Input + ": " + error);

  bool autopower =
      options.Kind.empty() ? !EndsWithNoCase(options.Input, ".zma") : options.Kind == "autopower";
  int bandsPerOctave = options.Bands == 0 ? 24 : options.Bands;
  std::vector<BandValue> bands = ResampleToBands(measurement, bandsPerOctave, autopower);
  double firstHz = measurement.Points.front().FrequencyHz;
  double lastHz = measurement.Points.back().FrequencyHz;
  if (bands.empty()) {
    char range[96];
    std::snprintf(range, sizeof range, "%g Hz to %g Hz", firstHz, lastHz);
    return Failure(options.Input + ": its data (" + range +
                   ") cover no band between 10 Hz and 20 kHz");
  }
  for (const BandValue& band : bands) {
    if (!(std::fabs(band.Magnitude) < LargestValue)) {
      return Failure(options.Input + ": magnitude " + std::to_string(band.Magnitude) + " near " +
                     PlainNumber(band.FrequencyHz, 1) + " Hz is out of range");
    }
  }
  if (!measurement.HasPhase) {
    std::fprintf(stderr, "lyratool convert: note: %s has no phase column; phase written as 0\n",
                 options.Input.c_str());
  }

  OctDescription description;
  description.SourceName = BaseName(options.Input);
  description.Title =
      options.TitleGiven ? options.Title : WithoutExtension(BaseName(options.Input));
  description.Autopower = autopower;
  description.BandsPerOctave = bandsPerOctave;
  description.SourcePoints = measurement.Points.size();
  description.SourceFirstHz = firstHz;
  description.SourceLastHz = lastHz;
  description.PhaseMissing = !measurement.HasPhase;
  if (!WriteFileReplacing(options.Output, FormatOctFile(description, bands), error))
    return Failure(error);
  return 0;
}

int ConvertFromOct(const ConvertOptions& options) {
  bool autopower = false;
  std::vector<BandValue> bands;
  std::string error;
  if (!ReadOctFile(options.Input, autopower, bands, error)) return Failure(error);
  if (autopower && EndsWithNoCase(options.Output, ".zma")) {
    std::fprintf(stderr, "lyratool convert: note: %s holds an autopower spectrum (dB)\n",
                 options.Input.c_str());
  }
  if (!autopower && EndsWithNoCase(options.Output, ".frd")) {
    std::fprintf(stderr, "lyratool convert: note: %s holds an impedance spectrum (ohms)\n",
                 options.Input.c_str());
  }
  if (!WriteFileReplacing(options.Output, FormatColumns(autopower, BaseName(options.Input), bands),
                          error))
    return Failure(error);
  return 0;
}

}  // namespace

int ConvertCommand(int argc, char** argv) {
  ConvertOptions options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(ConvertUsage, stdout);
      return 0;
    }
    if (argument == "--") {
      for (i++; i < argc; i++) files.push_back(argv[i]);
      break;
    }
    if (argument.size() > 1 && argument[0] == '-') {
      const LongOption option = TakeLongOption(argc, argv, i);
      const std::string& name = option.Name;
      const std::string& value = option.Value;
      if (name != "--kind" && name != "--bands" && name != "--title")
        return UsageError("unknown option " + argument);
      if (option.Missing) return UsageError(name + " needs a value");
      if (name == "--kind") {
        if (value != "impedance" && value != "autopower")
          return UsageError("--kind is impedance or autopower, not " + value);
        options.Kind = value;
      } else if (name == "--bands") {
        int n = 0;
        if (value.size() <= 2) n = std::atoi(value.c_str());
        if (value.find_first_not_of("0123456789") != std::string::npos || !BandFractionSupported(n))
          return UsageError("--bands is 3, 6, 12 or 24, not " + value);
        options.Bands = n;
      } else {
        options.TitleGiven = true;
        options.Title = value;
      }
      continue;
    }
    files.push_back(argument);
  }
  if (files.size() != 2) return UsageError("needs an input and an output file");
  options.Input = files[0];
  options.Output = files[1];

  bool fromOct = EndsWithNoCase(options.Input, ".oct");
  bool toOct = EndsWithNoCase(options.Output, ".oct");
  if (fromOct) {
    if (toOct) return UsageError("one of IN and OUT must be an .OCT file, not both");
    if (!options.Kind.empty() || options.Bands != 0 || options.TitleGiven)
      return UsageError("--kind, --bands and --title apply only to output in .OCT files");
    return ConvertFromOct(options);
  }
  if (!toOct) return UsageError("OUT must end in .OCT, the only name the viewer opens");
  return ConvertToOct(options);
}
