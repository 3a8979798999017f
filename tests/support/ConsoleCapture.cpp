#include "support/ConsoleCapture.h"

#include <algorithm>

#include "platform/Console.h"

namespace {

std::string Captured;

void Capture(const char* bytes, size_t count) {
  Captured.append(bytes, count);
}

}  // namespace

ConsoleCapture::ConsoleCapture() {
  Captured.clear();
  SetConsoleSink(Capture);
}

ConsoleCapture::~ConsoleCapture() {
  SetConsoleSink(nullptr);
}

const std::string& ConsoleCapture::Text() const {
  return Captured;
}

int ConsoleCapture::Beeps() const {
  return CountBeeps(Captured);
}

void ConsoleCapture::Clear() {
  Captured.clear();
}

int CountBeeps(const std::string& bytes) {
  return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\a'));
}
