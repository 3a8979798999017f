// The example files: each one passes the header check and loads without a
// beep, and the generator in tools/ still makes exactly these bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/CheckSpectrumHeader.h"
#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "platform/TextFile.h"
#include "spectrum/LoadSpectrumData.h"
#include "state/ProgramState.h"
#include "support/ConsoleCapture.h"
#include "support/RunLyraplot.h"
#include "support/Scratch.h"

namespace {

// Both tests read this directory: one sends each file through the header check and then the loader
// in slot 1, the other compares the files with fresh generator output.
const std::string ExamplesDir = std::string(LYRA_SOURCE_DIR) + "/examples";

// The match is case-sensitive, so a file ending in ".oct" is left out and shows up as a wrong
// count. Names keep the order DirEntries gives.
std::vector<std::string> ExampleNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const std::string& name : DirEntries(dir)) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".OCT") names.push_back(name);
  }
  return names;
}

TEST(ExamplesFiles, EveryExampleLoadsWithoutABeep) {
  const std::vector<std::string> names = ExampleNames(ExamplesDir);
  // A fixed count keeps an empty listing from passing the loop unnoticed; adding an example means
  // changing it.
  ASSERT_EQ(names.size(), 6u);
  int impedanceFiles = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The names are what the legend shows whole: upper case, 8.3.
    EXPECT_LE(name.size(), 12u);
    EXPECT_EQ(name, [&] {
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return upper;
    }());

    // The slots are global, so the previous file's flags must not carry over.
    ResetProgramState();
    ConsoleCapture console;
    SetKeyScript("");
    std::string path = ExamplesDir + "/" + name;
    SpectrumSlot& slot = State.Slots[1];
    slot.FileName.Assign(name);
    slot.OpenPath = path.c_str();
    State.FileCount = 1;
    CheckSpectrumHeader(1);
    // The header check can leave the file open; it is closed before the loader runs.
    if (State.SpectrumFile.IsOpen) CloseTextFile(State.SpectrumFile);
    EXPECT_FALSE(slot.Rejected);
    EXPECT_FALSE(slot.Title.Empty());
    // Exactly one of the two kinds must be set.
    EXPECT_NE(slot.IsAutopower, slot.IsImpedance);
    impedanceFiles += slot.IsImpedance;
    LoadSpectrumData(1);
    EXPECT_TRUE(slot.Loaded);
    EXPECT_EQ(console.Text(), "");  // no line, no beep

    // 1/24 octave bands from 10 Hz to 20 kHz, rising.
    const int points = slot.LineCount - HeaderLines;
    EXPECT_EQ(points, 265);
    EXPECT_DOUBLE_EQ(slot.Frequency[0], 10);
    // The step is 10^(1/80), not 2^(1/24): the last index, 264, gives 10 * 10^(264/80) = 19952.62,
    // where octave steps would reach 20480.
    EXPECT_NEAR(slot.Frequency[points - 1], 19952.62, 0.005);
    for (int k = 1; k < points; ++k) {
      // A repeated band (ratio 1) or a skipped one (about 1.059) falls outside this tolerance.
      EXPECT_NEAR(slot.Frequency[k] / slot.Frequency[k - 1], 1.0292, 0.002) << k;
      EXPECT_GT(slot.Level[k], slot.IsImpedance ? 0.0 : -20.0) << k;
      EXPECT_LE(std::abs(slot.Phase[k]), 180.0) << k;
    }
  }
  EXPECT_EQ(impedanceFiles, 3);
}

TEST(ExamplesFiles, TheGeneratorMakesTheCommittedFiles) {
  if (FindProgram("python3").empty()) GTEST_SKIP() << "no python3";
  ScratchDirectory scratch("lyraexamples");
  ASSERT_FALSE(scratch.Path.empty());
  const std::string& dir = scratch.Path;
  ASSERT_EQ(RunShell("python3 " LYRA_SOURCE_DIR "/tools/make_examples.py " + dir).Status, 0);
  // The loop below visits only committed names, so this line catches extra generated files.
  EXPECT_EQ(ExampleNames(dir), ExampleNames(ExamplesDir));
  for (const std::string& name : ExampleNames(ExamplesDir))
    EXPECT_EQ(ReadFileText(dir + "/" + name), ReadFileText(ExamplesDir + "/" + name)) << name;
}

}  // namespace
