// What the world can do to a running lyraplot: fill the disk under a print
// file, send it a signal while the terminal is raw, or hold print file names
// already. Nothing a user had may be lost, and the terminal comes back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "hostile/HostileFiles.h"
#include "hostile/ViewerRun.h"
#include "support/ChildProcess.h"
#include "support/ConsoleCapture.h"
#include "support/Scratch.h"

namespace {

constexpr size_t PrintFileSize = 153892;  // a 640 x 480 screen dump

std::string F(int n) {
  return ExtendedKey(58 + n);
}  // F1 to F10
std::string GoodFile() {
  return SpectrumText(Kind::Impedance, TypicalLines(Kind::Impedance));
}

bool IsPrintFile(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<size_t>(info.st_size) == PrintFileSize;
}

// The second hardcopy meets a full disk (a file size limit: the write fails
// with EFBIG): a disk write error ends the run, and the first print file is
// as it was.
TEST(Faults, DiskFullDuringPrintFileIsWriteErrorAndKeepsEarlierFiles) {
  ScratchDirectory dir;
  WriteFileText(dir.File("X.OCT"), GoodFile());
  ViewerRun first = RunViewer(dir, {"-p1", "X.OCT"}, F(1) + F(9) + F(10), {"LYRA0001.PRT"});
  ASSERT_TRUE(EndedSoundly(first));
  ASSERT_EQ(first.Result.ExitCode, 0) << first.Result.Err;
  ASSERT_TRUE(IsPrintFile(dir.File("LYRA0001.PRT")));
  const std::string kept = ReadFileText(dir.File("LYRA0001.PRT"));

  ChildSetup setup;
  setup.Args = {LYRAPLOT_BIN, "-p1", "X.OCT"};
  setup.Dir = dir.Path;
  setup.Steps = {InputStep{0, nullptr, F(1) + F(9) + F(10)}};
  setup.FileSizeLimit = 65536;
  DirSnapshot before = SnapshotDir(dir.Path);
  ChildResult failed = RunChild(setup);
  DirSnapshot after = SnapshotDir(dir.Path);
  after.erase("LYRA0002.PRT");  // the one it was writing, whatever is left of it

  ASSERT_FALSE(failed.TimedOut);
  EXPECT_EQ(SanitizerReport(failed.Err), "");
  EXPECT_EQ(failed.ExitCode, 101) << failed.Err;
  EXPECT_NE(failed.Err.find("Runtime error 101"), std::string::npos) << failed.Err;
  EXPECT_EQ(DiffSnapshots(before, after), "");
  EXPECT_TRUE(ReadFileText(dir.File("LYRA0001.PRT")) == kept) << "the earlier print file changed";
}

// The console cannot be written (a full device, a closed output): a disk
// write error, not a silent end.
TEST(Faults, FailedConsoleWriteIsWriteError) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "standard output closed" : "standard output /dev/full");
    ScratchDirectory dir;
    ChildSetup setup;
    setup.Args = {LYRAPLOT_BIN, "NOT.TXT"};  // refused: a console message must be written
    setup.Dir = dir.Path;
    setup.Steps = {InputStep{0, nullptr, F(10)}};
    setup.OutputFile = "/dev/full";
    setup.CloseOutput = closed;
    setup.TimeoutSeconds = 30;
    ChildResult run = RunChild(setup);
    ASSERT_FALSE(run.TimedOut);
    EXPECT_EQ(SanitizerReport(run.Err), "");
    EXPECT_EQ(run.ExitCode, 101) << run.Err;
    EXPECT_NE(run.Err.find("Runtime error 101"), std::string::npos) << run.Err;
  }
}

// A drive too small for a print file is refused before anything is written:
// the message's two beeps, no file. Needs a small file system of its own.
TEST(Faults, TooLittleFreeSpaceCreatesNoPrintFile) {
  ScratchDirectory dir;
  if (geteuid() != 0 || mount("tmpfs", dir.Path.c_str(), "tmpfs", 0, "size=200k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  struct Unmount {
    std::string Path;
    ~Unmount() { umount2(Path.c_str(), MNT_DETACH); }
  } unmount{dir.Path};
  WriteFileText(dir.File("X.OCT"), GoodFile());
  ViewerRun run = RunViewer(dir, {"-p1", "X.OCT"}, F(9) + F(10));
  ASSERT_TRUE(EndedSoundly(run));
  EXPECT_EQ(run.Result.ExitCode, 0) << run.Result.Err;
  EXPECT_EQ(CountBeeps(run.Result.Out), 2);
}

// Print file names in use are never replaced, however they are taken: a
// file, a gap in the numbers, a dangling symbolic link.
TEST(Faults, HardcopyNeverOverwritesAnExistingEntry) {
  ScratchDirectory dir;
  WriteFileText(dir.File("X.OCT"), GoodFile());
  WriteFileText(dir.File("LYRA0001.PRT"), "first");
  ASSERT_EQ(symlink("victim.txt", dir.File("LYRA0003.PRT").c_str()), 0);
  // Two entries match: the count names LYRA0003.PRT, which is taken.
  ViewerRun run = RunViewer(dir, {"-p1", "X.OCT"}, F(1) + F(9) + F(9) + F(10),
                            {"LYRA0004.PRT", "LYRA0005.PRT"});
  ASSERT_TRUE(EndedSoundly(run));
  EXPECT_EQ(run.Result.ExitCode, 0) << run.Result.Err;
  EXPECT_EQ(ReadFileText(dir.File("LYRA0001.PRT")), "first");
  EXPECT_TRUE(IsPrintFile(dir.File("LYRA0004.PRT")));
  EXPECT_TRUE(IsPrintFile(dir.File("LYRA0005.PRT")));
  EXPECT_NE(access(dir.File("victim.txt").c_str(), F_OK), 0) << "wrote through the link";
}

// A signal while the command loop waits on a raw terminal: the program ends
// and the terminal is as it was before.
TEST(Faults, SignalRestoresTheTerminal) {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    ScratchDirectory dir;
    WriteFileText(dir.File("X.OCT"), GoodFile());
    bool waited = false, raw = false;
    InputStep hit;
    hit.Action = [&](pid_t child, int terminal) {
      waited = WaitForKeyRead(child);
      termios mode{};
      raw = tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == 0;
      kill(child, signalNumber);
    };
    ViewerRun run = RunViewerSteps(dir, {"X.OCT"}, {hit}, {}, true, 30);
    EXPECT_TRUE(waited) << "lyraplot never waited for a key";
    EXPECT_TRUE(raw) << "the terminal was not raw while lyraplot waited";
    ASSERT_FALSE(run.Result.TimedOut) << "the signal did not end it";
    EXPECT_EQ(SanitizerReport(run.Result.Err), "");
    EXPECT_TRUE(run.Result.Signal == signalNumber || run.Result.ExitCode == 128 + signalNumber)
        << "signal " << run.Result.Signal << " exit " << run.Result.ExitCode;
    EXPECT_TRUE(run.Result.TerminalRestored) << run.Result.TerminalDiff;
    EXPECT_EQ(run.DirChanges, "");
  }
}

// The normal end on a terminal gives it back as well.
TEST(Faults, F10OnATerminalRestoresIt) {
  ScratchDirectory dir;
  WriteFileText(dir.File("X.OCT"), GoodFile());
  InputStep keys;
  keys.Action = [](pid_t child, int) { WaitForKeyRead(child); };
  keys.Bytes = "\x1bOP\x1b[21~";  // F1, F10 as an xterm sends them
  ViewerRun run = RunViewerSteps(dir, {"X.OCT"}, {keys}, {}, true, 30);
  ASSERT_TRUE(EndedSoundly(run));
  EXPECT_EQ(run.Result.ExitCode, 0);
  EXPECT_TRUE(run.Result.TerminalRestored) << run.Result.TerminalDiff;
}

}  // namespace
