// PLACEHOLDER: the byte writer is being written; these bodies only link.
#include "platform/ByteFile.h"

int CreateByteFileExclusive(ByteFile&, const char*) { return -1; }
void WriteBytes(ByteFile&, const uint8_t*, size_t) {}
void CloseByteFile(ByteFile&) {}
