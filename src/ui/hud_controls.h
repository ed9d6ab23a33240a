// hud_controls.h — the controls menu screen: the named key bindings by category, rebinding and
// resetting them, each change saved at once.
#pragma once

#include "ui/hud.h"

extern Hud hud_controls;
