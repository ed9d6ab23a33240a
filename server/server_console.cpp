// server_console.cpp — reading the operator's lines without blocking, and parsing them.
#include "server_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "server_options.h"

namespace {

// A carriage return counts as a blank, so lines ending in CR LF parse like the others.
const char* skip_spaces(const char* s) {
    while (*s == ' ' || *s == '\t' || *s == '\r')
        s++;
    return s;
}

// The next word into word (cut to cap); returns what follows it.
const char* next_word(const char* s, char* word, size_t cap) {
    s = skip_spaces(s);
    size_t n = 0;
    while (*s && *s != ' ' && *s != '\t' && *s != '\r') {
        // A word too long for the buffer is still read to its end, so its tail is not taken for
        // the next argument. It leaves exactly cap - 1 characters, which is how callers recognise
        // a cut word.
        if (n + 1 < cap)
            word[n++] = *s;
        s++;
    }
    // At the end of the line the word comes out empty and s stays on the terminator, so calling
    // again is harmless.
    word[n] = 0;
    return s;
}

bool integer(const char* word, long low, long high, long* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(word, &end, 10);
    // The empty word needs its own test: strtol stops at its start, where *end is already 0. *end
    // refuses "12x", and errno a number too large for a long. On false, *out is untouched.
    if (!*word || *end || errno || v < low || v > high)
        return false;
    *out = v;
    return true;
}

bool real(const char* word, float* out) {
    char* end = nullptr;
    errno = 0;
    float v = std::strtof(word, &end);
    // strtof reads "nan" and "inf" as numbers without an error, hence the test for a finite value.
    if (!*word || *end || errno || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// The rest of the line, without its surrounding blanks.
void rest_of_line(const char* s, char* out, size_t cap) {
    s = skip_spaces(s);
    size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r'))
        n--;
    // Blanks inside the text are kept; a text longer than the buffer is cut to cap - 1 characters,
    // not refused.
    if (n >= cap)
        n = cap - 1;
    std::memcpy(out, s, n);
    out[n] = 0;
}

}  // namespace

bool server_console_parse(const char* line, ServerCommand* out, char* error, size_t cap) {
    *out = ServerCommand{};
    // Emptied first, so that a blank line returns false with no message to print.
    error[0] = 0;
    // Fifteen characters hold the longest command, "friendlyfire" with 12, so a word that was cut
    // matches none of them.
    char word[16];
    const char* rest = next_word(line, word, sizeof word);
    if (!word[0])
        return false;
    if (std::strcmp(word, "say") == 0) {
        out->kind = SERVER_COMMAND_SAY;
        rest_of_line(rest, out->text, sizeof out->text);
        if (!out->text[0]) {
            std::snprintf(error, cap, "usage: say TEXT");
            return false;
        }
        return true;
    }
    if (std::strcmp(word, "kick") == 0) {
        char id[16];
        long v = 0;
        rest = next_word(rest, id, sizeof id);
        // Only the range of the id is tested here, not whether a player holds it. The reason may
        // be empty, unlike the text of say.
        if (!integer(id, 0, 255, &v)) {
            std::snprintf(error, cap, "usage: kick ID REASON");
            return false;
        }
        out->kind = SERVER_COMMAND_KICK;
        out->id = int(v);
        rest_of_line(rest, out->text, sizeof out->text);
        return true;
    }
    if (std::strcmp(word, "block") == 0) {
        char arg[16];
        long v[4];
        // The highest action, x, y and z, in the order they are typed; the lowest is 0 for all
        // four.
        static const long kHigh[4] = {3, 511, 511, 63};
        for (int i = 0; i < 4; i++) {
            rest = next_word(rest, arg, sizeof arg);
            if (!integer(arg, 0, kHigh[i], &v[i])) {
                std::snprintf(error, cap, "usage: block ACTION X Y Z (action 0-3, x and y 0-511, z 0-63)");
                return false;
            }
        }
        out->kind = SERVER_COMMAND_BLOCK;
        out->action = uint8_t(v[0]);
        // v[0] is the action, so the coordinates start at v[1].
        for (int i = 0; i < 3; i++)
            out->pos[i] = int32_t(v[i + 1]);
        return true;
    }
    if (std::strcmp(word, "map") == 0) {
        out->kind = SERVER_COMMAND_MAP;
        rest_of_line(rest, out->text, sizeof out->text);
        if (!out->text[0]) {
            std::snprintf(error, cap, "usage: map FILE");
            return false;
        }
        return true;
    }
    if (std::strcmp(word, "move") == 0) {
        // The operator puts a living player somewhere: the map frame, as the wire has it.
        const char* usage = "usage: move ID X Y Z (map coordinates)";
        char arg[32];
        long id = 0;
        rest = next_word(rest, arg, sizeof arg);
        bool ok = integer(arg, 0, 255, &id);
        float at[3] = {0, 0, 0};
        for (int i = 0; i < 3 && ok; i++) {
            rest = next_word(rest, arg, sizeof arg);
            // A word of 31 characters fills arg and may have been cut, so it is refused rather
            // than read as a different number.
            ok = std::strlen(arg) + 1 < sizeof arg && real(arg, &at[i]);
        }
        // One word more than the command takes: it must come out empty, or the line is refused.
        rest = next_word(rest, arg, sizeof arg);
        if (!ok || arg[0]) {
            std::snprintf(error, cap, "%s", usage);
            return false;
        }
        out->kind = SERVER_COMMAND_MOVE;
        out->id = int(id);
        // The place travels in source, the field hp uses for its origin; has_source stays false
        // for a move.
        std::memcpy(out->source, at, sizeof at);
        return true;
    }
    if (std::strcmp(word, "hp") == 0) {
        // Death is the game's to decide: the operator only sets a health the player lives with.
        const char* usage = "usage: hp ID VALUE [X Y Z] (value 1-100; the source in map coordinates)";
        char arg[32];
        long id = 0, health = 0;
        rest = next_word(rest, arg, sizeof arg);
        bool ok = integer(arg, 0, 255, &id);
        rest = next_word(rest, arg, sizeof arg);
        // ok is tested first, so a good health cannot make up for a bad id.
        ok = ok && integer(arg, 1, 100, &health);
        // Then no source or all three coordinates, and nothing after them. A word that fills
        // arg was cut and is refused rather than read as another number.
        float source[3] = {0, 0, 0};
        int given = 0;
        // given < 3 is tested before source is indexed, so a fourth coordinate ends the loop
        // instead of writing past the array. "hp 3 50 1 2" leaves the loop with ok true and given
        // at 2, and the check below refuses it.
        for (rest = next_word(rest, arg, sizeof arg); ok && arg[0]; rest = next_word(rest, arg, sizeof arg))
            ok = given < 3 && std::strlen(arg) + 1 < sizeof arg && real(arg, &source[given++]);
        if (!ok || (given != 0 && given != 3)) {
            std::snprintf(error, cap, "%s", usage);
            return false;
        }
        out->kind = SERVER_COMMAND_HP;
        out->id = int(id);
        out->health = int(health);
        out->has_source = given == 3;
        std::memcpy(out->source, source, sizeof source);
        return true;
    }
    if (std::strcmp(word, "caps") == 0) {
        char arg[16];
        long v = 0;
        rest = next_word(rest, arg, sizeof arg);
        // Whatever follows the number must be blank, so "caps 5 6" is refused rather than taken as
        // 5.
        if (!integer(arg, 1, 255, &v) || *skip_spaces(rest)) {
            std::snprintf(error, cap, "usage: caps N (1-255)");
            return false;
        }
        out->kind = SERVER_COMMAND_CAPS;
        out->value = int(v);
        return true;
    }
    if (std::strcmp(word, "balance") == 0 || std::strcmp(word, "friendlyfire") == 0) {
        // The first letter is enough, since only these two words reach this point.
        bool balance = word[0] == 'b';
        char arg[8];
        rest = next_word(rest, arg, sizeof arg);
        bool on = std::strcmp(arg, "on") == 0;
        // Anything but the exact words "on" and "off" is refused, so a typing error never switches
        // the setting off.
        if ((!on && std::strcmp(arg, "off") != 0) || *skip_spaces(rest)) {
            std::snprintf(error, cap, "usage: %s on|off", word);
            return false;
        }
        out->kind = balance ? SERVER_COMMAND_BALANCE : SERVER_COMMAND_FRIENDLY_FIRE;
        out->on = on;
        return true;
    }
    if (std::strcmp(word, "fog") == 0) {
        char arg[16];
        rest = next_word(rest, arg, sizeof arg);
        // The colour has to be a single word without blanks. The longest form, "255,255,255", has
        // 11 characters, so a word that fills arg cannot be one.
        if (std::strlen(arg) + 1 >= sizeof arg || !server_parse_rgb(arg, &out->color) || *skip_spaces(rest)) {
            std::snprintf(error, cap, "usage: fog R,G,B (0-255 each)");
            return false;
        }
        out->kind = SERVER_COMMAND_FOG;
        return true;
    }
    struct Bare {
        const char* word;
        ServerCommandKind kind;
    };
    static const Bare kBare[] = {{"list", SERVER_COMMAND_LIST},
                                 {"quit", SERVER_COMMAND_QUIT},
                                 {"time", SERVER_COMMAND_TIME},
                                 {"restart", SERVER_COMMAND_RESTART}};
    // These commands take no arguments, and what follows the word is not looked at.
    for (const Bare& b : kBare) {
        if (std::strcmp(word, b.word) == 0) {
            out->kind = b.kind;
            return true;
        }
    }
    std::snprintf(error, cap,
                  "unknown command \"%s\" (say, kick, block, map, hp, move, list, caps, time, balance, friendlyfire, fog, "
                  "restart, quit)",
                  word);
    return false;
}

void server_console_open(ServerConsole* console, int fd) {
    *console = ServerConsole{};
    // The descriptor is neither closed nor switched to non-blocking by this code;
    // server_console_poll asks poll before each read instead.
    console->fd = fd;
}

// One line is handed out per call, cut to cap - 1 characters, so a caller that wants all that is
// waiting calls until it gets false. An unfinished line stays in the buffer for later calls.
bool server_console_poll(ServerConsole* c, char* line, size_t cap) {
    // A few reads a call: input that never ends (a pipe that is always full, /dev/zero) must
    // leave the game loop its ticks.
    constexpr int kReadsPerPoll = 64;
    int reads = 0;
    for (;;) {
        // A complete line in the buffer first.
        char* end = static_cast<char*>(std::memchr(c->buffer, '\n', c->length));
        if (end) {
            size_t n = size_t(end - c->buffer);
            // While discarding, this newline ends the overlong line: the piece before it is thrown
            // away, and the flag is cleared so that the next line counts again.
            bool keep = !c->discarding;
            if (keep) {
                size_t m = n < cap - 1 ? n : cap - 1;
                std::memcpy(line, c->buffer, m);
                line[m] = 0;
            }
            c->discarding = false;
            c->length -= n + 1;
            // The rest moves to the front, so the next line always starts at buffer[0]. The two
            // ranges may overlap, which memcpy does not allow.
            std::memmove(c->buffer, end + 1, c->length);
            if (keep)
                return true;
            continue;
        }
        // The buffer is full without a newline. It has to be emptied here, or the read below would
        // ask for 0 bytes and its result of 0 would pass for the end of input. The flag keeps the
        // warning to one per line.
        if (c->length == sizeof c->buffer) {
            if (!c->discarding)
                log_warn("console line longer than %zu bytes ignored", sizeof c->buffer);
            c->discarding = true;
            c->length = 0;
        }
        // Tested only after the search for a newline, so lines already buffered are still handed
        // out once the input has ended.
        if (c->closed)
            return false;
        if (reads++ == kReadsPerPoll)
            return false;
        pollfd p = {c->fd, POLLIN, 0};
        // A timeout of 0 returns at once. An error from poll itself also means nothing for now,
        // and the next call tries again.
        if (poll(&p, 1, 0) <= 0)
            return false;
        // POLLHUP is left out on purpose of order: a pipe whose writer has gone may still hold
        // data, which is read until read returns 0.
        if (p.revents & (POLLNVAL | POLLERR)) {
            c->closed = true;
            return false;
        }
        ssize_t got = read(c->fd, c->buffer + c->length, sizeof c->buffer - c->length);
        if (got <= 0) {
            // An interrupted read or one with nothing ready is not the end; the console stays open
            // for the next call.
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                return false;
            c->closed = true;
            // A last line without its newline still counts.
            if (c->length > 0 && !c->discarding && c->length < sizeof c->buffer) {
                // The missing newline is added and the loop runs again, so the search above finds
                // the line: "quit" goes from 4 bytes to 5 and comes out with n = 4. The next call
                // finds the buffer empty and closed set.
                c->buffer[c->length++] = '\n';
                continue;
            }
            return false;
        }
        c->length += size_t(got);
    }
}
