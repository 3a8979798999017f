// F9: the destination checks, their messages and the key that stays waiting.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "HardcopyTestSupport.h"
#include "hardcopy/HardcopyRequest.h"
#include "platform/Console.h"
#include "platform/Graphics.h"
#include "platform/KeyCodes.h"
#include "platform/Keyboard.h"
#include "platform/Platform.h"
#include "state/ProgramState.h"

using Bytes = std::vector<uint8_t>;

namespace {

uint8_t StatusByte = 0;
int StatusReads = 0;
int32_t FreeBytes = 0;
int FreeQueries = 0;
int Beeps = 0;
Bytes ScreenAtSecondBeep;

uint8_t FakeStatus() {
  ++StatusReads;
  return StatusByte;
}
int32_t FakeFree() {
  ++FreeQueries;
  return FreeBytes;
}
void CountBeeps(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != 7) continue;
    // The message is on the screen between its two beeps.
    if (++Beeps == 2)
      ScreenAtSecondBeep.assign(FramebufferPixels(), FramebufferPixels() + 640 * 480);
  }
}

Bytes Screen() {
  return Bytes(FramebufferPixels(), FramebufferPixels() + 640 * 480);
}

struct Request : testing::Test {
  WorkingScratchDirectory Scratch;
  CapturedPort Port;
  void SetUp() override {
    ResetProgramState();
    ForceHeadless(true);
    OpenGraphics();
    State.PrinterType = 1;
    State.MaxX = 639;
    State.MaxY = 479;
    State.ForeColor = 15;
    State.BackColor = 0;
    SetBackground(0);
    ClearScreen();
    // Something on the screen that the message crosses.
    SetPenColor(15);
    DrawLine(0, 20, 639, 20);
    DrawLine(300, 0, 300, 100);
    StatusReads = FreeQueries = Beeps = 0;
    ScreenAtSecondBeep.clear();
    SetPrinterStatusForTesting(FakeStatus);
    SetDiskFreeForTesting(FakeFree);
    SetConsoleSink(CountBeeps);
    SetKeyScript(std::string_view("\0D", 2));
  }
  void TearDown() override { SetConsoleSink(nullptr); }

  // The screen before, the request, and the checks every refusal shares.
  void ExpectRefused(const char* message) {
    const Bytes before = Screen();
    HardcopyRequest();
    EXPECT_TRUE(State.PrintAborted);
    EXPECT_EQ(State.ScratchText, message);
    EXPECT_EQ(Beeps, 2);
    EXPECT_TRUE(PortBytes().empty());
    EXPECT_FALSE(FileExists("LYRA0001.PRT"));
    // Red letters centred over (319, 24) while the key was awaited...
    ASSERT_EQ(ScreenAtSecondBeep.size(), before.size());
    int red = 0, left = 640, right = 0, top = 480, bottom = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (ScreenAtSecondBeep[y * 640 + x] != 4) continue;
        ++red;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    EXPECT_GT(red, 100);
    EXPECT_NEAR((left + right) / 2.0, 319.5, 8);
    EXPECT_LE(bottom, 25);
    EXPECT_GE(top, 14);
    // ...then erased: background where the letters were, the rest unchanged.
    const Bytes after = Screen();
    for (size_t i = 0; i < after.size(); ++i) {
      ASSERT_EQ(after[i], ScreenAtSecondBeep[i] == 4 ? 0 : before[i]) << i % 640 << "," << i / 640;
    }
    // The key that ended the wait is the command loop's next one.
    ASSERT_TRUE(KeyWaiting());
    EXPECT_EQ(GetKey(), 0);
    EXPECT_EQ(GetKey(), ScanF10);
  }
};

const char NotReady[] = "Printer not ready! Print aborted! Press any key to continue!";
const char NoSpace[] = "Not enough diskspace! Print aborted! Press any key to continue!";

}  // namespace

TEST_F(Request, PrinterThatIsNotReadyShowsItsMessage) {
  for (uint8_t status : std::initializer_list<uint8_t>{0x80, 0x10, 0x00}) {
    SCOPED_TRACE(status);
    SetUp();
    State.PrintMode = 0;
    StatusByte = status;
    ExpectRefused(NotReady);
    EXPECT_EQ(FreeQueries, 0);
  }
}

TEST_F(Request, ReadyPrinterGetsTheDumpAndNoMessage) {
  for (uint8_t status : std::initializer_list<uint8_t>{0x90, 0xD0, 0xB0}) {
    SCOPED_TRACE(status);
    SetUp();
    PortBytes().clear();
    State.PrintMode = 0;
    StatusByte = status;
    const Bytes before = Screen();
    HardcopyRequest();
    EXPECT_FALSE(State.PrintAborted);
    EXPECT_EQ(PortBytes().size(), 153892u);
    EXPECT_EQ(Beeps, 0);
    EXPECT_EQ(FreeQueries, 0);
    EXPECT_EQ(Screen(), before);
    EXPECT_FALSE(FileExists("LYRA0001.PRT"));
  }
}

TEST_F(Request, TooLittleOrUnknownDiskSpaceShowsItsMessage) {
  for (int32_t free : {219999, 0, -1}) {
    SCOPED_TRACE(free);
    SetUp();
    State.PrintMode = 1;
    FreeBytes = free;
    ExpectRefused(NoSpace);
    EXPECT_EQ(StatusReads, 0);
  }
}

TEST_F(Request, EnoughDiskSpaceMakesThePrintFileWhateverThePrinter) {
  State.PrintMode = 1;
  StatusByte = 0;  // printer off: not asked in file mode
  for (int32_t free : {220000, INT32_MAX}) {
    SCOPED_TRACE(free);
    FreeBytes = free;
    State.PrintAborted = true;
    HardcopyRequest();
    EXPECT_FALSE(State.PrintAborted);
  }
  EXPECT_EQ(ReadFileBytes("LYRA0001.PRT").size(), 153892u);
  EXPECT_EQ(ReadFileBytes("LYRA0002.PRT").size(), 153892u);
  EXPECT_EQ(StatusReads, 0);
  EXPECT_EQ(Beeps, 0);
  EXPECT_TRUE(PortBytes().empty());
}
