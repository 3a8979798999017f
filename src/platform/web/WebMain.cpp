// The viewer's entry in the web page. The page writes the picked files into
// the in-memory file system and calls RunViewerOnPage with the command line;
// every end (F10, a refused command line, a run-time error) goes through
// exit, which the page hears of.

#include <emscripten.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/Startup.h"

// The arguments after the program's name, one a line.
extern "C" EMSCRIPTEN_KEEPALIVE void RunViewerOnPage(const char* commandLine) {
  // The program keeps pointers into its arguments while it runs.
  static std::vector<std::string> arguments;
  static std::vector<char*> argv;
  arguments.assign(1, "LYRAPLOT");
  if (*commandLine != 0) arguments.emplace_back();
  for (const char* c = commandLine; *c != 0; ++c) {
    if (*c == '\n')
      arguments.emplace_back();
    else
      arguments.back() += *c;
  }
  argv.clear();
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The page's keyboard is the only key source: a standard input would make
  // the browser ask for a line of text.
  close(STDIN_FILENO);
  std::exit(RunViewer(static_cast<int>(arguments.size()), argv.data()));
}
