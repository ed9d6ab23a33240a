// hud_settings.h — the settings menu screen.
#pragma once

#include "ui/hud.h"

extern Hud hud_settings;
