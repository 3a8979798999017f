#pragma once
// The picture of one fit: measured |Z| and phase with the model over them,
// the residual and the parameters, drawn on the viewer's graphics device in
// its look and written as a 640 x 480 PNG.

#include <string>

#include "fit/FitImpedance.h"

// Draws the picture into the framebuffer (the graphics device must be open).
void DrawFitPlot(const std::string& name, const fit::FitResult& result);

// Opens the device headless, draws and encodes the PNG; false with the reason.
bool EncodeFitPlot(const std::string& name, const fit::FitResult& result, std::string& png,
                   std::string& error);
