#include <gtest/gtest.h>

#include <cerrno>

#include "platform/Platform.h"
#include "platform/RuntimeError.h"

namespace {

TEST(RuntimeError, ErrnoBecomesTheDosNumber) {
  struct Case {
    int Err;
    int16_t Read;
    int16_t Write;
  } cases[] = {
      {ENOENT, 2, 2},     {ENOTDIR, 3, 3},    {EMFILE, 4, 4},    {ENFILE, 4, 4},
      {EACCES, 5, 5},     {EPERM, 5, 5},      {EROFS, 5, 5},     {EIO, 100, 101},
      {ENOSPC, 100, 101}, {EISDIR, 100, 101}, {EPIPE, 100, 101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadErrorCode(c.Err), c.Read) << c.Err;
    EXPECT_EQ(WriteErrorCode(c.Err), c.Write) << c.Err;
  }
}

TEST(RuntimeErrorDeathTest, ReportsOnStandardErrorAndExitsWithTheNumber) {
  EXPECT_EXIT(RuntimeError(2, "cannot open", "A.OCT"), ::testing::ExitedWithCode(2),
              "^Runtime error 2: cannot open A.OCT\n$");
  EXPECT_EXIT(RuntimeError(101, "cannot write to the console", ""), ::testing::ExitedWithCode(101),
              "^Runtime error 101: cannot write to the console\n$");
  EXPECT_EXIT(ExitProgram(255), ::testing::ExitedWithCode(255), "^$");
}

}  // namespace
