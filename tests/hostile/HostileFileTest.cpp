// lyraplot on files that are broken, huge or absurd, end to end: each must
// end with the right message and exit code, within its time bound, without a
// sanitizer report, and without touching anything on disk but its print file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "hostile/HostileFiles.h"
#include "hostile/ViewerRun.h"
#include "support/ChildProcess.h"
#include "support/ConsoleCapture.h"
#include "support/Scratch.h"
#include "support/SpectrumFixture.h"

namespace {

const char* const Foreign = "Error: data of file X.OCT not created with TAMRIX.EXE -> file ignored";
const char* const Structure = "Error: incorrect data structure -> file X.OCT ignored";
const char* const PrintFile = "LYRA0001.PRT";
constexpr size_t PrintFileSize = 153892;  // a 640 x 480 screen dump

struct HostileCase {
  const char* Name;
  std::function<std::string()> Make;  // the file X.OCT
  std::vector<const char*> Says;      // lines stdout must hold
  bool Accepted;                      // the header passes
  int LoadBeeps;                      // beeps of F1 then F10, or -1 when they do not matter
};

// gtest names a failing case by this rather than by its bytes.
void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.Name;
}

std::vector<std::string> Falling(Kind kind) {
  std::vector<std::string> lines = TypicalLines(kind);
  return {lines.rbegin(), lines.rend()};
}

std::string WithLines(Kind kind, int count) {
  std::string text = SpectrumHeader(kind);
  for (int i = 0; i < count; ++i) text += "1000\t" + std::to_string(i % 90) + "\t0\r\n";
  return text;
}

const std::vector<HostileCase>& Cases() {
  using K = Kind;
  static const std::vector<HostileCase> cases = {
      {"BinaryGarbage", [] { return GarbageBytes(65536, 1); }, {Foreign}, false, 0},
      {"NulBytes", [] { return std::string(4096, '\0'); }, {Foreign, Structure}, false, 0},
      // A comparison that stops at a NUL would take this for the signature.
      {"NulAfterSignature",
       [] {
         std::string text = SpectrumText(K::Autopower, TypicalLines(K::Autopower));
         return text.insert(text.find("\r\n"), std::string("\0tail", 5));
       },
       {Foreign},
       false,
       0},
      {"NulInFields",
       [] {
         return SpectrumText(K::Autopower, {std::string("20\0\t1\t2", 7),
                                            std::string("25\t1\t2\0", 7), "31.5\t1\t2"});
       },
       {},
       true,
       2},
      {"TenMegabytesNoLineEnd",
       [] { return std::string(10 << 20, 'A'); },
       {Foreign, Structure},
       false,
       0},
      // The one data line is cut at 255 digits: no tab, so frequency and
      // level are empty fields and the phase holds the digits.
      {"TenMegabyteDataLine",
       [] { return SpectrumHeader(K::Autopower) + std::string(10 << 20, '7'); },
       {},
       true,
       2},
      {"MillionDataLines", [] { return WithLines(K::Autopower, 1000000); }, {}, true, 1},
      {"FullCapacity", [] { return WithLines(K::Impedance, 278); }, {}, true, 0},
      {"OneLineBeyondCapacity", [] { return WithLines(K::Impedance, 279); }, {}, true, 1},
      {"HeaderOnly", [] { return SpectrumHeader(K::Impedance); }, {}, true, 0},
      {"CarriageReturnsOnly",
       [] { return SpectrumText(K::Autopower, TypicalLines(K::Autopower), "\r"); },
       {},
       true,
       0},
      {"LineFeedsOnly",
       [] { return SpectrumText(K::Autopower, TypicalLines(K::Autopower), "\n"); },
       {Foreign, Structure},
       false,
       0},
      {"NumbersOutOfRange",
       [] {
         return SpectrumText(K::Autopower, {"1e999\t1\t1", "20\t1e400\t1", "25\t1\t-1e309"});
       },
       {},
       true,
       3},
      {"NumbersBelowTheRange",
       [] {
         return SpectrumText(K::Autopower, {"1e-400\t1e-400\t1E-999", "20\t4.9e-324\t1"});
       },
       {},
       true,
       -1},
      {"NotANumber",
       [] {
         return SpectrumText(K::Impedance,
                             {"nan\tinf\t-inf", "NaN\tInfinity\t+INF", "0x10\t1\t1", "20\t1,5\t1"});
       },
       {},
       true,
       8},
      {"HugeLevels",
       [] { return SpectrumText(K::Autopower, LinesWithLevel("1e300")); },
       {},
       true,
       0},
      {"HugeNegativeLevels",
       [] { return SpectrumText(K::Autopower, LinesWithLevel("-1e300")); },
       {},
       true,
       0},
      {"HugeImpedances",
       [] { return SpectrumText(K::Impedance, LinesWithLevel("1e300")); },
       {},
       true,
       0},
      {"TinyImpedances",
       [] { return SpectrumText(K::Impedance, LinesWithLevel("1e-300")); },
       {},
       true,
       0},
      {"NegativeImpedances",
       [] { return SpectrumText(K::Impedance, LinesWithLevel("-40")); },
       {},
       true,
       0},
      {"AllLevelsEqual",
       [] { return SpectrumText(K::Autopower, LinesWithLevel("42")); },
       {},
       true,
       0},
      {"AllImpedancesEqual",
       [] { return SpectrumText(K::Impedance, LinesWithLevel("8")); },
       {},
       true,
       0},
      {"ZeroAndNegativeFrequencies",
       [] {
         return SpectrumText(K::Impedance, {"0\t8\t0", "-20\t30\t10", "-1e300\t8\t0", "0\t0\t0",
                                            "1e300\t8\t0", "1e-300\t9\t0"});
       },
       {},
       true,
       0},
      {"FallingFrequencies",
       [] { return SpectrumText(K::Impedance, Falling(K::Impedance)); },
       {},
       true,
       0},
      {"OnePoint", [] { return SpectrumText(K::Impedance, {"50\t40\t0"}); }, {}, true, 0},
      {"HugePhases",
       [] {
         return SpectrumText(K::Autopower, {"20\t1\t1e300", "40\t1\t-1e300", "80\t1\t0"});
       },
       {},
       true,
       0},
  };
  return cases;
}

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

// The header check's verdict and the beeps of loading, from F1 and F10.
TEST_P(HostileFile, LoadsWithTheRightMessagesAndBeeps) {
  const HostileCase& c = GetParam();
  ScratchDirectory dir;
  WriteFileText(dir.File("X.OCT"), c.Make());
  ViewerRun run = RunViewer(dir, {"X.OCT"}, LoadAndQuit());
  ASSERT_TRUE(EndedSoundly(run));
  EXPECT_EQ(run.Result.ExitCode, 0) << run.Result.Err;
  for (const char* line : c.Says) EXPECT_NE(run.Result.Out.find(line), std::string::npos) << line;
  EXPECT_EQ(run.Result.Out.find(" ignored") == std::string::npos, c.Accepted) << run.Result.Out;
  if (c.LoadBeeps >= 0) {
    EXPECT_EQ(CountBeeps(run.Result.Out), c.LoadBeeps);
  }
}

// Every command on the file, a hardcopy into a print file included.
TEST_P(HostileFile, SurvivesEveryCommand) {
  const HostileCase& c = GetParam();
  ScratchDirectory dir;
  WriteFileText(dir.File("X.OCT"), c.Make());
  ViewerRun run = RunViewer(dir, {"-p1", "X.OCT"}, EveryCommand(), {PrintFile});
  ASSERT_TRUE(EndedSoundly(run));
  EXPECT_EQ(run.Result.ExitCode, 0) << run.Result.Err;
  struct stat info {};
  ASSERT_EQ(stat(dir.File(PrintFile).c_str(), &info), 0) << "no print file";
  EXPECT_EQ(static_cast<size_t>(info.st_size), PrintFileSize);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFile, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& tested) {
                           return std::string(tested.param.Name);
                         });

// A small good file, and a Ctrl-Z put in front of each of its bytes in turn:
// the file ends there. The header passes exactly when all 11 header lines
// are whole, and the one data line the Ctrl-Z cuts can beep at most twice.
TEST(HostileCtrlZ, AtEveryPosition) {
  const std::string text =
      FixtureFile({"20\t71.5\t-12.5", "25\t73.25\t-9"}, {.Title = "T", .Notes = false});
  const size_t headerEnd = text.find("\xF8]") + 2;  // the CR that ends line 11
  std::vector<ViewerRun> runs(text.size() + 1);
  auto runOne = [&](size_t at) {
    ScratchDirectory dir;
    std::string cut = text;
    cut.insert(at, 1, '\x1a');
    WriteFileText(dir.File("X.OCT"), cut);
    runs[at] = RunViewer(dir, {"X.OCT"}, LoadAndQuit(), {}, 60);
  };
  // Several at a time: each run is short, there are a few hundred of them.
  const size_t parallel = 4;
  for (size_t first = 0; first <= text.size(); first += parallel) {
    std::vector<std::thread> batch;
    for (size_t at = first; at < first + parallel && at <= text.size(); ++at) {
      batch.emplace_back(runOne, at);
    }
    for (std::thread& t : batch) t.join();
  }
  for (size_t at = 0; at <= text.size(); ++at) {
    SCOPED_TRACE("Ctrl-Z before byte " + std::to_string(at));
    const ViewerRun& run = runs[at];
    ASSERT_TRUE(EndedSoundly(run));
    EXPECT_EQ(run.Result.ExitCode, 0);
    bool accepted = run.Result.Out.find(" ignored") == std::string::npos;
    EXPECT_EQ(accepted, at >= headerEnd) << run.Result.Out;
    int beeps = CountBeeps(run.Result.Out);
    bool atLineStart = at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
    if (atLineStart) {
      EXPECT_EQ(beeps, 0);
    } else {
      EXPECT_LE(beeps, 2);
    }
  }
}

// Names that are not files: refused as invalid names, at once.
TEST(HostileName, DirectoryOrFifoIsNoValidFileName) {
  const char* const refused = "Error: X.OCT is no valid filename -> file ignored! Correct usage:";
  for (bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "directory");
    ScratchDirectory dir;
    ASSERT_EQ(
        fifo ? mkfifo(dir.File("X.OCT").c_str(), 0644) : mkdir(dir.File("X.OCT").c_str(), 0755), 0);
    ViewerRun run = RunViewer(dir, {"X.OCT"}, LoadAndQuit(), {}, 20);
    ASSERT_TRUE(EndedSoundly(run));
    EXPECT_EQ(run.Result.ExitCode, 255);
    EXPECT_NE(run.Result.Out.find(refused), std::string::npos) << run.Result.Out;
    EXPECT_EQ(run.Result.Out.find("no filename given"), std::string::npos);
  }
}

// A parameter longer than a name can be, and far too many of them: the
// text limits hold, only six names are examined.
TEST(HostileName, OverlongAndCountlessParameters) {
  ScratchDirectory dir;
  std::string deep;
  for (int i = 0; i < 100; ++i) {
    deep += "d/";
    ASSERT_EQ(mkdir(dir.File(deep).c_str(), 0755), 0);
  }
  WriteFileText(dir.File(deep + "X.OCT"),
                SpectrumText(Kind::Autopower, TypicalLines(Kind::Autopower)));
  ViewerRun overlong = RunViewer(dir, {deep + "X.OCT"}, EveryCommand(), {}, 60);
  ASSERT_TRUE(EndedSoundly(overlong));
  EXPECT_TRUE(overlong.Result.ExitCode == 0 || overlong.Result.ExitCode == 255)
      << overlong.Result.ExitCode;

  WriteFileText(dir.File("X.OCT"), SpectrumText(Kind::Autopower, TypicalLines(Kind::Autopower)));
  std::vector<std::string> many(5000, "X.OCT");
  ViewerRun countless = RunViewer(dir, many, EveryCommand(), {}, 60);
  ASSERT_TRUE(EndedSoundly(countless));
  EXPECT_EQ(countless.Result.ExitCode, 0);
  EXPECT_NE(
      countless.Result.Out.find("Error: too many arguments passed over, only 6 files accepted!"),
      std::string::npos);
}

// The file passes at start-up and is gone when F1 loads it: run-time error 2.
TEST(HostileVanishing, FileDeletedBeforeLoadIsRuntimeError2) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "keys from a terminal" : "keys from a pipe");
    ScratchDirectory dir;
    WriteFileText(dir.File("X.OCT"), SpectrumText(Kind::Autopower, TypicalLines(Kind::Autopower)));
    InputStep unlinkThenF1;
    bool waited = false;
    unlinkThenF1.Action = [&](pid_t child, int) {
      waited = WaitForKeyRead(child);
      unlink(dir.File("X.OCT").c_str());
    };
    // An xterm's F1 on a terminal, the PC encoding on a pipe.
    unlinkThenF1.Bytes = terminal ? "\x1bOP" : ExtendedKey(59);
    ViewerRun run = RunViewerSteps(dir, {"X.OCT"}, {unlinkThenF1}, {}, terminal, 60);
    EXPECT_TRUE(waited) << "lyraplot never waited for a key";
    run.DirChanges.clear();  // the test removed the file itself
    ASSERT_TRUE(EndedSoundly(run));
    EXPECT_EQ(run.Result.ExitCode, 2);
    EXPECT_NE(run.Result.Err.find("Runtime error 2"), std::string::npos) << run.Result.Err;
    if (terminal) {
      EXPECT_TRUE(run.Result.TerminalRestored) << run.Result.TerminalDiff;
    }
  }
}

}  // namespace
