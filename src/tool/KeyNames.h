#pragma once
// Key names as lyratool render takes them ("F1 S-F1 Up I") and the bytes the
// PC keyboard buffer would hold for them.

#include <string>
#include <string_view>

// Appends the PC encoding of every blank-separated name in names: an
// extended key as 0 and its scan code, a single printable character as
// itself. Returns false with the offending name in badName for an unknown one.
bool EncodeKeyNames(std::string_view names, std::string& bytes, std::string& badName);
