// The printer command layer: the bytes of every command, the routing by the
// job's print mode and the readiness test.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "HardcopyTestSupport.h"
#include "hardcopy/PrinterCommands.h"

using Bytes = std::vector<uint8_t>;

TEST(PrinterCommands, EachCommandSendsItsBytesToThePort) {
  struct Case {
    const char* Name;
    std::function<void()> Send;
    Bytes Expected;
  };
  const Case cases[] = {
      {"one byte", [] { SendPrinterBytes(1, 27, 9, 9, 9, 9, 9, 9, 9); }, {27}},
      {"eight bytes in order",
       [] { SendPrinterBytes(8, 1, 2, 3, 4, 5, 6, 7, 8); },
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"nothing", [] { SendPrinterBytes(0, 1, 2, 3, 4, 5, 6, 7, 8); }, {}},
      {"reset", [] { ResetPrinter(); }, {27, 64}},
      {"left margin", [] { SetLeftMargin(4); }, {27, 108, 4}},
      {"line spacing", [] { SetLineSpacing(); }, {27, 51, 24}},
      {"line end", [] { SendLineEnd(); }, {13, 10}},
      {"640 columns", [] { StartGraphicsLine(640); }, {27, 42, 39, 0, 5}},
      {"128 columns", [] { StartGraphicsLine(128); }, {27, 42, 39, 0, 1}},
      {"300 columns", [] { StartGraphicsLine(300); }, {27, 42, 39, 88, 2}},
  };
  CapturedPort port;
  JobPrinterType = 1;
  JobPrintMode = 0;
  for (const Case& c : cases) {
    PortBytes().clear();
    c.Send();
    EXPECT_EQ(PortBytes(), c.Expected) << c.Name;
  }
}

TEST(PrinterCommands, FileModeWritesThePrintFileAndNothingReachesThePort) {
  WorkingScratchDirectory scratch;
  CapturedPort port;
  JobPrinterType = 1;
  JobPrintMode = 1;
  ASSERT_EQ(CreateByteFileExclusive(PrintFile, "OUT.PRT"), 0);
  ResetPrinter();
  SendPrinterBytes(1, 200, 0, 0, 0, 0, 0, 0, 0);
  SendPrinterBytes(0, 1, 1, 1, 1, 1, 1, 1, 1);
  StartGraphicsLine(2);
  SendLineEnd();
  CloseByteFile(PrintFile);
  EXPECT_EQ(ReadFileBytes("OUT.PRT"), (Bytes{27, 64, 200, 27, 42, 39, 4, 0, 13, 10}));
  EXPECT_TRUE(PortBytes().empty());
}

static uint8_t StatusByte = 0;
static uint8_t ReadStatusByte() {
  return StatusByte;
}

TEST(PrinterCommands, ReadyNeedsNotBusyAndSelectedWhateverTheMode) {
  const struct {
    uint8_t Status;
    bool Ready;
  } cases[] = {{0x90, true},  {0xD0, true},  {0xB0, true},  {0xFF, true},
               {0x80, false}, {0x10, false}, {0x00, false}, {0x6F, false}};
  CapturedPort port;
  SetPrinterStatusForTesting(ReadStatusByte);
  for (int16_t mode : std::initializer_list<int16_t>{0, 1}) {
    JobPrintMode = mode;
    for (const auto& c : cases) {
      StatusByte = c.Status;
      EXPECT_EQ(PrinterReady(), c.Ready) << "status " << int{c.Status} << " mode " << mode;
    }
  }
}
