#pragma once
// Options of lyratool's commands, given as "--name=value" or "--name value",
// and what each argument of a command is.

#include <string>

struct LongOption {
  std::string Name;
  std::string Value;
  bool Missing = false;  // neither "=value" nor an argument left to be the value
};

// The option at argv[i]; without "=value" the next argument is its value, and
// i moves past it.
inline LongOption TakeLongOption(int argc, char** argv, int& i) {
  LongOption option;
  option.Name = argv[i];
  const size_t equals = option.Name.find('=');
  if (equals != std::string::npos) {
    option.Value = option.Name.substr(equals + 1);
    option.Name.resize(equals);
  } else if (i + 1 < argc) {
    option.Value = argv[++i];
  } else {
    option.Missing = true;
  }
  return option;
}

enum class ArgumentKind { Option, Operand, EndOfOptions };

// An argument that starts with '-' and is more than "-" is an option until
// "--", which ends the options (optionsEnded turns true) and is no argument
// itself; every other argument is an operand.
inline ArgumentKind KindOfArgument(const char* argument, bool& optionsEnded) {
  if (optionsEnded || argument[0] != '-' || argument[1] == 0) return ArgumentKind::Operand;
  if (argument[1] == '-' && argument[2] == 0) {
    optionsEnded = true;
    return ArgumentKind::EndOfOptions;
  }
  return ArgumentKind::Option;
}
