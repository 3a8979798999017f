#pragma once

// F9: tests the printer or the free disk space, then dumps the screen.
void HardcopyRequest();
