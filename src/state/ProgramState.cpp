#include "state/ProgramState.h"

#include <new>

ProgramState State;

void ResetProgramState() {
  State.~ProgramState();
  new (&State) ProgramState();
}
