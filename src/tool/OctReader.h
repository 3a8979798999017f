#pragma once
// An .OCT file read the way the viewer reads it: its own header check and
// data loader, so that lyratool never accepts what the viewer would refuse.

#include <string>
#include <vector>

#include "tool/BandResample.h"

// On success fills bands and autopower (else the file holds impedance). On
// refusal returns false with the viewer's messages in error. A read error
// after the file was opened ends the process as it ends the viewer.
// Resets the viewer's global state.
bool ReadOctFile(const std::string& path, bool& autopower, std::vector<BandValue>& bands,
                 std::string& error);
