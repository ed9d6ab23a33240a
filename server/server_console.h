// server_console.h — the operator's console on standard input: lines read without blocking
// the game loop, and the commands they hold.
//
//   say TEXT              a system chat line to every client
//   kick ID REASON        the reason to the client, then disconnect code 10
//   block ACTION X Y Z    a map edit (0 build, 1 destroy, 2 column of three, 3 cube)
//   map FILE              serve another map: every client loads it anew
//   hp ID VALUE [X Y Z]   the player's health to 1-100, told to it as a hit from wire (x, y, z)
//   list                  the slots in use, with health, score and ping
//   caps N                captures that win (1-255)
//   time                  the round's time played and left
//   balance on|off        moving joins to the emptier team
//   friendlyfire on|off   hits on team mates
//   fog R,G,B             the fog colour of every client
//   restart               a new round
//   quit                  stop the server
#pragma once

#include <cstddef>
#include <cstdint>

enum ServerCommandKind : uint8_t {
    SERVER_COMMAND_SAY,
    SERVER_COMMAND_KICK,
    SERVER_COMMAND_BLOCK,
    SERVER_COMMAND_MAP,
    SERVER_COMMAND_LIST,
    SERVER_COMMAND_QUIT,
    SERVER_COMMAND_HP,
    SERVER_COMMAND_CAPS,
    SERVER_COMMAND_TIME,
    SERVER_COMMAND_BALANCE,
    SERVER_COMMAND_FRIENDLY_FIRE,
    SERVER_COMMAND_FOG,
    SERVER_COMMAND_RESTART,
    SERVER_COMMAND_MOVE,
};
constexpr ServerCommandKind SERVER_COMMAND_LAST = SERVER_COMMAND_MOVE;

struct ServerCommand {
    ServerCommandKind kind;
    int id;            // kick, hp
    uint8_t action;    // block
    int32_t pos[3];    // block, wire frame
    int health;        // hp: 1-100
    bool has_source;   // hp: a source was given; else the player's own position
                       // move: the place in source
    float source[3];   // hp, wire frame
    int value;         // caps: 1-255
    bool on;           // balance, friendlyfire
    uint32_t color;    // fog, core/color.h order
    char text[512];  // say, kick (the reason), map (the file)
};

// One line without its newline. False with a message in error for an unknown command or
// bad arguments; blank lines are errors with an empty message.
bool server_console_parse(const char* line, ServerCommand* out, char* error, size_t cap);

struct ServerConsole {
    int fd;
    char buffer[1024];
    size_t length;
    bool discarding;  // inside a line longer than the buffer
    bool closed;      // end of input: nothing more is read
};

void server_console_open(ServerConsole* console, int fd);
// Reads what is waiting (never blocks) and hands out the next complete line; false when
// no line is complete. Lines longer than the buffer are dropped whole, with a warning.
bool server_console_poll(ServerConsole* console, char* line, size_t cap);
