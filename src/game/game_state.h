// game_state.h — the lifetimes of the game's state: what one connection and what one map own.
#pragma once

// Players (the local slot back to 0), teams, the game mode and its progress bar, the local
// inventory and the HUD's record. At the start and the end of a connection.
void game_reset_connection();
// What lives on the blocks of one map: grenades, tracers, block damage, particles, falling
// clusters.
// When a map is replaced.
void game_reset_map();
