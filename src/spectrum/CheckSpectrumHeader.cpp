// PLACEHOLDER: the header check is being written; this body only links.
#include "spectrum/CheckSpectrumHeader.h"

void CheckSpectrumHeader(int16_t) {}
