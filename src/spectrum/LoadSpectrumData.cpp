// PLACEHOLDER: data loading is being written; this body only links.
#include "spectrum/LoadSpectrumData.h"

void LoadSpectrumData(int16_t) {}
