#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/ByteFile.h"
#include "support/Scratch.h"

namespace {

class ByteFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(Dir.empty()); }
  ScratchDirectory Scratch{"lyra-bytefile"};
  const std::string& Dir = Scratch.Path;
};

TEST_F(ByteFileTest, CreatesOnlyNamesThatAreFree) {
  std::string path = Dir + "/LYRA0001.PRT";
  ByteFile first;
  ASSERT_EQ(CreateByteFileExclusive(first, path.c_str()), 0);
  WriteBytes(first, reinterpret_cast<const uint8_t*>("new"), 3);
  ByteFile second;
  EXPECT_EQ(CreateByteFileExclusive(second, path.c_str()), -1);
  CloseByteFile(first);
  EXPECT_EQ(ReadFileText(path), "new");

  // A symbolic link, even one that points nowhere, takes the name too.
  std::string link = Dir + "/LYRA0002.PRT";
  ASSERT_EQ(symlink((Dir + "/elsewhere").c_str(), link.c_str()), 0);
  ByteFile third;
  EXPECT_EQ(CreateByteFileExclusive(third, link.c_str()), -1);
  EXPECT_NE(access((Dir + "/elsewhere").c_str(), F_OK), 0);
}

TEST_F(ByteFileTest, BytesArriveInOrderAcrossTheBuffer) {
  std::string path = Dir + "/out.bin";
  std::string expected;
  for (int i = 0; i < 100000; ++i) expected += static_cast<char>((i * 7) % 251);
  ByteFile file;
  ASSERT_EQ(CreateByteFileExclusive(file, path.c_str()), 0);
  // Single bytes, pieces that straddle the buffer's end, and one larger than it.
  size_t pos = 0;
  for (size_t piece : {size_t{1}, size_t{1}, size_t{16381}, size_t{5}, size_t{40000}, size_t{3}}) {
    WriteBytes(file, reinterpret_cast<const uint8_t*>(expected.data() + pos), piece);
    pos += piece;
  }
  while (pos < expected.size()) {
    WriteBytes(file, reinterpret_cast<const uint8_t*>(expected.data() + pos), 1);
    ++pos;
  }
  CloseByteFile(file);
  CloseByteFile(file);  // closing a closed file is harmless
  EXPECT_EQ(ReadFileText(path), expected);
}

void WriteToFullDevice(size_t count, bool close) {
  ByteFile file;
  file.Fd = open("/dev/full", O_WRONLY);
  file.Name.Assign("LYRA0007.PRT");
  static uint8_t bytes[40000];
  WriteBytes(file, bytes, count);
  if (close) CloseByteFile(file);
  std::exit(0);
}

void CreateIn(const std::string& path) {
  ByteFile file;
  CreateByteFileExclusive(file, path.c_str());
  std::exit(0);
}

TEST_F(ByteFileTest, FailuresAreFatalWithTheirDosNumber) {
  // A full disk is a disk write error, whether the buffer fills up or the
  // rest goes out at the close.
  EXPECT_EXIT(WriteToFullDevice(40000, false), ::testing::ExitedWithCode(101),
              "Runtime error 101: cannot write LYRA0007.PRT");
  EXPECT_EXIT(WriteToFullDevice(10, true), ::testing::ExitedWithCode(101),
              "Runtime error 101: cannot write LYRA0007.PRT");
  EXPECT_EXIT(CreateIn(Dir + "/missing/LYRA0001.PRT"), ::testing::ExitedWithCode(2),
              "Runtime error 2: cannot create .*missing/LYRA0001.PRT");
  if (geteuid() != 0) {
    chmod(Dir.c_str(), 0500);
    EXPECT_EXIT(CreateIn(Dir + "/LYRA0001.PRT"), ::testing::ExitedWithCode(5),
                "Runtime error 5: cannot create");
    chmod(Dir.c_str(), 0700);
  }
}

}  // namespace
