// server_console_fuzz.cpp — the operator console's line splitting and command parsing over
// arbitrary input arriving through a pipe.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "server_console.h"

// Pushes the input through a real pipe, drains the console after each of the two writes, and
// aborts when an accepted command holds a value out of range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 60000)
        return 0;  // within one pipe buffer: the writes below must not block
    int fds[2];
    if (pipe(fds) != 0)
        abort();
    ServerConsole console;
    server_console_open(&console, fds[0]);
    // The bytes arrive in two writes, split where the first byte says.
    size_t split = size ? data[0] % (size + 1) : 0;
    char line[600];
    for (int part = 0; part < 2; part++) {
        // Part 0 is the bytes before split, part 1 the rest. Ten bytes starting with 25 give 25 %
        // 11 = 3: three bytes, then seven. Either part may be empty.
        size_t from = part ? split : 0, to = part ? size : split;
        if (to > from && write(fds[1], data + from, to - from) != ssize_t(to - from))
            abort();
        // Only with the write end closed can the reader meet the end of input, which the check of
        // closed after the loop relies on.
        if (part == 1)
            close(fds[1]);
        // At most 60000 bytes arrive, so 100000 lines mean polling that never runs dry. During
        // part 0 the pipe is still open, so an empty one must end this loop, not block it.
        for (int guard = 0; server_console_poll(&console, line, sizeof line); guard++) {
            if (guard > 100000 || std::strlen(line) >= sizeof line)
                abort();
            ServerCommand command;
            char error[128];
            if (server_console_parse(line, &command, error, sizeof error)) {
                if (command.kind > SERVER_COMMAND_LAST || std::strlen(command.text) >= sizeof command.text)
                    abort();
                if (command.kind == SERVER_COMMAND_BLOCK &&
                    (command.action > 3 || command.pos[0] < 0 || command.pos[0] > 511 || command.pos[2] > 63))
                    abort();
                // NaN fails every range comparison, hence isfinite for the coordinates.
                if (command.kind == SERVER_COMMAND_HP &&
                    (command.health < 1 || command.health > 100 || command.id < 0 || command.id > 255 ||
                     !std::isfinite(command.source[0]) || !std::isfinite(command.source[1]) ||
                     !std::isfinite(command.source[2])))
                    abort();
                if (command.kind == SERVER_COMMAND_MOVE &&
                    (command.id < 0 || command.id > 255 || !std::isfinite(command.source[0]) ||
                     !std::isfinite(command.source[1]) || !std::isfinite(command.source[2])))
                    abort();
                if (command.kind == SERVER_COMMAND_CAPS && (command.value < 1 || command.value > 255))
                    abort();
                if (command.kind == SERVER_COMMAND_FOG && command.color > 0xFFFFFF)
                    abort();
            }
        }
    }
    if (!console.closed)
        abort();  // the end of input was seen
    // Left open, one descriptor would leak per input until pipe() fails.
    close(fds[0]);
    return 0;
}
