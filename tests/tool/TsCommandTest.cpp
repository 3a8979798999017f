// lyratool ts end to end: the real binary on small impedance files.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/Scratch.h"

namespace {

struct ToolRun {
  int Status;
  std::string Out;
  std::string Err;
};

class TsCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(Dir.empty()); }

  // An impedance file (or, with autopower true, an autopower file).
  void WriteSpectrum(const std::string& name, const std::string& title,
                     const std::vector<std::pair<double, double>>& points, bool autopower = false) {
    std::string text = "#This file contains data created by TAMRIX.EXE\r\nTitle " + title +
                       "\r\na\r\nb\r\nc\r\nResult type ";
    text += autopower ? "Autopower Spectrum [dB]" : "Impedance Spectrum [Ohm]";
    text += "\r\nd\r\ne\r\nf\r\ng\r\n";
    text +=
        autopower ? "F [Hz]\tAmpl [dB]\tPhase [\xF8]\r\n" : "F [Hz]\tImp [Ohm]\tPhase [\xF8]\r\n";
    for (auto [f, z] : points) {
      char line[64];
      std::snprintf(line, sizeof line, "%.17g\t%.17g\t0\r\n", f, z);
      text += line;
    }
    Scratch.Write(name, text);
  }

  // The hand-worked curve of the analysis tests: 10 ... 70 Hz.
  void WriteHandMade(const std::string& name, const std::string& title) {
    WriteSpectrum(name, title, {{10, 6}, {20, 8}, {30, 20}, {40, 54}, {50, 20}, {60, 9}, {70, 10}});
  }

  ToolRun Tool(const std::string& arguments) {
    std::string command =
        "cd '" + Dir + "' && '" LYRATOOL_BIN "' ts " + arguments + " >out.txt 2>err.txt </dev/null";
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileText(Dir + "/out.txt"),
            ReadFileText(Dir + "/err.txt")};
  }

  ScratchDirectory Scratch{"lyra-ts"};
  const std::string& Dir = Scratch.Path;
};

TEST_F(TsCommandTest, TableOfCompleteFiles) {
  WriteHandMade("A.OCT", "Hand made 8 \xEA");
  WriteSpectrum("B.OCT", "Second", {{20, 4}, {45, 8}, {100, 16}, {180, 8}, {400, 4}});
  ToolRun run = Tool("A.OCT B.OCT");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  // Titles in UTF-8 first, then one column per file in the panel's decimals.
  EXPECT_EQ(run.Out,
            "A.OCT: Hand made 8 \xCE\xA9\n"
            "B.OCT: Second\n"
            "\n"
            "                A.OCT      B.OCT\n"
            "Fmax Hz          40.0      100.0\n"
            "Zmax ohm         54.0       16.0\n"
            "Fmin Hz          10.0       20.0\n"
            "Zmin ohm          6.0        4.0\n"
            "Rdc  ohm         6.00       4.00\n"
            "Z3dB ohm         18.0        8.0\n"
            "Flow Hz          28.3       45.0\n"
            "Fup  Hz          51.8      180.0\n"
            "Err  %            4.2       10.0\n"
            "Qmec            5.110      1.481\n"
            "Qele            0.639      0.494\n"
            "Qtot            0.568      0.370\n"
            "Cls  uF        423.56     196.49\n"
            "Rls  ohm        48.00      12.00\n"
            "Lls  mH         37.38      12.89\n"
            "Lvc  mH         18.19       0.00\n");
}

TEST_F(TsCommandTest, JsonWithIncompleteAndRefusedFiles) {
  WriteHandMade("A.OCT", "Say \"hi\"\t\xE6");
  WriteSpectrum("NOLOW.OCT", "No crossing below", {{10, 30}, {20, 40}, {30, 50}, {40, 5}, {50, 4}});
  WriteSpectrum("AUTO.OCT", "Levels", {{10, 70}, {20, 80}}, true);
  Scratch.Write("TEXT.OCT", "just some text\r\n");
  ToolRun run = Tool("--json A.OCT NOLOW.OCT AUTO.OCT TEXT.OCT MISSING.OCT");
  EXPECT_EQ(run.Status, 1);
  // Full precision: each number is the shortest text of the double computed.
  EXPECT_EQ(
      run.Out,
      "[\n"
      "  {\"file\": \"A.OCT\", \"title\": \"Say \\\"hi\\\"\\u0009\\u00B5\", \"complete\": true, "
      "\"Fmax\": 40, \"Zmax\": 54, \"Fmin\": 10, \"Zmin\": 6, \"Rdc\": 6, \"Z3dB\": 18, "
      "\"Flow\": 28.333333333333336, \"Fup\": 51.81818181818182, \"Err\": 0.04207848110419987, "
      "\"Qmec\": 5.109677419354838, \"Qele\": 0.6387096774193548, \"Qtot\": 0.5677419354838709, "
      "\"Cls\": 423.55750984133437, \"Rls\": 48, \"Lls\": 37.377297241278455, "
      "\"Lvc\": 18.189136353359466},\n"
      "  {\"file\": \"NOLOW.OCT\", \"title\": \"No crossing below\", \"complete\": false, "
      "\"Fmax\": 30, \"Zmax\": 50, \"Fmin\": 50, \"Zmin\": 4, \"Rdc\": 4, "
      "\"Z3dB\": 14.142135623730951, \"Flow\": null, \"Fup\": 37.96841430583757, "
      "\"Err\": null, \"Qmec\": null, \"Qele\": null, \"Qtot\": null, \"Cls\": null, "
      "\"Rls\": null, \"Lls\": null, \"Lvc\": null}\n"
      "]\n");
  for (const char* said :
       {"NOLOW.OCT: no -3 dB frequency below the resonance", "AUTO.OCT: not an impedance spectrum",
        "TEXT.OCT: Error: data of file TEXT.OCT not created with TAMRIX.EXE",
        "TEXT.OCT: Error: incorrect data structure -> file TEXT.OCT ignored",
        "MISSING.OCT: No such file or directory"}) {
    EXPECT_NE(run.Err.find(said), std::string::npos) << said << "\nin:\n" << run.Err;
  }
  EXPECT_EQ(run.Err.find("Press any key"), std::string::npos);
}

TEST_F(TsCommandTest, CsvRowsQuotedAsNeeded) {
  WriteHandMade("A.OCT", "Woofer, \"free air\"");
  WriteSpectrum("FLAT.OCT", "flat", {{10, 1}, {20, 5}, {30, 5}, {40, 1}});
  ToolRun run = Tool("--csv A.OCT FLAT.OCT");
  EXPECT_EQ(run.Status, 1);  // the flat top has no resonance peak
  EXPECT_NE(run.Err.find("FLAT.OCT: no resonance peak"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out,
            "file,title,complete,Fmax,Zmax,Fmin,Zmin,Rdc,Z3dB,Flow,Fup,Err,Qmec,Qele,Qtot,Cls,Rls,"
            "Lls,Lvc\r\n"
            "A.OCT,\"Woofer, \"\"free air\"\"\",true,40,54,10,6,6,18,28.333333333333336,"
            "51.81818181818182,0.04207848110419987,5.109677419354838,0.6387096774193548,"
            "0.5677419354838709,423.55750984133437,48,37.377297241278455,18.189136353359466\r\n"
            "FLAT.OCT,flat,false,,,,,,,,,,,,,,,,\r\n");
}

TEST_F(TsCommandTest, UsageAndExitStatus) {
  const struct {
    const char* Arguments;
    int Status;
    bool UsageOnStdout;
  } cases[] = {
      {"", 2, false},      {"--bogus A.OCT", 2, false}, {"--json --csv A.OCT", 2, false},
      {"--help", 0, true}, {"--json", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments);
    ToolRun run = Tool(c.Arguments);
    EXPECT_EQ(run.Status, c.Status);
    const std::string& usage = c.UsageOnStdout ? run.Out : run.Err;
    EXPECT_NE(usage.find("usage: lyratool ts"), std::string::npos);
  }
}

// More data lines than the viewer holds: the analysis runs on the first 278
// points, and the rest is said to be left out, not miscounted as a field
// that is no number.
TEST_F(TsCommandTest, LinesBeyondTheCapacityAreSaid) {
  std::vector<std::pair<double, double>> points;
  for (int k = 0; k < 300; ++k) points.push_back({10.0 + k, k == 20 ? 40.0 : 8.0});
  WriteSpectrum("LONG.OCT", "long", points);
  ToolRun run = Tool("LONG.OCT");
  EXPECT_NE(run.Err.find("LONG.OCT: lines beyond the 278 points the viewer reads ignored"),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(run.Err.find("not a number"), std::string::npos) << run.Err;
}

}  // namespace
