// PLACEHOLDER: the analysis is being written; this body only links.
#include "analysis/AnalysisCommand.h"

void AnalysisCommand(int16_t) {}
