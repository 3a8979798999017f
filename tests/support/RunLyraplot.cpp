#include "support/RunLyraplot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

RunningLyraplot::RunningLyraplot(const std::vector<std::string>& parameters,
                                 const std::string& folder) {
  signal(SIGPIPE, SIG_IGN);  // a program that ended early must not kill the test
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
  Pid = fork();
  if (Pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (chdir(folder.c_str()) != 0) _exit(126);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(LYRAPLOT_BIN));
    for (const std::string& p : parameters) argv.push_back(const_cast<char*>(p.c_str()));
    argv.push_back(nullptr);
    execv(LYRAPLOT_BIN, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  In = in[1];
  Out = out[0];
  Err = err[0];
}

bool RunningLyraplot::Alive() {
  if (!Exited && waitpid(Pid, &Status, WNOHANG) == Pid) Exited = true;
  return !Exited;
}

void RunningLyraplot::Press(const std::string& keys) {
  if (In >= 0 && !keys.empty()) {
    ssize_t written = write(In, keys.data(), keys.size());
    (void)written;  // a program that has ended takes no keys; the result shows it
  }
}

void RunningLyraplot::CloseInput() {
  if (In >= 0) close(In);
  In = -1;
}

RunResult RunningLyraplot::Finish() {
  CloseInput();
  RunResult result;
  pollfd fds[2] = {{Out, POLLIN, 0}, {Err, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    // A hang guard, not a speed target: a program stuck for a minute is a fault.
    if (poll(fds, 2, 60000) <= 0) {
      kill(Pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.Out : result.Err).append(buffer, static_cast<size_t>(count));
      }
    }
  }
  if (!Exited) waitpid(Pid, &Status, 0);
  Exited = true;
  result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return result;
}

RunResult RunLyraplot(const std::vector<std::string>& parameters, const std::string& folder,
                      const std::string& keys) {
  RunningLyraplot run(parameters, folder);
  run.Press(keys);
  return run.Finish();
}

ShellResult RunShell(const std::string& command) {
  ShellResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;  // Status -1: no shell to run it
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Out.append(buffer, count);
  int status = pclose(pipe);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> UsageLines() {
  return {"       LYRAPLOT -pY -h FileName.OCT",
          "Up to 6 filenames are allowed with the extensions:",
          "OCT: 1/nth octave band resolution (as produced by TAMRIX.EXE)",
          "",
          "The following command line parameters are supported:",
          "-pY with Y=0 for direct printing (DEFAULT)",
          "         Y=1 for printing into file LYRAxxxx.PRT",
          "-h or -? shows this help message",
          "",
          "Press any key to continue . . ."};
}
