// PLACEHOLDER: the command loop is being written; these bodies only link.
#include "interaction/CommandLoop.h"

void CommandLoop() {}
void AutoRange(int16_t, bool) {}
