#pragma once
// What the program writes on its console, caught in the test's own process;
// a beep is a BEL byte in it, as it is in a child's standard output.

#include <string>

// Catches the console from construction to destruction (the console goes
// back to standard output then). One at a time.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  const std::string& Text() const;
  int Beeps() const;
  void Clear();
};

// The beeps in bytes a program wrote.
int CountBeeps(const std::string& bytes);
