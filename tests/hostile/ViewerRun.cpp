#include "hostile/ViewerRun.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

std::string EveryCommand() {
  std::string keys;
  for (int n = 0; n < 6; ++n) keys += ExtendedKey(59 + n);  // F1 to F6
  keys += ExtendedKey(65);                                  // F7
  for (int i = 0; i < 40; ++i) keys += ExtendedKey(72);     // up
  for (int i = 0; i < 80; ++i) keys += ExtendedKey(80);     // down
  for (int i = 0; i < 40; ++i) keys += ExtendedKey(72);
  keys += ExtendedKey(65);
  for (int n = 0; n < 6; ++n) keys += ExtendedKey(84 + n);  // Shift-F1 to Shift-F6
  for (int i = 0; i < 20; ++i) keys += ExtendedKey(72);     // the analysed curve's range
  keys += "I";
  keys += ExtendedKey(67);  // F9
  keys += ExtendedKey(68);  // F10
  return keys;
}

std::string LoadAndQuit() {
  return ExtendedKey(59) + ExtendedKey(68);
}

ViewerRun RunViewerSteps(const ScratchDirectory& dir, const std::vector<std::string>& args,
                         const std::vector<InputStep>& steps, const std::set<std::string>& allowed,
                         bool terminal, int timeoutSeconds) {
  ChildSetup setup;
  setup.Args.push_back(LYRAPLOT_BIN);
  setup.Args.insert(setup.Args.end(), args.begin(), args.end());
  setup.Dir = dir.Path;
  setup.Steps = steps;
  setup.Terminal = terminal;
  setup.TimeoutSeconds = timeoutSeconds;

  DirSnapshot before = SnapshotDir(dir.Path);
  ViewerRun run;
  run.Result = RunChild(setup);
  DirSnapshot after = SnapshotDir(dir.Path);
  for (const std::string& name : allowed) {
    if (before.count(name) == 0) after.erase(name);
  }
  run.DirChanges = DiffSnapshots(before, after);
  return run;
}

ViewerRun RunViewer(const ScratchDirectory& dir, const std::vector<std::string>& args,
                    const std::string& keys, const std::set<std::string>& allowed,
                    int timeoutSeconds) {
  InputStep step;
  step.Bytes = keys;
  return RunViewerSteps(dir, args, {step}, allowed, false, timeoutSeconds);
}

::testing::AssertionResult EndedSoundly(const ViewerRun& run) {
  const ChildResult& r = run.Result;
  std::string tail = r.Err.size() > 3000 ? r.Err.substr(r.Err.size() - 3000) : r.Err;
  if (r.TimedOut) return ::testing::AssertionFailure() << "did not end in time; stderr: " << tail;
  if (r.Signal != 0) {
    return ::testing::AssertionFailure() << "ended by signal " << r.Signal << "; stderr: " << tail;
  }
  std::string report = SanitizerReport(r.Err);
  if (!report.empty()) return ::testing::AssertionFailure() << "sanitizer: " << report;
  if (!run.DirChanges.empty()) {
    return ::testing::AssertionFailure() << "the directory changed:\n" << run.DirChanges;
  }
  return ::testing::AssertionSuccess();
}

// The system call a sleeping process is blocked in, from /proc: its number
// and first argument; false when it is running or gone.
static bool BlockedIn(pid_t child, long* call, unsigned long* firstArg) {
  std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
  std::string statText((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t paren = statText.rfind(')');
  if (paren == std::string::npos || paren + 2 >= statText.size()) return false;
  if (statText[paren + 2] != 'S') return false;
  std::ifstream syscall("/proc/" + std::to_string(child) + "/syscall");
  if (!(syscall >> *call >> std::hex >> *firstArg)) return false;
  return true;
}

bool WaitForKeyRead(pid_t child, int timeoutMs) {
  if (access(("/proc/" + std::to_string(child) + "/syscall").c_str(), R_OK) != 0) {
    // No way to look (no /proc, or not allowed): give it time instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int steady = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    long call = -1;
    unsigned long arg = 0;
    // read(0, ...), or a wait on several sources: poll, select, ppoll,
    // pselect6, epoll_wait, epoll_pwait.
    bool waiting =
        BlockedIn(child, &call, &arg) && ((call == 0 && arg == 0) || call == 7 || call == 23 ||
                                          call == 271 || call == 270 || call == 232 || call == 281);
    steady = waiting ? steady + 1 : 0;
    if (steady >= 3) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}
