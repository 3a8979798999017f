// PLACEHOLDER: run-time errors are being written; these bodies only link.
#include "platform/RuntimeError.h"

#include <cstdio>
#include <cstdlib>

void RuntimeError(int16_t code, std::string_view, std::string_view) { std::exit(code); }
int16_t ReadErrorCode(int) { return DiskReadError; }
int16_t WriteErrorCode(int) { return DiskWriteError; }
void ExitProgram(int code) {
  std::fflush(stdout);
  std::exit(code);
}
