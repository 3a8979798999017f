#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/TextFile.h"
#include "support/Scratch.h"

namespace {

struct LineCase {
  const char* Label;
  std::string Bytes;
  std::vector<std::string> Lines;  // what is read while the file is not at its end
};

std::vector<LineCase> LineCases() {
  std::string x300(300, 'x');
  std::string x255(255, 'x');
  // A CR as the last byte of the reader's first buffer, its LF the first of the next.
  std::string boundary = std::string(4095, 'a') + "\r\nb";
  return {
      {"empty file", "", {}},
      {"no line end", "abc", {"abc"}},
      {"CR at the very end", "abc\r", {"abc"}},
      {"CR LF", "abc\r\n", {"abc"}},
      {"mixed line ends", "a\rb\r\nc", {"a", "b", "c"}},
      {"lone LF is a character", "a\nb\r", {"a\nb"}},
      {"LF only after CR LF", "a\r\n\n", {"a", "\n"}},
      {"empty lines", "a\r\r\nb\r\n\r\n", {"a", "", "b", ""}},
      {"lone CR and lone CR LF", "\r", {""}},
      {"Ctrl-Z inside a line",
       "ab\x1a"
       "cd\r\nef\r",
       {"ab"}},
      {"Ctrl-Z after the last line end", "ab\r\n\x1a\r\nmore", {"ab"}},
      {"Ctrl-Z first",
       "\x1a"
       "abc",
       {}},
      {"long line cut at 255", x300 + "\r\ny", {x255, "y"}},
      {"long line without end", x300, {x255}},
      {"long line cut by Ctrl-Z", x300 + "\x1a", {x255}},
      {"NUL bytes are characters",
       std::string("a\0b\r\n\0", 6),
       {std::string("a\0b", 3), std::string(1, '\0')}},
      {"CR LF across buffers", boundary, {std::string(255, 'a'), "b"}},
  };
}

std::vector<std::string> ReadAll(TextFile& file) {
  std::vector<std::string> lines;
  ShortText line;
  while (!TextFileAtEnd(file) && lines.size() < 100) {
    ReadTextLine(file, line);
    lines.emplace_back(line.View());
  }
  // Past the end: empty lines, still at the end, no error.
  for (int i = 0; i < 3; ++i) {
    line.Assign("stale");
    ReadTextLine(file, line);
    EXPECT_TRUE(line.Empty());
    EXPECT_TRUE(TextFileAtEnd(file));
  }
  return lines;
}

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(Dir.empty()); }
  std::string Write(const std::string& name, const std::string& bytes) {
    return Scratch.Write(name, bytes);
  }
  ScratchDirectory Scratch{"lyra-textfile"};
  const std::string& Dir = Scratch.Path;
};

TEST(TextFile, LinesFromMemoryFollowTheFileConventions) {
  for (const LineCase& c : LineCases()) {
    TextFile file;
    OpenTextMemory(file, reinterpret_cast<const uint8_t*>(c.Bytes.data()), c.Bytes.size());
    EXPECT_EQ(ReadAll(file), c.Lines) << c.Label;
    CloseTextFile(file);
  }
}

using TextFileOnDisk = ScratchDir;

TEST_F(TextFileOnDisk, LinesFromAFileAreTheSameAsFromMemory) {
  for (const LineCase& c : LineCases()) {
    std::string path = Write("A.OCT", c.Bytes);
    TextFile file;
    ASSERT_EQ(OpenTextFile(file, path.c_str()), 0) << c.Label;
    EXPECT_EQ(ReadAll(file), c.Lines) << c.Label;
    CloseTextFile(file);
    EXPECT_FALSE(file.IsOpen);
    CloseTextFile(file);  // a second close is harmless
  }
}

TEST_F(TextFileOnDisk, NamesThatAreNoRegularFileAreRefusedWithDosNumbers) {
  Write("plain", "x");
  std::string fifo = Dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string Path;
    int16_t Expected;
  } cases[] = {
      {Dir + "/missing.OCT", 2},
      {Dir + "/plain/below.OCT", 3},  // a file used as a directory
      {Dir, 5},                       // a directory
      {fifo, 5},                      // must not wait for a writer
      {"/dev/null", 5},               // a device
  };
  for (const Case& c : cases) {
    TextFile file;
    EXPECT_EQ(OpenTextFile(file, c.Path.c_str()), c.Expected) << c.Path;
    EXPECT_FALSE(file.IsOpen) << c.Path;
  }
  if (geteuid() != 0) {  // root reads anything
    std::string locked = Write("locked.OCT", "x");
    chmod(locked.c_str(), 0);
    TextFile file;
    EXPECT_EQ(OpenTextFile(file, locked.c_str()), 5);
  }
}

void ReadAfterClose() {
  static const uint8_t bytes[] = {'a', '\r'};
  TextFile file;
  OpenTextMemory(file, bytes, sizeof bytes);
  file.Name.Assign("A.OCT");
  CloseTextFile(file);
  ShortText line;
  ReadTextLine(file, line);
}

TEST(TextFileDeathTest, ReadingAClosedFileIsFatal) {
  EXPECT_EXIT(ReadAfterClose(), ::testing::ExitedWithCode(103),
              "Runtime error 103: cannot read A.OCT");
}

}  // namespace
