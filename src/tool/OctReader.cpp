#include "tool/OctReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/CheckSpectrumHeader.h"
#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "platform/TextFile.h"
#include "spectrum/LoadSpectrumData.h"
#include "state/ProgramState.h"

namespace {

std::string Captured;  // console bytes of the viewer's code while it reads

void CaptureConsole(const char* bytes, size_t count) {
  Captured.append(bytes, count);
}

// The viewer's messages without its prompts and its usage text, which speak
// to a viewer user, not to a lyratool user.
std::string MessagesOf(const std::string& console) {
  std::string result;
  size_t pos = 0;
  while (pos < console.size()) {
    size_t end = console.find('\n', pos);
    if (end == std::string::npos) end = console.size();
    std::string line = console.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("Error", 0) == 0 || line.rfind("Warning", 0) == 0) {
      if (!result.empty()) result += "; ";
      result += line;
    }
  }
  return result;
}

bool CanOpen(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info;
  bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  if (!regular) error = path + " is not a regular file";
  return regular;
}

}  // namespace

bool ReadOctFile(const std::string& path, bool& autopower, std::vector<BandValue>& bands,
                 std::string& error) {
  bands.clear();
  if (!CanOpen(path, error)) return false;

  ResetProgramState();
  // The header check may wait for a key after a message: let it go on at once.
  SetKeyScript("");
  Captured.clear();
  SetConsoleSink(CaptureConsole);
  // More than one file on the viewer's command line, so that a refusal never
  // ends the program.
  State.FileCount = SlotCount;
  State.CurrentSlot = 1;
  SpectrumSlot& slot = State.Slots[1];
  slot.FileName.Clear();
  for (char c : path) slot.FileName.Append(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
  slot.OpenPath = path.c_str();
  CheckSpectrumHeader(1);
  if (State.SpectrumFile.IsOpen) CloseTextFile(State.SpectrumFile);
  if (slot.Rejected) {
    SetConsoleSink(nullptr);
    slot.OpenPath = nullptr;
    std::string messages = MessagesOf(Captured);
    error = path + " is refused by the viewer" + (messages.empty() ? "" : ": " + messages);
    return false;
  }
  Captured.clear();
  LoadSpectrumData(1);
  SetConsoleSink(nullptr);
  slot.OpenPath = nullptr;  // path belongs to the caller
  size_t beeps = 0;
  for (char c : Captured) beeps += c == '\a';
  if (beeps > 0) {
    error = path + ": " + std::to_string(beeps) +
            " fields of its data lines are not numbers the viewer reads";
    return false;
  }
  autopower = slot.IsAutopower;
  int points = slot.LineCount - HeaderLines;
  for (int k = 0; k < points; k++)
    bands.push_back({slot.Frequency[k], slot.Level[k], slot.Phase[k]});
  return true;
}
