// The programs start and answer the way every other test relies on.
#include <gtest/gtest.h>

#include <string>

#include "support/RunLyraplot.h"

TEST(Smoke, LyratoolVersionAndHelp) {
  ShellResult version = RunShell(LYRATOOL_BIN " --version");
  EXPECT_NE(version.Out.find("lyratool "), std::string::npos);
  EXPECT_EQ(version.Status, 0);
  ShellResult help = RunShell(LYRATOOL_BIN " --help");
  EXPECT_NE(help.Out.find("usage: lyratool"), std::string::npos);
  EXPECT_EQ(help.Status, 0);
  EXPECT_EQ(RunShell(LYRATOOL_BIN " nosuchcommand 2>/dev/null").Status, 2);
}
