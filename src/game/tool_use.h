// tool_use.h — what the four tools do: digging, building, shooting, throwing, and the actions
// the local player's use of them queues for the server (game/intent.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/config.h"
#include "game/hitscan.h"

struct Player;

// Blocks farther than this from the camera (squared, to the cell's corner) are out of reach.
constexpr float BLOCK_REACH_SQUARED = 25.0f;
constexpr float SPADE_RANGE = 4.0f;
// The tools' paces, which the server holds every player to as well: seconds between two
// uses of the block tool (a build, a line; a grenade throw waits as long), between two spade
// strikes, and between two spade digs.
constexpr float BLOCK_TOOL_DELAY = 0.5f;
constexpr float SPADE_STRIKE_DELAY = 0.2f;
constexpr float SPADE_DIG_DELAY = 1.0f;

// Restarts the spread generator (state 1).
void spread_reset();
// Adds the weapon's spread to each component of the direction (halved while aiming, halved
// again crouching unless it is the shotgun); not normalised afterwards.
void apply_spread(float dir[3], int weapon, bool aiming, bool crouching);

// Whether the block tool may build in the client cell: height 2 or more, its corner within
// reach of the camera, and neither the camera's own cell nor the one below it.
bool block_place_ok(const int cell[3]);

// How long a tool takes to rise into view after a switch (a reload and a sprint count as one).
constexpr float TOOL_RAISE_TIME = 0.3f;
// Whether the player's tool is still rising at now (drawn as nothing, not ready in the hands).
bool tool_raising(const Player& p, float now);

// The local player, once per frame while the world is shown, before it is drawn (the drawing
// only reads what this leaves). While the camera is first person:
// tool bar timeout, reload progress, the held primary button (fire, build, overcooked grenade);
// no fire while intent.held.selecting. Then, in any camera, while the tool rises after a
// switch: the build and throw delays restart at now, a held primary button's press time is now
// and the secondary button is let go.
void update_tools_at(float now);
// Fires the local gun once: every pellet with its tracer, recoil on the camera, the shot sound,
// the casing.
void fire_weapon(float now);
// Every connected player in a team, every frame: spade strikes and digs, remote gunfire, and
// the crosshair test that finds the aimed player.
void tool_use_update_players(float now);

// The remote player under the crosshair this frame (camera position along the camera's
// forward vector), the nearest part of the nearest one; id -1 when none.
struct AimedPlayer {
    int id;
    int part;  // BodyPart
    float distance;
};
extern AimedPlayer aimed_player;

// Outlines a preview holds at most: a whole block line.
constexpr int BLOCK_PREVIEW_MAX = 64;

// One outline of the block tool's preview, client cell.
struct PreviewCell {
    int cell[3];
    bool affordable;  // false: beyond the blocks available (drawn red)
};
// The cells to outline this frame, in drawing order (the last cell of a line first): the
// target of the viewed player's block tool, or every cell of the line being dragged. At most
// max cells; 0 when nothing is previewed.
int block_preview(PreviewCell* out, int max);

// Run by the local player's controls every step: leaves a tool that has nothing left to use.
void tool_availability_check(float now);

// What a click did that the screen shows.
enum ToolClick : int {
    TOOL_CLICK_DONE = 0,
    TOOL_CLICK_EMPTY = 1,  // the trigger of an empty magazine: the screen asks for a reload
};
// In-game screen input. button 0 left (primary), 1 middle, 2 right (secondary); action 0
// press, 1 release.
ToolClick tool_use_mouse_click(int button, int action, float now);
// Mouse wheel: negative offsets step down the tool bar, positive up.
void tool_use_scroll(double offset, float now);
// Tool keys, last_tool and reload (pressed); the tool keys wait while intent.held.selecting.
void tool_use_key(KeyId id, float now);
// The reload key's action.
void tool_use_reload(float now);
