#pragma once
// The file name as the legend shows it.

#include <cstdint>
#include <string_view>

// The part of slot's FileName that the legend shows: the name without ".OCT"
// for short names, the last 12 characters for long ones.
std::string_view NamePart(int16_t slot);
