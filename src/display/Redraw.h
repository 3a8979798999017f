#pragma once
// The whole screen drawn again from the stored data.

// Cleared screen, frame, then every shown curve in slot order.
void Redraw();

// Put off: lyratool render presses many keys without a window, and only the
// last of several redraws in a row can be seen. Each Redraw then loads what
// it shows at once and keeps a copy of the state to draw from, when the
// next operation of the graphics device needs the picture (SetPendingDrawing);
// a Redraw before that replaces it, as its cleared screen would. Pixels,
// print files and the console come out exactly as with redraws done at once.
void DeferRedraws(bool defer);
