// PLACEHOLDER: number to text is being written; these bodies only link.
#include "driver/NumberToText.h"

void AppendReal(ShortText&, double, int, int) {}
void AppendInteger(ShortText&, int32_t, int) {}
