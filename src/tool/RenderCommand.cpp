// PLACEHOLDER: this subcommand is being written.
#include <cstdio>

#include "tool/Commands.h"

int RenderCommand(int, char**) {
  std::fputs("lyratool: this command is not available yet\n", stderr);
  return 2;
}
