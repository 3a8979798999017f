#include "hostile/ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void SetCloseOnExec(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// Appends what is there to read; false once the other end is closed.
bool Drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
      into.append(buffer, static_cast<size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) return true;
    return false;  // end, or EIO on a pseudo terminal whose slave is gone
  }
}

std::string CompareTerminal(const termios& before, const termios& after) {
  std::string diff;
  if (before.c_iflag != after.c_iflag) diff += "c_iflag ";
  if (before.c_oflag != after.c_oflag) diff += "c_oflag ";
  if (before.c_cflag != after.c_cflag) diff += "c_cflag ";
  if (before.c_lflag != after.c_lflag) diff += "c_lflag ";
  if (before.c_cc[VMIN] != after.c_cc[VMIN]) diff += "VMIN ";
  if (before.c_cc[VTIME] != after.c_cc[VTIME]) diff += "VTIME ";
  return diff;
}

}  // namespace

ChildResult RunChild(const ChildSetup& setup) {
  signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
  ChildResult result;

  // Everything the child needs is made before fork: other tests' children may
  // be forked from other threads at the same time.
  std::vector<std::string> envText;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "DISPLAY=", 8) == 0) continue;
    if (std::strncmp(*entry, "WAYLAND_DISPLAY=", 16) == 0) continue;
    envText.emplace_back(*entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = setup.Args;
  std::vector<char*> argv;
  for (std::string& arg : argText) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
  int master = -1, slave = -1;
  termios terminalBefore{};
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    result.Err = "pipe failed";
    return result;
  }
  if (setup.Terminal) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      result.Err = "openpty failed";
      return result;
    }
    SetCloseOnExec(master);
    SetCloseOnExec(slave);
    tcgetattr(slave, &terminalBefore);
  } else if (pipe2(inPipe, O_CLOEXEC) != 0) {
    result.Err = "pipe failed";
    return result;
  }

  pid_t child = fork();
  if (child == 0) {
    if (setup.Terminal) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
    } else {
      dup2(inPipe[0], 0);
    }
    if (setup.CloseOutput) {
      close(1);
    } else if (!setup.OutputFile.empty()) {
      int out = open(setup.OutputFile.c_str(), O_WRONLY);
      if (out < 0) _exit(126);
      dup2(out, 1);
    } else {
      dup2(outPipe[1], 1);
    }
    dup2(errPipe[1], 2);
    signal(SIGPIPE, SIG_DFL);
    if (setup.FileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(setup.FileSizeLimit),
                   static_cast<rlim_t>(setup.FileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    }
    if (!setup.Dir.empty() && chdir(setup.Dir.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  int keys = setup.Terminal ? master : inPipe[1];
  if (!setup.Terminal) close(inPipe[0]);
  SetNonBlocking(outPipe[0]);
  SetNonBlocking(errPipe[0]);
  SetNonBlocking(keys);

  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(setup.TimeoutSeconds);
  size_t step = 0;
  Clock::time_point stepStart = Clock::now();
  std::string pending;
  bool outOpen = true, errOpen = true, exited = false;
  Clock::time_point exitTime;
  std::string terminalEcho;
  int status = 0;

  while (!exited || outOpen || errOpen) {
    if (!exited) {
      pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child) {
        exited = true;
        exitTime = Clock::now();
      }
    }
    if (!exited && Clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      exited = true;
      exitTime = Clock::now();
      result.TimedOut = true;
    }
    // Feed the next step once its delay has passed and the last bytes are out.
    while (!exited && pending.empty() && step < setup.Steps.size()) {
      const InputStep& current = setup.Steps[step];
      if (Clock::now() - stepStart < std::chrono::milliseconds(current.DelayMs)) break;
      if (current.Action) current.Action(child, setup.Terminal ? slave : -1);
      pending = current.Bytes;
      ++step;
      stepStart = Clock::now();
    }
    if (!pending.empty() && keys >= 0) {
      ssize_t written = write(keys, pending.data(), pending.size());
      if (written > 0) {
        pending.erase(0, static_cast<size_t>(written));
      } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
        pending.clear();  // the child closed its input: it will not read more
      }
    }
    // A pipe is closed after the last step so that the child sees the end of
    // its keys; a terminal stays open, as a user's would.
    if (!setup.Terminal && keys >= 0 && pending.empty() && step >= setup.Steps.size()) {
      close(keys);
      keys = -1;
    }
    pollfd fds[3];
    nfds_t count = 0;
    if (outOpen) fds[count++] = {outPipe[0], POLLIN, 0};
    if (errOpen) fds[count++] = {errPipe[0], POLLIN, 0};
    if (setup.Terminal && master >= 0) fds[count++] = {master, POLLIN, 0};
    poll(fds, count, 5);
    if (outOpen) outOpen = Drain(outPipe[0], result.Out);
    if (errOpen) errOpen = Drain(errPipe[0], result.Err);
    if (setup.Terminal) Drain(master, terminalEcho);
    // Output still open after the child ended: something else holds the pipe.
    if (exited && Clock::now() > exitTime + std::chrono::seconds(2)) break;
  }
  close(outPipe[0]);
  close(errPipe[0]);
  if (keys >= 0 && !setup.Terminal) close(keys);

  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
  if (setup.Terminal) {
    termios terminalAfter{};
    tcgetattr(slave, &terminalAfter);
    result.TerminalDiff = CompareTerminal(terminalBefore, terminalAfter);
    result.TerminalRestored = result.TerminalDiff.empty();
    close(slave);
    close(master);
  }
  return result;
}

std::string ExtendedKey(int scanCode) {
  std::string key(1, '\0');
  key += static_cast<char>(scanCode);
  return key;
}

int CountBeeps(const std::string& out) {
  int beeps = 0;
  for (char c : out) beeps += c == 7;
  return beeps;
}

std::string SanitizerReport(const std::string& err) {
  static const char* const signs[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                      "runtime error:", "UndefinedBehaviorSanitizer"};
  for (const char* sign : signs) {
    size_t at = err.find(sign);
    if (at == std::string::npos) continue;
    size_t begin = err.rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return err.substr(begin, 2000);
  }
  return {};
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/lyra-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) Path = pattern;
}

ScratchDir::~ScratchDir() {
  if (Path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(Path, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

DirSnapshot SnapshotDir(const std::string& dir) {
  DirSnapshot snapshot;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return snapshot;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (lstat((dir + "/" + name).c_str(), &info) != 0) continue;
    std::ostringstream facts;
    facts << "mode " << std::oct << info.st_mode << std::dec << " size " << info.st_size
          << " mtime " << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec;
    snapshot[name] = facts.str();
  }
  closedir(listing);
  return snapshot;
}

std::string DiffSnapshots(const DirSnapshot& before, const DirSnapshot& after) {
  std::string diff;
  for (const auto& [name, facts] : before) {
    auto found = after.find(name);
    if (found == after.end()) {
      diff += "removed " + name + "\n";
    } else if (found->second != facts) {
      diff += "changed " + name + ": " + facts + " -> " + found->second + "\n";
    }
  }
  for (const auto& [name, facts] : after) {
    if (before.count(name) == 0) diff += "added " + name + " (" + facts + ")\n";
  }
  return diff;
}
