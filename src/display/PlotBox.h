#pragma once
// The plot box that the grid and the curves are drawn in.

// Writes PlotLeft, PlotTop, PlotWidth and PlotHeight from MaxX and MaxY.
void ComputePlotBox();
