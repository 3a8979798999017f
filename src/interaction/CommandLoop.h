#pragma once
// The command loop and the range keys it carries out: several entry points.

// Reads and carries out keys until F10; closes the graphics screen.
void CommandLoop();
// Range up and range down for the data kind on the screen, within the bounds
// of RangeLimits.h.
void RangeUp();
void RangeDown();
