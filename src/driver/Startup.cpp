// PLACEHOLDER: start-up is being written; this body only links.
#include "driver/Startup.h"

int RunViewer(int, char**) { return 0; }
