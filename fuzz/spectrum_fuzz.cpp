// The header and the data lines of a spectrum file, read from memory by the
// readers that start-up and the first F1 use on the file on disk.
#include <cmath>
#include <cstdint>

#include "FuzzCheck.h"
#include "spectrum/ReadSpectrumHeader.h"
#include "spectrum/ReadSpectrumLines.h"
#include "state/ProgramState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetProgramState();
  State.FileCount = 1;
  SpectrumSlot& slot = State.Slots[1];
  slot.FileName.Assign("FUZZ.OCT");

  OpenTextMemory(State.SpectrumFile, data, size);
  const HeaderVerdict verdict = ReadSpectrumHeader(State.SpectrumFile, slot);
  CloseTextFile(State.SpectrumFile);
  Check(verdict <= (HeaderForeign | HeaderBadStructure), "a verdict the viewer knows");
  Check(!(slot.IsAutopower && slot.IsImpedance), "one result type at most");
  Check(verdict != HeaderAccepted || slot.IsAutopower || slot.IsImpedance,
        "an accepted file has a result type");

  // The loader meets refused files too, so that a header mistake cannot hide
  // a fault in the line loop.
  OpenTextMemory(State.SpectrumFile, data, size);
  const SpectrumLines lines = ReadSpectrumLines(State.SpectrumFile, slot);
  CloseTextFile(State.SpectrumFile);
  Check(lines.BadFields >= 0 && lines.BadFields <= 3 * PointCapacity,
        "at most three bad fields a point");
  Check(!lines.Overflowed || slot.LineCount == HeaderLines + PointCapacity,
        "only a full slot overflows");
  Check(slot.LineCount >= 0 && slot.LineCount <= HeaderLines + PointCapacity,
        "LineCount stays within the stored points");
  for (int k = 0; k < slot.LineCount - HeaderLines; ++k) {
    Check(std::isfinite(slot.Frequency[k]) && std::isfinite(slot.Level[k]) &&
              std::isfinite(slot.Phase[k]),
          "a field that converts is finite, one that does not is 0");
  }
  return 0;
}
