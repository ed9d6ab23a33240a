// hud_settings.h — the settings menu screen: edits a copy of the settings, applies it on request.
#pragma once

#include "core/config.h"
#include "ui/hud.h"

extern Hud hud_settings;

// Whether "Apply changes" was pressed since the last call. The app then does the window's part
// from the live settings: the sample-count hint, the window size, the swap interval, and the
// monitor (fullscreen) or a window centred on it.
bool hud_settings_take_apply_request();

// The position a suggestion slider shows for a value: the largest index whose suggestion is not
// above it, 0 when none is.
int settings_suggestion_index(const SettingDescriptor& d, int value);
