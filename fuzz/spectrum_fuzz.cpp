// The header check and the data loading of a spectrum file, fed from memory
// as start-up and the first F1 would read it from disk.
#include <cmath>
#include <cstdint>

#include "FuzzCheck.h"
#include "driver/CheckSpectrumHeader.h"
#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "spectrum/LoadSpectrumData.h"
#include "state/ProgramState.h"

static void Discard(const char*, size_t) {}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetConsoleSink(Discard);
  SetKeyScript({});  // every key wait of a refusal ends at once
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetProgramState();
  State.FileCount = 1;
  SpectrumSlot& slot = State.Slots[1];
  slot.FileName.Assign("FUZZ.OCT");

  OpenTextMemory(State.SpectrumFile, data, size);
  ReadSpectrumHeader(1);
  CloseTextFile(State.SpectrumFile);
  Check(!(slot.IsAutopower && slot.IsImpedance), "one result type at most");
  Check(slot.Rejected || slot.IsAutopower || slot.IsImpedance,
        "an accepted file has a result type");

  // The loader meets refused files too, so that a header mistake cannot hide
  // a fault in the line loop.
  OpenTextMemory(State.SpectrumFile, data, size);
  ReadSpectrumLines(1);
  CloseTextFile(State.SpectrumFile);
  Check(slot.LineCount >= 0 && slot.LineCount <= HeaderLines + PointCapacity,
        "LineCount stays within the stored points");
  for (int k = 0; k < slot.LineCount - HeaderLines; ++k) {
    Check(std::isfinite(slot.Frequency[k]) && std::isfinite(slot.Level[k]) &&
              std::isfinite(slot.Phase[k]),
          "a field that converts is finite, one that does not is 0");
  }
  return 0;
}
