#pragma once
// The one way a fatal I/O failure ends the program: window closed, terminal
// restored, "Runtime error N: <what failed> <file name>" on standard error,
// exit code N (DOS numbering: 2 file not found, 3 path not found, 4 too many
// open files, 5 access denied, 100 disk read error, 101 disk write error,
// 103 file not open).

#include <cstdint>
#include <string_view>

enum : int16_t {
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  DiskReadError = 100,
  DiskWriteError = 101,
  FileNotOpen = 103,
};

[[noreturn]] void RuntimeError(int16_t code, std::string_view what, std::string_view fileName);
// errno of a failed open or read, and of a failed write, as DOS numbers.
int16_t ReadErrorCode(int err);
int16_t WriteErrorCode(int err);

// What every end of the program does before it leaves: the platform face
// (Platform.cpp) installs its steps here when it starts, since the console
// and the file readers, which report their failures here, lie below it.
// flushConsole is false when the console itself failed during the flush.
using EndSteps = void (*)(bool flushConsole);
void SetEndSteps(EndSteps steps);
