// intent.h — one frame of the local player's intent: what is held, and the one-shot actions queued for the server.
#pragma once

#include <cstdint>

// What the player holds this frame, filled by the frame's input phase before the simulation.
struct IntentHeld {
    uint8_t keys;     // INPUT_* bits of the movement bindings held: walk, jump, crouch, sneak, sprint
    uint8_t buttons;  // BUTTON_* of the mouse buttons held
    bool captured;    // the chat input takes the keyboard: no movement, no buttons
    bool selecting;   // the team or weapon selection is open: no tool switch, no fire
    double look_dx, look_dy;  // the cursor's movement this frame for mouse look, window pixels
};

// The game-level actions that leave for the server, in the order they were queued. Cells and
// positions are in the game frame; the sending side converts them.
enum IntentActionKind : uint8_t {
    INTENT_BLOCK,          // block: a BlockActionKind on `cell`
    INTENT_BLOCK_LINE,     // a line of blocks from `cell` to `cell_end`
    INTENT_SHOT,           // a shot leaves along `direction`, with `buttons` held
    INTENT_HIT,            // the shot or strike hit player `target` at `part` (HIT_MELEE for the spade)
    INTENT_GRENADE,        // thrown with `fuse` from `position` at `velocity`
    INTENT_RELOAD,         // the reload started with `ammo` and `reserve`
    INTENT_JOIN,           // join `team` with `weapon`
    INTENT_CHANGE_TEAM,    // to `team`
    INTENT_CHANGE_WEAPON,  // to `weapon`
    INTENT_SET_COLOR,      // the block colour became `color` (red, green, blue)
    INTENT_CHAT,           // `text` said to everyone (`team` 0) or to the own team (`team` 1)
};

enum BlockActionKind : uint8_t { BLOCK_BUILD = 0, BLOCK_DESTROY = 1, BLOCK_SPADE_DIG = 2 };

struct IntentAction {
    IntentActionKind kind;
    uint8_t block;  // INTENT_BLOCK: BlockActionKind
    uint8_t buttons;
    uint8_t target;
    uint8_t part;
    uint8_t team;
    uint8_t weapon;
    uint8_t ammo, reserve;
    uint8_t color[3];
    char text[256];  // INTENT_CHAT, NUL-terminated
    int cell[3];
    int cell_end[3];
    float fuse;
    float position[3];
    float velocity[3];
    float direction[3];
};

// Actions one frame may queue: a shotgun blast with every pellet's hit, a line, a throw.
constexpr int INTENT_ACTIONS_MAX = 64;

struct Intent {
    IntentHeld held;
    IntentAction actions[INTENT_ACTIONS_MAX];
    int action_count;
};

// The local player's intent of the current frame.
extern Intent intent;

// Appends an action; a full queue drops it (a frame never queues that many) and says so.
void intent_queue(const IntentAction& action);
// Forgets the queued actions once they are sent (or the connection is gone).
void intent_clear_actions();
