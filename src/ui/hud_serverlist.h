// hud_serverlist.h — the server browser, the screen shown outside a game.
#pragma once

#include "ui/hud.h"

extern Hud hud_serverlist;
