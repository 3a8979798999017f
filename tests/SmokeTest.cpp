// The programs start and answer the way every other test relies on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

static std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  *status = pclose(pipe);
  return output;
}

TEST(Smoke, LyratoolVersionAndHelp) {
  int status = 0;
  EXPECT_NE(RunCommand(LYRATOOL_BIN " --version", &status).find("lyratool "), std::string::npos);
  EXPECT_EQ(status, 0);
  EXPECT_NE(RunCommand(LYRATOOL_BIN " --help", &status).find("usage: lyratool"), std::string::npos);
  EXPECT_EQ(status, 0);
  RunCommand(LYRATOOL_BIN " nosuchcommand 2>/dev/null", &status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
}
