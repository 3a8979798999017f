// lyratool ts: the loudspeaker parameters of impedance files, computed by the
// viewer's own header check, loading and analysis, as a table, JSON or CSV.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ComputeTSParameters.h"
#include "driver/CheckSpectrumHeader.h"
#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "platform/TextFile.h"
#include "spectrum/LoadSpectrumData.h"
#include "state/ProgramState.h"
#include "tool/Commands.h"
#include "tool/ReportText.h"
#include "tool/ToolFiles.h"

namespace {

const char TsUsage[] =
    "usage: lyratool ts [--json|--csv] FILE.OCT ...\n"
    "\n"
    "Loudspeaker parameters of impedance spectrum files, computed as the viewer's\n"
    "analysis (Shift-F1 to Shift-F6) computes them.\n"
    "\n"
    "  (default)  a table, one column per file, in the viewer's decimals\n"
    "  --json     a JSON array, one object per file, full precision; Err as a\n"
    "             fraction; a value not found is null\n"
    "  --csv      one row per file under a header row, full precision\n"
    "  --help     this text\n"
    "\n"
    "Exit status: 0 every file gave a complete result, 1 some file was refused,\n"
    "is not an impedance file or gave no complete result (said on stderr),\n"
    "2 usage error.\n";

enum OutputFormat { TableFormat, JsonFormat, CsvFormat };

struct Field {
  const char* Name;
  const char* Unit;  // for the table
  int Decimals;      // for the table, as the viewer's panel shows the value
  double Scale;      // for the table: Err is shown in per cent
  double TSParameters::*Member;
};

const Field Fields[] = {
    {"Fmax", "Hz", 1, 1, &TSParameters::Fmax}, {"Zmax", "ohm", 1, 1, &TSParameters::Zmax},
    {"Fmin", "Hz", 1, 1, &TSParameters::Fmin}, {"Zmin", "ohm", 1, 1, &TSParameters::Zmin},
    {"Rdc", "ohm", 2, 1, &TSParameters::Rdc},  {"Z3dB", "ohm", 1, 1, &TSParameters::Z3dB},
    {"Flow", "Hz", 1, 1, &TSParameters::Flow}, {"Fup", "Hz", 1, 1, &TSParameters::Fup},
    {"Err", "%", 1, 100, &TSParameters::Err},  {"Qmec", "", 3, 1, &TSParameters::Qmec},
    {"Qele", "", 3, 1, &TSParameters::Qele},   {"Qtot", "", 3, 1, &TSParameters::Qtot},
    {"Cls", "uF", 2, 1, &TSParameters::Cls},   {"Rls", "ohm", 2, 1, &TSParameters::Rls},
    {"Lls", "mH", 2, 1, &TSParameters::Lls},   {"Lvc", "mH", 2, 1, &TSParameters::Lvc},
};

struct FileResult {
  std::string File;   // as given
  std::string Title;  // code page 437 bytes
  TSAnalysis Analysis;
};

std::string CapturedConsole;

void CaptureConsole(const char* bytes, size_t count) {
  CapturedConsole.append(bytes, count);
}

// The viewer's messages name the file and say what is wrong with it; the
// prompts that follow them and the usage text mean nothing here.
void ReportCapturedMessages(const char* file) {
  size_t start = 0;
  while (start < CapturedConsole.size()) {
    size_t end = CapturedConsole.find('\n', start);
    if (end == std::string::npos) end = CapturedConsole.size();
    std::string_view line(CapturedConsole.data() + start, end - start);
    if (line.starts_with("Error") || line.starts_with("Warning")) {
      std::string text;
      report::AppendCp437AsUtf8(text, line);
      std::fprintf(stderr, "lyratool ts: %s: %s\n", file, text.c_str());
    }
    start = end + 1;
  }
}

bool HasValue(double value) {
  return value == value && value - value == 0;
}

// Runs the viewer's header check, loading and analysis for one file in
// slot 1. False, with the reason on stderr, when the file gives no result.
bool AnalyseFile(const char* path, FileResult& result, bool& complete) {
  complete = false;
  std::string error;
  if (!CheckInputFile(path, error)) {
    std::fprintf(stderr, "lyratool ts: %s\n", error.c_str());
    return false;
  }

  State.Slots[1] = SpectrumSlot{};
  SpectrumSlot& slot = State.Slots[1];
  // A refused name never ends the run: that happens only while no other
  // file has been accepted.
  State.FileCount = 2;
  State.CurrentSlot = 1;
  for (const char* c = path; *c != 0; ++c) {
    slot.FileName.Append(*c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c);
  }
  slot.OpenPath = path;

  CapturedConsole.clear();
  CheckSpectrumHeader(1);
  if (State.SpectrumFile.IsOpen) CloseTextFile(State.SpectrumFile);
  ReportCapturedMessages(path);
  if (slot.Rejected) return false;
  if (!slot.IsImpedance) {
    std::fprintf(stderr, "lyratool ts: %s: not an impedance spectrum\n", path);
    return false;
  }

  CapturedConsole.clear();
  LoadSpectrumData(1);
  size_t beeps = 0;
  for (char c : CapturedConsole) beeps += c == '\a';
  if (beeps > 0) {
    std::fprintf(stderr, "lyratool ts: %s: %zu field%s not a number, read as 0\n", path, beeps,
                 beeps == 1 ? " is" : "s are");
  }

  result.File = path;
  result.Title.assign(slot.Title.View());
  AnalyseImpedance(1, result.Analysis);
  const TSAnalysis& a = result.Analysis;
  if (a.Stage == TSNoResonance) {
    std::fprintf(stderr, "lyratool ts: %s: no resonance peak\n", path);
  } else if (!a.FlowFound || !a.FupFound) {
    std::fprintf(stderr, "lyratool ts: %s: no -3 dB frequency %s the resonance\n", path,
                 !a.FlowFound ? "below" : "above");
  } else if (a.Stage != TSComplete) {
    std::fprintf(stderr, "lyratool ts: %s: the curve gives no finite parameters\n", path);
  } else {
    complete = true;
  }
  return true;
}

void AppendFixed(std::string& out, double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  out += buffer;
}

void AppendPadded(std::string& out, std::string_view text, size_t width, bool right) {
  size_t length = report::Utf8Length(text);
  size_t pad = length < width ? width - length : 0;
  if (right) out.append(pad, ' ');
  out += text;
  if (!right) out.append(pad, ' ');
}

std::string FormatTable(const std::vector<FileResult>& results) {
  constexpr size_t FilesPerBlock = 5;
  std::string out;
  for (size_t first = 0; first < results.size(); first += FilesPerBlock) {
    size_t last = std::min(results.size(), first + FilesPerBlock);
    if (first > 0) out += '\n';
    size_t nameWidth = 0;
    size_t columnWidth = 9;
    for (size_t i = first; i < last; ++i) {
      size_t length = report::Utf8Length(results[i].File);
      nameWidth = std::max(nameWidth, length);
      columnWidth = std::max(columnWidth, length);
    }
    for (size_t i = first; i < last; ++i) {
      AppendPadded(out, results[i].File + ":", nameWidth + 1, false);
      out += ' ';
      report::AppendCp437AsUtf8(out, results[i].Title);
      out += '\n';
    }
    out += '\n';
    out.append(10, ' ');
    for (size_t i = first; i < last; ++i) {
      out += "  ";
      AppendPadded(out, results[i].File, columnWidth, true);
    }
    out += '\n';
    for (const Field& field : Fields) {
      std::string head = field.Name;
      head.append(5 - head.size(), ' ');
      head += field.Unit;
      AppendPadded(out, head, 10, false);
      for (size_t i = first; i < last; ++i) {
        double value = results[i].Analysis.Values.*field.Member;
        std::string cell;
        if (HasValue(value)) {
          AppendFixed(cell, value * field.Scale, field.Decimals);
        } else {
          cell = "-";
        }
        out += "  ";
        AppendPadded(out, cell, columnWidth, true);
      }
      out += '\n';
    }
  }
  return out;
}

std::string FormatJson(const std::vector<FileResult>& results) {
  if (results.empty()) return "[]\n";
  std::string out = "[\n";
  for (size_t i = 0; i < results.size(); ++i) {
    const FileResult& r = results[i];
    out += "  {\"file\": ";
    report::AppendJsonString(out, r.File, false);
    out += ", \"title\": ";
    report::AppendJsonString(out, r.Title, true);
    out += r.Analysis.Stage == TSComplete ? ", \"complete\": true" : ", \"complete\": false";
    for (const Field& field : Fields) {
      out += ", \"";
      out += field.Name;
      out += "\": ";
      double value = r.Analysis.Values.*field.Member;
      if (HasValue(value)) {
        report::AppendShortestReal(out, value);
      } else {
        out += "null";
      }
    }
    out += i + 1 < results.size() ? "},\n" : "}\n";
  }
  out += "]\n";
  return out;
}

std::string FormatCsv(const std::vector<FileResult>& results) {
  std::string out = "file,title,complete";
  for (const Field& field : Fields) {
    out += ',';
    out += field.Name;
  }
  out += "\r\n";
  for (const FileResult& r : results) {
    report::AppendCsvField(out, r.File);
    out += ',';
    std::string title;
    report::AppendCp437AsUtf8(title, r.Title);
    report::AppendCsvField(out, title);
    out += r.Analysis.Stage == TSComplete ? ",true" : ",false";
    for (const Field& field : Fields) {
      out += ',';
      double value = r.Analysis.Values.*field.Member;
      if (HasValue(value)) report::AppendShortestReal(out, value);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace

int TsCommand(int argc, char** argv) {
  OutputFormat format = TableFormat;
  bool formatGiven = false;
  std::vector<const char*> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!optionsEnded && arg[0] == '-' && arg[1] != 0) {
      if (std::strcmp(arg, "--") == 0) {
        optionsEnded = true;
        continue;
      }
      if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        std::fputs(TsUsage, stdout);
        return 0;
      }
      OutputFormat asked = std::strcmp(arg, "--json") == 0  ? JsonFormat
                           : std::strcmp(arg, "--csv") == 0 ? CsvFormat
                                                            : TableFormat;
      if (asked == TableFormat) {
        std::fprintf(stderr, "lyratool ts: unknown option '%s'\n\n%s", arg, TsUsage);
        return 2;
      }
      if (formatGiven && asked != format) {
        std::fprintf(stderr, "lyratool ts: --json and --csv exclude each other\n\n%s", TsUsage);
        return 2;
      }
      format = asked;
      formatGiven = true;
      continue;
    }
    files.push_back(arg);
  }
  if (files.empty()) {
    std::fprintf(stderr, "lyratool ts: no file given\n\n%s", TsUsage);
    return 2;
  }

  ResetProgramState();
  // The header check waits for a key after some messages: here it must
  // never wait, and an exhausted key script leaves a key waiting for ever.
  SetKeyScript("");
  SetConsoleSink(CaptureConsole);
  std::vector<FileResult> results;
  results.reserve(files.size());
  int status = 0;
  for (const char* file : files) {
    FileResult result;
    bool complete = false;
    if (AnalyseFile(file, result, complete)) results.push_back(std::move(result));
    if (!complete) status = 1;
  }
  SetConsoleSink(nullptr);

  std::string out = format == JsonFormat  ? FormatJson(results)
                    : format == CsvFormat ? FormatCsv(results)
                                          : FormatTable(results);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return status;
}
