#pragma once
// lyraplot run end to end on files a user's disk may hold, with the checks
// every such run shares: it ends in time, no sanitizer speaks, and nothing in
// its directory changes except the print files it was asked for.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Scratch.h"

// Every command of the viewer, in the PC encoding: F1 to F6, F7, the arrows
// many times, F7 again, Shift-F1 to Shift-F6, I, F9 and F10.
std::string EveryCommand();
// F1 and then F10: the keys that load slot 1 and end.
std::string LoadAndQuit();

struct ViewerRun {
  ChildResult Result;
  std::string DirChanges;  // what changed in the directory that was not allowed
};

// Runs lyraplot in dir with args after the program name and keys on a pipe.
// allowed names the entries the run may create (its print files).
ViewerRun RunViewer(const ScratchDirectory& dir, const std::vector<std::string>& args,
                    const std::string& keys, const std::set<std::string>& allowed = {},
                    int timeoutSeconds = 60);
ViewerRun RunViewerSteps(const ScratchDirectory& dir, const std::vector<std::string>& args,
                         const std::vector<InputStep>& steps,
                         const std::set<std::string>& allowed = {}, bool terminal = false,
                         int timeoutSeconds = 60);

// Ended by itself in time, no sanitizer report, no stray change on disk.
::testing::AssertionResult EndedSoundly(const ViewerRun& run);

// Waits until the child is blocked on its keys (in the command loop, or in a
// key wait), at most timeoutMs.
bool WaitForKeyRead(pid_t child, int timeoutMs = 20000);
