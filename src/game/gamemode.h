// gamemode.h — the two teams and the game mode's objectives and scores, as the server
// announces them (its fog colour is the renderer's `fog_color`).
#pragma once

#include <cstdint>

constexpr int TEAM_COUNT = 2;
constexpr int TERRITORIES_MAX = 16;

enum GameModeId : uint8_t { GAMEMODE_CTF = 0, GAMEMODE_TC = 1 };

struct Team {
    char team_name[11];     // up to 10 characters, NUL-terminated
    uint8_t team_color[3];  // red, green, blue
};
extern Team teams[TEAM_COUNT];

// Positions are in the game frame (x east, y up, z south), like every position the game holds.
struct Intel {
    uint8_t carrier;  // the carrier's player id while carried
    float pos[3];     // where it lies while not carried
};

struct CtfState {
    uint8_t team_score[TEAM_COUNT];
    uint8_t capture_limit;
    uint8_t intel_held;  // bit t: the intel of team t is carried
    Intel intel[TEAM_COUNT];
    float base[TEAM_COUNT][3];
};

struct Territory {
    float pos[3];
    uint8_t team;
};

struct TcState {
    uint8_t territory_count;  // at most TERRITORIES_MAX
    Territory territories[TERRITORIES_MAX];
};

// The capture in progress of territory control, drawn by the HUD.
struct ProgressBar {
    uint8_t territory;
    uint8_t team;  // the capturing team
    float rate;    // signed; its sign is the direction of progress
    float progress;
    float start_time;
};

struct GameMode {
    uint8_t gamemode;  // GameModeId
    CtfState ctf;      // meaningful while gamemode is GAMEMODE_CTF
    TcState tc;        // meaningful while gamemode is GAMEMODE_TC
    ProgressBar progress_bar;
};
extern GameMode game_mode;

// Back to no teams, capture the flag without objectives.
void gamemode_reset();

// team_name of team 0 or 1, "Spectator" for any other team number.
const char* team_name_or_spectator(int team);
// team_color of team 0 or 1 packed as 0x00BBGGRR (red in the low byte); 0 (black) otherwise.
uint32_t team_color_packed(int team);

// The grid name of a game-frame position, a letter for x and a digit for z per 64 blocks ("B5"
// for x 100, z 300); out holds 3 characters.
void territory_grid_name(const float pos[3], char out[3]);
