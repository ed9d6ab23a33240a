// gamemode.cpp — team and game-mode records and their small lookups.
#include "game/gamemode.h"

#include <cstring>

Team teams[TEAM_COUNT];
GameMode game_mode;

void gamemode_reset() {
    std::memset(teams, 0, sizeof teams);
    std::memset(&game_mode, 0, sizeof game_mode);
}

const char* team_name_or_spectator(int team) {
    if (team == 0 || team == 1)
        return teams[team].team_name;
    return "Spectator";
}

uint32_t team_color_packed(int team) {
    if (team != 0 && team != 1)
        return 0;
    const uint8_t* c = teams[team].team_color;
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
}

namespace {

// Truncation toward zero of a cell index of 64 blocks, kept to one character: positions a
// server sends are inside the map, anything else must still name some square.
int grid_index(float v) {
    float cell = v * 0.015625f;
    if (!(cell > -9.0f && cell < 9.0f))
        return cell > 0 ? 8 : 0;  // NaN and far outside
    return int(cell);
}

}  // namespace

void territory_grid_name(const float pos[3], char out[3]) {
    out[0] = char('A' + grid_index(pos[0]));
    out[1] = char('1' + grid_index(pos[2]));
    out[2] = '\0';
}
