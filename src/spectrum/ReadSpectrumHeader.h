#pragma once
// The header of a .OCT spectrum file, lines 1 to 11, read from a file that
// is open (from disk or from memory). Only reads: what the verdict calls for
// (a message, a refusal) is the caller's business.

#include <cstdint>

#include "platform/TextFile.h"
#include "state/ProgramState.h"

// The verdict on a header: HeaderAccepted, or one or both of the flags, in
// the order the viewer reports them.
using HeaderVerdict = uint8_t;
enum : HeaderVerdict {
  HeaderAccepted = 0,
  HeaderForeign = 1,       // line 1 is not the signature; the other lines are checked still
  HeaderBadStructure = 2,  // line 2, 6 or 11 is not what the format has there
};

// Sets slot's Title (from a good line 2) and IsAutopower and IsImpedance
// (from line 6). Stops reading at the first bad structure. Leaves the file
// open; a read error is fatal, as every read of a TextFile.
HeaderVerdict ReadSpectrumHeader(TextFile& file, SpectrumSlot& slot);
