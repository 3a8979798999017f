// Which print file a dump makes: the count of matching entries plus one, and
// never a file that already exists.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "HardcopyTestSupport.h"
#include "hardcopy/DumpScreen.h"
#include "hardcopy/PrinterCommands.h"
#include "platform/DiskServices.h"

static void MakeFile(const char* name, const char* content = "") {
  ASSERT_TRUE(WriteFileText(name, content)) << name;
}

// Opens a print job in file mode and closes it again.
static std::string NextPrintFile() {
  JobPrinterType = 1;
  JobPrintMode = 1;
  OpenPrintJob(4);
  CloseByteFile(PrintFile);
  return PrintFileName.CString();
}

TEST(PrintFileName, PatternMatchesLikeTheDiskOperatingSystem) {
  const struct {
    const char* Name;
    bool Matches;
  } cases[] = {
      {"LYRA0001.PRT", true},
      {"lyra0042.prt", true},
      {"LyRaABCD.pRt", true},
      {"LYRA1.PRT", true},
      {"LYRA.PRT", true},
      {"LYRA0001.PR", false},
      {"LYRA00001.PRT", false},
      {"LYRA0001.PRTX", false},
      {"LYRA0001", false},
      {"XLYRA001.PRT", false},
      {"LYRA0001.PRT.bak", false},
      {"LYR0001.PRT", false},
      {".", false},
      {"..", false},
      {"LYRA0001.TXT", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.Name, "LYRA????.PRT"), c.Matches) << c.Name;
  }
}

TEST(PrintFileName, FirstFileInAnEmptyDirectoryIsNumberOne) {
  WorkingScratchDirectory scratch;
  EXPECT_EQ(NextPrintFile(), "LYRA0001.PRT");
  EXPECT_TRUE(FileExists("LYRA0001.PRT"));
  EXPECT_EQ(NextPrintFile(), "LYRA0002.PRT");
}

TEST(PrintFileName, EntriesOfEveryKindCount) {
  WorkingScratchDirectory scratch;
  MakeFile("LYRA0001.PRT");
  ASSERT_EQ(mkdir("LYRA0002.PRT", 0755), 0);
  MakeFile("lyra0003.prt");
  MakeFile("LYRA0003.TXT");
  MakeFile("NOTES.PRT");
  ASSERT_EQ(symlink("nowhere", "LYRAlink.PRT"), 0);
  EXPECT_EQ(CountMatchingEntries("LYRA????.PRT"), 4);
  EXPECT_EQ(NextPrintFile(), "LYRA0005.PRT");
}

TEST(PrintFileName, TakenNameIsSkippedNeverReplaced) {
  WorkingScratchDirectory scratch;
  // After LYRA0001.PRT was removed, the count points at the existing 0002.
  MakeFile("LYRA0002.PRT", "kept");
  MakeFile("LYRA0003.PRT", "kept too");
  EXPECT_EQ(NextPrintFile(), "LYRA0004.PRT");
  EXPECT_EQ(ReadFileBytes("LYRA0002.PRT").size(), 4u);
  EXPECT_EQ(ReadFileBytes("LYRA0003.PRT").size(), 8u);
  // The job start went into the new file alone.
  EXPECT_EQ(ReadFileBytes("LYRA0004.PRT"), (std::vector<uint8_t>{27, 64, 27, 108, 4, 27, 51, 24}));
}

TEST(PrintFileName, WhenNoNameIsFreeUpTo9999AGapBelowTheCountIsUsed) {
  WorkingScratchDirectory scratch;
  char name[16];
  for (int i = 1; i <= 9999; ++i) {
    if (i == 500) continue;
    std::snprintf(name, sizeof name, "LYRA%04d.PRT", i);
    int fd = open(name, O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  // 9998 entries: the first guess, LYRA9999.PRT, is taken, and so is every
  // number above it there is.
  EXPECT_EQ(NextPrintFile(), "LYRA0500.PRT");
  EXPECT_EQ(ReadFileBytes("LYRA0500.PRT").size(), 8u);
  EXPECT_EQ(ReadFileBytes("LYRA9999.PRT").size(), 0u);
}

TEST(PrintFileNameDeathTest, NoNameLeftAfterNumber9999StopsTheProgram) {
  WorkingScratchDirectory scratch;
  char name[16];
  for (int i = 1; i <= 9999; ++i) {
    std::snprintf(name, sizeof name, "LYRA%04d.PRT", i);
    int fd = open(name, O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  EXPECT_EXIT(NextPrintFile(), testing::ExitedWithCode(5),
              "Runtime error 5: no free print file name up to LYRA9999.PRT");
  EXPECT_FALSE(FileExists("LYRA10000.PRT"));
}

TEST(DiskServices, FreeSpaceOfTheCurrentDirectoryIsAPositive32BitNumber) {
  WorkingScratchDirectory scratch;
  const int32_t free = CurrentDiskFree();
  EXPECT_GT(free, 0);
  SetDiskFreeForTesting([]() -> int32_t { return -1; });
  EXPECT_EQ(CurrentDiskFree(), -1);
  SetDiskFreeForTesting(nullptr);
}

TEST(PrinterPort, MissingPrinterReadsAsNotReady) {
  if (FileExists("/dev/lp0") || FileExists("/dev/usb/lp0")) GTEST_SKIP() << "a printer exists";
  EXPECT_EQ(ReadPrinterStatus(), 0);
}
