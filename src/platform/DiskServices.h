#pragma once
// The disk services of the hardcopy: free space of the current directory's
// file system and the count of print files in it.

#include <cstdint>
#include <string_view>

// Bytes available to this user in ".", saturated at 2^31 - 1 so that a large
// disk never reads as a negative 32-bit number; -1 when the query fails.
int32_t CurrentDiskFree();

// DOS wildcard matching of an 8.3 pattern: case-insensitive, a '?' matches
// one character or nothing at the end of the name or extension part, '*'
// matches the rest of its part.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);
// Entries of the current directory of every kind (files, directories,
// devices, links) whose names match the pattern. A directory that cannot be
// read counts as holding none.
int32_t CountMatchingEntries(std::string_view pattern);

using DiskFreeSource = int32_t (*)();
// Tests replace the free-space query: nullptr puts the real one back.
void SetDiskFreeForTesting(DiskFreeSource source);
