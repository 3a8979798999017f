// The PNG writer shared by lyratool's picture commands.

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "PngTestReader.h"
#include "support/Scratch.h"
#include "tool/PngWriter.h"

namespace {

struct PngWriter : testing::Test {
  ScratchDirectory Scratch{"lyra-png"};
  const std::string& Dir = Scratch.Path;
  void SetUp() override { ASSERT_FALSE(Dir.empty()); }
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    DIR* dir = opendir(Dir.c_str());
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
    return names;
  }
};

}  // namespace

TEST_F(PngWriter, PixelsAndPaletteComeBackForEveryBitDepth) {
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint32_t>(i * 0x010203) & 0xFFFFFF;
  for (int size : {1, 2, 3, 16, 17, 256}) {
    SCOPED_TRACE(size);
    const int width = 13, height = 5;  // odd width: packed rows end mid-byte
    std::vector<uint8_t> indices(width * height);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i * 7) % size);
    std::string error;
    const std::string path = Dir + "/out.png";
    ASSERT_TRUE(WritePalettePng(path.c_str(), width, height, indices.data(), palette, size, error))
        << error;
    DecodedPng png;
    ASSERT_TRUE(DecodePng(path, png));
    EXPECT_EQ(png.Width, width);
    EXPECT_EQ(png.Height, height);
    EXPECT_EQ(png.PaletteSize, size);
    for (size_t i = 0; i < indices.size(); ++i) ASSERT_EQ(png.Rgb[i], palette[indices[i]]) << i;
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.png"});
}

TEST_F(PngWriter, FailureLeavesNothingAndSaysWhy) {
  const uint32_t palette[2] = {0xFFFFFF, 0};
  const uint8_t indices[4] = {0, 1, 2, 0};
  std::string error;
  const std::string path = Dir + "/out.png";
  EXPECT_FALSE(WritePalettePng(path.c_str(), 2, 2, indices, palette, 2, error));
  EXPECT_EQ(error, "pixel index 2 is outside the palette");
  EXPECT_FALSE(WritePalettePng(path.c_str(), 0, 2, indices, palette, 2, error));
  EXPECT_FALSE(WritePalettePng(path.c_str(), 2, 2, indices, palette, 0, error));
  const std::string missing = Dir + "/none/out.png";
  EXPECT_FALSE(WritePalettePng(missing.c_str(), 1, 1, indices, palette, 2, error));
  EXPECT_EQ(error, missing + ": No such file or directory");
  // Only a regular file is ever replaced.
  const std::string pipe = Dir + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(WritePalettePng(pipe.c_str(), 1, 1, indices, palette, 2, error));
  EXPECT_EQ(error, pipe + ": not a regular file");
  EXPECT_FALSE(WritePalettePng(Dir.c_str(), 1, 1, indices, palette, 2, error));
  EXPECT_EQ(error, Dir + ": not a regular file");
  ASSERT_EQ(unlink(pipe.c_str()), 0);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(PngWriter, SymbolicLinkIsWrittenThrough) {
  const uint32_t palette[2] = {0xFFFFFF, 0};
  const uint8_t indices[1] = {1};
  const std::string picture = Dir + "/picture.png", link = Dir + "/link.png";
  ASSERT_EQ(symlink("picture.png", link.c_str()), 0);
  std::string error;
  EXPECT_FALSE(WritePalettePng(link.c_str(), 1, 1, indices, palette, 2, error));
  EXPECT_EQ(error, link + ": a symbolic link to nothing");
  ASSERT_EQ(std::system(("echo old > '" + picture + "'").c_str()), 0);
  ASSERT_TRUE(WritePalettePng(link.c_str(), 1, 1, indices, palette, 2, error)) << error;
  struct stat info;
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  DecodedPng png;
  ASSERT_TRUE(DecodePng(picture, png));
  EXPECT_EQ(png.Rgb, std::vector<uint32_t>{0});
}
