#pragma once
// Scratch directories and whole-file reads and writes, as every test that
// touches the disk needs them.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at
// the end.
// Path is empty when the directory could not be made; tests assert on that.
struct ScratchDirectory {
  explicit ScratchDirectory(const std::string& prefix = "lyra-test");
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  // Writes a file (bytes as given) into the directory and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // The path of an entry in the directory.
  std::string File(const std::string& name) const { return Path + "/" + name; }
  std::string Path;
};

// A scratch directory that is the working directory while it lives; the
// test goes back to where it was afterwards.
struct WorkingScratchDirectory : ScratchDirectory {
  explicit WorkingScratchDirectory(const std::string& prefix = "lyra-test");
  ~WorkingScratchDirectory();
  std::string Previous;
};

// Whether anything exists by that name.
bool FileExists(const std::string& path);
// The whole file; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Creates or replaces the file with exactly these bytes; false when it could
// not be written.
bool WriteFileText(const std::string& path, const std::string& bytes);

// The names in a directory, "." and ".." left out, in byte order; and the
// same one a line, each ended by a line feed (what ls -A prints in the C
// locale).
std::set<std::string> DirEntries(const std::string& dir);
std::string DirListing(const std::string& dir);

// Every entry of a directory with its size and modification time, to show
// that a run created or changed nothing it was not asked to.
using DirSnapshot = std::map<std::string, std::string>;
DirSnapshot SnapshotDir(const std::string& dir);
// Names added, removed or changed between two snapshots, one a line.
std::string DiffSnapshots(const DirSnapshot& before, const DirSnapshot& after);
