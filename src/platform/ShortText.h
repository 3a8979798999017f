#pragma once
// A text of at most 255 code page 437 characters, held in place: the core
// works on these and never allocates while it runs.

#include <cstdint>
#include <cstring>
#include <string_view>

struct ShortText {
  static constexpr int Capacity = 255;

  uint8_t Length = 0;
  char Chars[Capacity + 1] = {};  // a NUL always follows the last character

  std::string_view View() const { return {Chars, Length}; }
  const char* CString() const { return Chars; }
  bool Empty() const { return Length == 0; }

  void Clear() {
    Length = 0;
    Chars[0] = 0;
  }
  // Keeps the first 255 characters of a longer text.
  void Assign(std::string_view text) {
    Clear();
    Append(text);
  }
  // Stops at the capacity; what does not fit is dropped.
  void Append(std::string_view text) {
    size_t room = static_cast<size_t>(Capacity - Length);
    size_t count = text.size() < room ? text.size() : room;
    if (count == 0) return;  // an empty view may carry no pointer at all
    std::memcpy(Chars + Length, text.data(), count);
    Length = static_cast<uint8_t>(Length + count);
    Chars[Length] = 0;
  }
  void Append(char c) {
    if (Length < Capacity) {
      Chars[Length++] = c;
      Chars[Length] = 0;
    }
  }

  bool operator==(std::string_view text) const { return View() == text; }
};
