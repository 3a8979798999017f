#include "support/RunLyraplot.h"

namespace {

ChildSetup LyraplotSetup(const std::vector<std::string>& parameters, const std::string& folder) {
  ChildSetup setup;
  setup.Args.push_back(LYRAPLOT_BIN);
  setup.Args.insert(setup.Args.end(), parameters.begin(), parameters.end());
  setup.Dir = folder;
  return setup;
}

}  // namespace

RunningLyraplot::RunningLyraplot(const std::vector<std::string>& parameters,
                                 const std::string& folder)
    : RunningChild(LyraplotSetup(parameters, folder)) {}

RunResult RunLyraplot(const std::vector<std::string>& parameters, const std::string& folder,
                      const std::string& keys) {
  ChildSetup setup = LyraplotSetup(parameters, folder);
  setup.Steps.push_back({0, nullptr, keys});
  return RunChild(setup);
}

ChildResult RunShellIn(const std::string& dir, const std::string& command) {
  ChildSetup setup;
  setup.Args = {"/bin/sh", "-c", command};
  setup.Dir = dir;
  return RunChild(setup);
}

ShellResult RunShell(const std::string& command) {
  ChildResult run = RunShellIn("", command);
  return {run.ExitCode, run.Out};
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> UsageLines() {
  return {"       LYRAPLOT -pY -h FileName.OCT",
          "Up to 6 filenames are allowed with the extensions:",
          "OCT: 1/nth octave band resolution (as produced by TAMRIX.EXE)",
          "",
          "The following command line parameters are supported:",
          "-pY with Y=0 for direct printing (DEFAULT)",
          "         Y=1 for printing into file LYRAxxxx.PRT",
          "-h or -? shows this help message",
          "",
          "Press any key to continue . . ."};
}
