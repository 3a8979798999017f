// PLACEHOLDER: curves are being written; these bodies only link.
#include "display/Redraw.h"

void PlotCurve(int16_t) {}
void Redraw() {}
