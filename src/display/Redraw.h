#pragma once
// The whole screen drawn again from the stored data.

// Cleared screen, frame, then every shown curve in slot order.
void Redraw();
