// hud_controls.h — the key-binding menu screen.
#pragma once

#include "ui/hud.h"

extern Hud hud_controls;
