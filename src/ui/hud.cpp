// hud.cpp — the active screen and the switch between screens.
#include "ui/hud.h"

#include <cassert>
#include <cmath>

#include "core/config.h"
#include "ui/ui_kit.h"

UiKitHooks ui_kit;
HudFrame hud_frame;

namespace {

struct HudState {
    Hud* active;
    HudCursor cursor;
};
HudState hud_state;

}  // namespace

void set_hud(Hud* hud) {
    assert(hud && "set_hud: no screen record");
    // A toggled map view or hidden HUD must not survive leaving and re-entering a screen.
    for (int i = 0; i < config_bindings.count; i++) {
        const KeyBinding* binding = list_at<KeyBinding>(&config_bindings, i);
        // The id indexes key_state, so a binding whose id lies outside the array is passed over.
        if (binding->toggle && binding->id >= 0 && binding->id < KEY_ID_COUNT)
            key_state[binding->id] = 0;
    }
    hud_state.active = hud;
    // Freed before init runs, so a screen that wants mouse look can capture the pointer in its
    // init, as the in-game one does.
    hud_state.cursor = HUD_CURSOR_FREE;
    if (hud->ui && ui_kit.setup)
        ui_kit.setup(hud->ui);
    if (hud->init)
        hud->init();
}

int hud_text_height(int window_height) {
    // Halves round away from zero; a height of 768 gives 20.48, so 20.
    return int(std::lround(double(window_height) / 600.0 * 16.0));
}

Hud* hud_active() {
    return hud_state.active;
}

void hud_cursor_set(HudCursor cursor) {
    hud_state.cursor = cursor;
}

HudCursor hud_cursor_wanted() {
    return hud_state.cursor;
}

void hud_render_2d(Hud* hud, int width, int height, float now) {
    if (!hud->render_2d && !hud->ui)
        return;
    const float sx = float(width) / 800.0f, sy = float(height) / 600.0f;
    // Without a context the layer draws directly, outside a kit frame. With one, begin and end run
    // even when render_2d is empty, so the frame is always closed.
    if (!hud->ui) {
        hud->render_2d(nullptr, sx, sy);
        return;
    }
    ui_kit_begin(hud->ui, width, height, now);
    if (hud->render_2d)
        hud->render_2d(hud->ui, sx, sy);
    ui_kit_end(hud->ui);
}
