#pragma once
// The real programs run as a user would, through the one child runner:
// lyraplot in a scratch directory of its own, keys piped to standard input,
// no display to open a window on; or any command line through the shell.

#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Scratch.h"

using RunResult = ChildResult;

// Runs lyraplot with these parameters in folder, writes keys and closes its
// standard input (whose end counts as F10), and waits for it.
RunResult RunLyraplot(const std::vector<std::string>& parameters, const std::string& folder,
                      const std::string& keys);

// A started lyraplot whose standard input stays open until CloseInput or
// Finish.
struct RunningLyraplot : RunningChild {
  RunningLyraplot(const std::vector<std::string>& parameters, const std::string& folder);
};

struct ShellResult {
  int Status = -1;  // exit code; -1 when the command died from a signal
  std::string Out;  // standard output, and whatever the command line sends there
};

// Runs a shell command line and collects its standard output; the command
// line does its own redirections.
ShellResult RunShell(const std::string& command);
// The same in dir, with standard error apart.
ChildResult RunShellIn(const std::string& dir, const std::string& command);

// The lines as lyraplot writes them, each ended by a line feed.
std::string Lines(const std::vector<std::string>& lines);
// The usage text with its prompt, as every message that shows it writes it.
std::vector<std::string> UsageLines();
