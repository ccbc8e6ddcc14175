/*
 * Writes the prompt, then reads standard input a byte at a time until a line feed or the end of
 * input.
 */
#include "vorn/runtime/line_input.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "vorn/runtime/deferred_signals.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::runtime {

std::string input(std::string_view prompt) {
    std::cout << prompt << std::flush;
    std::fflush(stdout);
    std::string line;
    for (;;) {
        // Waits until a byte can be read; while it waits, recorded signals are dispatched.
        wait_readable(STDIN_FILENO);
        char byte = 0;
        const auto count = retry_on_interrupt([&] { return ::read(STDIN_FILENO, &byte, 1); });
        if (count < 0) {
            // A non-blocking descriptor with nothing to read goes back to waiting.
            if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
            raise_os_error(errno);
        }
        if (count == 0) {
            // At the end of input, a partial line is returned as it stands.
            if (line.empty()) throw EOFError("EOF when reading a line");
            return line;
        }
        if (byte == '\n') return line;
        line.push_back(byte);
    }
}

}  // namespace vorn::runtime
