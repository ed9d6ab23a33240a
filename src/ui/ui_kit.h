// ui_kit.h — the menu screens' immediate-mode UI kit (Dear ImGui): one context per menu screen,
// fed by the window's events through ui_kit (ui/hud.h), drawn after the screen's 2D layer.
#pragma once

struct UiContext;
struct ImGuiContext;

// Fills the ui_kit hooks with this kit's. Start-up, before the first context.
void ui_kit_install();
// A context for one screen, with its share of the kit's font (fonts/Fixedsys.ttf). Needs the
// GL context; none when the kit could not be set up.
UiContext* ui_kit_create();
void ui_kit_destroy(UiContext* ui);
// The kit's own context of a screen's record (for code that calls the kit directly).
ImGuiContext* ui_kit_imgui(UiContext* ui);

// One frame of the context in a width × height window at time now: the context becomes the
// current one, the font follows the window's height (16 px at 600, rebuilt when it changes)
// and the style's sizes scale with it. The screen's render_2d runs between the two calls;
// ui_kit_end draws what it built, over the frame.
void ui_kit_begin(UiContext* ui, int width, int height, float now);
void ui_kit_end(UiContext* ui);

// The style's sizes at scale s = height / 600 (a window of 600 gives padding 5, spacing 4,
// title height 24, scroll bar 12, thumb 8), for the begin above and the tests.
struct UiKitSizes {
    int padding, spacing, title_height, scrollbar, thumb;
};
UiKitSizes ui_kit_sizes(float s);
