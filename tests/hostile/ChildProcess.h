#pragma once
// Runs the real programs as a user would: in a scratch directory, without a
// display, with keys on a pipe or a pseudo terminal, and with a time bound so
// that a hang fails the test instead of stalling the suite.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// One step of the keys fed to the child: wait, do something to the world
// (delete a file, send a signal), then write the bytes. The action gets the
// child and its terminal (-1 when its keys come from a pipe).
struct InputStep {
  int DelayMs = 0;
  std::function<void(pid_t child, int terminal)> Action;
  std::string Bytes;
};

struct ChildSetup {
  std::vector<std::string> Args;  // Args[0] is the program
  std::string Dir;                // working directory
  std::vector<InputStep> Steps;   // fed in order; then standard input is closed
  int TimeoutSeconds = 60;
  bool Terminal = false;     // standard input is a pseudo terminal, not a pipe
  long FileSizeLimit = -1;   // RLIMIT_FSIZE in bytes, SIGXFSZ ignored; -1 none
  std::string OutputFile;    // standard output goes here instead (e.g. /dev/full)
  bool CloseOutput = false;  // standard output is closed
};

struct ChildResult {
  int ExitCode = -1;      // -1 when a signal ended the child
  int Signal = 0;         // the signal that ended it, or 0
  bool TimedOut = false;  // killed at the time bound
  std::string Out;        // standard output (beeps are bytes 7 here)
  std::string Err;
  bool TerminalRestored = true;  // Terminal: the line settings are those of before
  std::string TerminalDiff;      // which settings differ, when they do
};

ChildResult RunChild(const ChildSetup& setup);

// Keys in the PC buffer's encoding.
std::string ExtendedKey(int scanCode);

// Beeps the child gave: BEL bytes on standard output.
int CountBeeps(const std::string& out);

// A sanitizer's report in a child's standard error, or empty.
std::string SanitizerReport(const std::string& err);

// A scratch directory made for one test and removed with it.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  std::string Path;
  std::string File(const std::string& name) const { return Path + "/" + name; }
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Every entry of a directory with its size and modification time, to show
// that a run created or changed nothing it was not asked to.
using DirSnapshot = std::map<std::string, std::string>;
DirSnapshot SnapshotDir(const std::string& dir);
// Names added, removed or changed between two snapshots, one a line.
std::string DiffSnapshots(const DirSnapshot& before, const DirSnapshot& after);
