#pragma once
// The interactive line reader: writes a prompt and reads one line of standard input.
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn::runtime {

// Standard input ended before a line could be read.
class EOFError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes prompt to standard output (no line end added, flushed), reads one line from
// standard input and returns it without its line feed; nothing else is removed. Reads one
// byte at a time, so input after the line stays for the next reader. Recorded signals are
// dispatched while it waits. Raises EOFError when input ends before any byte of the line.
std::string input(std::string_view prompt);

}  // namespace vorn::runtime
