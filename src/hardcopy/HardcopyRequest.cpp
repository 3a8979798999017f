// PLACEHOLDER: the hardcopy is being written; this body only links.
#include "hardcopy/HardcopyRequest.h"

void HardcopyRequest() {}
